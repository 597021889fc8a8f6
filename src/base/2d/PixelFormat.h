#pragma once
// The GPU pixel formats, their table, and the conversion of any supported format to 8-bit RGBA.

#include <cstdint>
#include <functional>

enum PixelFormat : uint32_t {
    PF_UNKNOWN = 0,
    PF_BYTE_R8,
    PF_BYTE_RG16,
    PF_BYTE_RGB24,
    PF_BYTE_BGR24,
    PF_BYTE_RGBA32,
    PF_BYTE_BGRA32,
    PF_SHORT_R16,
    PF_BC1,
    PF_BC1_A,
    PF_BC2,
    PF_BC3,
    PF_BC4,
    PF_BC4S,
    PF_BC5,
    PF_BC5S,
    PF_BC6,
    PF_BC6S,
    PF_BC7,
    PF_BC7_A,
    PF_FLOAT_R16,
    PF_FLOAT_RGBA64,
    PF_FLOAT_R11G11B10,
    PF_FLOAT_R32,
    PF_FLOAT_RG32,
    PF_FLOAT_RG64,
    PF_FLOAT_RGB96,
    PF_FLOAT_RGBA128,
    PF_DEPTH16,
    PF_DEPTH24,
    PF_DEPTH32,
    PF_A1R5G5B5,
    PF_R10G10B10A2,
    PF_BYTE_R8_UINT,
    PF_BYTE_RG16_UINT,
    PF_BYTE_RGBA32_UINT,
    PF_SHORT_R16_UINT,
    PF_SHORT_RG32_UINT,
    PF_SHORT_RGB48_UINT,
    PF_SHORT_RGBA64_UINT,
    PF_INT_R32_SINT,
    PF_INT_R32_UINT,
    PF_INT_RG64_SINT,
    PF_INT_RG64_UINT,
    PF_INT_RGBA128_SINT,
    PF_INT_RGBA128_UINT,
    PF_PVRTC1_2BPP_RGB,
    PF_PVRTC1_2BPP_RGBA,
    PF_PVRTC1_4BPP_RGB,
    PF_PVRTC1_4BPP_RGBA,
    PF_EAC_R,
    PF_EAC_R_S,
    PF_EAC_RG,
    PF_EAC_RG_S,
    PF_ETC2_RGB,
    PF_ETC2_RGBA,
    PF_R5G5B5A1,
    PF_R5G6B5,
    PF_R4G4B4A4,
    PF_ASTC4x4,
    PF_ASTC5x4,
    PF_ASTC5x5,
    PF_ASTC6x5,
    PF_ASTC6x6,
    PF_ASTC8x6,
    PF_ASTC10x5,
    PF_ASTC10x6,
    PF_ASTC8x8,
    PF_ASTC10x8,
    PF_ASTC10x10,
    PF_ASTC12x10,
    PF_ASTC12x12,
    PF_ASTC4x4_ALPHA,
    PF_ASTC5x4_ALPHA,
    PF_ASTC5x5_ALPHA,
    PF_ASTC6x5_ALPHA,
    PF_ASTC6x6_ALPHA,
    PF_ASTC8x6_ALPHA,
    PF_ASTC10x5_ALPHA,
    PF_ASTC10x6_ALPHA,
    PF_ASTC8x8_ALPHA,
    PF_ASTC10x8_ALPHA,
    PF_ASTC10x10_ALPHA,
    PF_ASTC12x10_ALPHA,
    PF_ASTC12x12_ALPHA,
    PF_COUNT
};

// Flag bits of PixelFormatInfo.
enum : uint32_t {
    PFF_ALPHA = 0x1,
    PFF_COMPRESSED = 0x2,
    PFF_FLOAT = 0x4,
    PFF_INT16 = 0x8,
    PFF_INT32 = 0x10,
    PFF_DEPTH = 0x20,
    PFF_SIGNED = 0x80,
    PFF_INT8 = 0x400,
};

struct PixelFormatInfo {
    const char* name;
    uint32_t bytesPerPixel;  // 0 for block formats
    uint32_t flags;
    uint32_t channels;
};

extern const PixelFormatInfo pixelFormatInfo[PF_COUNT];

namespace PixelFormatUtil {
// Bytes of width × height pixels (with height 1: one row, or one row of blocks). 0 with an
// assertion message for a block format without a size rule.
uint32_t getMemorySize(uint32_t width, uint32_t height, uint32_t format);

// Writes width × height PF_BYTE_RGBA32 pixels into destination (width × height × 4 bytes).
// An unsupported source format is logged and leaves destination untouched. Block-compressed
// images of a million pixels or more are decoded in bands of block rows on the machine's cores.
void convertPixelFormat(const uint8_t* source, uint32_t sourceFormat, uint8_t* destination, uint32_t width,
                        uint32_t height);
// The same on at most `threads` threads (1: the calling thread alone); the bytes are the same.
void convertPixelFormat(const uint8_t* source, uint32_t sourceFormat, uint8_t* destination, uint32_t width,
                        uint32_t height, unsigned threads);

// Runs work(firstRow, rows) over bands of whole block rows (blockHeight rows each, 1 for pixel
// formats) on up to `threads` threads; the calling thread takes the first band. Returns when all
// bands are done.
void runInBands(uint32_t height, uint32_t blockHeight, unsigned threads,
                const std::function<void(uint32_t firstRow, uint32_t rows)>& work);

// The conversion with explicit row sizes; false when there is no conversion for the format.
bool convertToRGBA32(const uint8_t* source, uint32_t sourceRowBytes, uint32_t sourceFormat, uint8_t* destination,
                     uint32_t destinationRowBytes, uint32_t width, uint32_t height);

// Footprint of an ASTC pixel format (with or without _ALPHA); false for other formats.
bool getASTCFootprint(uint32_t format, uint32_t& blockWidth, uint32_t& blockHeight);
}  // namespace PixelFormatUtil
