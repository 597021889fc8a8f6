#pragma once
// The one walk over the 4 × 4 blocks of a level: blocks row by row in storage order, each with
// its pixel position and the columns and rows it covers (fewer than 4 at the right and bottom
// edge).

#include <cstdint>

namespace ImageUtil {

// Blocks across a row of width pixels (partial blocks included).
constexpr uint32_t blocksAcross(uint32_t pixels) { return pixels / 4 + (pixels % 4 != 0); }

// fn(x, y, columns, rows) once per block, in storage order.
template <class Fn>
inline void forEachBlock(uint32_t width, uint32_t height, Fn&& fn) {
    for (uint32_t y = 0; y < height; y += 4) {
        const uint32_t rows = height - y < 4 ? height - y : 4;
        for (uint32_t x = 0; x < width; x += 4) {
            fn(x, y, width - x < 4 ? width - x : 4, rows);
        }
    }
}

}  // namespace ImageUtil
