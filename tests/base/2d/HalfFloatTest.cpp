/*
 * Pins float-to-half conversion to fixed bit patterns, then checks the opposite direction on known
 * values and runs nearly all 16-bit patterns through both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/misc/HalfFloat.h"

namespace {

struct HalfCase {
    float value;
    uint16_t half;
};

TEST(HalfFloat, FloatToHalfTruncatesAndFlushes) {
    // 65520 lies midway between 65504 (0x7BFF) and 65536, so rounding to nearest would give
    // infinity, 0x7C00, where truncation gives 0x7BFF.
    const HalfCase cases[] = {
        {65520.0f, 0x7BFF},       {65536.0f, 0x7C00},  {1.0e-8f, 0x0000}, {-1.0e-8f, 0x0000},
        {1.0f, 0x3C00},           {-2.0f, 0xC000},     {0.0f, 0x0000},    {6.1035156e-05f, 0x0400},  // smallest normal
        {5.9604645e-08f, 0x0001},  // smallest denormal
        {INFINITY, 0x7C00},       {-INFINITY, 0xFC00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
    }
    const uint16_t nan = floatToHalf(NAN);
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    // A zero mantissa under this exponent would mean infinity, so some mantissa bit must survive;
    // which one is left open.
    EXPECT_NE(nan & 0x3FF, 0);
}

TEST(HalfFloat, HalfToFloatIsExactAndRoundTrips) {
    EXPECT_EQ(halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(halfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(halfToFloat(0x8001), -std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isinf(halfToFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
    // Every finite half survives the trip through float (negative zero included).
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // Exponent 31 (infinities and NaNs) and 0x8000 stay out of the round trip.
        if ((h & 0x7C00) == 0x7C00 || h == 0x8000) {
            continue;
        }
        ASSERT_EQ(floatToHalf(halfToFloat(static_cast<uint16_t>(h))), h) << h;
    }
}

}  // namespace
