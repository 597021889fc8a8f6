// libs: base_image
// Arbitrary text as an IES light profile, rendered when it parses.
#include <cstdint>
#include <string>

#include "base/2d/IESProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IESProfile profile;
    std::string error;
    if (!IESProfile::parseText(text, "fuzz.ies", profile, error)) return 0;
    ImageData image;
    IESProfile::render(profile, image);
    return 0;
}
