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

}  // namespace

bool decodeASTCBlock(uint8_t* pixels, const uint8_t* block, uint32_t blockWidth, uint32_t blockHeight) {
    if (!validFootprint(blockWidth, blockHeight)) {
        return false;
    }
    // Void-extent block: block mode 0x1FC in the low nine bits; bit 9 marks HDR content.
    const unsigned low16 = block[0] | (block[1] << 8);
    const bool voidExtent = (low16 & 0x1FF) == 0x1FC;
    if (voidExtent && (low16 & 0x200)) {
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
    const unsigned count = blockWidth * blockHeight * 4;
    // NaN (error block) or the error colour magenta (HDR endpoints): red, blue and alpha at the
    // top of the range, green 0.
    bool suspicious = false;
    for (unsigned i = 0; i < count && !suspicious; i += 4) {
        suspicious = std::isnan(decoded[i]) || std::isnan(decoded[i + 1]) || std::isnan(decoded[i + 2]) ||
                     std::isnan(decoded[i + 3]) ||
                     (decoded[i + 1] == 0.0f && decoded[i] >= 0.99f && decoded[i + 2] >= 0.99f && decoded[i + 3] >= 0.99f);
    }
    if (suspicious) {
        astcenc_block_info info;
        if (astcenc_get_block_info(f->hdr.get(), block, &info) != ASTCENC_SUCCESS) {
            return false;
        }
        if (info.is_error_block || (!info.is_constant_block && info.is_hdr_block)) {
            return false;
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        float v = decoded[i];
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        const unsigned u16 = static_cast<unsigned>(std::lrint(v * 65535.0f));
        pixels[i] = static_cast<uint8_t>(u16 >> 8);
    }
    return true;
}
