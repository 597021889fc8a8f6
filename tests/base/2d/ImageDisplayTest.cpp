#include "base/2d/ImageDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/2d/BC7.h"
#include "base/2d/BCDecoder.h"
#include "base/2d/ImageFile.h"
#include "base/2d/PixelFormat.h"
#include "base/TempDir.h"
#include "base/2d/ImageFileTestSupport.h"
#include "base/2d/ImageTestUtil.h"

namespace {

ImageData rgbaImage(uint32_t width, uint32_t height, uint32_t lastMip, uint32_t textureType, uint32_t arraySize,
                    uint32_t depth) {
    ImageData image;
    image.width = width, image.height = height, image.lastMip = lastMip, image.textureType = textureType;
    image.arraySize = arraySize, image.depth = depth, image.channels = 4;
    image.format = IMAGE_FORMAT_RGBA, image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    uint64_t size = 0;
    EXPECT_TRUE(ImageUtil::getImageDataSize(image, size));
    image.dataSize = uint32_t(size);
    image.data = new uint8_t[size]();
    return image;
}

TEST(ImageDisplay, SubresourceOffsets) {
    // 256 × 64 with a full chain: level 8 is 1 × 1 and its offset counts level 7 as 2 × 1.
    ImageData chain = rgbaImage(256, 64, 8, TEXTURE_TYPE_2D, 1, 1);
    uint32_t w = 256, h = 64;
    uint64_t offset = 0;
    ASSERT_TRUE(ImageDisplay::subresourceOffset(chain, 0, 8, w, h, offset));
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
    uint64_t expected = 0;
    for (uint32_t level = 0, lw = 256, lh = 64; level < 8;
         ++level, lw = std::max(1u, lw / 2), lh = std::max(1u, lh / 2)) {
        expected += uint64_t(lw) * lh * 4;
    }
    EXPECT_EQ(offset, expected);
    // An array of three slices with two levels: slice 2, level 1.
    ImageData array = rgbaImage(8, 8, 1, TEXTURE_TYPE_ARRAY, 3, 1);
    w = h = 8;
    ASSERT_TRUE(ImageDisplay::subresourceOffset(array, 2, 1, w, h, offset));
    EXPECT_EQ(offset, 2u * (256 + 64) + 256);
    EXPECT_EQ(w, 4u);
    // A volume of depth 4 with two levels keeps each level's slices together; level 1 has two.
    ImageData volume = rgbaImage(4, 4, 1, TEXTURE_TYPE_VOLUME, 1, 4);
    w = h = 4;
    ASSERT_TRUE(ImageDisplay::subresourceOffset(volume, 1, 1, w, h, offset));
    EXPECT_EQ(offset, 4u * 64 + 16);
    w = h = 4;
    EXPECT_FALSE(ImageDisplay::subresourceOffset(volume, 3, 1, w, h, offset));
    // Data shorter than the description: nothing to read.
    ImageData shortData = rgbaImage(8, 8, 0, TEXTURE_TYPE_ARRAY, 2, 1);
    shortData.dataSize = 300;
    w = h = 8;
    EXPECT_FALSE(ImageDisplay::subresourceOffset(shortData, 1, 0, w, h, offset));
}

TEST(ImageDisplay, BC1CubeFacesAreSixDifferentSlices) {
    registerNativeFiles();
    TempDir dir;
    // Six faces of 4 × 4 BC1, one solid colour each (c0 = c1 = the colour, indices 0).
    ImageData cube;
    cube.width = cube.height = 4, cube.textureType = TEXTURE_TYPE_CUBE, cube.channels = 3;
    cube.format = IMAGE_FORMAT_BC1, cube.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    cube.dataSize = 48;
    cube.data = new uint8_t[48]();
    for (int face = 0; face < 6; ++face) {
        const uint16_t colour = uint16_t((face * 5) << 11);
        cube.data[face * 8] = uint8_t(colour), cube.data[face * 8 + 1] = uint8_t(colour >> 8);
        cube.data[face * 8 + 2] = uint8_t(colour), cube.data[face * 8 + 3] = uint8_t(colour >> 8);
    }
    ASSERT_TRUE(ImageUtil::saveImage((dir / "cube.dds").c_str(), cube));
    ImageData loaded;
    const ImageDisplay::Loaded result = ImageDisplay::load(dir / "cube.dds", loaded);
    ASSERT_TRUE(result.valid);
    ASSERT_EQ(ImageDisplay::sliceCount(loaded), 6u);
    for (uint32_t face = 0; face < 6; ++face) {
        uint32_t w = loaded.width, h = loaded.height;
        uint64_t offset = 0;
        ASSERT_TRUE(ImageDisplay::subresourceOffset(loaded, face, 0, w, h, offset));
        EXPECT_EQ(offset, face * 8u);
        std::vector<uint8_t> display;
        ASSERT_TRUE(ImageDisplay::decode(loaded, offset, w, h, result.upright, display));
        EXPECT_EQ(display[0], uint8_t((face * 5) << 3)) << face;
    }
}

TEST(ImageDisplay, DecodingRowsAndFormatsWithoutADecoder) {
    ImageData image = rgbaImage(4, 4, 0, TEXTURE_TYPE_2D, 1, 1);
    for (uint32_t i = 0; i < 64; ++i) image.data[i] = uint8_t(i);
    std::vector<uint8_t> display;
    ASSERT_TRUE(ImageDisplay::decode(image, 0, 4, 4, false, display));
    EXPECT_EQ(display[0], 48);  // bottom row first
    ASSERT_TRUE(ImageDisplay::decode(image, 0, 4, 4, true, display));
    EXPECT_EQ(display[0], 0);
    // ETC2 has no display decoding: a zeroed buffer, never stale memory.
    ImageData etc;
    etc.width = etc.height = 4, etc.format = IMAGE_FORMAT_ETC2_RGB, etc.channels = 3;
    etc.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE, etc.dataSize = 8, etc.data = new uint8_t[8];
    std::memset(etc.data, 0x77, 8);
    ASSERT_TRUE(ImageDisplay::decode(etc, 0, 4, 4, false, display));
    EXPECT_EQ(std::count(display.begin(), display.end(), 0), 64);
    // A 0 × 0 image has nothing to show.
    EXPECT_FALSE(ImageDisplay::decode(image, 0, 0, 0, false, display));
}

TEST(ImageDisplay, BitPlanesAndProfiles) {
    registerNativeFiles();
    TempDir dir;
    // A ".dmap" whose first bytes are "RLEI" is a run-length image: 3 × 1 values of one byte.
    std::vector<uint8_t> rle = {'R', 'L', 'E', 'I', 1, 3, 0, 0, 0, 1,    0,    0,
                                0,   1,   0,   0,   0, 3, 0, 0, 0, 0x08, 0x01, 0xFF};
    writeBytes(dir / "mask.dmap", rle);
    ImageData planes;
    ImageDisplay::Loaded loaded = ImageDisplay::load(dir / "mask.dmap", planes);
    ASSERT_TRUE(loaded.valid);
    EXPECT_TRUE(loaded.bitPlanes);
    EXPECT_EQ(ImageDisplay::sliceCount(planes), 8u);
    // Value 0x08 has bit 3, 0x01 bit 0, 0xFF every bit.
    EXPECT_EQ(planes.data[3 * 3 + 0], 255);
    EXPECT_EQ(planes.data[3 * 3 + 1], 0);
    EXPECT_EQ(planes.data[0 * 3 + 1], 255);
    EXPECT_EQ(planes.data[7 * 3 + 2], 255);
    // A ".rlei" without that magic is read as a density map; a broken header gives 0 × 0.
    dir.write("broken.rlei", "not a map at all, long enough");
    ImageData empty;
    loaded = ImageDisplay::load(dir / "broken.rlei", empty);
    EXPECT_TRUE(loaded.valid);
    EXPECT_EQ(empty.width, 0u);
    // 16-bit values at 16384 × 16384 are 2^32 bytes of planes, one more than an image's data size
    // holds: refused with the size, never stored as 0 bytes or allocated. A header that claims
    // more values than its data can hold is refused with that reason, before anything is made;
    // so are values of a width the view cannot show. Each is shown and logged once with the
    // reader's reason, as a picture that does not load.
    struct Refused {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Refused refused[] = {
        {"huge.rlei",
         {'R', 'L', 'E', 'I', 1, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
         "RLEI file is too large (16384 x 16384 values)"},
        {"claims.rlei",
         {'R', 'L', 'E', 'I', 1, 32, 0, 0, 0, 0x10, 0xD0, 0xFC, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 1, 255},
         "RLEI file is damaged: 3 bytes of run-length data cannot hold 32 x 16568336 values"},
        {"wide.rlei",
         {'R', 'L', 'E', 'I', 1, 3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 1, 1},
         "RLEI file has values of 4 bytes; only values of 1 or 2 bytes can be shown"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        writeBytes(dir / r.name, r.bytes);
        CapturingSink log;
        ImageData hugePlanes;
        loaded = ImageDisplay::load(dir / r.name, hugePlanes);
        EXPECT_FALSE(loaded.valid);
        EXPECT_TRUE(loaded.bitPlanes);
        EXPECT_EQ(loaded.error, r.reason);
        EXPECT_EQ(hugePlanes.width, 0u);
        EXPECT_EQ(hugePlanes.data, nullptr);
        EXPECT_EQ(log.errors, std::vector<std::string>{"Error: Cannot show image '" + (dir / r.name) + "': " +
                                                       r.reason + ".\n"});
    }
    // An IES profile shows its rendering.
    dir.write("cone.ies",
              "IESNA:LM-63-1995\nTILT=NONE\n1 1000 1 4 1 1 1 0 0 0\n1 1 100\n0 30 60 90\n0\n1000 600 0 0\n");
    ImageData light;
    loaded = ImageDisplay::load(dir / "cone.ies", light);
    ASSERT_TRUE(loaded.valid);
    EXPECT_EQ(light.width, 1024u);
    EXPECT_FALSE(loaded.bitPlanes);
}

// Resident memory of this process in KiB, as the kernel counts it.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A density map's header claims a side and a channel count; every chunk's every range has a
// record of at least two bytes. A file too short for the records it announces is not shown, with
// the reason, before any plane is allocated; one just long enough loads.
TEST(ImageDisplay, DensityMapHeadersTheFileCannotFillAllocateNothing) {
    registerNativeFiles();
    TempDir dir;
    // "!MDF", chunk-count log2, chunk-size log2 5, max bpp, channels, one range.
    auto header = [](uint8_t chunkCountLog2, uint8_t channels) {
        return std::vector<uint8_t>{'!', 'M', 'D', 'F', chunkCountLog2, 5, 2, channels, 1};
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t side;  // 0: refused
        const char* reason;
    };
    std::vector<uint8_t> fits = header(3, 4);  // 256 x 256: 64 chunks of one range
    for (int record = 0; record < 64; ++record) fits.insert(fits.end(), {0, 1, 0x05, 0x00});  // one value, 5
    std::vector<uint8_t> tight = header(3, 4);
    for (int record = 0; record < 64; ++record) tight.insert(tight.end(), {0, 0});  // the smallest records
    std::vector<uint8_t> short1 = tight;
    short1.pop_back();
    const Case cases[] = {
        {"huge.dmap", header(8, 4), 0, "its header describes a 8192 x 8192 map of 4 channels, which 9 bytes cannot hold"},
        {"short.dmap", short1, 0, "its header describes a 256 x 256 map of 4 channels, which 136 bytes cannot hold"},
        {"tight.dmap", tight, 256, nullptr},
        {"fits.dmap", fits, 256, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.name, c.bytes);
        CapturingSink log;
        const long before = residentKiB();
        ImageData planes;
        const ImageDisplay::Loaded loaded = ImageDisplay::load(dir / c.name, planes);
        const long grown = residentKiB() - before;
        EXPECT_EQ(loaded.valid, c.side != 0);
        EXPECT_TRUE(loaded.bitPlanes);
        EXPECT_EQ(planes.width, c.side);
        EXPECT_EQ(planes.height, c.side);
        if (!c.reason) {
            EXPECT_EQ(loaded.error, "");
            ASSERT_NE(planes.data, nullptr);
            EXPECT_TRUE(log.errors.empty()) << log.errors.front();  // the loader read every record
            if (std::string(c.name) == "fits.dmap") {
                for (uint32_t bit = 0; bit < 4; ++bit) {  // value 5: planes 0 and 2 set
                    EXPECT_EQ(planes.data[bit * 256 * 256 + 1000], (bit == 0 || bit == 2) ? 255 : 0) << bit;
                }
            }
            continue;
        }
        EXPECT_EQ(loaded.error, c.reason);
        EXPECT_EQ(planes.data, nullptr);
        EXPECT_LT(grown, 16 * 1024) << "KiB";  // 8192 x 8192 x 4 planes would be 256 MiB
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], "Error: Cannot show image '" + (dir / c.name) + "': " + c.reason + ".\n");
    }
}

// Levels of a million texels or more decode in bands on several cores: the bytes are those of one
// pass through the same decoders.
TEST(ImageDisplay, LargeLevelsDecodeInBandsToTheSameBytes) {
    std::mt19937 rng(8);
    for (const uint32_t format :
         {uint32_t(IMAGE_FORMAT_BC1), uint32_t(IMAGE_FORMAT_BC7), uint32_t(IMAGE_FORMAT_RGBA)}) {
        ImageData image;
        image.width = 1030, image.height = 1030, image.channels = format == IMAGE_FORMAT_BC1 ? 3 : 4;
        image.format = format, image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
        uint64_t size = 0;
        ASSERT_TRUE(ImageUtil::getImageDataSize(image, size));
        image.dataSize = uint32_t(size);
        image.data = new uint8_t[size];
        for (uint64_t i = 0; i < size; ++i) image.data[i] = uint8_t(rng());
        if (format == IMAGE_FORMAT_BC7) {
            for (uint64_t i = 0; i < size; i += 16) {
                uint8_t pixels[64];
                for (auto& p : pixels) p = uint8_t(rng());
                encodeBC7Block(pixels, image.data + i);
            }
        }
        std::vector<uint8_t> display;
        ASSERT_TRUE(ImageDisplay::decode(image, 0, 1030, 1030, true, display));
        std::vector<uint8_t> expected(size_t(1030) * 1030 * 4);
        if (format == IMAGE_FORMAT_BC1) {
            std::vector<uint8_t> rgb(size_t(1030) * 1030 * 3);
            decodeBC1ImageRGB(image.data, 1030, 1030, rgb.data());
            PixelFormatUtil::convertPixelFormat(rgb.data(), PF_BYTE_RGB24, expected.data(), 1030, 1030, 1);
        } else if (format == IMAGE_FORMAT_BC7) {
            std::vector<uint16_t> halves(size_t(1030) * 1030 * 4);
            decodeBC7ImageHalf(image.data, 1030, 1030, halves.data());
            PixelFormatUtil::convertPixelFormat(reinterpret_cast<uint8_t*>(halves.data()), PF_FLOAT_RGBA64,
                                                expected.data(), 1030, 1030, 1);
        } else {
            std::memcpy(expected.data(), image.data, expected.size());
        }
        EXPECT_EQ(display, expected) << format;
    }
}

}  // namespace
