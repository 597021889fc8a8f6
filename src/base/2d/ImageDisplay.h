#pragma once
// What the texture view shows, without a window: loading any file the view accepts (pictures,
// textures, run-length images and density maps as bit planes, IES profiles as their rendering),
// finding a (slice, mip) subresource in the image data and decoding it into an RGBA8 display
// buffer whose rows run bottom row first.

#include <cstdint>
#include <string>
#include <vector>

#include "base/2d/ImageData.h"

namespace ImageDisplay {

struct Loaded {
    bool valid = false;
    bool upright = false;    // loaded bottom row first: the display keeps the row order
    bool bitPlanes = false;  // one single-channel slice per bit of a density map or run-length image
    std::string error;       // why a picture file did not load: the reader's own text
};

// Resets image and loads path into it. Textures that cannot be turned over in one row order are
// loaded in the other; a cube map gets depth 6 so that its faces are slices. A picture file that
// does not load in either order is logged in one line, with the reader's reason, which error
// keeps; what the readers log while they try is not logged line by line.
Loaded load(const std::string& path, ImageData& image);

// Slices: array size × depth (a volume's depth slices, a cube's six faces).
uint32_t sliceCount(const ImageData& image);

// Byte offset of (slice, mip) in image.data. width and height come in as the level-0 size and go
// out as the level's size. False when that subresource does not lie inside the data (a slice a
// volume level lacks included): nothing may be read then.
[[nodiscard]] bool subresourceOffset(const ImageData& image, uint32_t slice, uint32_t mip, uint32_t& width,
                                     uint32_t& height, uint64_t& offset);

// The subresource at offset, width × height texels, into display as RGBA8 rows bottom row first
// (unless upright). Formats without a display decoding, and data too short for the level, give a
// zeroed buffer. False when there is nothing to show.
bool decode(const ImageData& image, uint64_t offset, uint32_t width, uint32_t height, bool upright,
            std::vector<uint8_t>& display);

}  // namespace ImageDisplay
