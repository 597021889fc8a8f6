// libs: base_image
// Arbitrary text as an IES light profile, rendered when it parses. A second parse of the same
// text gives the same profile, its extremes bound every candela value, and rendering is a
// function of the profile alone. The picture is sampled on a grid of 34 x 34 of its pixels
// through the function that renders each one: the whole million is the same arithmetic and took
// ten milliseconds an input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/2d/IESProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IESProfile profile;
    std::string error;
    if (!IESProfile::parseText(text, "fuzz.ies", profile, error)) {
        IESProfile again;
        std::string second;
        if (IESProfile::parseText(text, "fuzz.ies", again, second) || second != error) std::abort();
        return 0;
    }
    IESProfile again;
    std::string second;
    if (!IESProfile::parseText(text, "fuzz.ies", again, second) || again.verticalAngles != profile.verticalAngles ||
        again.candelas != profile.candelas || std::memcmp(&again.minCandela, &profile.minCandela, sizeof(float)) ||
        std::memcmp(&again.maxCandela, &profile.maxCandela, sizeof(float)))
        std::abort();
    for (float candela : profile.candelas)
        if (candela < profile.minCandela || candela > profile.maxCandela) std::abort();
    for (uint32_t r = 0; r < 1024; r += 31)
        for (uint32_t c = 0; c < 1024; c += 31)
            if (IESProfile::shade(profile, r, c) != IESProfile::shade(again, r, c)) std::abort();
    return 0;
}
