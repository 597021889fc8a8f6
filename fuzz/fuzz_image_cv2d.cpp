// libs: base_image
// Arbitrary bytes through the CV2D reader.
#include "ImageFileFuzz.h"

namespace {
bool encodeContainer(const ImageData& image, ImageUtil::EncodedFile& out) {
    return ImageUtil::encodeCV2D("fuzz", image, out);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageReader(data, size, ImageUtil::readCV2D, encodeContainer);
}
