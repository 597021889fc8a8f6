/*
 * Derives the version text, the application name and the packed number from the same three
 * constants, so they cannot disagree; the build id is a separate literal.
 */
#include "app/dravik/shell/AppVersion.h"

#include <cstdio>

namespace {
constexpr int versionMajor = 10;
constexpr int versionMinor = 0;
constexpr int versionPatch = 0;

struct VersionText {
    // Room for "255.255.255" and its terminator.
    char text[12];
    VersionText() { std::snprintf(text, sizeof(text), "%d.%d.%d", versionMajor, versionMinor, versionPatch); }
};
}  // namespace

const char* getApplicationVersion() {
    static const VersionText version;  // formatted once; thread-safe first use
    return version.text;
}

const char* getBuildId() { return "37260MA"; }

std::string getApplicationName() { return std::string("Corvane Dravik ") + getApplicationVersion(); }

unsigned getApplicationVersionNumber() {
    // Minor and patch must stay below 256, or they spill into the neighbouring byte.
    return (unsigned(versionMajor) << 16) | (unsigned(versionMinor) << 8) | unsigned(versionPatch);
}
