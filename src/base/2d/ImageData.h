#pragma once
// One image with all its subresources, the enumerations that describe its pixels and the size
// functions of the readers and writers.

#include <cstdint>

enum ImageFormat : uint32_t {
    IMAGE_FORMAT_UNKNOWN = 0,
    IMAGE_FORMAT_R,
    IMAGE_FORMAT_RG,
    IMAGE_FORMAT_RGB,
    IMAGE_FORMAT_BGR,
    IMAGE_FORMAT_RGBA,
    IMAGE_FORMAT_BGRA,
    IMAGE_FORMAT_BC1,
    IMAGE_FORMAT_BC2,
    IMAGE_FORMAT_BC3,
    IMAGE_FORMAT_BC4,
    IMAGE_FORMAT_BC4S,
    IMAGE_FORMAT_BC5,
    IMAGE_FORMAT_BC5S,
    IMAGE_FORMAT_BC6,
    IMAGE_FORMAT_BC6S,
    IMAGE_FORMAT_BC7,
    IMAGE_FORMAT_PVRTC1_2BPP_RGB,
    IMAGE_FORMAT_PVRTC1_2BPP_RGBA,
    IMAGE_FORMAT_PVRTC1_4BPP_RGB,
    IMAGE_FORMAT_PVRTC1_4BPP_RGBA,
    IMAGE_FORMAT_EAC_R,
    IMAGE_FORMAT_EAC_R_S,
    IMAGE_FORMAT_EAC_RG,
    IMAGE_FORMAT_EAC_RG_S,
    IMAGE_FORMAT_ETC2_RGB,
    IMAGE_FORMAT_ETC2_RGBA,
    IMAGE_FORMAT_R5G6B5,
    IMAGE_FORMAT_R4G4B4A4,
    IMAGE_FORMAT_R5G5B5A1,
    IMAGE_FORMAT_R11G11B10,
    IMAGE_FORMAT_ASTC4x4,
    IMAGE_FORMAT_ASTC5x4,
    IMAGE_FORMAT_ASTC5x5,
    IMAGE_FORMAT_ASTC6x5,
    IMAGE_FORMAT_ASTC6x6,
    IMAGE_FORMAT_ASTC8x6,
    IMAGE_FORMAT_ASTC10x5,
    IMAGE_FORMAT_ASTC10x6,
    IMAGE_FORMAT_ASTC8x8,
    IMAGE_FORMAT_ASTC10x8,
    IMAGE_FORMAT_ASTC10x10,
    IMAGE_FORMAT_ASTC12x10,
    IMAGE_FORMAT_ASTC12x12,
    IMAGE_FORMAT_COUNT
};

enum ImageDataType : uint32_t {
    IMAGE_DATA_TYPE_UNKNOWN = 0,
    IMAGE_DATA_TYPE_UNSIGNED_BYTE,
    IMAGE_DATA_TYPE_SIGNED_BYTE,
    IMAGE_DATA_TYPE_UNSIGNED_SHORT,
    IMAGE_DATA_TYPE_SIGNED_SHORT,
    IMAGE_DATA_TYPE_UNSIGNED_HALF,
    IMAGE_DATA_TYPE_SIGNED_HALF,
    IMAGE_DATA_TYPE_UNSIGNED_FLOAT,
    IMAGE_DATA_TYPE_SIGNED_FLOAT,
};

enum TextureType : uint32_t {
    TEXTURE_TYPE_2D = 0,
    TEXTURE_TYPE_CUBE = 1,
    TEXTURE_TYPE_VOLUME = 2,
    TEXTURE_TYPE_ARRAY = 3,
};

// Fresh records carry the defaults every reader relies on for the fields it does not set.
// The record owns data and compressedSizes.
struct ImageData {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t arraySize = 1;
    uint32_t lastMip = 0;
    uint32_t channels = 0;
    uint32_t dataType = IMAGE_DATA_TYPE_UNKNOWN;
    uint32_t textureType = TEXTURE_TYPE_2D;
    uint32_t dataSize = 0;
    uint8_t* data = nullptr;
    uint8_t extraBlock[16] = {};
    uint32_t format = IMAGE_FORMAT_UNKNOWN;
    uint32_t orientation = 0;
    uint8_t carriedFlag = 0;
    uint32_t skippedMips = 0;
    uint8_t toolFlag = 0;
    uint8_t extraBlockPresent = 0;
    uint32_t swizzleMode = 0;
    uint32_t compression = 0;
    uint32_t* compressedSizes = nullptr;
    uint32_t alignment = 0;
    // Set by the container reader when it inflated or untiled the data: compression and
    // swizzleMode then describe the file it came from, not the bytes in data.
    uint8_t decoded = 0;

    ImageData() = default;
    ~ImageData() { reset(); }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;
    ImageData(ImageData&& other) noexcept;
    ImageData& operator=(ImageData&& other) noexcept;

    // Frees data and compressedSizes and puts every field back to its default.
    void reset();
};

namespace ImageUtil {
// Bytes of one channel value; 0 (with an assertion message) for an unknown type.
uint32_t getTypeMemorySize(uint32_t type);
// Bytes of one subresource (one mip level of one layer); 0 (with an assertion message) for a
// format that has no size rule. The product wraps like the 32-bit original: sizes that come
// from file headers go through the checked functions below first.
uint32_t getMemorySize(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t type);

// The same size in 64 bits; false for a format without a size rule. Never overflows for 32-bit
// inputs.
bool getMemorySize64(uint32_t width, uint32_t height, uint32_t depth, uint32_t format, uint32_t type, uint64_t& bytes);

// Block footprint of an ASTC ImageFormat (width first); false for other formats.
bool getASTCFootprint(uint32_t format, uint32_t& blockWidth, uint32_t& blockHeight);

// Largest data block an ImageData may describe (dataSize is 32-bit).
constexpr uint64_t maxDataSize = 0xFFFFFFFFull;

// Total bytes of every subresource that the header fields of image describe (layers × faces ×
// mips, each mip halved with a minimum of 1). False when the header cannot describe a valid
// image: zero sizes, more mips than the largest dimension allows, an unknown format or type,
// or a total that does not fit maxDataSize. Readers call this before they allocate.
bool getImageDataSize(const ImageData& image, uint64_t& bytes);
}  // namespace ImageUtil

// The library's assertion: prints "Error: <text>\n  <file> (<line>)" at plain level.
void imageAssertFailed(const char* text, const char* file, int line);
#define IMAGE_ASSERT_FAILED(text) imageAssertFailed(text, __FILE__, __LINE__)
