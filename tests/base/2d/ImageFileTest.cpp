/*
 * Checks how images are recognised from their leading bytes, saved under a name that picks the
 * format, and flipped upside down in place. Saved files are read back and identified by content,
 * and failed saves must leave the previous file untouched. The block-format flips are mostly
 * judged by decoded pixels: a level is decoded and its rows reversed before the flip, then
 * compared with a decode of the flipped blocks. Log sinks are created before the calls whose
 * messages they check, and the random data comes from fixed seeds, so runs repeat.
 */
#include "base/2d/ImageFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/2d/BC7.h"
#include "base/2d/BCDecoder.h"
#include "support/TempDir.h"
#include "base/2d/ImageFileTestSupport.h"
#include "base/2d/ImageTestUtil.h"

namespace {

// Takes the characters without a terminating zero, so "-Y +X " becomes exactly six bytes.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(ImageDetect, RecognisesEachFormatByItsFirstBytes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    // The short buffers carry a correct magic too, so their UNKNOWN results show that four
    // matching bytes are not enough without sufficient data behind them.
    std::vector<uint8_t> dds(128, 0), shortDDS(30, 0), cv2d(100, 0), shortCV2D(40, 0);
    std::memcpy(dds.data(), "DDS ", 4);
    std::memcpy(shortDDS.data(), "DDS ", 4);
    std::memcpy(cv2d.data(), "CV2D", 4);
    std::memcpy(shortCV2D.data(), "CV2D", 4);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> jpegAt3(40, 0), jfxx(40, 0), exif(40, 0), otherMarker(40, 0);
    const uint8_t jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    std::memcpy(jpegAt3.data() + 3, jfif, sizeof jfif);
    std::memcpy(jfxx.data(), jfif, sizeof jfif);
    std::memcpy(jfxx.data() + 6, "JFXX", 4);
    std::memcpy(jfxx.data() + 12, jfif, sizeof jfif);  // a second, valid one after it is not looked at
    const uint8_t exifHead[] = {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f'};
    std::memcpy(exif.data(), exifHead, sizeof exifHead);
    const uint8_t dqt[] = {0xFF, 0xD8, 0xFF, 0xDB, 0, 16, 'J', 'F', 'I', 'F'};
    std::memcpy(otherMarker.data(), dqt, sizeof dqt);
    // Overwrites the first header from byte 5 on, leaving FF D8 FF DB 00 in front of a complete
    // JFIF header. The scan has to step past the unaccepted marker at 0 and match at 5, unlike the
    // JFXX case, where it ends.
    std::memcpy(otherMarker.data() + 5, jfif, sizeof jfif);
    // The resolution line decides the Radiance cases: "-Y +X " passes without any header, the
    // reverse order fails, and a "#?RGBE" line put in front turns this otherwise accepted text
    // into UNKNOWN.
    const std::string radiance = "#?RADIANCE\n\n-Y 2 +X 2\n12345678abcdefgh";
    const Case cases[] = {
        {"dds", dds, ImageUtil::IMAGE_FILE_DDS},
        {"30-byte dds", shortDDS, ImageUtil::IMAGE_FILE_UNKNOWN},
        {"cv2d", cv2d, ImageUtil::IMAGE_FILE_CV2D},
        {"40-byte cv2d", shortCV2D, ImageUtil::IMAGE_FILE_UNKNOWN},
        {"png", png, ImageUtil::IMAGE_FILE_PNG},
        {"jpeg at 3", jpegAt3, ImageUtil::IMAGE_FILE_JPEG},
        {"JFXX stops the scan", jfxx, ImageUtil::IMAGE_FILE_UNKNOWN},
        {"exif", exif, ImageUtil::IMAGE_FILE_JPEG},
        {"other marker goes on", otherMarker, ImageUtil::IMAGE_FILE_JPEG},
        {"radiance", bytesOf(radiance), ImageUtil::IMAGE_FILE_HDR},
        {"radiance with rgbe", bytesOf("#?RGBE\n" + radiance), ImageUtil::IMAGE_FILE_UNKNOWN},
        {"+X before -Y", bytesOf("+X 2 -Y 2\n"), ImageUtil::IMAGE_FILE_UNKNOWN},
        {"tiny radiance", bytesOf("-Y +X "), ImageUtil::IMAGE_FILE_HDR},
        {"empty", {}, ImageUtil::IMAGE_FILE_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageUtil::detectFormat(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    }
}

TEST(ImageSave, RoutesByExtension) {
    // Registration sits behind a function-local static, so every test can call this and the tests
    // may run in any order or alone.
    registerNativeFiles();
    TempDir dir;
    ImageData rgb;
    rgb.width = 2, rgb.height = 2, rgb.channels = 3, rgb.format = IMAGE_FORMAT_RGB;
    rgb.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    rgb.dataSize = 12;
    rgb.data = new uint8_t[12]{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    struct Case {
        const char* name;
        uint32_t format;  // IMAGE_FILE_UNKNOWN: no file written
    };
    // Matching ignores case, and ".png" counts even in the middle of a name: archive.png.bak is
    // written as PNG. A ".dxt" followed by ".tmp" does not count, so that save is refused.
    const Case cases[] = {
        {"picture.PNG", ImageUtil::IMAGE_FILE_PNG},         {"archive.png.bak", ImageUtil::IMAGE_FILE_PNG},
        {"a.dds.png", ImageUtil::IMAGE_FILE_PNG},           {"photo.jpg", ImageUtil::IMAGE_FILE_JPEG},
        {"texture.DXT", ImageUtil::IMAGE_FILE_CV2D},        {"texture.dds", ImageUtil::IMAGE_FILE_DDS},
        {"texture.dxt.tmp", ImageUtil::IMAGE_FILE_UNKNOWN},
    };
    CapturingSink sink;
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        const bool saved = ImageUtil::saveImage(path.c_str(), rgb);
        EXPECT_EQ(saved, c.format != ImageUtil::IMAGE_FILE_UNKNOWN) << c.name;
        const std::vector<uint8_t> bytes = readBytes(path);
        if (c.format == ImageUtil::IMAGE_FILE_UNKNOWN) {
            EXPECT_TRUE(bytes.empty()) << c.name;
            continue;
        }
        // The content is identified, not the name, so a file written by the wrong encoder fails
        // here.
        EXPECT_EQ(ImageUtil::detectFormat(bytes.data(), bytes.size()), c.format) << c.name;
    }
    ASSERT_FALSE(sink.errors.empty());
    // Looks only at the last error, so the refused name must stay the final entry of the table.
    EXPECT_EQ(sink.errors.back(),
              "Error: Can't save image file '" + (dir / "texture.dxt.tmp") + "'. Format is not supported.\n");
}

// A failed or refused save leaves the file that was there; a short write is seen as a failure.
TEST(ImageSave, FailedWritesLeaveTheOldFile) {
    registerNativeFiles();
    TempDir dir;
    const std::string path = dir / "keep.png";
    dir.write("keep.png", "old contents");
    ImageData rg;  // PNG has no two-channel colour type: refused
    rg.width = rg.height = 1, rg.channels = 2, rg.format = IMAGE_FORMAT_RG, rg.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    rg.dataSize = 2, rg.data = new uint8_t[2]{1, 2};
    EXPECT_FALSE(ImageUtil::saveImage(path.c_str(), rg));
    EXPECT_EQ(dir.read("keep.png"), "old contents");

    // A file-size limit makes every save of a large image fail part way, in a child process.
    ImageData big;
    big.width = big.height = 256, big.channels = 4, big.format = IMAGE_FORMAT_RGBA;
    big.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE, big.dataSize = 256 * 256 * 4;
    big.data = new uint8_t[big.dataSize];
    std::mt19937 rng(5);
    // Noise hardly compresses, so the encoded files stay well above the 4096-byte limit set below;
    // a flat colour could shrink under it and save successfully.
    for (uint32_t i = 0; i < big.dataSize; ++i) big.data[i] = uint8_t(rng());
    ImageData hdr;
    hdr.width = hdr.height = 64, hdr.channels = 3, hdr.format = IMAGE_FORMAT_RGB;
    hdr.dataType = IMAGE_DATA_TYPE_SIGNED_FLOAT, hdr.dataSize = 64 * 64 * 12;
    hdr.data = new uint8_t[hdr.dataSize];
    for (uint32_t i = 0; i < hdr.dataSize / 4; ++i) reinterpret_cast<float*>(hdr.data)[i] = float(rng() % 1000) / 7.0f;
    // keep.png is reused from the refused save above, so these names add up to five files in the
    // directory, the number counted at the end.
    for (const char* name : {"keep.png", "keep.jpg", "keep.dds", "keep.dxt", "keep.hdr"}) {
        dir.write(name, "old contents");
        const std::string target = dir / name;
        const bool isHdr = std::strstr(name, ".hdr") != nullptr;
        ImageData rgb;
        if (std::strstr(name, ".jpg")) {
            rgb.width = rgb.height = 256, rgb.channels = 3, rgb.format = IMAGE_FORMAT_RGB;
            rgb.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE, rgb.dataSize = 256 * 256 * 3;
            rgb.data = new uint8_t[rgb.dataSize];
            for (uint32_t i = 0; i < rgb.dataSize; ++i) rgb.data[i] = uint8_t(rng());
        }
        // rgb.data is set only for the .jpg name, so it doubles as the selector. All three
        // operands are lvalues of one type, so the reference binds to the chosen image without a
        // copy.
        const ImageData& image = isHdr ? hdr : rgb.data ? rgb : big;
        // The limit applies to a whole process and an unprivileged one cannot raise its hard limit
        // again, so it is set in a child that ends after one save.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ kills the process at the limit. Ignored, it lets the write return
            // an error, which the save must notice and report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            // Exit status 0 means the save failed as expected. _exit skips exit handlers and does
            // not flush stdio buffers inherited from the parent.
            _exit(ImageUtil::saveImage(target.c_str(), image) ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal fails this check as well, so a crash does not pass for a
        // reported failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " reported success";
        EXPECT_EQ(dir.read(name), "old contents") << name;
        EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) != std::filesystem::directory_iterator(), true);
    }
    // Nothing but the five kept files: no temporary file left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 5u);
}

// Expects tightly packed four-byte pixels, width * height * 4 bytes in all. With height 3, output
// row 0 comes from row 2 and row 1 stays in place.
std::vector<uint8_t> reversedRows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out(pixels.size());
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * width * 4], &pixels[size_t(height - 1 - y) * width * 4], width * 4);
    return out;
}

TEST(ImageFlip, BlockFormatsFlipExactlyWhateverTheirWidth) {
    std::mt19937 rng(42);
    struct Case {
        uint32_t format, blockBytes;
    };
    const Case formats[] = {{IMAGE_FORMAT_BC1, 8},
                            {IMAGE_FORMAT_BC2, 16},
                            {IMAGE_FORMAT_BC3, 16},
                            {IMAGE_FORMAT_BC4, 8},
                            {IMAGE_FORMAT_BC5, 16}};
    // Every height is a multiple of four, so block rows map onto each other exactly, while widths
    // such as 1, 6 and 13 leave a partly used last column. Heights 12 and 20 have an odd number of
    // block rows, whose middle row must flip within itself.
    const uint32_t sizes[][2] = {{4, 4}, {8, 8}, {6, 8}, {4, 12}, {12, 16}, {1, 8}, {13, 20}};
    for (const Case& c : formats) {
        for (const auto& size : sizes) {
            const uint32_t w = size[0], h = size[1];
            // Partial columns still take whole blocks: 13 x 20 needs 4 x 5 = 20 blocks, 160 bytes
            // in BC1.
            std::vector<uint8_t> blocks = randomBytes(rng, size_t((w + 3) / 4) * ((h + 3) / 4) * c.blockBytes);
            // Has to be decoded before the flip, which overwrites the blocks.
            const std::vector<uint8_t> expected = reversedRows(decodeRGBA(c.format, blocks, w, h), w, h);
            ImageUtil::flipVertically(blocks.data(), uint32_t(blocks.size()), w, h, 1, c.format, "t", true);
            EXPECT_EQ(decodeRGBA(c.format, blocks, w, h), expected) << "format " << c.format << " " << w << "x" << h;
        }
    }
}

TEST(ImageFlip, PixelRowsSlicesAndShortBlockLevels) {
    // Per-pixel: rows swap within each slice.
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 slices of 3 rows of 2 bytes
    ImageUtil::flipVertically(rows.data(), 12, 2, 3, 2, IMAGE_FORMAT_RG, nullptr, false);
    // Each slice is reversed on its own and its middle row stays; reversing all six rows together
    // would start with 11, 12.
    EXPECT_EQ(rows, (std::vector<uint8_t>{5, 6, 3, 4, 1, 2, 11, 12, 9, 10, 7, 8}));
    // A 4 × 2 BC1 level: its one block flipped as if four rows high.
    uint8_t block[8] = {1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40};
    ImageUtil::flipVertically(block, 8, 4, 2, 1, IMAGE_FORMAT_BC1, nullptr, false);
    // The first four bytes hold the two endpoint colours and stay; the last four hold one row of
    // indices each and are reversed.
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), (std::vector<uint8_t>{1, 2, 3, 4, 0x40, 0x30, 0x20, 0x10}));
    // BC6H blocks have no exact mirror: the block rows trade places, the blocks stay as they are,
    // and the readers refuse to flip these formats.
    std::vector<uint8_t> bc6(32, 7);
    bc6[3] = 9;
    std::vector<uint8_t> swapped(32, 7);
    // Blocks are 16 bytes, so the marker at byte 3 of the first block lands at 16 + 3 = 19 when
    // the two trade places.
    swapped[19] = 9;
    ImageUtil::flipVertically(bc6.data(), 32, 4, 8, 1, IMAGE_FORMAT_BC6, nullptr, false);
    EXPECT_EQ(bc6, swapped);
    EXPECT_FALSE(ImageUtil::isFlippable(IMAGE_FORMAT_BC6));
    EXPECT_FALSE(ImageUtil::isFlippable(IMAGE_FORMAT_ASTC4x4));
    EXPECT_TRUE(ImageUtil::isFlippable(IMAGE_FORMAT_BC7));
}

TEST(ImageFlip, BC7MirrorsAndWarnsOnceWhenABlockIsEncodedAgain) {
    std::mt19937 rng(7);
    // Mode 6 blocks mirror exactly; a mode 1 block of partition shape 62 has no mirror.
    auto mode6 = [&rng](uint8_t* block) {
        BC7BlockFields fields;
        fields.mode = 6;
        for (int e = 0; e < 2; ++e) {
            for (int c = 0; c < 4; ++c) fields.endpoints[e][c] = uint8_t(rng() % 128);
            fields.pBits[e] = uint8_t(rng() % 2);
        }
        // Mode 6 stores texel 0, the anchor, with three index bits instead of four, hence the
        // limit of 8. A mirror brings texel 12 there, and an index of 8 or more then fits only
        // with the endpoints swapped and the indices inverted.
        for (int t = 0; t < 16; ++t) fields.indices[t] = uint8_t(rng() % (t == 0 ? 8 : 16));
        packBC7Block(block, fields);
    };
    std::vector<uint8_t> exact(16 * 4);
    for (int b = 0; b < 4; ++b) mode6(&exact[b * 16]);
    const std::vector<uint8_t> expected = reversedRows(decodeRGBA(IMAGE_FORMAT_BC7, exact, 8, 8), 8, 8);
    std::vector<uint8_t> lossy = exact;
    BC7BlockFields shape62;
    shape62.mode = 1;
    shape62.partition = 62;
    // Bytes 16 and 48 start blocks 1 and 3, the right-hand column of the 2 x 2 grid. With two such
    // blocks in one image, a warning per block would show up as extra messages.
    packBC7Block(&lossy[16], shape62);
    packBC7Block(&lossy[48], shape62);

    CapturingSink sink;
    ImageUtil::flipVertically(exact.data(), uint32_t(exact.size()), 8, 8, 1, IMAGE_FORMAT_BC7, "tex.dds", true);
    EXPECT_EQ(decodeRGBA(IMAGE_FORMAT_BC7, exact, 8, 8), expected);
    EXPECT_TRUE(sink.messages.empty());

    std::vector<uint8_t> copy = lossy;
    ImageUtil::flipVertically(copy.data(), uint32_t(copy.size()), 8, 8, 1, IMAGE_FORMAT_BC7, "tex.dds", true);
    // The flip works in place, so each call starts from a fresh copy that again holds the shape 62
    // blocks.
    copy = lossy;
    ImageUtil::flipVertically(copy.data(), uint32_t(copy.size()), 8, 8, 1, IMAGE_FORMAT_BC7, nullptr, true);
    copy = lossy;
    ImageUtil::flipVertically(copy.data(), uint32_t(copy.size()), 8, 8, 1, IMAGE_FORMAT_BC7, "quiet", false);
    // Three lossy flips give two messages: a null name is printed as "(no name)", and the call
    // with false as its last argument stays silent.
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"Warning: Texture was flipped with quality loss: tex.dds\n",
                                                       "Warning: Texture was flipped with quality loss: (no name)\n"}));
}

}  // namespace
