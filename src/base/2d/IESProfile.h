#pragma once
// IESNA LM-63 light profiles: the candela curve of the first horizontal plane for vertical angles
// 0 to 90 degrees, rendered as a 1024 × 1024 greyscale picture of the light's spread.

#include <string>
#include <vector>

#include "base/2d/ImageData.h"

struct IESProfile {
    std::vector<float> verticalAngles;
    std::vector<float> candelas;
    float minCandela = 0.0f;
    float maxCandela = 0.0f;

    // Reads path through the loader registry; a failure is logged once with its reason.
    [[nodiscard]] static bool load(const char* path, IESProfile& profile);
    [[nodiscard]] static bool parse(const char* path, IESProfile& profile, std::string& error);
    // The text of a whole file.
    [[nodiscard]] static bool parseText(const std::string& text, const char* path, IESProfile& profile,
                                        std::string& error);
    // A new 1024 × 1024 RGB8 picture into image (which must be in its reset state).
    static bool render(const IESProfile& profile, ImageData& image);
    // The grey value render gives the pixel at row r, column c of that picture.
    static uint8_t shade(const IESProfile& profile, uint32_t r, uint32_t c);
};
