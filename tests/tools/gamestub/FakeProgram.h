#pragma once
// The program's end of the link for tests of the script runner without sockets: every packet
// the game sends is decoded and recorded at once, and the test queues the program's commands,
// usually from the callback that sees a pause.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "gamestub/GameChannel.h"

struct RecordedPause {
    std::string file;
    uint32_t line = 0;
    std::string error;
    std::vector<CallstackFrame> stack;
};

class FakeProgram : public GameChannel {
public:
    WireContext wire{nullptr, 4};

    // --- what the game sent
    std::vector<std::pair<uint8_t, std::string>> logs;  // type 42/43/44, text
    std::vector<RecordedPause> pauses;
    uint32_t resumes = 0;
    std::vector<std::unique_ptr<LocalsMessage>> locals;  // Locals and LocalsUpdate
    std::vector<uint8_t> localsTypes;
    std::vector<std::unique_ptr<GlobalsMessage>> globals;  // Globals and GlobalsUpdate
    std::vector<std::unique_ptr<FullDataMessage>> fullData;
    std::vector<BreakpointMovedMessage> moved;
    std::vector<MemoryRecord> memory;
    std::vector<RemoteScript> scripts;
    std::vector<DocumentTextMessage> documents;
    std::vector<uint8_t> platforms;
    std::vector<uint8_t> types;  // every message type in order
    bool malformedFromGame = false;

    // Called after each Paused + Callstack pair (the callstack completes a pause).
    std::function<void(FakeProgram&, const RecordedPause&)> onPause;
    // Called for file-service requests; the test answers with push.
    std::function<void(FakeProgram&, uint8_t type, BitStream& payload)> onFileRequest;
    // Receives without anything queued before the program gives up (a game waiting for ever).
    int idleLimit = 50;

    template <typename Message>
    void push(DebugMessageType type, const Message& message) {
        auto packet = TCPDebugUtil::createPacket(type);
        message.write(*packet, wire);
        pushPacket(*packet);
    }
    void pushEmpty(DebugMessageType type) { push(type, EmptyMessage{}); }
    void pushPacket(BitStream& packet) {
        uint32_t n = TCPDebugUtil::finishPacket(packet);
        auto copy = std::make_unique<BitStream>(packet.data(), n, true);
        uint32_t length = 0;
        copy->readUInt32(length);
        inbox_.push_back(std::move(copy));
    }
    void pushHello(bool debugger, bool memoryTracker, bool files, std::vector<Breakpoint> breakpoints = {}) {
        auto packet = TCPDebugUtil::createPacket(DebugMessageType::Hello);
        HelloMessage::writeFields(*packet, wire, debugger, memoryTracker, files, breakpoints.data(),
                                  uint32_t(breakpoints.size()));
        pushPacket(*packet);
        for (Breakpoint& bp : breakpoints) bp.clear();
    }
    std::string logText() const {
        std::string all;
        for (auto& [type, text] : logs) all += text;
        return all;
    }

    // --- GameChannel
    bool send(BitStream& packet) override;
    std::unique_ptr<BitStream> receive(uint32_t timeoutMs) override;
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }

private:
    bool open_ = true;
    int idle_ = 0;
    std::deque<std::unique_ptr<BitStream>> inbox_;
};

// Breakpoint helpers.
Breakpoint lineBreakpoint(uint32_t id, const std::string& file, uint32_t line);
ScriptKey pathKey(std::initializer_list<const char*> names);
