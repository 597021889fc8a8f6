// libs: base_image
// Arbitrary bytes as a run-length image file and as a bare run-length stream. A second read of
// the same bytes gives the same header, result and bits.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/2d/BitVector.h"

namespace {
bool sameBits(const BitVector& a, const BitVector& b) {
    if (a.bitCount() != b.bitCount()) return false;
    const uint64_t count = a.bitCount() < (1u << 18) ? a.bitCount() : (1u << 18);
    for (uint64_t i = 0; i < count; ++i)
        if (a.getBit(i) != b.getBit(i)) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint32_t bitsPerValue : {8u, 16u}) {
        std::unique_ptr<BitVector> bits, again;
        uint32_t width = 0, height = 0, charWidth = 0;
        uint32_t width2 = 0, height2 = 0, charWidth2 = 0;
        const bool first = RLEUtil::readRLEI(data, size, bits, bitsPerValue, width, height, charWidth);
        const bool second = RLEUtil::readRLEI(data, size, again, bitsPerValue, width2, height2, charWidth2);
        if (first != second || width != width2 || height != height2 || charWidth != charWidth2 ||
            bool(bits) != bool(again) || (bits && !sameBits(*bits, *again)))
            std::abort();
    }
    BitVector stream(size * 4 + 17), twice(size * 4 + 17);
    RLEUtil::decode(data, size, 1 + (size & 1), 5, 5, stream);
    RLEUtil::decode(data, size, 1 + (size & 1), 5, 5, twice);
    if (!sameBits(stream, twice)) std::abort();
    return 0;
}
