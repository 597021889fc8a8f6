// Vertical mirror of BC7 blocks. Most blocks are rewritten exactly: the shape becomes its
// mirrored twin, indices move with their pixels, and a subset whose new anchor index has its top
// bit set gets its endpoints exchanged and its indices inverted. Shapes without a usable twin are
// decoded, mirrored and encoded again.

#include <cstring>

#include "base/2d/BC7.h"
#include "base/2d/BC7Tables.h"

using namespace bc7tables;

namespace {

// The default of -1 stays in place for a shape whose mirror image is not in the table, and
// mirrorFields tests for it before using rename.
struct Mirror {
    int8_t shape = -1;       // -1: no mirrored twin
    uint8_t rename[3] = {};  // new subset number of each old subset
};

// The twins are searched for rather than listed: each shape is mirrored pixel by pixel and
// compared with all 64 candidates until one has the same regions, whatever numbers those regions
// carry.
struct MirrorTables {
    Mirror two[64];
    Mirror three[64];

    static void build(unsigned subsets, Mirror* out) {
        for (unsigned shape = 0; shape < 64; ++shape) {
            unsigned mirrored[16];
            for (unsigned t = 0; t < 16; ++t) {
                const unsigned r = t / 4, x = t % 4;
                mirrored[(3 - r) * 4 + x] = subsetOf(subsets, shape, t);
            }
            // Candidates are tried in ascending order and the first match wins, so the stored twin
            // has the lowest possible number. That matters for modes with few partition bits,
            // which can only name the low shapes.
            for (unsigned candidate = 0; candidate < 64; ++candidate) {
                // Maps old subset to new, with -1 for a subset not met yet. The first pixel of a
                // subset fixes its new number and later pixels must agree with it.
                int rename[3] = {-1, -1, -1};
                bool match = true;
                for (unsigned t = 0; t < 16 && match; ++t) {
                    const unsigned from = mirrored[t], to = subsetOf(subsets, candidate, t);
                    if (rename[from] < 0) {
                        // Two old subsets may not share a new number, or a candidate that merges
                        // two regions would pass as a match.
                        for (unsigned k = 0; k < subsets; ++k) {
                            if (rename[k] == int(to)) {
                                match = false;
                            }
                        }
                        rename[from] = int(to);
                    } else if (rename[from] != int(to)) {
                        match = false;
                    }
                }
                if (match) {
                    out[shape].shape = static_cast<int8_t>(candidate);
                    for (unsigned k = 0; k < 3; ++k) {
                        // In two-subset shapes entry 2 is never met, so it is stored as itself
                        // instead of -1.
                        out[shape].rename[k] = static_cast<uint8_t>(rename[k] < 0 ? k : rename[k]);
                    }
                    break;
                }
            }
        }
    }

    MirrorTables() {
        build(2, two);
        build(3, three);
    }
};

const MirrorTables& mirrorTables() {
    // Built on the first call and kept; C++ makes this initialisation happen once even with
    // several threads.
    static const MirrorTables tables;
    return tables;
}

// Row r becomes row 3 - r and the column stays, so pixel 1 goes to 13 and 13 back to 1.
inline uint8_t flippedPixel(unsigned t) { return static_cast<uint8_t>((3 - t / 4) * 4 + t % 4); }

// Mirrors the fields in place; false when the shape has no usable twin.
bool mirrorFields(BC7BlockFields& f) {
    const ModeInfo& m = modes[f.mode];
    BC7BlockFields out = f;
    if (m.subsets > 1) {
        const Mirror& mirror = (m.subsets == 2 ? mirrorTables().two : mirrorTables().three)[f.partition];
        // The twin must also fit the mode's partition field: with 4 partition bits, shape 20
        // cannot be written, so the block takes the lossy path.
        if (mirror.shape < 0 || unsigned(mirror.shape) >= (1u << m.partitionBits)) {
            return false;
        }
        out.partition = static_cast<uint8_t>(mirror.shape);
        // Endpoints follow their subset to its new number. They are read from f and written to
        // out, so a swap of two subsets cannot overwrite a pair that is still needed.
        for (unsigned s = 0; s < m.subsets; ++s) {
            const unsigned to = mirror.rename[s];
            std::memcpy(out.endpoints[2 * to], f.endpoints[2 * s], 4);
            std::memcpy(out.endpoints[2 * to + 1], f.endpoints[2 * s + 1], 4);
            if (m.endpointPBits) {
                out.pBits[2 * to] = f.pBits[2 * s];
                out.pBits[2 * to + 1] = f.pBits[2 * s + 1];
            } else if (m.sharedPBits) {
                out.pBits[to] = f.pBits[s];
            }
        }
    }
    for (unsigned t = 0; t < 16; ++t) {
        out.indices[flippedPixel(t)] = f.indices[t];
        out.secondaryIndices[flippedPixel(t)] = f.secondaryIndices[t];
    }
    // Anchor fix-up per subset and index set.
    const unsigned channelsAll = m.alphaBits ? 4 : 3;
    // BC7 stores an anchor index without its top bit, which is taken as 0. Moving pixels can put a
    // large index on an anchor, so each subset is checked under its new shape and number.
    for (unsigned set = 0; set < (m.secondaryIndexBits ? 2u : 1u); ++set) {
        uint8_t* indices = set == 0 ? out.indices : out.secondaryIndices;
        const unsigned bits = set == 0 ? m.indexBits : m.secondaryIndexBits;
        // Channels the set interpolates: all of them, or in modes 4 and 5 colour or alpha.
        unsigned firstChannel = 0, lastChannel = channelsAll;
        if (m.secondaryIndexBits) {
            // Index selection exchanges the roles of the two sets: when it is 0 the primary set
            // drives colour, otherwise it drives alpha. Just the channels driven by this set may
            // have their endpoints swapped.
            const bool colourSet = (set == 0) != (out.indexSelection != 0);
            firstChannel = colourSet ? 0 : 3;
            lastChannel = colourSet ? 3 : 4;
        }
        for (unsigned s = 0; s < m.subsets; ++s) {
            const unsigned anchor = anchorOf(m.subsets, out.partition, s);
            if (!(indices[anchor] & (1u << (bits - 1)))) {
                continue;
            }
            for (unsigned c = firstChannel; c < lastChannel; ++c) {
                const uint8_t tmp = out.endpoints[2 * s][c];
                out.endpoints[2 * s][c] = out.endpoints[2 * s + 1][c];
                out.endpoints[2 * s + 1][c] = tmp;
            }
            // A p-bit per endpoint travels with its endpoint. A shared p-bit serves both ends of
            // the subset and needs no exchange.
            if (m.endpointPBits) {
                const uint8_t tmp = out.pBits[2 * s];
                out.pBits[2 * s] = out.pBits[2 * s + 1];
                out.pBits[2 * s + 1] = tmp;
            }
            // BC7 weights are symmetric, so swapped endpoints with inverted indices give the same
            // colours. With 3 bits, an anchor index of 5 becomes 7 - 5 = 2, whose top bit is
            // clear.
            const unsigned maxIndex = (1u << bits) - 1;
            for (unsigned t = 0; t < 16; ++t) {
                if (subsetOf(m.subsets, out.partition, t) == s) {
                    indices[t] = static_cast<uint8_t>(maxIndex - indices[t]);
                }
            }
        }
    }
    // The caller's fields change only on success.
    f = out;
    return true;
}

}  // namespace

// Works in place. lossFlag is set to 1 when the block had to be encoded again and is otherwise
// left as it was, so the caller has to initialise it and can share one flag between many blocks.
void flipBC7Block(uint8_t* block, uint8_t& lossFlag) {
    BC7BlockFields f;
    if (!unpackBC7Block(block, f)) {
        return;  // reserved: transparent black either way
    }
    if (mirrorFields(f)) {
        packBC7Block(block, f);
        return;
    }
    float pixels[64];
    decodeBC7BlockFloat(block, pixels, true);
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) {
        float v = pixels[i];
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        // The cast truncates, so the small bias keeps a value such as 36.9999, meant as 37, from
        // dropping to 36. At 1.0 the sum is 255.001 and still gives 255.
        bytes[i] = static_cast<uint8_t>(static_cast<int>(v * 255.0f + 0.001f));
    }
    encodeBC7Block(bytes, block);
    lossFlag = 1;
}
