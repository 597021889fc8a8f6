// libs: gamestub_core
// The stand-in game handling whatever the program might send while it is paused at a
// breakpoint: every message type. Console chunks run code by design, so their text is built from
// the payload out of a small vocabulary (the game's globals, literals, operators, indexing, calls
// of the game's own functions; no loops, no function definitions, no library tables), which
// exercises evaluation, errors and the answer's values without letting the fuzzer touch files
// or run forever.
// Input: one flags byte (Hello: debugger, memory tracker, serve files; read scripts through the
// file service), then packets as u16 length, type byte and payload.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "gamestub/ScriptGame.h"

namespace {

class FuzzChannel : public GameChannel {
public:
    std::deque<std::unique_ptr<BitStream>> inbox;
    bool open = true;

    void push(BitStream& packet) {
        uint32_t n = TCPDebugUtil::finishPacket(packet);
        auto copy = std::make_unique<BitStream>(packet.data(), n, true);
        uint32_t length = 0;
        copy->readUInt32(length);
        inbox.push_back(std::move(copy));
    }
    bool send(BitStream& packet) override {
        TCPDebugUtil::finishPacket(packet);
        return open;
    }
    std::unique_ptr<BitStream> receive(uint32_t timeoutMs) override {
        if (!open) return nullptr;
        if (inbox.empty()) {
            if (timeoutMs > 0) open = false;  // nothing more will come
            return nullptr;
        }
        auto packet = std::move(inbox.front());
        inbox.pop_front();
        return packet;
    }
    bool isOpen() const override { return open; }
    void close() override { open = false; }
};

// Made once per process and removed at exit, so that runs leave no folders behind.
struct ScriptFolder {
    std::string dir;
    ScriptFolder() {
        char pattern[] = "/tmp/dravik-fuzz-gamestub-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = std::string(pattern) + "/";
        // Loops have constant bounds: the fuzzer may set any variable.
        std::ofstream(dir + "main.lua") << "local util = require 'util'\n"
                                           "local t = { a = { b = { c = 1 } }, [2] = 'two', [true] = print }\n"
                                           "local co = coroutine.create(function(x) coroutine.yield(x) end)\n"
                                           "coroutine.resume(co, t)\n"
                                           "for i = 1, 3 do t[i] = util.sum(i, 1) end\n"
                                           "g = t\n"
                                           "function update(frame) local f = frame + 1 end\n";
        std::ofstream(dir + "util.lua")
            << "local M = {}\nfunction M.sum(a, b)\n  local s = a + b\n  return s\nend\nreturn M\n";
    }
    ~ScriptFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// Each payload byte picks one token; the first four bytes are the request id.
std::string consoleCommand(const uint8_t* bytes, size_t length) {
    static const char* const tokens[] = {
        "return ",
        "local ",
        "x",
        "y",
        " = ",
        "g",
        "g.a",
        "g.a.b",
        "g.a.b.c",
        "g[2]",
        "g[true]",
        "[",
        "]",
        ".",
        "(",
        ")",
        "{",
        "}",
        ",",
        ";",
        " + ",
        " - ",
        " * ",
        " / ",
        " % ",
        " ^ ",
        " .. ",
        " == ",
        " ~= ",
        " < ",
        " and ",
        " or ",
        "not ",
        "#",
        "-",
        "nil",
        "true",
        "false",
        "0",
        "1",
        "2.5",
        "1e308",
        "-0",
        "'s'",
        "\"\\0\\255\"",
        "update",
        "update(1)",
        "print",
        "print(g)",
        "error",
        "error('e')",
        "error(g)",
        "pcall",
        "type",
        "type(g)",
        "tostring(g)",
        "select('#', 1, 2)",
        "unpack",
        "next",
        "next(g)",
        "rawget(g, 2)",
        "rawequal(g, g)",
        "setmetatable",
        "getmetatable(g)",
        "\n",
        " ",
        "return",
        "end",
        "if g then ",
        " else ",
        "do ",
        "then",
        "--",
        "[[",
        "]]",
    };
    constexpr size_t count = sizeof(tokens) / sizeof(tokens[0]);
    std::string command;
    for (size_t i = 0; i < length && i < 64; ++i) command += tokens[bytes[i] % count];
    return command;
}

const std::string& scriptFolder() {
    static const ScriptFolder folder;
    return folder.dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    GameConfig config;
    config.gamePrefix = "s/";
    config.echoLog = false;
    config.frames = 2;
    config.replyTimeoutMs = 50;
    config.scriptsFromDebugger = (flags & 8) != 0;
    ScriptGame game(config, std::make_unique<DiskScriptSource>(scriptFolder()));

    auto channel = std::make_unique<FuzzChannel>();
    Breakpoint bps[2];
    bps[0].id = 1;
    bps[0].file = "s/util.lua";
    bps[0].line = 2;
    bps[1].id = 2;
    bps[1].isData = true;
    bps[1].variable = ScriptKey::makeString("g");
    auto hello = TCPDebugUtil::createPacket(DebugMessageType::Hello);
    HelloMessage::writeFields(*hello, WireContext{nullptr, 4}, flags & 1, flags & 2, flags & 4, bps, 2);
    channel->push(*hello);
    bps[1].clear();
    size_t at = 1;
    while (at + 3 <= size) {
        uint16_t length = uint16_t(data[at] | data[at + 1] << 8);
        const uint8_t type = data[at + 2];
        at += 3;
        if (length > size - at) length = uint16_t(size - at);
        auto packet = TCPDebugUtil::createPacket(type);
        if (type == uint8_t(DebugMessageType::RunConsoleCommand) && length >= 4) {
            RunConsoleCommandMessage console;
            console.requestId =
                uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24);
            console.command = consoleCommand(data + at + 4, length - 4u);
            console.write(*packet, WireContext{nullptr, 4});
        } else if (type != uint8_t(DebugMessageType::RunConsoleCommand)) {
            packet->writeAlignedBytes(data + at, length);
        }
        channel->push(*packet);
        at += length;
    }
    game.attach(std::move(channel));
    game.run();
    return 0;
}
