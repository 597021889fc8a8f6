// libs: base_image
// Arbitrary bytes through the JPEG reader.
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageReader(data, size, ImageUtil::readJPEG, nullptr);
}
