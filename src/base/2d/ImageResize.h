#pragma once
// Bilinear resampling of 8-bit interleaved pixels with 12-bit fixed-point weights; the shell
// scales its interface bitmaps with it.

#include <cstdint>

namespace ImageUtil {
// Rows tightly packed (width × channels bytes) in both buffers; the destination holds
// destinationWidth × destinationHeight × channels bytes and is fully written. A source without
// pixels gives a black destination.
void resizeBilinear(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t channels,
                    uint8_t* destination, uint32_t destinationWidth, uint32_t destinationHeight);
}  // namespace ImageUtil
