#pragma once
// BC1 to BC5 block decoding. Tile decoders write a 4 × 4 RGBA8 tile (64 bytes, rows of 16 bytes);
// image decoders write a tightly packed R8, RG8, RGB8 or RGBA8 level. The two families round
// differently on purpose (see the .cpp).

#include <cstdint>

// Colour half of a BC1/BC2/BC3 block into all 64 bytes of tile. With opaqueBlack the transparent
// entry of the three-colour mode is (0, 0, 0, 255), otherwise (0, 0, 0, 0).
void decodeBC1Block(const uint8_t* block, uint8_t* tile, bool opaqueBlack);
// Alpha half of a BC2 block: writes only the A byte of every pixel.
void decodeBC2AlphaBlock(const uint8_t* block, uint8_t* tile);
// BC4 block into byte `channel` (0..3) of every pixel; channel 4 or more writes grey (v, v, v, 255).
void decodeBC4Block(const uint8_t* block, uint8_t* tile, unsigned channel);

// The same tiles written straight into an RGBA8 image (4 rows of 16 bytes at rowPitch): BC1 (the
// colour half), BC2 and BC3 (whole 16-byte blocks). Equal to the tile decoders' composition.
void decodeBC1BlockRows(const uint8_t* block, bool opaqueBlack, uint8_t* out, uint32_t rowPitch);
void decodeBC2BlockRows(const uint8_t* block, uint8_t* out, uint32_t rowPitch);
void decodeBC3BlockRows(const uint8_t* block, uint8_t* out, uint32_t rowPitch);

void decodeBC1ImageRGB(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
void decodeBC2Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
void decodeBC3Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
void decodeBC4Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
void decodeBC4SImage(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
void decodeBC5Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);
void decodeBC5SImage(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);

// Building blocks of the image decoders. columns and rows are 1 to 4.
void decodeBC1ColorRows(const uint8_t* block, uint32_t columns, uint32_t rows, uint32_t rowPitch, uint8_t* out);
void decodeBC4Channel(const uint8_t* block, uint32_t columns, uint32_t rows, uint8_t* out, uint32_t pixelStep,
                      uint32_t rowPitch);
void decodeBC4SChannel(const uint8_t* block, uint32_t columns, uint32_t rows, uint8_t* out, uint32_t pixelStep,
                       uint32_t rowPitch);
