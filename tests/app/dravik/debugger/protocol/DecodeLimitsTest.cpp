// Packets that lie about counts, lengths or nesting must fail to decode before anything big is
// allocated, and never crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"

using namespace TCPDebugUtil;

namespace {
// One packet with a false payload. fromGame picks the direction it is decoded for, and payload
// writes what follows the length and type.
struct Lie {
    const char* name;
    bool fromGame;
    uint8_t type;
    std::function<void(BitStream&)> payload;
};

// Builds a packet with a true length and hands it to the decoder from its first byte, so a refusal
// comes from the type or the payload and not from the frame check.
bool decodes(const Lie& lie) {
    auto packet = createPacket(lie.type);
    lie.payload(*packet);
    uint32_t n = finishPacket(*packet);
    BitStream in(packet->data(), n, false);
    return DebugMessages::decodePacket(in, lie.fromGame, WireContext{});
}

// Nests paths of one key each and ends with a nil key. Depth 2 writes Path, 1, Path, 1, 0. The
// bytes are complete, so just the nesting can be refused.
void deepPath(BitStream& p, uint32_t depth) {
    for (uint32_t i = 0; i < depth; ++i) {
        p.writeUInt8(uint8_t(ScriptKeyType::Path));
        p.writeUInt32(1);
    }
    p.writeUInt8(0);
}

// Each level is a nil key and a table of one entry, and that entry is the next level. The two
// 16-bit zeros are empty texts, and the two zero bytes at the end close the innermost pair.
void deepTable(BitStream& p, uint32_t depth) {
    for (uint32_t i = 0; i < depth; ++i) {
        p.writeUInt8(0);  // nil key
        p.writeUInt8(uint8_t(ScriptValueType::Table));
        p.writeUInt64(i);
        p.writeUInt16(0);
        p.writeUInt16(0);
        p.writeInt32(1);
    }
    p.writeUInt8(0);
    p.writeUInt8(0);
}
}  // namespace

TEST(DecodeLimits, LyingPacketsFailCleanly) {
    using T = DebugMessageType;
    const std::vector<Lie> lies = {
        {"FullData with 0xFFFFFFFF pairs", true, uint8_t(T::FullData),
         [](BitStream& p) {
             p.writeUInt32(1);
             // The count promises over four billion pairs, yet two bytes follow, enough for one
             // nil key with a nil value.
             p.writeUInt32(0xFFFFFFFFu);
             p.writeUInt8(0);
             p.writeUInt8(0);
         }},
        {"Callstack with 0xFFFFFFFF frames", true, uint8_t(T::Callstack),
         [](BitStream& p) { p.writeUInt32(0xFFFFFFFFu); }},
        {"ScriptList with 0xFFFFFFFF entries", true, uint8_t(T::ScriptList),
         [](BitStream& p) { p.writeUInt32(0xFFFFFFFFu); }},
        {"Locals with a path of 0xFFFFFFFF keys", true, uint8_t(T::Locals),
         [](BitStream& p) {
             p.writeUInt32(0);
             p.writeUInt8(uint8_t(ScriptKeyType::Path));
             p.writeUInt32(0xFFFFFFFFu);
         }},
        {"Globals with a table of 0x7FFFFFFF entries", true, uint8_t(T::Globals),
         [](BitStream& p) {
             p.writeUInt8(0);
             p.writeUInt8(uint8_t(ScriptValueType::Table));
             p.writeUInt64(1);
             p.writeUInt16(0);
             p.writeUInt16(0);
             // A positive count says that the entries follow, and here none do. Negative counts
             // stand for a table sent without entries, so this is the largest claim an int32 can
             // make.
             p.writeInt32(0x7FFFFFFF);
         }},
        {"Locals with a 100,000-deep path", true, uint8_t(T::Locals),
         [](BitStream& p) {
             p.writeUInt32(0);
             deepPath(p, 100000);
             p.writeUInt8(0);
         }},
        {"RequestLocals with a 100,000-deep path", false, uint8_t(T::RequestLocals),
         [](BitStream& p) {
             p.writeUInt32(0);
             deepPath(p, 100000);
         }},
        {"Globals with 100,000 nested tables", true, uint8_t(T::Globals), [](BitStream& p) { deepTable(p, 100000); }},
        {"Paused file longer than the packet", true, uint8_t(T::Paused), [](BitStream& p) { p.writeUInt16(0xFFFF); }},
        {"String key longer than the packet", false, uint8_t(T::RequestGlobals),
         [](BitStream& p) {
             p.writeUInt8(uint8_t(ScriptKeyType::String));
             p.writeUInt16(40);
             p.writeUInt8('x');
         }},
        {"Table label longer than the packet", true, uint8_t(T::Globals),
         [](BitStream& p) {
             p.writeUInt8(0);
             p.writeUInt8(uint8_t(ScriptValueType::Table));
             p.writeUInt64(1);
             p.writeUInt16(1000);
         }},
        {"Hello with 0xFFFFFFFF breakpoints", false, uint8_t(T::Hello),
         [](BitStream& p) {
             p.writeBit(true);
             p.writeBit(true);
             p.writeBit(true);
             p.writeUInt32(0xFFFFFFFFu);
         }},
        {"RequestFullData with 0xFFFFFFFF keys", false, uint8_t(T::RequestFullData),
         [](BitStream& p) {
             p.writeUInt32(1);
             p.writeUInt32(0xFFFFFFFFu);
             p.writeUInt32(0);
             p.writeUInt32(1);
         }},
        {"FileOpenReply chunk longer than the packet", false, uint8_t(T::FileOpenReply),
         [](BitStream& p) {
             p.writeUInt32(1);
             p.writeInt32(0);
             p.writeUInt64(10);
             p.writeUInt64(0);
             // In 32-bit arithmetic, adding 16 to this length wraps round to 0, so a bounds check
             // that adds to it there would see a small number.
             p.writeUInt32(0xFFFFFFF0u);
         }},
        {"FileListReply with 0xFFFFFFFF entries", false, uint8_t(T::FileListReply),
         [](BitStream& p) {
             p.writeUInt32(1);
             p.writeInt32(0);
             p.writeUInt32(0xFFFFFFFFu);
         }},
        {"Memory record cut short", true, uint8_t(T::MemoryTrackerStream),
         [](BitStream& p) {
             p.writeUInt8(MemoryRecord::Alloc);
             p.writeUInt32(64);
         }},
        {"Unknown type from the game", true, 45, [](BitStream&) {}},
        {"Type past the routing table", true, 200, [](BitStream&) {}},
    };
    for (const Lie& lie : lies) EXPECT_FALSE(decodes(lie)) << lie.name;
}

TEST(DecodeLimits, NestingUpToTheLimitIsAccepted) {
    auto packet = createPacket(DebugMessageType::RequestLocals);
    packet->writeUInt32(0);
    // Exactly the limit must pass. This pins the check from the other side: a comparison off by
    // one would refuse a legal path.
    deepPath(*packet, maxNestingDepth);
    uint32_t n = finishPacket(*packet);
    BitStream in(packet->data(), n, false);
    EXPECT_TRUE(DebugMessages::decodePacket(in, false, {}));
}

TEST(DecodeLimits, FrameLengthMustMatchTheBytes) {
    auto packet = createPacket(DebugMessageType::Continue);
    finishPacket(*packet);
    // A Continue frame is five bytes, 05 00 00 00 16. The length is little-endian, so changing
    // byte 0 makes it 9 while the stream still holds 5.
    packet->data()[0] = 9;  // claims more than there is
    BitStream in(packet->data(), 5, false);
    EXPECT_FALSE(DebugMessages::decodePacket(in, false, {}));
    // Here the length agrees with the bytes, but a frame needs at least 5: four of length and one
    // of type.
    const uint8_t tooShort[4] = {4, 0, 0, 0};
    BitStream tiny(tooShort, 4, false);
    EXPECT_FALSE(DebugMessages::decodePacket(tiny, false, {}));
}

TEST(DecodeLimits, ATableCountOfIntMinDoesNotOverflow) {
    auto packet = createPacket(DebugMessageType::Globals);
    packet->writeUInt8(0);
    packet->writeUInt8(uint8_t(ScriptValueType::Table));
    packet->writeUInt64(1);
    packet->writeUInt16(0);
    packet->writeUInt16(0);
    // The reader negates a negative count to get the real one, and -INT32_MIN does not fit in
    // int32_t. The expected result is 2147483648, or 0x80000000, held unsigned.
    packet->writeInt32(INT32_MIN);
    // Positions are in bits: 32 of length and 8 of type are skipped, as read expects to start at
    // the payload.
    packet->setReadPos(40);
    GlobalsMessage m;
    ASSERT_TRUE(m.read(*packet, {}));
    EXPECT_EQ(m.pair.value.table.count, 0x80000000u);
    EXPECT_EQ(m.pair.value.table.entries, nullptr);
}
