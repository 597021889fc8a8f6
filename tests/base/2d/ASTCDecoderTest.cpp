/*
 * The ASTC block decoder is checked against the format's definition, against Mesa's decoder and
 * against astc-encoder, and the image conversion is then checked against the block decoder. Test
 * blocks come from three sources: astc-encoder, hand-built single-colour blocks and random bytes.
 * Accepted blocks must match Mesa byte for byte, while the library comparison allows one step of
 * rounding. Refused blocks must leave the output untouched, and the conversion shows them as
 * transparent black and logs an error.
 */
#include <gtest/gtest.h>

#include <astcenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ImageTestUtil.h"
#include "MesaTextureDecoder.h"
#include "base/2d/ASTCDecoder.h"
#include "base/2d/PixelFormat.h"

namespace {

// Compresses one block of float RGBA pixels with astc-encoder in the given profile.
std::vector<uint8_t> compressBlock(astcenc_profile profile, unsigned bw, unsigned bh, std::vector<float> pixels) {
    astcenc_config config;
    EXPECT_EQ(astcenc_config_init(profile, bw, bh, 1, ASTCENC_PRE_FAST, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    // The encoder takes a list of slice pointers that are not const, so the pixels come in by
    // value and a flat block needs just one slice.
    void* slices[1] = {pixels.data()};
    astcenc_image image{bw, bh, 1, ASTCENC_TYPE_F32, slices};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> block(16);
    EXPECT_EQ(astcenc_compress_image(context, &image, &swizzle, block.data(), 16, 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return block;
}

// Builds a block that has one colour for all its texels. The low half holds the void-extent mark,
// with bit 9 selecting HDR and the extent coordinates all ones, which means no extent is given.
// The high half holds the four 16-bit channels with red lowest. Copying the words directly relies
// on a little-endian machine.
std::vector<uint8_t> voidExtent(uint16_t r, uint16_t g, uint16_t b, uint16_t a, bool hdr = false) {
    uint64_t low = 0xFFFFFFFFFFFFFDFCull | (hdr ? 0x200u : 0u);
    const uint64_t high = uint64_t(r) | uint64_t(g) << 16 | uint64_t(b) << 32 | uint64_t(a) << 48;
    std::vector<uint8_t> block(16);
    std::memcpy(block.data(), &low, 8);
    std::memcpy(block.data() + 8, &high, 8);
    return block;
}

TEST(ASTC, VoidExtentTakesTheTopByte) {
    // 0x00FF tells truncation from rounding: its top byte is 0, while scaling to 8 bits with
    // rounding would give 1.
    const auto block = voidExtent(0xFFFF, 0x8000, 0x00FF, 0xFFFF);
    for (auto [bw, bh] : {std::pair{4u, 4u}, {12u, 12u}, {10u, 5u}}) {
        // The 16 extra bytes are a guard area that shows any write past the footprint.
        std::vector<uint8_t> out(bw * bh * 4 + 16, 0xAB);
        ASSERT_TRUE(decodeASTCBlock(out.data(), block.data(), bw, bh));
        for (unsigned i = 0; i < bw * bh; ++i) {
            EXPECT_EQ(out[4 * i], 255);
            EXPECT_EQ(out[4 * i + 1], 128);
            EXPECT_EQ(out[4 * i + 2], 0);
            EXPECT_EQ(out[4 * i + 3], 255);
        }
        // Exactly the footprint: a 12 × 12 block writes 576 bytes.
        for (size_t i = bw * bh * 4; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xAB);
        }
    }
}

// Whether a block's colour endpoint modes include an HDR one (2, 3, 7, 11, 14, 15), read from the
// block layout: the modes sit at bit 13 (one partition) or are split between bits 23..28 and the
// bits just below the weights (several partitions).
bool namesHDREndpoints(const uint8_t* block) {
    // Starting with byte 15 puts byte 0 at the bottom, so bit positions match the numbering of the
    // format.
    unsigned __int128 v = 0;
    for (int i = 15; i >= 0; --i) v = v << 8 | block[i];
    auto bits = [&](unsigned pos, unsigned n) { return unsigned(v >> pos) & ((1u << n) - 1); };
    const unsigned mode = bits(0, 11);
    // Weight bit count of the block mode, from the format's tables.
    unsigned w, h, r = (mode >> 4) & 1, d = (mode >> 10) & 1, hp = (mode >> 9) & 1;
    const unsigned a = (mode >> 5) & 3, b = (mode >> 7) & 3;
    // The weight range r takes its lowest bit from bit 4. Its upper two bits are in bits 0 and 1
    // unless those are both zero, in which case they move to bits 2 and 3 and another set of grid
    // sizes applies.
    if (mode & 3) {
        r |= (mode & 3) << 1;
        switch ((mode >> 2) & 3) {
            case 0: w = b + 4, h = a + 2; break;
            case 1: w = b + 8, h = a + 2; break;
            case 2: w = a + 2, h = b + 8; break;
            default: (mode & 0x100) ? (w = (b & 1) + 2, h = a + 2) : (w = a + 2, h = (b & 1) + 6); break;
        }
    } else {
        r |= ((mode >> 2) & 3) << 1;
        switch (b) {
            case 0: w = 12, h = a + 2; break;
            case 1: w = a + 2, h = 12; break;
            // In this layout bits 9 and 10 belong to the grid height, so they must not be read as
            // the precision and dual-plane flags as well.
            case 2: w = a + 6, h = ((mode >> 9) & 3) + 6, d = hp = 0; break;
            default: w = a == 0 ? 6 : 10, h = a == 0 ? 10 : 6; break;
        }
    }
    // Each weight range is a number of plain bits plus at most one trit or one quint. The index
    // runs through the six ranges of low precision and then the six of high precision.
    static const unsigned trits[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
                          quints[12] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    static const unsigned plain[12] = {1, 0, 2, 0, 1, 3, 1, 2, 4, 2, 3, 5};
    // This needs r to be at least 2, since smaller values are reserved and would wrap below zero.
    // The caller asks only about refused blocks that Mesa did not mark as errors.
    const unsigned level = r - 2 + 6 * hp, n = w * h * (d + 1);
    // Five trits share 8 bits and three quints share 7, rounded up. A 4 × 4 grid in one plane has
    // 16 weights, so at level 4, with one bit and one trit each, it takes 16 + 26 = 42 bits.
    const unsigned weightBits =
        n * plain[level] + (trits[level] ? (8 * n + 4) / 5 : 0) + (quints[level] ? (7 * n + 2) / 3 : 0);
    const unsigned partitions = bits(11, 2) + 1;
    std::vector<unsigned> cems;
    if (partitions == 1) {
        cems.push_back(bits(13, 4));
    } else {
        // The mode field needs 2 selector bits, then 1 class bit and 2 mode bits per partition, so
        // 3 * partitions + 2. Six of them sit at bit 23 and the rest, 2 bits for two partitions,
        // sit directly below the weights, which fill the block from the top down.
        const unsigned highBits = 3 * partitions - 4;
        const unsigned encoded = bits(23, 6) | bits(128 - weightBits - highBits, highBits) << 6;
        // Selector 0 means that the partitions share one four-bit mode.
        if ((encoded & 3) == 0) {
            cems.assign(partitions, (encoded >> 2) & 15);
        } else {
            for (unsigned p = 0; p < partitions; ++p) {
                // The class is the selector less one plus the partition's own bit, and it forms
                // the upper part of the mode. Selector 2 with class bit 1 and low bits 3 gives (1
                // + 2 - 1) << 2 | 3 = 11, an HDR mode.
                cems.push_back((((encoded >> (2 + p)) & 1) + (encoded & 3) - 1) << 2 |
                               ((encoded >> (2 + partitions + 2 * p)) & 3));
            }
        }
    }
    return std::any_of(cems.begin(), cems.end(),
                       [](unsigned m) { return m == 2 || m == 3 || m == 7 || m == 11 || m >= 14; });
}

// Every 16-bit value of a void-extent colour gives its top byte (0xFF1F gives 0xFF), by the
// format's definition alone.
TEST(ASTC, VoidExtentEverySixteenBitValue) {
    std::vector<uint8_t> out(16 * 4);
    for (uint32_t v = 0; v < 0x10000; ++v) {
        // Each channel runs through all 65536 values in its own order, since 7 is odd and
        // multiplying by it only permutes them. A swapped channel would therefore show up.
        const uint16_t c[4] = {uint16_t(v), uint16_t(v ^ 0xFFFF), uint16_t(v * 7), uint16_t(v + 0x8000)};
        const auto block = voidExtent(c[0], c[1], c[2], c[3]);
        ASSERT_TRUE(decodeASTCBlock(out.data(), block.data(), 4, 4)) << v;
        for (int ch = 0; ch < 4; ++ch) {
            // Looking at the last texel is enough here, because the footprint test above already
            // checks that the whole block is filled.
            ASSERT_EQ(out[4 * 15 + ch], c[ch] >> 8) << "value " << v << " channel " << ch;
        }
    }
}

// Blocks that astc-encoder writes from varied images, and random bit patterns, against Mesa's own
// decoder: every block we decode gives Mesa's bytes exactly; every block we refuse is one that
// Mesa shows in its error colour (magenta).
TEST(ASTC, EncodedAndRandomBlocksEqualMesa) {
    MesaTextureDecoder mesa;
    ASSERT_TRUE(mesa.ready()) << "no surfaceless EGL context (Mesa's libgl1-mesa-dri and libegl)";
    // The numbers are OpenGL's format codes for these footprints. 0x93B5, the code for 8 × 5, is
    // not among the thirteen.
    const struct {
        unsigned bw, bh;
        GLenum format;
    } footprints[] = {{4, 4, 0x93B0},   {5, 4, 0x93B1},   {5, 5, 0x93B2},  {6, 5, 0x93B3},  {6, 6, 0x93B4},
                      {8, 6, 0x93B6},   {8, 8, 0x93B7},   {10, 5, 0x93B8}, {10, 6, 0x93B9}, {10, 8, 0x93BA},
                      {10, 10, 0x93BB}, {12, 10, 0x93BC}, {12, 12, 0x93BD}};
    // A fixed seed gives the same blocks in each run, so a reported block number can be found
    // again.
    std::mt19937 rng(1913);
    for (const auto& fp : footprints) {
        // Encoded content: noise, smooth ramps, hard two-colour edges with alpha.
        const unsigned bx = 8, by = 6, w = bx * fp.bw, h = by * fp.bh;
        // The image is 8 × 6 whole blocks, so the encoder writes 48 blocks with none cut off at an
        // edge.
        std::vector<float> image(size_t(w) * h * 4);
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                float* p = &image[(size_t(y) * w + x) * 4];
                // The kind is chosen per block, not per pixel, so each block holds one sort of
                // content and neighbouring blocks differ.
                const unsigned kind = (y / fp.bh + x / fp.bw) % 3;
                for (int c = 0; c < 4; ++c) {
                    if (kind == 0) {
                        p[c] = float(rng() % 256) / 255.0f;
                    } else if (kind == 1) {
                        p[c] = float((x * (c + 1) * 5 + y * 3) % 256) / 255.0f;
                    } else {
                        p[c] = ((x + 2 * y + c) % 7 < 3) ? 0.9f : 0.15f + 0.1f * float(c);
                    }
                }
            }
        }
        astcenc_config config;
        ASSERT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, fp.bw, fp.bh, 1, ASTCENC_PRE_MEDIUM, 0, &config),
                  ASTCENC_SUCCESS);
        astcenc_context* context = nullptr;
        ASSERT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
        void* slices[1] = {image.data()};
        astcenc_image img{w, h, 1, ASTCENC_TYPE_F32, slices};
        const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        std::vector<uint8_t> blocks(size_t(bx) * by * 16);
        ASSERT_EQ(astcenc_compress_image(context, &img, &swizzle, blocks.data(), blocks.size(), 0), ASTCENC_SUCCESS);
        astcenc_context_free(context);
        // Marks where the encoder's blocks end. The 4096 random blocks follow, and only those may
        // be refused.
        const size_t encoded = blocks.size() / 16;
        const auto noise = randomBytes(rng, 16 * 4096);
        blocks.insert(blocks.end(), noise.begin(), noise.end());

        const unsigned count = unsigned(blocks.size() / 16);
        std::vector<uint8_t> reference;
        ASSERT_TRUE(mesa.decodeRow(fp.format, fp.bw, fp.bh, blocks.data(), count, 16, reference));
        unsigned decoded = 0;
        std::vector<uint8_t> ours(fp.bw * fp.bh * 4);
        for (unsigned b = 0; b < count; ++b) {
            const bool ok = decodeASTCBlock(ours.data(), &blocks[size_t(b) * 16], fp.bw, fp.bh);
            // Without this, a decoder that refused valid blocks would skip the byte comparison for
            // them.
            if (b < encoded) {
                ASSERT_TRUE(ok) << fp.bw << "x" << fp.bh << " encoded block " << b;
            }
            decoded += ok ? 1 : 0;
            const auto bytes =
                ::testing::PrintToString(std::vector<uint8_t>(&blocks[size_t(b) * 16], &blocks[size_t(b) * 16] + 16));
            bool mesaError = false;
            for (unsigned y = 0; y < fp.bh; ++y) {
                for (unsigned x = 0; x < fp.bw; ++x) {
                    // The reference is one row of blocks side by side, so a line of it is count *
                    // bw pixels wide. With 4 × 4 blocks and a count of 4144, texel 1,1 of block 2
                    // is at pixel 4144 * 4 + 2 * 4 + 1 = 16585, byte 66340.
                    const uint8_t* m = &reference[(size_t(y) * count * fp.bw + size_t(b) * fp.bw + x) * 4];
                    const uint8_t magenta[4] = {255, 0, 255, 255};
                    // A single magenta texel is enough. Magenta may also be a real colour, which
                    // does no harm because the flag matters only for refused blocks.
                    mesaError = mesaError || std::memcmp(m, magenta, 4) == 0;
                    if (ok) {
                        const uint8_t* o = &ours[(y * fp.bw + x) * 4];
                        ASSERT_EQ(0, std::memcmp(m, o, 4))
                            << fp.bw << "x" << fp.bh << " block " << b << " " << bytes << " texel " << x << "," << y
                            << ": ours " << int(o[0]) << " " << int(o[1]) << " " << int(o[2]) << " " << int(o[3])
                            << ", Mesa " << int(m[0]) << " " << int(m[1]) << " " << int(m[2]) << " " << int(m[3]);
                    }
                }
            }
            // Mesa marks only the texels of a partition with HDR endpoints (none when no texel
            // falls in it); we refuse the whole block.
            EXPECT_TRUE(ok || mesaError || namesHDREndpoints(&blocks[size_t(b) * 16]))
                << fp.bw << "x" << fp.bh << " block " << b << " " << bytes << ": refused, Mesa decodes it";
        }
        // Random bits must reach the decoding paths too, not only the error checks.
        EXPECT_GT(decoded, encoded + 40) << fp.bw << "x" << fp.bh;
    }
}

TEST(ASTC, ErrorBlocksFailAndWriteNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    std::vector<uint8_t> ldrVoidUnordered = voidExtent(1, 2, 3, 4);
    // Extent S: minimum 5, maximum 3 (13-bit fields from bit 12 and bit 25).
    uint64_t low;
    std::memcpy(&low, ldrVoidUnordered.data(), 8);
    // The mask covers 26 bits, which clears both 13-bit fields before the new values go in. They
    // were all ones, so setting bits alone would change nothing.
    low &= ~(uint64_t(0x3FFFFFF) << 12);
    low |= uint64_t(5) << 12 | uint64_t(3) << 25;
    std::memcpy(ldrVoidUnordered.data(), &low, 8);

    // Red runs from 4 to 19 and blue from 100 down to 85, well above 1, so the encoder has to use
    // HDR endpoints to represent them.
    std::vector<float> bright(16 * 4);
    for (int i = 0; i < 16; ++i) {
        bright[4 * i] = 4.0f + float(i);
        bright[4 * i + 1] = 0.5f * float(i);
        bright[4 * i + 2] = 100.0f - float(i);
        bright[4 * i + 3] = 1.0f;
    }
    const Case cases[] = {
        {"reserved block mode (all zero)", std::vector<uint8_t>(16, 0)},
        {"HDR void extent", voidExtent(0x3C00, 0x3C00, 0x3C00, 0x3C00, true)},
        {"LDR void extent with unordered extent", ldrVoidUnordered},
        {"HDR colour endpoints", compressBlock(ASTCENC_PRF_HDR, 4, 4, bright)},
    };
    for (const Case& c : cases) {
        // The 64 bytes are exactly one 4 × 4 RGBA block, so the fill shows whether a refused block
        // wrote any part of it.
        std::vector<uint8_t> out(64, 0x5A);
        EXPECT_FALSE(decodeASTCBlock(out.data(), c.block.data(), 4, 4)) << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A)) << c.what;
    }
    // Footprints outside the thirteen in use are refused.
    std::vector<uint8_t> out(64, 0);
    // The block itself is valid, which leaves the footprint as the only reason to refuse it.
    EXPECT_FALSE(decodeASTCBlock(out.data(), voidExtent(0, 0, 0, 0).data(), 3, 3));
}

// Blocks that astc-encoder writes from random pixels decode to the top byte of the library's
// 16-bit result: within one step of its own rounded 8-bit output.
TEST(ASTC, RandomBlocksMatchTheLibrary) {
    std::mt19937 rng(21);
    const std::pair<unsigned, unsigned> footprints[] = {{4, 4}, {6, 5}, {8, 8}, {12, 12}};
    for (auto [bw, bh] : footprints) {
        astcenc_config config;
        // This context only decompresses. The blocks come from compressBlock, which sets up a
        // context of its own each time.
        ASSERT_EQ(
            astcenc_config_init(ASTCENC_PRF_LDR, bw, bh, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config),
            ASTCENC_SUCCESS);
        astcenc_context* context = nullptr;
        ASSERT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
        for (int n = 0; n < 40; ++n) {
            std::vector<float> pixels(bw * bh * 4);
            for (auto& v : pixels) v = float(rng() % 256) / 255.0f;
            const auto block = compressBlock(ASTCENC_PRF_LDR, bw, bh, pixels);
            std::vector<uint8_t> ours(bw * bh * 4);
            ASSERT_TRUE(decodeASTCBlock(ours.data(), block.data(), bw, bh));
            std::vector<uint8_t> reference(bw * bh * 4);
            void* slices[1] = {reference.data()};
            // Asking for 8-bit output makes the library round, which explains the one step allowed
            // below.
            astcenc_image image{bw, bh, 1, ASTCENC_TYPE_U8, slices};
            const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
            ASSERT_EQ(astcenc_decompress_image(context, block.data(), 16, &image, &swizzle, 0), ASTCENC_SUCCESS);
            for (size_t i = 0; i < ours.size(); ++i) {
                ASSERT_LE(std::abs(int(ours[i]) - int(reference[i])), 1) << bw << "x" << bh << " byte " << i;
            }
        }
        astcenc_context_free(context);
    }
}

TEST(ASTC, ConversionLogsEachBadBlockAndGoesOn) {
    // 8 × 4 image of two 4 × 4 blocks: an error block, then a void extent.
    std::vector<uint8_t> data(16, 0);
    const auto good = voidExtent(0xFFFF, 0, 0, 0xFFFF);
    data.insert(data.end(), good.begin(), good.end());
    std::vector<uint8_t> out(8 * 4 * 4, 0);
    // The sink has to exist before the conversion in order to collect its messages.
    CapturingSink sink;
    PixelFormatUtil::convertPixelFormat(data.data(), PF_ASTC4x4_ALPHA, out.data(), 8, 4);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "Error: Failed to decompress ASTC texture (astc-codec returned error)");
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The refused block shows transparent black, the good one its colour.
            EXPECT_EQ(out[(y * 8 + x) * 4], x < 4 ? 0 : 255);
            EXPECT_EQ(out[(y * 8 + x) * 4 + 1], 0);
            EXPECT_EQ(out[(y * 8 + x) * 4 + 3], x < 4 ? 0 : 255);
        }
    }
}

// The image conversion decodes a row of blocks at a time; it must equal the block decoder,
// clipped at the right and bottom edges.
TEST(ASTC, ImageConversionEqualsTheBlockDecoder) {
    std::mt19937 rng(8);
    // No width or height here is a multiple of its block size, so the last column and the last row
    // of blocks are cut off.
    const struct {
        uint32_t format, bw, bh, width, height;
    } cases[] = {{PF_ASTC4x4, 4, 4, 13, 9}, {PF_ASTC6x5_ALPHA, 6, 5, 20, 11}, {PF_ASTC12x12, 12, 12, 25, 13}};
    for (const auto& c : cases) {
        // Rounds up to whole blocks: 13 × 9 pixels in 4 × 4 blocks give (13 + 3) / 4 = 4 across
        // and (9 + 3) / 4 = 3 down, so 12 blocks.
        const uint32_t bx = (c.width + c.bw - 1) / c.bw, by = (c.height + c.bh - 1) / c.bh;
        std::vector<uint8_t> blocks;
        for (uint32_t i = 0; i < bx * by; ++i) {
            std::vector<float> pixels(c.bw * c.bh * 4);
            for (auto& v : pixels) v = float(rng() % 256) / 255.0f;
            // Block 1 is all zero, a reserved mode, so that an error in the middle of a row is
            // covered along with its good neighbours.
            const auto b = i == 1 ? std::vector<uint8_t>(16, 0) : compressBlock(ASTCENC_PRF_LDR, c.bw, c.bh, pixels);
            blocks.insert(blocks.end(), b.begin(), b.end());
        }
        ASSERT_EQ(blocks.size(), PixelFormatUtil::getMemorySize(c.width, c.height, c.format));
        // The guard bytes at the end catch a bottom row written without clipping.
        std::vector<uint8_t> image(c.width * c.height * 4 + 16, 0xEE);
        CapturingSink sink;
        PixelFormatUtil::convertPixelFormat(blocks.data(), c.format, image.data(), c.width, c.height);
        EXPECT_EQ(sink.errors.size(), 1u);  // block 1 is an error block
        for (size_t i = c.width * c.height * 4; i < image.size(); ++i) {
            ASSERT_EQ(image[i], 0xEE);
        }
        std::vector<uint8_t> tile(c.bw * c.bh * 4);
        for (uint32_t i = 0; i < bx * by; ++i) {
            const bool ok = decodeASTCBlock(tile.data(), &blocks[i * 16], c.bw, c.bh);
            EXPECT_EQ(ok, i != 1);
            if (!ok) {
                // The block decoder leaves the tile alone when it refuses, so it would still hold
                // the previous block's pixels. The conversion is expected to show zeros there.
                std::fill(tile.begin(), tile.end(), 0);
            }
            // Blocks are stored row by row. With 4 blocks across and 4 × 4 texels, block 5 starts
            // at pixel 4,4.
            const uint32_t x0 = (i % bx) * c.bw, y0 = (i / bx) * c.bh;
            // The limits cut the tile at the image edge. In the 13 × 9 image the last block column
            // starts at 12 and contributes one pixel per line.
            for (uint32_t y = y0; y < std::min(y0 + c.bh, c.height); ++y) {
                for (uint32_t x = x0; x < std::min(x0 + c.bw, c.width); ++x) {
                    ASSERT_EQ(0, std::memcmp(&image[(y * c.width + x) * 4], &tile[((y - y0) * c.bw + (x - x0)) * 4], 4))
                        << c.bw << "x" << c.bh << " pixel " << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
