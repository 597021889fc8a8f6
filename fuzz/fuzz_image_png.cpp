// libs: base_image
// Arbitrary bytes through the PNG reader. The mutator writes every chunk's CRC anew after each
// mutation: libpng refuses a critical chunk with a wrong CRC before looking at its data, so
// without this almost every mutation of a real file tests only the CRC check.
#include <zlib.h>

#include "ImageFileFuzz.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {
bool encodePng(const ImageData& image, ImageUtil::EncodedFile& out) { return ImageUtil::encodePNG(image, out); }

uint32_t readBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Chunks after the 8-byte signature: length, type, data, CRC of type and data.
void fixChunkCrcs(uint8_t* data, size_t size) {
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = readBE32(data + at);
        if (length > size - at - 12) break;
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, uInt(length + 4)));
        uint8_t* out = data + at + 8 + length;
        out[0] = uint8_t(crc >> 24), out[1] = uint8_t(crc >> 16), out[2] = uint8_t(crc >> 8), out[3] = uint8_t(crc);
        at += 12 + size_t(length);
    }
}
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    fixChunkCrcs(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageReader(data, size, ImageUtil::readPNG, encodePng);
}
