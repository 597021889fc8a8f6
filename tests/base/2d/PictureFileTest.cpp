// PNG, JPEG and Radiance HDR against independent decoders and encoders: ImageMagick, libjpeg-turbo's
// djpeg and pngcheck, each run as its own process.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/2d/ImageFile.h"
#include "support/TempDir.h"
#include "base/2d/ImageFileTestSupport.h"
#include "base/2d/ImageTestUtil.h"

namespace {

// Grey and alpha out of ImageMagick's RGBA samples.
std::vector<uint8_t> greyAndAlpha(const std::vector<uint8_t>& rgba) {
    // Keeps bytes 0 and 3 of each group of four, so {9, 9, 9, 128} becomes {9, 128}. In a grey
    // pixel red, green and blue are equal, so red can stand for all three. The bound i + 3 < size
    // skips an incomplete last group and gives an empty result for empty input.
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 3]});
    return out;
}

// A PNG file assembled chunk by chunk with zlib (no libpng), for the transparency variants.
void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    // The length field counts the data alone, without the four type bytes or the checksum. PNG
    // stores its integers most significant byte first, hence the shifts by 24, 16, 8 and 0: a
    // length of 13 becomes 0, 0, 0, 13.
    const uint32_t length = uint32_t(data.size());
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(length >> (8 * i)));
    // The checksum covers type and data but not the length, so these two are joined first and the
    // length goes straight into png. The type has to point to at least four characters.
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> (8 * i)));
}

// Builds 8-bit images with one byte per pixel, which fits colour types 0 (grey) and 3 (palette)
// only. The samples must hold at least width × height bytes, as the row loop copies by position
// without checking.
std::vector<uint8_t> handMadePng(uint32_t width, uint32_t height, uint8_t colorType,
                                 const std::vector<uint8_t>& palette, const std::vector<uint8_t>& transparency,
                                 const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The 13 header bytes: width and height, four bytes each, then bit depth 8, the colour type,
    // and zeros for deflate compression, the standard filter method and no interlacing.
    std::vector<uint8_t> header = {uint8_t(width >> 24),
                                   uint8_t(width >> 16),
                                   uint8_t(width >> 8),
                                   uint8_t(width),
                                   uint8_t(height >> 24),
                                   uint8_t(height >> 16),
                                   uint8_t(height >> 8),
                                   uint8_t(height),
                                   8,
                                   colorType,
                                   0,
                                   0,
                                   0};
    appendChunk(png, "IHDR", header);
    // PNG requires the palette before the transparency chunk and both before the image data. An
    // empty vector leaves its chunk out, so a grey image gets no palette.
    if (!palette.empty()) appendChunk(png, "PLTE", palette);
    if (!transparency.empty()) appendChunk(png, "tRNS", transparency);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts with a filter byte, and 0 means the samples are stored unfiltered. A 3 ×
        // 2 image therefore becomes 8 raw bytes: twice one filter byte and three samples.
        raw.push_back(0);
        raw.insert(raw.end(), samples.begin() + long(y * width), samples.begin() + long((y + 1) * width));
    }
    // compress2 uses length both ways: on entry it is the capacity of the buffer, on return the
    // number of bytes written. compressBound gives a capacity that is enough for the worst case,
    // and the resize cuts off the unused rest before the chunk length is taken from it.
    uLongf length = compressBound(uLong(raw.size()));
    std::vector<uint8_t> deflated(length);
    compress2(deflated.data(), &length, raw.data(), uLong(raw.size()), 9);
    deflated.resize(length);
    appendChunk(png, "IDAT", deflated);
    appendChunk(png, "IEND", {});
    return png;
}

// Holds what the picture tests share: a directory for source, written and reference files, and a
// log sink that exists for the whole test. GoogleTest makes a new object for each test, so neither
// member carries over. Within a test the loops reuse names such as reference.raw, each pass
// overwriting the file of the previous one.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override { registerNativeFiles(); }
    // Uses EXPECT because the fatal ASSERT macros need a function returning void. A failed command
    // is therefore recorded with its arguments and output, but the test goes on, and later steps
    // may then fail on an absent or stale file.
    std::string magick(const std::string& arguments) {
        const CommandResult r = runCommand(std::string(imageMagick()) + " " + arguments);
        EXPECT_EQ(r.status, 0) << arguments << "\n" << r.output;
        return r.output;
    }
    TempDir dir_;
    CapturingSink log_;
};

// Each variant is made once by ImageMagick and then decoded twice, by ImageUtil and by
// ImageMagick. What the conversion to the variant loses does not matter, because both decoders
// start from the same finished file and their bytes must be equal.
TEST_F(PictureTest, PngVariantsEqualImageMagicksDecode) {
    struct Case {
        const char* name;
        const char* make;  // ImageMagick options making the file from a colourful source
        // The expected dataType is 1 for 8-bit samples and 3 for 16-bit ones. The 1-, 2- and 4-bit
        // greys also expect 1, as they come out of the loader widened to a full byte per pixel.
        uint32_t format, dataType;
        const char* map;  // raw channel map and depth for the comparison
        int depth;
    };
    const Case cases[] = {
        {"grey1", "-colorspace gray -depth 1 -define png:bit-depth=1 -define png:color-type=0", IMAGE_FORMAT_R, 1,
         "gray", 8},
        {"grey2", "-colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0", IMAGE_FORMAT_R, 1,
         "gray", 8},
        {"grey4", "-colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0", IMAGE_FORMAT_R, 1,
         "gray", 8},
        {"grey8", "-colorspace gray -depth 8 -define png:color-type=0", IMAGE_FORMAT_R, 1, "gray", 8},
        {"grey16", "-colorspace gray -depth 16 -define png:color-type=0", IMAGE_FORMAT_R, 3, "gray", 16},
        {"greyalpha", "-colorspace gray -alpha set -channel A -fx 'i/w' +channel -depth 8 -define png:color-type=4",
         IMAGE_FORMAT_RG, 1, "rgba", 8},
        {"rgb8", "-depth 8 -define png:color-type=2", IMAGE_FORMAT_RGB, 1, "rgb", 8},
        {"rgba8", "-alpha set -channel A -fx 'j/h' +channel -depth 8 -define png:color-type=6", IMAGE_FORMAT_RGBA, 1,
         "rgba", 8},
        {"rgb16", "-depth 16 -define png:color-type=2", IMAGE_FORMAT_RGB, 3, "rgb", 16},
        {"interlaced", "-depth 8 -interlace PNG -define png:color-type=2", IMAGE_FORMAT_RGB, 1, "rgb", 8},
    };
    // A width of 13 makes packed rows end inside a byte: 13 bits at depth 1 take 2 bytes, 26 bits
    // at depth 2 take 4, and 52 bits at depth 4 take 7. A decoder that ignores the padding bits
    // would shift the following rows.
    const std::string source = dir_ / "source.png";
    magick("-size 13x9 plasma:fractal -seed 7 " + quoted(source));
    for (const Case& c : cases) {
        const std::string png = dir_ / (std::string(c.name) + ".png");
        magick(quoted(source) + " " + c.make + " " + quoted(png));
        ImageData image;
        ASSERT_TRUE(ImageUtil::loadImage(png.c_str(), 0, image)) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        EXPECT_EQ(image.dataType, c.dataType) << c.name;
        const std::string raw = dir_ / "reference.raw";
        // ImageMagick writes 16-bit raw samples most significant byte first.
        magick(quoted(png) + " -depth " + std::to_string(c.depth) + " " + (c.depth == 16 ? "-endian LSB " : "") +
               c.map + ":" + quoted(raw));
        std::vector<uint8_t> reference = readBytes(raw);
        // The grey-alpha variant is exported as RGBA, four bytes per pixel, while the loader gives
        // two. The reference is reduced to the same layout before the comparison.
        if (c.format == IMAGE_FORMAT_RG) reference = greyAndAlpha(reference);
        EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + image.dataSize), reference) << c.name;
        // Bottom row first gives the same rows in reverse.
        ImageData flipped;
        ASSERT_TRUE(ImageUtil::loadImage(png.c_str(), 1, flipped)) << c.name;
        // Dividing by the height gives the bytes per row for any format: the 16-bit RGB image has
        // 702 bytes in 9 rows, so 78 each. The first row of the flipped image is then compared
        // with the last row here, at offset 8 × 78 = 624.
        const uint32_t row = image.dataSize / image.height;
        EXPECT_EQ(0, std::memcmp(flipped.data, image.data + (image.height - 1) * row, row)) << c.name;
    }
}

TEST_F(PictureTest, PngTransparencyBecomesAnAlphaChannel) {
    // Palette of three colours, the second one half transparent; grey with 77 transparent.
    const std::vector<uint8_t> indices = {0, 1, 2, 1, 0, 2};
    // Two transparency entries serve three colours; PNG treats the colours beyond the list as
    // opaque. Index 1 thus becomes {40, 50, 60, 128} and index 2 becomes {70, 80, 90, 255}.
    const std::vector<uint8_t> palettePng =
        handMadePng(3, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 128}, indices);
    const std::vector<uint8_t> greys = {77, 5, 200, 77, 77, 9};
    // For grey images the transparency chunk holds one 16-bit value, high byte first, so {0, 77}
    // names grey 77. The first row 77, 5, 200 becomes {77, 0}, {5, 255}, {200, 255}.
    const std::vector<uint8_t> greyPng = handMadePng(3, 2, 0, {}, {0, 77}, greys);
    struct Case {
        const char* name;
        // A reference, not a copy: the two PNG vectors above have to outlive the table.
        const std::vector<uint8_t>& bytes;
        uint32_t format;
        const char* map;
    };
    const Case cases[] = {{"palette", palettePng, IMAGE_FORMAT_RGBA, "rgba"},
                          {"grey", greyPng, IMAGE_FORMAT_RG, "rgba"}};
    for (const Case& c : cases) {
        const std::string png = dir_ / (std::string(c.name) + ".png");
        writeBytes(png, c.bytes);
        // The hand-made file is checked before the loader sees it, so a mistake in the chunk code
        // above is reported here and not as a loader failure.
        ASSERT_EQ(runCommand("pngcheck " + quoted(png)).status, 0) << c.name;
        ImageData image;
        ASSERT_TRUE(ImageUtil::loadImage(png.c_str(), 0, image)) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        const std::string raw = dir_ / "reference.raw";
        magick(quoted(png) + " -depth 8 rgba:" + quoted(raw));
        std::vector<uint8_t> reference = readBytes(raw);
        if (c.format == IMAGE_FORMAT_RG) reference = greyAndAlpha(reference);
        EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + image.dataSize), reference) << c.name;
    }
}

// Random pixels are saved in six layouts, and the file is then examined from three sides: pngcheck
// judges its structure, a byte search finds the text chunk, and ImageMagick reads the pixels back
// for an exact comparison.
TEST_F(PictureTest, WrittenPngsPassPngcheckAndCarryTheTextChunksFirst) {
    std::mt19937 rng(11);
    struct Case {
        uint32_t format, channels, type;
        const char* map;
    };
    const Case cases[] = {{IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE, "gray"},
                          {IMAGE_FORMAT_RGB, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE, "rgb"},
                          {IMAGE_FORMAT_BGR, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE, "bgr"},
                          {IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, "rgba"},
                          {IMAGE_FORMAT_BGRA, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, "bgra"},
                          {IMAGE_FORMAT_RGB, 3, IMAGE_DATA_TYPE_UNSIGNED_SHORT, "rgb"}};
    for (const Case& c : cases) {
        ImageData image;
        image.width = 11, image.height = 7, image.channels = c.channels, image.format = c.format,
        image.dataType = c.type;
        // One byte per sample, or two for the 16-bit case: 11 × 7 × 1 = 77 bytes for grey and 11 ×
        // 7 × 3 × 2 = 462 for 16-bit RGB.
        image.dataSize = 11 * 7 * c.channels * (c.type == IMAGE_DATA_TYPE_UNSIGNED_SHORT ? 2 : 1);
        image.data = new uint8_t[image.dataSize];
        for (uint32_t i = 0; i < image.dataSize; ++i) image.data[i] = uint8_t(rng());
        const std::string png = dir_ / "written.png";
        ASSERT_TRUE(ImageUtil::saveImage(png.c_str(), image));
        const CommandResult check = runCommand("pngcheck -v " + quoted(png));
        EXPECT_EQ(check.status, 0) << check.output;
        // With -v pngcheck lists the chunks in file order, so positions in its output show the
        // order in the file. An absent label gives npos, the largest size_t, and if any of the
        // three text labels is absent the chain of comparisons below fails.
        const size_t generated = check.output.find("Generated by");
        const size_t author = check.output.find("Author's name");
        const size_t comments = check.output.find("Author's comments");
        const size_t data = check.output.find("IDAT");
        EXPECT_TRUE(generated < author && author < comments && comments < data) << check.output;
        const std::vector<uint8_t> bytes = readBytes(png);
        const std::string text(bytes.begin(), bytes.end());
        // The explicit length of 24 is needed because PNG separates keyword and text by a zero
        // byte: 4 type bytes, 12 keyword bytes, the zero and 7 text bytes. Without it the literal
        // would end at the zero and the text after it would go unchecked.
        EXPECT_NE(text.find(std::string("tEXtGenerated by\0Corvane", 24)), std::string::npos);
        const std::string raw = dir_ / "back.raw";
        // The channel map names the order in memory, so BGR and BGRA images come back in their own
        // order and need no swapping. For 16-bit samples the low byte is requested first, as in
        // image.data.
        magick(quoted(png) + (c.type == IMAGE_DATA_TYPE_UNSIGNED_SHORT ? " -depth 16 -endian LSB " : " -depth 8 ") +
               c.map + ":" + quoted(raw));
        EXPECT_EQ(readBytes(raw), std::vector<uint8_t>(image.data, image.data + image.dataSize)) << c.map;
    }
}

// Equality to the byte leaves no tolerance: the loader has to agree with djpeg in the inverse
// transform, the chroma upsampling and the colour conversion, for baseline and progressive files
// alike.
TEST_F(PictureTest, JpegPixelsEqualDjpeg) {
    struct Case {
        const char* name;
        const char* make;
        uint32_t format;
        const char* djpeg;
    };
    const Case cases[] = {{"grey", "-colorspace gray -quality 85", IMAGE_FORMAT_R, "-grayscale -pnm"},
                          {"rgb", "-quality 90 -sampling-factor 2x2", IMAGE_FORMAT_RGB, "-pnm"},
                          {"progressive-grey", "-colorspace gray -interlace JPEG", IMAGE_FORMAT_R, "-grayscale -pnm"},
                          {"progressive-rgb", "-interlace JPEG -quality 75", IMAGE_FORMAT_RGB, "-pnm"}};
    const std::string source = dir_ / "source.png";
    // Neither side is a multiple of a JPEG block. With 2x2 sampling the coding units are 16 × 16
    // pixels, and 37 = 2 × 16 + 5 while 23 = 16 + 7, so the right and bottom units are cut.
    magick("-size 37x23 plasma:fractal -seed 9 " + quoted(source));
    for (const Case& c : cases) {
        const std::string jpg = dir_ / (std::string(c.name) + ".jpg");
        magick(quoted(source) + " " + c.make + " " + quoted(jpg));
        ImageData image;
        ASSERT_TRUE(ImageUtil::loadImage(jpg.c_str(), 0, image)) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        // djpeg's PNM: a text header of three lines, then the samples.
        const std::string pnm = dir_ / "reference.pnm";
        ASSERT_EQ(runCommand(std::string("djpeg ") + c.djpeg + " -outfile " + quoted(pnm) + " " + quoted(jpg)).status,
                  0);
        std::vector<uint8_t> reference = readBytes(pnm);
        int lines = 0;
        // Ends just behind the third newline. For the colour image the header "P6", "37 23", "255"
        // takes 3 + 6 + 4 = 13 bytes, and 37 × 23 × 3 = 2553 sample bytes remain. The size bound
        // in the loop ends the search if the file is too short.
        size_t at = 0;
        while (lines < 3 && at < reference.size()) lines += reference[at++] == '\n';
        reference.erase(reference.begin(), reference.begin() + long(at));
        EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + image.dataSize), reference) << c.name;

        // Cut inside the image data: refused, the process goes on.
        std::vector<uint8_t> bytes = readBytes(jpg);
        bytes.resize(bytes.size() * 2 / 3);
        writeBytes(dir_ / "cut.jpg", bytes);
        ImageData cut;
        EXPECT_FALSE(ImageUtil::loadImage((dir_ / "cut.jpg").c_str(), 0, cut)) << c.name;
        // A refused file must not leave a partly decoded buffer behind in the caller's image.
        EXPECT_EQ(cut.data, nullptr);
    }
    // Damaged data after the header: refused or decoded with warnings, never the end of the process.
    std::vector<uint8_t> bytes = readBytes(dir_ / "rgb.jpg");
    // Uses rgb.jpg from the loop above. Multiplying by 7 and adding 3 changes each byte it
    // touches, since the difference 6b + 3 is odd and so never a multiple of 256; 10, for example,
    // becomes 73. The bound keeps the last two bytes, the end marker, intact.
    for (size_t i = 400; i < bytes.size() - 2; i += 37) bytes[i] = uint8_t(bytes[i] * 7 + 3);
    writeBytes(dir_ / "damaged.jpg", bytes);
    ImageData damaged;
    (void)ImageUtil::loadImage((dir_ / "damaged.jpg").c_str(), 0, damaged);
    // A CMYK JPEG keeps its four components. (ImageMagick writes it with an Adobe marker and no
    // JFIF one, which the detection does not take for JPEG: the reader is called directly.)
    magick(quoted(source) + " -colorspace cmyk " + quoted(dir_ / "cmyk.jpg"));
    const std::vector<uint8_t> cmykBytes = readBytes(dir_ / "cmyk.jpg");
    ImageData cmyk;
    ASSERT_TRUE(ImageUtil::readJPEG("cmyk.jpg", cmykBytes.data(), cmykBytes.size(), 0, cmyk));
    // RGBA here only says that there are four channels per pixel.
    EXPECT_EQ(cmyk.format, uint32_t(IMAGE_FORMAT_RGBA));
}

// Each image is saved, then read by our loader and by djpeg. The loader is given the orientation
// used for saving, so its rows return in the order of the original buffer and can also be compared
// with the pixels before compression.
TEST_F(PictureTest, WrittenJpegsDecodeInDjpegAsOurReaderReadsThem) {
    std::mt19937 rng(13);
    for (const uint32_t channels : {1u, 3u}) {
        for (const uint32_t orientation : {0u, 1u}) {
            ImageData image;
            image.width = 29, image.height = 17, image.channels = channels;
            image.format = channels == 1 ? IMAGE_FORMAT_R : IMAGE_FORMAT_RGB;
            image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
            image.orientation = orientation;
            image.dataSize = 29 * 17 * channels;
            image.data = new uint8_t[image.dataSize];
            // A ramp with a little noise, at most 96 + 7 = 103, so the sum never wraps in a byte.
            // The jump back to 0 every 97 samples adds some sharp edges.
            for (uint32_t i = 0; i < image.dataSize; ++i) image.data[i] = uint8_t(i % 97 + rng() % 8);
            // Copied before saving, because an encoder that flipped rows or swapped channels in
            // place could not be noticed afterwards.
            const std::vector<uint8_t> before(image.data, image.data + image.dataSize);
            const std::string jpg = dir_ / "written.jpg";
            ASSERT_TRUE(ImageUtil::saveImage(jpg.c_str(), image));
            EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + image.dataSize), before)
                << "the caller's image is unchanged";
            ImageData ours;
            ASSERT_TRUE(ImageUtil::loadImage(jpg.c_str(), orientation, ours));
            const std::string pnm = dir_ / "written.pnm";
            ASSERT_EQ(runCommand(std::string("djpeg ") + (channels == 1 ? "-grayscale " : "") + "-pnm -outfile " +
                                 quoted(pnm) + " " + quoted(jpg))
                          .status,
                      0);
            std::vector<uint8_t> reference = readBytes(pnm);
            int lines = 0;
            size_t at = 0;
            while (lines < 3 && at < reference.size()) lines += reference[at++] == '\n';
            reference.erase(reference.begin(), reference.begin() + long(at));
            if (orientation == 1) {
                // djpeg delivers the top row first. With orientation 1 our loader returns the
                // bottom row first, so the reference is turned over to match.
                ImageUtil::flipVertically(reference.data(), uint32_t(reference.size()), 29, 17, 1, image.format,
                                          nullptr, false);
            }
            EXPECT_EQ(std::vector<uint8_t>(ours.data, ours.data + ours.dataSize), reference);
            // Quality 100 with unit quantisation: a grey image comes back within rounding.
            if (channels == 1) {
                // Tracks the largest difference in either direction. This check is limited to
                // grey, where no colour conversion adds its own rounding to that of the transform.
                int worst = 0;
                for (size_t i = 0; i < before.size(); ++i)
                    worst = std::max(worst, std::abs(int(ours.data[i]) - int(before[i])));
                EXPECT_LE(worst, 2);
            }
        }
    }
    ImageData wide;
    // 2 × 2 pixels of one 16-bit channel are 8 bytes. The save has to refuse them and log the
    // reason as its last error.
    wide.width = wide.height = 2, wide.channels = 1, wide.format = IMAGE_FORMAT_R;
    wide.dataType = IMAGE_DATA_TYPE_UNSIGNED_SHORT, wide.dataSize = 8, wide.data = new uint8_t[8]();
    EXPECT_FALSE(ImageUtil::saveImage((dir_ / "wide.jpg").c_str(), wide));
    EXPECT_EQ(log_.errors.back(), "Error: Can't save 16-bit image as jpeg.\n");
}

// The bytes are copied into real floats instead of being read through a cast pointer. dataSize has
// to be a multiple of 4, since all of it is copied into dataSize / 4 elements.
std::vector<float> floatsOf(const ImageData& image) {
    std::vector<float> out(image.dataSize / 4);
    std::memcpy(out.data(), image.data, image.dataSize);
    return out;
}

TEST_F(PictureTest, RadianceAgainstImageMagick) {
    // Our reader on ImageMagick's files: flat (width 4) and run-length (width 16).
    for (const int width : {4, 16}) {
        const std::string hdr = dir_ / ("im" + std::to_string(width) + ".hdr");
        magick("-size " + std::to_string(width) + "x5 plasma:fractal -seed 5 -define quantum:format=floating-point " +
               quoted(hdr));
        ImageData ours;
        ASSERT_TRUE(ImageUtil::loadImage(hdr.c_str(), 0, ours)) << width;
        const std::string raw = dir_ / "im.raw";
        // ImageMagick takes Radiance pixels as linear light: relabelled, its raw output is the stored values.
        magick(quoted(hdr) +
               " -set colorspace sRGB -define quantum:format=floating-point -depth 32 -endian LSB rgb:" + quoted(raw));
        const std::vector<uint8_t> bytes = readBytes(raw);
        // Stops on a size mismatch, as the loop below indexes both arrays with one counter. Three
        // 4-byte channels in 5 rows make 240 bytes at width 4 and 960 at width 16.
        ASSERT_EQ(bytes.size(), ours.dataSize) << width;
        std::vector<float> reference(bytes.size() / 4);
        std::memcpy(reference.data(), bytes.data(), bytes.size());
        const std::vector<float> mine = floatsOf(ours);
        for (size_t i = 0; i < mine.size(); ++i) {
            // RGBE keeps 8 bits of mantissa against the pixel's largest channel.
            EXPECT_NEAR(mine[i], reference[i], 1.0f / 128) << width << " " << i;
        }
    }
    // ImageMagick on our files.
    for (const uint32_t width : {4u, 16u}) {
        ImageData image;
        image.width = width, image.height = 3, image.channels = 3, image.format = IMAGE_FORMAT_RGB;
        image.dataType = IMAGE_DATA_TYPE_SIGNED_FLOAT, image.dataSize = width * 3 * 12;
        image.data = new uint8_t[image.dataSize];
        float* f = reinterpret_cast<float*>(image.data);
        // Three rows of three channels give width × 9 floats. The values stay between 0 and 1:
        // index 0 gives 0.25, index 7 gives 0.7 and index 21 gives 1.0.
        for (uint32_t i = 0; i < width * 9; ++i)
            f[i] = i % 5 == 0 ? 0.25f : float(i % 11) / 10.0f;  // runs and literals
        const std::string hdr = dir_ / "ours.hdr";
        ASSERT_TRUE(ImageUtil::saveImage(hdr.c_str(), image));
        const std::vector<uint8_t> bytes = readBytes(hdr);
        const std::string header =
            "#?RADIANCE\n#Made with Corvane Engine\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X " + std::to_string(width) + "\n";
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + long(header.size())), header);
        // Two bytes of value 2 open a run-length row, a form Radiance defines for widths from 8
        // upwards. At width 4 the first byte is instead the red mantissa of the first pixel, 128
        // for 0.25, so the test must give true at 16 and false at 4.
        EXPECT_EQ(bytes[header.size()] == 2 && bytes[header.size() + 1] == 2, width == 16) << width;
        const std::string raw = dir_ / "ours.raw";
        magick(quoted(hdr) +
               " -set colorspace sRGB -define quantum:format=floating-point -depth 32 -endian LSB rgb:" + quoted(raw));
        const std::vector<uint8_t> back = readBytes(raw);
        ASSERT_EQ(back.size(), image.dataSize);
        std::vector<float> reference(back.size() / 4);
        std::memcpy(reference.data(), back.data(), back.size());
        for (size_t i = 0; i < reference.size(); ++i) EXPECT_NEAR(reference[i], f[i], 1.0f / 128) << width << " " << i;
    }
}

TEST_F(PictureTest, RadiancePixelsAndHostileHeaders) {
    // The length of 8 keeps the zero bytes in the pixel data. A channel is mantissa × 2^(exponent
    // − 136): with exponent 129, 128 gives 1.0 and 64 gives 0.5. The second pixel has exponent 0,
    // which means black whatever its mantissas are.
    const std::string flat =
        std::string("#?RADIANCE\n\n-Y 1 +X 2\n") + std::string("\x80\x40\x00\x81\x10\x20\x30\x00", 8);
    writeBytes(dir_ / "p.hdr", std::vector<uint8_t>(flat.begin(), flat.end()));
    ImageData image;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "p.hdr").c_str(), 0, image));
    EXPECT_EQ(floatsOf(image), (std::vector<float>{1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}));
    ImageData one;
    one.width = 1, one.height = 1, one.channels = 3, one.format = IMAGE_FORMAT_RGB,
    one.dataType = IMAGE_DATA_TYPE_SIGNED_FLOAT;
    one.dataSize = 12, one.data = new uint8_t[12];
    const float pixel[3] = {1.0f, 0.5f, 0.0f};
    std::memcpy(one.data, pixel, 12);
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "one.hdr").c_str(), one));
    const std::vector<uint8_t> written = readBytes(dir_ / "one.hdr");
    // The reverse of the decoding above: the largest channel 1.0 is 0.5 × 2^1, so the exponent
    // byte is 1 + 128 = 129 and the mantissas are 0.5 × 256 = 128 and 0.25 × 256 = 64. Taking the
    // last four bytes avoids depending on the header's length.
    EXPECT_EQ(std::vector<uint8_t>(written.end() - 4, written.end()), (std::vector<uint8_t>{128, 64, 0, 129}));
    // Negative and NaN channels hold no light: they store 0 next to the pixel's largest channel.
    const struct {
        // The largest channel is chosen by value, not by magnitude: next to −1e30 the exponent
        // still comes from 0.5. In the NaN row 1.0 sets the exponent to 129, and 0.25 is stored as
        // 0.125 × 256 = 32.
        float pixel[3];
        std::vector<uint8_t> rgbe;
    } clamped[] = {
        {{1.0f, -0.5f, -2.0f}, {128, 0, 0, 129}},
        {{-1e30f, 0.25f, 0.5f}, {0, 64, 128, 128}},
        {{1.0f, std::nanf(""), 0.25f}, {128, 0, 32, 129}},
    };
    for (const auto& c : clamped) {
        std::memcpy(one.data, c.pixel, 12);
        ASSERT_TRUE(ImageUtil::saveImage((dir_ / "one.hdr").c_str(), one));
        const std::vector<uint8_t> bytes = readBytes(dir_ / "one.hdr");
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), c.rgbe) << c.pixel[0] << " " << c.pixel[1];
    }

    // The first entry has the 16 bytes that four flat pixels need, so only its +Y can cause the
    // refusal. The 3000 × 3000 header asks for 108,000,000 bytes of floats with 4 bytes of data
    // behind it.
    const std::string lying[] = {
        "#?RADIANCE\n\n+Y 2 +X 2\n12345678abcdefgh",      // +Y is not a resolution line we read
        "#?RADIANCE\n\n-Y 32767 +X 32767\n1234",          // claims 12 GB
        "#?RADIANCE\n\n-Y 3000 +X 3000\n1234",            // far more pixels than bytes
        "#?RADIANCE\n\n-Y 2 +X 2\n1234",                  // flat pixels stop at the end of the data
        "#?RADIANCE\n\n-Y 1 +X 8\n\x02\x02\x00\x08\x88",  // run code past the data
        "#?RADIANCE\n\n-Y 1 +X 8\n\x02\x02\x00\x09",      // wrong row width
    };
    for (const std::string& text : lying) {
        writeBytes(dir_ / "l.hdr", std::vector<uint8_t>(text.begin(), text.end()));
        ImageData refused;
        EXPECT_FALSE(ImageUtil::loadImage((dir_ / "l.hdr").c_str(), 0, refused)) << text;
        EXPECT_EQ(refused.data, nullptr);
    }
}

}  // namespace
