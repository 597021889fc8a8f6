/*
 * Reads a photometric text file into a table of vertical angles and candelas and paints from it a
 * 1024 × 1024 grey picture of the light's fall-off. The text is loaded whole, walked line by line
 * up to the TILT= line and from there read as one stream of numbers. Of the candela values only
 * the first horizontal plane is kept, cut to 0 to 90 degrees. Each pixel is then worked out on its
 * own from that table and scaled by the peak candela, so parsing has to come before rendering.
 */
#include "base/2d/IESProfile.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "base/Log.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"

namespace {

// The value behind key in line (leading blanks removed); found only when it is not empty.
bool keyedValue(const std::string& line, const char* key, std::string& value) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return false;
    size_t start = at + std::char_traits<char>::length(key);
    while (start < line.size() && line[start] == ' ') ++start;
    value = line.substr(start);
    return !value.empty();
}

// Numbers separated by blanks, line breaks or commas, read one at a time.
class NumberReader {
public:
    explicit NumberReader(const std::string& text) : text_(text) {
        for (char& c : text_) {
            if (c == ',') c = ' ';
        }
    }
    bool next(float& value) {
        const char* p = text_.c_str() + position_;
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) return false;
        char* end = nullptr;
        value = std::strtof(p, &end);
        if (end == p) return false;
        position_ = size_t(end - text_.c_str());
        return true;
    }
    // Numbers left, counted without consuming them (bounds the counts a file states).
    uint64_t remaining() const {
        uint64_t n = 0;
        const char* p = text_.c_str() + position_;
        while (*p) {
            while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
            if (!*p) break;
            ++n;
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        }
        return n;
    }

private:
    std::string text_;
    size_t position_ = 0;
};

}  // namespace

bool IESProfile::parseText(const std::string& text, const char* path, IESProfile& profile, std::string& error) {
    const std::string name = path ? path : "";
    size_t position = 0;
    auto nextLine = [&](std::string& line) {
        if (position >= text.size()) return false;
        const size_t end = text.find('\n', position);
        line = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
        position = end == std::string::npos ? text.size() : end + 1;
        return true;
    };
    std::string line, value;
    // A first line without IESNA only sets error and parsing goes on, so true can come back with
    // error not empty. A later read failure replaces the text.
    if (!nextLine(line) || !keyedValue(line, "IESNA", value)) error = "First line did not start with IESNA " + name;
    std::string tilt;
    bool tiltFound = false;
    while (nextLine(line)) {
        if (keyedValue(line, "TILT=", tilt)) {
            tiltFound = true;
            break;
        }
    }
    if (!tiltFound) {
        error = "TILT propertie not found: " + name;
        return false;
    }
    // A carriage return ends the line as well as a line feed does.
    while (!tilt.empty() && (tilt.back() == '\r' || tilt.back() == ' ')) tilt.pop_back();

    NumberReader numbers(text.substr(position));
    float v = 0;
    auto read = [&](const char* field) {
        if (numbers.next(v)) return true;
        error = std::string("Error reading <") + field + "> property: " + name;
        return false;
    };
    if (tilt == "INCLUDE") {
        if (!read("lamp to luminaire geometry") || !read("#tilt angles")) return false;
        const float tiltCount = v;
        // The negated test also turns away NaN, which strtof accepts as text. Two numbers belong
        // to each tilt angle, so a count of 3 needs 6 more; they are read only to step over them.
        if (!(tiltCount >= 0) || double(tiltCount) * 2 > double(numbers.remaining())) {
            error = "Error reading <angles> property: " + name;
            return false;
        }
        for (uint64_t i = 0; i < uint64_t(tiltCount) * 2; ++i) {
            if (!read("angles")) return false;
        }
    }
    // Later reads overwrite v, so the lamp count is judged at once. A count other than 1 is
    // refused only after all numbers are read, so a truncated file is reported as a read error
    // first.
    if (!read("#lamps")) return false;
    // Compared as a number: a count far outside any integer's range is simply not 1.
    const bool oneLamp = v >= 1.0f && v < 2.0f;
    static const char* fields[] = {
        "lumens/lamp", "multiplier", "#vertical angles", "#horizontal angles", "photometric type", "units type",
        "width",       "length",     "height",           "ballast factor",     "future use",       "input watts"};
    float values[12] = {};
    for (int i = 0; i < 12; ++i) {
        if (!read(fields[i])) return false;
        values[i] = v;
    }
    const float verticalCount = values[2], horizontalCount = values[3];
    // Counts the data cannot hold fail before anything is read or allocated, each with the field
    // that runs short; the values themselves are read one by one and report the field where they end.
    const uint64_t available = numbers.remaining();
    const char* shortField = nullptr;
    if (!(verticalCount >= 0))
        shortField = "#vertical angles";
    else if (!(horizontalCount >= 0))
        shortField = "#horizontal angles";
    else if (verticalCount > float(available))
        shortField = "vertical angles";
    else if (horizontalCount > float(available))
        shortField = "horizontal angles";
    else if (horizontalCount < 1 && verticalCount >= 1)
        shortField = "candela values";  // no plane to hold the vertical angles' values
    if (shortField) {
        error = std::string("Error reading <") + shortField + "> property: " + name;
        return false;
    }
    const uint64_t vertical = uint64_t(verticalCount), horizontal = uint64_t(horizontalCount);
    std::vector<float> angles(vertical);
    // With no vertical angles these starting values remain, and the span test below then refuses
    // the profile.
    float smallest = 360.0f, largest = -360.0f;
    for (uint64_t i = 0; i < vertical; ++i) {
        if (!read("vertical angles")) return false;
        angles[i] = v;
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    for (uint64_t i = 0; i < horizontal; ++i) {
        if (!read("horizontal angles")) return false;
    }
    std::vector<float> firstPlane(vertical);
    // Values come plane by plane, so with 3 vertical and 2 horizontal angles the first 3 of 6 are
    // kept. The product may exceed the numbers left in the text; read then ends the loop with an
    // error.
    for (uint64_t i = 0; i < vertical * horizontal; ++i) {
        if (!read("candela values")) return false;
        if (i < vertical) firstPlane[i] = v;
    }
    if (!oneLamp) {
        LOG_WARNING("IES profile %s not supported: Must contain only 1 light.\n", name.c_str());
        return false;
    }
    if (smallest > 0.0f || largest < 90.0f) {
        LOG_WARNING("IES profile %s not supported: The angles must at least span [0, 90] degree.\n", name.c_str());
        return false;
    }
    // The profile is changed only from here on, so a failed parse leaves it as it was.
    profile.verticalAngles.clear();
    profile.candelas.clear();
    profile.minCandela = profile.maxCandela = firstPlane.empty() ? 0.0f : firstPlane[0];
    for (uint64_t j = 0; j < vertical; ++j) {
        if (angles[j] < 0.0f || angles[j] > 90.0f) continue;
        profile.verticalAngles.push_back(angles[j]);
        profile.candelas.push_back(firstPlane[j]);
        profile.minCandela = std::min(profile.minCandela, firstPlane[j]);
        profile.maxCandela = std::max(profile.maxCandela, firstPlane[j]);
    }
    return true;
}

bool IESProfile::parse(const char* path, IESProfile& profile, std::string& error) {
    error.clear();
    std::unique_ptr<File> file(path ? FileLoaderRegistry::instance().open(path, NativeFile::modeRead) : nullptr);
    if (!file) {
        error = std::string("Could not load ") + (path ? path : "") + " through the file manager.";
        return false;
    }
    const int64_t size = file->getSize();
    // These failures, like the short read below, leave error empty, so the warning from load then
    // gives no reason.
    if (size <= 0 || size > std::numeric_limits<int32_t>::max()) return false;
    std::string text(size_t(size), '\0');
    if (file->read(text.data(), uint32_t(size)) != size) return false;
    return parseText(text, path, profile, error);
}

bool IESProfile::load(const char* path, IESProfile& profile) {
    std::string error;
    if (parse(path, profile, error)) return true;
    LOG_WARNING("Fail to load IES profile %s: %s\n", path ? path : "", error.c_str());
    return false;
}

uint8_t IESProfile::shade(const IESProfile& profile, uint32_t r, uint32_t c) {
    // A profile whose brightest value is 0 is black (no 0 / 0).
    if (!(profile.maxCandela > 0.0f)) return 0;
    const std::vector<float>& angles = profile.verticalAngles;
    const std::vector<float>& candelas = profile.candelas;
    // Pixel centres map to x between -0.5 and 0.5 and to y measured downwards from a light 0.01
    // below the top edge. In rows 0 to 9 y is negative and theta exceeds 90, past the end of the
    // table, so these rows stay black.
    const float y = float(r) / 1024.0f + 1.0f / 2048.0f - 0.01f;
    const float x = float(c) / 1024.0f + 1.0f / 2048.0f - 0.5f;
    // The added 0.0004 is 0.02 squared. It keeps d at 0.02 or more, so the divisions stay finite
    // near the light and y / d stays within the range of acos.
    const float d2 = x * x + y * y + 0.0004f;
    const float d = std::sqrt(d2);
    const float cosTheta = d2 > 0.000001f ? y / d : y;
    const float theta = std::acos(cosTheta) * 57.29578f;
    float intensity = 0.0f;
    for (size_t k = 1; k < angles.size(); ++k) {
        // The angles must ascend for the first match to be the right interval. With angles 0, 45,
        // 90 and candelas 100, 50, 0, a theta of 60 gives 50 + 15 / 45 * -50, about 33.3.
        if (theta <= angles[k]) {
            intensity =
                candelas[k - 1] + (theta - angles[k - 1]) / (angles[k] - angles[k - 1]) * (candelas[k] - candelas[k - 1]);
            break;
        }
    }
    // The cosine of a right angle less the arc tangent equals the sine of that arc tangent, so w
    // shrinks with distance: about 0.02 at d = 1.
    const float w = std::cos(1.5707964f - std::atan(0.02f / d));
    float e = (intensity / profile.maxCandela) * w / d2;
    // The curve compresses bright values: e = 1 becomes about 0.515, stored as 131. For large e it
    // tends to 1.04, so the clamp to 1 has to come before the conversion to a byte.
    e = e * 1.02f / (e * 0.98039216f + 1.0f);
    e = std::min(1.0f, std::max(0.0f, e));
    return uint8_t(e * 255.0f);
}

bool IESProfile::render(const IESProfile& profile, ImageData& image) {
    constexpr uint32_t side = 1024;
    image.width = image.height = side;
    image.depth = image.arraySize = 1;
    image.lastMip = 0;
    image.channels = 3;
    image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    image.textureType = TEXTURE_TYPE_2D;
    image.format = IMAGE_FORMAT_RGB;
    image.dataSize = side * side * 3;
    // The image must arrive with data either null or from new[], as the old buffer is freed here.
    // The new one starts zeroed, so a black profile can return at once with a finished picture.
    delete[] image.data;
    image.data = new uint8_t[image.dataSize]();
    if (!(profile.maxCandela > 0.0f)) return true;
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            uint8_t* pixel = image.data + (size_t(r) * side + c) * 3;
            pixel[0] = pixel[1] = pixel[2] = shade(profile, r, c);
        }
    }
    return true;
}
