// libs: base_image
// Feeds arbitrary bytes to every block decoder (BC1 to BC7, BC6H, ASTC of every footprint), the
// block flip, the pixel-format conversion of every format and the header size checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/2d/ASTCDecoder.h"
#include "base/2d/BC7.h"
#include "base/2d/BCDecoder.h"
#include "base/2d/ImageData.h"
#include "base/2d/PixelFormat.h"

// Runs one input through three stages: its first 16 bytes as a single compressed block, then whole
// images built from its bytes, then an image header. The bytes that form the block also act as
// selectors, so data[0] to data[7] choose modes, footprint, size and format as well. Only the
// block and header stages compare results and abort; the whole-image stage just has to run through
// with buffers sized for the chosen dimensions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) {
        return 0;
    }
    uint8_t block[16];
    std::memcpy(block, data, 16);
    // Sized for the largest footprint in the table below, 12 x 12 texels of four bytes.
    uint8_t tile[12 * 12 * 4];
    float floats[64];

    decodeBC1Block(block, tile, true);
    decodeBC1Block(block, tile, false);
    decodeBC2AlphaBlock(block, tile);
    decodeBC4Block(block, tile, data[0] % 6);
    decodeBC7Block(block, tile);
    decodeBC7BlockFloat(block, floats, data[1] & 1);
    decodeBC6HBlock(block, false, floats);
    decodeBC6HBlock(block, true, floats);
    BC7BlockFields fields;
    // Not every block unpacks, but the fields of one that does must hold all its bits, since
    // packing has to restore the same 16 bytes.
    if (unpackBC7Block(block, fields)) {
        uint8_t again[16];
        packBC7Block(again, fields);
        if (std::memcmp(again, block, 16) != 0) {
            std::abort();
        }
    }
    static const uint8_t footprints[13][2] = {{4, 4},  {5, 4}, {5, 5},  {6, 5},   {6, 6},   {8, 6},  {10, 5},
                                              {10, 6}, {8, 8}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    // For example data[2] = 20 gives index 7, the 10 x 6 footprint.
    const auto& fp = footprints[data[2] % 13];
    // The decoders above left their texels here, so the check for an untouched tile needs a known
    // fill first.
    std::memset(tile, 0x5A, sizeof tile);
    if (!decodeASTCBlock(tile, block, fp[0], fp[1])) {
        for (uint8_t b : tile) {
            if (b != 0x5A) {
                std::abort();  // a failed block writes nothing
            }
        }
    }

    // A mirrored-in-place block flips back to itself.
    uint8_t flipped[16];
    std::memcpy(flipped, block, 16);
    uint8_t loss = 0;
    flipBC7Block(flipped, loss);
    // A flip that reports loss can't be undone exactly, so only a lossless pair of flips is
    // compared with the original.
    if (!loss) {
        flipBC7Block(flipped, loss);
        if (!loss && std::memcmp(flipped, block, 16) != 0) {
            std::abort();
        }
    }

    // Whole images from the rest of the input, sized by its first bytes.
    const uint32_t width = 1 + data[3] % 20, height = 1 + data[4] % 20;
    const uint32_t format = data[5] % PF_COUNT;
    const uint32_t bytes = PixelFormatUtil::getMemorySize(width, height, format);
    std::vector<uint8_t> source(bytes, 0);
    // With exactly 16 bytes there is nothing left to repeat and the modulo would divide by zero,
    // so the source stays all zero.
    for (size_t i = 0; size > 16 && i < bytes; ++i) {
        source[i] = data[16 + i % (size - 16)];
    }
    std::vector<uint8_t> rgba(width * height * 4);
    PixelFormatUtil::convertPixelFormat(source.data(), format, rgba.data(), width, height);

    std::vector<uint8_t> image(width * height * 4 + 8);
    std::vector<uint16_t> halves(width * height * 4);
    // Partial blocks at the edges count as whole ones: 5 x 9 pixels need 2 x 3 = 6 blocks.
    const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    std::vector<uint8_t> blockData(blocks * 16);
    for (size_t i = 0; i < blockData.size(); ++i) {
        blockData[i] = data[i % size];
    }
    decodeBC1ImageRGB(blockData.data(), width, height, image.data());
    decodeBC2Image(blockData.data(), width, height, image.data());
    decodeBC3Image(blockData.data(), width, height, image.data());
    decodeBC4Image(blockData.data(), width, height, image.data());
    decodeBC4SImage(blockData.data(), width, height, image.data());
    decodeBC5Image(blockData.data(), width, height, image.data());
    decodeBC5SImage(blockData.data(), width, height, image.data());
    decodeBC6HImageHalf(blockData.data(), width, height, halves.data());
    decodeBC6HSImageHalf(blockData.data(), width, height, halves.data());
    decodeBC7ImageHalf(blockData.data(), width, height, halves.data());

    // Header sizes from hostile fields.
    if (size >= 40) {
        ImageData header;
        uint32_t v[6];
        std::memcpy(v, data + 16, sizeof v);
        header.width = v[0];
        header.height = v[1];
        header.depth = v[2];
        header.arraySize = v[3];
        // Up to 63, beyond the mip count any 32-bit size can have.
        header.lastMip = v[4] % 64;
        header.format = v[5] % 50;
        header.dataType = data[6] % 10;
        header.textureType = data[7] % 5;
        uint64_t total = 0;
        // Refusing the header is fine; accepting it with a total above the limit is not.
        if (ImageUtil::getImageDataSize(header, total) && total > ImageUtil::maxDataSize) {
            std::abort();
        }
    }
    return 0;
}
