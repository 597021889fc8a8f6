/*
 * Exercises saving and loading of CV2D texture containers through ImageUtil, using files built
 * byte by byte as well as files the writer produced. A container is a 52-byte header, a size table
 * when the data is compressed, then the levels from smallest to largest; in memory the levels run
 * from largest to smallest. Each test works in the fixture's temporary directory and reads refusal
 * messages from its captured log. The second fixture also loads test versions of the optional
 * libraries and releases them afterwards, because other cases depend on their absence.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/2d/ImageFile.h"
#include "support/TempDir.h"
#include "base/platform/OptionalLibraries.h"
#include "base/2d/ImageFileTestSupport.h"
#include "base/2d/ImageTestUtil.h"

namespace {

// Overwrites four bytes in place, low byte first, and does not grow the vector. Callers must
// resize to at least at + 4 beforehand, as the tests do before filling in a size table entry.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// A container header written from the field table, independent of the writer.
std::vector<uint8_t> containerPrefix(uint32_t width, uint32_t height, uint8_t channels, uint8_t lastMip,
                                     uint8_t arraySize, uint32_t flags, uint16_t code, uint8_t rowOrder,
                                     uint8_t compression, uint8_t swizzle, uint8_t alignment, uint32_t version = 8) {
    // Bytes not assigned below stay zero. Byte 47, the data type, is one of them, so a test
    // comparing against written output has to set it itself.
    std::vector<uint8_t> out(52, 0);
    std::memcpy(out.data(), "CV2D", 4);
    put32(out, 4, version);
    put32(out, 8, width);
    put32(out, 12, height);
    put32(out, 16, 1);
    out[20] = channels;
    // This is the index of the last level, not a count: a value of 3 means four levels.
    out[21] = lastMip;
    out[22] = arraySize;
    put32(out, 24, flags);
    // The format code is 16 bits, low byte first. The tests below use 19 for BC7, 10 for BC1, 5
    // for RGBA8 and 1 for R8.
    out[44] = uint8_t(code), out[45] = uint8_t(code >> 8);
    out[46] = rowOrder;
    out[48] = compression;
    out[49] = swizzle;
    out[50] = alignment;
    return out;
}

std::vector<uint8_t> filled(size_t size, uint8_t first) {
    std::vector<uint8_t> v(size);
    // Values wrap after 255, so filled(1024, 0) is the run 0 to 255 four times over.
    std::iota(v.begin(), v.end(), first);
    return v;
}

ImageData bc7Texture(uint32_t alignment) {
    ImageData image;
    image.width = image.height = 8;
    image.lastMip = 3;
    image.channels = 4;
    image.format = IMAGE_FORMAT_BC7;
    image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    image.alignment = alignment;
    // Level 0 is 2 × 2 blocks of 16 bytes. The 4 × 4, 2 × 2 and 1 × 1 levels still take one whole
    // block each, which makes 112 bytes in total.
    image.dataSize = 64 + 16 * 3;
    image.data = new uint8_t[image.dataSize];
    std::iota(image.data, image.data + image.dataSize, uint8_t(1));
    return image;
}

// Gives each test its own directory and log. The log keeps growing within a test, so a test that
// loops over cases clears it before checking that nothing was logged.
class CV2DTest : public ::testing::Test {
protected:
    void SetUp() override { registerNativeFiles(); }
    TempDir dir_;
    CapturingSink log_;
};

TEST_F(CV2DTest, EightByEightBC7WithFourLevelsHasTheSpecifiedLayout) {
    // Alignment 0 packs the levels directly behind the header; alignment 1 starts each of them at
    // a multiple of 16 bytes.
    for (uint32_t alignment : {0u, 1u}) {
        ImageData image = bc7Texture(alignment);
        const std::string path = dir_ / ("bc7.dxt");
        ASSERT_TRUE(ImageUtil::saveImage(path.c_str(), image));
        std::vector<uint8_t> expected = containerPrefix(8, 8, 4, 3, 1, 0, 19, 0, 0, 0, uint8_t(alignment));
        expected[47] = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
        // Smallest level first: level 3, 2, 1 (16 bytes each), then level 0 (64 bytes).
        const uint32_t levelStart[4] = {0, 64, 80, 96};
        const uint32_t levelSize[4] = {64, 16, 16, 16};
        for (int level = 3; level >= 0; --level) {
            // The header ends at 52, so the first level moves to (52 + 15) / 16 · 16 = 64. The
            // level sizes here are multiples of 16, so no later padding is added.
            if (alignment) expected.resize((expected.size() + 15) / 16 * 16, 0);
            expected.insert(expected.end(), image.data + levelStart[level],
                            image.data + levelStart[level] + levelSize[level]);
        }
        const std::vector<uint8_t> written = readBytes(path);
        EXPECT_EQ(written, expected) << "alignment " << alignment;
        if (alignment) {
            EXPECT_EQ(written.size(), 64u + 16 * 3 + 64);
            // The first level in the file is level 3, which sits last in memory at offset 64 + 16
            // + 16 = 96.
            EXPECT_EQ(std::vector<uint8_t>(written.begin() + 64, written.begin() + 80),
                      std::vector<uint8_t>(image.data + 96, image.data + 112));
        }
        ImageData loaded;
        ASSERT_TRUE(ImageUtil::loadImage(path.c_str(), 0, loaded));
        EXPECT_EQ(loaded.lastMip, 3u);
        EXPECT_EQ(loaded.format, uint32_t(IMAGE_FORMAT_BC7));
        ASSERT_EQ(loaded.dataSize, image.dataSize);
        // Equality here means the loader has put the levels back into largest-first order and
        // dropped the padding.
        EXPECT_EQ(0, std::memcmp(loaded.data, image.data, image.dataSize));
    }
}

TEST_F(CV2DTest, CubeMapsStoreLevelsFaceByFaceAndFlipWhenTheRowOrderMatches) {
    // R8 cube, 4 × 4 with 2 levels: N = 12, level 1 faces 0..5 first.
    std::vector<uint8_t> file = containerPrefix(4, 4, 1, 1, 1, 0x1, 1, 0, 0, 0, 0);
    std::vector<std::vector<uint8_t>> level0(6), level1(6);
    for (int face = 0; face < 6; ++face) {
        // Level 1 uses the values 200 to 223 and level 0 uses 0 to 95, so each of the 120 bytes is
        // unique and a misplaced face, level or row cannot go unnoticed.
        level1[face] = filled(4, uint8_t(200 + 4 * face));
        level0[face] = filled(16, uint8_t(16 * face));
    }
    // The outer order is the level and the inner order is the face. Loading regroups the data so
    // that each face has its own levels together.
    for (int face = 0; face < 6; ++face) file.insert(file.end(), level1[face].begin(), level1[face].end());
    for (int face = 0; face < 6; ++face) file.insert(file.end(), level0[face].begin(), level0[face].end());
    const std::string path = dir_ / "cube.dxt";
    writeBytes(path, file);

    ImageData flipped;  // stored top first, asked top first: cube maps flip
    ASSERT_TRUE(ImageUtil::loadImage(path.c_str(), 0, flipped));
    EXPECT_EQ(flipped.textureType, uint32_t(TEXTURE_TYPE_CUBE));
    EXPECT_EQ(flipped.arraySize, 1u);
    ASSERT_EQ(flipped.dataSize, 6u * 20);
    ImageData straight;
    // For this cube the meaning of orientation is the reverse of the 2D case: a stored row order
    // of 0 comes back untouched when 1 is asked for.
    ASSERT_TRUE(ImageUtil::loadImage(path.c_str(), 1, straight));
    for (int face = 0; face < 6; ++face) {
        const uint8_t* f = straight.data + face * 20;  // per face: level 0 (16 bytes), level 1 (4 bytes)
        EXPECT_EQ(std::vector<uint8_t>(f, f + 16), level0[face]);
        EXPECT_EQ(std::vector<uint8_t>(f + 16, f + 20), level1[face]);
        const uint8_t* g = flipped.data + face * 20;
        // A flip reverses the rows, so the first row of the result is the last stored row, bytes
        // 12 to 15. Level 1 has rows of two bytes, so its last row starts at byte 2.
        EXPECT_EQ(std::vector<uint8_t>(g, g + 4), std::vector<uint8_t>(level0[face].begin() + 12, level0[face].end()));
        EXPECT_EQ(std::vector<uint8_t>(g + 16, g + 18),
                  std::vector<uint8_t>(level1[face].begin() + 2, level1[face].end()));
    }
    // The same bytes as a 2D texture stored top first are not flipped for orientation 0.
    std::vector<uint8_t> flat = containerPrefix(4, 4, 1, 0, 1, 0, 1, 0, 0, 0, 0);
    flat.insert(flat.end(), level0[2].begin(), level0[2].end());
    writeBytes(dir_ / "flat.dxt", flat);
    ImageData plain;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "flat.dxt").c_str(), 0, plain));
    EXPECT_EQ(std::vector<uint8_t>(plain.data, plain.data + 16), level0[2]);
    // Written back, the cube keeps its header, row order and layout.
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "again.dxt").c_str(), straight));
    std::vector<uint8_t> again = readBytes(dir_ / "again.dxt");
    file[47] = IMAGE_DATA_TYPE_UNSIGNED_BYTE;  // the data type is the image's
    // The image was loaded with orientation 1, yet the file must again carry row order 0. The
    // writer therefore has to apply the same reversal for cube maps as the loader.
    EXPECT_EQ(again, file);
}

// Whatever the orientation, a cube map or a 2D texture written and read back with it has every
// face's rows where they were.
TEST_F(CV2DTest, WrittenTexturesReadBackWithTheSameRows) {
    for (uint32_t type : {uint32_t(TEXTURE_TYPE_CUBE), uint32_t(TEXTURE_TYPE_2D)}) {
        for (uint32_t orientation : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(type) + " orientation " + std::to_string(orientation));
            const uint32_t faces = type == TEXTURE_TYPE_CUBE ? 6 : 1;
            ImageData image;
            image.format = IMAGE_FORMAT_R;
            image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
            image.channels = 1;
            image.width = 4;
            image.height = 4;
            image.depth = 1;
            image.arraySize = 1;
            image.textureType = type;
            image.orientation = orientation;
            image.dataSize = 16 * faces;
            image.data = new uint8_t[image.dataSize];
            // Multiplying by 5, an odd number, keeps the values distinct modulo 256 for the at
            // most 96 bytes used, so swapped rows or faces are detected.
            for (uint32_t i = 0; i < image.dataSize; ++i) image.data[i] = uint8_t(i * 5 + 1);
            const std::string path = dir_ / "rows.dxt";
            ASSERT_TRUE(ImageUtil::saveImage(path.c_str(), image));
            ImageData loaded;
            ASSERT_TRUE(ImageUtil::loadImage(path.c_str(), orientation, loaded));
            EXPECT_EQ(loaded.textureType, type);
            ASSERT_EQ(loaded.dataSize, image.dataSize);
            EXPECT_EQ(std::vector<uint8_t>(loaded.data, loaded.data + loaded.dataSize),
                      std::vector<uint8_t>(image.data, image.data + image.dataSize));
        }
    }
}

std::vector<uint8_t> deflate(const uint8_t* data, size_t size) {
    // compressBound gives the worst-case size for the buffer. compress2 then replaces length with
    // the size it really used, and the vector is cut to that.
    uLongf length = compressBound(uLong(size));
    std::vector<uint8_t> out(length);
    // An ASSERT macro returns without a value and so cannot be used in a function that returns a
    // vector; EXPECT records the failure and carries on.
    EXPECT_EQ(compress2(out.data(), &length, data, uLong(size), 9), Z_OK);
    out.resize(length);
    return out;
}

TEST_F(CV2DTest, ZlibContainersRoundTripAndLoadedOnesSaveAsPlainData) {
    // RGBA8 16 × 16, 3 levels, each level deflated (the smallest one stored plain: its table entry
    // equals its full size).
    const uint32_t sizes[3] = {16 * 16 * 4, 8 * 8 * 4, 4 * 4 * 4};
    std::mt19937 rng(3);
    std::vector<uint8_t> pixels;
    for (uint32_t s : sizes) {
        // A slow ramp with one random bit per byte compresses well without being trivial.
        for (uint32_t i = 0; i < s; ++i) pixels.push_back(uint8_t(i / 7 + rng() % 2));
    }
    std::vector<uint8_t> stored;
    std::vector<uint32_t> storedSizes;
    uint32_t at = 0;
    for (int level = 0; level < 3; ++level) {
        std::vector<uint8_t> part = level == 2
                                        ? std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + sizes[level])
                                        : deflate(pixels.data() + at, sizes[level]);
        stored.insert(stored.end(), part.begin(), part.end());
        storedSizes.push_back(uint32_t(part.size()));
        at += sizes[level];
    }
    ImageData image;
    image.width = image.height = 16;
    image.lastMip = 2;
    image.channels = 4;
    image.format = IMAGE_FORMAT_RGBA;
    image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    image.compression = ImageUtil::CV2D_COMPRESSION_ZLIB;
    image.alignment = 1;
    // For a compressed image this counts the stored bytes, not the pixels, and compressedSizes
    // tells where each level ends. Its entries follow memory order, largest level first.
    image.dataSize = uint32_t(stored.size());
    image.data = new uint8_t[stored.size()];
    std::memcpy(image.data, stored.data(), stored.size());
    image.compressedSizes = new uint32_t[3]{storedSizes[0], storedSizes[1], storedSizes[2]};
    const std::string path = dir_ / "zlib.etc";
    ASSERT_TRUE(ImageUtil::saveImage(path.c_str(), image));
    const std::vector<uint8_t> file = readBytes(path);
    // The table is in file order: level 2, 1, 0.
    EXPECT_EQ(file[52] | file[53] << 8, int(storedSizes[2]));
    // Entries are four bytes each from offset 52, so level 0, the last of three, is at 60. Two
    // bytes are enough to compare because these sizes stay far below 65536.
    EXPECT_EQ(file[60] | file[61] << 8, int(storedSizes[0]));

    ImageData loaded;
    ASSERT_TRUE(ImageUtil::loadImage(path.c_str(), 0, loaded));
    ASSERT_EQ(loaded.dataSize, pixels.size());
    EXPECT_EQ(0, std::memcmp(loaded.data, pixels.data(), pixels.size()));
    // The field still names the compression of the source file although the data is now inflated.
    // The save below must therefore not treat these pixels as a zlib stream.
    EXPECT_EQ(loaded.compression, uint32_t(ImageUtil::CV2D_COMPRESSION_ZLIB));  // shown by the viewer

    // The loaded image holds plain pixels: saved again it loads back to the same pixels.
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "resaved.etc").c_str(), loaded));
    ImageData reloaded;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "resaved.etc").c_str(), 0, reloaded));
    ASSERT_EQ(reloaded.dataSize, pixels.size());
    EXPECT_EQ(0, std::memcmp(reloaded.data, pixels.data(), pixels.size()));

    // A damaged stream fails the load and leaves no data behind.
    std::vector<uint8_t> damaged = file;
    // Level 0 comes last in the file, so counting back from the end aims at deflated data rather
    // than at the header or table. Even if the damaged stream still decodes, zlib's checksum over
    // the output can reject it.
    damaged[damaged.size() - 200] ^= 0xFF;
    damaged[damaged.size() - 199] ^= 0x55;
    writeBytes(dir_ / "damaged.etc", damaged);
    ImageData broken;
    EXPECT_FALSE(ImageUtil::loadImage((dir_ / "damaged.etc").c_str(), 0, broken));
    EXPECT_EQ(broken.data, nullptr);
    EXPECT_EQ(broken.compressedSizes, nullptr);
}

TEST_F(CV2DTest, RefusalsAndTheirMessages) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t orientation;
        // There are three kinds of expectation: a null pointer requires an empty log, an empty
        // string checks the refusal alone, and other text must equal the last error once %s is
        // replaced by the path.
        const char* message;  // nullptr: refused without a message
    };
    // The row order is 1 while the load asks for 0, so the rows would have to be flipped. The 16
    // bytes are one complete block, which leaves the flip as the reason to refuse.
    std::vector<uint8_t> astc = containerPrefix(4, 4, 4, 0, 1, 0, 30, 1, 0, 0, 0);
    astc.resize(52 + 16, 0);
    std::vector<uint8_t> bc6 = containerPrefix(4, 4, 3, 0, 1, 0, 17, 1, 0, 0, 0);
    bc6.resize(52 + 16, 0);
    std::vector<uint8_t> noChannels = containerPrefix(4, 4, 0, 0, 1, 0, 1, 0, 0, 0, 0);
    noChannels.resize(52 + 16);
    std::vector<uint8_t> oldVersion = containerPrefix(4, 4, 1, 0, 1, 0, 1, 0, 0, 0, 0, 7);
    oldVersion.resize(52 + 16);
    // 96 subresources, zlib, every table entry 0xFFFFFFFF and no data.
    std::vector<uint8_t> hostileTable = containerPrefix(4096, 4096, 4, 11, 8, 0, 5, 0, 1, 0, 0);
    // Twelve levels times eight slices make the 96 entries. Two such entries already add up to
    // more than 32 bits can hold, so the case also covers size sums that could wrap.
    hostileTable.resize(52 + 96 * 4, 0xFF);
    // The file ends right after the header, although compression type 1 calls for a four-byte
    // table entry.
    std::vector<uint8_t> shortTable = containerPrefix(4, 4, 4, 0, 1, 0, 5, 0, 1, 0, 0);
    std::vector<uint8_t> truncated = containerPrefix(64, 64, 4, 0, 1, 0, 5, 0, 0, 0, 0);
    // The level needs 64 · 64 · 4 = 16384 bytes but only 100 follow the header.
    truncated.resize(52 + 100);
    std::vector<uint8_t> tiledNoLibrary = containerPrefix(64, 64, 4, 0, 1, 0, 5, 0, 0, 1, 0);
    // The data is present in full, so the refusal comes from the tiling that needs the library,
    // not from a short file.
    tiledNoLibrary.resize(52 + 64 * 64 * 4);
    const Case cases[] = {
        {"astc bottom first", astc, 0,
         "Error: Failed to load image (vertical flipping for compressed texture not supported)\n"},
        {"bc6 bottom first", bc6, 0,
         "Error: Failed to load image (vertical flipping for compressed texture not supported)\n"},
        {"no channels", noChannels, 0, "Error: Failed to load image (texture format not recognized)\n"},
        {"version 7", oldVersion, 0, nullptr},
        {"lying table", hostileTable, 0, ""},
        {"short table", shortTable, 0, "Error: Failed to read header2 in cv2d file '%s'\n"},
        {"truncated data", truncated, 0, ""},
        {"tiled without VEVA", tiledNoLibrary, 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ / "refused.dxt";
        writeBytes(path, c.bytes);
        // Without this, an error left by an earlier case would fail the cases that expect silence.
        log_.errors.clear();
        ImageData image;
        EXPECT_FALSE(ImageUtil::loadImage(path.c_str(), c.orientation, image)) << c.name;
        EXPECT_EQ(image.data, nullptr) << c.name;
        if (!c.message) {
            EXPECT_TRUE(log_.errors.empty()) << c.name;
        } else if (*c.message) {
            char expected[512];
            // A message without %s ignores the extra argument, so one call serves both kinds.
            std::snprintf(expected, sizeof expected, c.message, path.c_str());
            // This has to stop the test, since calling back() on an empty list is undefined.
            ASSERT_FALSE(log_.errors.empty()) << c.name;
            EXPECT_EQ(log_.errors.back(), expected) << c.name;
        }
    }
    // ASTC asked for in its stored order loads.
    writeBytes(dir_ / "astc.dxt", astc);
    ImageData asStored;
    EXPECT_TRUE(ImageUtil::loadImage((dir_ / "astc.dxt").c_str(), 1, asStored));
}

TEST_F(CV2DTest, FewBytesClaimingAHugeLevelAreRefusedBeforeAllocating) {
    // BC1 16384 × 16384 (128 MiB) from 16 stored bytes: an unknown compression type is held to
    // deflate's bound (refused with the file's message); BCPack without its library cannot be
    // read at all (refused silently, as its failed unpacking would be). The fuzz target's
    // allocation limit checks that neither gets as far as allocating.
    struct Case {
        const char* name;
        uint8_t compression;
        bool logged;
    };
    for (const Case& c : {Case{"unknown type", 255, true}, Case{"BCPack without the library", 3, false}}) {
        std::vector<uint8_t> file = containerPrefix(16384, 16384, 3, 0, 1, 0, 10, 0, c.compression, 0, 0);
        // Growing to 56 makes room for the single table entry, and the later resize to 72 appends
        // the 16 data bytes that the entry announces. Deflate expands at most about 1032 to 1, so
        // 16 bytes could yield roughly 16 KiB, far from 128 MiB.
        file.resize(56);
        put32(file, 52, 16);
        file.resize(72, 7);
        writeBytes(dir_ / "huge.dxt", file);
        log_.errors.clear();
        ImageData image;
        EXPECT_FALSE(ImageUtil::loadImage((dir_ / "huge.dxt").c_str(), 0, image)) << c.name;
        EXPECT_EQ(image.data, nullptr) << c.name;
        // rfind with position 0 tests whether the message starts with the text. The check for an
        // empty log comes first so that back() is not called on it.
        EXPECT_EQ(!log_.errors.empty() && log_.errors.back().rfind("Error: Invalid cv2d file", 0) == 0, c.logged)
            << c.name;
    }
}

TEST_F(CV2DTest, WriterRefusals) {
    ImageData image = bc7Texture(0);
    image.skippedMips = 2;
    EXPECT_FALSE(ImageUtil::saveImage((dir_ / "a.dxt").c_str(), image));
    EXPECT_EQ(log_.errors.back(), "Error: Failed to save c2d image with num skipped mipmaps larger than 1\n");
    // Each case undoes the previous problem before adding its own, so that the expected message
    // can have one cause.
    image.skippedMips = 0;
    image.compression = ImageUtil::CV2D_COMPRESSION_ZLIB;
    const std::string path = dir_ / "b.dxt";
    EXPECT_FALSE(ImageUtil::saveImage(path.c_str(), image));
    EXPECT_EQ(log_.errors.back(), "Error: Missing compressed size/content from provided desc (saving " + path + ")\n");
    image.compression = 0;
    // The reverse of the case before: sizes are given while compression is 0, and the writer
    // refuses rather than ignoring them.
    image.compressedSizes = new uint32_t[4]{1, 2, 3, 4};
    EXPECT_FALSE(ImageUtil::saveImage(path.c_str(), image));
    EXPECT_EQ(
        log_.errors.back(),
        "Error: Compressed size/content provided from desc but texture isn't compressable (saving " + path + ")\n");
    // Both refusals for this path must happen before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(path));
    ImageData unknown;
    unknown.width = unknown.height = 4, unknown.channels = 5, unknown.dataSize = 16, unknown.data = new uint8_t[16]();
    EXPECT_FALSE(ImageUtil::saveImage(path.c_str(), unknown));
    EXPECT_EQ(log_.errors.back(), "Error: Failed to save image (texture format not supported)\n");
}

// The optional libraries from tests/base/platform: their BCPack "decompression" copies, their
// untiling reverses the bytes, their GDeflate codec copies.
class CV2DLibrariesTest : public CV2DTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so it has to be called explicitly for the native
        // files to be registered.
        CV2DTest::SetUp();
        // The trailing slash matters because the library names are appended to this string
        // directly.
        const std::string folder = dir_ / "program/";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(TEST_VEVA_MODULE, folder + "VEVA.dll");
        std::filesystem::copy_file(TEST_DSTORAGE_MODULE, folder + "dstorage.dll");
        OptionalLibraries::load(folder);
        // A fatal failure in SetUp skips the test body, so the tests below can rely on both
        // libraries being usable.
        ASSERT_TRUE(VEVAModuleManager::instance().isUsable());
        ASSERT_TRUE(DirectStorage::instance().isUsable());
    }
    // Releases the libraries before dir_, which holds their copied files, is destroyed. It also
    // restores the state needed by the cases that expect no library.
    void TearDown() override { OptionalLibraries::release(); }
};

TEST_F(CV2DLibrariesTest, TiledBCPackAndGDeflateSubresourcesGoThroughTheLibraries) {
    // BC1 16 × 16 (128 bytes) with BCPack: the stored bytes are shorter than the linear size, so
    // they go through VEVADecompressStream, which copies them into the front of the level.
    std::vector<uint8_t> packed = containerPrefix(16, 16, 3, 0, 1, 0, 10, 0, 3, 0, 0);
    packed.resize(56);
    put32(packed, 52, 100);
    const std::vector<uint8_t> payload = filled(100, 9);
    packed.insert(packed.end(), payload.begin(), payload.end());
    writeBytes(dir_ / "packed.dxt", packed);
    ImageData unpacked;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "packed.dxt").c_str(), 0, unpacked));
    ASSERT_EQ(unpacked.dataSize, 128u);
    // The test library copies just the 100 stored bytes, so the remaining 28 bytes of the level
    // are not compared.
    EXPECT_EQ(std::vector<uint8_t>(unpacked.data, unpacked.data + 100), payload);

    // Uniform BCPack data may pack far tighter than deflate could: BC1 1024 × 1024 (512 KiB) from 16
    // bytes loads (the stand-in library copies them). Only a deflate stage is held to deflate's ratio.
    std::vector<uint8_t> tight = containerPrefix(1024, 1024, 3, 0, 1, 0, 10, 0, 3, 0, 0);
    tight.resize(56);
    put32(tight, 52, 16);
    const std::vector<uint8_t> sixteen = filled(16, 40);
    tight.insert(tight.end(), sixteen.begin(), sixteen.end());
    writeBytes(dir_ / "tight.dxt", tight);
    ImageData tightImage;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "tight.dxt").c_str(), 0, tightImage));
    // The level has 256 · 256 blocks of 8 bytes, which is 524288 bytes.
    ASSERT_EQ(tightImage.dataSize, 512u * 1024);
    EXPECT_EQ(std::vector<uint8_t>(tightImage.data, tightImage.data + 16), sixteen);
    // zlib then BCPack: 1024 inflated bytes from a few deflated ones, then BCPack to 512 KiB.
    const std::vector<uint8_t> middle = filled(1024, 0);
    const std::vector<uint8_t> squeezed = deflate(middle.data(), middle.size());
    std::vector<uint8_t> twoStage = containerPrefix(1024, 1024, 3, 0, 1, 0, 10, 0, 4, 0, 0);
    // Compression type 4 has two numbers for the subresource: the deflated size at 52 and the size
    // after inflating, which is the BCPack input, at 56. The data therefore starts at 60.
    twoStage.resize(60);
    put32(twoStage, 52, uint32_t(squeezed.size()));
    put32(twoStage, 56, 1024);
    twoStage.insert(twoStage.end(), squeezed.begin(), squeezed.end());
    writeBytes(dir_ / "twostage.dxt", twoStage);
    ImageData twoStageImage;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "twostage.dxt").c_str(), 0, twoStageImage));
    EXPECT_EQ(std::vector<uint8_t>(twoStageImage.data, twoStageImage.data + 1024), middle);
    // The same few bytes claiming to inflate straight to the 512 KiB level are refused before allocating.
    put32(twoStage, 56, 512 * 1024);
    writeBytes(dir_ / "lying.dxt", twoStage);
    ImageData lying;
    EXPECT_FALSE(ImageUtil::loadImage((dir_ / "lying.dxt").c_str(), 0, lying));
    EXPECT_EQ(log_.errors.back(), "Error: Invalid cv2d file '" + (dir_ / "lying.dxt") + "'\n");

    // Tiled R8 8 × 8 (64 bytes, full size 4096): the library reverses the 4096 tiled bytes and
    // the first 64 of the result are the level.
    std::vector<uint8_t> tiled = containerPrefix(8, 8, 1, 0, 1, 0, 1, 0, 0, 1, 0);
    const std::vector<uint8_t> level = filled(64, 30);
    std::vector<uint8_t> full(4096, 0xEE);
    // Places the level backwards at the end of the tiled buffer: level[0] goes to byte 4095, and
    // reversing all 4096 bytes brings it back to byte 0.
    for (int i = 0; i < 64; ++i) full[4095 - i] = level[i];
    // Copied while it is still a bare header, so that the deflated variant further down can add
    // its own table and data.
    std::vector<uint8_t> withZlib = tiled;
    tiled.insert(tiled.end(), full.begin(), full.end());
    writeBytes(dir_ / "tiled.dxt", tiled);
    ImageData untiled;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "tiled.dxt").c_str(), 0, untiled));
    ASSERT_EQ(untiled.dataSize, 64u);
    EXPECT_EQ(std::vector<uint8_t>(untiled.data, untiled.data + 64), level);
    // The mode of the source file is kept for information although the pixels are now linear; a
    // later save writes 0, as checked below.
    EXPECT_EQ(untiled.swizzleMode, 1u);

    // Tiled and deflated: inflate into the full size, then untile.
    withZlib[48] = 1;
    // The whole tiled 4096 bytes are deflated, not the 64-byte level, because untiling needs the
    // full tiled size as its input.
    const std::vector<uint8_t> deflated = deflate(full.data(), full.size());
    withZlib.resize(56);
    put32(withZlib, 52, uint32_t(deflated.size()));
    withZlib.insert(withZlib.end(), deflated.begin(), deflated.end());
    writeBytes(dir_ / "tiledzlib.dxt", withZlib);
    ImageData both;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "tiledzlib.dxt").c_str(), 0, both));
    EXPECT_EQ(std::vector<uint8_t>(both.data, both.data + 64), level);
    // Saved again it is plain and untiled, and loads back the same.
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "plain.dxt").c_str(), both));
    ImageData plain;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "plain.dxt").c_str(), 0, plain));
    EXPECT_EQ(plain.swizzleMode, 0u);
    EXPECT_EQ(std::vector<uint8_t>(plain.data, plain.data + 64), level);

    // GDeflate through the codec (which copies): 60 stored bytes of a 64-byte R8 level.
    std::vector<uint8_t> gdeflate = containerPrefix(8, 8, 1, 0, 1, 0, 1, 0, 2, 0, 0);
    gdeflate.resize(56);
    // An entry of 64 would equal the full size, which the zlib test uses for a level stored plain.
    // With 60 the data has to go through the codec.
    put32(gdeflate, 52, 60);
    gdeflate.insert(gdeflate.end(), level.begin(), level.begin() + 60);
    writeBytes(dir_ / "gdeflate.dxt", gdeflate);
    ImageData viaCodec;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "gdeflate.dxt").c_str(), 0, viaCodec));
    // The codec copies 60 bytes, so the last four bytes of the level are left out of the
    // comparison.
    EXPECT_EQ(std::vector<uint8_t>(viaCodec.data, viaCodec.data + 60),
              std::vector<uint8_t>(level.begin(), level.begin() + 60));
}

}  // namespace
