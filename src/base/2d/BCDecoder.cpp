/*
 * Decodes BC1 to BC5 blocks into 8-bit pixels, either a single 4x4 block at a time or a whole
 * image. A decoder first expands the two endpoints of a block into a small palette, then uses the
 * packed per-pixel indices to look up values, while BC2 alpha is read directly as 4-bit values.
 * The image decoders let ImageUtil::forEachBlock drive them and step their source pointer once per
 * visit, so blocks must be visited in the order they are stored. Formats with separate alpha
 * combine two halves of a block, and some functions write just part of each pixel so that another
 * can supply the rest. No state is kept between calls.
 */
#include "base/2d/BCDecoder.h"

#include "base/2d/BlockWalk.h"

#include <cstring>

// Tile decoders: bit-replicated endpoints and rounded thirds (as GPUs decode); they run for every
// block the viewer converts, so they are branch-free per pixel: one palette per block, then a
// table lookup per pixel. Image decoders: shifted endpoints and truncated thirds, plain loops.

namespace {

// Built from single bytes, so the result does not depend on host byte order. The wider loads below
// copy memory as it is and expect a little-endian host; memcpy lets them read unaligned addresses.
inline uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t load48(const uint8_t* p) {
    // Only six bytes are copied, so the upper 16 bits must start at zero. Loading eight bytes from
    // offset 2 would run two bytes past the end of an 8-byte block.
    uint64_t v = 0;
    std::memcpy(&v, p, 6);
    return v;
}
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Exact for every n in 0..766.
inline uint32_t div3(uint32_t n) { return (n * 21846u) >> 16; }

}  // namespace

namespace {

// Palette of a colour half as RGBA words (R in the low byte), as the tile decoders define it.
inline void bc1TilePalette(const uint8_t* block, bool opaqueBlack, uint32_t palette[4]) {
    const uint32_t c0 = load16(block);
    const uint32_t c1 = load16(block + 2);
    const uint32_t r5a = c0 >> 11, g6a = (c0 >> 5) & 63, b5a = c0 & 31;
    const uint32_t r5b = c1 >> 11, g6b = (c1 >> 5) & 63, b5b = c1 & 31;
    // Repeating the top bits in the low ones makes the full range reachable: 5-bit 31 becomes 248
    // | 7 = 255, and 5-bit 16 becomes 128 | 4 = 132.
    const uint32_t ra = (r5a << 3) | (r5a >> 2), ga = (g6a << 2) | (g6a >> 4), ba = (b5a << 3) | (b5a >> 2);
    const uint32_t rb = (r5b << 3) | (r5b >> 2), gb = (g6b << 2) | (g6b >> 4), bb = (b5b << 3) | (b5b >> 2);
    palette[0] = ra | (ga << 8) | (ba << 16) | 0xFF000000u;
    palette[1] = rb | (gb << 8) | (bb << 16) | 0xFF000000u;
    // The order of the raw 565 words selects the mode: c0 above c1 gives four colours, while equal
    // or ascending words give three colours plus black.
    if (c0 > c1) {
        // The largest numerator is 2 * 255 + 255 + 1 = 766, the top of the range div3 handles
        // exactly.
        palette[2] = div3(2 * ra + rb + 1) | (div3(2 * ga + gb + 1) << 8) | (div3(2 * ba + bb + 1) << 16) | 0xFF000000u;
        palette[3] = div3(ra + 2 * rb + 1) | (div3(ga + 2 * gb + 1) << 8) | (div3(ba + 2 * bb + 1) << 16) | 0xFF000000u;
    } else {
        palette[2] = ((ra + rb + 1) >> 1) | (((ga + gb + 1) >> 1) << 8) | (((ba + bb + 1) >> 1) << 16) | 0xFF000000u;
        // Index 3 is black in this mode; opaqueBlack decides whether its alpha is 255 or 0.
        palette[3] = opaqueBlack ? 0xFF000000u : 0u;
    }
}

// Eight-entry BC4 palette of the tile decoders.
inline void bc4TilePalette(const uint8_t* block, uint32_t palette[8]) {
    const uint32_t r0 = block[0], r1 = block[1];
    palette[0] = r0;
    palette[1] = r1;
    // Descending endpoints give six values in between. Otherwise, equal ones included, there are
    // four, and the last two entries are fixed at 0 and 255.
    if (r0 > r1) {
        // Sevenths in 8-bit fixed point: each pair of weights adds up to 256, so results stay
        // within a byte. They can differ from a true division: for r0 = 7 and r1 = 0 this gives
        // 1533 >> 8 = 5, where the image decoders get 42 / 7 = 6.
        palette[2] = (219 * r0 + 37 * r1) >> 8;
        palette[3] = (183 * r0 + 73 * r1) >> 8;
        palette[4] = (146 * r0 + 110 * r1) >> 8;
        palette[5] = (110 * r0 + 146 * r1) >> 8;
        palette[6] = (73 * r0 + 183 * r1) >> 8;
        palette[7] = (37 * r0 + 219 * r1) >> 8;
    } else {
        // Fifths in the same fixed point, again with weights adding up to 256.
        palette[2] = (205 * r0 + 51 * r1) >> 8;
        palette[3] = (154 * r0 + 102 * r1) >> 8;
        palette[4] = (102 * r0 + 154 * r1) >> 8;
        palette[5] = (51 * r0 + 205 * r1) >> 8;
        palette[6] = 0;
        palette[7] = 255;
    }
}

// memcpy allows any alignment of p, so callers may use any row pitch.
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void decodeBC1Block(const uint8_t* block, uint8_t* tile, bool opaqueBlack) {
    uint32_t palette[4];
    bc1TilePalette(block, opaqueBlack, palette);
    const uint32_t indices = load32(block + 4);
    uint32_t out[16];
    for (int i = 0; i < 16; ++i) {
        // Pixel i has its 2-bit index at bit 2 * i, row by row from the low end.
        out[i] = palette[(indices >> (2 * i)) & 3];
    }
    // Pixels are R, G, B, A in memory; the palette words are little-endian in that order.
    std::memcpy(tile, out, 64);
}

// Gives the same pixels as decodeBC1Block but places rows rowPitch bytes apart. There is no
// clipping: 16 bytes are written in each of four rows, so the target needs room for a full block.
void decodeBC1BlockRows(const uint8_t* block, bool opaqueBlack, uint8_t* out, uint32_t rowPitch) {
    uint32_t palette[4];
    bc1TilePalette(block, opaqueBlack, palette);
    const uint32_t indices = load32(block + 4);
    for (int i = 0; i < 16; ++i) {
        store32(out + uint64_t(i >> 2) * rowPitch + 4 * (i & 3), palette[(indices >> (2 * i)) & 3]);
    }
}

void decodeBC2BlockRows(const uint8_t* block, uint8_t* out, uint32_t rowPitch) {
    uint32_t palette[4];
    bc1TilePalette(block + 8, true, palette);
    // The palette's own alpha is cleared so that the block's alpha can be ORed in. This also makes
    // the opaqueBlack argument above irrelevant to the result.
    for (uint32_t& p : palette) {
        p &= 0x00FFFFFFu;
    }
    const uint32_t indices = load32(block + 12);
    const uint64_t alpha = load64(block);
    for (int i = 0; i < 16; ++i) {
        // Multiplying by 17 repeats the nibble: 15 becomes 255 and 8 becomes 136.
        const uint32_t a = uint32_t((alpha >> (4 * i)) & 15) * 17;
        store32(out + uint64_t(i >> 2) * rowPitch + 4 * (i & 3), palette[(indices >> (2 * i)) & 3] | (a << 24));
    }
}

void decodeBC3BlockRows(const uint8_t* block, uint8_t* out, uint32_t rowPitch) {
    uint32_t palette[4];
    bc1TilePalette(block + 8, true, palette);
    for (uint32_t& p : palette) {
        p &= 0x00FFFFFFu;
    }
    uint32_t alphaPalette[8];
    bc4TilePalette(block, alphaPalette);
    // Alpha is moved to the top byte once per palette entry, so a pixel needs just two lookups and
    // an OR.
    for (uint32_t& a : alphaPalette) {
        a <<= 24;
    }
    const uint32_t indices = load32(block + 12);
    const uint64_t alpha = load48(block + 2);
    for (int i = 0; i < 16; ++i) {
        store32(out + uint64_t(i >> 2) * rowPitch + 4 * (i & 3),
                palette[(indices >> (2 * i)) & 3] | alphaPalette[(alpha >> (3 * i)) & 7]);
    }
}

// Touches only the alpha bytes of the tile. When colour comes from decodeBC1Block, that call has
// to go first, because it writes all four bytes of each pixel.
void decodeBC2AlphaBlock(const uint8_t* block, uint8_t* tile) {
    const uint64_t bits = load64(block);
    for (int i = 0; i < 16; ++i) {
        tile[4 * i + 3] = static_cast<uint8_t>(((bits >> (4 * i)) & 15) * 17);
    }
}

// With channel below 4, only that byte of each pixel is written, so two calls can fill two
// channels of one tile. A channel of 4 or more gives opaque grey and overwrites the whole tile.
void decodeBC4Block(const uint8_t* block, uint8_t* tile, unsigned channel) {
    uint32_t palette[8];
    bc4TilePalette(block, palette);
    const uint64_t bits = load48(block + 2);
    if (channel >= 4) {
        uint32_t out[16];
        for (int i = 0; i < 16; ++i) {
            // The multiplication copies the value into R, G and B: 0x80 becomes 0x808080.
            out[i] = palette[(bits >> (3 * i)) & 7] * 0x010101u | 0xFF000000u;
        }
        std::memcpy(tile, out, 64);
        return;
    }
    for (int i = 0; i < 16; ++i) {
        tile[4 * i + channel] = static_cast<uint8_t>(palette[(bits >> (3 * i)) & 7]);
    }
}

// ---- image decoders ----

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The low bits stay zero, so full white comes out as 248, 252, 248 rather than 255 in each
// channel.
inline Rgb shifted565(uint32_t c) {
    return {static_cast<uint8_t>((c >> 11) << 3), static_cast<uint8_t>(((c >> 5) & 63) << 2),
            static_cast<uint8_t>((c & 31) << 3)};
}

// Palette of a colour half with shifted endpoints; `rounded` selects the +1 rounding of thirds.
void imagePalette(const uint8_t* block, bool rounded, Rgb palette[4]) {
    const uint32_t c0 = load16(block), c1 = load16(block + 2);
    const Rgb a = shifted565(c0), b = shifted565(c1);
    palette[0] = a;
    palette[1] = b;
    // The added 1 can change a third: from endpoints 0 and 8, entry 2 is 8 / 3 = 2 without it and
    // 9 / 3 = 3 with it.
    const uint32_t k = rounded ? 1 : 0;
    if (c0 > c1) {
        palette[2] = {static_cast<uint8_t>((2 * a.r + b.r + k) / 3), static_cast<uint8_t>((2 * a.g + b.g + k) / 3),
                      static_cast<uint8_t>((2 * a.b + b.b + k) / 3)};
        palette[3] = {static_cast<uint8_t>((a.r + 2 * b.r + k) / 3), static_cast<uint8_t>((a.g + 2 * b.g + k) / 3),
                      static_cast<uint8_t>((a.b + 2 * b.b + k) / 3)};
    } else {
        if (rounded) {
            palette[2] = {static_cast<uint8_t>((a.r + b.r + 1) >> 1), static_cast<uint8_t>((a.g + b.g + 1) >> 1),
                          static_cast<uint8_t>((a.b + b.b + 1) >> 1)};
        } else {
            palette[2] = {static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
                          static_cast<uint8_t>((a.b + b.b) / 2)};
        }
        // Rgb has no alpha, so index 3 in this mode is plain black.
        palette[3] = {0, 0, 0};
    }
}

}  // namespace

// Writes R, G and B and skips the fourth byte, which lets callers store alpha before or after.
// columns and rows may be below 4 to clip a block at the image edge, but must not exceed it.
void decodeBC1ColorRows(const uint8_t* block, uint32_t columns, uint32_t rows, uint32_t rowPitch, uint8_t* out) {
    Rgb palette[4];
    imagePalette(block, true, palette);
    for (uint32_t r = 0; r < rows; ++r) {
        // One index byte covers one row: four pixels of two bits, the leftmost in the low bits.
        const uint32_t bits = block[4 + r];
        uint8_t* p = out + uint64_t(r) * rowPitch;
        for (uint32_t x = 0; x < columns; ++x, p += 4) {
            const Rgb& c = palette[(bits >> (2 * x)) & 3];
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    }
}

void decodeBC1ImageRGB(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    ImageUtil::forEachBlock(width, height, [&](uint32_t x, uint32_t y, uint32_t columns, uint32_t rows) {
        Rgb palette[4];
        imagePalette(blocks, false, palette);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t bits = blocks[4 + r];
            // Rows are packed without padding. The offset is computed in 64 bits so that large
            // images do not overflow it.
            uint8_t* p = out + (uint64_t(y + r) * width + x) * 3;
            for (uint32_t c = 0; c < columns; ++c, p += 3) {
                const Rgb& v = palette[(bits >> (2 * c)) & 3];
                p[0] = v.r, p[1] = v.g, p[2] = v.b;
            }
        }
        // A full block is consumed even if it was clipped, or all later blocks would be read from
        // the wrong place.
        blocks += 8;
    });
}

void decodeBC2Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    ImageUtil::forEachBlock(width, height, [&](uint32_t x, uint32_t y, uint32_t columns, uint32_t rows) {
        uint8_t* topLeft = out + (uint64_t(y) * width + x) * 4;
        const uint64_t alpha = load64(blocks);
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* p = topLeft + uint64_t(r) * width * 4;
            for (uint32_t c = 0; c < columns; ++c) {
                // The nibble number counts four pixels per row even when fewer columns are
                // written: row 2, column 1 is nibble 9, at bits 36 to 39.
                p[4 * c + 3] = static_cast<uint8_t>(((alpha >> (4 * (4 * r + c))) & 15) * 17);
            }
        }
        // The colour half follows the eight alpha bytes, and its decoder leaves the alpha stored
        // above intact.
        decodeBC1ColorRows(blocks + 8, columns, rows, width * 4, topLeft);
        blocks += 16;
    });
}

void decodeBC3Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    ImageUtil::forEachBlock(width, height, [&](uint32_t x, uint32_t y, uint32_t columns, uint32_t rows) {
        uint8_t* topLeft = out + (uint64_t(y) * width + x) * 4;
        const uint32_t a0 = blocks[0], a1 = blocks[1];
        uint8_t palette[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
        if (a0 > a1) {
            for (uint32_t i = 2; i < 8; ++i) {
                // The weights add up to 7 and the division truncates: entry 2 is (6 * a0 + a1) /
                // 7, and entry 7 is (a0 + 6 * a1) / 7.
                palette[i] = static_cast<uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7);
            }
        } else {
            for (uint32_t i = 2; i < 6; ++i) {
                palette[i] = static_cast<uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5);
            }
            palette[6] = 0;
            palette[7] = 255;
        }
        const uint64_t bits = load48(blocks + 2);
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* p = topLeft + uint64_t(r) * width * 4;
            for (uint32_t c = 0; c < columns; ++c) {
                // Three bits per pixel, again counted in full rows: row 1, column 2 is pixel 6, at
                // bits 18 to 20.
                p[4 * c + 3] = palette[(bits >> (3 * (4 * r + c))) & 7];
            }
        }
        decodeBC1ColorRows(blocks + 8, columns, rows, width * 4, topLeft);
        blocks += 16;
    });
}

namespace {

// Decodes one BC4 channel, with T choosing whether endpoint bytes are read as unsigned or signed.
// Output bytes are pixelStep apart and those in between are left alone, so channels can be
// interleaved by separate calls.
template <typename T>
void bc4ChannelRows(const uint8_t* block, uint32_t columns, uint32_t rows, uint8_t* out, uint32_t pixelStep,
                    uint32_t rowPitch) {
    const int r0 = static_cast<T>(block[0]), r1 = static_cast<T>(block[1]);
    constexpr bool isSigned = sizeof(T) == 1 && T(-1) < T(0);
    int palette[8] = {r0, r1};
    // The comparison uses the values as T: bytes 0x01 and 0xFF are 1 and -1 when signed, which
    // selects this branch, but 1 and 255 when unsigned, which selects the other.
    if (r0 > r1) {
        for (int i = 2; i < 8; ++i) {
            // Done in int, where division truncates toward zero, so signed results are symmetric:
            // endpoints 127 and -127 give 18 for entry 4 and -18 for entry 5.
            palette[i] = ((8 - i) * r0 + (i - 1) * r1) / 7;
        }
    } else {
        for (int i = 2; i < 6; ++i) {
            palette[i] = ((6 - i) * r0 + (i - 1) * r1) / 5;
        }
        // The fixed entries are the limits of the type. Negative values are later stored as two's
        // complement bytes, so -128 becomes 0x80.
        palette[6] = isSigned ? -128 : 0;
        palette[7] = isSigned ? 127 : 255;
    }
    const uint64_t bits = load48(block + 2);
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* p = out + uint64_t(r) * rowPitch;
        for (uint32_t c = 0; c < columns; ++c, p += pixelStep) {
            *p = static_cast<uint8_t>(palette[(bits >> (3 * (4 * r + c))) & 7]);
        }
    }
}

template <typename T>
void bc4Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out, uint32_t channels) {
    const uint32_t rowPitch = width * channels;
    ImageUtil::forEachBlock(width, height, [&](uint32_t x, uint32_t y, uint32_t columns, uint32_t rows) {
        uint8_t* topLeft = out + uint64_t(y) * rowPitch + uint64_t(x) * channels;
        // Each channel has its own 8-byte block, stored one after the other. With two channels, a
        // 4x4 area takes 16 bytes, the first block going to byte 0 of each pixel and the second to
        // byte 1.
        for (uint32_t c = 0; c < channels; ++c, blocks += 8) {
            bc4ChannelRows<T>(blocks, columns, rows, topLeft + c, channels, rowPitch);
        }
    });
}

}  // namespace

void decodeBC4Channel(const uint8_t* block, uint32_t columns, uint32_t rows, uint8_t* out, uint32_t pixelStep,
                      uint32_t rowPitch) {
    bc4ChannelRows<uint8_t>(block, columns, rows, out, pixelStep, rowPitch);
}

// The bytes written are signed values: a caller has to read 0xFF as -1.
void decodeBC4SChannel(const uint8_t* block, uint32_t columns, uint32_t rows, uint8_t* out, uint32_t pixelStep,
                       uint32_t rowPitch) {
    bc4ChannelRows<int8_t>(block, columns, rows, out, pixelStep, rowPitch);
}

// Output is one byte per pixel, with rows width bytes apart.
void decodeBC4Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    bc4Image<uint8_t>(blocks, width, height, out, 1);
}
void decodeBC4SImage(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    bc4Image<int8_t>(blocks, width, height, out, 1);
}
// Output is two interleaved bytes per pixel, so out needs width * height * 2 bytes.
void decodeBC5Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    bc4Image<uint8_t>(blocks, width, height, out, 2);
}
void decodeBC5SImage(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    bc4Image<int8_t>(blocks, width, height, out, 2);
}
