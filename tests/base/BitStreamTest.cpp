/*
 * Checks a bit-level stream by writing values, reading them back and comparing bytes, positions
 * and results. A stream keeps separate write and read positions: writes append at the first and
 * reads follow from bit 0, so values must be read in the order and width they were written. Exact
 * bytes are spelled out where the layout matters; other tests cover short input, overlong text,
 * growth and borrowed memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/io/BitStream.h"

namespace {
std::vector<uint8_t> bytesOf(const BitStream& s) { return {s.data(), s.data() + s.byteSize()}; }
}  // namespace

TEST(BitStream, BitsAreMostSignificantFirst) {
    BitStream s;
    s.writeBit(true);
    s.writeBit(false);
    // 1, 0, 1 fill the byte from the top: 1010 0000 is 0xA0, and the five unused low bits stay
    // zero.
    s.writeBit(true);
    EXPECT_EQ(s.writePos(), 3u);
    EXPECT_EQ(bytesOf(s), std::vector<uint8_t>{0xA0});

    uint8_t b = 9;
    ASSERT_TRUE(s.readBit(b));
    EXPECT_EQ(b, 1);
    ASSERT_TRUE(s.readBit(b));
    EXPECT_EQ(b, 0);
    ASSERT_TRUE(s.readBit(b));
    EXPECT_EQ(b, 1);
    b = 7;
    EXPECT_FALSE(s.readBit(b));
    EXPECT_EQ(b, 0) << "a failed readBit stores 0";
}

TEST(BitStream, WordsAreLittleEndianAndShiftAcrossBytes) {
    BitStream aligned;
    aligned.writeUInt32(1);
    EXPECT_EQ(bytesOf(aligned), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00}));

    BitStream shifted;
    shifted.writeBit(true);
    shifted.writeUInt32(1);
    EXPECT_EQ(shifted.writePos(), 33u);
    // The leading 1 takes the top of byte 0, so the word moves down one bit: its low byte 0x01
    // leaves seven zeros in byte 0 and puts its set bit at the top of byte 1, giving 0x80 0x80.
    EXPECT_EQ(bytesOf(shifted), (std::vector<uint8_t>{0x80, 0x80, 0x00, 0x00, 0x00}));
    uint8_t bit = 0;
    uint32_t v = 0;
    ASSERT_TRUE(shifted.readBit(bit));
    ASSERT_TRUE(shifted.readUInt32(v));
    EXPECT_EQ(v, 1u);

    // A u32 at bit 3: its low byte spans the low five bits of byte 0 and the top three of byte 1.
    BitStream three;
    for (int i = 0; i < 3; ++i) three.writeBit(false);
    three.writeUInt32(0xFF);
    EXPECT_EQ(bytesOf(three), (std::vector<uint8_t>{0x1F, 0xE0, 0x00, 0x00, 0x00}));
}

TEST(BitStream, EveryWidthRoundTripsAtEveryBitOffset) {
    for (uint32_t offset = 0; offset < 8; ++offset) {
        BitStream s(4);  // small, so growth happens on the way
        for (uint32_t i = 0; i < offset; ++i) s.writeBit(i & 1);
        s.writeUInt8(0xA5);
        s.writeUInt16(0xBEEF);
        s.writeUInt32(0xDEADBEEF);
        s.writeUInt64(0x0123456789ABCDEFull);
        s.writeInt32(-5);
        s.writeFloat(1.5f);
        s.writeDouble(-2.25);
        s.writeString("hello", 5);

        uint8_t bit;
        for (uint32_t i = 0; i < offset; ++i) {
            ASSERT_TRUE(s.readBit(bit));
            EXPECT_EQ(bit, i & 1);
        }
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        uint64_t u64 = 0;
        int32_t i32 = 0;
        float f = 0;
        double d = 0;
        std::string text;
        ASSERT_TRUE(s.readUInt8(u8));
        ASSERT_TRUE(s.readUInt16(u16));
        ASSERT_TRUE(s.readUInt32(u32));
        ASSERT_TRUE(s.readUInt64(u64));
        ASSERT_TRUE(s.readInt32(i32));
        ASSERT_TRUE(s.readFloat(f));
        ASSERT_TRUE(s.readDouble(d));
        ASSERT_TRUE(s.readString(text));
        EXPECT_EQ(u8, 0xA5);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(u32, 0xDEADBEEFu);
        EXPECT_EQ(u64, 0x0123456789ABCDEFull);
        EXPECT_EQ(i32, -5);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(d, -2.25);
        EXPECT_EQ(text, "hello");
        // The text starts on a byte boundary, so having nothing left also shows that the reader
        // skips the same padding the writer added.
        EXPECT_EQ(s.bitsLeft(), 0u) << "offset " << offset;
    }
}

TEST(BitStream, ShortReadsFailWithoutMoving) {
    uint8_t bit;
    // 31 bits left at an unaligned position.
    BitStream t;
    t.writeBit(true);
    uint8_t partial[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    t.writeBits(partial, 31);
    ASSERT_TRUE(t.readBit(bit));
    uint32_t v = 42;
    EXPECT_FALSE(t.readUInt32(v));
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(t.readPos(), 1u);

    // Aligned: the aligned reader refuses as well.
    const uint8_t three[3] = {1, 2, 3};
    BitStream over(three, 3, false);
    EXPECT_FALSE(over.readUInt32(v));
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(over.readPos(), 0u);
    EXPECT_EQ(over.capacityBits(), 24u);
    EXPECT_EQ(over.writePos(), 24u);
}

TEST(BitStream, CountedTexts) {
    BitStream empty;
    for (int i = 0; i < 3; ++i) empty.writeBit(true);
    empty.writeString("", 0);
    EXPECT_EQ(empty.writePos(), 19u) << "an empty text is its 16-bit length alone";

    BitStream ab;
    for (int i = 0; i < 3; ++i) ab.writeBit(true);
    // 3 bits and the 16-bit length end at 19, five bits of padding reach 24, and two characters of
    // 8 bits end at 40.
    ab.writeString("ab", 2);
    EXPECT_EQ(ab.writePos(), 40u) << "padded to bit 24 after the length";

    uint8_t bit;
    for (int i = 0; i < 3; ++i) ab.readBit(bit);
    // A non-null start value, never dereferenced, shows that the call sets the pointer itself. The
    // caller owns the returned array and frees it with delete[].
    char* text = reinterpret_cast<char*>(1);
    ASSERT_TRUE(ab.readNewString(text));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    delete[] text;

    for (int i = 0; i < 3; ++i) empty.readBit(bit);
    text = reinterpret_cast<char*>(1);
    ASSERT_TRUE(empty.readNewString(text));
    EXPECT_EQ(text, nullptr) << "length 0 gives a null text";
}

TEST(BitStream, OverlongTextIsCutAtACharacterBoundary) {
    // 65534 + 2 is 65536, one more than a 16-bit length can hold. A cut at 65535 would keep half
    // of the last character, so both its bytes go; the call returns false, yet the shortened text
    // is still written.
    std::string text(65534, 'a');
    text += "\xC3\xA9";  // a two-byte character straddling the limit
    BitStream s;
    EXPECT_FALSE(s.writeString(text.data(), text.size()));
    std::string back;
    ASSERT_TRUE(s.readString(back));
    EXPECT_EQ(back.size(), 65534u);
    EXPECT_EQ(s.bitsLeft(), 0u) << "the stream stays well formed";
}

TEST(BitStream, TextLongerThanThePayloadIsRefusedBeforeAllocation) {
    BitStream s;
    // The length is written by hand and promises 65535 bytes where one follows; the read must fail
    // and leave out as it was.
    s.writeUInt16(0xFFFF);
    s.writeUInt8('x');
    std::string out = "keep";
    EXPECT_FALSE(s.readString(out));
    EXPECT_EQ(out, "keep");
}

TEST(BitStream, GrowthAddsFiveHundredTwelveZeroBytes) {
    BitStream s(512);
    std::vector<uint8_t> ones(512, 0xFF);
    // 4096 bits fill the 512 bytes exactly, so one more bit needs a 513th byte; 512 spare bytes on
    // top give 1025.
    s.writeBits(ones.data(), 4096);
    ASSERT_TRUE(s.reserveBits(1));
    EXPECT_EQ(s.capacityBits(), 1025u * 8);
    for (uint32_t i = 512; i < 1025; ++i) ASSERT_EQ(s.data()[i], 0) << i;
}

TEST(BitStream, AdoptReadsCallerBytes) {
    uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
    BitStream s;
    s.adopt(bytes, 4);
    EXPECT_FALSE(s.ownsData());
    uint32_t v = 0;
    ASSERT_TRUE(s.readUInt32(v));
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_FALSE(s.writeUInt8(1)) << "a borrowed stream is read only";
    EXPECT_TRUE(s.failed());
}

TEST(BitStream, RefusesToGrowPastItsLimit) {
    BitStream s(8);
    EXPECT_FALSE(s.reserveBits(0xFFFFFFFFu));
    EXPECT_EQ(s.capacityBits(), 64u);
}
