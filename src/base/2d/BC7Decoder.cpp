/*
 * Turns 16-byte BC7 and BC6H blocks into pixels, and converts BC7 blocks to and from a struct of
 * raw fields. Both formats follow one path: the mode is found in the lowest bits, a per-mode table
 * gives the field widths, a bit reader takes the fields in stored order, and pixels are blended
 * between endpoint pairs with weights out of 64. BC7 has two decoders that must agree: a fast one
 * writing bytes, and one that goes through the field struct and serves the float and half-float
 * output. BC6H endpoints are rebuilt as integers, blended, and scaled at the end into half-float
 * bit patterns. The image functions walk the blocks row by row and clip those that overhang the
 * right and bottom edges. No state is kept between calls.
 */
#include <cstring>

#include "base/2d/BC7.h"
#include "base/2d/BC7Tables.h"
#include "base/misc/HalfFloat.h"

using namespace bc7tables;

namespace {

// Little-endian 128-bit reader and writer.
struct BitReader {
    // lo holds block bytes 0 to 7 and hi bytes 8 to 15. The bytes are copied as they are, so bit 0
    // of the block is bit 0 of lo only on a little-endian machine.
    uint64_t lo, hi;
    unsigned pos = 0;
    explicit BitReader(const uint8_t* block) {
        std::memcpy(&lo, block, 8);
        std::memcpy(&hi, block + 8, 8);
    }
    unsigned read(unsigned n) {
        if (n == 0) {
            return 0;
        }
        // A read that starts below bit 64 joins both halves, so a field may straddle the middle of
        // the block. Position 0 has its own branch because hi << 64 would be undefined. The end of
        // the block is not checked; the field widths a caller asks for must add up to at most 128
        // bits.
        uint64_t v;
        if (pos >= 64) {
            v = hi >> (pos - 64);
        } else if (pos == 0) {
            v = lo;
        } else {
            v = (lo >> pos) | (hi << (64 - pos));
        }
        pos += n;
        return static_cast<unsigned>(v & ((1ull << n) - 1));
    }
    // Moves the cursor for good: later reads carry on from at + n.
    unsigned readAt(unsigned at, unsigned n) {
        pos = at;
        return read(n);
    }
};

// Bits are ORed into words that start at zero, so fields must be written once and in order;
// nothing already written can be replaced.
struct BitWriter {
    uint64_t lo = 0, hi = 0;
    unsigned pos = 0;
    void write(unsigned value, unsigned n) {
        if (n == 0) {
            return;
        }
        // Bits above n are dropped here, so an oversized value loses its top bits but cannot spill
        // into the next field.
        const uint64_t v = value & ((1ull << n) - 1);
        if (pos >= 64) {
            hi |= v << (pos - 64);
        } else {
            lo |= v << pos;
            // Part of the field belongs in hi. For example, 5 bits at position 62 leave 2 in lo
            // and put the other 3 at the bottom of hi. This is reached only with pos above 0, so
            // the shift stays below 64.
            if (pos + n > 64) {
                hi |= v >> (64 - pos);
            }
        }
        pos += n;
    }
    void store(uint8_t* block) const {
        std::memcpy(block, &lo, 8);
        std::memcpy(block + 8, &hi, 8);
    }
};

// Stretches an n-bit value to 8 bits by repeating its top bits below it, so that 0 stays 0 and the
// maximum becomes 255. With n = 5, 17 gives 136 | 4 = 140. n must be 4 to 8: below 4 the second
// shift count would wrap around.
inline unsigned widen(unsigned v, unsigned n) { return ((v << (8 - n)) | (v >> (2 * n - 8))) & 0xFF; }

// An anchor pixel's index is stored with one bit less, its top bit being implied zero. Pixel 0 is
// the anchor of subset 0, so the table is asked only about the other subsets. Reader and writer
// must agree on this, or each later index shifts by a bit.
inline bool isAnchor(unsigned subsets, unsigned partition, unsigned t) {
    if (t == 0) {
        return true;
    }
    const unsigned s = subsetOf(subsets, partition, t);
    return s != 0 && anchorOf(subsets, partition, s) == t;
}

// 16 pixels of 4 bytes from unpacked fields.
void decodeFields(const BC7BlockFields& f, uint8_t out[16][4]) {
    // f.mode indexes the table directly, so it must be 0 to 7; callers have to stop at a reserved
    // block first.
    const ModeInfo& m = modes[f.mode];
    const bool hasP = m.endpointPBits || m.sharedPBits;
    const unsigned colorBits = m.colorBits + (hasP ? 1 : 0);
    const unsigned alphaBits = m.alphaBits ? m.alphaBits + (hasP ? 1 : 0) : 0;
    unsigned ep[6][4];
    for (unsigned e = 0; e < 2u * m.subsets; ++e) {
        // A shared p-bit is stored once per subset in the struct, hence e / 2; otherwise there is
        // one per endpoint. It becomes the lowest bit of colour and alpha alike, which is why both
        // widths grow by one.
        const unsigned p = m.sharedPBits ? f.pBits[e / 2] : f.pBits[e];
        for (unsigned c = 0; c < 3; ++c) {
            const unsigned v = hasP ? ((f.endpoints[e][c] << 1) | p) : f.endpoints[e][c];
            ep[e][c] = widen(v, colorBits);
        }
        if (alphaBits) {
            const unsigned v = hasP ? ((f.endpoints[e][3] << 1) | p) : f.endpoints[e][3];
            ep[e][3] = widen(v, alphaBits);
        } else {
            ep[e][3] = 255;
        }
    }
    const uint8_t* w1 = weightsFor(m.indexBits);
    const uint8_t* w2 = m.secondaryIndexBits ? weightsFor(m.secondaryIndexBits) : w1;
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned s = subsetOf(m.subsets, f.partition, t);
        unsigned wc, wa;
        // Two index sets let colour and alpha blend separately. indexSelection swaps which set
        // drives which, and the weight table has to move along with its indices since the two sets
        // can differ in width.
        if (m.secondaryIndexBits) {
            if (f.indexSelection) {
                wc = w2[f.secondaryIndices[t]];
                wa = w1[f.indices[t]];
            } else {
                wc = w1[f.indices[t]];
                wa = w2[f.secondaryIndices[t]];
            }
        } else {
            wc = wa = w1[f.indices[t]];
        }
        unsigned px[4];
        for (unsigned c = 0; c < 4; ++c) {
            const unsigned w = c < 3 ? wc : wa;
            // The weights of both endpoints add up to 64, and 32 rounds to nearest. Between 0 and
            // 255 with w = 9, this gives (2295 + 32) >> 6 = 36.
            px[c] = ((64 - w) * ep[2 * s][c] + w * ep[2 * s + 1][c] + 32) >> 6;
        }
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It has to follow the blending,
        // because the stored alpha endpoints and weights belong to the channel that ends up
        // elsewhere.
        if (f.rotation) {
            const unsigned tmp = px[3];
            px[3] = px[f.rotation - 1];
            px[f.rotation - 1] = tmp;
        }
        for (unsigned c = 0; c < 4; ++c) {
            out[t][c] = static_cast<uint8_t>(px[c]);
        }
    }
}

}  // namespace

bool unpackBC7Block(const uint8_t* block, BC7BlockFields& f) {
    // Fields the mode does not have stay zero, whatever the caller's struct held before.
    f = BC7BlockFields{};
    if (block[0] == 0) {
        f.mode = 8;
        return false;
    }
    unsigned mode = 0;
    // The mode is the number of zero bits below the lowest set bit: 0x40 gives mode 6. The check
    // for a zero byte above is what guarantees that this loop ends. The mode takes mode + 1 bits,
    // counting the set bit itself.
    while (!((block[0] >> mode) & 1)) {
        ++mode;
    }
    f.mode = static_cast<uint8_t>(mode);
    const ModeInfo& m = modes[mode];
    BitReader r(block);
    r.pos = mode + 1;
    f.partition = static_cast<uint8_t>(r.read(m.partitionBits));
    f.rotation = static_cast<uint8_t>(r.read(m.rotationBits));
    f.indexSelection = static_cast<uint8_t>(r.read(m.indexSelectionBits));
    const unsigned ends = 2u * m.subsets;
    // Endpoints are stored channel by channel: red of every endpoint, then green, then blue, then
    // alpha if the mode has it.
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned e = 0; e < ends; ++e) {
            f.endpoints[e][c] = static_cast<uint8_t>(r.read(m.colorBits));
        }
    }
    if (m.alphaBits) {
        for (unsigned e = 0; e < ends; ++e) {
            f.endpoints[e][3] = static_cast<uint8_t>(r.read(m.alphaBits));
        }
    }
    if (m.endpointPBits) {
        for (unsigned e = 0; e < ends; ++e) {
            f.pBits[e] = static_cast<uint8_t>(r.read(1));
        }
    }
    if (m.sharedPBits) {
        for (unsigned s = 0; s < m.subsets; ++s) {
            f.pBits[s] = static_cast<uint8_t>(r.read(1));
        }
    }
    for (unsigned t = 0; t < 16; ++t) {
        // The partition must be known by now, since it decides which pixels are anchors and so how
        // wide each index is.
        f.indices[t] = static_cast<uint8_t>(r.read(m.indexBits - (isAnchor(m.subsets, f.partition, t) ? 1 : 0)));
    }
    if (m.secondaryIndexBits) {
        for (unsigned t = 0; t < 16; ++t) {
            // In the second set only pixel 0 is shortened; BC7 modes with two index sets have a
            // single subset.
            f.secondaryIndices[t] = static_cast<uint8_t>(r.read(m.secondaryIndexBits - (t == 0 ? 1 : 0)));
        }
    }
    return true;
}

// Writes the fields in the same order and widths that unpackBC7Block reads them; a change to one
// has to be made in the other.
void packBC7Block(uint8_t* block, const BC7BlockFields& f) {
    BitWriter w;
    // A reserved mode becomes an all-zero block, which unpacks as reserved again.
    if (f.mode > 7) {
        std::memset(block, 0, 16);
        return;
    }
    const ModeInfo& m = modes[f.mode];
    // Writes mode zero bits and then a one: mode 6 gives 1000000 in binary, the low 7 bits of byte
    // 0.
    w.write(1u << f.mode, f.mode + 1);
    w.write(f.partition, m.partitionBits);
    w.write(f.rotation, m.rotationBits);
    w.write(f.indexSelection, m.indexSelectionBits);
    const unsigned ends = 2u * m.subsets;
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned e = 0; e < ends; ++e) {
            w.write(f.endpoints[e][c], m.colorBits);
        }
    }
    if (m.alphaBits) {
        for (unsigned e = 0; e < ends; ++e) {
            w.write(f.endpoints[e][3], m.alphaBits);
        }
    }
    if (m.endpointPBits) {
        for (unsigned e = 0; e < ends; ++e) {
            w.write(f.pBits[e], 1);
        }
    }
    if (m.sharedPBits) {
        for (unsigned s = 0; s < m.subsets; ++s) {
            w.write(f.pBits[s], 1);
        }
    }
    for (unsigned t = 0; t < 16; ++t) {
        // An anchor index in the upper half of its range would lose its top bit: a 3-bit 5 would
        // be stored as 1. To keep the same pixels, a caller must first swap that subset's
        // endpoints and invert its indices.
        w.write(f.indices[t], m.indexBits - (isAnchor(m.subsets, f.partition, t) ? 1 : 0));
    }
    if (m.secondaryIndexBits) {
        for (unsigned t = 0; t < 16; ++t) {
            w.write(f.secondaryIndices[t], m.secondaryIndexBits - (t == 0 ? 1 : 0));
        }
    }
    w.store(block);
}

// The hot path of texture decoding: fields are read straight into local values (no
// BC7BlockFields), and each pixel interpolates its four channels at once as 16-bit lanes of one
// 64-bit word, which holds every intermediate value ((64 - w) · e0 + w · e1 + 32 < 2^14).
void decodeBC7Block(const uint8_t* block, uint8_t* out) {
    if (block[0] == 0) {
        std::memset(out, 0, 64);
        return;
    }
    // The builtin is undefined for zero, so the early return above has to stay ahead of it.
    const unsigned mode = unsigned(__builtin_ctz(block[0]));
    const ModeInfo& m = modes[mode];
    BitReader r(block);
    r.pos = mode + 1;
    const unsigned partition = r.read(m.partitionBits);
    const unsigned rotation = r.read(m.rotationBits);
    const unsigned indexSelection = r.read(m.indexSelectionBits);
    const unsigned ends = 2u * m.subsets;
    unsigned raw[6][4];
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned e = 0; e < ends; ++e) {
            raw[e][c] = r.read(m.colorBits);
        }
    }
    for (unsigned e = 0; e < ends; ++e) {
        raw[e][3] = m.alphaBits ? r.read(m.alphaBits) : 0;
    }
    const bool hasP = m.endpointPBits || m.sharedPBits;
    unsigned pBits[6] = {};
    if (m.endpointPBits) {
        for (unsigned e = 0; e < ends; ++e) pBits[e] = r.read(1);
    } else if (m.sharedPBits) {
        // Unlike in BC7BlockFields, a shared p-bit is copied to both endpoints of its subset, so
        // the loop below can use the endpoint number in either case.
        for (unsigned s = 0; s < m.subsets; ++s) pBits[2 * s] = pBits[2 * s + 1] = r.read(1);
    }
    const unsigned colorBits = m.colorBits + (hasP ? 1 : 0);
    const unsigned alphaBits = m.alphaBits ? m.alphaBits + (hasP ? 1 : 0) : 0;
    // Each endpoint is one word with red in bits 0 to 15, then green, blue and alpha in the next
    // lanes. Modes without alpha get 255 here, so they need no special case later.
    uint64_t lanes[6];
    for (unsigned e = 0; e < ends; ++e) {
        uint64_t v = 0;
        for (unsigned c = 0; c < 3; ++c) {
            const unsigned x = hasP ? (raw[e][c] << 1 | pBits[e]) : raw[e][c];
            v |= uint64_t(widen(x, colorBits)) << (16 * c);
        }
        const unsigned a = alphaBits ? widen(hasP ? (raw[e][3] << 1 | pBits[e]) : raw[e][3], alphaBits) : 255;
        lanes[e] = v | uint64_t(a) << 48;
    }

    // Subset of each pixel and its anchors (pixel 0, and the shape's anchors of subsets 1, 2).
    uint32_t subsetBits = 0;  // two bits per pixel
    // 16 matches no pixel, so modes with fewer subsets have no further anchors.
    unsigned anchorA = 16, anchorB = 16;
    if (m.subsets == 2) {
        const unsigned shape = partition2[partition];
        // The two-subset table has one bit per pixel, which is spread out to two. The three-subset
        // table is already in that form.
        for (unsigned t = 0; t < 16; ++t) subsetBits |= ((shape >> t) & 1u) << (2 * t);
        anchorA = anchor2[partition];
    } else if (m.subsets == 3) {
        subsetBits = partition3[partition];
        anchorA = anchor3a[partition];
        anchorB = anchor3b[partition];
    }
    unsigned primary[16], secondary[16];
    for (unsigned t = 0; t < 16; ++t) {
        const bool anchor = t == 0 || t == anchorA || t == anchorB;
        primary[t] = r.read(m.indexBits - (anchor ? 1 : 0));
    }
    if (m.secondaryIndexBits) {
        for (unsigned t = 0; t < 16; ++t) secondary[t] = r.read(m.secondaryIndexBits - (t == 0 ? 1 : 0));
    }

    // bias adds the rounding 32 to all four lanes. Shifting the whole word by 6 pushes the low
    // bits of a lane into the top of the lane below; byteLanes clears them and keeps the 8-bit
    // results.
    constexpr uint64_t bias = 0x0020002000200020ull, byteLanes = 0x00FF00FF00FF00FFull;
    constexpr uint64_t colorLanes = 0x0000FFFFFFFFFFFFull;
    const uint8_t* w1 = weightsFor(m.indexBits);
    const uint8_t* w2 = m.secondaryIndexBits ? weightsFor(m.secondaryIndexBits) : w1;
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned s = (subsetBits >> (2 * t)) & 3u;
        const uint64_t e0 = lanes[2 * s], e1 = lanes[2 * s + 1];
        uint64_t v;
        if (m.secondaryIndexBits) {
            const unsigned wc = indexSelection ? w2[secondary[t]] : w1[primary[t]];
            const unsigned wa = indexSelection ? w1[primary[t]] : w2[secondary[t]];
            // Both products cover all four lanes; the masks then take red, green and blue from one
            // and alpha from the other.
            const uint64_t c = e0 * (64 - wc) + e1 * wc, a = e0 * (64 - wa) + e1 * wa;
            v = (c & colorLanes) | (a & ~colorLanes);
        } else {
            const unsigned w = w1[primary[t]];
            v = e0 * (64 - w) + e1 * w;
        }
        v = ((v + bias) >> 6) & byteLanes;
        // Closes the gaps between lanes: 00DD00CC00BB00AA becomes 0000DDCC0000BBAA, and the next
        // step folds that to DDCCBBAA, with red in the lowest byte.
        v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
        uint32_t pixel = uint32_t(v | v >> 16);
        if (rotation) {
            // Alpha (byte 3) trades places with red, green or blue.
            const unsigned shift = 8 * (rotation - 1);
            const uint32_t alpha = pixel >> 24, other = (pixel >> shift) & 0xFF;
            // Clears both bytes before putting them back swapped. With rotation 1, 0x40302010
            // becomes 0x10302040.
            pixel = (pixel & ~(0xFFu << shift) & 0x00FFFFFFu) | alpha << shift | other << 24;
        }
        // memcpy because out need not be aligned for 32-bit writes. Red lands first in memory on a
        // little-endian machine.
        std::memcpy(out + 4 * t, &pixel, 4);
    }
}

// Uses the field-struct path rather than decodeBC7Block, then scales bytes to the range 0 to 1. A
// reserved block gives zeros in all channels, alpha included.
void decodeBC7BlockFloat(const uint8_t* block, float* out, bool flipRows) {
    BC7BlockFields f;
    if (!unpackBC7Block(block, f)) {
        for (int i = 0; i < 64; ++i) {
            out[i] = 0.0f;
        }
        return;
    }
    uint8_t px[16][4];
    decodeFields(f, px);
    const float scale = 0.003921569f;
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned row = t / 4, column = t % 4;
        // With flipRows, pixel 1 (row 0, column 1) goes to slot 3 * 4 + 1 = 13.
        const unsigned to = (flipRows ? 3 - row : row) * 4 + column;
        for (unsigned c = 0; c < 4; ++c) {
            out[to * 4 + c] = px[t][c] * scale;
        }
    }
}

// ---- BC6H ----

namespace {

// Endpoint fields of the header, in the order W, X (subset 0), Y, Z (subset 1) per channel.
enum : uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, DD, FIELD_END = 0xFF };

// One run of bits of the header: `count` bits go to bits `low`.. of `field`.
struct HeaderRun {
    // Fields are scattered over the header, so one may be built from several runs. In layout0,
    // {GY, 4, 1} supplies bit 4 of GY near the start, and {GY, 0, 4} its low four bits later. The
    // runs must stay in stored order, since the reader only moves forward.
    uint8_t field, low, count;
};

// Bit layouts after the mode bits, per mode in the order of modeInfo6 below.
const HeaderRun layout0[] = {{GY, 4, 1}, {BY, 4, 1}, {BZ, 4, 1},       {RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10},
                             {RX, 0, 5}, {GZ, 4, 1}, {GY, 0, 4},       {GX, 0, 5},  {BZ, 0, 1},  {GZ, 0, 4},
                             {BX, 0, 5}, {BZ, 1, 1}, {BY, 0, 4},       {RY, 0, 5},  {BZ, 2, 1},  {RZ, 0, 5},
                             {BZ, 3, 1}, {DD, 0, 5}, {FIELD_END, 0, 0}};
const HeaderRun layout1[] = {{GY, 5, 1}, {GZ, 4, 1}, {GZ, 5, 1}, {RW, 0, 7},       {BZ, 0, 1}, {BZ, 1, 1}, {BY, 4, 1},
                             {GW, 0, 7}, {BY, 5, 1}, {BZ, 2, 1}, {GY, 4, 1},       {BW, 0, 7}, {BZ, 3, 1}, {BZ, 5, 1},
                             {BZ, 4, 1}, {RX, 0, 6}, {GY, 0, 4}, {GX, 0, 6},       {GZ, 0, 4}, {BX, 0, 6}, {BY, 0, 4},
                             {RY, 0, 6}, {RZ, 0, 6}, {DD, 0, 5}, {FIELD_END, 0, 0}};
// This layout and the next two share 11-bit base endpoints and differ in the channel that gets
// 5-bit deltas: red here, then green, then blue. Bit 10 of each base value is stored apart from
// its low ten bits.
const HeaderRun layout2[] = {{RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10}, {RX, 0, 5}, {RW, 10, 1},
                             {GY, 0, 4},  {GX, 0, 4},  {GW, 10, 1}, {BZ, 0, 1}, {GZ, 0, 4},
                             {BX, 0, 4},  {BW, 10, 1}, {BZ, 1, 1},  {BY, 0, 4}, {RY, 0, 5},
                             {BZ, 2, 1},  {RZ, 0, 5},  {BZ, 3, 1},  {DD, 0, 5}, {FIELD_END, 0, 0}};
const HeaderRun layout3[] = {{RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10}, {RX, 0, 4},       {RW, 10, 1}, {GZ, 4, 1},
                             {GY, 0, 4},  {GX, 0, 5},  {GW, 10, 1}, {GZ, 0, 4},       {BX, 0, 4},  {BW, 10, 1},
                             {BZ, 1, 1},  {BY, 0, 4},  {RY, 0, 4},  {BZ, 0, 1},       {BZ, 2, 1},  {RZ, 0, 4},
                             {GY, 4, 1},  {BZ, 3, 1},  {DD, 0, 5},  {FIELD_END, 0, 0}};
const HeaderRun layout4[] = {{RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10}, {RX, 0, 4},       {RW, 10, 1}, {BY, 4, 1},
                             {GY, 0, 4},  {GX, 0, 4},  {GW, 10, 1}, {BZ, 0, 1},       {GZ, 0, 4},  {BX, 0, 5},
                             {BW, 10, 1}, {BY, 0, 4},  {RY, 0, 4},  {BZ, 1, 1},       {BZ, 2, 1},  {RZ, 0, 4},
                             {BZ, 4, 1},  {BZ, 3, 1},  {DD, 0, 5},  {FIELD_END, 0, 0}};
const HeaderRun layout5[] = {{RW, 0, 9}, {BY, 4, 1}, {GW, 0, 9}, {GY, 4, 1}, {BW, 0, 9}, {BZ, 4, 1}, {RX, 0, 5},
                             {GZ, 4, 1}, {GY, 0, 4}, {GX, 0, 5}, {BZ, 0, 1}, {GZ, 0, 4}, {BX, 0, 5}, {BZ, 1, 1},
                             {BY, 0, 4}, {RY, 0, 5}, {BZ, 2, 1}, {RZ, 0, 5}, {BZ, 3, 1}, {DD, 0, 5}, {FIELD_END, 0, 0}};
const HeaderRun layout6[] = {{RW, 0, 8}, {GZ, 4, 1}, {BY, 4, 1}, {GW, 0, 8}, {BZ, 2, 1}, {GY, 4, 1}, {BW, 0, 8},
                             {BZ, 3, 1}, {BZ, 4, 1}, {RX, 0, 6}, {GY, 0, 4}, {GX, 0, 5}, {BZ, 0, 1}, {GZ, 0, 4},
                             {BX, 0, 5}, {BZ, 1, 1}, {BY, 0, 4}, {RY, 0, 6}, {RZ, 0, 6}, {DD, 0, 5}, {FIELD_END, 0, 0}};
const HeaderRun layout7[] = {{RW, 0, 8}, {BZ, 0, 1}, {BY, 4, 1}, {GW, 0, 8}, {GY, 5, 1},       {GY, 4, 1},
                             {BW, 0, 8}, {GZ, 5, 1}, {BZ, 4, 1}, {RX, 0, 5}, {GZ, 4, 1},       {GY, 0, 4},
                             {GX, 0, 6}, {GZ, 0, 4}, {BX, 0, 5}, {BZ, 1, 1}, {BY, 0, 4},       {RY, 0, 5},
                             {BZ, 2, 1}, {RZ, 0, 5}, {BZ, 3, 1}, {DD, 0, 5}, {FIELD_END, 0, 0}};
const HeaderRun layout8[] = {{RW, 0, 8}, {BZ, 1, 1}, {BY, 4, 1}, {GW, 0, 8}, {BY, 5, 1},       {GY, 4, 1},
                             {BW, 0, 8}, {BZ, 5, 1}, {BZ, 4, 1}, {RX, 0, 5}, {GZ, 4, 1},       {GY, 0, 4},
                             {GX, 0, 5}, {BZ, 0, 1}, {GZ, 0, 4}, {BX, 0, 6}, {BY, 0, 4},       {RY, 0, 5},
                             {BZ, 2, 1}, {RZ, 0, 5}, {BZ, 3, 1}, {DD, 0, 5}, {FIELD_END, 0, 0}};
const HeaderRun layout9[] = {{RW, 0, 6}, {GZ, 4, 1}, {BZ, 0, 1}, {BZ, 1, 1},       {BY, 4, 1}, {GW, 0, 6}, {GY, 5, 1},
                             {BY, 5, 1}, {BZ, 2, 1}, {GY, 4, 1}, {BW, 0, 6},       {GZ, 5, 1}, {BZ, 3, 1}, {BZ, 5, 1},
                             {BZ, 4, 1}, {RX, 0, 6}, {GY, 0, 4}, {GX, 0, 6},       {GZ, 0, 4}, {BX, 0, 6}, {BY, 0, 4},
                             {RY, 0, 6}, {RZ, 0, 6}, {DD, 0, 5}, {FIELD_END, 0, 0}};
const HeaderRun layout10[] = {{RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10},      {RX, 0, 10},
                              {GX, 0, 10}, {BX, 0, 10}, {FIELD_END, 0, 0}};
const HeaderRun layout11[] = {{RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10}, {RX, 0, 9},  {RW, 10, 1},
                              {GX, 0, 9},  {GW, 10, 1}, {BX, 0, 9},  {BW, 10, 1}, {FIELD_END, 0, 0}};
// From here on the extra high bits of the base values come in descending order, bit 11 before bit
// 10. A run fills bits upwards, so each of these needs a run of its own.
const HeaderRun layout12[] = {{RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10},      {RX, 0, 8},  {RW, 11, 1},
                              {RW, 10, 1}, {GX, 0, 8},  {GW, 11, 1},      {GW, 10, 1}, {BX, 0, 8},
                              {BW, 11, 1}, {BW, 10, 1}, {FIELD_END, 0, 0}};
const HeaderRun layout13[] = {{RW, 0, 10}, {GW, 0, 10}, {BW, 0, 10}, {RX, 0, 4},  {RW, 15, 1},
                              {RW, 14, 1}, {RW, 13, 1}, {RW, 12, 1}, {RW, 11, 1}, {RW, 10, 1},
                              {GX, 0, 4},  {GW, 15, 1}, {GW, 14, 1}, {GW, 13, 1}, {GW, 12, 1},
                              {GW, 11, 1}, {GW, 10, 1}, {BX, 0, 4},  {BW, 15, 1}, {BW, 14, 1},
                              {BW, 13, 1}, {BW, 12, 1}, {BW, 11, 1}, {BW, 10, 1}, {FIELD_END, 0, 0}};

// endpointBits is the width of the base endpoint and of the rebuilt ones. With transformed set,
// the other endpoints are signed differences from the base, deltaBits wide per channel; otherwise
// they are stored in full and deltaBits goes unused.
struct ModeInfo6 {
    const HeaderRun* layout;
    uint8_t endpointBits;
    uint8_t deltaBits[3];
    bool twoRegions;
    bool transformed;
};

const ModeInfo6 modeInfo6[14] = {
    {layout0, 10, {5, 5, 5}, true, true},       {layout1, 7, {6, 6, 6}, true, true},
    {layout2, 11, {5, 4, 4}, true, true},       {layout3, 11, {4, 5, 4}, true, true},
    {layout4, 11, {4, 4, 5}, true, true},       {layout5, 9, {5, 5, 5}, true, true},
    {layout6, 8, {6, 5, 5}, true, true},        {layout7, 8, {5, 6, 5}, true, true},
    {layout8, 8, {5, 5, 6}, true, true},        {layout9, 6, {6, 6, 6}, true, false},
    {layout10, 10, {10, 10, 10}, false, false}, {layout11, 11, {9, 9, 9}, false, true},
    {layout12, 12, {8, 8, 8}, false, true},     {layout13, 16, {4, 4, 4}, false, true},
};

// Mode of the header, or -1 for a reserved code.
int bc6Mode(unsigned low5) {
    // With bit 1 clear the mode code is just two bits long, and the bits above it already belong
    // to endpoint data. The remaining codes are five bits; 19, 23, 27 and 31 are reserved.
    if ((low5 & 2) == 0) {
        return static_cast<int>(low5 & 1);
    }
    switch (low5) {
        case 2: return 2;
        case 6: return 3;
        case 10: return 4;
        case 14: return 5;
        case 18: return 6;
        case 22: return 7;
        case 26: return 8;
        case 30: return 9;
        case 3: return 10;
        case 7: return 11;
        case 11: return 12;
        case 15: return 13;
        default: return -1;
    }
}

// Moves the field's top bit into the sign bit and shifts back down: 31 in 5 bits becomes -1, and
// 16 becomes -16. Bits above the field are discarded on the way.
inline int signExtend(int v, unsigned bits) {
    const unsigned shift = 32 - bits;
    return static_cast<int>(static_cast<uint32_t>(v) << shift) >> shift;
}

// Spreads a bits-wide endpoint over the 16-bit range, or over plus and minus 0x7FFF when signed,
// before blending. Zero and the largest value are matched exactly so both ends can be reached;
// values between map to the middle of their step. Unsigned 512 in 10 bits gives (33554432 + 32768)
// >> 10 = 32800.
int unquantize(int v, unsigned bits, bool isSigned) {
    if (!isSigned) {
        if (bits >= 15) {
            return v;
        }
        if (v == 0) {
            return 0;
        }
        if (v == (1 << bits) - 1) {
            return 0xFFFF;
        }
        return ((v << 16) + 0x8000) >> bits;
    }
    if (bits >= 16) {
        return v;
    }
    const bool negative = v < 0;
    const int magnitude = negative ? -v : v;
    int u;
    if (magnitude == 0) {
        u = 0;
    } else if (magnitude >= (1 << (bits - 1)) - 1) {
        // Both of the most negative codes end here: in 10 bits, -511 and -512 each give -0x7FFF.
        u = 0x7FFF;
    } else {
        u = ((magnitude << 15) + 0x4000) >> (bits - 1);
    }
    return negative ? -u : u;
}

// 16-bit half pattern of an interpolated value.
inline uint16_t finish(int v, bool isSigned) {
    if (!isSigned) {
        return static_cast<uint16_t>((v * 31) >> 6);
    }
    if (v < 0) {
        return static_cast<uint16_t>(0x8000 | (((-v) * 31) >> 5));
    }
    return static_cast<uint16_t>((v * 31) >> 5);
}

// 16 RGB half patterns of a BC6H block (alpha is implied 1.0).
void decodeBC6HHalves(const uint8_t* block, bool isSigned, uint16_t out[16][3]) {
    BitReader r(block);
    const unsigned low2 = block[0] & 3;
    const unsigned low5 = block[0] & 31;
    const int mode = bc6Mode(low2 < 2 ? low2 : low5);
    if (mode < 0) {
        for (int t = 0; t < 16; ++t) {
            out[t][0] = out[t][1] = out[t][2] = 0;
        }
        return;
    }
    const ModeInfo6& info = modeInfo6[mode];
    // Skips the mode code, 2 or 5 bits, since the layouts begin after it.
    r.pos = low2 < 2 ? 2 : 5;
    int fields[13] = {};
    for (const HeaderRun* run = info.layout; run->field != FIELD_END; ++run) {
        // Runs are ORed together, which relies on fields starting at zero. Fields that a
        // one-region layout lacks, the partition among them, stay zero.
        fields[run->field] |= static_cast<int>(r.read(run->count)) << run->low;
    }
    const unsigned regions = info.twoRegions ? 2 : 1;
    const unsigned endpointCount = 2 * regions;
    const unsigned partition = static_cast<unsigned>(fields[DD]);
    int ep[4][3];
    for (unsigned c = 0; c < 3; ++c) {
        // Works because the enum lists red, green and blue next to each other for each endpoint.
        ep[0][c] = fields[RW + c];
        ep[1][c] = fields[RX + c];
        ep[2][c] = fields[RY + c];
        ep[3][c] = fields[RZ + c];
    }
    const unsigned bits = info.endpointBits;
    const int mask = (1 << bits) - 1;
    for (unsigned c = 0; c < 3; ++c) {
        if (isSigned) {
            ep[0][c] = signExtend(ep[0][c], bits);
        }
        for (unsigned e = 1; e < endpointCount; ++e) {
            if (info.transformed) {
                // The sum wraps within the endpoint width instead of clamping: in 10 bits, base
                // 1020 plus 10 gives 1030 & 1023 = 6. Signed blocks need the sign extended again,
                // as the mask removes it.
                ep[e][c] = (ep[0][c] + signExtend(ep[e][c], info.deltaBits[c])) & mask;
                if (isSigned) {
                    ep[e][c] = signExtend(ep[e][c], bits);
                }
            } else if (isSigned) {
                ep[e][c] = signExtend(ep[e][c], bits);
            }
        }
    }
    for (unsigned e = 0; e < endpointCount; ++e) {
        for (unsigned c = 0; c < 3; ++c) {
            ep[e][c] = unquantize(ep[e][c], bits, isSigned);
        }
    }
    const unsigned indexBits = info.twoRegions ? 3 : 4;
    const uint8_t* weights = weightsFor(indexBits);
    // The header ends here: 82 bits with two regions, 65 with one. What remains fits the indices
    // exactly: 16 * 3 - 2 anchor bits = 46, and 16 * 4 - 1 = 63.
    r.pos = info.twoRegions ? 82 : 65;
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned s = info.twoRegions ? subsetOf(2, partition, t) : 0;
        const bool anchor = t == 0 || (info.twoRegions && s == 1 && anchor2[partition] == t);
        const unsigned index = r.read(indexBits - (anchor ? 1 : 0));
        // Kept as a signed int because signed blocks have negative endpoints; an unsigned weight
        // would turn the products below into unsigned arithmetic.
        const int w = weights[index];
        for (unsigned c = 0; c < 3; ++c) {
            const int v = ((64 - w) * ep[2 * s][c] + w * ep[2 * s + 1][c] + 32) >> 6;
            out[t][c] = finish(v, isSigned);
        }
    }
}

// Expects the blocks row by row with partial ones included, and writes rows of exactly width
// pixels with no padding. A width of 10 takes 3 blocks a row, the last giving 2 columns.
void bc6hImageHalf(const uint8_t* blocks, uint32_t width, uint32_t height, uint16_t* out, bool isSigned) {
    for (uint32_t y = 0; y < height; y += 4) {
        for (uint32_t x = 0; x < width; x += 4, blocks += 16) {
            float px[64];
            decodeBC6HBlock(blocks, isSigned, px);
            const uint32_t rows = height - y < 4 ? height - y : 4;
            const uint32_t columns = width - x < 4 ? width - x : 4;
            for (uint32_t r = 0; r < rows; ++r) {
                for (uint32_t c = 0; c < columns; ++c) {
                    // The index is computed in 64 bits so that large images do not overflow 32-bit
                    // arithmetic.
                    uint16_t* o = out + (uint64_t(y + r) * width + x + c) * 4;
                    for (int k = 0; k < 4; ++k) {
                        o[k] = floatToHalf(px[(r * 4 + c) * 4 + k]);
                    }
                }
            }
        }
    }
}

}  // namespace

// Blocks with a reserved mode come out as opaque black, since alpha is set to 1 regardless. This
// differs from BC7, where a reserved block is transparent.
void decodeBC6HBlock(const uint8_t* block, bool isSigned, float* out) {
    uint16_t halves[16][3];
    decodeBC6HHalves(block, isSigned, halves);
    for (unsigned t = 0; t < 16; ++t) {
        for (unsigned c = 0; c < 3; ++c) {
            out[t * 4 + c] = halfToFloat(halves[t][c]);
        }
        out[t * 4 + 3] = 1.0f;
    }
}

void decodeBC6HImageHalf(const uint8_t* blocks, uint32_t width, uint32_t height, uint16_t* out) {
    bc6hImageHalf(blocks, width, height, out, false);
}

void decodeBC6HSImageHalf(const uint8_t* blocks, uint32_t width, uint32_t height, uint16_t* out) {
    bc6hImageHalf(blocks, width, height, out, true);
}

// Same walk and edge clipping as bc6hImageHalf, with BC7 values between 0 and 1. Blocks are not
// flipped here.
void decodeBC7ImageHalf(const uint8_t* blocks, uint32_t width, uint32_t height, uint16_t* out) {
    for (uint32_t y = 0; y < height; y += 4) {
        for (uint32_t x = 0; x < width; x += 4, blocks += 16) {
            float px[64];
            decodeBC7BlockFloat(blocks, px, false);
            const uint32_t rows = height - y < 4 ? height - y : 4;
            const uint32_t columns = width - x < 4 ? width - x : 4;
            for (uint32_t r = 0; r < rows; ++r) {
                for (uint32_t c = 0; c < columns; ++c) {
                    uint16_t* o = out + (uint64_t(y + r) * width + x + c) * 4;
                    for (int k = 0; k < 4; ++k) {
                        o[k] = floatToHalf(px[(r * 4 + c) * 4 + k]);
                    }
                }
            }
        }
    }
}
