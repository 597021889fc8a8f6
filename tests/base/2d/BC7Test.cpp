/*
 * Checks the BC7 and BC6H block decoders, and BC7 packing and unpacking, against fixed values and
 * independent decoders. BC7 blocks come from random fields of a chosen mode and shape or from
 * random bytes, and the library's pixels must equal those of the bit-by-bit referenceDecode and,
 * in the last test, those of Mesa. referenceDecode takes its mode, subset, anchor and weight data
 * from bc7tables, whereas Mesa brings its own. BC6H blocks are laid out with putBits or filled
 * with random bytes, and their results are compared as half-float patterns or tested for range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ImageTestUtil.h"
#include "MesaTextureDecoder.h"
#include "base/2d/BC7.h"
#include "base/2d/BC7Tables.h"
#include "base/misc/HalfFloat.h"

using namespace bc7tables;

namespace {

// Random fields of a valid block of the given mode and shape.
BC7BlockFields randomFields(std::mt19937& rng, unsigned mode, unsigned partition) {
    const ModeInfo& m = modes[mode];
    BC7BlockFields f;
    f.mode = uint8_t(mode);
    f.partition = uint8_t(partition);
    f.rotation = uint8_t(m.rotationBits ? rng() % 4 : 0);
    f.indexSelection = uint8_t(m.indexSelectionBits ? rng() % 2 : 0);
    for (unsigned e = 0; e < 2u * m.subsets; ++e) {
        for (unsigned c = 0; c < 3; ++c) {
            f.endpoints[e][c] = uint8_t(rng() % (1u << m.colorBits));
        }
        if (m.alphaBits) {
            f.endpoints[e][3] = uint8_t(rng() % (1u << m.alphaBits));
        }
    }
    // The loop bound is the number of stored p-bits: two per subset, one per subset, or none. Mode
    // 0 with three subsets fills six slots, while mode 1 with two subsets and shared bits fills
    // two.
    for (unsigned e = 0; e < (m.endpointPBits ? 2u * m.subsets : m.sharedPBits ? m.subsets : 0u); ++e) {
        f.pBits[e] = uint8_t(rng() % 2);
    }
    for (unsigned t = 0; t < 16; ++t) {
        unsigned bits = m.indexBits;
        const unsigned s = subsetOf(m.subsets, partition, t);
        // The anchor's top bit is not stored. A value that needed it would be lost in packing, and
        // the comparison after unpacking would fail.
        if (anchorOf(m.subsets, partition, s) == t) {
            --bits;
        }
        f.indices[t] = uint8_t(rng() % (1u << bits));
        if (m.secondaryIndexBits) {
            // Modes with a second index set have a single subset, so pixel 0 is its only anchor.
            f.secondaryIndices[t] = uint8_t(rng() % (1u << (m.secondaryIndexBits - (t == 0 ? 1 : 0))));
        }
    }
    return f;
}

// Compares whole arrays, including slots the mode does not use. Those must match too: randomFields
// leaves them as BC7BlockFields starts them, and unpackBC7Block has to produce the same values.
bool sameFields(const BC7BlockFields& a, const BC7BlockFields& b) {
    return a.mode == b.mode && a.partition == b.partition && a.rotation == b.rotation &&
           a.indexSelection == b.indexSelection && std::memcmp(a.endpoints, b.endpoints, sizeof a.endpoints) == 0 &&
           std::memcmp(a.pBits, b.pBits, sizeof a.pBits) == 0 && std::memcmp(a.indices, b.indices, 16) == 0 &&
           std::memcmp(a.secondaryIndices, b.secondaryIndices, 16) == 0;
}

// A second, deliberately plain decoder straight from the bit layout: one bit at a time.
void referenceDecode(const uint8_t* block, uint8_t out[16][4]) {
    unsigned pos = 0;
    // Bits are taken from the lowest bit of each byte upwards, so position 9 is bit 1 of byte 1.
    // Each call advances pos, which makes the order of the reads below part of the format.
    auto bit = [&]() {
        const unsigned b = (block[pos / 8] >> (pos % 8)) & 1;
        ++pos;
        return b;
    };
    // The first bit read becomes the lowest bit of the value. A width of 0 returns 0 and consumes
    // nothing, so fields a mode lacks need no branch.
    auto bits = [&](unsigned n) {
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i) v |= bit() << i;
        return v;
    };
    unsigned mode = 0;
    // Counts zero bits and also consumes the set bit that ends them; a first byte of 0x40 gives
    // mode 6 and leaves pos at 7. Testing mode < 8 first stops the scan after eight bits.
    while (mode < 8 && bit() == 0) {
        ++mode;
    }
    if (mode == 8) {
        std::memset(out, 0, 64);
        return;
    }
    const ModeInfo& m = modes[mode];
    // The three initialisers run left to right, which matches the stored order of partition,
    // rotation and index selection.
    const unsigned part = bits(m.partitionBits), rot = bits(m.rotationBits), sel = bits(m.indexSelectionBits);
    unsigned ep[6][4] = {};
    // Endpoints are stored channel by channel: red for all endpoints, then green, then blue, and
    // alpha last if the mode has it.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned e = 0; e < 2u * m.subsets; ++e) ep[e][c] = bits(m.colorBits);
    for (unsigned e = 0; m.alphaBits && e < 2u * m.subsets; ++e) ep[e][3] = bits(m.alphaBits);
    unsigned cb = m.colorBits, ab = m.alphaBits;
    if (m.endpointPBits || m.sharedPBits) {
        unsigned p[6];
        for (unsigned e = 0; e < 2u * m.subsets; ++e) p[e] = 0;
        // Either each endpoint reads its own p-bit, or each subset reads one that both of its
        // endpoints share.
        if (m.endpointPBits)
            for (unsigned e = 0; e < 2u * m.subsets; ++e) p[e] = bit();
        else
            for (unsigned s = 0; s < m.subsets; ++s) p[2 * s] = p[2 * s + 1] = bit();
        // The p-bit becomes the new lowest bit, so 5 with p-bit 1 turns into 11. Without stored
        // alpha, channel 3 gets a meaningless value here that the widening step replaces with 255.
        for (unsigned e = 0; e < 2u * m.subsets; ++e)
            for (unsigned c = 0; c < 4; ++c) ep[e][c] = ep[e][c] * 2 + p[e];
        ++cb;
        if (ab) ++ab;
    }
    for (unsigned e = 0; e < 2u * m.subsets; ++e) {
        // Widens to 8 bits by repeating the top bits at the bottom: with 5 bits, 16 becomes 128 |
        // 4 = 132 and 31 becomes 255. At 8 bits the value is unchanged. Fewer than 4 bits would
        // make the unsigned shift count wrap.
        for (unsigned c = 0; c < 3; ++c) ep[e][c] = (ep[e][c] << (8 - cb)) | (ep[e][c] >> (2 * cb - 8));
        ep[e][3] = ab ? ((ep[e][3] << (8 - ab)) | (ep[e][3] >> (2 * ab - 8))) : 255;
    }
    unsigned i1[16], i2[16] = {};
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned s = subsetOf(m.subsets, part, t);
        i1[t] = bits(m.indexBits - (anchorOf(m.subsets, part, s) == t ? 1 : 0));
    }
    // The second index set follows all 16 primary indices, so it cannot be read in the same loop.
    for (unsigned t = 0; m.secondaryIndexBits && t < 16; ++t) i2[t] = bits(m.secondaryIndexBits - (t == 0 ? 1 : 0));
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned s = subsetOf(m.subsets, part, t);
        unsigned wc = weightsFor(m.indexBits)[i1[t]], wa = wc;
        if (m.secondaryIndexBits) {
            const unsigned w2 = weightsFor(m.secondaryIndexBits)[i2[t]];
            // Normally the primary indices drive colour and the secondary ones alpha; the
            // selection bit exchanges them. Alpha must take the primary weight before wc is
            // overwritten.
            if (sel) {
                wa = wc;
                wc = w2;
            } else {
                wa = w2;
            }
        }
        unsigned px[4];
        for (unsigned c = 0; c < 4; ++c) {
            const unsigned w = c < 3 ? wc : wa;
            // Weights are in 64ths and adding 32 rounds to nearest. Endpoints 10 and 20 with
            // weight 37 give (270 + 740 + 32) >> 6 = 16.
            px[c] = ((64 - w) * ep[2 * s][c] + w * ep[2 * s + 1][c] + 32) >> 6;
        }
        // Rotation is applied after interpolation, since the stored channels are the rotated ones:
        // 1 swaps alpha with red, 2 with green, 3 with blue.
        if (rot) std::swap(px[3], px[rot - 1]);
        for (unsigned c = 0; c < 4; ++c) out[t][c] = uint8_t(px[c]);
    }
}

TEST(BC7, GoldenBlocks) {
    uint8_t block[16] = {};
    uint8_t out[64];
    // The nonzero fill proves that the decoder writes zeros for a reserved block instead of
    // leaving the buffer alone.
    std::memset(out, 0x55, sizeof out);
    BC7BlockFields f;
    EXPECT_FALSE(unpackBC7Block(block, f));
    EXPECT_GT(f.mode, 7);
    decodeBC7Block(block, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 64), std::vector<uint8_t>(64, 0));
    float fl[64];
    decodeBC7BlockFloat(block, fl, true);
    for (float v : fl) EXPECT_EQ(v, 0.0f);

    // Mode 6, everything else zero: transparent black; with both p-bits (bits 63 and 64) set: 1s.
    block[0] = 0x40;
    decodeBC7Block(block, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 64), std::vector<uint8_t>(64, 0));
    // Seven mode bits and eight 7-bit endpoint values end at bit 62, so the p-bits straddle bytes
    // 7 and 8. Each zero endpoint then becomes 0 * 2 + 1 = 1, and blending equal endpoints keeps
    // 1.
    block[7] |= 0x80;
    block[8] |= 0x01;
    decodeBC7Block(block, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 64), std::vector<uint8_t>(64, 1));
}

TEST(BC7, Mode5RotationSwapsRedAndAlpha) {
    std::mt19937 rng(1);
    for (int n = 0; n < 50; ++n) {
        BC7BlockFields f = randomFields(rng, 5, 0);
        // Both blocks share all other fields, so any difference in their pixels comes from the
        // rotation.
        f.rotation = 0;
        uint8_t plain[16], rotated[16], a[64], b[64];
        packBC7Block(plain, f);
        f.rotation = 1;
        packBC7Block(rotated, f);
        decodeBC7Block(plain, a);
        decodeBC7Block(rotated, b);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(b[4 * i], a[4 * i + 3]);
            EXPECT_EQ(b[4 * i + 3], a[4 * i]);
            EXPECT_EQ(b[4 * i + 1], a[4 * i + 1]);
        }
    }
}

// Every mode and every shape: fields survive pack and unpack, the block survives unpack and
// pack, both decoders agree, and the float decoder (with and without the row flip) matches.
TEST(BC7, PropertiesOverEveryModeAndShape) {
    std::mt19937 rng(77);
    for (unsigned mode = 0; mode < 8; ++mode) {
        const unsigned shapes = 1u << modes[mode].partitionBits;
        for (unsigned shape = 0; shape < shapes; ++shape) {
            for (int n = 0; n < 8; ++n) {
                const BC7BlockFields f = randomFields(rng, mode, shape);
                uint8_t block[16];
                packBC7Block(block, f);
                BC7BlockFields back;
                ASSERT_TRUE(unpackBC7Block(block, back));
                ASSERT_TRUE(sameFields(f, back)) << "mode " << mode << " shape " << shape;
                uint8_t repacked[16];
                packBC7Block(repacked, back);
                ASSERT_EQ(0, std::memcmp(block, repacked, 16));

                uint8_t ours[64], reference[16][4];
                decodeBC7Block(block, ours);
                referenceDecode(block, reference);
                ASSERT_EQ(0, std::memcmp(ours, reference, 64)) << "mode " << mode << " shape " << shape;

                float straight[64], flipped[64];
                decodeBC7BlockFloat(block, straight, false);
                decodeBC7BlockFloat(block, flipped, true);
                for (int t = 0; t < 16; ++t) {
                    const int mirror = (3 - t / 4) * 4 + t % 4;
                    for (int c = 0; c < 4; ++c) {
                        // The comparison is exact, so the float decoder has to scale the same
                        // bytes by this same constant.
                        ASSERT_EQ(straight[4 * t + c], ours[4 * t + c] * 0.003921569f);
                        ASSERT_EQ(flipped[4 * mirror + c], straight[4 * t + c]);
                    }
                }
            }
        }
    }
    // Random bytes: every pattern decodes like the plain reference, and repacks to itself.
    for (int n = 0; n < 20000; ++n) {
        const auto block = randomBytes(rng, 16);
        uint8_t ours[64], reference[16][4];
        decodeBC7Block(block.data(), ours);
        referenceDecode(block.data(), reference);
        ASSERT_EQ(0, std::memcmp(ours, reference, 64)) << n;
        BC7BlockFields f;
        // Random bytes can form a reserved block, which has no fields to repack; for those only
        // the decoded zeros are compared.
        if (unpackBC7Block(block.data(), f)) {
            uint8_t repacked[16];
            packBC7Block(repacked, f);
            ASSERT_EQ(0, std::memcmp(block.data(), repacked, 16)) << n;
        }
    }
}

TEST(BC7, HalfImageClipsTheBlock) {
    std::mt19937 rng(4);
    const BC7BlockFields f = randomFields(rng, 6, 0);
    uint8_t block[16];
    packBC7Block(block, f);
    uint8_t px[64];
    decodeBC7Block(block, px);
    // A 2 by 2 image needs 16 values. The extra four are a margin, and the marker in element 16
    // shows whether the decoder writes past the clipped image.
    uint16_t half[2 * 2 * 4 + 4];
    half[16] = 0xBEEF;
    decodeBC7ImageHalf(block, 2, 2, half);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The decoded block has rows of four pixels but the image has rows of two, so
                // pixel (0, 1) is pixel 4 in px and pixel 2 in half.
                EXPECT_EQ(half[(y * 2 + x) * 4 + c], floatToHalf(px[(y * 4 + x) * 4 + c] * 0.003921569f));
            }
        }
    }
    EXPECT_EQ(half[16], 0xBEEF);
}

// ---- BC6H ----

// Writes `count` bits of value at bit position pos.
void putBits(uint8_t* block, unsigned& pos, unsigned value, unsigned count) {
    // Writes the lowest bit first and advances pos, so successive calls place fields end to end.
    // Bits are only ever set, so the block must start zeroed.
    for (unsigned i = 0; i < count; ++i, ++pos) {
        if ((value >> i) & 1) {
            block[pos / 8] |= uint8_t(1u << (pos % 8));
        }
    }
}

uint16_t halfBits(float v) { return floatToHalf(v); }

TEST(BC6H, GoldenBlocks) {
    // Reserved mode 10011: opaque black.
    uint8_t reserved[16] = {0x13};
    float out[64];
    for (bool isSigned : {false, true}) {
        decodeBC6HBlock(reserved, isSigned, out);
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(out[4 * t], 0.0f);
            EXPECT_EQ(out[4 * t + 3], 1.0f);
        }
    }
    // Mode 11 (00011): 10-bit endpoints, red -100/-100, green 50/50, blue 0, every index 0.
    uint8_t block[16] = {};
    unsigned pos = 0;
    putBits(block, pos, 3, 5);
    // The low ten bits of -100 are 924. The signed decoder reads them as -100 and the unsigned one
    // as 924, which lets one block test both.
    const unsigned red = unsigned(-100) & 0x3FF;
    putBits(block, pos, red, 10);
    putBits(block, pos, 50, 10);
    putBits(block, pos, 0, 10);
    putBits(block, pos, red, 10);
    putBits(block, pos, 50, 10);
    putBits(block, pos, 0, 10);
    decodeBC6HBlock(block, true, out);
    for (int t = 0; t < 16; ++t) {
        // With all indices 0 only the first endpoint counts. Magnitude 100 expands to ((100 << 15)
        // + 0x4000) >> 9 = 6432, then 6432 * 31 >> 5 = 6231 = 0x1857, and the sign bit makes
        // 0x9857.
        EXPECT_EQ(halfBits(out[4 * t]), 0x9857) << t;
        EXPECT_EQ(halfBits(out[4 * t + 1]), 0x0C3B) << t;
        EXPECT_EQ(halfBits(out[4 * t + 2]), 0x0000) << t;
        EXPECT_EQ(out[4 * t + 3], 1.0f);
    }
    EXPECT_NEAR(out[0], -0.0021191f, 1e-6f);
    decodeBC6HBlock(block, false, out);
    // Read as unsigned, 924 expands to ((924 << 16) + 0x8000) >> 10 = 59168, and 59168 * 31 >> 6 =
    // 28659 = 0x6FF3.
    EXPECT_EQ(halfBits(out[0]), 0x6FF3);
    EXPECT_EQ(out[0], 8140.0f);
    // The half image gives back the patterns exactly, alpha 1.0.
    uint16_t half[4 * 4 * 4];
    decodeBC6HSImageHalf(block, 4, 4, half);
    EXPECT_EQ(half[0], 0x9857);
    EXPECT_EQ(half[1], 0x0C3B);
    EXPECT_EQ(half[3], 0x3C00);
    decodeBC6HImageHalf(block, 3, 1, half);
    // Element 8 is the red of the third pixel, the last one in a 3 by 1 image.
    EXPECT_EQ(half[8], 0x6FF3);
}

TEST(BC6H, EndpointMaximaAndRandomBlocks) {
    // Mode 11 unsigned with red endpoint 1023 (largest value → 0xFFFF → 0x7BFF after finishing):
    // 65504.0.
    uint8_t block[16] = {};
    unsigned pos = 0;
    putBits(block, pos, 3, 5);
    putBits(block, pos, 1023, 10);
    float out[64];
    decodeBC6HBlock(block, false, out);
    EXPECT_EQ(out[0], 65504.0f);
    // Any random block decodes to finite values in both variants, alpha 1.
    std::mt19937 rng(6);
    for (int n = 0; n < 20000; ++n) {
        const auto b = randomBytes(rng, 16);
        for (bool isSigned : {false, true}) {
            decodeBC6HBlock(b.data(), isSigned, out);
            for (int t = 0; t < 16; ++t) {
                for (int c = 0; c < 3; ++c) {
                    // The final scaling, by 31/64 unsigned or 31/32 signed, limits the magnitude
                    // to 0x7BFF, the largest finite half, so no bit pattern can reach infinity or
                    // NaN.
                    ASSERT_TRUE(std::isfinite(out[4 * t + c]));
                    if (!isSigned) {
                        ASSERT_GE(out[4 * t + c], 0.0f);
                    }
                }
                ASSERT_EQ(out[4 * t + 3], 1.0f);
            }
        }
    }
}

}  // namespace

// Random bit patterns and valid blocks of every mode decode to Mesa's bytes exactly.
TEST(BC7, BlocksEqualMesa) {
    MesaTextureDecoder mesa;
    // Without a usable context this test fails; it is not skipped.
    ASSERT_TRUE(mesa.ready()) << "no surfaceless EGL context (Mesa's libgl1-mesa-dri and libegl)";
    std::mt19937 rng(77);
    std::vector<uint8_t> blocks = randomBytes(rng, 16 * 2048);
    for (unsigned mode = 0; mode < 8; ++mode) {
        for (unsigned n = 0; n < 64; ++n) {
            // Cycles through the shapes, so 64 rounds reach each one: once with 6 partition bits,
            // four times with 4. Modes without partition bits use shape 0 throughout.
            const unsigned partition = modes[mode].partitionBits ? n % (1u << modes[mode].partitionBits) : 0;
            uint8_t block[16];
            packBC7Block(block, randomFields(rng, mode, partition));
            blocks.insert(blocks.end(), block, block + 16);
        }
    }
    const unsigned count = unsigned(blocks.size() / 16);
    std::vector<uint8_t> reference;
    ASSERT_TRUE(mesa.decodeRow(0x8E8C /* GL_COMPRESSED_RGBA_BPTC_UNORM */, 4, 4, blocks.data(), count, 16, reference));
    for (unsigned b = 0; b < count; ++b) {
        uint8_t ours[64];
        decodeBC7Block(&blocks[size_t(b) * 16], ours);
        for (unsigned y = 0; y < 4; ++y) {
            // The reference is one image, count * 4 pixels wide and 4 high, so the rows of a block
            // lie far apart. With 2048 + 512 = 2560 blocks a row takes 40960 bytes, and row 1 of
            // block 1 starts at 40976.
            ASSERT_EQ(0, std::memcmp(&ours[y * 16], &reference[(size_t(y) * count * 4 + size_t(b) * 4) * 4], 16))
                << "block " << b << " row " << y;
        }
    }
}
