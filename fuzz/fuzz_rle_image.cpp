// libs: base_image
// Arbitrary bytes as a run-length image file and as a bare run-length stream. A second read of
// the same bytes gives the same header, result and bits. Only one bit array is alive at a time:
// the first read is kept as a fingerprint, so a file's memory is counted once.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/2d/BitVector.h"

namespace {
// The first 4096 bits of an array and 4096 more spread over the rest, or none.
struct Reading {
    bool ok = false;
    uint32_t width = 0, height = 0, charWidth = 0;
    bool made = false;
    uint64_t bitCount = 0;
    std::vector<bool> bits;

    bool operator==(const Reading&) const = default;
};

Reading read(const uint8_t* data, size_t size, uint32_t bitsPerValue) {
    Reading r;
    std::unique_ptr<BitVector> bits;
    r.ok = RLEUtil::readRLEI(data, size, bits, bitsPerValue, r.width, r.height, r.charWidth);
    r.made = bits != nullptr;
    if (bits) {
        r.bitCount = bits->bitCount();
        const uint64_t head = r.bitCount < 4096 ? r.bitCount : 4096;
        for (uint64_t i = 0; i < head; ++i) r.bits.push_back(bits->getBit(i));
        const uint64_t step = r.bitCount / 4096 | 1;
        for (uint64_t i = head; i < r.bitCount; i += step) r.bits.push_back(bits->getBit(i));
    }
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint32_t bitsPerValue : {8u, 16u}) {
        const Reading first = read(data, size, bitsPerValue);
        if (!(read(data, size, bitsPerValue) == first)) std::abort();
    }
    BitVector stream(size * 4 + 17), twice(size * 4 + 17);
    RLEUtil::decode(data, size, 1 + (size & 1), 5, 5, stream);
    RLEUtil::decode(data, size, 1 + (size & 1), 5, 5, twice);
    for (uint64_t i = 0; i < stream.bitCount(); ++i)
        if (stream.getBit(i) != twice.getBit(i)) std::abort();
    return 0;
}
