// libs: base_image
// Arbitrary bytes through format detection to whichever reader it picks.
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageReader(data, size, ImageUtil::decodeImage, nullptr);
}
