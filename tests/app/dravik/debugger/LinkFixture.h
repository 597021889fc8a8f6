#pragma once
// A real TCPDebugInterface on 127.0.0.1 with ports chosen free at run time, a recording
// listener, a fake millisecond clock, and the debugpeer library as the game.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dravik/debugger/TCPDebugInterface.h"
#include "debugpeer/DebugPeer.h"

struct RecordingListener : ScriptDebugListener {
    std::vector<std::string> calls;
    std::function<void()> onPausedHook;
    std::function<void()> onRequestHook;
    bool acceptRequests = true;
    bool grantFiles = true;
    uint8_t lastPlatform = 0;
    uint32_t lastRequestPlatform = 0;
    std::string lastPausedFile, lastError;
    double lastElapsed = 0;
    std::vector<CallstackFrame> frames;
    std::vector<RemoteScript> scripts;
    ScriptKeyValue lastPair;
    uint32_t lastCount = 0;

    ~RecordingListener() override { lastPair.clear(true); }
    void keep(const ScriptKeyValue* pair) {
        lastPair.clear(true);
        lastPair = *pair;
        lastPair.deepCopy();
    }
    void onTargetPlatform(uint8_t platform) override {
        lastPlatform = platform;
        calls.push_back("platform " + std::to_string(platform));
    }
    void onPaused(const char* file, uint32_t line, double elapsedMs, const char* error, uint8_t flag) override {
        lastPausedFile = file;
        lastElapsed = elapsedMs;
        lastError = error ? error : "(null)";
        calls.push_back("paused " + std::string(file) + ":" + std::to_string(line) + " flag " + std::to_string(flag));
        if (onPausedHook) onPausedHook();
    }
    void onResumed() override { calls.push_back("resumed"); }
    void onLocals(uint32_t word, ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("locals " + std::to_string(word));
    }
    void onCallstack(uint32_t count, const CallstackFrame* f) override {
        frames.assign(f, f + count);
        calls.push_back("callstack " + std::to_string(count));
    }
    void onGlobals(ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("globals");
    }
    void onFullData(uint32_t requestId, uint32_t count, ScriptKeyValue* pairs) override {
        lastCount = count;
        if (count) keep(&pairs[count - 1]);
        calls.push_back("fulldata " + std::to_string(requestId) + " " + std::to_string(count));
    }
    void onLocalsUpdate(uint32_t word, ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("localsupdate " + std::to_string(word));
    }
    void onGlobalsUpdate(ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("globalsupdate");
    }
    void onDocumentText(const char* name, const char* content) override {
        calls.push_back("document " + std::string(name) + "=" + content);
    }
    void onBreakpointMoved(uint32_t id, uint32_t line) override {
        calls.push_back("moved " + std::to_string(id) + " " + std::to_string(line));
    }
    void onMemoryName(uint32_t id, const char* name) override {
        calls.push_back("memname " + std::to_string(id) + " " + name);
    }
    void onMemoryAlloc(uint32_t size, uint64_t address, uint32_t, uint32_t line, uint32_t) override {
        calls.push_back("alloc " + std::to_string(size) + " " + std::to_string(address) + " " + std::to_string(line));
    }
    void onMemoryFree(uint64_t address, uint32_t newSize, uint64_t newAddress) override {
        calls.push_back("free " + std::to_string(address) + " " + std::to_string(newSize) + " " +
                        std::to_string(newAddress));
    }
    void onMemoryRefresh() override { calls.push_back("refresh"); }
    void onScriptList(const std::vector<RemoteScript>& list) override {
        scripts = list;
        calls.push_back("scripts " + std::to_string(list.size()));
    }
    bool onConnectionRequest(uint32_t address, uint16_t, uint8_t platform, bool& attachDebugger,
                             bool& attachMemoryTracker, bool& serveFiles) override {
        lastRequestPlatform = platform;
        calls.push_back("request " + NetUtil::formatAddress(address) + " " + PlatformNames::get(platform));
        if (onRequestHook) onRequestHook();
        attachDebugger = true;
        attachMemoryTracker = false;
        serveFiles = grantFiles;
        return acceptRequests;
    }
    void onConnectionRequestWithdrawn(uint32_t address, uint16_t) override {
        calls.push_back("withdrawn " + NetUtil::formatAddress(address));
    }
    bool saw(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
};

// Collects what reaches a log sink.
struct CollectingSink : ILogSink {
    std::mutex lock;
    std::vector<std::string> lines;
    void write(const char* text, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(text, length);
    }
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> g(lock);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

inline uint16_t freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(NetUtil::loopbackAddress);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogSinkList::instance().add(&log);
        link = std::make_unique<TCPDebugInterface>(0, NetUtil::loopbackAddress);
        port = link->boundConnectionPort();
        ASSERT_NE(port, 0);
        discoveryPort = freeUdpPort();
        link->setDiscoveryPort(discoveryPort);
        link->setClock([this] { return now; });
        link->setListener(&listener);
        link->setLogSink(&gameLog);
    }
    void TearDown() override {
        link.reset();
        LogSinkList::instance().remove(&log);
    }

    // Pumps the link until done() or about 10 s of polling.
    bool pump(const std::function<bool()>& done, int rounds = 10000) {
        for (int i = 0; i < rounds; ++i) {
            link->update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    // Connects and greets; returns the Hello.
    bool connect(debugpeer::DebugPeer& peer, HelloMessage* hello = nullptr, uint32_t version = 4) {
        if (!peer.connect(port)) return false;
        if (!pump([&] { return peer.isConnected() && link->hasClientSocket(); })) return false;
        peer.sendGreeting(version);
        debugpeer::Packet packet;
        if (!pump([&] { return peer.poll(packet); })) return false;
        if (packet.messageType() != DebugMessageType::Hello) return false;
        if (hello && !packet.read(*hello)) return false;
        return link->isConnected();
    }

    // Next packet from the IDE, pumping meanwhile.
    bool next(debugpeer::DebugPeer& peer, debugpeer::Packet& packet) {
        return pump([&] { return peer.poll(packet); });
    }

    bool closedByIde(debugpeer::DebugPeer& peer) {
        debugpeer::Packet ignored;
        return pump([&] {
            peer.poll(ignored);
            return peer.closedByIde();
        });
    }

    CollectingSink log;
    CollectingSink gameLog;
    RecordingListener listener;
    std::unique_ptr<TCPDebugInterface> link;
    uint16_t port = 0;
    uint16_t discoveryPort = 0;
    uint64_t now = 1000000;
};
