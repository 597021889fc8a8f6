/*
 * Pins the wire format of the debugger protocol: exact bytes for a range of messages, and the
 * rules for tables without entries, bit alignment, profile paths, version-dependent fields and
 * cut-off payloads. A packet starts in createPacket, takes its payload from a message's write or
 * writeFields, and is copied out by finish once its length is set. To read it back, Received puts
 * a stream over those bytes and steps past the header, so that a message's read begins at the
 * payload. Writer and reader must use the same context version, since it decides which fields are
 * present.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"

using namespace TCPDebugUtil;

namespace {
// finishPacket has to come first: it fills in the length and returns the byte count that bounds
// the copy. The result no longer depends on the packet.
std::vector<uint8_t> finish(BitStream& packet) {
    uint32_t n = finishPacket(packet);
    return {packet.data(), packet.data() + n};
}

// A stream over a finished packet, read past its length and type, as the receive side does.
struct Received {
    // bytes must stay declared before stream, because members are built in declaration order and
    // stream is given bytes.data().
    std::vector<uint8_t> bytes;
    BitStream stream;
    uint8_t type = 0;
    explicit Received(std::vector<uint8_t> b)
        : bytes(std::move(b)), stream(bytes.data(), uint32_t(bytes.size()), false) {
        uint32_t length = 0;
        stream.readUInt32(length);
        stream.readUInt8(type);
    }
};

template <typename Message>
std::vector<uint8_t> encode(DebugMessageType type, const Message& m, const WireContext& context = {}) {
    auto packet = createPacket(type);
    m.write(*packet, context);
    return finish(*packet);
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
}  // namespace

TEST(Packets, GoldenBytes) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> build;
        const char* expected;
    };
    const std::string root = "C:/Users/x/Game/";
    // ide points to root, so root must outlive the cases. The 16 characters of the root match
    // without regard to case, so "c:/users/x/game/a" becomes "$profile$a": 10 characters, length
    // 0A 00, and 17 (0x11) bytes in all.
    WireContext ide{&root, 4};
    std::vector<Case> cases = {
        {"Continue", [] { return encode(DebugMessageType::Continue, EmptyMessage{}); }, "05 00 00 00 16"},
        {"KeepAlive", [] { return encode(DebugMessageType::KeepAlive, EmptyMessage{}); }, "05 00 00 00 00"},
        {"Detach", [] { return encode(DebugMessageType::Detach, EmptyMessage{}); }, "05 00 00 00 18"},
        {"RemoveBreakpoint(7)", [] { return encode(DebugMessageType::RemoveBreakpoint, RemoveBreakpointMessage{7}); },
         "09 00 00 00 15 07 00 00 00"},
        {"Hello(1,1,0)",
         [] {
             auto p = createPacket(DebugMessageType::Hello);
             // The flags 1, 1, 0 fill the top three bits of the first payload byte, which gives
             // C0. The rest is the zero breakpoint count and fill bits.
             HelloMessage::writeFields(*p, {}, true, true, false, nullptr, 0);
             return finish(*p);
         },
         "0A 00 00 00 27 C0 00 00 00 00"},
        {"SetLocal depth 70000",
         [] {
             auto p = createPacket(DebugMessageType::SetLocal);
             ScriptKeyValue nil;
             // SetLocal sends the depth as 16 bits. 70000 is 0x11170, so 0x1170 remains and goes
             // out as 70 11; the last two zeros are the nil key and nil value. RequestLocals below
             // uses 32 bits instead.
             SetLocalMessage::writeFields(*p, {}, 70000, nil);
             return finish(*p);
         },
         "09 00 00 00 22 70 11 00 00"},
        {"SwitchThread(-1)", [] { return encode(DebugMessageType::SwitchThread, SwitchThreadMessage{-1}); },
         "09 00 00 00 1D FF FF FF FF"},
        {"RequestGlobals(\"ab\")",
         [] {
             auto p = createPacket(DebugMessageType::RequestGlobals);
             ScriptKey k = ScriptKey::makeString("ab");
             RequestGlobalsMessage::writeFields(*p, {}, k);
             k.clear();
             return finish(*p);
         },
         "0A 00 00 00 21 03 02 00 61 62"},
        {"RequestLocals(0, true)",
         [] {
             auto p = createPacket(DebugMessageType::RequestLocals);
             ScriptKey k = ScriptKey::makeBoolean(true);
             RequestLocalsMessage::writeFields(*p, {}, 0, k);
             return finish(*p);
         },
         "0B 00 00 00 20 00 00 00 00 02 80"},
        {"ReloadScript collapses the profile root",
         [&] { return encode(DebugMessageType::ReloadScript, ReloadScriptMessage{"c:/users/x/game/a"}, ide); },
         "11 00 00 00 24 0A 00 24 70 72 6F 66 69 6C 65 24 61"},
        {"SetBreakpoint line",
         [&] {
             auto p = createPacket(DebugMessageType::SetBreakpoint);
             Breakpoint b;
             b.id = 1;
             b.file = "a";
             b.line = 2;
             b.checksum = 3;
             // The length 1 would be 01 00 on a byte boundary. Behind the single bit it lands as
             // 00 80 00, and the text then starts on a whole byte.
             SetBreakpointMessage::writeFields(*p, {}, b);
             return finish(*p);
         },
         // id, bit 0, then the text length shifted by one bit, padding, 'a', line, checksum,
         // then two zero comparators.
         "17 00 00 00 14 01 00 00 00 00 80 00 61 02 00 00 00 03 00 00 00 00 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(c.build()), c.expected) << c.name;
}

TEST(Packets, TableWithoutEntriesKeepsItsNegatedCount) {
    auto p = createPacket(DebugMessageType::Globals);
    ScriptKeyValue pair;
    // Id 99 and count 12 but no entries, as for a table whose content is not sent. The wire
    // carries -12, and the sign tells the reader to expect no entries.
    pair.value = ScriptValue::makeTable(99, 12);
    GlobalsMessage::writeFields(*p, {}, pair);
    pair.clear(true);
    Received r(finish(*p));
    GlobalsMessage back;
    ASSERT_TRUE(back.read(r.stream, {}));
    EXPECT_EQ(back.pair.value.type, ScriptValueType::Table);
    EXPECT_EQ(back.pair.value.table.count, 12u);
    EXPECT_EQ(back.pair.value.table.entries, nullptr);
    EXPECT_EQ(back.pair.value.table.id, 99u);
    EXPECT_EQ(back.pair.value.table.label, nullptr) << "an empty label reads as none";

    auto again = createPacket(DebugMessageType::Globals);
    back.write(*again, {});
    // The count is the last field, so it is the last four bytes: -12 is 0xFFFFFFF4, little-endian
    // F4 FF FF FF. Writing the decoded pair must negate again, or the next reader would wait for
    // 12 entries.
    Received r2(finish(*again));
    // key nil (00), value type 5, u64 id, two empty texts, i32 -12.
    const std::vector<uint8_t> tail(r2.bytes.end() - 4, r2.bytes.end());
    EXPECT_EQ(hex(tail), "F4 FF FF FF");
}

TEST(Packets, EmptyStringKeyAfterABitAddsSixteenBits) {
    auto p = createPacket(DebugMessageType::Hello);
    p->writeBit(true);
    uint32_t before = p->writePos();
    ScriptKey k = ScriptKey::makeString("");
    // The single bit leaves the stream off a byte boundary. An empty text must add its 16-bit
    // length and no padding after the 8-bit type; aligning as well would make it 31 bits instead
    // of 24.
    writeScriptKey(*p, k);
    k.clear();
    EXPECT_EQ(p->writePos() - before, 8u + 16u);
}

TEST(Packets, ProfilePathMapping) {
    const std::string root = "C:/Users/x/Game/";
    // The root is matched without regard to case and replaced by the marker. Expanding takes the
    // spelling of the root, so the original letter case is not restored.
    std::string p = "c:/users/x/game/mods/a.lua";
    collapseProfilePath(p, root);
    EXPECT_EQ(p, "$profile$mods/a.lua");
    std::string q = "$PROFILE$mods/a.lua";
    expandProfilePath(q, root);
    EXPECT_EQ(q, "C:/Users/x/Game/mods/a.lua");
    std::string other = "d:/elsewhere/a.lua";
    collapseProfilePath(other, root);
    EXPECT_EQ(other, "d:/elsewhere/a.lua");
    std::string any = "x.lua";
    collapseProfilePath(any, "");
    EXPECT_EQ(any, "$profile$x.lua") << "an empty root matches every path";
}

TEST(Packets, PausedElapsedDependsOnVersion) {
    PausedMessage m;
    m.file = "$profile$a.lua";
    m.line = 9;
    m.elapsedMs = 12.5;
    m.error = "";
    m.flag = 1;
    // The two versions lie on either side of 3, where the elapsed time joins the message. Without
    // it the reader must report -1 and still find the later fields in place.
    for (uint32_t version : {2u, 4u}) {
        WireContext context{nullptr, version};
        auto p = createPacket(DebugMessageType::Paused);
        m.write(*p, context);
        const uint32_t written = p->writePos();
        Received r(finish(*p));
        PausedMessage back;
        ASSERT_TRUE(back.read(r.stream, context));
        EXPECT_EQ(back.file, "$profile$a.lua") << "the paused file is not mapped";
        EXPECT_EQ(back.line, 9u);
        EXPECT_EQ(back.elapsedMs, version >= 3 ? 12.5 : -1.0);
        EXPECT_EQ(back.error, "");
        EXPECT_EQ(back.flag, 1);
        // The reader takes exactly what the writer wrote for this version, and nothing is left
        // but the fill bits of the last byte.
        EXPECT_EQ(r.stream.readPos(), written);
        EXPECT_LT(r.stream.bitsLeft(), 8u) << "the whole payload is consumed";
    }
}

TEST(Packets, TruncatedFieldsReadAsZeros) {
    // A BreakpointMoved holding only two bytes of its id.
    std::vector<uint8_t> bytes = {7, 0, 0, 0, 9, 0x34, 0x12};
    // The length 7 is true: 4 + 1 + 2. The id needs 32 bits but 16 are left, so it reads as 0 and
    // not as 0x1234, and read still reports success.
    Received r(bytes);
    BreakpointMovedMessage m;
    EXPECT_TRUE(m.read(r.stream, {}));
    EXPECT_EQ(m.id, 0u);
    EXPECT_EQ(m.line, 0u);
}
