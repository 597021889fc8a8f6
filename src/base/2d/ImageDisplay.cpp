/*
 * Turns a picture file into a display buffer of four bytes a texel, in three steps that share one
 * ImageData. load picks a reader by extension and, for .dmap and .rlei, by the first bytes; it
 * fills the image and reports how its rows run. subresourceOffset then finds where one slice of
 * one mip level starts and how large it is. decode takes that offset and size, with the row order
 * from load, and unpacks and converts the texels. A level without a display decoding gives a
 * zeroed buffer rather than a failure.
 */
#include "base/2d/ImageDisplay.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <thread>

#include "base/2d/ASTCDecoder.h"
#include "base/2d/BC7.h"
#include "base/2d/BCDecoder.h"
#include "base/2d/BitVector.h"
#include "base/2d/DensityMap.h"
#include "base/2d/IESProfile.h"
#include "base/2d/ImageFile.h"
#include "base/2d/PixelFormat.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"

namespace ImageDisplay {
namespace {

// Planes × width × height bytes of bit planes at most: what an image's 32-bit data size can
// describe (a 16-bit mask of 16384² values is one byte too many).
constexpr uint64_t maxPlaneBytes = 0xFFFFFFFFull;

// Zeroed planes, or false (the image left 0 × 0 and the size reported) when they cannot be held.
bool allocatePlanes(ImageData& image, uint32_t planes, uint32_t width, uint32_t height, const char* kind) {
    // Each bit plane becomes one depth slice of single-byte values, so sliceCount and
    // subresourceOffset handle planes like the slices of any grey image.
    image.channels = 1;
    image.format = IMAGE_FORMAT_R;
    image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    image.width = width;
    image.height = height;
    image.depth = planes;
    const uint64_t bytes = uint64_t(planes) * width * height;
    // The trailing parentheses zero the memory, so callers write only the bits that are set. The
    // nothrow form turns a failed allocation into the null pointer tested below.
    if (bytes != 0 && bytes <= maxPlaneBytes) image.data = new (std::nothrow) uint8_t[bytes]();
    if (!image.data) {
        // An empty picture also returns false but logs nothing; loadRunLength tells the two cases
        // apart by the size.
        if (bytes != 0) LOG_ERROR("Error: %s file is too large (%u x %u values)\n", kind, width, height);
        image.width = image.height = 0;
        return false;
    }
    image.dataSize = uint32_t(bytes);
    return true;
}

// False, with the reader's reason logged, when the file cannot be shown: the header is read (and
// checked against the data) before the planes are made.
bool loadRunLength(const std::string& path, const uint8_t* header, ImageData& image) {
    // The fields are little-endian and unaligned, so they are put together byte by byte: 00 01 00
    // 00 gives 256. Widening before the shift keeps a top byte of 128 or more out of the sign bit
    // of int.
    const uint32_t width =
        uint32_t(header[5]) | uint32_t(header[6]) << 8 | uint32_t(header[7]) << 16 | uint32_t(header[8]) << 24;
    const uint32_t height =
        uint32_t(header[9]) | uint32_t(header[10]) << 8 | uint32_t(header[11]) << 16 | uint32_t(header[12]) << 24;
    const uint32_t charWidth =
        uint32_t(header[13]) | uint32_t(header[14]) << 8 | uint32_t(header[15]) << 16 | uint32_t(header[16]) << 24;
    if (charWidth != 1 && charWidth != 2) {
        LOG_ERROR("Error: RLEI file has values of %u bytes; only values of 1 or 2 bytes can be shown\n", charWidth);
        return false;
    }
    const uint32_t planes = 8 * charWidth;
    if (uint64_t(planes) * width * height > maxPlaneBytes) {
        LOG_ERROR("Error: RLEI file is too large (%u x %u values)\n", width, height);
        return false;
    }
    std::unique_ptr<BitVector> bits;
    uint32_t w, h, c;
    if (!RLEUtil::readRLEIFile(path.c_str(), bits, planes, w, h, c) || !bits) return false;
    // A picture without values counts as shown, whereas planes that could not be allocated count
    // as a failure.
    if (!allocatePlanes(image, planes, width, height, "RLEI")) return uint64_t(width) * height == 0;
    const uint64_t pixels = uint64_t(width) * height;
    for (uint64_t i = 0; i < pixels; ++i) {
        for (uint32_t b = 0; b < planes; ++b) {
            // The bits of one value lie together in the file but are spread over the planes here.
            // With 8 planes of 4 × 4 values, bit 2 of value 3 is read at 3 * 8 + 2 = 26 and
            // written to byte 2 * 16 + 3 = 35.
            if (bits->getBit(i * planes + b)) image.data[uint64_t(b) * pixels + i] = 255;
        }
    }
    return true;
}

// A header the file is too short to fill gives error (the map stays 0 x 0, nothing allocated).
void loadDensityMap(const std::string& path, File& file, ImageData& image, std::string& error) {
    // load has already read the leading bytes to look for a tag, so the header is read again from
    // the start.
    file.seek(0);
    uint32_t width = 0, height = 0, channels = 0, maxBpp = 0, chunkSize = 0, ranges = 0, starts[5] = {};
    if (!DensityMap::readHeader(file, width, height, channels, maxBpp, chunkSize, ranges, starts)) {
        // error stays empty here, so load takes the result for an empty picture and not for a
        // failure.
        image.width = image.height = 0;
        return;
    }
    // Right after the header is read, the position is the header's length. The signed comparisons
    // come before the unsigned subtraction, which would wrap for a file shorter than its header.
    const int64_t headerBytes = file.tell(), fileBytes = file.getSize();
    if (headerBytes < 0 || fileBytes < headerBytes ||
        uint64_t(fileBytes - headerBytes) < DensityMap::smallestRecordBytes(width, chunkSize, ranges)) {
        image.width = image.height = 0;
        error = "its header describes a " + std::to_string(width) + " x " + std::to_string(height) + " map of " +
                std::to_string(channels) + " channels, which " + std::to_string(std::max<int64_t>(fileBytes, 0)) +
                " bytes cannot hold";
        return;
    }
    DensityMap map;
    // More channels than the per-channel table holds cannot be configured: an empty picture.
    if (!map.configure(channels, ranges, starts)) return;
    // Once the planes exist, a failure further down leaves them zeroed: the picture keeps its full
    // size and no reason is set.
    if (!allocatePlanes(image, channels, width, height, "DMAP")) return;
    std::unique_ptr<File> again(FileLoaderRegistry::instance().open(path.c_str(), NativeFile::modeRead));
    if (!again) {
        LOG_MESSAGE("DMAP file cannot be opened\n");
        return;
    }
    const int64_t size = again->getSize();
    // A size of 2 GB or more, or one of zero or below, leaves the vector empty, which the next
    // test treats like a failed read.
    std::vector<uint8_t> bytes(size > 0 && size < (int64_t(1) << 31) ? size_t(size) : 0);
    if (bytes.empty() || again->read(bytes.data(), uint32_t(bytes.size())) <= 0) {
        LOG_MESSAGE("DMAP file cannot be read\n");
        return;
    }
    if (!map.load(bytes.data(), bytes.size()) || map.size != width) return;
    const uint64_t pixels = uint64_t(width) * height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t value = map.texel(x, y);
            for (uint32_t b = 0; b < channels; ++b) {
                // Bit b of the texel lights plane b: a value of 5 in a map of 3 channels sets
                // planes 0 and 2.
                if ((value >> b) & 1) image.data[uint64_t(b) * pixels + uint64_t(y) * width + x] = 255;
            }
        }
    }
}

// A file that does not load: nothing of it is kept, and its reason is logged once and kept.
void reportNotShown(const std::string& path, ImageData& image, std::string reason, Loaded& result) {
    // After the reset, trailing full stops are cut from the reason because the log line adds its
    // own.
    image.reset();
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    if (reason.empty()) reason = "not a picture of a kind the viewer reads, or damaged";
    result.error = reason;
    LOG_ERROR("Error: Cannot show image '%s': %s.\n", path.c_str(), reason.c_str());
}

// Folds a refused format, type or size into 0, so callers have a single value to test.
uint64_t levelBytes(const ImageData& image, uint32_t width, uint32_t height, uint32_t depth) {
    uint64_t bytes = 0;
    return ImageUtil::getMemorySize64(width, height, depth, image.format, image.dataType, bytes) ? bytes : 0;
}

}  // namespace

// load gives cubes a depth of 6, so an array of two cubes counts as 12 slices.
uint32_t sliceCount(const ImageData& image) { return image.arraySize * image.depth; }

Loaded load(const std::string& path, ImageData& image) {
    image.reset();
    Loaded result;
    if (path.empty()) return result;  // a page before its file is known
    if (FileUtil::getPathType(path) != 1) {
        result.error = "the file cannot be read";
        LOG_ERROR("Error: Cannot show image '%s': %s.\n", path.c_str(), result.error.c_str());
        return result;
    }
    std::string extension;
    PathUtil::getExtension(path, extension);
    // Lets .IES match .ies. The cast is needed because tolower is undefined for negative char
    // values.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".dmap" || extension == ".rlei") {
        result.bitPlanes = true;
        std::unique_ptr<File> file(FileLoaderRegistry::instance().open(path.c_str(), NativeFile::modeRead));
        if (!file) return result;
        uint8_t header[RLEUtil::headerBytes] = {};
        // The tag decides, not the extension: a .dmap file that starts with RLEI or RLEZ goes to
        // the run-length reader, and an untagged .rlei file, or one shorter than this header, is
        // tried as a density map.
        const bool runLength = file->read(header, sizeof header) == int32_t(sizeof header) &&
                               (std::memcmp(header, "RLEI", 4) == 0 || std::memcmp(header, "RLEZ", 4) == 0);
        if (!runLength) {
            // A header the file cannot fill is shown with its reason, as a picture that does not load.
            std::string reason;
            loadDensityMap(path, *file, image, reason);
            result.valid = reason.empty();
            if (!result.valid) reportNotShown(path, image, reason, result);
            return result;
        }
        // Shown with the reader's reason, as a picture that does not load.
        std::string reason;
        {
            // The capture ends with this block, before reportNotShown logs its own line. On
            // success the gathered lines are replayed; on failure the first error becomes the
            // reason.
            Log::ThreadCapture capture;
            result.valid = loadRunLength(path, header, image);
            if (result.valid)
                capture.replay(LogSinkList::instance());
            else
                reason = capture.firstErrorText();
        }
        if (!result.valid) reportNotShown(path, image, reason, result);
        return result;
    }
    if (extension == ".ies") {
        IESProfile profile;
        // IESProfile::load logs its own failure, so reportNotShown is not called and no reason is
        // kept.
        if (IESProfile::load(path.c_str(), profile)) result.valid = IESProfile::render(profile, image);
        return result;
    }
    // The readers log each refusal; both row orders may be tried, and a page is loaded again
    // whenever it is rebuilt, so their lines are gathered and the outcome logged once.
    std::string reason;
    {
        Log::ThreadCapture capture;
        // Row order 0 is tried first and order 1 only if that fails. upright records which one
        // worked, and decode flips the rows for order 0.
        for (uint32_t orientation = 0; orientation < 2 && !result.valid; ++orientation) {
            // Drops whatever a failed first attempt left in the image.
            image.reset();
            capture.clear();
            if (!ImageUtil::loadImage(path.c_str(), orientation, image)) {
                // The first attempt's reason is kept; the second attempt supplies one only if the
                // first gave none.
                if (reason.empty()) reason = capture.firstErrorText();
                continue;
            }
            // The six faces become slices for sliceCount. subresourceOffset still walks them as
            // separate mip chains, because it looks at depth for volumes only.
            if (image.textureType == TEXTURE_TYPE_CUBE) image.depth = 6;
            result.valid = true;
            result.upright = orientation == 1;
            capture.replay(LogSinkList::instance());  // the warnings of the reading that counts
        }
    }
    if (!result.valid) reportNotShown(path, image, reason, result);
    return result;
}

// width and height come in as the size of level 0 and leave as the size of level mip. For a 4 × 4
// single-byte array with 3 levels a chain is 16 + 4 + 1 = 21 bytes, so slice 2 of level 1 starts
// at 2 * 21 + 16 = 58.
bool subresourceOffset(const ImageData& image, uint32_t slice, uint32_t mip, uint32_t& width, uint32_t& height,
                       uint64_t& offset) {
    offset = 0;
    // The limit of 31 keeps the shift of the 32-bit depth below defined.
    if (slice >= std::max(sliceCount(image), 1u) || mip > image.lastMip || mip > 31) return false;
    // A volume keeps each level's depth slices together (level after level); every other
    // image keeps each slice's whole mip chain together (slice after slice).
    const bool volume = image.textureType == TEXTURE_TYPE_VOLUME && image.depth > 1;
    uint32_t w = width, h = height, d = volume ? image.depth : 1;
    uint64_t chain = 0, before = 0;
    for (uint32_t level = 0; level <= image.lastMip; ++level) {
        const uint64_t bytes = levelBytes(image, w, h, d);
        if (bytes == 0) return false;
        if (level < mip) before += bytes;
        if (level == mip) {
            width = w;
            height = h;
        }
        // The sum runs on past the wanted level, because the step from one slice to the next is
        // the whole chain.
        chain += bytes;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        d = std::max(1u, d / 2);
    }
    const uint64_t face = levelBytes(image, width, height, 1);
    if (volume) {
        // sliceCount goes by the depth of level 0, but a volume's depth halves with each level: a
        // depth of 4 leaves 2 slices at level 1.
        if (slice >= std::max(1u, image.depth >> mip)) return false;  // this level has fewer slices
        // In a 4 × 4 × 4 volume of single bytes, level 0 takes 64 bytes, so slice 1 of level 1
        // starts at 64 + 1 * 4 = 68.
        offset = before + uint64_t(slice) * face;
    } else {
        offset = chain * slice + before;
    }
    // Testing offset first and then subtracting avoids a sum that could wrap. The whole slice must
    // lie inside the data.
    return face != 0 && offset <= image.dataSize && image.dataSize - offset >= face;
}

bool decode(const ImageData& image, uint64_t offset, uint32_t width, uint32_t height, bool upright,
            std::vector<uint8_t>& display) {
    display.clear();
    const uint64_t texels = uint64_t(width) * height;
    // False, with display empty, is kept for a size that cannot be held or an image without data.
    if (texels == 0 || texels * 4 > 0xFFFFFFFFull || !image.data) return false;
    display.assign(texels * 4, 0);
    const uint64_t needed = levelBytes(image, width, height, 1);
    // A level that is missing from the data still succeeds and shows as zeros, so the caller gets
    // a buffer of the size it asked for.
    if (needed == 0 || offset > image.dataSize || image.dataSize - offset < needed) return true;
    const uint8_t* source = image.data + offset;
    const uint32_t type = image.dataType;
    const bool byteType = type == IMAGE_DATA_TYPE_UNSIGNED_BYTE || type == IMAGE_DATA_TYPE_SIGNED_BYTE;
    const bool shortType = type == IMAGE_DATA_TYPE_UNSIGNED_SHORT || type == IMAGE_DATA_TYPE_SIGNED_SHORT;
    const bool halfType = type == IMAGE_DATA_TYPE_UNSIGNED_HALF || type == IMAGE_DATA_TYPE_SIGNED_HALF;
    const bool floatType = type == IMAGE_DATA_TYPE_UNSIGNED_FLOAT || type == IMAGE_DATA_TYPE_SIGNED_FLOAT;
    const uint32_t byChannels = image.channels == 1   ? PF_BYTE_R8
                                : image.channels == 2 ? PF_BYTE_RG16
                                : image.channels == 3 ? PF_BYTE_RGB24
                                                      : PF_BYTE_RGBA32;
    const bool knownType = byteType || shortType || halfType || floatType;
    // Stays at this value when no case below finds a conversion, for instance for two channels of
    // half floats; the zeroed buffer is then returned.
    uint32_t format = PF_COUNT;  // none
    // How a band of rows is decoded before the conversion: bytes per decoded texel (0: the source
    // is converted directly) and the decoder, which gets the band's first block and its rows.
    uint64_t decodedTexelBytes = 0;
    uint32_t blockHeight = 1;
    // Several threads may call the same function object at once, so the decoders stored here only
    // read what they capture and write to the buffer they are given.
    std::function<void(const uint8_t*, uint32_t, uint8_t*)> decodeRows;
    // An unknown type has a size of 0, which would leave the decoded buffers empty; it is raised
    // to 1 for block formats, whose size does not depend on the type.
    const uint64_t elementSize = std::max<uint64_t>(1, ImageUtil::getTypeMemorySize(type));
    switch (image.format) {
        case IMAGE_FORMAT_R:
            format = !knownType  ? byChannels
                     : byteType  ? PF_BYTE_R8
                     : shortType ? PF_SHORT_R16_UINT
                     : halfType  ? PF_FLOAT_R16
                                 : PF_FLOAT_R32;
            break;
        case IMAGE_FORMAT_RG:
            format = !knownType  ? byChannels
                     : byteType  ? PF_BYTE_RG16
                     : shortType ? PF_SHORT_RG32_UINT
                     : floatType ? PF_FLOAT_RG64
                                 : PF_COUNT;
            break;
        case IMAGE_FORMAT_RGB:
            format = !knownType                               ? byChannels
                     : byteType                               ? PF_BYTE_RGB24
                     : type == IMAGE_DATA_TYPE_UNSIGNED_SHORT ? PF_SHORT_RGB48_UINT
                     : floatType                              ? PF_FLOAT_RGB96
                                                              : PF_COUNT;
            break;
        case IMAGE_FORMAT_BGR: format = !knownType ? byChannels : byteType ? PF_BYTE_BGR24 : PF_COUNT; break;
        case IMAGE_FORMAT_RGBA:
            format = !knownType  ? byChannels
                     : byteType  ? PF_BYTE_RGBA32
                     : shortType ? PF_SHORT_RGBA64_UINT
                     : halfType  ? PF_FLOAT_RGBA64
                                 : PF_FLOAT_RGBA128;
            break;
        case IMAGE_FORMAT_BGRA: format = !knownType ? byChannels : byteType ? PF_BYTE_BGRA32 : PF_COUNT; break;
        case IMAGE_FORMAT_BC1:
            // The BC1 decoder writes 8-bit RGB whatever the data type says.
            if (knownType && !byteType) break;
            format = PF_BYTE_RGB24;
            decodedTexelBytes = 3 * elementSize;
            blockHeight = 4;
            decodeRows = [width](const uint8_t* src, uint32_t rows, uint8_t* out) {
                decodeBC1ImageRGB(src, width, rows, out);
            };
            break;
        case IMAGE_FORMAT_BC2:
        case IMAGE_FORMAT_BC3:
        case IMAGE_FORMAT_BC4:
        case IMAGE_FORMAT_BC4S:
        case IMAGE_FORMAT_BC5:
        case IMAGE_FORMAT_BC5S: {
            // Block data says nothing of its channel count here, so the layout follows
            // image.channels; a count other than 1, 2 or 3 is taken as four channels.
            format = byChannels;
            decodedTexelBytes = 4 * elementSize;
            blockHeight = 4;
            using Decoder = void (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
            const Decoder decoder = image.format == IMAGE_FORMAT_BC2    ? decodeBC2Image
                                    : image.format == IMAGE_FORMAT_BC3  ? decodeBC3Image
                                    : image.format == IMAGE_FORMAT_BC4  ? decodeBC4Image
                                    : image.format == IMAGE_FORMAT_BC4S ? decodeBC4SImage
                                    : image.format == IMAGE_FORMAT_BC5  ? decodeBC5Image
                                                                        : decodeBC5SImage;
            decodeRows = [width, decoder](const uint8_t* src, uint32_t rows, uint8_t* out) {
                decoder(src, width, rows, out);
            };
            break;
        }
        case IMAGE_FORMAT_BC6:
        case IMAGE_FORMAT_BC6S:
        case IMAGE_FORMAT_BC7: {
            format = PF_FLOAT_RGBA64;
            // Four 16-bit half floats a texel, the layout all three decoders below write and
            // PF_FLOAT_RGBA64 reads.
            decodedTexelBytes = 8;
            blockHeight = 4;
            using Decoder = void (*)(const uint8_t*, uint32_t, uint32_t, uint16_t*);
            const Decoder decoder = image.format == IMAGE_FORMAT_BC6    ? decodeBC6HImageHalf
                                    : image.format == IMAGE_FORMAT_BC6S ? decodeBC6HSImageHalf
                                                                        : decodeBC7ImageHalf;
            decodeRows = [width, decoder](const uint8_t* src, uint32_t rows, uint8_t* out) {
                decoder(src, width, rows, reinterpret_cast<uint16_t*>(out));
            };
            break;
        }
        default: {
            uint32_t blockWidth = 0;
            // Formats that are not ASTC, such as R11G11B10 or the ETC2 ones, leave here without a
            // conversion.
            if (!ImageUtil::getASTCFootprint(image.format, blockWidth, blockHeight)) break;
            format = PF_BYTE_RGBA32;
            decodedTexelBytes = 4 * elementSize;
            decodeRows = [width, blockWidth, footprintHeight = blockHeight](const uint8_t* src, uint32_t rows,
                                                                            uint8_t* out) {
                // Partial blocks count as whole ones: a width of 20 with blocks 8 wide needs 3
                // across. Blocks are stored row by row, 16 bytes each.
                const uint32_t across = (width + blockWidth - 1) / blockWidth;
                const uint32_t down = (rows + footprintHeight - 1) / footprintHeight;
                // The decoder writes a whole footprint, even where the block hangs over the edge,
                // so it works on this tile and only the visible part is copied out.
                std::vector<uint8_t> tile(size_t(blockWidth) * footprintHeight * 4);
                for (uint32_t by = 0; by < down; ++by) {
                    for (uint32_t bx = 0; bx < across; ++bx) {
                        if (!decodeASTCBlock(tile.data(), src + (uint64_t(by) * across + bx) * 16, blockWidth,
                                             footprintHeight)) {
                            LOG_ERROR("Error: Failed to decompress ASTC texture (astc-codec returned error)");
                            // Only this band stops; its remaining texels stay zero, and the other
                            // bands go on.
                            return;  // what was decoded up to here is shown
                        }
                        // Clips the last block of a row: at width 20 the third 8-wide block starts
                        // at 16 and gives 4 columns. The loop over r clips the bottom in the same
                        // way.
                        const uint32_t columns = std::min(blockWidth, width - bx * blockWidth);
                        for (uint32_t r = 0; r < footprintHeight && by * footprintHeight + r < rows; ++r) {
                            std::memcpy(&out[(uint64_t(by * footprintHeight + r) * width + bx * blockWidth) * 4],
                                        &tile[size_t(r) * blockWidth * 4], columns * 4);
                        }
                    }
                }
            };
            break;
        }
    }
    if (format == PF_COUNT) return true;  // no display decoding: the zeroed buffer
    // Large levels decode in bands of whole block rows on several cores; the bytes are those of
    // one pass.
    const uint64_t bandRowBytes = levelBytes(image, width, blockHeight, 1);
    // Splitting starts at 1024 × 1024 texels. hardware_concurrency may return 0, which the clamp
    // raises to one thread.
    const unsigned threads = texels >= (1u << 20) ? std::clamp(std::thread::hardware_concurrency(), 1u, 16u) : 1u;
    // A band must start on a block row for the division to find its first block. With the 512
    // bytes above, a band at row 64 reads from 16 * 512 = 8192 and writes from 64 * 256 * 4 =
    // 65536. Each band writes only its own rows of display, so no lock is needed.
    PixelFormatUtil::runInBands(height, blockHeight, threads, [&](uint32_t y, uint32_t rows) {
        const uint8_t* band = source + uint64_t(y / blockHeight) * bandRowBytes;
        uint8_t* out = display.data() + uint64_t(y) * width * 4;
        if (!decodeRows) {
            PixelFormatUtil::convertPixelFormat(band, format, out, width, rows, 1);
            return;
        }
        // Each band has its own scratch buffer, zeroed so that texels a decoder does not reach
        // have a defined value.
        std::vector<uint8_t> decoded(uint64_t(width) * rows * decodedTexelBytes, 0);
        decodeRows(band, rows, decoded.data());
        PixelFormatUtil::convertPixelFormat(decoded.data(), format, out, width, rows, 1);
    });
    if (!upright) {
        const uint64_t rowBytes = uint64_t(width) * 4;
        std::vector<uint8_t> row(rowBytes);
        // Swaps rows from the outside in through one spare row. An odd middle row stays where it
        // is: of 5 rows, 0 and 4 change places, then 1 and 3.
        for (uint32_t i = 0; i < height / 2; ++i) {
            uint8_t* a = display.data() + i * rowBytes;
            uint8_t* b = display.data() + (height - 1 - i) * rowBytes;
            std::memcpy(row.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, row.data(), rowBytes);
        }
    }
    return true;
}

}  // namespace ImageDisplay
