// libs: base_image
// Arbitrary bytes loaded as the texture view loads them, then every (slice, mip) found and
// decoded for display.
#include <cstdint>
#include <vector>

#include "base/2d/ImageDisplay.h"
#include "base/2d/ImageFile.h"

// Tries orientation 0 first and orientation 1 only if that load is refused, then locates and
// decodes the subresources of the first image that loads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint32_t orientation = 0; orientation < 2; ++orientation) {
        ImageData image;
        if (!ImageUtil::decodeImage("fuzz", data, size, orientation, image)) continue;
        // Set before the slices are counted, so that the count sees six faces.
        if (image.textureType == TEXTURE_TYPE_CUBE) image.depth = 6;
        const uint32_t slices = ImageDisplay::sliceCount(image);
        for (uint32_t slice = 0; slice < slices && slice < 16; ++slice) {
            for (uint32_t mip = 0; mip <= image.lastMip; ++mip) {
                uint32_t width = image.width, height = image.height;
                uint64_t offset = 0;
                if (!ImageDisplay::subresourceOffset(image, slice, mip, width, height, offset)) continue;
                // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32 and pass the
                // limit.
                if (uint64_t(width) * height > (1u << 20)) continue;
                std::vector<uint8_t> display;
                ImageDisplay::decode(image, offset, width, height, orientation == 1, display);
            }
        }
        break;
    }
    return 0;
}
