// libs: base_image
// Arbitrary bytes through the HDR reader.
#include "ImageFileFuzz.h"

namespace {
bool encodeHdr(const ImageData& image, ImageUtil::EncodedFile& out) { return ImageUtil::encodeHDR(image, out); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageReader(data, size, ImageUtil::readHDR, encodeHdr, RoundTrip::StableEncoding);
}
