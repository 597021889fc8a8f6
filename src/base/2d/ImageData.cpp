/*
 * Moves and frees the two heap buffers of an image record, and works out how many bytes its pixels
 * take. The size functions meet in one 64-bit routine, memorySize, which tells plain pixels from
 * blocks; getMemorySize cuts its answer to 32 bits, while getMemorySize64 tests for overflow
 * first. getImageDataSize walks the mip levels through the checked function, so a header can be
 * refused before memory is allocated for it.
 */
#include "base/2d/ImageData.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"

// Keeps what follows the last slash of either kind, so a full __FILE__ path is logged as a bare
// file name; text without a slash stays whole.
void imageAssertFailed(const char* text, const char* file, int line) {
    const char* name = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    LOG_MESSAGE("Error: %s\n  %s (%d)", text, name, line);
}

// The default member values are in place before this body runs, so the reset inside the assignment
// meets null pointers and frees nothing.
ImageData::ImageData(ImageData&& other) noexcept { *this = std::move(other); }

ImageData& ImageData::operator=(ImageData&& other) noexcept {
    // Without this test a self-move would free the very buffers it is about to take.
    if (this == &other) {
        return *this;
    }
    reset();
    width = other.width;
    height = other.height;
    depth = other.depth;
    arraySize = other.arraySize;
    lastMip = other.lastMip;
    channels = other.channels;
    dataType = other.dataType;
    textureType = other.textureType;
    dataSize = other.dataSize;
    // Emptying the source pointer hands over ownership: other.reset() below would otherwise free
    // the buffer this record now holds. compressedSizes is moved the same way.
    data = std::exchange(other.data, nullptr);
    for (int i = 0; i < 16; ++i) {
        extraBlock[i] = other.extraBlock[i];
    }
    format = other.format;
    orientation = other.orientation;
    carriedFlag = other.carriedFlag;
    skippedMips = other.skippedMips;
    toolFlag = other.toolFlag;
    extraBlockPresent = other.extraBlockPresent;
    swizzleMode = other.swizzleMode;
    compression = other.compression;
    compressedSizes = std::exchange(other.compressedSizes, nullptr);
    alignment = other.alignment;
    decoded = other.decoded;
    other.reset();
    return *this;
}

// delete[] accepts null and both pointers are nulled afterwards, so a second call, such as the
// destructor's, frees nothing twice.
void ImageData::reset() {
    delete[] data;
    delete[] compressedSizes;
    data = nullptr;
    compressedSizes = nullptr;
    width = height = 0;
    // One, not zero, because these two are factors in the size products.
    depth = arraySize = 1;
    lastMip = channels = dataType = textureType = dataSize = 0;
    for (auto& b : extraBlock) {
        b = 0;
    }
    format = orientation = 0;
    carriedFlag = toolFlag = extraBlockPresent = 0;
    skippedMips = swizzleMode = compression = alignment = 0;
    decoded = 0;
}

namespace ImageUtil {

uint32_t getTypeMemorySize(uint32_t type) {
    switch (type) {
        case IMAGE_DATA_TYPE_UNSIGNED_BYTE:
        case IMAGE_DATA_TYPE_SIGNED_BYTE: return 1;
        case IMAGE_DATA_TYPE_UNSIGNED_SHORT:
        case IMAGE_DATA_TYPE_SIGNED_SHORT:
        case IMAGE_DATA_TYPE_UNSIGNED_HALF:
        case IMAGE_DATA_TYPE_SIGNED_HALF: return 2;
        case IMAGE_DATA_TYPE_UNSIGNED_FLOAT:
        case IMAGE_DATA_TYPE_SIGNED_FLOAT: return 4;
        default: IMAGE_ASSERT_FAILED("ImageUtil::getTypeMemorySize: invalid type"); return 0;
    }
}

namespace {

// Footprint of an ASTC format, or false.

// Shared by the wrapping 32-bit size and the checked 64-bit one. Returns false for formats
// without a size rule (type errors are left to the caller through typeSize == 0).
bool memorySize(uint64_t width, uint64_t height, uint64_t depth, uint32_t format, uint64_t typeSize, uint64_t& bytes) {
    const uint64_t n = width * height * depth;
    // Blocks are counted rounded up: a 5 × 5 BC1 level has 2 × 2 blocks and takes 32 bytes. For
    // the BC formats a count of zero is raised to one block.
    const uint64_t bx = (width + 3) / 4;
    const uint64_t by = (height + 3) / 4;
    uint64_t b = bx * by;
    if (b < 1) {
        b = 1;
    }
    uint32_t bw = 0, bh = 0;
    switch (format) {
        case IMAGE_FORMAT_R: bytes = n * typeSize; return true;
        case IMAGE_FORMAT_RG: bytes = n * typeSize * 2; return true;
        case IMAGE_FORMAT_RGB:
        case IMAGE_FORMAT_BGR: bytes = n * typeSize * 3; return true;
        case IMAGE_FORMAT_RGBA:
        case IMAGE_FORMAT_BGRA: bytes = n * typeSize * 4; return true;
        case IMAGE_FORMAT_R11G11B10: bytes = n * 4; return true;
        case IMAGE_FORMAT_BC1:
        case IMAGE_FORMAT_BC4:
        case IMAGE_FORMAT_BC4S: bytes = 8 * b; return true;
        case IMAGE_FORMAT_BC2:
        case IMAGE_FORMAT_BC3:
        case IMAGE_FORMAT_BC5:
        case IMAGE_FORMAT_BC5S:
        case IMAGE_FORMAT_BC6:
        case IMAGE_FORMAT_BC6S:
        case IMAGE_FORMAT_BC7: bytes = 16 * b; return true;
        case IMAGE_FORMAT_PVRTC1_2BPP_RGB:
        case IMAGE_FORMAT_PVRTC1_2BPP_RGBA: {
            // Two bits a pixel, with the width rounded up to 8: 16 × 16 gives 16 * 4 = 64 bytes,
            // while 8 × 8 gives 16, which is raised to the minimum of 32.
            const uint64_t v = ((width + 7) & ~uint64_t(7)) * by;
            bytes = v < 32 ? 32 : v;
            return true;
        }
        case IMAGE_FORMAT_PVRTC1_4BPP_RGB:
        case IMAGE_FORMAT_PVRTC1_4BPP_RGBA: {
            const uint64_t v = 8 * bx * by;
            bytes = v < 32 ? 32 : v;
            return true;
        }
        case IMAGE_FORMAT_EAC_R:
        case IMAGE_FORMAT_EAC_R_S:
        case IMAGE_FORMAT_ETC2_RGB: bytes = 8 * bx * by; return true;
        case IMAGE_FORMAT_EAC_RG:
        case IMAGE_FORMAT_EAC_RG_S:
        case IMAGE_FORMAT_ETC2_RGBA: bytes = 16 * bx * by; return true;
        default:
            // An ASTC block takes 16 bytes whatever its footprint: 10 × 10 pixels in 6 × 5 blocks
            // need 2 × 2 of them, 64 bytes.
            if (getASTCFootprint(format, bw, bh)) {
                bytes = 16 * ((width + bw - 1) / bw) * ((height + bh - 1) / bh);
                return true;
            }
            return false;
    }
}

// Rests on the enum order: the formats sized by their channel type must stay contiguous from R to
// BGRA.
bool formatUsesType(uint32_t format) { return format >= IMAGE_FORMAT_R && format <= IMAGE_FORMAT_BGRA; }

}  // namespace

bool getASTCFootprint(uint32_t format, uint32_t& bw, uint32_t& bh) {
    // Indexed by the distance from ASTC4x4, so the pairs must keep the order of the enum.
    static const uint8_t dims[13][2] = {{4, 4},  {5, 4}, {5, 5},  {6, 5},   {6, 6},   {8, 6},  {10, 5},
                                        {10, 6}, {8, 8}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    if (format < IMAGE_FORMAT_ASTC4x4 || format > IMAGE_FORMAT_ASTC12x12) {
        return false;
    }
    bw = dims[format - IMAGE_FORMAT_ASTC4x4][0];
    bh = dims[format - IMAGE_FORMAT_ASTC4x4][1];
    return true;
}

uint32_t getMemorySize(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t type) {
    const uint64_t typeSize = formatUsesType(format) ? getTypeMemorySize(type) : 0;
    uint64_t bytes = 0;
    if (!memorySize(width, height, depth, format, typeSize, bytes)) {
        IMAGE_ASSERT_FAILED("ImageUtil::getMemorySize: invalid pixel format");
        return 0;
    }
    // The high half is dropped here: 32768 × 32768 RGBA bytes are 2^32 and come back as 0.
    return static_cast<uint32_t>(bytes);
}

bool getMemorySize64(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t type, uint64_t& bytes) {
    uint64_t typeSize = 0;
    // Other formats skip the type check, so a BC image of unknown type still gets a size.
    if (formatUsesType(format)) {
        typeSize = getTypeMemorySize(type);
        if (typeSize == 0) {
            return false;
        }
    }
    // width × height fits 64 bits; with depth and up to 16 bytes a pixel it may not.
    const uint64_t wh = uint64_t(width) * height;
    // Sixteen bytes is the largest pixel, RGBA of 32-bit floats. Dividing the limit keeps the test
    // itself from wrapping, and the zero test keeps the division defined.
    if (depth != 0 && wh > UINT64_MAX / 16 / depth) {
        return false;
    }
    return memorySize(width, height, depth, format, typeSize, bytes);
}

bool getImageDataSize(const ImageData& image, uint64_t& bytes) {
    bytes = 0;
    if (image.width == 0 || image.height == 0 || image.depth == 0 || image.arraySize == 0) {
        return false;
    }
    // Each level halves the largest dimension down to 1: a 16 × 16 image has 5 levels (0 to 4).
    uint32_t largest = std::max({image.width, image.height, image.depth});
    uint32_t levels = 0;
    while (largest) {
        ++levels;
        largest >>= 1;
    }
    // lastMip is an index, so it must stay below the count; this also holds the loop over the
    // levels to 32 rounds at most.
    if (image.lastMip >= levels) {
        return false;
    }
    uint64_t layers = 1;
    if (image.textureType == TEXTURE_TYPE_ARRAY) {
        layers = image.arraySize;
    } else if (image.textureType == TEXTURE_TYPE_CUBE) {
        layers = 6ull * image.arraySize;
    } else if (image.textureType != TEXTURE_TYPE_2D && image.textureType != TEXTURE_TYPE_VOLUME) {
        return false;
    }
    uint64_t perLayer = 0;
    uint32_t w = image.width, h = image.height, d = image.depth;
    for (uint32_t mip = 0; mip <= image.lastMip; ++mip) {
        uint64_t level = 0;
        if (!getMemorySize64(w, h, d, image.format, image.dataType, level) || level == 0) {
            return false;
        }
        perLayer += level;
        if (perLayer > maxDataSize) {
            return false;
        }
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        d = d > 1 ? d / 2 : 1;
    }
    // Tested by division before the product is formed; layers is at least 1 because arraySize was
    // checked above. A 16 × 16 RGBA byte cube with one level gives 1024 * 6 = 6144 bytes.
    if (perLayer > maxDataSize / layers) {
        return false;
    }
    bytes = perLayer * layers;
    return true;
}

}  // namespace ImageUtil
