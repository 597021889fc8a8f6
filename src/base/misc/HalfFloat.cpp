/*
 * Converts between float and half by shifting the exponent and mantissa fields and correcting the
 * exponent bias (127 against 15), with a branch for each range of exponents.
 */
#include "base/misc/HalfFloat.h"

#include <cstring>

namespace {
inline uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
}  // namespace

uint16_t floatToHalf(float value) {
    const uint32_t bits = bitsOf(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t e = (bits >> 23) & 0xFFu;
    const uint32_t m = bits & 0x7FFFFFu;
    if (e == 255) {
        if (m != 0) {
            // A payload held only in the low 13 bits would shift out to 0 and read as infinity, so
            // bit 0 is set to keep it a NaN.
            return static_cast<uint16_t>(sign | 0x7C00u | (m >> 13) | (m < 8192 ? 1u : 0u));
        }
        return static_cast<uint16_t>(sign | 0x7C00u);
    }
    if (e >= 113 && e <= 142) {
        // Adding 16 to the exponent equals subtracting 112 modulo 32: 1.0f gives 0x1FC00 + 0x4000
        // = 0x23C00, masked to 0x3C00.
        return static_cast<uint16_t>(sign | (((bits >> 13) + 0x4000u) & 0x7FFFu));
    }
    if (e > 142) {
        return static_cast<uint16_t>(sign | 0x7C00u);
    }
    if (e >= 102) {
        // Half denormals count in steps of 2^-24: for e = 103 and m = 0, 0x800000 >> 10 >> 13 is
        // 1.
        return static_cast<uint16_t>(sign | (((m | 0x800000u) >> (113 - e)) >> 13));
    }
    return 0;
}

float halfToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t t = static_cast<uint32_t>(half & 0x7FFFu) << 13;
    if (exponent == 31) {
        return floatOf((t + 0x70000000u) | sign);
    }
    if (exponent != 0) {
        // Adds 112 to the exponent: 0x3C00 becomes 0x07800000 + 0x38000000 = 0x3F800000, which is
        // 1.0f.
        return floatOf((t + 0x38000000u) | sign);
    }
    // Denormal: build 1.m * 2^-14 and take 2^-14 away, which is exact.
    const float f = floatOf(t + 0x38800000u) - floatOf(0x38800000u);
    return floatOf(bitsOf(f) | sign);
}
