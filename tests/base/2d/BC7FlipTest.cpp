/*
 * Exercises the in-place vertical flip of BC7 blocks and checks the result as fields, as bytes and
 * as decoded pixels. Blocks are packed from random or hand-set fields, flipped, then unpacked or
 * decoded and compared with the row-mirrored input. A shape with a usable mirror must flip with
 * loss 0, while one accepted by lossyShape must report loss 1 and come out as a fresh encoding of
 * the mirrored pixels. Pixel t always maps to (3 - t / 4) * 4 + t % 4, a mapping that is its own
 * inverse. The generators have fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "ImageTestUtil.h"
#include "base/2d/BC7.h"
#include "base/2d/BC7Tables.h"

using namespace bc7tables;

namespace {

// Draws each value within the bit width that modes[mode] gives its field, so packing has no
// out-of-range value to cut. The caller must pass a partition below 1 << partitionBits.
BC7BlockFields randomFields(std::mt19937& rng, unsigned mode, unsigned partition) {
    const ModeInfo& m = modes[mode];
    BC7BlockFields f;
    f.mode = uint8_t(mode);
    f.partition = uint8_t(partition);
    f.rotation = uint8_t(m.rotationBits ? rng() % 4 : 0);
    f.indexSelection = uint8_t(m.indexSelectionBits ? rng() % 2 : 0);
    for (unsigned e = 0; e < 2u * m.subsets; ++e) {
        for (unsigned c = 0; c < 3; ++c) f.endpoints[e][c] = uint8_t(rng() % (1u << m.colorBits));
        if (m.alphaBits) f.endpoints[e][3] = uint8_t(rng() % (1u << m.alphaBits));
        // Shared p-bits occupy one slot per subset, so only the first m.subsets slots are filled;
        // per-endpoint p-bits fill all 2 * m.subsets.
        f.pBits[e] = uint8_t((m.endpointPBits || (m.sharedPBits && e < m.subsets)) ? rng() % 2 : 0);
    }
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned s = subsetOf(m.subsets, partition, t);
        // A subset's anchor pixel is stored without its top index bit, which is taken as 0. With
        // 4-bit indices an anchor may hold 0 to 7 and the other pixels 0 to 15.
        const unsigned bits = m.indexBits - (anchorOf(m.subsets, partition, s) == t ? 1 : 0);
        f.indices[t] = uint8_t(rng() % (1u << bits));
        if (m.secondaryIndexBits) {
            f.secondaryIndices[t] = uint8_t(rng() % (1u << (m.secondaryIndexBits - (t == 0 ? 1 : 0))));
        }
    }
    return f;
}

void decode(const uint8_t* block, uint8_t out[16][4]) { decodeBC7Block(block, &out[0][0]); }

// Compares all four channels of pixel t in a with its mirror in b; for example pixel 1 must match
// pixel 13.
bool rowsReversed(const uint8_t a[16][4], const uint8_t b[16][4]) {
    for (int t = 0; t < 16; ++t) {
        if (std::memcmp(a[t], b[(3 - t / 4) * 4 + t % 4], 4) != 0) {
            return false;
        }
    }
    return true;
}

// Shapes that have no usable mirror: these alone are encoded again.
bool lossyShape(unsigned mode, unsigned shape) {
    switch (mode) {
        case 0: return shape == 14 || shape == 15;
        case 1:
        case 3:
        case 7: return shape == 62 || shape == 63;
        case 2: return shape == 31 || shape == 32 || shape == 59 || shape == 62 || shape == 63;
        default: return false;
    }
}

TEST(BC7Flip, EveryModeAndShape) {
    std::mt19937 rng(31);
    for (unsigned mode = 0; mode < 8; ++mode) {
        // Modes without partition bits still get one pass, since 1u << 0 is 1.
        const unsigned shapes = 1u << modes[mode].partitionBits;
        for (unsigned shape = 0; shape < shapes; ++shape) {
            for (int n = 0; n < 6; ++n) {
                uint8_t block[16];
                packBC7Block(block, randomFields(rng, mode, shape));
                uint8_t original[16];
                std::memcpy(original, block, 16);
                uint8_t before[16][4], after[16][4];
                decode(block, before);
                uint8_t loss = 0;
                flipBC7Block(block, loss);
                decode(block, after);
                if (lossyShape(mode, shape)) {
                    ASSERT_EQ(loss, 1) << "mode " << mode << " shape " << shape;
                    // Encoded again from the mirrored pixels.
                    uint8_t mirrored[16][4], expected[16];
                    for (int t = 0; t < 16; ++t) {
                        std::memcpy(mirrored[t], before[(3 - t / 4) * 4 + t % 4], 4);
                    }
                    // The expected block is built from the decoded pixels, not from the source
                    // fields, so the flip has to feed the encoder the same mirrored pixels to
                    // match byte for byte.
                    encodeBC7Block(&mirrored[0][0], expected);
                    ASSERT_EQ(0, std::memcmp(block, expected, 16)) << "mode " << mode << " shape " << shape;
                    // Encoding again does not preserve the original fields, so the round trip
                    // below applies to the lossless shapes only.
                    continue;
                }
                ASSERT_EQ(loss, 0) << "mode " << mode << " shape " << shape;
                ASSERT_TRUE(rowsReversed(before, after)) << "mode " << mode << " shape " << shape;
                // The bytes must return, not just the pixels. If the first flip swapped a subset's
                // endpoints, the old anchor's index now has its top bit set, so the second flip
                // swaps them back.
                flipBC7Block(block, loss);
                ASSERT_EQ(0, std::memcmp(block, original, 16)) << "mode " << mode << " shape " << shape;
                ASSERT_EQ(loss, 0);
            }
        }
    }
}

TEST(BC7Flip, MirrorShapes) {
    std::mt19937 rng(5);
    struct Case {
        unsigned mode, shape, mirrored;
    };
    // Modes 1 and 3 both have two subsets, so the pair 3 and 23 is tested one way in mode 1 and
    // the other way in mode 3. Shapes 0 and 13 mirror onto themselves.
    const Case cases[] = {{1, 0, 0}, {1, 3, 23},  {1, 5, 25},  {1, 13, 13},
                          {2, 0, 2}, {2, 14, 17}, {2, 15, 16}, {3, 23, 3}};
    for (const Case& c : cases) {
        uint8_t block[16];
        const BC7BlockFields f = randomFields(rng, c.mode, c.shape);
        packBC7Block(block, f);
        uint8_t loss = 0;
        flipBC7Block(block, loss);
        BC7BlockFields g;
        ASSERT_TRUE(unpackBC7Block(block, g));
        EXPECT_EQ(g.partition, c.mirrored) << c.mode << "/" << c.shape;
        EXPECT_EQ(loss, 0);
    }
}

TEST(BC7Flip, Mode2Shape0ExchangesSubsets0And2) {
    std::mt19937 rng(8);
    BC7BlockFields f = randomFields(rng, 2, 0);
    // Anchors of the new shape (2) get indices below half range so no endpoint swap happens.
    for (auto& i : f.indices) i = 0;
    uint8_t block[16];
    packBC7Block(block, f);
    uint8_t loss = 0;
    flipBC7Block(block, loss);
    BC7BlockFields g;
    ASSERT_TRUE(unpackBC7Block(block, g));
    EXPECT_EQ(g.partition, 2);
    // Subset s keeps its endpoints in rows 2 * s and 2 * s + 1 of four bytes each, so eight bytes
    // cover a pair and row 4 starts subset 2.
    EXPECT_EQ(0, std::memcmp(g.endpoints[0], f.endpoints[4], 8));
    EXPECT_EQ(0, std::memcmp(g.endpoints[2], f.endpoints[2], 8));
    EXPECT_EQ(0, std::memcmp(g.endpoints[4], f.endpoints[0], 8));
    EXPECT_EQ(loss, 0);
}

TEST(BC7Flip, Mode6AnchorTopBit) {
    std::mt19937 rng(2);
    BC7BlockFields f = randomFields(rng, 6, 0);
    // Pixel 12 moves to pixel 0, the anchor.
    f.indices[12] = 9;
    uint8_t block[16];
    packBC7Block(block, f);
    uint8_t before[16][4], after[16][4];
    decode(block, before);
    uint8_t loss = 0;
    flipBC7Block(block, loss);
    decode(block, after);
    BC7BlockFields g;
    ASSERT_TRUE(unpackBC7Block(block, g));
    // Index 9 does not fit the three bits stored for the anchor. Swapping the endpoints and
    // replacing each index i by 15 - i keeps the colours, because the weights are symmetric, and
    // turns 9 into 6.
    EXPECT_EQ(0, std::memcmp(g.endpoints[0], f.endpoints[1], 4));
    EXPECT_EQ(0, std::memcmp(g.endpoints[1], f.endpoints[0], 4));
    EXPECT_EQ(g.pBits[0], f.pBits[1]);
    EXPECT_EQ(g.pBits[1], f.pBits[0]);
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(g.indices[(3 - t / 4) * 4 + t % 4], 15 - f.indices[t]);
    }
    EXPECT_TRUE(rowsReversed(before, after));

    // With the top bit clear only the index rows move.
    f.indices[12] = 3;
    packBC7Block(block, f);
    flipBC7Block(block, loss);
    ASSERT_TRUE(unpackBC7Block(block, g));
    EXPECT_EQ(0, std::memcmp(g.endpoints, f.endpoints, sizeof g.endpoints));
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(g.indices[(3 - t / 4) * 4 + t % 4], f.indices[t]);
    }
    EXPECT_EQ(loss, 0);
}

TEST(BC7Flip, ReservedBlockIsLeftAlone) {
    uint8_t block[16] = {};
    // Starting from 7, which is neither 0 nor 1, shows that the flip does not write loss at all
    // for a reserved block.
    uint8_t loss = 7;
    flipBC7Block(block, loss);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(loss, 7);
    // Random bytes with byte 0 zero stay as they were too.
    std::mt19937 rng(3);
    auto bytes = randomBytes(rng, 16);
    // The mode is the count of zero bits before the first set bit of byte 0, so a zero byte makes
    // the block reserved whatever the other 15 hold.
    bytes[0] = 0;
    auto copy = bytes;
    flipBC7Block(bytes.data(), loss);
    EXPECT_EQ(bytes, copy);
}

TEST(BC7Flip, LossyBlocksOfListedShapesDecodeCloseToTheMirror) {
    // A smooth mode 1 block of shape 63 encodes again near-losslessly.
    BC7BlockFields f;
    f.mode = 1;
    f.partition = 63;
    for (int e = 0; e < 4; ++e) {
        for (int c = 0; c < 3; ++c) f.endpoints[e][c] = uint8_t(10 + 5 * e + c);
    }
    // Both index values stay below 4, the limit for an anchor with 3-bit indices.
    for (int t = 0; t < 16; ++t) f.indices[t] = uint8_t(t == 0 || unsigned(t) == anchorOf(2, 63, 1) ? 1 : 2);
    uint8_t block[16];
    packBC7Block(block, f);
    uint8_t before[16][4], after[16][4];
    decode(block, before);
    uint8_t loss = 0;
    flipBC7Block(block, loss);
    EXPECT_EQ(loss, 1);
    decode(block, after);
    for (int t = 0; t < 16; ++t) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_LE(std::abs(int(after[t][c]) - int(before[(3 - t / 4) * 4 + t % 4][c])), 2);
        }
    }
}

}  // namespace
