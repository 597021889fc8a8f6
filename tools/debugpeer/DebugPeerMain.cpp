// debugpeer: plays the game's end of the debugger link against a running dravik.
//
//   debugpeer [--host 127.0.0.1] [--port 61407] [--version 4] [--discover 61408] [--platform 1]
//             [--file NAME]...
//
// With --discover it first asks for a debugger over UDP ("OHAI") and waits for "LULZ". Then it
// connects, greets, waits for the Hello, and plays: target platform, a pause with a call stack,
// answers to the locals and globals requests, log lines, memory records, a script list and file
// requests for each --file; every packet from the IDE is printed. It ends after the IDE detaches
// or after 30 s.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "debugpeer/DebugPeer.h"

using namespace debugpeer;

namespace {
using Clock = std::chrono::steady_clock;

// Tests the condition about every 2 ms on a steady clock, so changes of the system time don't
// stretch or cut the wait. With ms at 0 the condition is not tested at all.
bool waitUntil(const std::function<bool()>& done, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Takes the packet by non-const reference because read() moves its stream. If the payload doesn't
// decode, only the name and size are printed.
void describe(Packet& p) {
    std::printf("<- %s (%zu bytes)", debugMessageTypeName(p.type, false), p.bytes.size());
    if (p.messageType() == DebugMessageType::Hello) {
        HelloMessage h;
        if (p.read(h))
            std::printf(": debugger %d, memory tracker %d, files %d, %zu breakpoints", h.attachDebugger,
                        h.attachMemoryTracker, h.serveFiles, h.breakpoints.size());
    } else if (p.messageType() == DebugMessageType::FileOpenReply) {
        FileOpenReplyMessage r;
        if (p.read(r))
            std::printf(": request %u status %d size %llu first chunk %zu", r.requestId, r.status,
                        static_cast<unsigned long long>(r.size), r.firstChunk.size());
    } else if (p.messageType() == DebugMessageType::FileExistsReply) {
        FileExistsReplyMessage r;
        if (p.read(r)) std::printf(": request %u exists %u", r.requestId, r.exists);
    }
    std::printf("\n");
}

// Builds a table with two entries, count = 3 and name = "player". The caller releases it with
// clear(true) after writing it out.
ScriptKeyValue sampleLocals() {
    ScriptKeyValue entries[2];
    entries[0].key = ScriptKey::makeString("count");
    entries[0].value = ScriptValue::makeInt(3);
    entries[1].key = ScriptKey::makeString("name");
    entries[1].value = ScriptValue::makeString("player");
    ScriptKeyValue pair;
    pair.value = ScriptValue::makeTable(1, entries, 2);
    return pair;
}
}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    uint16_t port = 61407, discoverPort = 0;
    uint32_t version = 4;
    uint8_t platform = 1;
    std::vector<std::string> files;
    // Options are read in pairs, so a last option without a value is silently left out.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--host")
            host = value;
        else if (option == "--port")
            port = uint16_t(std::atoi(value));
        else if (option == "--version")
            version = uint32_t(std::atoi(value));
        else if (option == "--discover")
            discoverPort = uint16_t(std::atoi(value));
        else if (option == "--platform")
            platform = uint8_t(std::atoi(value));
        else if (option == "--file")
            files.push_back(value);
        else {
            std::fprintf(stderr, "debugpeer: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // Only dotted IPv4 text is accepted; host names are not looked up.
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
        std::fprintf(stderr, "debugpeer: %s is no IPv4 address\n", host.c_str());
        return 2;
    }
    const uint32_t ip = ntohl(address.s_addr);

    // Port 0, the default, skips discovery. The UDP socket lives only in this block and is closed
    // before the TCP connection starts.
    if (discoverPort) {
        DiscoveryClient discovery;
        std::string reply;
        // Datagrams can be lost (or sent before the IDE listens): ask again every second.
        bool answered = false;
        // Thirty attempts of one second each give the IDE about half a minute to appear. The first
        // datagram of any content ends the loop, and its text is checked afterwards.
        for (int attempt = 0; attempt < 30 && !answered; ++attempt) {
            discovery.sendRequest(discoverPort, platform, ip);
            std::printf("-> OHAI (platform %u) to port %u\n", platform, discoverPort);
            answered = waitUntil([&] { return discovery.poll(reply); }, 1000);
        }
        if (!answered || reply != "LULZ") {
            std::fprintf(stderr, "debugpeer: no answer to the connection request\n");
            return 1;
        }
        std::printf("<- %s\n", reply.c_str());
    }

    DebugPeer peer;
    // connect() returning true only says the attempt has begun, so completion gets its own wait of
    // up to 5 s.
    if (!peer.connect(port, ip) || !waitUntil([&] { return peer.isConnected(); }, 5000)) {
        std::fprintf(stderr, "debugpeer: cannot connect to %s:%u\n", host.c_str(), port);
        return 1;
    }
    // Has to come before the first send(), since it sets the version those messages are encoded
    // with.
    peer.sendGreeting(version);
    std::printf("-> greeting, version %u\n", version);
    Packet packet;
    // Keep-alives are skipped by poll's default, so the first other packet decides: anything but
    // Hello ends the run.
    if (!waitUntil([&] { return peer.poll(packet); }, 10000) || packet.messageType() != DebugMessageType::Hello) {
        std::fprintf(stderr, "debugpeer: no Hello from the IDE\n");
        return 1;
    }
    describe(packet);

    peer.send(DebugMessageType::TargetPlatform, TargetPlatformMessage{platform});
    // Everything from here to the file requests is sent without waiting for an answer; replies are
    // picked up in the loop below.
    PausedMessage paused;
    paused.file = "$profile$scripts/main.lua";
    paused.line = 9;
    paused.elapsedMs = 16.5;
    peer.send(DebugMessageType::Paused, paused);
    CallstackMessage stack;
    // The top frame comes first and carries the same file and line as the pause message, so the
    // two agree on where execution stopped.
    stack.frames = {{0, "$profile$scripts/main.lua", 9, "update"}, {0, "$profile$scripts/main.lua", 2, "main"}};
    peer.send(DebugMessageType::Callstack, stack);
    peer.send(DebugMessageType::LogMessage, LogTextMessage{"debugpeer: paused in update\n"});
    peer.send(DebugMessageType::LogWarning, LogTextMessage{"debugpeer: a warning\n"});
    MemoryTrackerStreamMessage memory;
    // Gives id 1 a name. The allocation record below refers to that id for both its file and its
    // function, so the name record goes first in the stream.
    MemoryRecord name;
    name.tag = MemoryRecord::Name;
    name.nameId = 1;
    name.name = "scripts/main.lua";
    MemoryRecord alloc;
    alloc.tag = MemoryRecord::Alloc;
    alloc.size = 64;
    alloc.address = 0x10000;
    alloc.fileNameId = 1;
    alloc.line = 9;
    alloc.functionNameId = 1;
    memory.records = {name, alloc};
    peer.send(DebugMessageType::MemoryTrackerStream, memory);
    ScriptListMessage scripts;
    scripts.scripts = {{"scripts/main.lua", 0}};
    peer.send(DebugMessageType::ScriptList, scripts);
    // The counter moves by two for each file: the first uses 1 for its exists request and 2 to
    // begin its open request, the second starts at 3. The printed replies can be matched by these
    // numbers.
    uint32_t request = 1;
    for (const std::string& file : files) {
        peer.send(DebugMessageType::FileExists, FileExistsMessage{request++, file});
        peer.send(DebugMessageType::FileOpen, FileOpenMessage{request++, request, file});
    }

    // The 30 s start here, after discovery, connecting and the Hello have had their own limits.
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && !peer.closedByIde()) {
        // poll() returns at once when there is no whole packet, and the short sleep keeps the loop
        // from using a full processor core.
        if (!peer.poll(packet)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        describe(packet);
        switch (packet.messageType()) {
            // Framed by hand because writeFields is a static function that takes the pair
            // directly. The steps match those in send(): create the packet, write the fields,
            // finish it, then send as many bytes as finishPacket returned.
            case DebugMessageType::RequestLocals: {
                ScriptKeyValue pair = sampleLocals();
                auto p = TCPDebugUtil::createPacket(DebugMessageType::Locals);
                LocalsMessage::writeFields(*p, {}, 0, pair);
                uint32_t n = TCPDebugUtil::finishPacket(*p);
                peer.sendRaw(p->data(), n);
                // Must come after the fields are written, as the packet is built from this pair.
                pair.clear(true);
                break;
            }
            case DebugMessageType::RequestGlobals: {
                // The table is made without passing any entries, unlike the one for the locals.
                GlobalsMessage globals;
                globals.pair.value = ScriptValue::makeTable(2, 40);
                peer.send(DebugMessageType::Globals, globals);
                break;
            }
            // The reply only confirms that the game runs again; no second pause follows.
            case DebugMessageType::Continue: peer.sendEmpty(DebugMessageType::Resumed); break;
            case DebugMessageType::Detach:
            // Returning from here destroys the peer, and its destructor closes the socket.
            case DebugMessageType::StopDebugging: std::printf("debugpeer: the IDE ended the session\n"); return 0;
            default: break;
        }
    }
    // Running out of time and a close by the IDE both count as a normal end with exit code 0. Code
    // 1 is for a failed discovery, connection or Hello, and 2 for bad arguments.
    std::printf(peer.closedByIde() ? "debugpeer: the IDE closed the connection\n" : "debugpeer: done\n");
    return 0;
}
