/*
 * Describes the pixel formats in a table, works out memory sizes and converts pixels to 8-bit
 * RGBA. convertPixelFormat copies PF_BYTE_RGBA32 as it is; other formats go to convertToRGBA32,
 * which sends per-pixel formats to convertRun and the rest to convertBlocks. With several threads,
 * runInBands cuts block-compressed images into bands of whole block rows, each written to its own
 * part of the destination, so no locks are needed. The format lists of these functions have to
 * agree with each other.
 */
#include "base/2d/PixelFormat.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/2d/ASTCDecoder.h"
#include "base/2d/BC7.h"
#include "base/2d/BCDecoder.h"
#include "base/2d/ImageData.h"
#include "base/Log.h"
#include "base/Thread.h"
#include "base/misc/HalfFloat.h"

#define PFI(name, bytes, flags, ch) \
    { #name, bytes, flags, ch }

// Indexed directly by the format value, so the rows must stand in the order of the enumeration; a
// row out of place gives lookups the wrong size and flags. The second column is 0 where a pixel
// has no size of its own: for PF_UNKNOWN and for the block-compressed formats, whose size
// getMemorySize derives from blocks.
const PixelFormatInfo pixelFormatInfo[PF_COUNT] = {
    PFI(PF_UNKNOWN, 0, 0x000, 0),
    PFI(PF_BYTE_R8, 1, 0x240, 1),
    PFI(PF_BYTE_RG16, 2, 0x300, 2),
    PFI(PF_BYTE_RGB24, 3, 0x140, 3),
    PFI(PF_BYTE_BGR24, 3, 0x140, 3),
    PFI(PF_BYTE_RGBA32, 4, 0x341, 4),
    PFI(PF_BYTE_BGRA32, 4, 0x341, 4),
    PFI(PF_SHORT_R16, 2, 0x341, 1),
    PFI(PF_BC1, 0, 0x302, 3),
    PFI(PF_BC1_A, 0, 0x303, 4),
    PFI(PF_BC2, 0, 0x303, 4),
    PFI(PF_BC3, 0, 0x303, 4),
    PFI(PF_BC4, 0, 0x202, 1),
    PFI(PF_BC4S, 0, 0x282, 1),
    PFI(PF_BC5, 0, 0x202, 2),
    PFI(PF_BC5S, 0, 0x282, 2),
    PFI(PF_BC6, 0, 0x206, 4),
    PFI(PF_BC6S, 0, 0x086, 4),
    PFI(PF_BC7, 0, 0x302, 3),
    PFI(PF_BC7_A, 0, 0x303, 4),
    PFI(PF_FLOAT_R16, 2, 0x204, 1),
    PFI(PF_FLOAT_RGBA64, 8, 0x205, 4),
    PFI(PF_FLOAT_R11G11B10, 4, 0x244, 3),
    PFI(PF_FLOAT_R32, 4, 0x204, 1),
    PFI(PF_FLOAT_RG32, 4, 0x204, 2),
    PFI(PF_FLOAT_RG64, 8, 0x204, 2),
    PFI(PF_FLOAT_RGB96, 12, 0x004, 3),
    PFI(PF_FLOAT_RGBA128, 16, 0x205, 4),
    PFI(PF_DEPTH16, 2, 0x220, 1),
    PFI(PF_DEPTH24, 4, 0x220, 1),
    PFI(PF_DEPTH32, 4, 0x220, 1),
    PFI(PF_A1R5G5B5, 2, 0x241, 4),
    PFI(PF_R10G10B10A2, 4, 0x241, 4),
    PFI(PF_BYTE_R8_UINT, 1, 0x440, 1),
    PFI(PF_BYTE_RG16_UINT, 2, 0x440, 2),
    PFI(PF_BYTE_RGBA32_UINT, 4, 0x441, 4),
    PFI(PF_SHORT_R16_UINT, 2, 0x048, 1),
    PFI(PF_SHORT_RG32_UINT, 4, 0x048, 2),
    PFI(PF_SHORT_RGB48_UINT, 6, 0x048, 3),
    PFI(PF_SHORT_RGBA64_UINT, 8, 0x009, 4),
    PFI(PF_INT_R32_SINT, 4, 0x090, 1),
    PFI(PF_INT_R32_UINT, 4, 0x010, 1),
    PFI(PF_INT_RG64_SINT, 8, 0x090, 2),
    PFI(PF_INT_RG64_UINT, 8, 0x010, 2),
    PFI(PF_INT_RGBA128_SINT, 16, 0x091, 4),
    PFI(PF_INT_RGBA128_UINT, 16, 0x011, 4),
    PFI(PF_PVRTC1_2BPP_RGB, 0, 0x302, 3),
    PFI(PF_PVRTC1_2BPP_RGBA, 0, 0x303, 4),
    PFI(PF_PVRTC1_4BPP_RGB, 0, 0x302, 3),
    PFI(PF_PVRTC1_4BPP_RGBA, 0, 0x303, 4),
    PFI(PF_EAC_R, 0, 0x302, 1),
    PFI(PF_EAC_R_S, 0, 0x282, 1),
    PFI(PF_EAC_RG, 0, 0x302, 2),
    PFI(PF_EAC_RG_S, 0, 0x282, 2),
    PFI(PF_ETC2_RGB, 0, 0x302, 3),
    PFI(PF_ETC2_RGBA, 0, 0x303, 4),
    PFI(PF_R5G5B5A1, 2, 0x241, 4),
    PFI(PF_R5G6B5, 2, 0x240, 3),
    PFI(PF_R4G4B4A4, 2, 0x241, 4),
    PFI(PF_ASTC4x4, 0, 0x302, 3),
    PFI(PF_ASTC5x4, 0, 0x302, 3),
    PFI(PF_ASTC5x5, 0, 0x302, 3),
    PFI(PF_ASTC6x5, 0, 0x302, 3),
    PFI(PF_ASTC6x6, 0, 0x302, 3),
    PFI(PF_ASTC8x6, 0, 0x302, 3),
    PFI(PF_ASTC10x5, 0, 0x302, 3),
    PFI(PF_ASTC10x6, 0, 0x302, 3),
    PFI(PF_ASTC8x8, 0, 0x302, 3),
    PFI(PF_ASTC10x8, 0, 0x302, 3),
    PFI(PF_ASTC10x10, 0, 0x302, 3),
    PFI(PF_ASTC12x10, 0, 0x302, 3),
    PFI(PF_ASTC12x12, 0, 0x302, 3),
    PFI(PF_ASTC4x4_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC5x4_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC5x5_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC6x5_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC6x6_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC8x6_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC10x5_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC10x6_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC8x8_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC10x8_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC10x10_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC12x10_ALPHA, 0, 0x303, 4),
    PFI(PF_ASTC12x12_ALPHA, 0, 0x303, 4),
};

#undef PFI

namespace PixelFormatUtil {

// Relies on each group of 13 ASTC formats being consecutive and in the order of dims: PF_ASTC6x6
// lies 4 after PF_ASTC4x4 and so gets {6, 6}. For other formats it returns false and leaves both
// outputs untouched, so callers also use it as the test for ASTC.
bool getASTCFootprint(uint32_t format, uint32_t& blockWidth, uint32_t& blockHeight) {
    static const uint8_t dims[13][2] = {{4, 4},  {5, 4}, {5, 5},  {6, 5},   {6, 6},   {8, 6},  {10, 5},
                                        {10, 6}, {8, 8}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    uint32_t index;
    if (format >= PF_ASTC4x4 && format <= PF_ASTC12x12) {
        index = format - PF_ASTC4x4;
    } else if (format >= PF_ASTC4x4_ALPHA && format <= PF_ASTC12x12_ALPHA) {
        index = format - PF_ASTC4x4_ALPHA;
    } else {
        return false;
    }
    blockWidth = dims[index][0];
    blockHeight = dims[index][1];
    return true;
}

// Bytes of an image without padding between rows; partial blocks at the edges count as whole ones.
// With a height of 1 it gives the length of one row of pixels or blocks, which is how
// convertPixelFormat uses it. The arithmetic is 32-bit, so the caller has to keep the result below
// 4 GiB.
uint32_t getMemorySize(uint32_t width, uint32_t height, uint32_t format) {
    if (format >= PF_COUNT) {
        IMAGE_ASSERT_FAILED("PixelFormatUtil::getMemorySize: invalid compressed pixel format");
        return 0;
    }
    const PixelFormatInfo& info = pixelFormatInfo[format];
    if (!(info.flags & PFF_COMPRESSED)) {
        return width * info.bytesPerPixel * height;
    }
    // Rounded up to whole 4 × 4 blocks: 10 × 10 pixels make 3 × 3 blocks, so PF_BC1 takes 9 × 8 =
    // 72 bytes and PF_BC3 144.
    const uint32_t bx = (width + 3) / 4;
    const uint32_t by = (height + 3) / 4;
    uint32_t bw = 0, bh = 0;
    switch (format) {
        case PF_BC1:
        case PF_BC1_A:
        case PF_BC4:
        case PF_BC4S:
        case PF_EAC_R:
        case PF_EAC_R_S:
        case PF_ETC2_RGB: return 8 * bx * by;
        case PF_BC2:
        case PF_BC3:
        case PF_BC5:
        case PF_BC5S:
        case PF_BC6:
        case PF_BC6S:
        case PF_BC7:
        case PF_BC7_A:
        case PF_EAC_RG:
        case PF_EAC_RG_S:
        case PF_ETC2_RGBA: return 16 * bx * by;
        case PF_PVRTC1_2BPP_RGB:
        case PF_PVRTC1_2BPP_RGBA: {
            // A block covers 8 × 4 pixels in 8 bytes, so a block row takes as many bytes as the
            // width rounded up to 8: 20 × 8 pixels give 24 × 2 = 48. Both PVRTC cases have a floor
            // of 32 bytes, to which 8 × 8 pixels with their 16 are raised.
            const uint32_t v = ((width + 7) & ~7u) * by;
            return v < 32 ? 32 : v;
        }
        case PF_PVRTC1_4BPP_RGB:
        case PF_PVRTC1_4BPP_RGBA: {
            const uint32_t v = 8 * bx * by;
            return v < 32 ? 32 : v;
        }
        default:
            if (getASTCFootprint(format, bw, bh)) {
                return 16 * ((width + bw - 1) / bw) * ((height + bh - 1) / bh);
            }
            IMAGE_ASSERT_FAILED("PixelFormatUtil::getMemorySize: invalid compressed pixel format");
            return 0;
    }
}

namespace {

// Low 8 bits of f × 255 truncated toward zero. Values outside the int range give 0, as the
// processor's truncating conversion would (its "integer indefinite" has zero low bits).
inline uint8_t floatByte(float f) {
    // No clamping: 0.5 gives 127 and 1.0 gives 255, but 2.0 gives 510, whose low byte is 254. The
    // range test is negated so that NaN, which fails both comparisons, also ends at 0; converting
    // it to an integer would be undefined.
    const float v = f * 255.0f;
    if (!(v > -2147483648.0f && v < 2147483648.0f)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
}

// Divides by 257 and rounds to nearest without a division: 65535 gives 255, 128 still gives 0 and
// 129 gives 1. The largest intermediate value, 16,744,320, fits in 32 bits.
inline uint8_t shortByte(uint16_t u) { return static_cast<uint8_t>((uint32_t(u) * 255u + 32895u) >> 16); }

// Copies with memcpy because the source bytes need not be aligned for the type; the same holds for
// loadFloat. Values are read in the processor's byte order.
inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline float loadFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

inline float loadHalf(const uint8_t* p) { return halfToFloat(load16(p)); }

// One run of `count` pixels of a per-pixel format; false when the format has no conversion.
bool convertRun(const uint8_t* s, uint32_t format, uint8_t* d, uint64_t count) {
    // Colour channels that the source lacks become 0 and a missing alpha 255. The two buffers must
    // not be the same: for PF_BYTE_BGRA32, for one, d[0] is written before s[0] is read for d[2].
    // count is 64-bit since convertToRGBA32 may pass a whole image as one run.
    switch (format) {
        case PF_BYTE_R8:
            for (uint64_t i = 0; i < count; ++i, s += 1, d += 4) {
                d[0] = s[0], d[1] = 0, d[2] = 0, d[3] = 255;
            }
            return true;
        case PF_BYTE_RG16:
            for (uint64_t i = 0; i < count; ++i, s += 2, d += 4) {
                d[0] = s[0], d[1] = s[1], d[2] = 0, d[3] = 255;
            }
            return true;
        case PF_BYTE_RGB24:
            for (uint64_t i = 0; i < count; ++i, s += 3, d += 4) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            }
            return true;
        case PF_BYTE_BGR24:
            for (uint64_t i = 0; i < count; ++i, s += 3, d += 4) {
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
            }
            return true;
        case PF_BYTE_BGRA32:
            for (uint64_t i = 0; i < count; ++i, s += 4, d += 4) {
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
            }
            return true;
        case PF_FLOAT_R16:
            for (uint64_t i = 0; i < count; ++i, s += 2, d += 4) {
                d[0] = floatByte(loadHalf(s)), d[1] = 0, d[2] = 0, d[3] = 255;
            }
            return true;
        case PF_FLOAT_RGBA64:
            for (uint64_t i = 0; i < count; ++i, s += 8, d += 4) {
                for (int c = 0; c < 4; ++c) {
                    d[c] = floatByte(loadHalf(s + 2 * c));
                }
            }
            return true;
        case PF_FLOAT_R32:
            for (uint64_t i = 0; i < count; ++i, s += 4, d += 4) {
                d[0] = floatByte(loadFloat(s)), d[1] = 0, d[2] = 0, d[3] = 255;
            }
            return true;
        case PF_FLOAT_RG64:
            for (uint64_t i = 0; i < count; ++i, s += 8, d += 4) {
                d[0] = floatByte(loadFloat(s)), d[1] = floatByte(loadFloat(s + 4)), d[2] = 0, d[3] = 255;
            }
            return true;
        case PF_FLOAT_RGB96:
            for (uint64_t i = 0; i < count; ++i, s += 12, d += 4) {
                for (int c = 0; c < 3; ++c) {
                    d[c] = floatByte(loadFloat(s + 4 * c));
                }
                d[3] = 255;
            }
            return true;
        case PF_FLOAT_RGBA128:
            for (uint64_t i = 0; i < count; ++i, s += 16, d += 4) {
                for (int c = 0; c < 4; ++c) {
                    d[c] = floatByte(loadFloat(s + 4 * c));
                }
            }
            return true;
        case PF_SHORT_R16_UINT:
            for (uint64_t i = 0; i < count; ++i, s += 2, d += 4) {
                d[0] = shortByte(load16(s)), d[1] = 0, d[2] = 0, d[3] = 255;
            }
            return true;
        case PF_SHORT_RG32_UINT:
            for (uint64_t i = 0; i < count; ++i, s += 4, d += 4) {
                d[0] = shortByte(load16(s)), d[1] = shortByte(load16(s + 2)), d[2] = 0, d[3] = 255;
            }
            return true;
        case PF_SHORT_RGB48_UINT:
            for (uint64_t i = 0; i < count; ++i, s += 6, d += 4) {
                for (int c = 0; c < 3; ++c) {
                    d[c] = shortByte(load16(s + 2 * c));
                }
                d[3] = 255;
            }
            return true;
        case PF_SHORT_RGBA64_UINT:
            for (uint64_t i = 0; i < count; ++i, s += 8, d += 4) {
                for (int c = 0; c < 4; ++c) {
                    d[c] = shortByte(load16(s + 2 * c));
                }
            }
            return true;
        default: return false;
    }
}

// Must name the same formats as convertRun. One missing here would go to convertBlocks and be
// refused; one missing there would still be reported as converted by the row loop of
// convertToRGBA32, which does not look at the result.
bool isPerPixelConversion(uint32_t format) {
    switch (format) {
        case PF_BYTE_R8:
        case PF_BYTE_RG16:
        case PF_BYTE_RGB24:
        case PF_BYTE_BGR24:
        case PF_BYTE_BGRA32:
        case PF_FLOAT_R16:
        case PF_FLOAT_RGBA64:
        case PF_FLOAT_R32:
        case PF_FLOAT_RG64:
        case PF_FLOAT_RGB96:
        case PF_FLOAT_RGBA128:
        case PF_SHORT_R16_UINT:
        case PF_SHORT_RG32_UINT:
        case PF_SHORT_RGB48_UINT:
        case PF_SHORT_RGBA64_UINT: return true;
        default: return false;
    }
}

// Decodes one block of a BC format into a 4 × 4 tile.
template <uint32_t Format>
inline void decodeTile(const uint8_t* block, uint8_t* tile) {
    switch (Format) {
        case PF_BC1: decodeBC1Block(block, tile, true); return;
        case PF_BC1_A: decodeBC1Block(block, tile, false); return;
        // BC2 and BC3 keep alpha in the first 8 bytes of the block and colour in the last 8. The
        // colour is decoded first, and the alpha then goes into the tile it filled.
        case PF_BC2:
            decodeBC1Block(block + 8, tile, true);
            decodeBC2AlphaBlock(block, tile);
            return;
        case PF_BC3:
            decodeBC1Block(block + 8, tile, true);
            decodeBC4Block(block, tile, 3);
            return;
        case PF_BC4: decodeBC4Block(block, tile, 4); return;
        case PF_BC5:
            decodeBC4Block(block + 8, tile, 4);
            decodeBC4Block(block, tile, 0);
            return;
        case PF_BC7: decodeBC7Block(block, tile); return;
        default: break;
    }
}

// Walks the rows of 4 × 4 blocks of one of the BC formats above.
template <uint32_t Format>
void convertBlockRows(const uint8_t* source, uint32_t sourceRowBytes, uint8_t* destination,
                      uint32_t destinationRowBytes, uint32_t width, uint32_t height, uint32_t blockBytes) {
    constexpr uint32_t bw = 4, bh = 4;
    alignas(16) uint8_t tile[64] = {};
    for (uint32_t y = 0; y < height; y += bh) {
        const uint8_t* block = source + uint64_t(y / bh) * sourceRowBytes;
        uint8_t* rowOut = destination + uint64_t(y) * destinationRowBytes;
        const uint32_t rows = height - y < bh ? height - y : bh;
        for (uint32_t x = 0; x < width; x += bw, block += blockBytes) {
            // For these formats a whole block is decoded straight into the destination. All 4 × 4
            // pixels must lie inside the image for that; otherwise the decoder would write past
            // the row or past the last row.
            if constexpr (Format == PF_BC1 || Format == PF_BC1_A || Format == PF_BC2 || Format == PF_BC3) {
                if (rows == 4 && width - x >= 4) {
                    uint8_t* out = rowOut + uint64_t(x) * 4;
                    if constexpr (Format == PF_BC2) {
                        decodeBC2BlockRows(block, out, destinationRowBytes);
                    } else if constexpr (Format == PF_BC3) {
                        decodeBC3BlockRows(block, out, destinationRowBytes);
                    } else {
                        decodeBC1BlockRows(block, Format == PF_BC1, out, destinationRowBytes);
                    }
                    continue;
                }
            }
            decodeTile<Format>(block, tile);
            uint8_t* out = rowOut + uint64_t(x) * 4;
            if (rows == 4 && width - x >= 4) {
                // Whole 4 × 4 tile: fixed-size copies.
                std::memcpy(out, tile, 16);
                std::memcpy(out + destinationRowBytes, tile + 16, 16);
                std::memcpy(out + 2 * uint64_t(destinationRowBytes), tile + 32, 16);
                std::memcpy(out + 3 * uint64_t(destinationRowBytes), tile + 48, 16);
                continue;
            }
            // Edge blocks: only the part inside the image is copied. At a width of 10 the third
            // block starts at x = 8 and gives 2 columns, 8 bytes per row, while the tile has 16
            // bytes per row.
            const uint32_t columns = width - x < bw ? width - x : bw;
            for (uint32_t r = 0; r < rows; ++r) {
                std::memcpy(out + uint64_t(r) * destinationRowBytes, tile + r * bw * 4, columns * 4);
            }
        }
    }
}

// Picks the instance of convertBlockRows and the block size in bytes, which has to match the one
// in getMemorySize. For a format it cannot decode it returns false with nothing written.
bool convertBlocks(const uint8_t* source, uint32_t sourceRowBytes, uint32_t format, uint8_t* destination,
                   uint32_t destinationRowBytes, uint32_t width, uint32_t height) {
    const uint8_t* s = source;
    uint8_t* d = destination;
    const uint32_t sr = sourceRowBytes, dr = destinationRowBytes, w = width, h = height;
    switch (format) {
        case PF_BC1: convertBlockRows<PF_BC1>(s, sr, d, dr, w, h, 8); return true;
        case PF_BC1_A: convertBlockRows<PF_BC1_A>(s, sr, d, dr, w, h, 8); return true;
        case PF_BC2: convertBlockRows<PF_BC2>(s, sr, d, dr, w, h, 16); return true;
        case PF_BC3: convertBlockRows<PF_BC3>(s, sr, d, dr, w, h, 16); return true;
        case PF_BC4: convertBlockRows<PF_BC4>(s, sr, d, dr, w, h, 8); return true;
        case PF_BC5: convertBlockRows<PF_BC5>(s, sr, d, dr, w, h, 16); return true;
        // A BC7 block itself says whether it carries alpha, so both formats share one decoder.
        case PF_BC7:
        case PF_BC7_A: convertBlockRows<PF_BC7>(s, sr, d, dr, w, h, 16); return true;
        default: {
            uint32_t bw = 0, bh = 0;
            if (!getASTCFootprint(format, bw, bh)) {
                return false;
            }
            // A row of blocks at a time through the library; one message per refused block.
            const uint32_t blocksPerRow = (w + bw - 1) / bw;
            for (uint32_t y = 0; y < h; y += bh) {
                const uint32_t rows = h - y < bh ? h - y : bh;
                const uint32_t failures = decodeASTCBlockRow(s + uint64_t(y / bh) * sr, blocksPerRow, bw, bh,
                                                             d + uint64_t(y) * dr, dr, w, rows);
                for (uint32_t i = 0; i < failures; ++i) {
                    LOG_ERROR("Error: Failed to decompress ASTC texture (astc-codec returned error)");
                }
            }
            // Refused blocks do not make the conversion fail; false is kept for formats that
            // cannot be converted at all.
            return true;
        }
    }
}

}  // namespace

// For block formats sourceRowBytes is the length of one row of blocks, not of pixels. Returns
// false if the format has no conversion; PF_BYTE_RGBA32 is among those, as convertPixelFormat
// copies it before it gets here.
bool convertToRGBA32(const uint8_t* source, uint32_t sourceRowBytes, uint32_t sourceFormat, uint8_t* destination,
                     uint32_t destinationRowBytes, uint32_t width, uint32_t height) {
    if (isPerPixelConversion(sourceFormat)) {
        if (sourceRowBytes == destinationRowBytes) {
            return convertRun(source, sourceFormat, destination, uint64_t(width) * height);
        }
        for (uint32_t y = 0; y < height; ++y) {
            convertRun(source + uint64_t(y) * sourceRowBytes, sourceFormat,
                       destination + uint64_t(y) * destinationRowBytes, width);
        }
        return true;
    }
    return convertBlocks(source, sourceRowBytes, sourceFormat, destination, destinationRowBytes, width, height);
}

namespace {

// Block height of a block-compressed format whose conversion works band by band; 0 otherwise.
uint32_t bandBlockHeight(uint32_t format) {
    // Has to hold just what convertBlocks can decode. A format listed beyond that would fail
    // unseen, since convertPixelFormat drops the result of each band; one left out is still
    // converted, but on a single thread.
    switch (format) {
        case PF_BC1:
        case PF_BC1_A:
        case PF_BC2:
        case PF_BC3:
        case PF_BC4:
        case PF_BC5:
        case PF_BC7:
        case PF_BC7_A: return 4;
        default: {
            uint32_t bw = 0, bh = 0;
            return getASTCFootprint(format, bw, bh) ? bh : 0;
        }
    }
}

struct Band {
    // Points to the caller's function, which must stay alive until runInBands has joined the
    // threads.
    const std::function<void(uint32_t, uint32_t)>* work;
    // Both count pixel rows, not block rows.
    uint32_t firstRow, rows;
    Thread thread;
};

void runBand(void* userData, std::atomic<uint8_t>*) {
    Band& b = *static_cast<Band*>(userData);
    (*b.work)(b.firstRow, b.rows);
}

}  // namespace

// With more than one band, work is called from several threads at once. The ranges do not overlap
// and together cover all rows, so it must write only what belongs to its own rows. Returns when
// the bands are done. A single band runs on the calling thread without starting another.
void runInBands(uint32_t height, uint32_t blockHeight, unsigned threads,
                const std::function<void(uint32_t firstRow, uint32_t rows)>& work) {
    if (height == 0) return;
    blockHeight = std::max(blockHeight, 1u);
    const uint32_t blockRows = (height + blockHeight - 1) / blockHeight;
    const unsigned bands = std::max(1u, std::min<unsigned>(threads, blockRows));
    if (bands == 1) {
        work(0, height);
        return;
    }
    std::vector<std::unique_ptr<Band>> parts;
    // Rounded up so that the bands cover all block rows, which can make fewer bands than planned:
    // 9 block rows for 8 threads give 2 per band and thus 5 bands. With 1000 rows, blocks of 4 and
    // 16 threads, the last band starts at row 960 and has 40 rows instead of 64.
    const uint32_t perBand = (blockRows + bands - 1) / bands;
    for (uint32_t first = 0; first < blockRows; first += perBand) {
        const uint32_t y = first * blockHeight;
        auto band = std::make_unique<Band>();
        band->work = &work;
        band->firstRow = y;
        band->rows = std::min(height - y, perBand * blockHeight);
        parts.push_back(std::move(band));
    }
    // The calling thread takes the first band itself.
    for (size_t i = 1; i < parts.size(); ++i)
        parts[i]->thread.start(&runBand, parts[i].get(), "Image decode", Thread::priorityUnchanged, 0);
    runBand(parts[0].get(), nullptr);
    // The threads use the bands, the work function and the caller's buffers until they are joined,
    // so none of these may be released earlier.
    for (size_t i = 1; i < parts.size(); ++i) parts[i]->thread.join();
}

void convertPixelFormat(const uint8_t* source, uint32_t sourceFormat, uint8_t* destination, uint32_t width,
                        uint32_t height) {
    // Images from 1,048,576 pixels up, 1024 × 1024 for one, may use several threads.
    // hardware_concurrency returns 0 if the number is not known, which clamp raises to 1; 16 is
    // the upper end.
    const bool large = uint64_t(width) * height >= (1u << 20);
    convertPixelFormat(source, sourceFormat, destination, width, height,
                       large ? std::clamp(std::thread::hardware_concurrency(), 1u, 16u) : 1u);
}

// destination has to hold width × height × 4 bytes. A format without a conversion leaves it
// untouched and is only logged, so the caller does not learn of it from the call.
void convertPixelFormat(const uint8_t* source, uint32_t sourceFormat, uint8_t* destination, uint32_t width,
                        uint32_t height, unsigned threads) {
    const uint32_t sourceRowBytes = getMemorySize(width, 1, sourceFormat);
    const uint32_t destinationRowBytes = width * 4;
    if (sourceFormat == PF_BYTE_RGBA32) {
        std::memcpy(destination, source, uint64_t(width) * height * 4);
        return;
    }
    // Bands of whole block rows, one per thread; every band decodes exactly what the single pass
    // would, so the bytes do not depend on the thread count.
    const uint32_t blockHeight = bandBlockHeight(sourceFormat);
    const uint32_t blockRows = blockHeight ? (height + blockHeight - 1) / blockHeight : 0;
    // Only more than one band takes the threaded path, so a thread count of 0 falls back to the
    // single pass, as do per-pixel formats, whose bandBlockHeight is 0.
    const unsigned bands = blockRows ? std::min<unsigned>(threads, blockRows) : 1;
    if (bands > 1) {
        // y is a multiple of blockHeight, so the division is exact and finds the start of the
        // band's first block row. In the last band rows may end inside a block, which is clipped
        // as in a single pass.
        const std::function<void(uint32_t, uint32_t)> convert = [&](uint32_t y, uint32_t rows) {
            (void)convertToRGBA32(source + uint64_t(y / blockHeight) * sourceRowBytes, sourceRowBytes, sourceFormat,
                                  destination + uint64_t(y) * destinationRowBytes, destinationRowBytes, width, rows);
        };
        runInBands(height, blockHeight, bands, convert);
        return;
    }
    if (!convertToRGBA32(source, sourceRowBytes, sourceFormat, destination, destinationRowBytes, width, height)) {
        LOG_MESSAGE("PixelFormatUtil::convertPixelFormat: conversion from %s to %s  currently not supported\n",
                    sourceFormat < PF_COUNT ? pixelFormatInfo[sourceFormat].name : "PF_UNKNOWN",
                    pixelFormatInfo[PF_BYTE_RGBA32].name);
    }
}

}  // namespace PixelFormatUtil
