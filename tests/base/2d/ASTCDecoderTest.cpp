#include <gtest/gtest.h>

#include <astcenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ImageTestUtil.h"
#include "base/2d/ASTCDecoder.h"
#include "base/2d/PixelFormat.h"

namespace {

// Compresses one block of float RGBA pixels with astc-encoder in the given profile.
std::vector<uint8_t> compressBlock(astcenc_profile profile, unsigned bw, unsigned bh, std::vector<float> pixels) {
    astcenc_config config;
    EXPECT_EQ(astcenc_config_init(profile, bw, bh, 1, ASTCENC_PRE_FAST, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    void* slices[1] = {pixels.data()};
    astcenc_image image{bw, bh, 1, ASTCENC_TYPE_F32, slices};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> block(16);
    EXPECT_EQ(astcenc_compress_image(context, &image, &swizzle, block.data(), 16, 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return block;
}

std::vector<uint8_t> voidExtent(uint16_t r, uint16_t g, uint16_t b, uint16_t a, bool hdr = false) {
    uint64_t low = 0xFFFFFFFFFFFFFDFCull | (hdr ? 0x200u : 0u);
    const uint64_t high = uint64_t(r) | uint64_t(g) << 16 | uint64_t(b) << 32 | uint64_t(a) << 48;
    std::vector<uint8_t> block(16);
    std::memcpy(block.data(), &low, 8);
    std::memcpy(block.data() + 8, &high, 8);
    return block;
}

TEST(ASTC, VoidExtentTakesTheTopByte) {
    const auto block = voidExtent(0xFFFF, 0x8000, 0x00FF, 0xFFFF);
    for (auto [bw, bh] : {std::pair{4u, 4u}, {12u, 12u}, {10u, 5u}}) {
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

TEST(ASTC, ErrorBlocksFailAndWriteNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    std::vector<uint8_t> ldrVoidUnordered = voidExtent(1, 2, 3, 4);
    // Extent S: minimum 5, maximum 3 (13-bit fields from bit 12 and bit 25).
    uint64_t low;
    std::memcpy(&low, ldrVoidUnordered.data(), 8);
    low &= ~(uint64_t(0x3FFFFFF) << 12);
    low |= uint64_t(5) << 12 | uint64_t(3) << 25;
    std::memcpy(ldrVoidUnordered.data(), &low, 8);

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
        std::vector<uint8_t> out(64, 0x5A);
        EXPECT_FALSE(decodeASTCBlock(out.data(), c.block.data(), 4, 4)) << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A)) << c.what;
    }
    // Footprints outside the thirteen in use are refused.
    std::vector<uint8_t> out(64, 0);
    EXPECT_FALSE(decodeASTCBlock(out.data(), voidExtent(0, 0, 0, 0).data(), 3, 3));
}

// Blocks that astc-encoder writes from random pixels decode to the top byte of the library's
// 16-bit result: within one step of its own rounded 8-bit output.
TEST(ASTC, RandomBlocksMatchTheLibrary) {
    std::mt19937 rng(21);
    const std::pair<unsigned, unsigned> footprints[] = {{4, 4}, {6, 5}, {8, 8}, {12, 12}};
    for (auto [bw, bh] : footprints) {
        astcenc_config config;
        ASSERT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, bw, bh, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config),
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
    const struct {
        uint32_t format, bw, bh, width, height;
    } cases[] = {{PF_ASTC4x4, 4, 4, 13, 9}, {PF_ASTC6x5_ALPHA, 6, 5, 20, 11}, {PF_ASTC12x12, 12, 12, 25, 13}};
    for (const auto& c : cases) {
        const uint32_t bx = (c.width + c.bw - 1) / c.bw, by = (c.height + c.bh - 1) / c.bh;
        std::vector<uint8_t> blocks;
        for (uint32_t i = 0; i < bx * by; ++i) {
            std::vector<float> pixels(c.bw * c.bh * 4);
            for (auto& v : pixels) v = float(rng() % 256) / 255.0f;
            const auto b = i == 1 ? std::vector<uint8_t>(16, 0) : compressBlock(ASTCENC_PRF_LDR, c.bw, c.bh, pixels);
            blocks.insert(blocks.end(), b.begin(), b.end());
        }
        ASSERT_EQ(blocks.size(), PixelFormatUtil::getMemorySize(c.width, c.height, c.format));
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
                std::fill(tile.begin(), tile.end(), 0);
            }
            const uint32_t x0 = (i % bx) * c.bw, y0 = (i / bx) * c.bh;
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
