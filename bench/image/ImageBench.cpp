// Decode speed of our BC1/BC2/BC3 next to libsquish's and of our ASTC next to a direct
// astc-encoder call, BC7 encode speed and quality on a fixed synthetic image set, and BC7 decode of
// a 4096 × 4096 texture. One thread; every figure is the best of several runs on the same input.

#include <astcenc.h>
#include <squish.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <unistd.h>

#include "base/2d/BC7.h"
#include "base/2d/PixelFormat.h"

namespace {

// Returns the shortest wall time of the runs, since other load on the machine can only lengthen a
// run. The work repeats on the same buffers, so it must leave its input as it found it. With runs
// at 0 the start value of 1e30 comes back.
double bestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Synthetic RGBA images: a smooth gradient, a soft "photo" of overlapping waves, hard-edged
// shapes, and noise.
std::vector<uint8_t> syntheticImage(int kind, uint32_t w, uint32_t h, uint32_t seed) {
    // The cast makes the whole product size_t, so a large image does not wrap in 32 bits.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    // Only the noise kind draws from the generator; the other three kinds come out the same for
    // any seed.
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            switch (kind) {
                case 0:
                    // Dividing by w - 1 lets the last column reach exactly 255, so w and h must be
                    // at least 2. Blue runs along the diagonal: at 256 x 256 the last pixel gets
                    // 510 * 127 / 255 = 254.
                    p[0] = uint8_t(x * 255 / (w - 1));
                    p[1] = uint8_t(y * 255 / (h - 1));
                    p[2] = uint8_t((x + y) * 127 / (w - 1));
                    p[3] = 255;
                    break;
                case 1:
                    // 127 plus or minus 120 stays within 7 to 247, so the cast to a byte cannot go
                    // out of range.
                    p[0] = uint8_t(127 + 120 * std::sin(x * 0.05) * std::cos(y * 0.03));
                    p[1] = uint8_t(127 + 120 * std::sin((x + y) * 0.02));
                    p[2] = uint8_t(127 + 120 * std::cos(x * 0.013 - y * 0.04));
                    p[3] = 255;
                    break;
                case 2: {
                    const bool inCircle =
                        (x - w / 2.0) * (x - w / 2.0) + (y - h / 2.0) * (y - h / 2.0) < (w / 3.0) * (w / 3.0);
                    // The parity gives a checkerboard of 8-pixel squares: (0, 0) is true, (8, 0)
                    // false, (8, 8) true again. The squares are two blocks wide, so their edges
                    // fall on 4 x 4 block borders and only the circle's edge cuts through blocks.
                    const bool stripe = (x / 8 + y / 8) % 2 == 0;
                    p[0] = inCircle ? 230 : (stripe ? 20 : 200);
                    p[1] = inCircle ? 40 : (stripe ? 20 : 200);
                    p[2] = inCircle ? 40 : 90;
                    // Outside the circle alpha climbs from 128 to 254 over 64 columns and then
                    // starts again, so blocks there carry a varying alpha.
                    p[3] = uint8_t(inCircle ? 255 : 128 + (x % 64) * 2);
                    break;
                }
                default:
                    for (int c = 0; c < 4; ++c) p[c] = uint8_t(rng());
                    break;
            }
        }
    }
    return px;
}

// 4 × 4 tile of the image at block (bx, by).
void tileAt(const std::vector<uint8_t>& image, uint32_t w, uint32_t bx, uint32_t by, uint8_t tile[64]) {
    // Copies four rows of four RGBA pixels. Nothing is padded at the border, so the image sides
    // must be multiples of 4. With w = 256, block (1, 2), row 3 starts at byte ((2 * 4 + 3) * 256
    // + 4) * 4 = 11280.
    for (int r = 0; r < 4; ++r) {
        std::memcpy(tile + 16 * r, &image[((size_t(by) * 4 + r) * w + bx * 4) * 4], 16);
    }
}

void benchBC123() {
    const uint32_t w = 2048, h = 2048;
    std::mt19937 rng(1);
    std::printf("\nBC1-BC3 decode, %u x %u random blocks, MPixel/s (higher is better)\n", w, h);
    std::printf("  %-6s %12s %12s %8s\n", "format", "ours", "libsquish", "ratio");
    // Each row pairs our format with the libsquish flag for the same layout. A wrong blockBytes
    // would size the input wrongly for both decoders.
    const struct {
        const char* name;
        uint32_t format;
        int flags;
        uint32_t blockBytes;
    } formats[] = {
        {"BC1", PF_BC1, squish::kDxt1, 8}, {"BC2", PF_BC2, squish::kDxt3, 16}, {"BC3", PF_BC3, squish::kDxt5, 16}};
    for (const auto& f : formats) {
        std::vector<uint8_t> blocks(size_t(w / 4) * (h / 4) * f.blockBytes);
        // Every bit pattern is a decodable block in these three formats, so random bytes will do
        // as input. BC1 needs 512 * 512 * 8 bytes = 2 MiB, the other two 4 MiB.
        for (auto& b : blocks) b = uint8_t(rng());
        // The vector zero-fills itself here, so its memory has been touched before the first timed
        // run. Both decoders then write to it in turn.
        std::vector<uint8_t> out(size_t(w) * h * 4);
        const double ours =
            bestSeconds(5, [&] { PixelFormatUtil::convertPixelFormat(blocks.data(), f.format, out.data(), w, h); });
        const double theirs =
            bestSeconds(5, [&] { squish::DecompressImage(out.data(), int(w), int(h), blocks.data(), f.flags); });
        const double mp = double(w) * h / 1e6;
        // The ratio divides their time by ours, so above 1 means ours is faster. The image has
        // about 4.19 million pixels; a run of 10 ms would print 419.4 MPixel/s.
        std::printf("  %-6s %12.1f %12.1f %7.2fx\n", f.name, mp / ours, mp / theirs, theirs / ours);
    }
}

void benchASTC() {
    const uint32_t w = 1024, h = 1024;
    std::printf("\nASTC decode, %u x %u smooth synthetic image compressed by astc-encoder, MPixel/s\n", w, h);
    std::printf("  %-6s %12s %16s %8s\n", "block", "ours", "astc-encoder", "ratio");
    const auto image = syntheticImage(1, w, h, 0);
    // Steps through the format constants as plain integers, so they must stay consecutive from the
    // 4x4 to the 12x12 one.
    for (uint32_t format = PF_ASTC4x4_ALPHA; format <= PF_ASTC12x12_ALPHA; ++format) {
        uint32_t bw = 0, bh = 0;
        PixelFormatUtil::getASTCFootprint(format, bw, bh);
        astcenc_config config;
        // The fastest preset only shortens the preparation: compression is not timed, and both
        // decoders get the same blocks.
        astcenc_config_init(ASTCENC_PRF_LDR, bw, bh, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        // astcenc_image takes pointers to mutable data, while the shared image is const, hence a
        // copy for each footprint.
        std::vector<uint8_t> pixels(image);
        void* slices[1] = {pixels.data()};
        astcenc_image img{w, h, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // Partial blocks at the right and bottom edges count as whole ones, and an ASTC block is
        // 16 bytes at any footprint. For 12x12 that is (1024 + 11) / 12 = 86 blocks a side, 118336
        // bytes in total.
        std::vector<uint8_t> blocks(size_t((w + bw - 1) / bw) * ((h + bh - 1) / bh) * 16);
        astcenc_compress_image(context, &img, &swizzle, blocks.data(), blocks.size(), 0);
        std::vector<uint8_t> out(size_t(w) * h * 4);
        const double ours =
            bestSeconds(3, [&] { PixelFormatUtil::convertPixelFormat(blocks.data(), format, out.data(), w, h, 1); });
        void* outSlices[1] = {out.data()};
        astcenc_image outImage{w, h, 1, ASTCENC_TYPE_U8, outSlices};
        const double theirs = bestSeconds(3, [&] {
            astcenc_decompress_image(context, blocks.data(), blocks.size(), &outImage, &swizzle, 0);
            // Makes the context ready for another image, as the next run decodes with the same
            // one. The reset is part of the measured time.
            astcenc_decompress_reset(context);
        });
        astcenc_context_free(context);
        const double mp = double(w) * h / 1e6;
        std::printf("  %ux%-4u %12.1f %16.1f %7.2fx\n", bw, bh, mp / ours, mp / theirs, theirs / ours);
    }
}

void benchBC7Encode() {
    const uint32_t w = 256, h = 256;
    std::printf("\nBC7 encode (modes 6 and 1), %u x %u synthetic images\n", w, h);
    std::printf("  %-10s %14s %10s %6s %6s\n", "image", "blocks/s", "PSNR dB", "mode6", "mode1");
    const char* names[] = {"gradient", "waves", "shapes", "noise"};
    // kind both selects the image in syntheticImage and indexes names, so the two orders must
    // agree.
    for (int kind = 0; kind < 4; ++kind) {
        const auto image = syntheticImage(kind, w, h, 42);
        const uint32_t bw = w / 4, bh = h / 4;
        std::vector<uint8_t> blocks(size_t(bw) * bh * 16);
        // The time covers cutting out the tiles as well as encoding them. The blocks of the last
        // run stay in the buffer for the quality pass below.
        const double seconds = bestSeconds(2, [&] {
            uint8_t tile[64];
            for (uint32_t by = 0; by < bh; ++by) {
                for (uint32_t bx = 0; bx < bw; ++bx) {
                    tileAt(image, w, bx, by, tile);
                    encodeBC7Block(tile, &blocks[(size_t(by) * bw + bx) * 16]);
                }
            }
        });
        // Quality is measured after the clock has stopped: each block is decoded again and
        // compared with its source tile over all four channels, alpha included.
        double squared = 0;
        int modeCount[8] = {};
        for (uint32_t by = 0; by < bh; ++by) {
            for (uint32_t bx = 0; bx < bw; ++bx) {
                uint8_t tile[64], decoded[64];
                tileAt(image, w, bx, by, tile);
                const uint8_t* block = &blocks[(size_t(by) * bw + bx) * 16];
                decodeBC7Block(block, decoded);
                BC7BlockFields f;
                // A block counts towards a mode only if its fields unpack. The array has a slot
                // for each of the BC7 modes 0 to 7, though only 6 and 1 are printed.
                if (unpackBC7Block(block, f)) modeCount[f.mode]++;
                for (int i = 0; i < 64; ++i) {
                    const double d = double(tile[i]) - double(decoded[i]);
                    squared += d * d;
                }
            }
        }
        const double mse = squared / (double(w) * h * 4);
        // An exact result has no error to divide by and is shown as 99 dB. A mean squared error of
        // 1 gives 10 * log10(65025), about 48.13 dB.
        const double psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
        std::printf("  %-10s %14.0f %10.2f %6d %6d\n", names[kind], double(bw) * bh / seconds, psnr, modeCount[6],
                    modeCount[1]);
    }
}

void benchBC7Decode() {
    const uint32_t w = 4096, h = 4096;
    std::vector<uint8_t> blocks(size_t(w / 4) * (h / 4) * 16);
    std::mt19937 rng(5);
    // The lowest set bit of a block's first byte selects the BC7 mode, so random bytes favour the
    // low modes: about half the blocks are mode 0, a quarter mode 1, and 1 in 256 is mode 7.
    // Another 1 in 256 has no bit set there, which is the reserved case.
    for (auto& b : blocks) b = uint8_t(rng());
    std::vector<uint8_t> out(size_t(w) * h * 4);
    const double seconds =
        bestSeconds(3, [&] { PixelFormatUtil::convertPixelFormat(blocks.data(), PF_BC7_A, out.data(), w, h, 1); });
    std::printf(
        "\nBC7 decode of a %u x %u texture (random blocks, all modes), one core: %.0f ms, %.1f MPixel/s (goal: 100)\n",
        w, h, seconds * 1000, double(w) * h / 1e6 / seconds);
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; a machine
    // with 64 threads is held to 16.
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    const double parallel =
        bestSeconds(3, [&] { PixelFormatUtil::convertPixelFormat(blocks.data(), PF_BC7_A, out.data(), w, h, cores); });
    std::printf(
        "BC7 decode, same texture, %u threads (as a texture view decodes a large mip): %.0f ms, %.1f MPixel/s\n", cores,
        parallel * 1000, double(w) * h / 1e6 / parallel);
    // What bounds it: writing the 64 MiB of output at all.
    const double fill = bestSeconds(3, [&] { std::memset(out.data(), int(out[7]) + 1, out.size()); });
    std::printf("for scale, one core writing the same 64 MiB of output (memset): %.0f ms\n", fill * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    // libsquish's image functions run on OpenMP threads; the comparison is one core against one
    // core, and the OpenMP runtime reads its thread count only when it starts.
    if (!getenv("OMP_NUM_THREADS")) {
        // Set before execv, which passes the current environment on. The restarted program finds
        // the variable and skips this branch, so it restarts only once; a value the user has set
        // is kept.
        setenv("OMP_NUM_THREADS", "1", 1);
        // /proc/self/exe names the running binary whatever argv[0] says. execv returns only on
        // failure, and then the benchmark carries on in this process.
        execv("/proc/self/exe", argv);
    }
    (void)argc;
    std::printf("dravik image benchmark (single thread unless a line says otherwise)\n");
    benchBC123();
    benchASTC();
    benchBC7Encode();
    benchBC7Decode();
    return 0;
}
