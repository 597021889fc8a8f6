#pragma once
// The body of the image-file fuzz targets: bytes through a reader in both row orders; a picture
// that loads is encoded again and must load back with the same size.
#include <cstdint>
#include <cstdlib>

#include "base/2d/ImageData.h"
#include "base/2d/ImageFile.h"
#include "base/2d/ImageFileIO.h"

using ImageReader = bool (*)(const char*, const uint8_t*, uint64_t, uint32_t, ImageData&);
using ImageEncoder = bool (*)(const ImageData&, ImageUtil::EncodedFile&);

inline int fuzzImageReader(const uint8_t* data, size_t size, ImageReader read, ImageEncoder encode) {
    for (uint32_t orientation = 0; orientation < 2; ++orientation) {
        ImageData image;
        if (!read("fuzz", data, size, orientation, image)) continue;
        if (!encode) continue;
        ImageUtil::EncodedFile encoded;
        if (!encode(image, encoded)) continue;
        ImageData again;
        if (!read("again", encoded.bytes().data(), encoded.bytes().size(), image.orientation, again) ||
            again.width != image.width || again.height != image.height) {
            std::abort();
        }
    }
    return 0;
}
