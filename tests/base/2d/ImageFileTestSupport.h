#pragma once
// Shared by the image-file tests: the native file loader registered once, whole-file helpers,
// and the reference tools (ImageMagick, libjpeg-turbo's djpeg, pngcheck, NVIDIA's texture tools)
// run as separate processes.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/io/FileLoaderRegistry.h"

inline void registerNativeFiles() {
    static bool done = [] {
        FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
        return true;
    }();
    (void)done;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line made of our own fixed words and temporary paths; stdout and stderr.
inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// The real ImageMagick (a stand-in named convert may come first on PATH).
inline const char* imageMagick() {
    return "/usr/bin/convert-im6.q16";
}

inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}
