// libs: base_image
// Arbitrary bytes as a run-length image file and as a bare run-length stream.
#include <cstdint>
#include <memory>

#include "base/2d/BitVector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<BitVector> bits;
    uint32_t width = 0, height = 0, charWidth = 0;
    for (uint32_t bitsPerValue : {8u, 16u}) {
        (void)RLEUtil::readRLEI(data, size, bits, bitsPerValue, width, height, charWidth);
        bits.reset();
    }
    BitVector stream(size * 4 + 17);
    RLEUtil::decode(data, size, 1 + (size & 1), 5, 5, stream);
    return 0;
}
