/*
 * Plays the debugging program in memory. Packets passed to send are decoded at once and stored in
 * the public recording fields, while receive hands out, oldest first, the commands the test has
 * queued in the inbox. The callbacks run inside send, so a command queued from one is already
 * waiting at the next receive. Both directions depend on open_, which close or too many idle
 * receives turn off.
 */
#include "FakeProgram.h"

bool FakeProgram::send(BitStream& packet) {
    if (!open_) return false;
    uint32_t n = TCPDebugUtil::finishPacket(packet);
    BitStream in(packet.data(), n, true);
    uint32_t length = 0;
    uint8_t type = 0;
    // The length word and the type byte come off first, because each message's read starts at the
    // payload.
    in.readUInt32(length);
    in.readUInt8(type);
    // Recorded before decoding, so a malformed or unknown packet still shows up in the order of
    // types.
    types.push_back(type);
    using T = DebugMessageType;
    bool ok = true;
    switch (T(type)) {
        case T::LogMessage:
        case T::LogWarning:
        case T::LogError: {
            LogTextMessage m;
            ok = m.read(in, wire);
            logs.emplace_back(type, m.text);
            break;
        }
        case T::TargetPlatform: {
            TargetPlatformMessage m;
            ok = m.read(in, wire);
            platforms.push_back(m.platform);
            break;
        }
        case T::Paused: {
            PausedMessage m;
            ok = m.read(in, wire);
            pauses.push_back(RecordedPause{m.file, m.line, m.error, {}});
            break;
        }
        case T::Callstack: {
            CallstackMessage m;
            ok = m.read(in, wire);
            // The stack belongs to the latest pause, and onPause waits for it so that the callback
            // sees file, line and frames together. A call stack with no pause before it is decoded
            // but not kept.
            if (!pauses.empty()) {
                pauses.back().stack = m.frames;
                if (onPause) onPause(*this, pauses.back());
            }
            break;
        }
        case T::Resumed: ++resumes; break;
        case T::Locals:
        case T::LocalsUpdate: {
            auto m = std::make_unique<LocalsMessage>();
            ok = m->read(in, wire);
            locals.push_back(std::move(m));
            localsTypes.push_back(type);
            break;
        }
        case T::Globals:
        case T::GlobalsUpdate: {
            auto m = std::make_unique<GlobalsMessage>();
            ok = m->read(in, wire);
            globals.push_back(std::move(m));
            break;
        }
        case T::FullData: {
            auto m = std::make_unique<FullDataMessage>();
            ok = m->read(in, wire);
            fullData.push_back(std::move(m));
            break;
        }
        case T::BreakpointMoved: {
            BreakpointMovedMessage m;
            ok = m.read(in, wire);
            moved.push_back(m);
            break;
        }
        case T::MemoryTrackerStream: {
            MemoryTrackerStreamMessage m;
            ok = m.read(in, wire);
            memory.insert(memory.end(), m.records.begin(), m.records.end());
            break;
        }
        case T::ScriptList: {
            ScriptListMessage m;
            ok = m.read(in, wire);
            // Each list replaces the one before, unlike memory records, which add up over packets.
            scripts = m.scripts;
            break;
        }
        case T::DocumentText: {
            DocumentTextMessage m;
            ok = m.read(in, wire);
            documents.push_back(m);
            break;
        }
        case T::FileOpen:
        case T::FileClose:
        case T::FileRead:
        case T::FileList:
        case T::FileExists:
            // The callback gets the stream just past the type byte and decodes the request itself,
            // so a bad payload here does not set malformedFromGame.
            if (onFileRequest) onFileRequest(*this, type, in);
            break;
        default: ok = false; break;
    }
    // Stays set once any packet fails to decode. send still returns true, since its result only
    // tells whether the link is open.
    if (!ok) malformedFromGame = true;
    return true;
}

std::unique_ptr<BitStream> FakeProgram::receive(uint32_t timeoutMs) {
    if (!open_) return nullptr;
    if (inbox_.empty()) {
        // Only receives with a timeout count, and none of them really waits. With idleLimit at 50,
        // the 51st such call in a row on an empty inbox closes the link; a delivered packet starts
        // the count again.
        if (timeoutMs > 0 && ++idle_ > idleLimit) open_ = false;  // nothing more will come
        return nullptr;
    }
    idle_ = 0;
    auto packet = std::move(inbox_.front());
    inbox_.pop_front();
    return packet;
}

Breakpoint lineBreakpoint(uint32_t id, const std::string& file, uint32_t line) {
    Breakpoint bp;
    bp.id = id;
    bp.file = file;
    bp.line = line;
    return bp;
}

ScriptKey pathKey(std::initializer_list<const char*> names) {
    std::vector<ScriptKey> elements;
    for (const char* name : names) elements.push_back(ScriptKey::makeString(name));
    // One name gives a plain string key, as for "player"; "player", "stats" gives a path of two
    // elements.
    if (elements.size() == 1) return elements[0];
    return ScriptKey::makePath(elements.data(), uint32_t(elements.size()));
}
