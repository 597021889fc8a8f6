// ASTC blocks through ARM's astc-encoder. The library differs from what callers rely on in
// three ways, mended here:
// - it decodes error blocks (NaN in float output) and HDR content in the LDR profile (magenta)
//   and reports success; a block that shows either anywhere is asked for its description, and
//   refused when the library calls it an error block or HDR;
// - its 8-bit output rounds the 16-bit result, callers expect the top 8 bits; we take float
//   output, recover the exact 16-bit value and keep its top byte;
// - an HDR void-extent block is a constant block to it; the LDR profile has no such block.

#include "base/2d/ASTCDecoder.h"

#include <astcenc.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct ContextDeleter {
    void operator()(astcenc_context* context) const { astcenc_context_free(context); }
};
using ContextPtr = std::unique_ptr<astcenc_context, ContextDeleter>;

ContextPtr makeContext(astcenc_profile profile, unsigned blockWidth, unsigned blockHeight) {
    astcenc_config config;
    if (astcenc_config_init(profile, blockWidth, blockHeight, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY,
                            &config) != ASTCENC_SUCCESS) {
        return nullptr;
    }
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS) {
        return nullptr;
    }
    return ContextPtr(context);
}

// Per thread, per footprint: a decoding context in the LDR profile and one in the HDR profile,
// which is the profile in which the library reports HDR endpoints (the LDR one hides them).
struct Footprint {
    unsigned width = 0, height = 0;
    ContextPtr ldr, hdr;
};

Footprint* footprintContexts(unsigned blockWidth, unsigned blockHeight) {
    thread_local Footprint cache[16];
    for (Footprint& f : cache) {
        if (f.width == blockWidth && f.height == blockHeight) {
            return f.ldr && f.hdr ? &f : nullptr;
        }
        if (f.width == 0) {
            f.width = blockWidth;
            f.height = blockHeight;
            f.ldr = makeContext(ASTCENC_PRF_LDR, blockWidth, blockHeight);
            f.hdr = makeContext(ASTCENC_PRF_HDR, blockWidth, blockHeight);
            return f.ldr && f.hdr ? &f : nullptr;
        }
    }
    return nullptr;
}

bool validFootprint(unsigned w, unsigned h) {
    static const uint8_t dims[13][2] = {{4, 4}, {5, 4},  {5, 5},   {6, 5},   {6, 6},   {8, 6},  {10, 5},
                                        {10, 6}, {8, 8}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    for (const auto& d : dims) {
        if (d[0] == w && d[1] == h) {
            return true;
        }
    }
    return false;
}

inline bool isHDRVoidExtent(const uint8_t* block) {
    // Void-extent block: block mode 0x1FC in the low nine bits; bit 9 marks HDR content.
    const unsigned low16 = block[0] | (block[1] << 8);
    return (low16 & 0x1FF) == 0x1FC && (low16 & 0x200);
}

// True when the decoded pixels of a block (rows of `pitch` floats) must be refused: NaN (the
// library's error block) or the error colour magenta (HDR endpoints in the LDR profile) make us
// ask the library what the block is.
bool refused(const Footprint& f, const uint8_t* block, const float* decoded, size_t pitch) {
    if (isHDRVoidExtent(block)) {
        return true;
    }
    bool suspicious = false;
    for (unsigned y = 0; y < f.height && !suspicious; ++y) {
        const float* p = decoded + y * pitch;
        for (unsigned i = 0; i < f.width * 4 && !suspicious; i += 4) {
            suspicious = std::isnan(p[i]) || std::isnan(p[i + 1]) || std::isnan(p[i + 2]) || std::isnan(p[i + 3]) ||
                         (p[i + 1] == 0.0f && p[i] >= 0.99f && p[i + 2] >= 0.99f && p[i + 3] >= 0.99f);
        }
    }
    if (!suspicious) {
        return false;
    }
    astcenc_block_info info;
    if (astcenc_get_block_info(f.hdr.get(), block, &info) != ASTCENC_SUCCESS) {
        return true;
    }
    return info.is_error_block || (!info.is_constant_block && info.is_hdr_block);
}

// The top byte of the library's 16-bit result (it hands it over as value / 65535).
inline uint8_t topByte(float v) {
    if (!(v > 0.0f)) {
        return 0;  // also NaN
    }
    if (v >= 1.0f) {
        return 255;
    }
    return static_cast<uint8_t>(static_cast<unsigned>(v * 65535.0f + 0.5f) >> 8);
}

}  // namespace

bool decodeASTCBlock(uint8_t* pixels, const uint8_t* block, uint32_t blockWidth, uint32_t blockHeight) {
    if (!validFootprint(blockWidth, blockHeight) || isHDRVoidExtent(block)) {
        return false;
    }
    Footprint* f = footprintContexts(blockWidth, blockHeight);
    if (!f) {
        return false;
    }
    float decoded[12 * 12 * 4];
    void* slices[1] = {decoded};
    astcenc_image image{blockWidth, blockHeight, 1, ASTCENC_TYPE_F32, slices};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    if (astcenc_decompress_image(f->ldr.get(), block, 16, &image, &swizzle, 0) != ASTCENC_SUCCESS) {
        return false;
    }
    if (refused(*f, block, decoded, blockWidth * 4)) {
        return false;
    }
    const unsigned count = blockWidth * blockHeight * 4;
    for (unsigned i = 0; i < count; ++i) {
        pixels[i] = topByte(decoded[i]);
    }
    return true;
}

uint32_t decodeASTCBlockRow(const uint8_t* blocks, uint32_t count, uint32_t blockWidth, uint32_t blockHeight,
                            uint8_t* out, uint32_t outPitch, uint32_t width, uint32_t rows) {
    Footprint* f = validFootprint(blockWidth, blockHeight) ? footprintContexts(blockWidth, blockHeight) : nullptr;
    if (!f || count == 0) {
        for (uint32_t r = 0; r < rows; ++r) {
            std::memset(out + uint64_t(r) * outPitch, 0, uint64_t(width) * 4);
        }
        return f ? 0 : count;
    }
    // One library call for the whole row of blocks, then the per-block checks.
    thread_local std::vector<float> strip;
    const size_t pitch = size_t(count) * blockWidth * 4;
    strip.resize(pitch * blockHeight);
    void* slices[1] = {strip.data()};
    astcenc_image image{count * blockWidth, blockHeight, 1, ASTCENC_TYPE_F32, slices};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    bool whole = astcenc_decompress_image(f->ldr.get(), blocks, size_t(count) * 16, &image, &swizzle, 0) == ASTCENC_SUCCESS;
    uint32_t failures = 0;
    for (uint32_t b = 0; b < count; ++b) {
        const uint32_t x0 = b * blockWidth;
        if (x0 >= width) {
            break;
        }
        const uint32_t columns = width - x0 < blockWidth ? width - x0 : blockWidth;
        const float* decoded = strip.data() + size_t(x0) * 4;
        const bool bad = !whole || refused(*f, blocks + size_t(b) * 16, decoded, pitch);
        failures += bad ? 1 : 0;
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* o = out + uint64_t(r) * outPitch + uint64_t(x0) * 4;
            if (bad) {
                std::memset(o, 0, columns * 4);
                continue;
            }
            const float* p = decoded + r * pitch;
            for (uint32_t i = 0; i < columns * 4; ++i) {
                o[i] = topByte(p[i]);
            }
        }
    }
    return failures;
}
