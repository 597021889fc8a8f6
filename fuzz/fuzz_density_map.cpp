// libs: base_image
// Arbitrary bytes through the density-map header reader, configure and load, as the view does,
// then every texel of a loaded map.
#include <cstdint>

#include "base/2d/DensityMap.h"
#include "base/io/MemoryBufferedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryBufferedFile file(const_cast<uint8_t*>(data), uint32_t(size));
    uint32_t width, height, channels, maxBpp, chunkSize, ranges, starts[5] = {};
    DensityMap map;
    if (!DensityMap::readHeader(file, width, height, channels, maxBpp, chunkSize, ranges, starts)) {
        // The compressed form has no header of its own: load it with a guessed layout.
        channels = size ? data[0] % 19 : 8;
        ranges = 1;
    }
    if (!map.configure(channels, ranges, starts) || !map.load(data, size)) return 0;
    const uint32_t side = map.size < 256 ? map.size : 256;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) (void)map.texel(x, y);
    }
    return 0;
}
