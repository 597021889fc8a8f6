// libs: base_image
// Arbitrary bytes through the density-map header reader, configure and load, as the view does,
// then every texel of a loaded map. A second load of the same bytes, into a new map and into the
// same map again (a reload), gives the same texels.
#include <cstdint>
#include <cstdlib>
#include <vector>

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
    DensityMap other;
    if (!other.configure(channels, ranges, starts) || !other.load(data, size) || other.size != map.size) std::abort();
    const uint32_t side = map.size < 256 ? map.size : 256;
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            texels.push_back(map.texel(x, y));
            if (other.texel(x, y) != texels.back()) std::abort();
        }
    }
    if (!map.load(data, size)) std::abort();
    size_t i = 0;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            if (map.texel(x, y) != texels[i++]) std::abort();
    return 0;
}
