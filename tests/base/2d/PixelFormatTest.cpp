/*
 * Checks the pixel format table, the rules that turn dimensions into byte counts, the moving of
 * ImageData and the conversion of each kind of pixel data to RGBA8. Expected values are either
 * written out by hand or composed from the single-block decoders, which the image conversion must
 * match tile by tile. The conversion tests share a helper that fills the destination with a marker
 * first, so bytes left unwritten stand out. A log sink is created before the calls whose messages
 * are counted, and its scope decides which calls count together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ImageTestUtil.h"
#include "base/2d/BC7.h"
#include "base/2d/BCDecoder.h"
#include "base/2d/ImageData.h"
#include "base/2d/PixelFormat.h"
#include "base/misc/HalfFloat.h"

namespace {

TEST(PixelFormatInfo, TableHasAllRowsWithTheirSizesAndFlags) {
    struct Row {
        uint32_t format;
        const char* name;
        uint32_t bytes;
        // Compared as a whole number, so a flag too many fails just like a missing one.
        uint32_t flags;
        uint32_t channels;
    };
    const Row rows[] = {
        {PF_UNKNOWN, "PF_UNKNOWN", 0, 0x000, 0},
        {PF_BYTE_R8, "PF_BYTE_R8", 1, 0x240, 1},
        {PF_BYTE_RG16, "PF_BYTE_RG16", 2, 0x300, 2},
        {PF_BYTE_BGR24, "PF_BYTE_BGR24", 3, 0x140, 3},
        {PF_BYTE_BGRA32, "PF_BYTE_BGRA32", 4, 0x341, 4},
        {PF_SHORT_R16, "PF_SHORT_R16", 2, 0x341, 1},
        {PF_BC1, "PF_BC1", 0, 0x302, 3},
        {PF_BC3, "PF_BC3", 0, 0x303, 4},
        {PF_BC4S, "PF_BC4S", 0, 0x282, 1},
        {PF_BC6, "PF_BC6", 0, 0x206, 4},
        {PF_BC6S, "PF_BC6S", 0, 0x086, 4},
        {PF_BC7_A, "PF_BC7_A", 0, 0x303, 4},
        {PF_FLOAT_R11G11B10, "PF_FLOAT_R11G11B10", 4, 0x244, 3},
        {PF_FLOAT_RG32, "PF_FLOAT_RG32", 4, 0x204, 2},
        {PF_FLOAT_RGB96, "PF_FLOAT_RGB96", 12, 0x004, 3},
        {PF_FLOAT_RGBA128, "PF_FLOAT_RGBA128", 16, 0x205, 4},
        {PF_DEPTH24, "PF_DEPTH24", 4, 0x220, 1},
        {PF_R10G10B10A2, "PF_R10G10B10A2", 4, 0x241, 4},
        {PF_BYTE_RGBA32_UINT, "PF_BYTE_RGBA32_UINT", 4, 0x441, 4},
        {PF_SHORT_RGB48_UINT, "PF_SHORT_RGB48_UINT", 6, 0x048, 3},
        {PF_SHORT_RGBA64_UINT, "PF_SHORT_RGBA64_UINT", 8, 0x009, 4},
        {PF_INT_RGBA128_SINT, "PF_INT_RGBA128_SINT", 16, 0x091, 4},
        {PF_INT_RGBA128_UINT, "PF_INT_RGBA128_UINT", 16, 0x011, 4},
        {PF_PVRTC1_2BPP_RGBA, "PF_PVRTC1_2BPP_RGBA", 0, 0x303, 4},
        {PF_EAC_RG_S, "PF_EAC_RG_S", 0, 0x282, 2},
        {PF_ETC2_RGBA, "PF_ETC2_RGBA", 0, 0x303, 4},
        {PF_R5G5B5A1, "PF_R5G5B5A1", 2, 0x241, 4},
        {PF_R5G6B5, "PF_R5G6B5", 2, 0x240, 3},
        {PF_R4G4B4A4, "PF_R4G4B4A4", 2, 0x241, 4},
        {PF_ASTC4x4, "PF_ASTC4x4", 0, 0x302, 3},
        {PF_ASTC12x12, "PF_ASTC12x12", 0, 0x302, 3},
        {PF_ASTC4x4_ALPHA, "PF_ASTC4x4_ALPHA", 0, 0x303, 4},
        {PF_ASTC12x12_ALPHA, "PF_ASTC12x12_ALPHA", 0, 0x303, 4},
    };
    // A new format stops the build here until the expectations are revisited. The three values
    // below pin positions inside the list, so an insertion that shifts the later formats is
    // noticed even if the total were kept.
    static_assert(PF_COUNT == 85);
    EXPECT_EQ(PF_ASTC12x12_ALPHA, 84u);
    EXPECT_EQ(PF_ASTC4x4, 59u);
    EXPECT_EQ(PF_PVRTC1_2BPP_RGB, 46u);
    for (const Row& r : rows) {
        // The table is indexed by the format's value. Comparing the name first shows a row in the
        // wrong place as such, and not just as odd sizes or flags.
        const PixelFormatInfo& info = pixelFormatInfo[r.format];
        EXPECT_STREQ(info.name, r.name);
        EXPECT_EQ(info.bytesPerPixel, r.bytes) << r.name;
        EXPECT_EQ(info.flags, r.flags) << r.name;
        EXPECT_EQ(info.channels, r.channels) << r.name;
    }
    std::set<std::string> names;
    for (uint32_t f = 0; f < PF_COUNT; ++f) {
        const PixelFormatInfo& info = pixelFormatInfo[f];
        // Fatal, because building a std::string from a null pointer is undefined.
        ASSERT_NE(info.name, nullptr);
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test.
        EXPECT_EQ(std::string(info.name).rfind("PF_", 0), 0u);
        names.insert(info.name);
        // Block formats have no bytes per pixel; every other format has some (but PF_UNKNOWN).
        EXPECT_EQ(info.bytesPerPixel == 0, (info.flags & PFF_COMPRESSED) != 0 || f == PF_UNKNOWN) << info.name;
    }
    // The set drops duplicates, so 85 entries mean that no two formats have the same name; one
    // copied name would leave 84.
    EXPECT_EQ(names.size(), 85u);
}

TEST(PixelFormatUtil, MemorySizeOfEveryFormat) {
    CapturingSink sink;
    // Every format has a size rule: 1 × 1 is never 0 (but PF_UNKNOWN), and nothing asserts.
    for (uint32_t f = 1; f < PF_COUNT; ++f) {
        EXPECT_GT(PixelFormatUtil::getMemorySize(1, 1, f), 0u) << pixelFormatInfo[f].name;
    }
    EXPECT_TRUE(sink.messages.empty());
    struct Case {
        uint32_t width, height, format, bytes;
    };
    // Block formats round each side up to whole blocks: 13 × 13 in ASTC 12x12 is 2 × 2 blocks of
    // 16 bytes, so 64. PVRTC takes at least 2 × 2 blocks of 8 bytes, which is why 4 × 4 at 4 bits
    // per pixel needs 32 bytes and not 8. Formats without blocks are plain products, such as 5 × 3
    // × 3 = 45.
    const Case cases[] = {
        {1, 1, PF_BC1, 8},
        {13, 13, PF_ASTC12x12, 64},
        {8, 4, PF_PVRTC1_2BPP_RGB, 32},
        {16, 16, PF_PVRTC1_2BPP_RGB, 64},
        {4, 4, PF_PVRTC1_4BPP_RGBA, 32},
        {16, 16, PF_PVRTC1_4BPP_RGBA, 128},
        {5, 3, PF_BYTE_RGB24, 45},
        {5, 5, PF_BC3, 64},
        {5, 5, PF_BC4S, 32},
        {8, 8, PF_EAC_R, 32},
        {8, 8, PF_ETC2_RGBA, 64},
        {10, 10, PF_ASTC4x4_ALPHA, 144},
        {11, 7, PF_ASTC10x6, 64},
        {7, 3, PF_FLOAT_RGBA128, 336},
        {100, 1, PF_BC7, 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelFormatUtil::getMemorySize(c.width, c.height, c.format), c.bytes)
            << pixelFormatInfo[c.format].name;
    }
    // 200 lies beyond the 85 formats. The result has to be 0 together with exactly one message,
    // which also shows that the valid sizes above logged nothing.
    EXPECT_EQ(PixelFormatUtil::getMemorySize(4, 4, 200), 0u);
    ASSERT_EQ(sink.messages.size(), 1u);
    // Only the start of the message and its closing bracket are compared; what follows the file
    // name in the brackets may change with the source.
    EXPECT_EQ(sink.messages[0].rfind(
                  "Error: PixelFormatUtil::getMemorySize: invalid compressed pixel format\n  PixelFormat.cpp (", 0),
              0u)
        << sink.messages[0];
    EXPECT_EQ(sink.messages[0].back(), ')');
}

TEST(ImageUtil, TypeAndSubresourceSizes) {
    CapturingSink sink;
    // Indexed by the type's value. Entry 0 only fills the place of the unknown type, as the loop
    // starts at 1.
    const uint32_t typeSizes[] = {0, 1, 1, 2, 2, 2, 2, 4, 4};
    for (uint32_t t = 1; t <= 8; ++t) {
        EXPECT_EQ(ImageUtil::getTypeMemorySize(t), typeSizes[t]);
    }
    EXPECT_TRUE(sink.messages.empty());
    struct Case {
        uint32_t w, h, d, format, type, bytes;
    };
    // The packed R11G11B10 format counts 4 bytes per pixel as a whole, so 2 × 2 gives 16, while
    // RGBA floats give 3 × 2 × 2 × 16 = 192. At size 0 × 0 the families differ: BC7 still takes
    // one block of 16 bytes and ETC2 takes none.
    const Case cases[] = {
        {2, 2, 1, IMAGE_FORMAT_R11G11B10, IMAGE_DATA_TYPE_UNSIGNED_HALF, 16},
        {3, 2, 2, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_SIGNED_FLOAT, 192},
        {3, 3, 1, IMAGE_FORMAT_BGR, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 27},
        {5, 5, 4, IMAGE_FORMAT_BC1, IMAGE_DATA_TYPE_UNKNOWN, 32},  // block formats ignore depth
        {0, 0, 1, IMAGE_FORMAT_BC7, IMAGE_DATA_TYPE_UNKNOWN, 16},  // at least one block
        {0, 0, 1, IMAGE_FORMAT_ETC2_RGB, IMAGE_DATA_TYPE_UNKNOWN, 0},
        {8, 4, 1, IMAGE_FORMAT_PVRTC1_2BPP_RGB, IMAGE_DATA_TYPE_UNKNOWN, 32},
        {13, 13, 1, IMAGE_FORMAT_ASTC12x12, IMAGE_DATA_TYPE_UNKNOWN, 64},
        {6, 6, 1, IMAGE_FORMAT_EAC_RG, IMAGE_DATA_TYPE_UNKNOWN, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageUtil::getMemorySize(c.w, c.h, c.d, c.format, c.type), c.bytes) << c.format;
    }
    EXPECT_TRUE(sink.messages.empty());

    // The sink keeps its messages, so the two failing calls are checked by a count of 1 here and 2
    // further down. 9 is the first value after the eight types with a size.
    EXPECT_EQ(ImageUtil::getMemorySize(4, 4, 1, IMAGE_FORMAT_R5G6B5, IMAGE_DATA_TYPE_UNSIGNED_BYTE), 0u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].rfind("Error: ImageUtil::getMemorySize: invalid pixel format\n  ImageData.cpp (", 0),
              0u);
    EXPECT_EQ(ImageUtil::getTypeMemorySize(9), 0u);
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[1].rfind("Error: ImageUtil::getTypeMemorySize: invalid type\n", 0), 0u);
}

TEST(ImageUtil, HeaderSizesAreCheckedIn64Bits) {
    // Fills in a header without any pixel data. The mips argument goes into lastMip, the index of
    // the last level and not the number of levels: 2 means three levels, and 0 means one.
    auto image = [](uint32_t w, uint32_t h, uint32_t mips, uint32_t format, uint32_t type, uint32_t textureType,
                    uint32_t arraySize, uint32_t depth) {
        ImageData d;
        d.width = w, d.height = h, d.lastMip = mips, d.format = format, d.dataType = type;
        d.textureType = textureType, d.arraySize = arraySize, d.depth = depth;
        return d;
    };
    uint64_t bytes = 0;
    // 4 × 4 RGBA8 with 3 mips: 64 + 16 + 4.
    {
        ImageData d = image(4, 4, 2, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, TEXTURE_TYPE_2D, 1, 1);
        ASSERT_TRUE(ImageUtil::getImageDataSize(d, bytes));
        EXPECT_EQ(bytes, 84u);
    }
    // Cube map of BC1 8 × 8, 4 mips, 2 layers: 6 × 2 × (32 + 8 + 8 + 8).
    {
        ImageData d = image(8, 8, 3, IMAGE_FORMAT_BC1, 0, TEXTURE_TYPE_CUBE, 2, 1);
        ASSERT_TRUE(ImageUtil::getImageDataSize(d, bytes));
        EXPECT_EQ(bytes, 12u * 56u);
    }
    // Hostile headers: each would wrap a 32-bit product or describe more than the record can hold.
    struct Hostile {
        const char* what;
        ImageData data;
    };
    // 65536 × 65536 × 16 bytes is 2^36, which would wrap to 0 in 32 bits. The largest volume comes
    // to about 2^100 bytes and would wrap even in 64 bits, so a wider type alone is not enough.
    // The level entries ask for one more than the size allows: 16 × 16 ends at index 4, after 16,
    // 8, 4, 2 and 1.
    Hostile hostile[] = {
        {"65536 x 65536 RGBA float", image(65536, 65536, 0, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_SIGNED_FLOAT, 0, 1, 1)},
        {"max x max RGBA8",
         image(0xFFFFFFFF, 0xFFFFFFFF, 0, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1)},
        {"max volume",
         image(0xFFFFFFFF, 0xFFFFFFFF, 0, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_SIGNED_FLOAT, 2, 1, 0xFFFFFFFF)},
        {"array of 2^32-1 layers", image(64, 64, 0, IMAGE_FORMAT_BC7, 0, TEXTURE_TYPE_ARRAY, 0xFFFFFFFF, 1)},
        {"cube array overflow", image(1024, 1024, 0, IMAGE_FORMAT_BC7, 0, TEXTURE_TYPE_CUBE, 0x40000000, 1)},
        {"mip count 1000", image(16, 16, 1000, IMAGE_FORMAT_BC1, 0, 0, 1, 1)},
        {"mip count 2^32-1", image(16, 16, 0xFFFFFFFF, IMAGE_FORMAT_BC1, 0, 0, 1, 1)},
        {"16 x 16 with 6 levels", image(16, 16, 5, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1)},
        {"17 x 1 with 6 levels", image(17, 1, 5, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1)},
        {"1 x 1 with 2 levels", image(1, 1, 1, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1)},
        {"volume 4 x 4 x 8 with 5 levels", image(4, 4, 4, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 2, 1, 8)},
        {"zero width", image(0, 16, 0, IMAGE_FORMAT_BC1, 0, 0, 1, 1)},
        {"unknown format", image(16, 16, 0, 77, 0, 0, 1, 1)},
        {"no size rule", image(16, 16, 0, IMAGE_FORMAT_R5G6B5, 1, 0, 1, 1)},
        {"unknown type", image(16, 16, 0, IMAGE_FORMAT_RGBA, 42, 0, 1, 1)},
        {"unknown texture type", image(16, 16, 0, IMAGE_FORMAT_RGBA, 1, 9, 1, 1)},
    };
    // Catches whatever the refused headers log. The messages are not checked here, only the
    // results.
    CapturingSink sink;
    for (Hostile& h : hostile) {
        EXPECT_FALSE(ImageUtil::getImageDataSize(h.data, bytes)) << h.what;
    }
    // The full chain of levels is allowed, the largest dimension deciding: 16 x 16 has 5
    // (256 + 64 + 16 + 4 + 1 pixels), 17 x 1 has 5, a 4 x 4 x 8 volume 4, 1 x 1 one.
    struct Chain {
        ImageData data;
        uint64_t bytes;
    };
    // Each level halves every dimension, rounding down but not below 1. So 17 × 1 has widths 17,
    // 8, 4, 2, 1, and the 4 × 4 × 8 volume has 128, 16, 2 and 1 pixels, in total 147 × 4 = 588
    // bytes.
    const Chain chains[] = {
        {image(16, 16, 4, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1), 341u * 4},
        {image(17, 1, 4, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1), (17u + 8 + 4 + 2 + 1) * 4},
        {image(4, 4, 3, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 2, 1, 8), (128u + 16 + 2 + 1) * 4},
        {image(1, 1, 0, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1), 4u},
    };
    for (const Chain& c : chains) {
        ASSERT_TRUE(ImageUtil::getImageDataSize(c.data, bytes)) << c.data.width << "x" << c.data.height;
        EXPECT_EQ(bytes, c.bytes) << c.data.width << "x" << c.data.height;
    }
    // The largest image that still fits.
    ImageData fits = image(32768, 32767, 0, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1);
    ASSERT_TRUE(ImageUtil::getImageDataSize(fits, bytes));
    // 4,294,836,224 bytes, which is 131,072 below 2^32: exactly one row of 32768 pixels of 4
    // bytes. The factors are 64-bit so that the expected value itself does not wrap.
    EXPECT_EQ(bytes, 32768ull * 32767ull * 4ull);
    // One row more is 4 GiB, one byte more than the record's 32-bit size.
    ImageData tooLarge = image(32768, 32768, 0, IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 0, 1, 1);
    EXPECT_FALSE(ImageUtil::getImageDataSize(tooLarge, bytes));
}

TEST(ImageData, DefaultsAndOwnership) {
    ImageData a;
    EXPECT_EQ(a.depth, 1u);
    EXPECT_EQ(a.arraySize, 1u);
    EXPECT_EQ(a.data, nullptr);
    a.width = 7;
    a.data = new uint8_t[4];
    a.compressedSizes = new uint32_t[2];
    // Moving has to take both arrays along and put the source back to its empty state. If a kept
    // its pointer, two objects would hold the same array. The source is read after the move on
    // purpose.
    ImageData b(std::move(a));
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.width, 0u);
    EXPECT_NE(b.data, nullptr);
    EXPECT_EQ(b.width, 7u);
    b.reset();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.compressedSizes, nullptr);
}

// Runs a conversion into a buffer of exactly w × h × 4 bytes, filled with 0xCD beforehand. Bytes
// the conversion leaves alone keep that value, which the test of unsupported formats relies on.
// The source must be large enough for the format and size, as no length is passed on.
std::vector<uint8_t> convert(uint32_t format, const std::vector<uint8_t>& source, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out(size_t(w) * h * 4, 0xCD);
    PixelFormatUtil::convertPixelFormat(source.data(), format, out.data(), w, h);
    return out;
}

// Gives the values as they lie in memory, in the machine's byte order, which is how pixel data of
// floats, halves and shorts is handed to the conversion.
template <typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST(PixelFormatUtil, ConvertsPerPixelFormats) {
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<uint8_t> source;
        std::vector<uint8_t> rgba;  // one pixel
    };
    // Floats are scaled by 255, cut to an integer and reduced to the low 8 bits, not clamped: 1.5
    // gives 382, and 382 − 256 = 126; −0.5 gives −127, which is 129 as a byte. The halves 0x3400,
    // 0x3800 and 0x3C00 are 0.25, 0.5 and 1.0. For the 16-bit integers each expected value equals
    // the high byte, so 32768 gives 128. Missing colour channels become 0 and missing alpha 255.
    const Case cases[] = {
        {"R8", PF_BYTE_R8, {9}, {9, 0, 0, 255}},
        {"RG16", PF_BYTE_RG16, {9, 8}, {9, 8, 0, 255}},
        {"RGB24", PF_BYTE_RGB24, {1, 2, 3}, {1, 2, 3, 255}},
        {"BGR24", PF_BYTE_BGR24, {1, 2, 3}, {3, 2, 1, 255}},
        {"RGBA32", PF_BYTE_RGBA32, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"BGRA32", PF_BYTE_BGRA32, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"R32 1.5", PF_FLOAT_R32, bytesOf<float>({1.5f}), {126, 0, 0, 255}},
        {"R32 -0.5", PF_FLOAT_R32, bytesOf<float>({-0.5f}), {129, 0, 0, 255}},
        {"R32 huge", PF_FLOAT_R32, bytesOf<float>({1e30f}), {0, 0, 0, 255}},
        {"RG64", PF_FLOAT_RG64, bytesOf<float>({1.0f, 0.5f}), {255, 127, 0, 255}},
        {"RGB96", PF_FLOAT_RGB96, bytesOf<float>({0.0f, 1.0f, 0.25f}), {0, 255, 63, 255}},
        {"RGBA128", PF_FLOAT_RGBA128, bytesOf<float>({0.0f, 1.0f, 0.25f, 0.5f}), {0, 255, 63, 127}},
        {"R16F", PF_FLOAT_R16, bytesOf<uint16_t>({0x3C00}), {255, 0, 0, 255}},
        {"RGBA64F", PF_FLOAT_RGBA64, bytesOf<uint16_t>({0x3800, 0x3C00, 0, 0x3400}), {127, 255, 0, 63}},
        {"R16 65535", PF_SHORT_R16_UINT, bytesOf<uint16_t>({65535}), {255, 0, 0, 255}},
        {"R16 32768", PF_SHORT_R16_UINT, bytesOf<uint16_t>({32768}), {128, 0, 0, 255}},
        {"R16 257", PF_SHORT_R16_UINT, bytesOf<uint16_t>({257}), {1, 0, 0, 255}},
        {"RG32 uint", PF_SHORT_RG32_UINT, bytesOf<uint16_t>({257, 65535}), {1, 255, 0, 255}},
        {"RGB48 uint", PF_SHORT_RGB48_UINT, bytesOf<uint16_t>({0, 257, 65535}), {0, 1, 255, 255}},
        {"RGBA64 uint", PF_SHORT_RGBA64_UINT, bytesOf<uint16_t>({0, 257, 65535, 32768}), {0, 1, 255, 128}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.format, c.source, 1, 1), c.rgba) << c.what;
    }
}

TEST(PixelFormatUtil, ConvertsRowsOfDifferentPitch) {
    // 3 × 2 RGB24: source rows of 9 bytes, destination rows of 12 (converted row by row).
    std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The second row has to begin at source byte 9, value 10, and at destination byte 12. Using
    // one pitch for both sides would take it from byte 12, value 13.
    std::vector<uint8_t> expected = {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                     10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    EXPECT_EQ(convert(PF_BYTE_RGB24, source, 3, 2), expected);
}

TEST(PixelFormatUtil, UnsupportedFormatsLeaveDestinationAndLog) {
    const uint32_t unsupported[] = {
        PF_UNKNOWN,          PF_SHORT_R16,  PF_BC4S,     PF_BC5S,     PF_BC6,          PF_BC6S,
        PF_FLOAT_R11G11B10,  PF_FLOAT_RG32, PF_DEPTH16,  PF_DEPTH24,  PF_DEPTH32,      PF_A1R5G5B5,
        PF_R10G10B10A2,      PF_R5G5B5A1,   PF_R5G6B5,   PF_R4G4B4A4, PF_BYTE_R8_UINT, PF_INT_RGBA128_UINT,
        PF_PVRTC1_4BPP_RGBA, PF_EAC_R,      PF_ETC2_RGBA};
    for (uint32_t f : unsupported) {
        // A new sink for each format, so the count of one message applies to this conversion
        // alone.
        CapturingSink sink;
        // 4096 bytes are more than the 256 that a 4 × 4 image takes at 16 bytes per pixel, so the
        // source cannot run short even if a format were converted after all.
        std::vector<uint8_t> source(4096, 0x55);
        const auto out = convert(f, source, 4, 4);
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xCD)) << pixelFormatInfo[f].name;
        ASSERT_EQ(sink.messages.size(), 1u) << pixelFormatInfo[f].name;
        // The two spaces before "currently" belong to the expected text.
        EXPECT_EQ(sink.messages[0], std::string("PixelFormatUtil::convertPixelFormat: conversion from ") +
                                        pixelFormatInfo[f].name + " to PF_BYTE_RGBA32  currently not supported\n");
    }
}

TEST(PixelFormatUtil, EverySupportedFormatConvertsRandomImagesInBounds) {
    // Conversion of every supported format writes exactly width × height pixels (checked by a
    // guard zone behind the destination) for sizes that are not multiples of the block size.
    std::mt19937 rng(7);
    CapturingSink sink;
    for (uint32_t f = 1; f < PF_COUNT; ++f) {
        for (uint32_t size : {1u, 5u, 13u}) {
            // The source has exactly the size the size rules give, so those rules and the
            // conversion are tested against each other.
            const uint32_t bytes = PixelFormatUtil::getMemorySize(size, size, f);
            const auto source = randomBytes(rng, bytes);
            // At size 5 the image takes 100 bytes and the guard 64 more. Four whole 4 × 4 tiles
            // would be 256 bytes, so missing clipping at the bottom reaches the guard. It sees
            // only writes past the end; pixels spilled into a neighbouring row stay inside the
            // image and are caught by the clipping test below.
            std::vector<uint8_t> out(size * size * 4 + 64, 0xEE);
            PixelFormatUtil::convertPixelFormat(source.data(), f, out.data(), size, size);
            for (size_t i = size * size * 4; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xEE) << pixelFormatInfo[f].name << " " << size;
            }
        }
    }
}

TEST(PixelFormatUtil, BlockImagesAreClippedAtTheEdges) {
    // 5 × 5 BC1: four blocks; the right and bottom blocks contribute only column 0 and row 0.
    std::mt19937 rng(3);
    const auto blocks = randomBytes(rng, 4 * 8);
    const auto out = convert(PF_BC1, blocks, 5, 5);
    uint8_t tiles[4][64];
    for (int b = 0; b < 4; ++b) {
        // Each tile is 16 pixels of 4 bytes, decoded on its own and without any clipping. The last
        // argument makes the black of the three-colour mode opaque, as PF_BC1 expects.
        decodeBC1Block(blocks.data() + 8 * b, tiles[b], true);
    }
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            // Tiles are numbered row by row, two across. Pixel x = 4, y = 2 lies in tile 1, at
            // byte (2 × 4 + 0) × 4 = 32 there and at byte (2 × 5 + 4) × 4 = 56 in the image.
            const int b = (y / 4) * 2 + (x / 4);
            EXPECT_EQ(0, std::memcmp(&out[(y * 5 + x) * 4], &tiles[b][((y % 4) * 4 + x % 4) * 4], 4)) << x << "," << y;
        }
    }
}

TEST(PixelFormatUtil, BlockFormatsComposeTheTileDecoders) {
    std::mt19937 rng(11);
    const auto block = randomBytes(rng, 16);
    uint8_t expected[64];
    // BC2: colour half with opaque black, then the 4-bit alpha.
    decodeBC1Block(block.data() + 8, expected, true);
    // Has to follow the colour decoding, which fills whole RGBA pixels: in the opposite order the
    // alpha from this block would be overwritten. The alpha half comes first in the 16 bytes and
    // the colour half second.
    decodeBC2AlphaBlock(block.data(), expected);
    EXPECT_EQ(convert(PF_BC2, block, 4, 4), std::vector<uint8_t>(expected, expected + 64));
    // BC3: colour half, alpha from the BC4 half into channel 3.
    decodeBC1Block(block.data() + 8, expected, true);
    decodeBC4Block(block.data(), expected, 3);
    EXPECT_EQ(convert(PF_BC3, block, 4, 4), std::vector<uint8_t>(expected, expected + 64));
    // BC5: red from the first half, green (and blue) from the second.
    const auto bc5 = convert(PF_BC5, block, 4, 4);
    uint8_t red[64], green[64];
    // Only byte 0 of each pixel is read from these two tiles.
    decodeBC4Block(block.data(), red, 4);
    decodeBC4Block(block.data() + 8, green, 4);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bc5[4 * i], red[4 * i]);
        EXPECT_EQ(bc5[4 * i + 1], green[4 * i]);
        EXPECT_EQ(bc5[4 * i + 2], bc5[4 * i + 1]);
        EXPECT_EQ(bc5[4 * i + 3], 255);
    }
    // BC4: grey.
    const auto bc4 = convert(PF_BC4, block, 4, 4);
    // A BC4 image needs only the first 8 of the 16 bytes, the same half that gave red in BC5, so
    // the red tile is reused as the reference.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bc4[4 * i], red[4 * i]);
        EXPECT_EQ(bc4[4 * i + 1], red[4 * i]);
        EXPECT_EQ(bc4[4 * i + 2], red[4 * i]);
    }
    // BC7 and BC7_A: the BC7 tile.
    decodeBC7Block(block.data(), expected);
    EXPECT_EQ(convert(PF_BC7, block, 4, 4), std::vector<uint8_t>(expected, expected + 64));
    EXPECT_EQ(convert(PF_BC7_A, block, 4, 4), std::vector<uint8_t>(expected, expected + 64));
    // BC1_A keeps the transparent black of the three-colour mode.
    const std::vector<uint8_t> threeColour = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The first endpoint 0x0000 is not greater than the second, 0xFFFF, which selects the
    // three-colour mode, and the remaining bytes give every pixel index 3, its transparent black.
    // Byte 3 is the alpha of the first pixel: 0 with PF_BC1_A and 255 with PF_BC1.
    const auto bc1a = convert(PF_BC1_A, threeColour, 4, 4);
    const auto bc1 = convert(PF_BC1, threeColour, 4, 4);
    EXPECT_EQ(bc1a[3], 0);
    EXPECT_EQ(bc1[3], 255);
}

}  // namespace

// A large image decoded in bands on several threads gives the bytes of the single pass, for
// BC and ASTC formats, with clipped edge blocks and more threads than block rows.
TEST(PixelFormat, BandsOnSeveralThreadsGiveTheSingleThreadBytes) {
    std::mt19937 rng(3);
    const struct {
        // The sizes leave uneven bands: 1025 rows of pixels are 257 block rows for 7 threads. The
        // BC3 image has only 3 block rows for 8 threads, and the ASTC 12x12 image 3 for 4, so some
        // threads may find nothing to do.
        uint32_t format, width, height;
        unsigned threads;
    } cases[] = {{PF_BC7_A, 1030, 1025, 7},
                 {PF_BC1, 517, 262, 16},
                 {PF_BC3, 64, 9, 8},
                 {PF_ASTC6x5_ALPHA, 611, 1003, 5},
                 {PF_ASTC12x12, 100, 30, 4}};
    for (const auto& c : cases) {
        const auto blocks = randomBytes(rng, PixelFormatUtil::getMemorySize(c.width, c.height, c.format));
        // Both buffers start with the same marker, so a band that no thread decoded would remain
        // as 0xCD in the second one and differ from the first.
        std::vector<uint8_t> one(size_t(c.width) * c.height * 4, 0xCD), many(one.size(), 0xCD);
        {
            CapturingSink sink;  // random ASTC blocks are mostly error blocks, each logged
            PixelFormatUtil::convertPixelFormat(blocks.data(), c.format, one.data(), c.width, c.height, 1);
            PixelFormatUtil::convertPixelFormat(blocks.data(), c.format, many.data(), c.width, c.height, c.threads);
        }
        EXPECT_EQ(one, many) << c.format;
        // Without this the test would also pass if neither call wrote anything, as the two
        // untouched buffers are equal.
        EXPECT_NE(one, std::vector<uint8_t>(one.size(), 0xCD));
    }
}
