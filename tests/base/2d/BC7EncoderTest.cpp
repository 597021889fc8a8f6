#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ImageTestUtil.h"
#include "base/2d/BC7.h"
#include "base/2d/BC7Tables.h"

using namespace bc7tables;

namespace {

struct Pixels {
    uint8_t px[16][4];
};

Pixels uniform(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Pixels p;
    for (auto& q : p.px) {
        q[0] = r, q[1] = g, q[2] = b, q[3] = a;
    }
    return p;
}

struct Encoded {
    uint8_t block[16];
    BC7BlockFields fields;
    uint8_t decoded[16][4];
};

Encoded encode(const Pixels& p) {
    Encoded e;
    encodeBC7Block(&p.px[0][0], e.block);
    EXPECT_TRUE(unpackBC7Block(e.block, e.fields));
    decodeBC7Block(e.block, &e.decoded[0][0]);
    return e;
}

uint64_t squaredError(const Pixels& p, const Encoded& e, int channels = 4) {
    uint64_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int d = int(p.px[i][c]) - int(e.decoded[i][c]);
            sum += uint64_t(d * d);
        }
    }
    return sum;
}

TEST(BC7Encoder, UniformBlocks) {
    {
        const Pixels p = uniform(11, 21, 31, 255);
        const Encoded e = encode(p);
        EXPECT_EQ(e.fields.mode, 6);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(e.fields.endpoints[k][0], 5);
            EXPECT_EQ(e.fields.endpoints[k][1], 10);
            EXPECT_EQ(e.fields.endpoints[k][2], 15);
            EXPECT_EQ(e.fields.endpoints[k][3], 127);
            EXPECT_EQ(e.fields.pBits[k], 1);
        }
        for (uint8_t i : e.fields.indices) EXPECT_EQ(i, 1);
        EXPECT_EQ(squaredError(p, e), 0u);
    }
    {
        const Pixels p = uniform(10, 20, 30, 128);
        const Encoded e = encode(p);
        EXPECT_EQ(e.fields.mode, 6);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(e.fields.endpoints[k][0], 5);
            EXPECT_EQ(e.fields.endpoints[k][1], 10);
            EXPECT_EQ(e.fields.endpoints[k][2], 15);
            EXPECT_EQ(e.fields.endpoints[k][3], 64);
            EXPECT_EQ(e.fields.pBits[k], 0);
        }
        for (uint8_t i : e.fields.indices) EXPECT_EQ(i, 1);
        EXPECT_EQ(squaredError(p, e), 0u);
    }
    {
        // One p-bit per endpoint cannot serve an even and an odd channel at once with equal
        // endpoints (green comes back as 22); the fit over equal selectors may also find a pair
        // that straddles 21, which is exact. Either way no worse than one step on green.
        const Pixels p = uniform(10, 21, 30, 128);
        const Encoded e = encode(p);
        EXPECT_EQ(e.fields.mode, 6);
        EXPECT_LE(squaredError(p, e), 16u);
        for (const auto& px : e.decoded) {
            EXPECT_EQ(px[0], 10);
            EXPECT_TRUE(px[1] == 21 || px[1] == 22);
            EXPECT_EQ(px[2], 30);
            EXPECT_EQ(px[3], 128);
        }
    }
    {
        // Opaque with mixed parities: exact, either through a straddling mode 6 pair or through
        // mode 1's single-colour encoding (shape 0, every selector 2).
        const Pixels p = uniform(10, 21, 30, 255);
        const Encoded e = encode(p);
        EXPECT_EQ(squaredError(p, e), 0u);
        if (e.fields.mode == 1) {
            EXPECT_EQ(e.fields.partition, 0);
            for (uint8_t i : e.fields.indices) EXPECT_EQ(i, 2);
        }
    }
}

// The encoder hands back opaque blocks for opaque pixels: an opaque mode 6 endpoint whose p-bit
// is 0 would widen its alpha to 254.
TEST(BC7Encoder, OpaqueInputDecodesWithAlpha255) {
    const Pixels cases[] = {uniform(10, 20, 30, 255), uniform(0, 0, 0, 255), uniform(255, 255, 255, 255),
                            uniform(128, 64, 2, 255)};
    for (const Pixels& p : cases) {
        const Encoded e = encode(p);
        for (const auto& px : e.decoded) {
            ASSERT_EQ(px[3], 255);
        }
        EXPECT_EQ(squaredError(p, e), 0u) << int(p.px[0][0]);
    }
    std::mt19937 rng(12);
    for (int n = 0; n < 3000; ++n) {
        Pixels p;
        const auto bytes = randomBytes(rng, 64);
        std::memcpy(p.px, bytes.data(), 64);
        // Mix noise, gradients and flat blocks.
        for (int i = 0; i < 16; ++i) {
            if (n % 3 == 1) {
                for (int c = 0; c < 3; ++c) p.px[i][c] = uint8_t(bytes[c] / 2 + i * (bytes[3 + c] % 8));
            } else if (n % 3 == 2) {
                std::memcpy(p.px[i], p.px[0], 3);
            }
            p.px[i][3] = 255;
        }
        const Encoded e = encode(p);
        for (const auto& px : e.decoded) {
            ASSERT_EQ(px[3], 255) << n;
        }
    }
}

TEST(BC7Encoder, TwoColourColumnsStayInMode6) {
    // Red in the two left columns, blue in the two right ones: mode 1 shape 0 would split them,
    // but a single-colour subset costs more than the whole mode 6 block.
    Pixels p;
    for (int i = 0; i < 16; ++i) {
        const bool left = i % 4 < 2;
        p.px[i][0] = left ? 255 : 0;
        p.px[i][1] = 0;
        p.px[i][2] = left ? 0 : 255;
        p.px[i][3] = 255;
    }
    const Encoded e = encode(p);
    EXPECT_EQ(e.fields.mode, 6);
    EXPECT_LE(squaredError(p, e), 32u);
}

TEST(BC7Encoder, AlphaBelow255UsesMode6WithAlpha) {
    Pixels p = uniform(200, 100, 50, 255);
    p.px[5][3] = 254;
    for (int i = 0; i < 16; ++i) p.px[i][0] = uint8_t(i * 16);
    const Encoded e = encode(p);
    EXPECT_EQ(e.fields.mode, 6);
    EXPECT_EQ(e.decoded[5][3], 254);
}

TEST(BC7Encoder, SingleColourTable) {
    struct Entry {
        unsigned c, p;
        uint16_t error;
        uint8_t low, high;
    };
    const Entry entries[] = {
        {0, 0, 0, 0, 0}, {0, 1, 4, 0, 0}, {127, 0, 0, 21, 59}, {255, 0, 4, 63, 63}, {255, 1, 0, 63, 63}};
    for (const Entry& x : entries) {
        uint16_t error;
        uint8_t low, high;
        mode1SingleColorEntry(x.c, x.p, error, low, high);
        EXPECT_EQ(error, x.error) << x.c << "," << x.p;
        EXPECT_EQ(low, x.low) << x.c << "," << x.p;
        EXPECT_EQ(high, x.high) << x.c << "," << x.p;
    }
    int nonZero = 0;
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned p = 0; p < 2; ++p) {
            uint16_t error;
            uint8_t low, high;
            mode1SingleColorEntry(c, p, error, low, high);
            EXPECT_LE(error, 4u);
            if (error) {
                ++nonZero;
                EXPECT_TRUE((c == 0 && p == 1) || (c == 1 && p == 1) || (c == 254 && p == 0) || (c == 255 && p == 0))
                    << c;
            }
        }
    }
    EXPECT_EQ(nonZero, 4);
}

TEST(BC7Encoder, RandomBlocksAreValidAndClose) {
    std::mt19937 rng(99);
    double totalError = 0;
    for (int n = 0; n < 2000; ++n) {
        Pixels p;
        // Ramps along one direction in colour space (what one endpoint pair can follow), half of
        // them opaque.
        const auto base = randomBytes(rng, 8);
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 4; ++c) {
                const int v = base[c] / 2 + i * (base[4 + c] % 8);
                p.px[i][c] = uint8_t(v > 255 ? 255 : v);
            }
            if (n % 2) p.px[i][3] = 255;
        }
        const Encoded e = encode(p);
        ASSERT_TRUE(e.fields.mode == 6 || e.fields.mode == 1);
        // The written block keeps every anchor's top bit clear: packing the fields again gives it back.
        uint8_t repacked[16];
        packBC7Block(repacked, e.fields);
        ASSERT_EQ(0, std::memcmp(repacked, e.block, 16));
        const unsigned subsets = e.fields.mode == 1 ? 2 : 1;
        const unsigned half = e.fields.mode == 1 ? 4 : 8;
        for (unsigned s = 0; s < subsets; ++s) {
            ASSERT_LT(e.fields.indices[anchorOf(subsets, e.fields.partition, s)], half);
        }
        totalError += double(squaredError(p, e)) / 64.0;
    }
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / (totalError / 2000.0));
    EXPECT_GT(psnr, 50.0);
}

}  // namespace
