#pragma once
// BC6H and BC7 block decoding, the BC7 block fields, the BC7 encoder (modes 6 and 1) and the
// in-place vertical flip of BC7 blocks.

#include <cstdint>

struct BC7BlockFields {
    uint8_t mode = 0;  // 0..7; above 7 marks a reserved block
    uint8_t partition = 0;
    uint8_t rotation = 0;
    uint8_t indexSelection = 0;
    uint8_t endpoints[6][4] = {};  // raw stored values, before p-bit and widening
    uint8_t pBits[6] = {};
    uint8_t indices[16] = {};
    uint8_t secondaryIndices[16] = {};
};

// False for a reserved block (byte 0 zero), with fields.mode set above 7.
bool unpackBC7Block(const uint8_t* block, BC7BlockFields& fields);
// Exact inverse of unpackBC7Block; fields must fit their widths, anchors below half range.
void packBC7Block(uint8_t* block, const BC7BlockFields& fields);
// 16 RGBA8 pixels (64 bytes). Reserved blocks give transparent black.
void decodeBC7Block(const uint8_t* block, uint8_t* out);
// 16 pixels of 4 floats; with flipRows, row r is written at row 3 - r.
void decodeBC7BlockFloat(const uint8_t* block, float* out, bool flipRows);

// 16 pixels of 4 floats (alpha 1). isSigned selects BC6H signed (PF_BC6S).
void decodeBC6HBlock(const uint8_t* block, bool isSigned, float* out);
// Half-float RGBA images (8 bytes a pixel) of a whole level.
void decodeBC6HImageHalf(const uint8_t* blocks, uint32_t width, uint32_t height, uint16_t* out);
void decodeBC6HSImageHalf(const uint8_t* blocks, uint32_t width, uint32_t height, uint16_t* out);
void decodeBC7ImageHalf(const uint8_t* blocks, uint32_t width, uint32_t height, uint16_t* out);

// Encodes 16 RGBA8 pixels (64 bytes, row by row) as a mode 6 or mode 1 block. Thread-safe.
void encodeBC7Block(const uint8_t* pixels, uint8_t* block);

// Mirrors a block vertically in place (it decodes to the same pixels with rows 3, 2, 1, 0).
// Blocks whose shape has no usable mirror are decoded, flipped and encoded again, and lossFlag
// is set to 1; otherwise lossFlag is left as it was.
void flipBC7Block(uint8_t* block, uint8_t& lossFlag);
