#pragma once
// One ASTC block (2D, LDR profile, linear) to blockWidth × blockHeight RGBA8 pixels. False for
// an error block in the LDR profile (also HDR endpoints and HDR void-extent blocks), in which
// case pixels is left untouched. Thread-safe.

#include <cstdint>

bool decodeASTCBlock(uint8_t* pixels, const uint8_t* block, uint32_t blockWidth, uint32_t blockHeight);
