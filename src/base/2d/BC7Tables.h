#pragma once
// Constant tables of the BC6H and BC7 formats (shapes, anchors, weights, mode widths), shared
// by the decoders, the encoder and the block flip.

#include <cstdint>

namespace bc7tables {

// Two-subset shapes: bit i set when pixel i is in subset 1.
extern const uint16_t partition2[64];
// Three-subset shapes: two bits per pixel (pixel 0 in the low bits) give its subset.
extern const uint32_t partition3[64];
// Anchor pixel of subset 1 of a two-subset shape, and of subsets 1 and 2 of a three-subset shape.
extern const uint8_t anchor2[64];
extern const uint8_t anchor3a[64];
extern const uint8_t anchor3b[64];

extern const uint8_t weights2[4];
extern const uint8_t weights3[8];
extern const uint8_t weights4[16];

struct ModeInfo {
    uint8_t subsets;
    uint8_t partitionBits;
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t colorBits;
    uint8_t alphaBits;
    uint8_t endpointPBits;  // one p-bit per endpoint
    uint8_t sharedPBits;    // one p-bit per subset
    uint8_t indexBits;
    uint8_t secondaryIndexBits;
};
extern const ModeInfo modes[8];

inline const uint8_t* weightsFor(unsigned bits) { return bits == 2 ? weights2 : bits == 3 ? weights3 : weights4; }

// Subset of pixel t in shape `partition` of a mode with `subsets` subsets.
inline unsigned subsetOf(unsigned subsets, unsigned partition, unsigned t) {
    if (subsets == 1) {
        return 0;
    }
    if (subsets == 2) {
        return (partition2[partition] >> t) & 1u;
    }
    return (partition3[partition] >> (2 * t)) & 3u;
}

// Anchor pixel of subset s.
inline unsigned anchorOf(unsigned subsets, unsigned partition, unsigned s) {
    if (s == 0) {
        return 0;
    }
    if (subsets == 2) {
        return anchor2[partition];
    }
    return s == 1 ? anchor3a[partition] : anchor3b[partition];
}

}  // namespace bc7tables

namespace bc7tables {
// Entry (c, p) of the encoder's mode 1 single-colour table.
void mode1SingleColorEntry(unsigned c, unsigned p, uint16_t& error, uint8_t& low, uint8_t& high);
}  // namespace bc7tables
