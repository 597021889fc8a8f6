// libs: base_image
// Arbitrary bytes through the PNG reader.
#include "ImageFileFuzz.h"

namespace {
bool encodePng(const ImageData& image, ImageUtil::EncodedFile& out) { return ImageUtil::encodePNG(image, out); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageReader(data, size, ImageUtil::readPNG, encodePng);
}
