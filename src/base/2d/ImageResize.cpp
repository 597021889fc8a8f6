/*
 * Scales 8-bit images with any number of interleaved channels by bilinear filtering in integer
 * arithmetic. For each output pixel, sampleAt turns a fixed-point source position into two
 * neighbouring samples and a weight per axis, and the four pixels are blended. Rows are tightly
 * packed in both buffers.
 */
#include "base/2d/ImageResize.h"

#include <algorithm>
#include <cstring>

namespace ImageUtil {
namespace {
struct Sample {
    uint64_t first;
    uint64_t second;
    uint64_t fraction;  // 12 bits
};

// A 48-bit fixed-point position to its two samples and the weight of the second; half a pixel
// to the left, clamped at the first and last sample.
Sample sampleAt(uint64_t position, uint32_t size) {
    uint64_t p = position >> 36;
    // Dropping 36 bits left 12 fraction bits, so 2048 is half a pixel.
    uint64_t q = p > 2048 ? p - 2048 : 0;
    // At the last sample both indices coincide, so the fraction no longer matters.
    uint64_t index = std::min<uint64_t>(q >> 12, size - 1);
    return {index, std::min<uint64_t>(index + 1, size - 1), q & 4095};
}
}  // namespace

void resizeBilinear(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t channels,
                    uint8_t* destination, uint32_t destinationWidth, uint32_t destinationHeight) {
    if (destinationHeight == 0 || destinationWidth == 0 || channels == 0) return;
    if (sourceWidth == 0 || sourceHeight == 0) {
        std::memset(destination, 0, uint64_t(destinationWidth) * destinationHeight * channels);
        return;
    }
    // Shifting by 48 leaves 16 bits for whole pixels, so source sizes up to 65535 fit.
    const uint64_t xStep = (uint64_t(sourceWidth) << 48) / destinationWidth;
    const uint64_t yStep = (uint64_t(sourceHeight) << 48) / destinationHeight;
    const uint64_t rowBytes = uint64_t(sourceWidth) * channels;
    uint64_t y = yStep / 2 - 1;
    uint8_t* out = destination;
    for (uint32_t row = 0; row < destinationHeight; ++row, y += yStep) {
        Sample sy = sampleAt(y, sourceHeight);
        const uint8_t* row0 = source + sy.first * rowBytes;
        const uint8_t* row1 = source + sy.second * rowBytes;
        // Starts at the centre of the first output pixel. Going from 4 to 2 pixels, the first
        // position gives samples 0 and 1 with fraction 2047, the next 2 and 3.
        uint64_t x = xStep / 2 - 1;
        for (uint32_t column = 0; column < destinationWidth; ++column, x += xStep) {
            Sample sx = sampleAt(x, sourceWidth);
            const uint64_t w00 = (4096 - sx.fraction) * (4096 - sy.fraction);
            const uint64_t w10 = sx.fraction * (4096 - sy.fraction);
            const uint64_t w01 = (4096 - sx.fraction) * sy.fraction;
            const uint64_t w11 = sx.fraction * sy.fraction;
            const uint8_t* p00 = row0 + sx.first * channels;
            const uint8_t* p10 = row0 + sx.second * channels;
            const uint8_t* p01 = row1 + sx.first * channels;
            const uint8_t* p11 = row1 + sx.second * channels;
            for (uint32_t c = 0; c < channels; ++c) {
                // The weights add up to 4096 × 4096 = 2^24; adding 2^23 before the shift rounds to
                // nearest, and the result cannot exceed 255.
                uint64_t sum = w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
                *out++ = static_cast<uint8_t>((sum + (uint64_t(1) << 23)) >> 24);
            }
        }
    }
}
}  // namespace ImageUtil
