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

#include <cstring>

#include "base/2d/BC7.h"
#include "base/2d/BCDecoder.h"
#include "base/2d/ImageData.h"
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
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
inline const char* imageMagick() { return "/usr/bin/convert-im6.q16"; }

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A BC1-BC5 or BC7 level decoded to RGBA8 with the library's tile decoders (bit-replicated
// endpoints, rounded interpolation: the family GPUs and the reference tools use). BC1 has no
// alpha here (A 255), BC4 decodes into R and BC5 into R and G (other bytes 0).
inline std::vector<uint8_t> decodeRGBA(uint32_t format, const std::vector<uint8_t>& blocks, uint32_t width,
                                       uint32_t height) {
    std::vector<uint8_t> out(size_t(width) * height * 4, 0);
    const uint32_t blockBytes = format == IMAGE_FORMAT_BC1 || format == IMAGE_FORMAT_BC4 ? 8 : 16;
    const uint32_t across = (width + 3) / 4;
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
            const uint8_t* block = &blocks[(size_t(by) * across + bx) * blockBytes];
            uint8_t tile[64] = {};
            switch (format) {
                case IMAGE_FORMAT_BC1: decodeBC1Block(block, tile, true); break;
                case IMAGE_FORMAT_BC2:
                    decodeBC1Block(block + 8, tile, true);
                    decodeBC2AlphaBlock(block, tile);
                    break;
                case IMAGE_FORMAT_BC3:
                    decodeBC1Block(block + 8, tile, true);
                    decodeBC4Block(block, tile, 3);
                    break;
                case IMAGE_FORMAT_BC4: decodeBC4Block(block, tile, 0); break;
                case IMAGE_FORMAT_BC5:
                    decodeBC4Block(block, tile, 0);
                    decodeBC4Block(block + 8, tile, 1);
                    break;
                case IMAGE_FORMAT_BC7: decodeBC7Block(block, tile); break;
                default: break;
            }
            for (uint32_t r = 0; r < 4 && by * 4 + r < height; ++r) {
                for (uint32_t c = 0; c < 4 && bx * 4 + c < width; ++c) {
                    std::memcpy(&out[((size_t(by) * 4 + r) * width + bx * 4 + c) * 4], &tile[(r * 4 + c) * 4], 4);
                }
            }
        }
    }
    return out;
}
