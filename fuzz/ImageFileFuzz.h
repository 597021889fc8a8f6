#pragma once
// The body of the image-file fuzz targets: bytes through a reader in both row orders; a picture
// that loads is encoded again and must load back as the same picture: the same pixels for a
// lossless writer, and for a writer that rounds (Radiance's shared exponent) a second encoding
// equal to the first.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/2d/ImageData.h"
#include "base/2d/ImageFile.h"
#include "base/2d/ImageFileIO.h"

using ImageReader = bool (*)(const char*, const uint8_t*, uint64_t, uint32_t, ImageData&);
using ImageEncoder = bool (*)(const ImageData&, ImageUtil::EncodedFile&);

enum class RoundTrip { Lossless, StableEncoding };

inline bool samePicture(const ImageData& a, const ImageData& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format && a.dataType == b.dataType &&
           a.textureType == b.textureType && a.arraySize == b.arraySize && a.lastMip == b.lastMip &&
           a.dataSize == b.dataSize && (a.dataSize == 0 || std::memcmp(a.data, b.data, a.dataSize) == 0);
}

inline int fuzzImageReader(const uint8_t* data, size_t size, ImageReader read, ImageEncoder encode,
                           RoundTrip roundTrip = RoundTrip::Lossless) {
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
        if (roundTrip == RoundTrip::Lossless) {
            if (!samePicture(image, again)) std::abort();
            continue;
        }
        ImageUtil::EncodedFile second;
        if (!encode(again, second) || second.bytes() != encoded.bytes()) std::abort();
    }
    return 0;
}
