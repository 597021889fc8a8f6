#pragma once
// Image files: detection by content, loading through the file-loader registry, saving by
// extension, and the readers and writers of the texture container ("CV2D"), DDS, PNG, JPEG and
// Radiance HDR. Every reader takes (path, file bytes, byte count, orientation, image): the path
// names the file in messages only; the image must be in its reset state and holds the picture
// on true. Sizes from headers are checked in 64 bits against the bytes present before anything
// is allocated. Writers replace the target only after every byte was written.

#include <cstdint>

#include "base/2d/ImageData.h"

class File;

namespace ImageUtil {

enum ImageFileFormat : uint32_t {
    IMAGE_FILE_DDS = 0,
    IMAGE_FILE_PNG = 1,
    IMAGE_FILE_JPEG = 2,
    IMAGE_FILE_CV2D = 3,
    IMAGE_FILE_HDR = 4,
    IMAGE_FILE_UNKNOWN = 5,
};

[[nodiscard]] uint32_t detectFormat(const uint8_t* bytes, uint64_t count);
// orientation 0 asks for the top row first, 1 for the bottom row first.
[[nodiscard]] bool loadImage(const char* path, uint32_t orientation, ImageData& image);
// The bytes of a whole file through detection to its reader (what loadImage does once it has
// read the file).
[[nodiscard]] bool decodeImage(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation,
                               ImageData& image);
// Leaves the image unchanged.
[[nodiscard]] bool saveImage(const char* path, const ImageData& image);

// Turns one mip level (all its slices) upside down in place. Block formats BC1 to BC7 swap
// block rows and mirror the rows inside each block; BC6/BC6S blocks cannot be mirrored and are
// left as they are (readers refuse to flip them beforehand, see isFlippable).
void flipVertically(uint8_t* data, uint32_t size, uint32_t width, uint32_t height, uint32_t slices, uint32_t format,
                    const char* name, bool warn);
// True for the formats flipVertically turns exactly.
[[nodiscard]] bool isFlippable(uint32_t format);

// Texture container.
struct CV2DHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint8_t channels = 0;
    uint8_t lastMip = 0;
    uint8_t arraySize = 0;
    uint8_t reserved0 = 0;
    uint32_t flags = 0;
    uint8_t extraBlock[16] = {};
    uint16_t formatCode = 0;
    uint8_t rowOrder = 0;
    uint8_t dataType = 0;
    uint8_t compression = 0;
    uint8_t swizzleMode = 0;
    uint8_t alignment = 0;
    uint8_t reserved1 = 0;
};
constexpr uint32_t cv2dVersion = 8;
constexpr uint32_t cv2dHeaderBytes = 44;
constexpr uint32_t cv2dPrefixBytes = 52;
constexpr uint32_t cv2dMaxSizeTableEntries = 96;
constexpr uint32_t cv2dFlagCube = 0x1;
constexpr uint32_t cv2dFlagSkippedMip = 0x2;
constexpr uint32_t cv2dFlagExtraBlock = 0x4;
constexpr uint32_t cv2dFlagTool = 0x8;
enum CV2DCompression : uint32_t {
    CV2D_COMPRESSION_NONE = 0,
    CV2D_COMPRESSION_ZLIB = 1,
    CV2D_COMPRESSION_GDEFLATE = 2,
    CV2D_COMPRESSION_BCPACK = 3,
    CV2D_COMPRESSION_BCPACK_ZLIB = 4,
};

[[nodiscard]] bool readCV2D(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation,
                            ImageData& image);
[[nodiscard]] bool writeCV2D(const char* path, const ImageData& image);
// The container's bytes as writeCV2D would write them.
[[nodiscard]] bool encodeCV2D(const char* path, const ImageData& image, File& out);
[[nodiscard]] bool buildCV2DHeader(const ImageData& image, CV2DHeader& header);
[[nodiscard]] bool decompressSubresource(uint32_t compression, const uint8_t* input, uint64_t inputSize,
                                         uint8_t* output, uint64_t outputSize, uint64_t secondStageSize,
                                         uint32_t format);
[[nodiscard]] bool bcUnpack(const uint8_t* input, uint64_t inputSize, uint8_t* output, uint64_t outputSize,
                            uint32_t format);
// Format code of the container for an ImageFormat (first match), 0 when none.
[[nodiscard]] uint32_t cv2dFormatCode(uint32_t format);

// DDS.
[[nodiscard]] bool readDDS(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation,
                           ImageData& image);
// header: 124 bytes, dx10: 20 bytes (zeros when the file has none).
[[nodiscard]] bool parseDDSHeader(const uint8_t* header, const uint8_t* dx10, uint32_t orientation, ImageData& image,
                                  const char* path);
// header (124 bytes) and dx10 (20 bytes) must be zeroed by the caller.
[[nodiscard]] bool buildDDSHeader(const ImageData& image, uint8_t* header, uint8_t* dx10, bool& needsDX10);
constexpr uint32_t ddsExtensionTag = 0x288AE8D9;

// PNG, JPEG and Radiance HDR.
[[nodiscard]] bool readPNG(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation,
                           ImageData& image);
[[nodiscard]] bool readJPEG(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation,
                            ImageData& image);
[[nodiscard]] bool readHDR(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation,
                           ImageData& image);
[[nodiscard]] bool writePNG(const char* path, const ImageData& image);
[[nodiscard]] bool writeJPEG(const char* path, const ImageData& image);
[[nodiscard]] bool writeHDR(const char* path, const ImageData& image);
// The encoders behind the writers, into any File.
[[nodiscard]] bool encodePNG(const ImageData& image, File& out);
[[nodiscard]] bool encodeJPEG(const ImageData& image, File& out);
[[nodiscard]] bool encodeHDR(const ImageData& image, File& out);

// Largest picture a PNG, JPEG or HDR reader accepts (bytes of decoded data): what ImageData can
// hold.
constexpr uint64_t maxDecodedBytes = maxDataSize;

}  // namespace ImageUtil
