/*
 * Mirrors image data top to bottom in place, without decoding compressed blocks. Plain formats
 * only have whole pixel rows exchanged. Block formats take two steps: the rows of blocks trade
 * places, and flipBlock reverses the four texel rows inside each block by moving the per-texel
 * bits while the endpoints stay put. BC7 blocks go to flipBC7Block, with a loss flag that
 * flipVertically carries across all slices and turns into at most one warning.
 */
#include <cstring>
#include <utility>
#include <vector>

#include "base/2d/BC7.h"
#include "base/2d/BlockWalk.h"
#include "base/2d/ImageFile.h"
#include "base/Log.h"

namespace ImageUtil {
namespace {

// Little-endian: the loop starts at byte 5, so p[0] ends up in the lowest 8 bits. store48 is the
// exact inverse.
uint64_t load48(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 5; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void store48(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 6; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// For index data with one byte per texel row: rows 0 and 3 trade places, then 1 and 2.
void reverseFourBytes(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Four 12-bit index rows in 6 bytes, row 0 in the lowest bits.
void reverseTwelveBitRows(uint8_t* p) {
    // A row is 4 texels of 3 bits. Row 0 moves from bits 0-11 to bits 36-47 and row 1 from 12-23
    // to 24-35. The rows straddle bytes, hence the detour through one 48-bit value.
    const uint64_t v = load48(p);
    uint64_t flipped = 0;
    for (int row = 0; row < 4; ++row) flipped |= ((v >> (12 * row)) & 0xFFF) << (12 * (3 - row));
    store48(p, flipped);
}

// Zero marks a format without blocks, which sends flipVertically down its plain-row path.
uint32_t blockBytesOf(uint32_t format) {
    switch (format) {
        case IMAGE_FORMAT_BC1:
        case IMAGE_FORMAT_BC4:
        case IMAGE_FORMAT_BC4S: return 8;
        case IMAGE_FORMAT_BC2:
        case IMAGE_FORMAT_BC3:
        case IMAGE_FORMAT_BC5:
        case IMAGE_FORMAT_BC5S:
        case IMAGE_FORMAT_BC6:
        case IMAGE_FORMAT_BC6S:
        case IMAGE_FORMAT_BC7: return 16;
        default: return 0;
    }
}

void flipBlock(uint32_t format, uint8_t* block, uint8_t& lossFlag) {
    switch (format) {
        // Bytes 0-3 hold the two endpoint colours, which apply to the whole block, so only the
        // index bytes 4-7 move.
        case IMAGE_FORMAT_BC1: reverseFourBytes(block + 4); break;
        case IMAGE_FORMAT_BC2:
            // BC2 stores explicit alpha in 2 bytes per row: bytes 0-1 swap with 6-7, and 2-3 with
            // 4-5. The colour indices follow at byte 12.
            for (int i = 0; i < 2; ++i) {
                std::swap(block[i], block[6 + i]);
                std::swap(block[2 + i], block[4 + i]);
            }
            reverseFourBytes(block + 12);
            break;
        case IMAGE_FORMAT_BC3:
            // The alpha half keeps its two endpoints in bytes 0-1 and its index rows in bytes 2-7;
            // the colour indices are bytes 12-15.
            reverseTwelveBitRows(block + 2);
            reverseFourBytes(block + 12);
            break;
        case IMAGE_FORMAT_BC4:
        case IMAGE_FORMAT_BC4S: reverseTwelveBitRows(block + 2); break;
        case IMAGE_FORMAT_BC5:
        case IMAGE_FORMAT_BC5S:
            // BC5 is two BC4 blocks back to back, so the second set of index rows starts at 8 + 2
            // = 10.
            reverseTwelveBitRows(block + 2);
            reverseTwelveBitRows(block + 10);
            break;
        case IMAGE_FORMAT_BC7: flipBC7Block(block, lossFlag); break;
        default:  // BC6H blocks have no mirror without re-encoding
            break;
    }
}

void flipBlockRow(uint32_t format, uint8_t* row, uint32_t blocks, uint32_t blockBytes, uint8_t& lossFlag) {
    for (uint32_t i = 0; i < blocks; ++i) flipBlock(format, row + uint64_t(i) * blockBytes, lossFlag);
}

}  // namespace

bool isFlippable(uint32_t format) {
    switch (format) {
        case IMAGE_FORMAT_R:
        case IMAGE_FORMAT_RG:
        case IMAGE_FORMAT_RGB:
        case IMAGE_FORMAT_BGR:
        case IMAGE_FORMAT_RGBA:
        case IMAGE_FORMAT_BGRA:
        case IMAGE_FORMAT_R5G6B5:
        case IMAGE_FORMAT_R4G4B4A4:
        case IMAGE_FORMAT_R5G5B5A1:
        case IMAGE_FORMAT_R11G11B10:
        case IMAGE_FORMAT_BC1:
        case IMAGE_FORMAT_BC2:
        case IMAGE_FORMAT_BC3:
        case IMAGE_FORMAT_BC4:
        case IMAGE_FORMAT_BC4S:
        case IMAGE_FORMAT_BC5:
        case IMAGE_FORMAT_BC5S:
        case IMAGE_FORMAT_BC7: return true;
        default: return false;
    }
}

void flipVertically(uint8_t* data, uint32_t size, uint32_t width, uint32_t height, uint32_t slices, uint32_t format,
                    const char* name, bool warn) {
    if (!data || size == 0 || width == 0 || height == 0 || slices == 0) return;
    // size covers all slices of the level, and each slice is turned on its own; slices keep their
    // order.
    const uint32_t sliceBytes = size / slices;
    const uint32_t blockBytes = blockBytesOf(format);
    if (blockBytes == 0) {
        // The row size comes from the data size, not from width and a pixel size, so no per-format
        // table is needed here.
        const uint32_t rowBytes = sliceBytes / height;
        if (rowBytes == 0) return;
        std::vector<uint8_t> temporary(rowBytes);
        for (uint32_t s = 0; s < slices; ++s) {
            uint8_t* slice = data + uint64_t(s) * sliceBytes;
            // With an odd height the middle row is its own mirror and stays: for height 5, rows
            // 0-4 and 1-3 are swapped.
            for (uint32_t j = 0; j < height / 2; ++j) {
                uint8_t* a = slice + uint64_t(j) * rowBytes;
                uint8_t* b = slice + uint64_t(height - 1 - j) * rowBytes;
                std::memcpy(temporary.data(), a, rowBytes);
                std::memcpy(a, b, rowBytes);
                std::memcpy(b, temporary.data(), rowBytes);
            }
        }
        return;
    }

    // A partial right-hand block column mirrors exactly, so block rows are whole rows of blocks.
    const uint32_t blocksPerRow = blocksAcross(width);
    const uint32_t blockRows = height / 4;
    const uint64_t rowBytes = uint64_t(blocksPerRow) * blockBytes;
    // At least one block row is counted, as levels under 4 texels high still occupy one. If the
    // slice is too small for the result, the data is left untouched.
    const uint64_t needed = rowBytes * (blockRows < 1 ? 1 : blockRows);
    if (needed > sliceBytes) return;
    uint8_t lossFlag = 0;
    std::vector<uint8_t> temporary(rowBytes);
    for (uint32_t s = 0; s < slices; ++s) {
        uint8_t* slice = data + uint64_t(s) * sliceBytes;
        // A single row of blocks has no partner to swap with, so only the insides of its blocks
        // are turned.
        if (blockRows < 2) {
            flipBlockRow(format, slice, blocksPerRow, blockBytes, lossFlag);
            continue;
        }
        for (uint32_t i = 0; i < blockRows / 2; ++i) {
            uint8_t* a = slice + i * rowBytes;
            uint8_t* b = slice + (blockRows - 1 - i) * rowBytes;
            // Both rows are mirrored inside before they trade places. Four block rows swap as 0-3
            // and 1-2.
            flipBlockRow(format, a, blocksPerRow, blockBytes, lossFlag);
            flipBlockRow(format, b, blocksPerRow, blockBytes, lossFlag);
            std::memcpy(temporary.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, temporary.data(), rowBytes);
        }
        // The middle block row keeps its place but still has to be mirrored inside: with height 12
        // that is row 1 of 3.
        if (blockRows % 2) flipBlockRow(format, slice + (blockRows / 2) * rowBytes, blocksPerRow, blockBytes, lossFlag);
    }
    if (lossFlag && warn)
        LOG_WARNING("Warning: Texture was flipped with quality loss: %s\n", name ? name : "(no name)");
}

}  // namespace ImageUtil
