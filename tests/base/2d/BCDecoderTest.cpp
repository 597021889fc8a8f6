/*
 * Decodes hand-made and random texture blocks and compares the pixels with worked-out palettes,
 * with sibling decoders and with libsquish. The block decoders write one 4 × 4 tile of four-byte
 * pixels, while the image decoders take a width and height and write packed pixels with different
 * arithmetic. Random blocks come from generators with fixed seeds, so a failure repeats on the
 * next run. BC2 and BC3 blocks are eight alpha bytes followed by eight colour bytes, and a tile is
 * decoded colour first, then alpha.
 */
#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "ImageTestUtil.h"
#include "base/2d/BCDecoder.h"

namespace {

// Each pixel takes two bits with pixel 0 lowest, so an index byte of 0xE4 (binary 11 10 01 00)
// gives four pixels the indices 0, 1, 2, 3.
std::vector<uint8_t> bc1Block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
            uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

// BC4 block whose pixel i uses index indexOf(i).
std::vector<uint8_t> bc4Block(uint8_t r0, uint8_t r1, const uint8_t indices[16]) {
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        // Indices cross byte borders: pixel 5 takes bits 15 to 17, the top of byte 1 and the
        // bottom of byte 2. The mask keeps a value above 7 out of the next pixel.
        bits |= uint64_t(indices[i] & 7) << (3 * i);
    }
    std::vector<uint8_t> b = {r0, r1};
    for (int i = 0; i < 6; ++i) {
        b.push_back(uint8_t(bits >> (8 * i)));
    }
    return b;
}

const uint8_t kIndexRamp[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};

TEST(BC1, TileDecoderPalettes) {
    // Pixel i uses index i % 4.
    const uint32_t ramp = 0xE4E4E4E4;
    struct Case {
        const char* what;
        uint16_t c0, c1;
        bool opaqueBlack;
        uint8_t palette[4][4];
    };
    // Channels are widened by repeating their top bits at the bottom. For 0x1234, red 2 gives 16,
    // green 17 gives 68 + 1 = 69 and blue 20 gives 160 + 5 = 165. With c0 ≤ c1, opaqueBlack
    // decides whether index 3 has alpha 255 or 0.
    const Case cases[] = {
        {"four colours, white to black",
         0xFFFF,
         0x0000,
         true,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {170, 170, 170, 255}, {85, 85, 85, 255}}},
        // red 31 → 255, blue 1 → 8: rounded thirds (2·255 + 0 + 1) / 3 = 170, (255 + 1)/3 = 85.
        {"four colours, red and blue",
         0xF800,
         0x0001,
         true,
         {{255, 0, 0, 255}, {0, 0, 8, 255}, {170, 0, 3, 255}, {85, 0, 5, 255}}},
        {"c0 == c1: three colours, opaque black",
         0x1234,
         0x1234,
         true,
         {{16, 69, 165, 255}, {16, 69, 165, 255}, {16, 69, 165, 255}, {0, 0, 0, 255}}},
        {"c0 == c1: three colours, transparent",
         0x1234,
         0x1234,
         false,
         {{16, 69, 165, 255}, {16, 69, 165, 255}, {16, 69, 165, 255}, {0, 0, 0, 0}}},
        {"c0 < c1: midpoint rounds up",
         0x0000,
         0x0801,
         false,
         {{0, 0, 0, 255}, {8, 0, 8, 255}, {4, 0, 4, 255}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        uint8_t tile[64];
        // No expected palette holds 0x77, so a byte the decoder left unwritten shows up as a
        // mismatch.
        std::memset(tile, 0x77, sizeof tile);
        decodeBC1Block(bc1Block(c.c0, c.c1, ramp).data(), tile, c.opaqueBlack);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(0, std::memcmp(tile + 4 * i, c.palette[i % 4], 4)) << c.what << " pixel " << i;
        }
    }
}

TEST(BC1, ImageDecoderShiftsAndTruncates) {
    // The image decoder gives different values for the same block: 31 → 248 and truncated thirds.
    const auto block = bc1Block(0xF800, 0x0001, 0xE4E4E4E4);
    uint8_t rgb[48];
    decodeBC1ImageRGB(block.data(), 4, 4, rgb);
    // Index 2 is 2 · 248 / 3 = 165 in red and 8 / 3 = 2 in blue; index 3 is 248 / 3 = 82 and 2 · 8
    // / 3 = 5.
    const uint8_t expected[4][3] = {{248, 0, 0}, {0, 0, 8}, {165, 0, 2}, {82, 0, 5}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(0, std::memcmp(rgb + 3 * i, expected[i % 4], 3)) << i;
    }
    // Three-colour mode: entry 3 is black, the midpoint truncates.
    const auto three = bc1Block(0x0000, 0x0801, 0xE4E4E4E4);
    decodeBC1ImageRGB(three.data(), 4, 4, rgb);
    const uint8_t expected3[4][3] = {{0, 0, 0}, {8, 0, 8}, {4, 0, 4}, {0, 0, 0}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(0, std::memcmp(rgb + 3 * i, expected3[i % 4], 3)) << i;
    }
}

TEST(BC4, TileAndImagePalettes) {
    struct Case {
        uint8_t r0, r1;
        uint8_t tile[8];
        uint8_t image[8];
    };
    // r0 > r1 gives eight values, otherwise six plus 0 and 255. The two decoders are pinned
    // separately because they can differ by one: for 7 and 0, index 2 is exactly 6 · 7 / 7 = 6,
    // which the image decoder returns, while the tile decoder returns 5.
    const Case cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}, {255, 0, 218, 182, 145, 109, 72, 36}},
        {7, 0, {7, 0, 5, 5, 3, 3, 1, 1}, {7, 0, 6, 5, 4, 3, 2, 1}},
        {0, 5, {0, 5, 0, 1, 3, 4, 0, 255}, {0, 5, 1, 2, 3, 4, 0, 255}},
    };
    for (const Case& c : cases) {
        const auto block = bc4Block(c.r0, c.r1, kIndexRamp);
        uint8_t tile[64];
        std::memset(tile, 0x11, sizeof tile);
        decodeBC4Block(block.data(), tile, 1);
        uint8_t image[16];
        decodeBC4Image(block.data(), 4, 4, image);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(tile[4 * i + 1], c.tile[i % 8]) << int(c.r0) << "," << int(c.r1) << " pixel " << i;
            EXPECT_EQ(tile[4 * i], 0x11);  // other channels untouched
            EXPECT_EQ(tile[4 * i + 3], 0x11);
            EXPECT_EQ(image[i], c.image[i % 8]) << int(c.r0) << "," << int(c.r1) << " pixel " << i;
        }
        // The value 4 is no single channel: it spreads the result over the first three bytes and
        // sets the fourth to 255.
        decodeBC4Block(block.data(), tile, 4);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(tile[4 * i], c.tile[i % 8]);
            EXPECT_EQ(tile[4 * i + 1], c.tile[i % 8]);
            EXPECT_EQ(tile[4 * i + 2], c.tile[i % 8]);
            EXPECT_EQ(tile[4 * i + 3], 255);
        }
    }
}

TEST(BC4, SignedImageDecoder) {
    uint8_t out[16];
    // r0 = -10, r1 = 20: six-value palette ending in -128 and 127.
    decodeBC4SImage(bc4Block(uint8_t(-10), 20, kIndexRamp).data(), 4, 4, out);
    const int8_t six[8] = {-10,  20, (4 * -10 + 20) / 5, (3 * -10 + 40) / 5, (2 * -10 + 60) / 5, (-10 + 80) / 5,
                           -128, 127};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(int8_t(out[i]), six[i % 8]) << i;
    }
    // r0 = 20, r1 = -10: eight values, index 2 = (6·20 − 10) / 7 = 15.
    decodeBC4SImage(bc4Block(20, uint8_t(-10), kIndexRamp).data(), 4, 4, out);
    EXPECT_EQ(int8_t(out[2]), 15);
    EXPECT_EQ(int8_t(out[7]), (20 + 6 * -10) / 7);  // truncation toward zero: -5
    // A stored -128 enters the formulas unclamped.
    decodeBC4SImage(bc4Block(0x80, 0x7F, kIndexRamp).data(), 4, 4, out);
    EXPECT_EQ(int8_t(out[0]), -128);
    // Compared as signed, -128 is below 127 and selects the six-value palette; as unsigned, 128 >
    // 127 would select eight. The result is -385 / 5 = -77, whereas an endpoint clamped to -127
    // would give -381 / 5 = -76.
    EXPECT_EQ(int8_t(out[2]), (4 * -128 + 127) / 5);
}

TEST(BC2BC3, ColourHalfWithC0NotAboveC1UsesThreeColours) {
    // Alpha half all 0xFF, colour half c0 == c1 with index 3 everywhere: black, alpha kept.
    std::vector<uint8_t> block(8, 0xFF);
    const auto colour = bc1Block(0x1234, 0x1234, 0xFFFFFFFF);
    block.insert(block.end(), colour.begin(), colour.end());
    uint8_t tile[64];
    // The colour decoder writes alpha too, so it must run before the alpha decoder, which then
    // replaces those bytes.
    decodeBC1Block(block.data() + 8, tile, true);
    decodeBC2AlphaBlock(block.data(), tile);
    for (int i = 0; i < 16; ++i) {
        // Four-colour mode would blend the two equal endpoints into red 16, so zero proves that
        // three-colour mode was chosen.
        EXPECT_EQ(tile[4 * i], 0);
        EXPECT_EQ(tile[4 * i + 3], 255);
    }
    uint8_t image[64];
    decodeBC2Image(block.data(), 4, 4, image);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[3], 255);
    decodeBC3Image(block.data(), 4, 4, image);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[3], 255);  // a0 = a1 = 255: six-value palette, index 7 = 255
}

TEST(BC2BC3, AlphaValues) {
    // BC2: the 4-bit value times 17.
    std::vector<uint8_t> block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const auto colour = bc1Block(0xFFFF, 0, 0);
    block.insert(block.end(), colour.begin(), colour.end());
    uint8_t tile[64];
    std::memset(tile, 0, sizeof tile);
    decodeBC2AlphaBlock(block.data(), tile);
    uint8_t image[64];
    decodeBC2Image(block.data(), 4, 4, image);
    // The low nibble comes first, so the bytes 0x10, 0x32 and so on give pixel i the value i;
    // pixel 15 gets 15 · 17 = 255.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(tile[4 * i + 3], i * 17);
        EXPECT_EQ(tile[4 * i], 0);
        EXPECT_EQ(image[4 * i + 3], i * 17);
        EXPECT_EQ(image[4 * i], 248);  // shifted white
    }
    // BC3 image alpha: truncated sevenths.
    auto alpha = bc4Block(200, 10, kIndexRamp);
    alpha.insert(alpha.end(), colour.begin(), colour.end());
    decodeBC3Image(alpha.data(), 4, 4, image);
    for (int i = 0; i < 16; ++i) {
        const int k = i % 8;
        // 200 > 10 selects the eight-value ramp. For k = 2 that is (6 · 200 + 1 · 10) / 7 = 172,
        // remainder dropped.
        const int expected = k == 0 ? 200 : k == 1 ? 10 : ((8 - k) * 200 + (k - 1) * 10) / 7;
        EXPECT_EQ(image[4 * i + 3], expected) << i;
    }
}

TEST(BCImages, PartialBlocksWriteOnlyCoveredPixels) {
    std::mt19937 rng(5);
    struct Case {
        const char* what;
        void (*decode)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
        uint32_t blockBytes, pixelBytes;
    };
    const Case cases[] = {
        {"BC1", decodeBC1ImageRGB, 8, 3}, {"BC2", decodeBC2Image, 16, 4},  {"BC3", decodeBC3Image, 16, 4},
        {"BC4", decodeBC4Image, 8, 1},    {"BC4S", decodeBC4SImage, 8, 1}, {"BC5", decodeBC5Image, 16, 2},
        {"BC5S", decodeBC5SImage, 16, 2},
    };
    for (const Case& c : cases) {
        for (uint32_t size : {1u, 2u, 6u, 7u}) {
            // Partial blocks are stored whole: sizes 1 and 2 need one block, 6 and 7 need 2 · 2 =
            // 4.
            const uint32_t blocks = ((size + 3) / 4) * ((size + 3) / 4);
            const auto data = randomBytes(rng, blocks * c.blockBytes);
            // The last 32 bytes are a guard area that a decoder writing out whole blocks at the
            // bottom edge would overwrite.
            std::vector<uint8_t> out(size * size * c.pixelBytes + 32, 0xEE);
            c.decode(data.data(), size, size, out.data());
            for (size_t i = size * size * c.pixelBytes; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xEE) << c.what << " " << size;
            }
        }
    }
    // A 6 × 6 BC4 level: pixel (5, 5) comes from block 3, its pixel (1, 1).
    const auto data = randomBytes(rng, 4 * 8);
    uint8_t image[36];
    decodeBC4Image(data.data(), 6, 6, image);
    uint8_t whole[16];
    decodeBC4Image(data.data() + 24, 4, 4, whole);
    // Block 3 starts at byte 3 · 8 = 24, and its pixel (1, 1) is entry 1 · 4 + 1 = 5.
    EXPECT_EQ(image[5 * 6 + 5], whole[5]);
    // A 1 × 1 level writes the top-left pixel.
    decodeBC4Image(data.data(), 1, 1, image);
    decodeBC4Image(data.data(), 4, 4, whole);
    EXPECT_EQ(image[0], whole[0]);
}

TEST(BCImages, BC5TwoChannels) {
    std::mt19937 rng(9);
    const auto block = randomBytes(rng, 16);
    uint8_t rg[32], r[16], g[16];
    // The reference is each 8-byte half decoded alone as BC4: the first half fills byte 0 of every
    // pixel, the second half byte 1.
    decodeBC5Image(block.data(), 4, 4, rg);
    decodeBC4Image(block.data(), 4, 4, r);
    decodeBC4Image(block.data() + 8, 4, 4, g);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rg[2 * i], r[i]);
        EXPECT_EQ(rg[2 * i + 1], g[i]);
    }
    decodeBC5SImage(block.data(), 4, 4, rg);
    decodeBC4SImage(block.data(), 4, 4, r);
    decodeBC4SImage(block.data() + 8, 4, 4, g);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rg[2 * i], r[i]);
        EXPECT_EQ(rg[2 * i + 1], g[i]);
    }
}

// libsquish decodes with the same bit layout and endpoint widening but truncates thirds and the
// BC3 alpha ramp where our tile decoders round, and decodes the colour half of BC2 and BC3 in four
// colours where ours honours c0 ≤ c1. So: endpoints and BC2 alpha equal byte for byte, every
// interpolated byte within one step, on random blocks.
TEST(BCTiles, AgreeWithLibsquish) {
    std::mt19937 rng(2024);
    int exactChecked = 0;
    for (int n = 0; n < 20000; ++n) {
        auto block = randomBytes(rng, 16);
        const int kind = n % 3;
        uint8_t* colour = block.data() + (kind == 0 ? 0 : 8);
        const uint16_t c0 = uint16_t(colour[0] | colour[1] << 8), c1 = uint16_t(colour[2] | colour[3] << 8);
        // Swapping the endpoints inside the block makes c0 the larger before either decoder reads
        // it, so both use four colours. Equal endpoints cannot be ordered and are skipped. The
        // locals keep the old order, but after this only the BC1 case reads them.
        if (kind != 0 && c0 <= c1) {
            std::swap(colour[0], colour[2]);
            std::swap(colour[1], colour[3]);
            if (c0 == c1) {
                continue;
            }
        }
        uint8_t ours[64], reference[64];
        if (kind == 0) {
            decodeBC1Block(block.data(), ours, false);
        } else {
            decodeBC1Block(block.data() + 8, ours, true);
            if (kind == 1) {
                decodeBC2AlphaBlock(block.data(), ours);
            } else {
                decodeBC4Block(block.data(), ours, 3);
            }
        }
        squish::Decompress(reference, block.data(),
                           kind == 0   ? squish::kDxt1
                           : kind == 1 ? squish::kDxt3
                                       : squish::kDxt5);
        const uint32_t indices =
            uint32_t(colour[4]) | uint32_t(colour[5]) << 8 | uint32_t(colour[6]) << 16 | uint32_t(colour[7]) << 24;
        uint64_t alphaBits = 0;
        // On a little-endian machine the six bytes land in the low 48 bits, so the index of pixel
        // i starts at bit 3 · i.
        std::memcpy(&alphaBits, block.data() + 2, 6);
        for (int i = 0; i < 16; ++i) {
            const unsigned index = (indices >> (2 * i)) & 3;
            const bool transparent = kind == 0 && c0 <= c1 && index == 3;
            for (int ch = 0; ch < 4; ++ch) {
                const int a = ours[4 * i + ch], b = reference[4 * i + ch];
                // Indices 0 and 1 name stored endpoints, which need no interpolation, and BC1's
                // transparent entry is zero in both decoders. BC2 alpha is stored per pixel, so it
                // is exact for each index.
                bool exact = ch < 3 ? (index < 2 || transparent) : (kind != 2 || ((alphaBits >> (3 * i)) & 7) < 2);
                if (kind == 0 && ch == 3) {
                    exact = true;
                }
                if (exact) {
                    ASSERT_EQ(a, b) << "block " << n << " pixel " << i << " channel " << ch;
                    ++exactChecked;
                } else {
                    ASSERT_LE(std::abs(a - b), 1) << "block " << n << " pixel " << i << " channel " << ch;
                }
            }
        }
    }
    // Keeps the test from passing with nearly all bytes on the tolerant branch. At most 20000 · 64
    // = 1280000 bytes are compared.
    EXPECT_GT(exactChecked, 100000);
}

}  // namespace
