// Run-length images, density maps and IES light profiles with the cases their formats define.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/2d/BitVector.h"
#include "base/2d/DensityMap.h"
#include "base/2d/IESProfile.h"
#include "base/TempDir.h"
#include "base/io/MemoryBufferedFile.h"
#include "base/2d/ImageFileTestSupport.h"
#include "base/2d/ImageTestUtil.h"

namespace {

// Decodes a run-length stream into 16-bit slots and reads the slots back bit by bit, lowest bit
// first. Slots the stream does not reach come back as 0, which lets callers ask for more values
// than the stream holds.
std::vector<uint32_t> decodeValues(const std::vector<uint8_t>& stream, uint32_t charWidth, uint32_t count) {
    BitVector bits(uint64_t(count) * 16);
    RLEUtil::decode(stream.data(), stream.size(), charWidth, 16, 16, bits);
    std::vector<uint32_t> values;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < 16; ++b) v |= uint32_t(bits.getBit(uint64_t(k) * 16 + b)) << b;
        values.push_back(v);
    }
    return values;
}

// Two equal values in a row announce a run, and the word after them says how many more copies
// follow. A count word with all bits set means that another count word comes next and is added to
// it.
TEST(RunLength, DecodeRows) {
    struct Case {
        std::vector<uint8_t> stream;
        uint32_t charWidth;
        std::vector<uint32_t> expected;  // the first values; the rest of 600 must be 0
    };
    // {5, 5, 3, 7} gives two fives, three more and then a 7. In {5, 5, 0, 5, 5, 1} the count 0
    // closes the first run, so the next 5 starts a new pair and the total is 2 + 0 + 2 + 1 = 5.
    // {9, 9, 255, 1} gives 2 + 255 + 1 = 258 nines.
    const Case cases[] = {
        {{5, 5, 3, 7}, 1, {5, 5, 5, 5, 5, 7}},
        {{5, 5, 0, 5, 5, 1}, 1, {5, 5, 5, 5, 5}},
        {{9, 9, 255, 1}, 1, std::vector<uint32_t>(258, 9)},
        {{9, 9, 255, 255}, 1, std::vector<uint32_t>(512, 9)},
        {{4, 4}, 1, {4, 4}},
        {{0, 0, 2, 3}, 1, {0, 0, 0, 0, 3}},
        {{0x34, 0x12, 0x34, 0x12, 0x01, 0x00}, 2, {0x1234, 0x1234, 0x1234}},
        {{0x34, 0x12, 0x35}, 2, {0x1234}},  // an odd last byte is ignored
    };
    for (const Case& c : cases) {
        // 600 slots are more than the longest case fills (512), so values written past the
        // expected end also show up as a mismatch.
        std::vector<uint32_t> values = decodeValues(c.stream, c.charWidth, 600);
        std::vector<uint32_t> expected = c.expected;
        expected.resize(600, 0);
        EXPECT_EQ(values, expected) << c.stream.size();
    }
    // More values than the array holds: the rest is dropped, nothing written past the end.
    BitVector small(8 * 3);
    // These five bytes stand for 2 + 3 * 255 = 767 values, while the array has room for three of 8
    // bits. Each slot must hold 7, that is bits 0 to 2 set and the rest clear.
    const uint8_t run[] = {7, 7, 255, 255, 255};
    RLEUtil::decode(run, sizeof run, 1, 8, 8, small);
    for (uint64_t i = 0; i < 24; ++i) EXPECT_EQ(small.getBit(i), bool((7 >> (i % 8)) & 1));
    // A char width of 3 writes nothing and reports it.
    CapturingSink log;
    BitVector untouched(64);
    RLEUtil::decode(run, sizeof run, 3, 8, 8, untouched);
    for (uint64_t i = 0; i < 64; ++i) EXPECT_FALSE(untouched.getBit(i));
    ASSERT_FALSE(log.messages.empty());
    // Only the start of the message is compared, because more text follows the line break. It
    // arrives through write, not writeError, although it begins with "Error:".
    EXPECT_EQ(log.messages[0].rfind(
                  "Error: RLEUtil: decoding to BitVector is only supported with input char width 1 or 2\n  ", 0),
              0u);
}

// Writes 16 bits at positions around byte 0x10000. From byte 0xFFFF, or from 0xFFFE with a shift
// of 5, the value runs across that boundary; with a shift of 5 it also touches three bytes instead
// of two.
TEST(RunLength, SetBitsAcrossPageEnds) {
    BitVector bits(uint64_t(BitVector::pageBytes) * 8 * 2);
    for (uint64_t byte : {0xFFFDull, 0xFFFEull, 0xFFFFull}) {
        for (uint32_t shift : {0u, 5u}) {
            const uint64_t index = byte * 8 + shift;
            bits.setBits(index - 1, 1, 1);  // a neighbour that must survive
            bits.setBits(index, 16, 0xBEEF);
            uint32_t read = 0;
            for (uint32_t b = 0; b < 16; ++b) read |= uint32_t(bits.getBit(index + b)) << b;
            EXPECT_EQ(read, 0xBEEFu) << byte << " " << shift;
            EXPECT_TRUE(bits.getBit(index - 1));
            // The positions overlap from one pass to the next, so both writes are undone to let
            // the next pass start from zero bits.
            bits.setBits(index, 16, 0);
            bits.setBits(index - 1, 1, 0);
        }
    }
    // The array was made with exactly two pages of bits, and its storage is expected to be three
    // bytes larger than that.
    EXPECT_EQ(bits.storageBytes(), uint64_t(BitVector::pageBytes) * 2 + 3);
}

// Builds a run-length file: 4 magic bytes without a terminator, a version byte, then width,
// height, char width and data length as 32-bit words, low byte first. The header is therefore 4 +
// 1 + 16 = 21 bytes. The length always matches the data given, so a test that needs a mismatch has
// to cut the result afterwards.
std::vector<uint8_t> rleFile(const char* magic, uint32_t width, uint32_t height, uint32_t charWidth,
                             const std::vector<uint8_t>& data, uint8_t version = 1) {
    std::vector<uint8_t> out(magic, magic + 4);
    out.push_back(version);
    for (uint32_t v : {width, height, charWidth, uint32_t(data.size())}) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(RunLength, Files) {
    registerNativeFiles();
    TempDir dir;
    const std::vector<uint8_t> stream = {5, 5, 3, 7};
    // compressBound gives only an upper limit for the buffer. compress2 then stores the real size
    // in length, and the buffer has to be cut to it or stray bytes would follow the zlib stream.
    uLongf length = compressBound(uLong(stream.size()));
    std::vector<uint8_t> deflated(length);
    compress2(deflated.data(), &length, stream.data(), uLong(stream.size()), 9);
    deflated.resize(length);
    // The data of an RLEZ file starts with the unpacked length as a 32-bit word, low byte first,
    // followed by the zlib stream. One nonzero byte is enough here because the stream is 4 bytes
    // long.
    std::vector<uint8_t> wrapped = {uint8_t(stream.size()), 0, 0, 0};
    wrapped.insert(wrapped.end(), deflated.begin(), deflated.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        // Tells whether the reader must leave an array in the caller's pointer; in the refused
        // cases the pointer has to stay null.
        bool bitsHandedOut;
        // The exact text of the last error, or nullptr when only the return value and the pointer
        // are checked.
        const char* error;
    };
    // At most 2 + 255 = 257 values can come out of these three bytes, far fewer than the 32 x
    // 16568336 that the headers using them claim.
    const std::vector<uint8_t> runs = {1, 1, 255};
    uLongf runsLength = compressBound(uLong(runs.size()));
    std::vector<uint8_t> deflatedRuns(runsLength);
    compress2(deflatedRuns.data(), &runsLength, runs.data(), uLong(runs.size()), 9);
    std::vector<uint8_t> wrappedRuns = {uint8_t(runs.size()), 0, 0, 0};
    // deflatedRuns keeps its upper-limit size, so the copy stops at runsLength.
    wrappedRuns.insert(wrappedRuns.end(), deflatedRuns.begin(), deflatedRuns.begin() + ptrdiff_t(runsLength));
    std::vector<uint8_t> damaged = wrapped;
    // Offset 6 lies behind the 4 length bytes and the 2 bytes of zlib header, so the compressed
    // data itself is damaged while the stated length stays intact.
    damaged[6] ^= 0x5A;
    // The "short" file has 20 bytes, one less than the header needs. In "zlib data far shorter
    // than its stated length" the prefix claims 0x10000010 bytes but only four bytes of zlib data
    // follow, and in "zlib data without its length" two bytes cannot even hold the prefix.
    const Case cases[] = {
        {"plain", rleFile("RLEI", 3, 2, 1, stream), true, true, nullptr},
        {"zlib", rleFile("RLEZ", 3, 2, 1, wrapped), true, true, nullptr},
        {"damaged zlib", rleFile("RLEZ", 3, 2, 1, damaged), false, false, "Error: Failed to decompress RLEI file\n"},
        {"version 2", rleFile("RLEI", 3, 2, 1, stream, 2), false, false, nullptr},
        {"short", std::vector<uint8_t>(20, 'R'), false, false, nullptr},
        {"bad magic", rleFile("RLEX", 3, 2, 1, stream), false, false, nullptr},
        {"data shorter than stated",
         [&] {
             // The header still states 4 data bytes but only {5, 5} remains. Such a file is
             // accepted, unlike one whose header asks for more values than its stated data can
             // hold.
             auto f = rleFile("RLEI", 3, 2, 1, stream);
             f.resize(f.size() - 2);
             return f;
         }(),
         true, true, nullptr},
        {"huge", rleFile("RLEI", 0xFFFFFFFF, 0xFFFFFFFF, 1, stream), false, false, nullptr},
        // 32 × 16,568,336 values from three bytes (half a gigabyte of bits at 8 bits a value):
        // refused before anything is made.
        {"header beyond its data", rleFile("RLEI", 32, 0xFCD010, 1, {1, 1, 255}), false, false,
         "Error: RLEI file is damaged: 3 bytes of run-length data cannot hold 32 x 16568336 values\n"},
        {"zlib header beyond its data", rleFile("RLEZ", 32, 0xFCD010, 1, wrappedRuns), false, false,
         "Error: RLEI file is damaged: 3 bytes of run-length data cannot hold 32 x 16568336 values\n"},
        {"zlib data far shorter than its stated length",
         rleFile("RLEZ", 32, 0xFCD010, 1, {0x10, 0, 0, 0x10, 0x78, 0x9c, 3, 0}), false, false,
         "Error: Failed to decompress RLEI file\n"},
        {"zlib data without its length", rleFile("RLEZ", 3, 2, 1, {0x78, 0x9c}), false, false,
         "Error: Failed to decompress RLEI file\n"},
        {"values of 3 bytes", rleFile("RLEI", 0x10000, 0x1000, 3, stream), false, false,
         "Error: RLEI file is damaged: 4 bytes of run-length data cannot hold 65536 x 4096 values\n"},
    };
    for (const Case& c : cases) {
        writeBytes(dir / "m.rlei", c.bytes);
        // A new sink for each case keeps the errors of earlier files out of the check on
        // errors.back().
        CapturingSink log;
        std::unique_ptr<BitVector> bits;
        uint32_t width = 0, height = 0, charWidth = 0;
        EXPECT_EQ(RLEUtil::readRLEIFile((dir / "m.rlei").c_str(), bits, 8, width, height, charWidth), c.ok) << c.name;
        EXPECT_EQ(bits != nullptr, c.bitsHandedOut) << c.name;
        if (c.error) {
            ASSERT_FALSE(log.errors.empty()) << c.name;
            EXPECT_EQ(log.errors.back(), c.error) << c.name;
        }
        // The shortened file is left out because the bytes that would supply its later values are
        // gone.
        if (c.ok && std::string(c.name) != "data shorter than stated") {
            EXPECT_EQ(width, 3u);
            EXPECT_EQ(height, 2u);
            // The 3 x 2 values in row order: two fives, three more from the count, then the 7.
            const uint32_t expected[6] = {5, 5, 5, 5, 5, 7};
            for (uint32_t k = 0; k < 6; ++k) {
                uint32_t v = 0;
                for (uint32_t b = 0; b < 8; ++b) v |= uint32_t(bits->getBit(k * 8 + b)) << b;
                EXPECT_EQ(v, expected[k]) << c.name << " " << k;
            }
        }
    }
}

// A stream made of nothing but count words says the most values its bytes can: such a file is
// read whole, so the check of a header against its data never refuses a genuine file.
TEST(RunLength, TheLongestRunsADataSectionCanHoldAreRead) {
    registerNativeFiles();
    TempDir dir;
    struct Case {
        uint32_t charWidth;
        std::vector<uint8_t> stream;
        uint32_t values;  // 2 + one count word of all ones per further word
    };
    // With 1-byte words, two nines and four count words of 255 give 2 + 4 * 255 = 1022 values.
    // With 2-byte words, two count words of 0xFFFF give 2 + 2 * 65535 = 131072.
    const Case cases[] = {
        {1, {9, 9, 255, 255, 255, 255}, 2 + 4 * 255},
        {2, {9, 0, 9, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 2 + 2 * 65535},
    };
    for (const Case& c : cases) {
        for (const char* magic : {"RLEI", "RLEZ"}) {
            SCOPED_TRACE(std::string(magic) + " char width " + std::to_string(c.charWidth));
            std::vector<uint8_t> data = c.stream;
            if (std::string(magic) == "RLEZ") {
                uLongf length = compressBound(uLong(c.stream.size()));
                std::vector<uint8_t> deflated(length);
                compress2(deflated.data(), &length, c.stream.data(), uLong(c.stream.size()), 9);
                data = {uint8_t(c.stream.size()), 0, 0, 0};
                data.insert(data.end(), deflated.begin(), deflated.begin() + ptrdiff_t(length));
            }
            // The header asks for exactly the maximum, as a single row, so a limit that is one
            // value too strict would refuse the file.
            writeBytes(dir / "runs.rlei", rleFile(magic, c.values, 1, c.charWidth, data));
            std::unique_ptr<BitVector> bits;
            uint32_t width = 0, height = 0, charWidth = 0;
            const uint32_t bitsPerValue = 8 * c.charWidth;
            ASSERT_TRUE(
                RLEUtil::readRLEIFile((dir / "runs.rlei").c_str(), bits, bitsPerValue, width, height, charWidth));
            ASSERT_NE(bits, nullptr);
            // First, middle and last value; the last one is reached only if every count word was
            // added to the run.
            for (uint32_t k : {0u, c.values / 2, c.values - 1}) {
                uint32_t v = 0;
                for (uint32_t b = 0; b < bitsPerValue; ++b) v |= uint32_t(bits->getBit(uint64_t(k) * bitsPerValue + b)) << b;
                EXPECT_EQ(v, 9u) << k;
            }
        }
    }
}

// A "!MDF" file from records: header bytes then (h, n, palette, element bytes) per record.
struct MapWriter {
    // The file built so far. Tests may also take it right after construction, as a header without
    // records, and append damaged records by hand.
    std::vector<uint8_t> bytes;
    MapWriter(uint8_t chunkCountLog2, uint8_t channels, std::vector<uint8_t> starts) {
        // Byte 4 is the base-2 logarithm of the chunks per side and byte 5 that of the chunk size,
        // so the map is 32 << chunkCountLog2 wide. The first range begins at 0 and is not listed,
        // hence the range count is one more than the number of starts.
        bytes = {'!', 'M', 'D', 'F', chunkCountLog2, 5, 2, channels, uint8_t(starts.size() + 1)};
        bytes.insert(bytes.end(), starts.begin(), starts.end());
    }
    // Appends one record, which covers one range of one chunk. A chunk has 32 * 32 = 1024
    // elements, so h bits per element need 128 * h element bytes; the caller has to supply that
    // many, as nothing here checks it.
    void record(uint8_t h, std::vector<uint16_t> palette, const std::vector<uint8_t>& elementBytes) {
        bytes.push_back(h);
        bytes.push_back(uint8_t(palette.size()));
        for (uint16_t p : palette) bytes.insert(bytes.end(), {uint8_t(p), uint8_t(p >> 8)});
        bytes.insert(bytes.end(), elementBytes.begin(), elementBytes.end());
    }
};

TEST(DensityMapFile, RecordKindsAndHeader) {
    // One chunk (32 × 32), 4 channels in ranges [0,1) [1,4): range 0 raw 1-bit, range 1 palette.
    MapWriter file(0, 4, {1});
    std::vector<uint8_t> rawBits(128, 0);
    rawBits[0] = 0x01;                // element 0 has bit 0 set
    file.record(1, {9, 9}, rawBits);  // h equals the width: raw, its palette skipped
    // 1024 elements with 2-bit indices take 256 bytes. Element 1 sits in bits 2 and 3 of the first
    // byte, so 0x0C gives it index 3.
    std::vector<uint8_t> indices(256, 0);
    indices[0] = 0x0C;  // element 1 has index 3
    indices[1] = 0x02;  // element 4 has index 2
    // Two bits per element are fewer than the three bits of this range, so the elements are read
    // as indices into the palette and not as raw values.
    file.record(2, {1, 2, 5}, indices);
    DensityMap map;
    const uint32_t starts[1] = {1};
    ASSERT_TRUE(map.configure(4, 2, starts));
    CapturingSink log;
    ASSERT_TRUE(map.load(file.bytes.data(), file.bytes.size()));
    EXPECT_EQ(map.size, 32u);
    EXPECT_EQ(map.texel(0, 0), 1u | (1u << 1));       // raw bit 1, palette[0] = 1
    EXPECT_EQ(map.texel(1, 0), (0xFFFFu & 7u) << 1);  // index 3 reads the unused 0xFFFF
    EXPECT_EQ(map.texel(4, 0), 5u << 1);
    EXPECT_TRUE(log.errors.empty());

    // The header reader on the same bytes; "FDM " gives one range, "ZMDF" is not a header.
    MemoryBufferedFile memory(file.bytes.data(), uint32_t(file.bytes.size()));
    uint32_t width, height, channels, maxBpp, chunkSize, ranges, rangeStarts[5];
    ASSERT_TRUE(DensityMap::readHeader(memory, width, height, channels, maxBpp, chunkSize, ranges, rangeStarts));
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(chunkSize, 32u);
    EXPECT_EQ(ranges, 2u);
    EXPECT_EQ(rangeStarts[0], 1u);
    // This older header ends after the channel count and has no range list. Its width is 32 << 3 =
    // 256.
    std::vector<uint8_t> old = {'F', 'D', 'M', ' ', 3, 5, 2, 8};
    MemoryBufferedFile oldFile(old.data(), uint32_t(old.size()));
    ASSERT_TRUE(DensityMap::readHeader(oldFile, width, height, channels, maxBpp, chunkSize, ranges, rangeStarts));
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(ranges, 1u);
    DensityMap oldMap;
    ASSERT_TRUE(oldMap.configure(8, 1, rangeStarts));
    // load refuses the "FDM " signature even though readHeader accepts it.
    EXPECT_FALSE(oldMap.load(old.data(), old.size()));
    EXPECT_EQ(log.errors.back(), "Error: DMAP file has bad signature\n");
}

// Wraps a complete "!MDF" file, header included, as a compressed one: the magic, the unpacked size
// as a 32-bit word with the low byte first, then the zlib stream.
std::vector<uint8_t> zmdf(const std::vector<uint8_t>& plain) {
    uLongf length = compressBound(uLong(plain.size()));
    std::vector<uint8_t> deflated(length);
    compress2(deflated.data(), &length, plain.data(), uLong(plain.size()), 9);
    deflated.resize(length);
    std::vector<uint8_t> out = {'Z',
                                'M',
                                'D',
                                'F',
                                uint8_t(plain.size()),
                                uint8_t(plain.size() >> 8),
                                uint8_t(plain.size() >> 16),
                                uint8_t(plain.size() >> 24)};
    out.insert(out.end(), deflated.begin(), deflated.end());
    return out;
}

TEST(DensityMapFile, ConversionCompressionAndRefusals) {
    // 64 × 64 map (4 chunks) of 6 channels stored in one range; the configured layout has three.
    std::mt19937 rng(4);
    MapWriter file(1, 6, {});
    std::vector<std::vector<uint32_t>> values(4, std::vector<uint32_t>(1024));
    for (uint32_t c = 0; c < 4; ++c) {
        // The elements are packed through 4-byte copies. The last one starts at bit 1023 * 6 =
        // 6138, in byte 767, so its copy reaches byte 770; the 4 spare bytes keep it inside the
        // vector and are cut off before the record is written.
        std::vector<uint8_t> raw(128 * 6 + 4, 0);
        for (uint32_t e = 0; e < 1024; ++e) {
            values[c][e] = c == 0 ? 5 : rng() % 64;  // chunk 0 is constant
            const uint32_t p = e * 6;
            uint32_t w;
            std::memcpy(&w, &raw[p / 8], 4);
            // A 6-bit value may cross a byte end: element 1 starts at bit 6, so it has two bits in
            // byte 0 and four in byte 1. Merging with OR keeps the neighbours already stored.
            w |= values[c][e] << (p % 8);
            std::memcpy(&raw[p / 8], &w, 4);
        }
        raw.resize(128 * 6);
        file.record(6, {}, raw);
    }
    DensityMap map;
    // The map splits its 6 channels into [0,2), [2,3) and [3,6) while the file has the single
    // range [0,6), so loading has to convert.
    const uint32_t starts[2] = {2, 3};
    ASSERT_TRUE(map.configure(6, 3, starts));
    CapturingSink log;
    ASSERT_TRUE(map.load(file.bytes.data(), file.bytes.size()));
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages[0],
              "Warning: DMAP file has wrong number of compression ranges (1  should be 3). Converting format.\n");
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            // Chunks are stored row by row, two per row here. Texel (40, 40) is in chunk 1 * 2 + 1
            // = 3, at element 8 * 32 + 8 = 264.
            const uint32_t c = (y >> 5) * 2 + (x >> 5);
            ASSERT_EQ(map.texel(x, y), values[c][(y & 31) * 32 + (x & 31)]) << x << "," << y;
        }
    }
    // The compressed form of the same file loads to the same values; the header reader refuses it.
    const std::vector<uint8_t> compressed = zmdf(file.bytes);
    DensityMap again;
    ASSERT_TRUE(again.configure(6, 3, starts));
    ASSERT_TRUE(again.load(compressed.data(), compressed.size()));
    EXPECT_EQ(again.texel(40, 40), map.texel(40, 40));
    MemoryBufferedFile header(const_cast<uint8_t*>(compressed.data()), uint32_t(compressed.size()));
    uint32_t width, height, channels, maxBpp, chunkSize, ranges, rangeStarts[5];
    EXPECT_FALSE(DensityMap::readHeader(header, width, height, channels, maxBpp, chunkSize, ranges, rangeStarts));

    // Leftover bytes: a warning, success. Damaged files: refused with their messages.
    std::vector<uint8_t> longer = file.bytes;
    longer.push_back(0);
    DensityMap spare;
    // One range, as in the file, so no conversion is needed.
    ASSERT_TRUE(spare.configure(6, 1, starts));
    log.messages.clear();
    EXPECT_TRUE(spare.load(longer.data(), longer.size()));
    EXPECT_EQ(log.messages.back(), "Warning: DMAP file is too large\n");
    struct Refusal {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> cut = file.bytes;
    cut.resize(cut.size() - 10);
    std::vector<uint8_t> fivePalette = MapWriter(0, 6, {}).bytes;
    // One record with h = 1 and a palette count of 5, followed by the 10 palette bytes but no
    // element bytes.
    fivePalette.insert(fivePalette.end(), {1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> wrongRaw = MapWriter(0, 6, {}).bytes;
    // An empty palette with h = 4, although the only range is 6 bits wide. The 512 bytes added
    // below are the right amount for 4 bits per element, so the size is not what is wrong.
    wrongRaw.push_back(4);
    wrongRaw.push_back(0);
    wrongRaw.resize(wrongRaw.size() + 512, 0);
    // Chunk size and chunk count together give 5 + 27 = 32, a shift that a 32-bit width cannot
    // take.
    std::vector<uint8_t> shift32 = MapWriter(27, 6, {}).bytes;
    std::vector<uint8_t> wrongChannels = MapWriter(0, 7, {}).bytes;
    std::vector<uint8_t> wrongChunk = file.bytes;
    // Byte 5 holds the logarithm of the chunk size; 4 would mean chunks of 16 x 16.
    wrongChunk[5] = 4;
    std::vector<uint8_t> badZ = compressed;
    // Offset 12 is past the 8 bytes of magic and size and the 2 bytes of zlib header, so it
    // damages the compressed data.
    badZ[12] ^= 0xFF;
    const Refusal refusals[] = {
        {"cut", cut, "DMAP file is corrupted (read "},
        {"five palette entries", fivePalette, "DMAP file is corrupted (read "},
        {"raw record of the wrong width", wrongRaw, "DMAP file is corrupted (read "},
        {"shift by 32", shift32, "DMAP file is corrupted (read "},
        {"channels", wrongChannels, "Error: DMAP file has wrong number of channels (7 should be 6)\n"},
        {"chunk size", wrongChunk, "Error: DMAP file has wrong chunk size (4 should be 5) \n"},
        {"damaged zlib", badZ, "Error: Failed to decompress DMAPZ file\n"},
    };
    for (const Refusal& r : refusals) {
        DensityMap refused;
        ASSERT_TRUE(refused.configure(6, 1, starts));
        log.errors.clear();
        EXPECT_FALSE(refused.load(r.bytes.data(), r.bytes.size())) << r.name;
        ASSERT_FALSE(log.errors.empty()) << r.name;
        // Searching with rfind from position 0 tests for a prefix, since the corruption message
        // goes on with details that differ from case to case.
        EXPECT_EQ(log.errors.back().rfind(r.message, 0), 0u) << r.name << ": " << log.errors.back();
    }
}

TEST(DensityMapFile, ConfigureWarnsAboutEmptyRanges) {
    CapturingSink log;
    DensityMap map;
    // Starts 3 and 3 with 6 channels give [0,3), [3,3) and [3,6). The empty middle range brings a
    // warning, yet configure succeeds.
    const uint32_t zeroWidth[2] = {3, 3};
    ASSERT_TRUE(map.configure(6, 3, zeroWidth));
    EXPECT_EQ(log.messages.back(), "DensityMap has a 0-bit compression range; check the range starts of the map\n");
    // A last range that starts at the channel count is empty and gets dropped, which leaves one
    // range out of two.
    const uint32_t emptyLast[1] = {8};
    ASSERT_TRUE(map.configure(8, 2, emptyLast));
    EXPECT_EQ(map.rangeCount, 1u);
    EXPECT_FALSE(map.configure(19, 1, emptyLast));
}

TEST(DensityMapFile, EmptyRangesLoadAndOnlyOverlongStartsAreRefused) {
    std::vector<uint8_t> raw3(128 * 3, 0);
    raw3[0] = 0x06;  // element 0 holds 6 in the first range
    {
        // Ranges starting at 0, 3 and 3: the middle one is 0 bits wide and stores nothing.
        MapWriter file(0, 6, {3, 3});
        file.record(3, {}, raw3);
        // A range of 0 bits still has its record, made of just the two bytes h = 0 and palette
        // count 0; without it the next record would be taken for this range.
        file.record(0, {}, {});
        // With h = 0 and one palette entry the whole chunk gets the value 5 without any element
        // bytes. The range starts at bit 3, so every texel receives 5 << 3 = 40, and texel (0, 0)
        // becomes 6 | 40 = 46.
        file.record(0, {5}, {});
        CapturingSink log;
        DensityMap map;
        const uint32_t starts[2] = {3, 3};
        ASSERT_TRUE(map.configure(6, 3, starts));
        ASSERT_TRUE(map.load(file.bytes.data(), file.bytes.size()));
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
        EXPECT_EQ(map.texel(0, 0), 6u | 5u << 3);
        EXPECT_EQ(map.texel(9, 9), 5u << 3);
    }
    {
        // Ranges starting at 0 and 8 with 8 channels: the configured map drops the empty last range,
        // so the file is converted with the warning and keeps its values.
        MapWriter file(0, 8, {8});
        std::vector<uint8_t> raw8(128 * 8, 0);
        // Eight bits per element make one byte each. The values wrap at 256, so element 37 holds
        // 259 - 256 = 3.
        for (uint32_t e = 0; e < 1024; ++e) raw8[e] = uint8_t(e * 7);
        file.record(8, {}, raw8);
        // The file still carries a record for its empty last range, which the converting loader
        // has to read past.
        file.record(0, {}, {});
        CapturingSink log;
        DensityMap map;
        const uint32_t starts[1] = {8};
        ASSERT_TRUE(map.configure(8, 2, starts));
        ASSERT_TRUE(map.load(file.bytes.data(), file.bytes.size()));
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
        ASSERT_FALSE(log.messages.empty());
        EXPECT_EQ(log.messages[0],
                  "Warning: DMAP file has wrong number of compression ranges (2  should be 1). Converting format.\n");
        for (uint32_t e = 0; e < 1024; ++e) ASSERT_EQ(map.texel(e & 31, e >> 5), uint8_t(e * 7)) << e;
    }
    {
        // A start of 32 or more would shift a value past its 32 bits.
        MapWriter file(0, 6, {32});
        file.record(6, {}, std::vector<uint8_t>(128 * 6, 0));
        file.record(0, {}, {});
        CapturingSink log;
        DensityMap map;
        const uint32_t starts[1] = {3};
        ASSERT_TRUE(map.configure(6, 2, starts));
        EXPECT_FALSE(map.load(file.bytes.data(), file.bytes.size()));
        ASSERT_FALSE(log.errors.empty());
        EXPECT_EQ(log.errors.back().rfind("DMAP file is corrupted (read ", 0), 0u) << log.errors.back();
    }
}

// Puts the text lines of a profile in front of its numbers. With tilt "INCLUDE" the tilt data must
// come first in numbers, before the lamp count.
std::string iesText(const std::string& tilt, const std::string& numbers) {
    return "IESNA:LM-63-2002\r\n[TEST] made for the tests\r\nTILT=" + tilt + "\r\n" + numbers;
}

TEST(IES, ParseTable) {
    // 1 lamp, 1000 lm, multiplier 1, V angles, 1 horizontal angle, type 1, units 1, 0 0 0, 1 1 100.
    auto numbers = [](const std::vector<float>& angles, float firstCandela, int lamps = 1, int horizontal = 1) {
        // Writes the numbers in the order the parser reads them. The first candela value is
        // firstCandela and the later ones fall from 999 by one per angle. Angles are separated by
        // spaces and candela values by commas, so both separators get tested.
        std::string text = std::to_string(lamps) + " 1000 1 " + std::to_string(angles.size()) + " " +
                           std::to_string(horizontal) + " 1 1 0 0 0\n1 1 100\n";
        for (float a : angles) text += std::to_string(a) + " ";
        text += "\n";
        for (int h = 0; h < horizontal; ++h) text += std::to_string(h * 10) + " ";
        text += "\n";
        for (int h = 0; h < horizontal; ++h) {
            for (size_t i = 0; i < angles.size(); ++i)
                text += std::to_string(i == 0 ? firstCandela : 1000.0f - float(i)) + ",";
        }
        return text + "\n";
    };
    // full has 19 angles from 0 to 180, upper has 10 from 90 to 180 and symmetric has 19 from -90
    // to 90.
    std::vector<float> full, upper, symmetric;
    for (int a = 0; a <= 180; a += 10) full.push_back(float(a));
    for (int a = 90; a <= 180; a += 10) upper.push_back(float(a));
    for (int a = -90; a <= 90; a += 10) symmetric.push_back(float(a));
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        // The number of vertical angles left after parsing. Only those from 0 to 90 stay, so 19
        // angles in steps of 10 shrink to 10, both for 0 to 180 and for -90 to 90.
        size_t kept;
        const char* error;  // the whole error text, nullptr when not checked
    };
    const std::string head = "1 1000 1 ";  // lamps, lumens, multiplier
    const std::string rest = " 1 1 0 0 0 1 1 100 ";  // photometric type .. input watts
    // The cut texts end inside one section, and the error has to name that section. With "2 2"
    // counts, for example, 2 * 2 = 4 candela values are due but only 500, 400 and 300 follow. The
    // huge counts must fail for lack of vertical angles, although their product does not fit in 32
    // bits.
    const Case cases[] = {
        {"0 to 180", iesText("NONE", numbers(full, 1000)), true, 10, nullptr},
        {"90 to 180", iesText("NONE", numbers(upper, 1000)), false, 0, "First line did not start with IESNA lamp.ies"},
        {"-90 to 90", iesText("NONE", numbers(symmetric, 5000)), true, 10, nullptr},
        {"two lamps", iesText("NONE", numbers(full, 1000, 2)), false, 0, nullptr},
        {"tilt included", iesText("INCLUDE", "1 2 0 90 1 0.5 " + numbers(full, 1000)), true, 10, nullptr},
        {"no tilt", "IESNA:LM-63\n[X] y\n1 2 3", false, 0, "TILT propertie not found: lamp.ies"},
        {"cut input watts", iesText("NONE", head + "2 1 1 1 0 0 0 1 1"), false, 0,
         "Error reading <input watts> property: lamp.ies"},
        {"cut vertical angles", iesText("NONE", head + "3 1" + rest + "0 90"), false, 0,
         "Error reading <vertical angles> property: lamp.ies"},
        {"cut horizontal angles", iesText("NONE", head + "2 3" + rest + "0 90 0 10"), false, 0,
         "Error reading <horizontal angles> property: lamp.ies"},
        {"cut candela values", iesText("NONE", head + "2 2" + rest + "0 90 0 10 500 400 300"), false, 0,
         "Error reading <candela values> property: lamp.ies"},
        {"cut candela values, commas", iesText("NONE", numbers(full, 1000).substr(0, 380)), false, 0,
         "Error reading <candela values> property: lamp.ies"},
        {"negative count", iesText("NONE", head + "-5 1" + rest + "0 90"), false, 0,
         "Error reading <#vertical angles> property: lamp.ies"},
        {"negative horizontal count", iesText("NONE", head + "2 -1" + rest + "0 90"), false, 0,
         "Error reading <#horizontal angles> property: lamp.ies"},
        {"no horizontal plane", iesText("NONE", head + "2 0" + rest + "0 90"), false, 0,
         "Error reading <candela values> property: lamp.ies"},
        {"huge counts", iesText("NONE", head + "2000000000 2000000000" + rest + "0 90"), false, 0,
         "Error reading <vertical angles> property: lamp.ies"},
        // Past any integer: refused as a number (converting it is undefined).
        {"no vertical angles, horizontal count past the integers", iesText("NONE", head + "0 1e31" + rest + "0 90"),
         false, 0, "Error reading <horizontal angles> property: lamp.ies"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        if (std::string(c.name) == "90 to 180") text = "IESNA\n" + text.substr(text.find('\n') + 1);
        IESProfile profile;
        std::string error;
        CapturingSink log;
        EXPECT_EQ(IESProfile::parseText(text, "lamp.ies", profile, error), c.ok) << c.name << ": " << error;
        if (c.ok) {
            EXPECT_EQ(profile.verticalAngles.size(), c.kept) << c.name;
            EXPECT_EQ(profile.verticalAngles.front(), 0.0f) << c.name;
            EXPECT_EQ(profile.verticalAngles.back(), 90.0f) << c.name;
        }
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
    // -90 to 90: the extremes start from the value at -90.
    IESProfile symmetricProfile;
    std::string error;
    ASSERT_TRUE(IESProfile::parseText(iesText("NONE", numbers(symmetric, 5000)), "l.ies", symmetricProfile, error));
    // The value 5000 belongs to -90, an angle that is not kept, and the other values are at most
    // 999. The maximum therefore has to be taken over the values as read, not over the kept ones.
    EXPECT_EQ(symmetricProfile.maxCandela, 5000.0f);
}

TEST(IES, RenderAndLoadThroughTheFileLayer) {
    registerNativeFiles();
    TempDir dir;
    // A cone: full strength straight down, fading to nothing at 60 degrees.
    dir.write("cone.ies",
              "IESNA:LM-63-1995\n[TEST] cone\nTILT=NONE\n1 1000 1 4 1 1 1 0 0 0\n1 1 100\n"
              "0, 30, 60, 90\n0\n1000 600 0 0\n");
    IESProfile profile;
    ASSERT_TRUE(IESProfile::load((dir / "cone.ies").c_str(), profile));
    ImageData image;
    ASSERT_TRUE(IESProfile::render(profile, image));
    EXPECT_EQ(image.width, 1024u);
    // 1024 * 1024 pixels of 3 bytes, which also fixes the height.
    EXPECT_EQ(image.dataSize, 3145728u);
    EXPECT_EQ(image.format, uint32_t(IMAGE_FORMAT_RGB));
    // Returns the first of the three channel bytes of column c, row r.
    auto pixel = [&image](uint32_t c, uint32_t r) { return image.data[(size_t(r) * 1024 + c) * 3]; };
    // One known pixel straight below the light, from the formulas with this profile.
    {
        // The pixel centre relative to a light in the middle column, 0.01 below the top edge; y
        // grows downwards.
        const float y = 512.0f / 1024.0f + 1.0f / 2048.0f - 0.01f, x = 512.0f / 1024.0f + 1.0f / 2048.0f - 0.5f;
        const float d2 = x * x + y * y + 0.0004f, d = std::sqrt(d2);
        const float theta = std::acos(y / d) * 57.29578f;
        // The angle is about 2.3 degrees, so the strength is interpolated between 1000 at 0 and
        // 600 at 30 degrees. This shortcut holds only for pixels under 30 degrees.
        const float intensity = 1000.0f + theta / 30.0f * (600.0f - 1000.0f);
        float e = intensity / 1000.0f * std::cos(1.5707964f - std::atan(0.02f / d)) / d2;
        // Compresses bright values: for large e the result approaches 1.02 / 0.98039216 = 1.0404,
        // which is why it is limited to 1 below. Here e drops from about 0.164 to 0.144, giving a
        // byte of 36.
        e = e * 1.02f / (e * 0.98039216f + 1.0f);
        EXPECT_EQ(pixel(512, 512), uint8_t(std::min(1.0f, e) * 255.0f));
    }
    // Row 5 gives y = 5 / 1024 + 1 / 2048 - 0.01, about -0.005, which is just above the light.
    EXPECT_EQ(pixel(512, 5), 0);                  // above the light: black
    EXPECT_GT(pixel(512, 100), pixel(900, 100));  // brighter in the cone than outside it
    // Here x is about 0.477 and y about 0.186, an angle near 69 degrees, where the profile is 0 on
    // both sides.
    EXPECT_EQ(pixel(1000, 200), 0);               // beyond 60 degrees
    // A profile whose brightest value is 0 renders black.
    IESProfile dark = profile;
    // The strength is divided by the maximum, so a maximum of 0 must not end in 0 / 0 pixels.
    dark.maxCandela = 0;
    std::fill(dark.candelas.begin(), dark.candelas.end(), 0.0f);
    ImageData black;
    ASSERT_TRUE(IESProfile::render(dark, black));
    EXPECT_EQ(std::count(black.data, black.data + black.dataSize, 0), long(black.dataSize));
    // Missing file: one warning naming it.
    CapturingSink log;
    EXPECT_FALSE(IESProfile::load((dir / "none.ies").c_str(), profile));
    // The path appears twice because the reason for the failure, which names the file itself, is
    // placed inside the warning.
    EXPECT_EQ(log.messages.back(), "Fail to load IES profile " + (dir / "none.ies") + ": Could not load " +
                                       (dir / "none.ies") + " through the file manager.\n");
}

}  // namespace
