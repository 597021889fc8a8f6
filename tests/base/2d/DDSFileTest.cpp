/*
 * Checks how ImageUtil reads and writes DDS files, both with headers assembled by hand and against
 * external decoders. Hand-built bytes go from a field struct through a file in the fixture's
 * directory into the loader, and the resulting image fields and logged messages are compared with
 * expected ones. Images filled with repeatable noise are saved, loaded again and compared byte for
 * byte where no row flip applies. The later tests run ImageMagick and the NVIDIA texture tools as
 * commands and require exit status 0, so those programs must be installed for the tests to pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/2d/ImageFile.h"
#include "support/TempDir.h"
#include "base/2d/ImageFileTestSupport.h"
#include "base/2d/ImageTestUtil.h"

namespace {

// Packs four characters with the first in the lowest byte, so "DXT1" becomes 0x31545844 and lands
// in the file as the letters D, X, T, 1 once written little-endian. The array reference of size 5
// makes a literal of another length a compile error.
constexpr uint32_t code(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// A DDS file from the header fields (file offsets = header offset + 4), written independently of
// the library's builder.
struct DDSFields {
    // The defaults describe a plain 4 × 4 DXT1 texture with one level, which needs a single 8-byte
    // block, so a test sets only the fields it is about. caps 0x1000 is the texture bit.
    uint32_t width = 4, height = 4, depth = 0, mipCount = 0, caps = 0x1000, caps2 = 0;
    // Flag 0x4 says that fourCC is in force. Cases that describe their pixels by bit count and
    // masks must replace the flag as well as clear the code.
    uint32_t pixelFlags = 0x4, fourCC = code("DXT1"), bits = 0, red = 0, green = 0, blue = 0, alpha = 0;
    // Both values go into the reserved words of the standard header. With tag left at 0 the loader
    // treats the file as one from another program.
    uint32_t tag = 0, extensionFlags = 0;
    // Decides whether the 20-byte extension is written; it is independent of fourCC, so a DX10
    // case has to set both.
    bool dx10 = false;
    uint32_t dxgi = 0, dimension = 3, arraySize = 1;
};

// Builds the whole file in memory: 128 bytes of magic and header, or 148 with the extension, then
// dataBytes of payload. The payload counts up from first and wraps after 255, so a byte's value
// tells where it came from, which the row order test depends on.
std::vector<uint8_t> ddsFile(const DDSFields& f, size_t dataBytes, uint8_t first = 0) {
    std::vector<uint8_t> out(128 + (f.dx10 ? 20 : 0), 0);
    // Writes the value byte by byte, lowest first, so the result does not depend on the host's
    // byte order. It overwrites bytes already in the vector, hence the zero-filled allocation up
    // front.
    auto put = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(out.data(), "DDS ", 4);
    put(4, 124);
    // Marks caps, height, width and pixel format as present. The mip count and depth bits stay
    // clear even when those fields are filled in, so the mip and volume cases rest on caps and
    // caps2 instead.
    put(8, 0x1007);
    put(12, f.height);
    put(16, f.width);
    put(24, f.depth);
    put(28, f.mipCount);
    put(32, f.tag);
    put(40, f.extensionFlags);
    put(76, 32);
    put(80, f.pixelFlags);
    put(84, f.fourCC);
    put(88, f.bits);
    put(92, f.red);
    put(96, f.green);
    put(100, f.blue);
    put(104, f.alpha);
    put(108, f.caps);
    put(112, f.caps2);
    // Offsets 136 and 144, the two flag words of the extension, stay zero. A DX10 cube is
    // therefore announced through caps2 in the main header and not through the extension.
    if (f.dx10) {
        put(128, f.dxgi);
        put(132, f.dimension);
        put(140, f.arraySize);
    }
    for (size_t i = 0; i < dataBytes; ++i) out.push_back(uint8_t(first + i));
    return out;
}

class DDSTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test and calls this first, so the
    // registration is done before a test loads or saves anything.
    void SetUp() override { registerNativeFiles(); }
    // Goes through a real file because loadImage takes a path. Clearing the log first means that
    // errors holds only the messages of the latest call, which lets callers check front(), back()
    // or emptiness without regard to earlier loads. The same path is overwritten each time.
    bool load(const std::vector<uint8_t>& bytes, ImageData& image, uint32_t orientation = 0) {
        writeBytes(dir_ / "t.dds", bytes);
        log_.errors.clear();
        return ImageUtil::loadImage((dir_ / "t.dds").c_str(), orientation, image);
    }
    std::string path() const { return dir_ / "t.dds"; }
    TempDir dir_;
    CapturingSink log_;
};

// Walks a table of header variants, each derived from an earlier one by changing a few fields, so
// a field not mentioned keeps the value of its parent. Changing bgr or array6 therefore changes
// the cases built from them too.
TEST_F(DDSTest, HeaderVariants) {
    struct Case {
        const char* name;
        DDSFields fields;
        size_t dataBytes;
        bool loads;
        uint32_t format, channels, dataType, textureType, arraySize, lastMip;
        const char* message;  // with %s for the path; nullptr when none
    };
    DDSFields dxt1;
    // A mip count of 10 without caps bit 0x400000 must be ignored: the 8 bytes of one block are
    // then enough and lastMip is 0.
    DDSFields mipsIgnored = dxt1;
    mipsIgnored.mipCount = 10;
    // With the bit set the count holds. 512 × 512 halves down to 1 × 1 in ten levels, with 128 ×
    // 128 = 16384 blocks in the first and one block each in the last three (4, 2 and 1 pixels
    // wide), which gives the sum in the table and lastMip 9.
    DDSFields mips = mipsIgnored;
    mips.caps |= 0x400000;
    mips.width = mips.height = 512;
    DDSFields array6;
    // DXGI format 28 is 8-bit RGBA, so a 4 × 4 layer takes 64 bytes and six layers take 384.
    array6.fourCC = code("DX10"), array6.dx10 = true, array6.dxgi = 28, array6.arraySize = 6;
    DDSFields cube6 = array6;
    // 0xFE00 is the cube map bit 0x200 plus the six face bits 0x400 to 0x8000. The array size of 6
    // is inherited, yet the loaded image must report one cube with arraySize 1, not six layers.
    cube6.caps |= 0x8, cube6.caps2 = 0xFE00;
    DDSFields bc7 = array6;
    // DXGI format 98 is BC7, whose header does not say whether alpha is used. Without the tag the
    // loader assumes 3 channels and logs a warning while still succeeding, so a message does not
    // imply failure here.
    bc7.dxgi = 98, bc7.arraySize = 1;
    DDSFields bc7Tagged = bc7;
    // The library's own tag with extension flag 0x4 settles the question: the same blocks load as
    // 4 channels and without the warning.
    bc7Tagged.tag = ImageUtil::ddsExtensionTag, bc7Tagged.extensionFlags = 0x4;
    DDSFields bgr;
    // Masks apply to a little-endian pixel, so red at 0xFF0000 is the third byte and the memory
    // order is B, G, R. Swapping the red and blue masks below gives R, G, B.
    bgr.pixelFlags = 0x40, bgr.fourCC = 0, bgr.bits = 24, bgr.red = 0xFF0000, bgr.green = 0xFF00, bgr.blue = 0xFF;
    DDSFields rgb = bgr;
    rgb.red = 0xFF, rgb.blue = 0xFF0000;
    DDSFields x8 = bgr;
    // 32 bits without the alpha flag leaves an unused byte per pixel, a layout that is refused by
    // name. The a8 case differs by the flag and the alpha mask, and loads.
    x8.bits = 32;
    DDSFields r5g6b5 = bgr;
    r5g6b5.bits = 16;
    DDSFields a8 = bgr;
    // 0x41 joins the RGB bit 0x40 with the alpha bit 0x1. The next three variants keep these
    // flags, so the alpha mask is what tells A1 (0x8000) from A4 (0xF000) at 16 bits, and A2
    // (0xC0000000) from A8 at 32 bits.
    a8.pixelFlags = 0x41, a8.bits = 32, a8.alpha = 0xFF000000u;
    DDSFields a1 = a8;
    a1.bits = 16, a1.alpha = 0x8000;
    DDSFields a4 = a8;
    a4.bits = 16, a4.alpha = 0xF000;
    DDSFields a2 = a8;
    a2.alpha = 0xC0000000u;
    DDSFields luminance;
    luminance.pixelFlags = 0, luminance.fourCC = 0, luminance.bits = 8;
    DDSFields luminance16 = luminance;
    luminance16.bits = 16;
    DDSFields alphaLuminance = luminance;
    // The alpha flag separates this from luminance16 at the same 16 bits: with it the pixel is two
    // 8-bit channels and loads as RG, without it the pixel is a single 16-bit channel and is
    // refused.
    alphaLuminance.pixelFlags = 0x1, alphaLuminance.bits = 16;
    DDSFields halfR;
    // Here fourCC holds a small Direct3D format number instead of letters: 111 for one half float
    // and 114 for one float. At 16 pixels that makes 32 and 64 bytes of data.
    halfR.fourCC = 111;
    DDSFields floatR;
    floatR.fourCC = 114;
    DDSFields unknownCode;
    unknownCode.fourCC = code("XYZW");
    DDSFields badDxgi = array6;
    badDxgi.dxgi = 1;
    DDSFields volume = luminance;
    // Bit 0x200000 marks a volume, and depth is then used: 4 × 4 × 3 one-byte texels make 48
    // bytes.
    volume.caps2 = 0x200000, volume.depth = 3, volume.caps |= 0x8;
    const Case cases[] = {
        {"128-byte DXT1", dxt1, 0, false, 0, 0, 0, 0, 0, 0, "Error: Corrupt dds image file '%s'.\n"},
        {"DXT1", dxt1, 8, true, IMAGE_FORMAT_BC1, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"count without mip flag", mipsIgnored, 8, true, IMAGE_FORMAT_BC1, 3, 1, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"ten mips", mips, 8 * (16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1 + 1 + 1), true, IMAGE_FORMAT_BC1, 3, 1,
         TEXTURE_TYPE_2D, 1, 9, nullptr},
        {"DX10 array", array6, 6 * 64, true, IMAGE_FORMAT_RGBA, 4, 1, TEXTURE_TYPE_ARRAY, 6, 0, nullptr},
        {"DX10 cube", cube6, 6 * 64, true, IMAGE_FORMAT_RGBA, 4, 1, TEXTURE_TYPE_CUBE, 1, 0, nullptr},
        {"BC7 from elsewhere", bc7, 16, true, IMAGE_FORMAT_BC7, 3, 1, TEXTURE_TYPE_2D, 1, 0,
         "Warning: '%s' (BC7) has undefined channel count, assuming 3 channels.\n"},
        {"BC7 tagged", bc7Tagged, 16, true, IMAGE_FORMAT_BC7, 4, 1, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"BGR", bgr, 48, true, IMAGE_FORMAT_BGR, 3, 1, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"RGB", rgb, 48, true, IMAGE_FORMAT_RGB, 3, 1, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"X8R8G8B8", x8, 64, false, 0, 0, 0, 0, 0, 0, "Error: '%s' has unsupported pixel format DDS_X8R8G8B8.\n"},
        {"R5G6B5", r5g6b5, 32, false, 0, 0, 0, 0, 0, 0, "Error: '%s' has unsupported pixel format DDS_R5G6B5.\n"},
        {"A8R8G8B8", a8, 64, true, IMAGE_FORMAT_BGRA, 4, 1, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"A1R5G5B5", a1, 32, false, 0, 0, 0, 0, 0, 0, "Error: '%s' has unsupported pixel format DDS_A1R5G5B5.\n"},
        {"A4R4G4B4", a4, 32, false, 0, 0, 0, 0, 0, 0, "Error: '%s' has unsupported pixel format DDS_A4R4G4B4.\n"},
        {"A2R10G10B10", a2, 64, false, 0, 0, 0, 0, 0, 0, "Error: '%s' has unsupported pixel format DDS_A2R10G10B10.\n"},
        {"L8", luminance, 16, true, IMAGE_FORMAT_R, 1, 1, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"L16", luminance16, 32, false, 0, 0, 0, 0, 0, 0, "Error: '%s' has unsupported 1 channel pixel format.\n"},
        {"A8L8", alphaLuminance, 32, true, IMAGE_FORMAT_RG, 2, 1, TEXTURE_TYPE_2D, 1, 0, nullptr},
        {"R half (ours)", halfR, 32, true, IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_SIGNED_HALF, TEXTURE_TYPE_2D, 1, 0,
         nullptr},
        {"R float (ours)", floatR, 64, true, IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_SIGNED_FLOAT, TEXTURE_TYPE_2D, 1, 0,
         nullptr},
        {"unknown code", unknownCode, 8, false, 0, 0, 0, 0, 0, 0,
         "Error: '%s' has an invalid dxt format, only BC1, BC2 BC3, BC4 and BC5 are support.\n"},
        {"unknown dxgi", badDxgi, 64, false, 0, 0, 0, 0, 0, 0, "Error: '%s' has an invalid dx10 format.\n"},
        {"volume", volume, 48, true, IMAGE_FORMAT_R, 1, 1, TEXTURE_TYPE_VOLUME, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        ImageData image;
        // A non-fatal check, so one bad row in the table does not hide the results of the rows
        // after it. The image is created afresh in the loop, which keeps fields of an earlier case
        // from leaking into this one.
        EXPECT_EQ(load(ddsFile(c.fields, c.dataBytes), image), c.loads) << c.name;
        if (c.message) {
            char expected[512];
            std::snprintf(expected, sizeof expected, c.message, path().c_str());
            // Must be fatal, since front() on an empty vector is undefined.
            ASSERT_FALSE(log_.errors.empty()) << c.name;
            EXPECT_EQ(log_.errors.front(), expected) << c.name;
        } else {
            EXPECT_TRUE(log_.errors.empty()) << c.name << ": " << (log_.errors.empty() ? "" : log_.errors[0]);
        }
        if (!c.loads) {
            // A refused file has to leave no pixel buffer behind. The other fields are not
            // compared, as their expected values in the table are only placeholders.
            EXPECT_EQ(image.data, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(image.format, c.format) << c.name;
        EXPECT_EQ(image.channels, c.channels) << c.name;
        EXPECT_EQ(image.dataType, c.dataType) << c.name;
        EXPECT_EQ(image.textureType, c.textureType) << c.name;
        EXPECT_EQ(image.arraySize, c.arraySize) << c.name;
        EXPECT_EQ(image.lastMip, c.lastMip) << c.name;
    }
    // Short files and a DX10 file without its extension header.
    ImageData image;
    EXPECT_FALSE(load(std::vector<uint8_t>(100, 'D'), image));
    std::vector<uint8_t> noExtension = ddsFile(array6, 0);
    // The full extension would end at byte 148; cutting at 140 leaves 12 of its 20 bytes while
    // fourCC still promises it.
    noExtension.resize(140);
    EXPECT_FALSE(load(noExtension, image));
    EXPECT_EQ(log_.errors.back(), "Error: Invalid dx10 dds file '" + path() + "'\n");
    // A 200-byte file claiming 65535 × 65535 with 16 mips is refused before any allocation.
    DDSFields huge;
    // 16 is the right number of levels for 65535 pixels, so the count itself is plausible and the
    // refusal has to come from the size. Level 0 alone would need 16384 × 16384 blocks of 8 bytes,
    // which is 2 GiB.
    huge.width = huge.height = 65535, huge.mipCount = 16, huge.caps |= 0x400000;
    std::vector<uint8_t> liar = ddsFile(huge, 72);
    EXPECT_FALSE(load(liar, image));
}

TEST_F(DDSTest, RowOrderFollowsTheTagAndTheTextureType) {
    // R8 4 × 4 with 2 levels: rows 0..3 of level 0 are 0-3, 4-7, 8-11, 12-15; level 1 is 16-19.
    DDSFields grey;
    // 16 bytes for level 0 and 4 for the 2 × 2 level 1 make the 20 bytes passed to ddsFile.
    grey.pixelFlags = 0, grey.fourCC = 0, grey.bits = 8, grey.mipCount = 2, grey.caps |= 0x400000;
    ImageData top, bottom;
    ASSERT_TRUE(load(ddsFile(grey, 20), top, 0));
    EXPECT_EQ(std::vector<uint8_t>(top.data, top.data + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    ASSERT_TRUE(load(ddsFile(grey, 20), bottom, 1));
    EXPECT_EQ(std::vector<uint8_t>(bottom.data, bottom.data + 4), (std::vector<uint8_t>{12, 13, 14, 15}));
    // Levels are flipped one by one within their own range: level 1 is still at offset 16, and
    // only its two rows 16, 17 and 18, 19 have changed places.
    EXPECT_EQ(std::vector<uint8_t>(bottom.data + 16, bottom.data + 20), (std::vector<uint8_t>{18, 19, 16, 17}));
    // Tagged as stored bottom first: orientation 1 needs no flip.
    DDSFields tagged = grey;
    tagged.tag = ImageUtil::ddsExtensionTag, tagged.extensionFlags = 0x1 | 0x2;
    ImageData asStored;
    ASSERT_TRUE(load(ddsFile(tagged, 20), asStored, 1));
    EXPECT_EQ(std::vector<uint8_t>(asStored.data, asStored.data + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(asStored.carriedFlag, 1);
    // A cube map without the tag flips every face for orientation 0.
    DDSFields cube = grey;
    // Assigning caps outright drops the mip bit inherited from grey. Six faces of 16 bytes make
    // the 96 bytes of payload.
    cube.mipCount = 1, cube.caps = 0x1008, cube.caps2 = 0xFE00;
    ImageData faces;
    ASSERT_TRUE(load(ddsFile(cube, 96), faces, 0));
    // After the flip a face begins with its former row 3, 12 bytes further on: face 2 held 32 to
    // 47 and now starts with 44.
    for (int face = 0; face < 6; ++face) EXPECT_EQ(faces.data[face * 16], uint8_t(face * 16 + 12)) << face;
    // BC6H blocks cannot be mirrored: that orientation is refused, the other one loads.
    DDSFields bc6;
    // DXGI format 95 is the unsigned BC6H variant, and one 4 × 4 block takes 16 bytes. Being
    // untagged and 2D, the file needs a flip for orientation 1 only.
    bc6.fourCC = code("DX10"), bc6.dx10 = true, bc6.dxgi = 95;
    ImageData refused, stored;
    EXPECT_FALSE(load(ddsFile(bc6, 16), refused, 1));
    EXPECT_EQ(log_.errors.back(),
              "Error: Failed to load image (vertical flipping for compressed texture not supported)\n");
    EXPECT_TRUE(load(ddsFile(bc6, 16), stored, 0));
}

ImageData makeImage(uint32_t format, uint32_t channels, uint32_t type, uint32_t width, uint32_t height,
                    uint32_t textureType = TEXTURE_TYPE_2D, uint32_t arraySize = 1, uint32_t depth = 1,
                    uint32_t lastMip = 0) {
    ImageData image;
    image.width = width, image.height = height, image.format = format, image.channels = channels;
    image.dataType = type, image.textureType = textureType, image.arraySize = arraySize, image.depth = depth;
    image.lastMip = lastMip;
    uint64_t size = 0;
    // The size is worked out from the fields set above, so they must be complete by now. A fatal
    // assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(ImageUtil::getImageDataSize(image, size));
    image.dataSize = uint32_t(size);
    image.data = new uint8_t[size];
    // Seeding from format and channels makes the bytes the same on each run, so a failing round
    // trip can be repeated.
    std::mt19937 rng(format * 31 + channels);
    for (uint64_t i = 0; i < size; ++i) image.data[i] = uint8_t(rng());
    return image;
}

TEST_F(DDSTest, BuilderAndRoundTrips) {
    ImageData rgba = makeImage(IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 4, 4);
    // The builder's 124 bytes leave out the "DDS " magic, so offsets below are 4 less than in
    // ddsFile: 76 is the pixel flags, 88 the red mask and 100 the alpha mask.
    uint8_t header[124] = {}, dx10[20] = {};
    // Starts as true so that the check for false shows that the builder writes the result itself.
    bool needsDX10 = true;
    ASSERT_TRUE(ImageUtil::buildDDSHeader(rgba, header, dx10, needsDX10));
    EXPECT_FALSE(needsDX10);
    auto at = [&header](size_t offset) {
        return uint32_t(header[offset]) | uint32_t(header[offset + 1]) << 8 | uint32_t(header[offset + 2]) << 16 |
               uint32_t(header[offset + 3]) << 24;
    };
    EXPECT_EQ(at(76), 0x41u);
    EXPECT_EQ(at(88), 0xFFu);
    EXPECT_EQ(at(100), 0xFF000000u);
    ImageData r8 = makeImage(IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 4, 4);
    std::memset(header, 0, sizeof header);
    ASSERT_TRUE(ImageUtil::buildDDSHeader(r8, header, dx10, needsDX10));
    EXPECT_TRUE(needsDX10);
    // 61 is the DXGI number for 8-bit single-channel data. The builder uses the extension for it,
    // although the loader also takes the older luminance form.
    EXPECT_EQ(dx10[0], 61);
    // Combinations no pixel-format row describes are refused.
    for (const auto& [channels, type] : {std::pair{2u, uint32_t(IMAGE_DATA_TYPE_UNSIGNED_SHORT)},
                                         std::pair{4u, uint32_t(IMAGE_DATA_TYPE_UNSIGNED_SHORT)},
                                         std::pair{3u, uint32_t(IMAGE_DATA_TYPE_SIGNED_BYTE)}}) {
        ImageData odd;
        odd.width = odd.height = 4, odd.channels = channels, odd.dataType = type;
        odd.format = channels == 2 ? IMAGE_FORMAT_RG : channels == 3 ? IMAGE_FORMAT_RGB : IMAGE_FORMAT_RGBA;
        std::memset(header, 0, sizeof header);
        std::memset(dx10, 0, sizeof dx10);
        EXPECT_FALSE(ImageUtil::buildDDSHeader(odd, header, dx10, needsDX10)) << channels << " " << type;
    }

    // Everything the builder accepts reads back as written.
    std::vector<ImageData> images;
    // lastMip 2 gives levels of 8 × 4, 4 × 2 and 2 × 1, so the round trip covers a non-square
    // chain.
    images.push_back(makeImage(IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 8, 4, TEXTURE_TYPE_2D, 1, 1, 2));
    // A row of 5 three-byte pixels is 15 bytes, so row padding to four bytes would show up as a
    // size or content mismatch.
    images.push_back(makeImage(IMAGE_FORMAT_BGR, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 5, 3));
    images.push_back(makeImage(IMAGE_FORMAT_RGB, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 5, 3));
    images.push_back(makeImage(IMAGE_FORMAT_BGRA, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 4, 4));
    images.push_back(makeImage(IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 7, 2));
    images.push_back(makeImage(IMAGE_FORMAT_RG, 2, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 4, 4, TEXTURE_TYPE_ARRAY, 3));
    images.push_back(makeImage(IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_SHORT, 4, 4));
    images.push_back(makeImage(IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_SIGNED_HALF, 4, 4));
    images.push_back(makeImage(IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_SIGNED_FLOAT, 4, 4));
    images.push_back(makeImage(IMAGE_FORMAT_BC1, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 16, 16, TEXTURE_TYPE_CUBE, 1, 1, 4));
    images.push_back(makeImage(IMAGE_FORMAT_BC3, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 8, 8));
    images.push_back(makeImage(IMAGE_FORMAT_BC5S, 2, IMAGE_DATA_TYPE_SIGNED_BYTE, 8, 8));
    images.push_back(makeImage(IMAGE_FORMAT_BC7, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 8, 8));
    images.push_back(makeImage(IMAGE_FORMAT_BC6, 3, IMAGE_DATA_TYPE_UNSIGNED_HALF, 8, 8));
    images.push_back(makeImage(IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 4, 4, TEXTURE_TYPE_VOLUME, 1, 4));
    // back() is the volume pushed just before; an image added after it would take over these
    // settings unless it goes above.
    images.back().carriedFlag = 1;
    images.back().skippedMips = 1;
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageData& image = images[i];
        const std::string file = dir_ / ("round" + std::to_string(i) + ".dds");
        ASSERT_TRUE(ImageUtil::saveImage(file.c_str(), image)) << i;
        ImageData back;
        ASSERT_TRUE(ImageUtil::loadImage(file.c_str(), 0, back)) << i;
        EXPECT_EQ(back.format, image.format) << i;
        EXPECT_EQ(back.channels, image.channels) << i;
        EXPECT_EQ(back.dataType, image.dataType) << i;
        EXPECT_EQ(back.textureType, image.textureType) << i;
        EXPECT_EQ(back.lastMip, image.lastMip) << i;
        EXPECT_EQ(back.carriedFlag, image.carriedFlag) << i;
        // Fatal because the memcmp below reads dataSize bytes from both buffers.
        ASSERT_EQ(back.dataSize, image.dataSize) << i;
        // Cube maps and volumes stored without the tag's bottom-first flag flip for orientation 0.
        if (image.textureType != TEXTURE_TYPE_CUBE && image.textureType != TEXTURE_TYPE_VOLUME) {
            EXPECT_EQ(0, std::memcmp(back.data, image.data, image.dataSize)) << i;
        }
        // Every header we write is one the reference tool accepts.
        const CommandResult info = runCommand("nvddsinfo " + quoted(file));
        EXPECT_EQ(info.status, 0) << i << info.output;
    }
}

// Level 0 of files made by the reference tools, against the tools' own decoders.
TEST_F(DDSTest, FilesFromReferenceToolsAgreeWithTheirDecoders) {
    // 20 × 12 is a whole number of blocks, 5 by 3, so edge padding plays no part. The fx
    // expression ramps alpha from left to right, which gives the formats with alpha something to
    // encode.
    const std::string source = dir_ / "source.png";
    ASSERT_EQ(
        runCommand(std::string(imageMagick()) +
                   " -size 20x12 plasma:fractal -seed 3 -alpha set -channel A -fx 'i/w' +channel " + quoted(source))
            .status,
        0);
    struct Case {
        const char* option;
        uint32_t format;
        int channels;   // channels compared
        int tolerance;  // largest difference allowed in a compared channel
    };
    // nvtt decodes with its own rounding of the interpolated colours: within 2 steps of ours.
    const Case cases[] = {{"-bc1", IMAGE_FORMAT_BC1, 3, 2},
                          {"-bc2", IMAGE_FORMAT_BC2, 4, 2},
                          {"-bc3", IMAGE_FORMAT_BC3, 4, 2},
                          {"-bc4", IMAGE_FORMAT_BC4, 1, 1},
                          {"-bc5", IMAGE_FORMAT_BC5, 2, 1}};
    for (const Case& c : cases) {
        // Adding 1 skips the dash of the option, giving names such as bc1.dds.
        const std::string dds = dir_ / (std::string(c.option + 1) + ".dds");
        ASSERT_EQ(runCommand(std::string("nvcompress ") + c.option + " " + quoted(source) + " " + quoted(dds)).status,
                  0);
        ImageData image;
        ASSERT_TRUE(ImageUtil::loadImage(dds.c_str(), 0, image)) << c.option;
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, 20u);
        EXPECT_EQ(image.height, 12u);
        const std::string info = runCommand("nvddsinfo " + quoted(dds)).output;
        EXPECT_NE(info.find("Mipmap count: " + std::to_string(image.lastMip + 1)), std::string::npos) << info;
        // The reference decode of level 0.
        const std::string tga = dir_ / (std::string(c.option + 1) + ".tga");
        // Run from the temporary directory because the decoded .tga is picked up there under the
        // same base name.
        ASSERT_EQ(runCommand("cd " + quoted(dir_.path()) + " && nvdecompress " + quoted(dds)).status, 0);
        const std::string raw = dir_ / "reference.rgba";
        ASSERT_EQ(runCommand(std::string(imageMagick()) + " " + quoted(tga) + " -depth 8 rgba:" + quoted(raw)).status,
                  0);
        const std::vector<uint8_t> reference = readBytes(raw);
        ASSERT_EQ(reference.size(), 20u * 12 * 4);
        // Cuts off the smaller levels, as only level 0 is compared: 15 blocks make 120 bytes for
        // BC1 and BC4 and 240 for the others.
        const std::vector<uint8_t> blocks(image.data, image.data + ImageUtil::getMemorySize(20, 12, 1, c.format, 1));
        const std::vector<uint8_t> ours = decodeRGBA(c.format, blocks, 20, 12);
        int worst = 0;
        size_t compared = 0;
        for (uint32_t y = 0; y < 12; ++y) {
            for (uint32_t x = 0; x < 20; ++x) {
                // BC2/BC3 colour blocks with c0 <= c1 decode in three colours here, four there.
                const uint8_t* block =
                    blocks.data() +
                    ((y / 4) * 5 + x / 4) * (c.format == IMAGE_FORMAT_BC1 || c.format == IMAGE_FORMAT_BC4 ? 8 : 16);
                // The colour half of a 16-byte block starts at byte 8 with two little-endian
                // 16-bit endpoints. The format test must come first: in an 8-byte block, index 8
                // already belongs to the next block. Pixel (9, 5) lies in block 1 × 5 + 2 = 7, at
                // offset 112.
                if ((c.format == IMAGE_FORMAT_BC2 || c.format == IMAGE_FORMAT_BC3) &&
                    (block[8] | block[9] << 8) <= (block[10] | block[11] << 8)) {
                    continue;
                }
                for (int ch = 0; ch < c.channels; ++ch) {
                    const size_t i = (y * 20 + x) * 4 + ch;
                    worst = std::max(worst, std::abs(int(ours[i]) - int(reference[i])));
                    ++compared;
                }
            }
        }
        // Without this a file whose blocks were all skipped would pass with worst still at 0.
        EXPECT_GT(compared, 0u) << c.option;
        EXPECT_LE(worst, c.tolerance) << c.option;
    }

    // ImageMagick's own DXT1, DXT5 and uncompressed files, against its decode of the same file.
    for (const char* compression : {"dxt1", "dxt5", "none"}) {
        const std::string dds = dir_ / (std::string("im-") + compression + ".dds");
        // mipmaps=0 asks for a single level, so image.data can be handed to the decoder as a
        // whole.
        ASSERT_EQ(runCommand(std::string(imageMagick()) + " " + quoted(source) +
                             " -define dds:compression=" + compression + " -define dds:mipmaps=0 " + quoted(dds))
                      .status,
                  0);
        ImageData image;
        ASSERT_TRUE(ImageUtil::loadImage(dds.c_str(), 0, image)) << compression;
        const std::string raw = dir_ / "im.rgba";
        ASSERT_EQ(runCommand(std::string(imageMagick()) + " " + quoted(dds) + " -depth 8 rgba:" + quoted(raw)).status,
                  0);
        const std::vector<uint8_t> reference = readBytes(raw);
        ASSERT_EQ(reference.size(), 20u * 12 * 4);
        std::vector<uint8_t> ours;
        if (image.format == IMAGE_FORMAT_BGRA) {
            ours.assign(image.data, image.data + 20 * 12 * 4);
            // The reference is in R, G, B, A order, so red and blue trade places before comparing.
            for (size_t i = 0; i < ours.size(); i += 4) std::swap(ours[i], ours[i + 2]);
        } else {
            ours = decodeRGBA(image.format, std::vector<uint8_t>(image.data, image.data + image.dataSize), 20, 12);
        }
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            // BC1 loads as three channels, so its decoded alpha is left out of the comparison.
            if (image.format == IMAGE_FORMAT_BC1 && i % 4 == 3) continue;
            worst = std::max(worst, std::abs(int(ours[i]) - int(reference[i])));
        }
        // ImageMagick rounds BC interpolation with its own float arithmetic.
        EXPECT_LE(worst, image.format == IMAGE_FORMAT_BGRA ? 0 : 2) << compression;
    }
}

// nvassemble writes its cube maps as X8R8G8B8, which the reader refuses by name; relabelled as
// A8R8G8B8 the same file reads as a cube whose faces hold the source colours. (Its -volume
// option writes a cube map too, so volumes are checked through our writer and nvddsinfo above.)
TEST_F(DDSTest, CubeMapsFromNvassemble) {
    std::string faces;
    for (int face = 0; face < 6; ++face) {
        const std::string png = dir_ / ("face" + std::to_string(face) + ".png");
        // Red rises by 40 per face, from 0 to 200, so a swapped pair of faces would be noticed. A
        // face is one flat colour, which makes the result independent of row order.
        ASSERT_EQ(runCommand(std::string(imageMagick()) + " -size 8x8 'xc:rgb(" + std::to_string(face * 40) +
                             ",20,30)' " + quoted(png))
                      .status,
                  0);
        faces += " " + quoted(png);
    }
    ASSERT_EQ(runCommand("cd " + quoted(dir_.path()) + " && nvassemble -cube" + faces).status, 0);
    std::vector<uint8_t> file = readBytes(dir_ / "output.dds");
    // Also guards the direct writes to bytes 80 and 104 to 107 below.
    ASSERT_GT(file.size(), 128u);
    ImageData refused;
    EXPECT_FALSE(load(file, refused));
    EXPECT_EQ(log_.errors.back(), "Error: '" + path() + "' has unsupported pixel format DDS_X8R8G8B8.\n");
    file[80] |= 0x1;                                          // alpha pixels
    file[104] = file[105] = file[106] = 0, file[107] = 0xFF;  // alpha mask 0xFF000000
    ImageData cube;
    ASSERT_TRUE(load(file, cube, 1));
    // Inspects the tool's own output.dds; the patched bytes went to t.dds through load.
    const std::string info = runCommand("nvddsinfo " + quoted(dir_ / "output.dds")).output;
    EXPECT_NE(info.find("DDSCAPS2_CUBEMAP"), std::string::npos);
    EXPECT_EQ(cube.textureType, uint32_t(TEXTURE_TYPE_CUBE));
    EXPECT_EQ(cube.width, 8u);
    EXPECT_EQ(cube.format, uint32_t(IMAGE_FORMAT_BGRA));
    ASSERT_EQ(cube.dataSize, 6u * 8 * 8 * 4);
    for (int face = 0; face < 6; ++face) {
        // A face is 8 × 8 × 4 = 256 bytes, with blue first and red at index 2.
        const uint8_t* p = cube.data + face * 256;
        EXPECT_EQ(p[2], face * 40) << face;
        EXPECT_EQ(p[1], 20) << face;
        EXPECT_EQ(p[0], 30) << face;
    }
}

// ImageMagick 6.9 reads every uncompressed DDS as B, G, R(, A) in memory whatever its masks say,
// so our RGB and RGBA files are checked with NVIDIA's decoder, which honours the masks, and the
// BGR file with both.
TEST_F(DDSTest, OurLegacyFilesReadBackInTheReferenceDecoders) {
    struct Case {
        uint32_t format, channels;
        bool imageMagick;
    };
    const Case cases[] = {{IMAGE_FORMAT_RGBA, 4, false}, {IMAGE_FORMAT_BGR, 3, true}, {IMAGE_FORMAT_RGB, 3, false}};
    for (const Case& c : cases) {
        ImageData image = makeImage(c.format, c.channels, IMAGE_DATA_TYPE_UNSIGNED_BYTE, 6, 5);
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i < 30; ++i) {
            const uint8_t* p = image.data + i * c.channels;
            const bool bgr = c.format == IMAGE_FORMAT_BGR;
            // Converts to R, G, B, A with 255 for missing alpha, the layout in which ImageMagick
            // dumps the decoded file. Nothing is compressed here, so the comparisons are exact.
            expected.insert(expected.end(),
                            {bgr ? p[2] : p[0], p[1], bgr ? p[0] : p[2], c.channels == 4 ? p[3] : uint8_t(255)});
        }
        const std::string dds = dir_ / "ours.dds";
        ASSERT_TRUE(ImageUtil::saveImage(dds.c_str(), image));
        ASSERT_EQ(runCommand("cd " + quoted(dir_.path()) + " && nvdecompress ours.dds").status, 0);
        const std::string raw = dir_ / "ours.raw";
        ASSERT_EQ(
            runCommand(std::string(imageMagick()) + " " + quoted(dir_ / "ours.tga") + " -depth 8 rgba:" + quoted(raw))
                .status,
            0);
        EXPECT_EQ(readBytes(raw), expected) << c.format;
        if (c.imageMagick) {
            // Forces alpha to 255 to match expected, as the BGR file stores none. The dump
            // overwrites the raw file of the first comparison, which has been read by then.
            ASSERT_EQ(runCommand(std::string(imageMagick()) + " " + quoted(dds) +
                                 " -alpha opaque -depth 8 rgba:" + quoted(raw))
                          .status,
                      0);
            EXPECT_EQ(readBytes(raw), expected) << c.format;
        }
    }
}

}  // namespace
