#pragma once
// Every message of the debugger link, both directions, as records with write and read.
// write() appends the fields after the type byte of a packet made by TCPDebugUtil::createPacket;
// read() reads them from a packet whose read position is just after the type byte. read()
// starts from the record's empty state: fields missing at the payload's end stay zero or empty;
// it returns false for a packet that lies (see TCPDebugUtil.h).
//
// The IDE writes the messages to the game and reads those from the game; the test peer does
// the opposite. Records that hold script keys, values or breakpoints own them and release them
// when destroyed; the static writeFields functions write borrowed ones.

#include <cstdint>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/TCPDebugUtil.h"

struct WireContext {
    // The IDE's "$profile$" root; null on the game's end.
    TCPDebugUtil::ProfileRoot profileRoot = nullptr;
    // The greeting's protocol version: Paused carries its elapsed time from version 3 on.
    uint32_t protocolVersion = 4;
};

// A message without fields (KeepAlive, Resumed, Continue, BreakAll, Detach, StopDebugging,
// StepInto, StepOver, StepOut, Message31, RequestScriptList).
struct EmptyMessage {
    void write(BitStream&, const WireContext&) const {}
    bool read(BitStream&, const WireContext&) { return true; }
};

// ---------------------------------------------------------------- from the game to the IDE

struct TargetPlatformMessage {
    uint8_t platform = 0;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct PausedMessage {
    std::string file;  // as the game names it, not profile-mapped
    uint32_t line = 0;
    double elapsedMs = -1.0;  // -1 when the version does not carry it
    std::string error;        // empty: none
    uint8_t flag = 0;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

// Locals (4) and LocalsUpdate (34).
struct LocalsMessage {
    uint32_t word = 0;
    ScriptKeyValue pair;
    LocalsMessage() = default;
    LocalsMessage(const LocalsMessage&) = delete;
    LocalsMessage& operator=(const LocalsMessage&) = delete;
    ~LocalsMessage() { pair.clear(true); }
    static void writeFields(BitStream& packet, const WireContext& context, uint32_t word, const ScriptKeyValue& pair);
    void write(BitStream& packet, const WireContext& context) const { writeFields(packet, context, word, pair); }
    bool read(BitStream& packet, const WireContext& context);
};

// Globals (6) and GlobalsUpdate (35).
struct GlobalsMessage {
    ScriptKeyValue pair;
    GlobalsMessage() = default;
    GlobalsMessage(const GlobalsMessage&) = delete;
    GlobalsMessage& operator=(const GlobalsMessage&) = delete;
    ~GlobalsMessage() { pair.clear(true); }
    static void writeFields(BitStream& packet, const WireContext& context, const ScriptKeyValue& pair);
    void write(BitStream& packet, const WireContext& context) const { writeFields(packet, context, pair); }
    bool read(BitStream& packet, const WireContext& context);
};

struct CallstackMessage {
    std::vector<CallstackFrame> frames;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FullDataMessage {
    uint32_t requestId = 0;
    std::vector<ScriptKeyValue> pairs;
    FullDataMessage() = default;
    FullDataMessage(const FullDataMessage&) = delete;
    FullDataMessage& operator=(const FullDataMessage&) = delete;
    ~FullDataMessage() { clear(); }
    void clear();
    static void writeFields(BitStream& packet, const WireContext& context, uint32_t requestId,
                            const ScriptKeyValue* pairs, uint32_t count);
    void write(BitStream& packet, const WireContext& context) const {
        writeFields(packet, context, requestId, pairs.data(), uint32_t(pairs.size()));
    }
    bool read(BitStream& packet, const WireContext& context);
};

struct DocumentTextMessage {
    std::string name;
    std::string content;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct BreakpointMovedMessage {
    uint32_t id = 0;
    uint32_t line = 0;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

// One record of the memory tracker stream.
struct MemoryRecord {
    static constexpr uint8_t Name = '/';
    static constexpr uint8_t Alloc = '0';
    static constexpr uint8_t Free = '1';
    static constexpr uint8_t Refresh = '2';

    uint8_t tag = 0;
    uint32_t nameId = 0;                                    // Name
    std::string name;                                       // Name
    uint32_t size = 0;                                      // Alloc
    uint64_t address = 0;                                   // Alloc, Free
    uint32_t fileNameId = 0, line = 0, functionNameId = 0;  // Alloc
    uint32_t newSize = 0;                                   // Free
    uint64_t newAddress = 0;                                // Free; travels only when newSize is not 0
};

struct MemoryTrackerStreamMessage {
    // Unknown tags are kept (their records have no fields) so that a writer can reproduce them.
    std::vector<MemoryRecord> records;
    void write(BitStream& packet, const WireContext& context) const;
    // False for a record cut short by the payload's end.
    bool read(BitStream& packet, const WireContext& context);
};

struct FileOpenMessage {
    uint32_t requestId = 0;
    uint32_t handle = 0;
    std::string name;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FileCloseMessage {
    uint32_t handle = 0;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FileReadMessage {
    uint32_t requestId = 0;
    uint32_t handle = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FileListMessage {
    uint32_t requestId = 0;
    std::string folder;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FileExistsMessage {
    uint32_t requestId = 0;
    std::string name;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct ScriptListMessage {
    std::vector<RemoteScript> scripts;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

// LogMessage (42), LogWarning (43), LogError (44).
struct LogTextMessage {
    std::string text;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

// ---------------------------------------------------------------- from the IDE to the game

// File service status words.
enum FileServiceStatus : int32_t {
    FileServiceOk = 0,
    FileServiceFailed = -1,
    FileServiceOff = -2,
};

struct FileOpenReplyMessage {
    uint32_t requestId = 0;
    int32_t status = 0;
    uint64_t size = 0;
    uint64_t modificationTime = 0;
    std::vector<uint8_t> firstChunk;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FileReadReplyMessage {
    uint32_t requestId = 0;
    int32_t status = 0;
    uint64_t offset = 0;
    std::vector<uint8_t> data;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FileListEntry {
    std::string name;
    uint8_t kind = 0;  // 1 file, 2 folder
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;  // Windows file time
};

struct FileListReplyMessage {
    uint32_t requestId = 0;
    int32_t status = 0;
    std::vector<FileListEntry> entries;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct FileExistsReplyMessage {
    uint32_t requestId = 0;
    uint8_t exists = 0;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct SetBreakpointMessage {
    Breakpoint breakpoint;
    SetBreakpointMessage() = default;
    SetBreakpointMessage(const SetBreakpointMessage&) = delete;
    SetBreakpointMessage& operator=(const SetBreakpointMessage&) = delete;
    ~SetBreakpointMessage() { breakpoint.clear(); }
    static void writeFields(BitStream& packet, const WireContext& context, const Breakpoint& breakpoint);
    void write(BitStream& packet, const WireContext& context) const { writeFields(packet, context, breakpoint); }
    bool read(BitStream& packet, const WireContext& context);
};

// RemoveBreakpoint (21).
struct RemoveBreakpointMessage {
    uint32_t id = 0;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct SwitchThreadMessage {
    int32_t direction = 0;  // -1 previous, +1 next
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct SetDebugTypeMessage {
    uint8_t viewKind = 0;  // 0 source, 1 disassembly
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct RequestLocalsMessage {
    uint32_t stackDepth = 0;
    ScriptKey path;  // Nil: the whole scope
    RequestLocalsMessage() = default;
    RequestLocalsMessage(const RequestLocalsMessage&) = delete;
    RequestLocalsMessage& operator=(const RequestLocalsMessage&) = delete;
    ~RequestLocalsMessage() { path.clear(); }
    static void writeFields(BitStream& packet, const WireContext& context, uint32_t stackDepth, const ScriptKey& path);
    void write(BitStream& packet, const WireContext& context) const { writeFields(packet, context, stackDepth, path); }
    bool read(BitStream& packet, const WireContext& context);
};

struct RequestGlobalsMessage {
    ScriptKey path;
    RequestGlobalsMessage() = default;
    RequestGlobalsMessage(const RequestGlobalsMessage&) = delete;
    RequestGlobalsMessage& operator=(const RequestGlobalsMessage&) = delete;
    ~RequestGlobalsMessage() { path.clear(); }
    static void writeFields(BitStream& packet, const WireContext& context, const ScriptKey& path);
    void write(BitStream& packet, const WireContext& context) const { writeFields(packet, context, path); }
    bool read(BitStream& packet, const WireContext& context);
};

struct SetLocalMessage {
    uint16_t stackDepth = 0;  // the wire carries 16 bits
    ScriptKeyValue pair;
    SetLocalMessage() = default;
    SetLocalMessage(const SetLocalMessage&) = delete;
    SetLocalMessage& operator=(const SetLocalMessage&) = delete;
    ~SetLocalMessage() { pair.clear(true); }
    static void writeFields(BitStream& packet, const WireContext& context, uint32_t stackDepth,
                            const ScriptKeyValue& pair);
    void write(BitStream& packet, const WireContext& context) const { writeFields(packet, context, stackDepth, pair); }
    bool read(BitStream& packet, const WireContext& context);
};

struct SetGlobalMessage {
    ScriptKeyValue pair;
    SetGlobalMessage() = default;
    SetGlobalMessage(const SetGlobalMessage&) = delete;
    SetGlobalMessage& operator=(const SetGlobalMessage&) = delete;
    ~SetGlobalMessage() { pair.clear(true); }
    static void writeFields(BitStream& packet, const WireContext& context, const ScriptKeyValue& pair);
    void write(BitStream& packet, const WireContext& context) const { writeFields(packet, context, pair); }
    bool read(BitStream& packet, const WireContext& context);
};

// ReloadScript (36): the path is collapsed with the profile root on the way out.
struct ReloadScriptMessage {
    std::string path;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct RequestFullDataMessage {
    uint32_t requestId = 0;
    uint32_t stackDepth = 0;
    uint32_t flags = 0;
    std::vector<ScriptKey> paths;
    RequestFullDataMessage() = default;
    RequestFullDataMessage(const RequestFullDataMessage&) = delete;
    RequestFullDataMessage& operator=(const RequestFullDataMessage&) = delete;
    ~RequestFullDataMessage() { clear(); }
    void clear();
    static void writeFields(BitStream& packet, const WireContext& context, uint32_t requestId, uint32_t count,
                            const ScriptKey* paths, uint32_t stackDepth, uint32_t flags);
    void write(BitStream& packet, const WireContext& context) const {
        writeFields(packet, context, requestId, uint32_t(paths.size()), paths.data(), stackDepth, flags);
    }
    bool read(BitStream& packet, const WireContext& context);
};

struct RunConsoleCommandMessage {
    uint32_t requestId = 0;
    std::string command;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

struct HelloMessage {
    bool attachDebugger = false;
    bool attachMemoryTracker = false;
    bool serveFiles = false;
    std::vector<Breakpoint> breakpoints;
    HelloMessage() = default;
    HelloMessage(const HelloMessage&) = delete;
    HelloMessage& operator=(const HelloMessage&) = delete;
    ~HelloMessage() { clear(); }
    void clear();
    static void writeFields(BitStream& packet, const WireContext& context, bool attachDebugger,
                            bool attachMemoryTracker, bool serveFiles, const Breakpoint* breakpoints, uint32_t count);
    void write(BitStream& packet, const WireContext& context) const {
        writeFields(packet, context, attachDebugger, attachMemoryTracker, serveFiles, breakpoints.data(),
                    uint32_t(breakpoints.size()));
    }
    bool read(BitStream& packet, const WireContext& context);
};

struct RequestDocumentTextMessage {
    std::string name;
    void write(BitStream& packet, const WireContext& context) const;
    bool read(BitStream& packet, const WireContext& context);
};

namespace DebugMessages {
// Calls visit.template operator()<Message>() with the record type of a message number in one
// direction; false (visit not called) when the direction has no such message.
template <typename Visitor>
bool visitMessageType(uint8_t type, bool fromGame, Visitor&& visit) {
    using T = DebugMessageType;
    const T t = static_cast<T>(type);
    if (fromGame) {
        switch (t) {
            case T::KeepAlive:
            case T::Resumed: visit.template operator()<EmptyMessage>(); return true;
            case T::TargetPlatform: visit.template operator()<TargetPlatformMessage>(); return true;
            case T::Paused: visit.template operator()<PausedMessage>(); return true;
            case T::Locals:
            case T::LocalsUpdate: visit.template operator()<LocalsMessage>(); return true;
            case T::Callstack: visit.template operator()<CallstackMessage>(); return true;
            case T::Globals:
            case T::GlobalsUpdate: visit.template operator()<GlobalsMessage>(); return true;
            case T::FullData: visit.template operator()<FullDataMessage>(); return true;
            case T::DocumentText: visit.template operator()<DocumentTextMessage>(); return true;
            case T::BreakpointMoved: visit.template operator()<BreakpointMovedMessage>(); return true;
            case T::MemoryTrackerStream: visit.template operator()<MemoryTrackerStreamMessage>(); return true;
            case T::FileOpen: visit.template operator()<FileOpenMessage>(); return true;
            case T::FileClose: visit.template operator()<FileCloseMessage>(); return true;
            case T::FileRead: visit.template operator()<FileReadMessage>(); return true;
            case T::FileList: visit.template operator()<FileListMessage>(); return true;
            case T::FileExists: visit.template operator()<FileExistsMessage>(); return true;
            case T::ScriptList: visit.template operator()<ScriptListMessage>(); return true;
            case T::LogMessage:
            case T::LogWarning:
            case T::LogError: visit.template operator()<LogTextMessage>(); return true;
            default: return false;
        }
    }
    switch (t) {
        case T::KeepAlive:
        case T::Continue:
        case T::BreakAll:
        case T::Detach:
        case T::StopDebugging:
        case T::StepInto:
        case T::StepOver:
        case T::StepOut:
        case T::Message31:
        case T::RequestScriptList: visit.template operator()<EmptyMessage>(); return true;
        case T::FileOpenReply: visit.template operator()<FileOpenReplyMessage>(); return true;
        case T::FileReadReply: visit.template operator()<FileReadReplyMessage>(); return true;
        case T::FileListReply: visit.template operator()<FileListReplyMessage>(); return true;
        case T::FileExistsReply: visit.template operator()<FileExistsReplyMessage>(); return true;
        case T::SetBreakpoint: visit.template operator()<SetBreakpointMessage>(); return true;
        case T::RemoveBreakpoint: visit.template operator()<RemoveBreakpointMessage>(); return true;
        case T::SwitchThread: visit.template operator()<SwitchThreadMessage>(); return true;
        case T::SetDebugType: visit.template operator()<SetDebugTypeMessage>(); return true;
        case T::RequestLocals: visit.template operator()<RequestLocalsMessage>(); return true;
        case T::RequestGlobals: visit.template operator()<RequestGlobalsMessage>(); return true;
        case T::SetLocal: visit.template operator()<SetLocalMessage>(); return true;
        case T::SetGlobal: visit.template operator()<SetGlobalMessage>(); return true;
        case T::ReloadScript: visit.template operator()<ReloadScriptMessage>(); return true;
        case T::RequestFullData: visit.template operator()<RequestFullDataMessage>(); return true;
        case T::RunConsoleCommand: visit.template operator()<RunConsoleCommandMessage>(); return true;
        case T::Hello: visit.template operator()<HelloMessage>(); return true;
        case T::RequestDocumentText: visit.template operator()<RequestDocumentTextMessage>(); return true;
        default: return false;
    }
}

// Reads the frame of a whole packet (u32 length, u8 type) from a stream over its bytes and
// decodes the message of that type in the given direction, discarding the result. False for an
// unknown type, a length that disagrees with the bytes, or a payload that lies. Used by tests
// and the fuzz target; the link and the peer decode per type.
bool decodePacket(BitStream& packet, bool fromGame, const WireContext& context);
}  // namespace DebugMessages
