/*
 * Checks bilinear resizing of 8-bit images against exact bytes for enlarging, equal sizes,
 * shrinking and an empty source.
 */
#include "base/2d/ImageResize.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ImageResize, StretchesBetweenTheSamples) {
    const uint8_t source[2] = {0, 255};
    uint8_t out[4] = {};
    ImageUtil::resizeBilinear(source, 2, 1, 1, out, 4, 1);
    // Pixel centres map to source positions -0.25, 0.25, 0.75 and 1.25; the ends clamp, and 0.25 *
    // 255 = 63.75 rounds to 64.
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 64, 191, 255}));
}

TEST(ImageResize, EqualSizesReproduceTheSource) {
    std::vector<uint8_t> source(7 * 5 * 3);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> out(source.size());
    ImageUtil::resizeBilinear(source.data(), 7, 5, 3, out.data(), 7, 5);
    EXPECT_EQ(out, source);
}

TEST(ImageResize, ShrinksToOnePixelAndFillsEveryByte) {
    std::vector<uint8_t> source(16 * 16, 200);
    uint8_t out[1] = {0};
    ImageUtil::resizeBilinear(source.data(), 16, 16, 1, out, 1, 1);
    EXPECT_EQ(out[0], 200);
    // A zero-width source must still overwrite every 9 with 0.
    uint8_t empty[4] = {9, 9, 9, 9};
    ImageUtil::resizeBilinear(source.data(), 0, 16, 1, empty, 2, 2);
    EXPECT_EQ(std::vector<int>(empty, empty + 4), (std::vector<int>{0, 0, 0, 0}));
}
