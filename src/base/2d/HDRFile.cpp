/*
 * Decodes Radiance HDR pictures from memory into float RGB images and encodes such images back to
 * a File. Reading finds the size line, then takes the rows in turn, flat or run-length coded, and
 * turns each four-byte pixel into three floats; writing goes the opposite way. Both directions use
 * run-length rows for widths from 8 to 32767, so these limits have to stay equal. The ImageData is
 * filled only after the last row has decoded, so a damaged file leaves it as it was.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/2d/ImageFile.h"
#include "base/2d/ImageFileIO.h"
#include "base/Log.h"
#include "base/io/File.h"

namespace ImageUtil {
namespace {

// Offset of text in bytes[from, count), or count when absent.
uint64_t find(const uint8_t* bytes, uint64_t count, uint64_t from, const char* text) {
    const uint64_t length = std::strlen(text);
    for (uint64_t i = from; i + length <= count; ++i) {
        if (std::memcmp(bytes + i, text, length) == 0) return i;
    }
    return count;
}

// Decimal digits at position; position ends after them.
uint64_t readNumber(const uint8_t* bytes, uint64_t count, uint64_t& position) {
    uint64_t value = 0;
    while (position < count && bytes[position] >= '0' && bytes[position] <= '9') {
        // Growth stops once value reaches 2^40, so a long digit string cannot wrap it, while
        // position still moves past the digits. No digits at all gives 0, which decodeHdr refuses.
        if (value < (1ull << 40)) value = value * 10 + (bytes[position] - '0');
        ++position;
    }
    return value;
}

void rgbeToFloat(const uint8_t* rgbe, float* out) {
    if (rgbe[3] == 0) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // The exponent byte has a bias of 128, and 8 more make the colour byte a fraction of 256.
    // Bytes 128, 64, 0, 129 give a factor of 2^-7 and so 1.0, 0.5 and 0.0.
    const float f = std::ldexp(1.0f, int(rgbe[3]) - 136);
    out[0] = rgbe[0] * f;
    out[1] = rgbe[1] * f;
    out[2] = rgbe[2] * f;
}

void floatToRgbe(const float* rgb, uint8_t* out) {
    float m = rgb[0];
    if (rgb[1] > m) m = rgb[1];
    if (rgb[2] > m) m = rgb[2];
    // The negated test also catches a NaN maximum, which m < 1e-32f would let through. rgbeToFloat
    // reads the zero exponent byte back as black.
    if (!(m >= 1e-32f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int exponent = 0;
    const float mantissa = std::frexp(m, &exponent);
    // The mantissa lies in [0.5, 1), so v is the power of two that brings the largest channel into
    // [128, 256). For m = 1.0 the mantissa is 0.5 and the exponent 1, so v is 128 and the bytes
    // stored are 128 and 129.
    const float v = mantissa * 256.0f / m;
    // RGBE holds no negative light: below 0 (and NaN) stores 0; the largest channel stays below 256.
    for (int c = 0; c < 3; ++c) {
        const float scaled = rgb[c] * v;
        out[c] = scaled > 0.0f ? uint8_t(std::min(scaled, 255.0f)) : 0;
    }
    out[3] = uint8_t(exponent + 128);
}

// Run-length rows expand at most 64:1 per component byte and floats take 3 bytes per RGBE
// byte; a header claiming more than that is refused before allocating.
constexpr uint64_t maxHdrExpansion = 256;

// Components are stored one after another in the row and are interleaved here. The caller must
// pass position <= count, since the subtraction is unsigned, and room for width * 4 bytes. After
// false, row and position may be partly advanced.
bool readRunLengthRow(const uint8_t* bytes, uint64_t count, uint64_t& position, uint32_t width, uint8_t* row) {
    if (count - position < 4 || bytes[position] != 2 || bytes[position + 1] != 2 ||
        bytes[position + 2] != ((width >> 8) & 0x7F) || (bytes[position + 2] & 0x80) ||
        bytes[position + 3] != (width & 0xFF)) {
        return false;
    }
    position += 4;
    for (uint32_t component = 0; component < 4; ++component) {
        uint32_t x = 0;
        while (x < width) {
            if (position >= count) return false;
            uint32_t code = bytes[position++];
            if (code > 128) {
                // Codes 129 to 255 repeat the next byte 1 to 127 times: 132, 7 writes four sevens.
                // A run may not cross into the next component.
                code -= 128;
                if (code > width - x || position >= count) return false;
                const uint8_t value = bytes[position++];
                for (uint32_t i = 0; i < code; ++i) row[4 * (x + i) + component] = value;
            } else {
                if (code == 0 || code > width - x || count - position < code) return false;
                for (uint32_t i = 0; i < code; ++i) row[4 * (x + i) + component] = bytes[position + i];
                position += code;
            }
            x += code;
        }
    }
    return true;
}

// The public RGBE encoder's run finder: runs of 4 or more equal bytes (at most 127), short runs
// of 2 or 3 written as runs only when they are all that stands before the next long run.
void encodeComponent(const uint8_t* data, uint32_t count, std::vector<uint8_t>& out) {
    constexpr uint32_t minRun = 4;
    uint32_t current = 0;
    while (current < count) {
        uint32_t runStart = current;
        uint32_t runCount = 0, oldRunCount = 0;
        while (runCount < minRun && runStart < count) {
            runStart += runCount;
            oldRunCount = runCount;
            runCount = 1;
            while (runStart + runCount < count && runCount < 127 && data[runStart] == data[runStart + runCount]) {
                ++runCount;
            }
        }
        // This holds when the pending bytes are one single short run. For 5 5 7 7 7 7, runStart
        // and oldRunCount are both 2, so 130 5 132 7 is written; for 1 5 5 7 7 7 7 three bytes are
        // pending and go out as the literal 3 1 5 5.
        if (oldRunCount > 1 && oldRunCount == runStart - current) {
            out.push_back(uint8_t(128 + oldRunCount));
            out.push_back(data[current]);
            current = runStart;
        }
        while (current < runStart) {
            uint32_t literal = runStart - current;
            if (literal > 128) literal = 128;
            out.push_back(uint8_t(literal));
            out.insert(out.end(), data + current, data + current + literal);
            current += literal;
        }
        if (runCount >= minRun) {
            out.push_back(uint8_t(128 + runCount));
            out.push_back(data[runStart]);
            current += runCount;
        }
    }
}

bool decodeHdr(const uint8_t* bytes, uint64_t count, uint32_t orientation, ImageData& image) {
    if (!bytes) return false;
    const uint64_t y = find(bytes, count, 0, "-Y ");
    if (y >= count) return false;
    uint64_t position = y + 3;
    const uint64_t height = readNumber(bytes, count, position);
    const uint64_t x = find(bytes, count, position, "+X ");
    if (x >= count) return false;
    position = x + 3;
    const uint64_t width = readNumber(bytes, count, position);
    ++position;  // the line end after the width
    const uint64_t pixels = width * height;
    const uint64_t total = pixels * 12;
    // At best 8 bytes of runs, 2 for each component, give 127 pixels or 1524 bytes of floats. That
    // is about 190 to 1, so well-formed rows stay below the factor of 256.
    if (pixels == 0 || total > maxDecodedBytes || position > count || total / maxHdrExpansion > count) return false;
    const bool flat = width < 8 || width > 32767;
    // Flat data is measured once for the whole picture, because the row loop reads it without a
    // bounds check of its own.
    if (flat && (count - position) / 4 < pixels) return false;

    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[total]);
    if (!data) return false;
    std::vector<uint8_t> row(width * 4);
    float* out = reinterpret_cast<float*>(data.get());
    for (uint64_t r = 0; r < height; ++r) {
        const uint8_t* rgbe = nullptr;
        if (flat) {
            rgbe = bytes + position;
            position += width * 4;
        } else {
            if (!readRunLengthRow(bytes, count, position, uint32_t(width), row.data())) return false;
            rgbe = row.data();
        }
        // The file lists rows from the top down. With orientation 1 and a height of 4, its first
        // row lands in row 3 of the buffer.
        const uint64_t target = orientation == 1 ? height - 1 - r : r;
        for (uint64_t i = 0; i < width; ++i) rgbeToFloat(rgbe + 4 * i, out + (target * width + i) * 3);
    }
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.depth = 1;
    image.arraySize = 1;
    image.lastMip = 0;
    image.channels = 3;
    image.format = IMAGE_FORMAT_RGB;
    image.dataType = IMAGE_DATA_TYPE_SIGNED_FLOAT;
    image.textureType = TEXTURE_TYPE_2D;
    image.orientation = orientation;
    image.dataSize = uint32_t(total);
    image.data = data.release();
    return true;
}

}  // namespace

bool readHDR(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation, ImageData& image) {
    if (decodeHdr(bytes, count, orientation, image)) return true;
    LOG_ERROR("Error: Damaged Radiance HDR file '%s' (its size line or pixel data cannot be read).\n",
              path ? path : "");
    return false;
}

bool encodeHDR(const ImageData& image, File& out) {
    if (image.format != IMAGE_FORMAT_RGB || image.dataType != IMAGE_DATA_TYPE_SIGNED_FLOAT) return false;
    const uint64_t width = image.width, height = image.height;
    if (width == 0 || height == 0 || !image.data || image.dataSize < width * height * 12) return false;
    char header[160];
    const int length = std::snprintf(header, sizeof header,
                                     "#?RADIANCE\n#Made with Corvane Engine\nFORMAT=32-bit_rle_rgbe\n\n-Y %u +X %u\n",
                                     image.height, image.width);
    if (!writeAll(out, header, uint64_t(length))) return false;
    const bool runLength = width >= 8 && width <= 32767;
    const float* pixels = reinterpret_cast<const float*>(image.data);
    std::vector<uint8_t> rgbe(width * 4);
    std::vector<uint8_t> component(width);
    std::vector<uint8_t> encoded;
    for (uint64_t r = 0; r < height; ++r) {
        // Undoes the flip made by decodeHdr, as the -Y size line promises rows from the top down.
        const uint64_t source = image.orientation == 1 ? height - 1 - r : r;
        for (uint64_t i = 0; i < width; ++i) floatToRgbe(pixels + (source * width + i) * 3, rgbe.data() + 4 * i);
        if (!runLength) {
            if (!writeAll(out, rgbe.data(), rgbe.size())) return false;
            continue;
        }
        // The row opens with 2, 2 and the width, high byte first; 1920 gives 7 and 128. The limit
        // of 32767 keeps the top bit of the third byte clear, as readRunLengthRow demands.
        encoded.assign({2, 2, uint8_t(width >> 8), uint8_t(width & 0xFF)});
        for (uint32_t c = 0; c < 4; ++c) {
            for (uint64_t i = 0; i < width; ++i) component[i] = rgbe[4 * i + c];
            encodeComponent(component.data(), uint32_t(width), encoded);
        }
        if (!writeAll(out, encoded.data(), encoded.size())) return false;
    }
    return true;
}

bool writeHDR(const char* path, const ImageData& image) {
    if (!path) return false;
    // A false from encodeHDR, for instance when the image is not float RGB, reaches writeReplacing
    // as the result of the callback.
    return writeReplacing(path, [&](File& file) { return encodeHDR(image, file); });
}

}  // namespace ImageUtil
