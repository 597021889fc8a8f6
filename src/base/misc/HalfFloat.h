#pragma once
// Conversions between single-precision floats and IEEE 754 half-precision bit patterns.
// floatToHalf truncates the mantissa (no rounding) and flushes values below the smallest half
// denormal to +0; halfToFloat is exact.

#include <cstdint>

uint16_t floatToHalf(float value);
float halfToFloat(uint16_t half);
