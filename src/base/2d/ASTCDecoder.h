#pragma once
// One ASTC block (2D, LDR profile, linear) to blockWidth × blockHeight RGBA8 pixels. False for
// an error block in the LDR profile (also HDR endpoints and HDR void-extent blocks), in which
// case pixels is left untouched. Thread-safe.

#include <cstdint>

bool decodeASTCBlock(uint8_t* pixels, const uint8_t* block, uint32_t blockWidth, uint32_t blockHeight);

// A row of `count` blocks lying side by side, decoded into `rows` (at most
// blockHeight) rows of `width` (at most count × blockWidth) RGBA8 pixels at outPitch bytes a
// row. Refused blocks come out transparent black; returns how many there were.
uint32_t decodeASTCBlockRow(const uint8_t* blocks, uint32_t count, uint32_t blockWidth, uint32_t blockHeight,
                            uint8_t* out, uint32_t outPitch, uint32_t width, uint32_t rows);
