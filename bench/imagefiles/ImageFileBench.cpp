// PNG and JPEG read and write of a 4096 × 4096 picture and Radiance read of a 4096 × 2048 one,
// ours (in this process, through the file layer) next to ImageMagick's convert and libjpeg-turbo's
// djpeg on the same files (separate processes, so their figures include the program start).
// Every figure is the best of three runs. Usage: bench_image_files [folder]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/2d/BC7.h"
#include "base/2d/ImageDisplay.h"
#include "base/2d/ImageFile.h"
#include "base/io/FileLoaderRegistry.h"

namespace {

// Like a plain best-of-three, but a failed run ends the program with status 1, so no printed row
// can rest on work that did not succeed.
double bestSeconds(const std::function<bool()>& work) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "bench_image_files: a run failed\n");
            std::exit(1);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The command goes through the shell, and only exit status 0 counts as success. A program that is
// not installed gives 127, so bestSeconds stops the whole benchmark.
bool run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// Soft overlapping waves with a little grain: compresses like a photograph.
ImageData picture(uint32_t width, uint32_t height, uint32_t channels) {
    ImageData image;
    image.width = width, image.height = height, image.channels = channels;
    image.format = channels == 4 ? IMAGE_FORMAT_RGBA : IMAGE_FORMAT_RGB;
    image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    // The product is formed in 32 bits, so width * height * channels must stay below 4 GiB; 4096 x
    // 4096 RGBA takes 67108864 bytes.
    image.dataSize = width * height * channels;
    image.data = new uint8_t[image.dataSize];
    // The fixed seed gives the same picture in every run of the program, so figures from different
    // runs compare.
    std::mt19937 rng(1);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.data + (size_t(y) * width + x) * channels;
            const double v = std::sin(x * 0.011) + std::cos(y * 0.017) + std::sin((x + y) * 0.005);
            for (uint32_t c = 0; c < channels; ++c) {
                // v lies within -3 to 3, so the sum can go from 8 up to 256 in channel 0 and up to
                // 331 in channel 3; without the clamp the cast to a byte would be out of range. A
                // fourth channel gets the same waves and grain, so alpha is not constant.
                p[c] = uint8_t(std::clamp(128.0 + 40.0 * v + 25.0 * c + double(rng() % 9), 0.0, 255.0));
            }
        }
    }
    return image;
}

// Builds a float RGB picture with smooth changes in brightness, the input for the Radiance row.
ImageData radiance(uint32_t width, uint32_t height) {
    ImageData image;
    image.width = width, image.height = height, image.channels = 3, image.format = IMAGE_FORMAT_RGB;
    image.dataType = IMAGE_DATA_TYPE_SIGNED_FLOAT;
    // Three floats of 4 bytes make 12 bytes a pixel, again in 32-bit arithmetic: 4096 x 2048 needs
    // 100663296.
    image.dataSize = width * height * 12;
    image.data = new uint8_t[image.dataSize];
    float* f = reinterpret_cast<float*>(image.data);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                // The exponent stays within -2 to 2, so samples run from about 0.14 to 7.39: all
                // positive, and many above the 1.0 an 8-bit picture would stop at. Adding c shifts
                // the wave, so the three channels differ.
                f[(size_t(y) * width + x) * 3 + c] =
                    float(std::exp(2.0 * std::sin(x * 0.003 + c) * std::cos(y * 0.004)));
            }
        }
    }
    return image;
}

// The ratio is our time over theirs, so below 1 means ours is faster: 0.5 s against 2.0 s prints
// 0.25x.
void row(const char* what, double ours, const char* reference, double theirs) {
    std::printf("%-28s ours %7.3f s   %-14s %7.3f s   ratio %.2fx\n", what, ours, reference, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string magick = "/usr/bin/convert-im6.q16";
    std::string folder = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "dravik-bench-images").string();
    std::filesystem::create_directories(folder);
    // File names are appended to the folder directly from here on, so it has to end in a slash.
    folder += "/";
    // Registered ahead of the first save or load, since ImageUtil and ImageDisplay reach their
    // files through the file layer.
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));

    // The inputs are built once, outside any timing. JPEG has no alpha channel, hence a separate
    // RGB picture next to the RGBA one.
    const ImageData rgba = picture(4096, 4096, 4);
    const ImageData rgb = picture(4096, 4096, 3);
    const ImageData hdr = radiance(4096, 2048);
    // The reference programs read the same raw samples.
    FILE* raw = std::fopen((folder + "rgba.raw").c_str(), "wb");
    // Bare samples without a header, so the convert commands below have to state size, depth and
    // channel order themselves. A change to the picture size must be made there too.
    std::fwrite(rgba.data, 1, rgba.dataSize, raw);
    std::fclose(raw);
    raw = std::fopen((folder + "rgb.raw").c_str(), "wb");
    std::fwrite(rgb.data, 1, rgb.dataSize, raw);
    std::fclose(raw);

    const std::string png = folder + "ours.png", jpg = folder + "ours.jpg", hdrFile = folder + "ours.hdr";
    // The write comes before the reads because ours.png, as the last run leaves it, is the file
    // both readers then decode.
    const double pngWrite = bestSeconds([&] { return ImageUtil::saveImage(png.c_str(), rgba); });
    const double imPngWrite = bestSeconds(
        [&] { return run(magick + " -size 4096x4096 -depth 8 rgba:" + folder + "rgba.raw " + folder + "im.png"); });
    const double pngRead = bestSeconds([&] {
        ImageData image;
        return ImageUtil::loadImage(png.c_str(), 0, image);
    });
    // The null: target throws the picture away, so the figure holds reading and decoding but no
    // writing.
    const double imPngRead = bestSeconds([&] { return run(magick + " " + png + " null:"); });

    const double jpgWrite = bestSeconds([&] { return ImageUtil::saveImage(jpg.c_str(), rgb); });
    const double imJpgWrite = bestSeconds([&] {
        return run(magick + " -size 4096x4096 -depth 8 rgb:" + folder + "rgb.raw -quality 100 " + folder + "im.jpg");
    });
    const double jpgRead = bestSeconds([&] {
        ImageData image;
        return ImageUtil::loadImage(jpg.c_str(), 0, image);
    });
    const double imJpgRead = bestSeconds([&] { return run(magick + " " + jpg + " null:"); });
    // djpeg is looked up on the PATH, while convert has a fixed path above.
    const double djpegRead = bestSeconds([&] { return run("djpeg -outfile /dev/null " + jpg); });

    // Written once and not timed: the Radiance file only serves as input for the two read figures.
    if (!ImageUtil::saveImage(hdrFile.c_str(), hdr)) return 1;
    const double hdrRead = bestSeconds([&] {
        ImageData image;
        return ImageUtil::loadImage(hdrFile.c_str(), 0, image);
    });
    const double imHdrRead = bestSeconds([&] { return run(magick + " " + hdrFile + " null:"); });

    // The texture view: open a 4096 x 4096 DXT5 DDS with a full mip chain to its display buffer,
    // then every mip switch; ours next to nvdecompress and ImageMagick decoding the same file.
    ImageData dxt5;
    // 4096 is 2 to the power 12, so levels 0 to 12 halve the side down to 1 x 1. getImageDataSize
    // works from these fields, so they are filled in before it is called.
    dxt5.width = dxt5.height = 4096, dxt5.lastMip = 12, dxt5.channels = 4, dxt5.format = IMAGE_FORMAT_BC3;
    dxt5.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    uint64_t dxt5Bytes = 0;
    if (!ImageUtil::getImageDataSize(dxt5, dxt5Bytes)) return 1;
    dxt5.dataSize = uint32_t(dxt5Bytes);
    dxt5.data = new uint8_t[dxt5Bytes];
    std::mt19937 blocks(3);
    // Any 16 bytes form a decodable DXT5 block, so random data will do and no encoder is needed.
    for (uint64_t i = 0; i < dxt5Bytes; ++i) dxt5.data[i] = uint8_t(blocks());
    const std::string dds = folder + "view.dds";
    if (!ImageUtil::saveImage(dds.c_str(), dxt5)) return 1;
    // Does what opening a texture takes: load the file, find the subresource, decode it into a
    // fresh display buffer. The offset has to be found before decode can use it, and && keeps that
    // order and skips decode if the lookup fails. A false result makes bestSeconds end the
    // program.
    auto openToDisplay = [](const std::string& file, uint32_t mip) {
        ImageData image;
        if (!ImageDisplay::load(file, image).valid) return false;
        uint32_t w = image.width, h = image.height;
        uint64_t offset = 0;
        std::vector<uint8_t> display;
        return ImageDisplay::subresourceOffset(image, 0, mip, w, h, offset) &&
               ImageDisplay::decode(image, offset, w, h, false, display);
    };
    const double viewOpen = bestSeconds([&] { return openToDisplay(dds, 0); });
    ImageData loadedView;
    ImageDisplay::load(dds, loadedView);
    // The file is already in memory, so this times only lookup and decode. The result is the sum
    // over levels 1 to 12, not the time of one switch; together they hold about a third of the
    // pixels of level 0.
    const double mipSwitches = bestSeconds([&] {
        for (uint32_t mip = 1; mip <= loadedView.lastMip; ++mip) {
            // Set back to the top-level size for each level, as subresourceOffset is called with
            // these variables every time.
            uint32_t w = loadedView.width, h = loadedView.height;
            uint64_t offset = 0;
            std::vector<uint8_t> display;
            if (!ImageDisplay::subresourceOffset(loadedView, 0, mip, w, h, offset) ||
                !ImageDisplay::decode(loadedView, offset, w, h, false, display)) {
                return false;
            }
        }
        return true;
    });
    // The cd takes effect only in the shell started for this command; the benchmark's own working
    // folder does not change.
    const double nvdecompress = bestSeconds([&] { return run("cd " + folder + " && nvdecompress view.dds"); });
    const double imDecode = bestSeconds([&] { return run(magick + " " + dds + " -depth 8 rgba:/dev/null"); });
    ImageData bc7;
    bc7.width = bc7.height = 4096, bc7.lastMip = 12, bc7.channels = 4, bc7.format = IMAGE_FORMAT_BC7;
    bc7.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    uint64_t bc7Bytes = 0;
    if (!ImageUtil::getImageDataSize(bc7, bc7Bytes)) return 1;
    bc7.dataSize = uint32_t(bc7Bytes);
    bc7.data = new uint8_t[bc7Bytes];
    // Only the first 64 blocks are really encoded; the rest of the chain repeats those 1024 bytes,
    // which saves well over a million encoder calls. Block 65 starts at byte 1040, and 1040 % 1024
    // = 16 makes it a copy of block 1. Source and target never overlap, as copying starts at byte
    // 1024.
    for (uint64_t i = 0; i < bc7Bytes; i += 16) {
        uint8_t pixels[64];
        for (auto& p : pixels) p = uint8_t(blocks());
        if (i < 16 * 64)
            encodeBC7Block(pixels, bc7.data + i);
        else
            std::memcpy(bc7.data + i, bc7.data + (i % (16 * 64)), 16);
    }
    const std::string bc7File = folder + "view7.dds";
    if (!ImageUtil::saveImage(bc7File.c_str(), bc7)) return 1;
    const double bc7Open = bestSeconds([&] { return openToDisplay(bc7File, 0); });

    std::printf("Image files (best of 3; references are whole processes)\n");
    row("PNG write 4096x4096 RGBA", pngWrite, "convert", imPngWrite);
    row("PNG read 4096x4096 RGBA", pngRead, "convert", imPngRead);
    row("JPEG write 4096x4096 RGB q100", jpgWrite, "convert", imJpgWrite);
    row("JPEG read 4096x4096 RGB", jpgRead, "convert", imJpgRead);
    row("JPEG read 4096x4096 RGB", jpgRead, "djpeg", djpegRead);
    row("HDR read 4096x2048", hdrRead, "convert", imHdrRead);
    row("View open DXT5 4096 + mips", viewOpen, "convert", imDecode);
    row("View open DXT5 4096 + mips", viewOpen, "nvdecompress", nvdecompress);
    // The text names levels 1 to 12 literally, so it has to change along with lastMip above.
    std::printf("%-28s ours %7.3f s   (levels 1 to 12, one after the other)\n", "View mip switches DXT5", mipSwitches);
    std::printf("%-28s ours %7.3f s\n", "View open BC7 4096 + mips", bc7Open);
    std::filesystem::remove_all(folder);
    return 0;
}
