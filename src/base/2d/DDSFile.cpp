/*
 * Turns DDS bytes into an ImageData and an ImageData's description back into DDS headers. readDDS
 * checks magic and length, locates the optional 20-byte DX10 block and passes both headers to
 * parseDDSHeader, which fills in size, layout and pixel format through one of three mapping
 * functions. Only then can the data size be computed, checked, copied and, if needed, flipped.
 * buildDDSHeader goes the other way, choosing between an old-style pixel format and the DX10
 * block. Both directions share the offsets and an extension kept in reserved header words, so
 * changes to one side must be matched in the other.
 */
#include <cstring>
#include <memory>
#include <new>

#include "base/2d/ImageFile.h"
#include "base/2d/ImageFileIO.h"
#include "base/Log.h"

namespace ImageUtil {
namespace {

// Packs the first letter into the lowest byte, matching a little-endian read of the file:
// 'D','X','T','1' gives 0x31545844. The uint8_t casts keep a negative char from spreading sign
// bits into the other letters, and constexpr lets the result serve as a case label.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t pixelFlagAlpha = 0x1;
constexpr uint32_t pixelFlagFourCC = 0x4;
constexpr uint32_t pixelFlagRGB = 0x40;
constexpr uint32_t capsComplex = 0x8;
constexpr uint32_t capsTexture = 0x1000;
constexpr uint32_t capsMipMap = 0x400000;
constexpr uint32_t caps2Cube = 0x200;
// Contains the caps2Cube bit (0xFE00 & 0x200 is 0x200), so a cube header written here passes the
// reader's cube test.
constexpr uint32_t caps2CubeAllFaces = 0xFE00;
constexpr uint32_t caps2Volume = 0x200000;
// These bits belong to the extension flags word and mean something only when the header carries
// ddsExtensionTag. Without the tag the readers treat the word as 0.
constexpr uint32_t extensionBottomFirst = 0x1;
constexpr uint32_t extensionCarried = 0x2;
constexpr uint32_t extensionBC7Alpha = 0x4;
constexpr uint32_t extensionExtraBlock = 0x8;
constexpr uint32_t extensionTool = 0x10;

// Header offsets (relative to the 124-byte header after the magic).
enum : uint32_t {
    hSize = 0,
    hFlags = 4,
    hHeight = 8,
    hWidth = 12,
    hLinearSize = 16,
    hDepth = 20,
    hMipCount = 24,
    // The tag, skipped mips, extension flags and 16-byte extra block lie in the words DDS reserves
    // between the mip count and the pixel format. The block ends at 56, well before hPixelSize at
    // 72.
    hTag = 28,
    hSkippedMips = 32,
    hExtensionFlags = 36,
    hExtraBlock = 40,
    hPixelSize = 72,
    hPixelFlags = 76,
    hFourCC = 80,
    hBitCount = 84,
    hRedMask = 88,
    hGreenMask = 92,
    hBlueMask = 96,
    hAlphaMask = 100,
    hCaps = 104,
    hCaps2 = 108,
};

// An empty mask yields 31, so a missing channel sorts behind present ones; the check is also
// needed because __builtin_ctz is undefined for 0.
uint32_t lowestBit(uint32_t mask) { return mask ? uint32_t(__builtin_ctz(mask)) : 31; }

// Result shared by the three mapping functions, which fill it only when they return true.
// parseDDSHeader may still correct the channel count before copying it to the image.
struct Mapping {
    uint32_t format;
    uint32_t channels;
    uint32_t dataType;
};

// Handles the pixel formats named directly in the four-character field. ATI1 and ATI2 are aliases
// of BC4U and BC5U. DX10 is not listed because parseDDSHeader catches it first and asks
// dxgiMapping instead.
bool fourCCMapping(uint32_t code, Mapping& out) {
    switch (code) {
        case fourCC('D', 'X', 'T', '1'): out = {IMAGE_FORMAT_BC1, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case fourCC('D', 'X', 'T', '3'): out = {IMAGE_FORMAT_BC2, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case fourCC('D', 'X', 'T', '5'): out = {IMAGE_FORMAT_BC3, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case fourCC('A', 'T', 'I', '1'):
        case fourCC('B', 'C', '4', 'U'): out = {IMAGE_FORMAT_BC4, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case fourCC('B', 'C', '4', 'S'): out = {IMAGE_FORMAT_BC4S, 1, IMAGE_DATA_TYPE_SIGNED_BYTE}; return true;
        case fourCC('A', 'T', 'I', '2'):
        case fourCC('B', 'C', '5', 'U'): out = {IMAGE_FORMAT_BC5, 2, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case fourCC('B', 'C', '5', 'S'): out = {IMAGE_FORMAT_BC5S, 2, IMAGE_DATA_TYPE_SIGNED_BYTE}; return true;
        // Our own writer uses 111 and 114 for one-channel half and float images.
        case 111: out = {IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_SIGNED_HALF}; return true;
        // From 111 to 116 the field holds a plain number instead of four letters. buildDDSHeader
        // emits the same six numbers for half and float images, so the two lists have to stay in
        // step.
        case 112: out = {IMAGE_FORMAT_RG, 2, IMAGE_DATA_TYPE_SIGNED_HALF}; return true;
        case 113: out = {IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_SIGNED_HALF}; return true;
        case 114: out = {IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_SIGNED_FLOAT}; return true;
        case 115: out = {IMAGE_FORMAT_RG, 2, IMAGE_DATA_TYPE_SIGNED_FLOAT}; return true;
        case 116: out = {IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_SIGNED_FLOAT}; return true;
        default: return false;
    }
}

// Translates the format number in the first word of the DX10 block. A number that is not listed
// makes the whole load fail, so a new output format in buildDDSHeader also needs a case here.
bool dxgiMapping(uint32_t dxgi, Mapping& out) {
    switch (dxgi) {
        case 2: out = {IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_SIGNED_FLOAT}; return true;
        case 10: out = {IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_SIGNED_HALF}; return true;
        case 28: out = {IMAGE_FORMAT_RGBA, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 41: out = {IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_SIGNED_FLOAT}; return true;
        case 49: out = {IMAGE_FORMAT_RG, 2, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 56: out = {IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_SHORT}; return true;
        case 61: out = {IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 71: out = {IMAGE_FORMAT_BC1, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 74: out = {IMAGE_FORMAT_BC2, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 77: out = {IMAGE_FORMAT_BC3, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 80: out = {IMAGE_FORMAT_BC4, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 81: out = {IMAGE_FORMAT_BC4S, 1, IMAGE_DATA_TYPE_SIGNED_BYTE}; return true;
        case 83: out = {IMAGE_FORMAT_BC5, 2, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 84: out = {IMAGE_FORMAT_BC5S, 2, IMAGE_DATA_TYPE_SIGNED_BYTE}; return true;
        case 87: out = {IMAGE_FORMAT_BGRA, 4, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        case 95: out = {IMAGE_FORMAT_BC6, 3, IMAGE_DATA_TYPE_UNSIGNED_HALF}; return true;
        case 96: out = {IMAGE_FORMAT_BC6S, 3, IMAGE_DATA_TYPE_SIGNED_HALF}; return true;
        // Three channels is only the default: the number does not say whether alpha is used, so
        // parseDDSHeader raises it to 4 when the extension says so.
        case 98: out = {IMAGE_FORMAT_BC7, 3, IMAGE_DATA_TYPE_UNSIGNED_BYTE}; return true;
        default: return false;
    }
}

// Pixel formats without a four-character code.
bool maskMapping(const uint8_t* header, const char* path, Mapping& out) {
    const uint32_t flags = readLE32(header + hPixelFlags);
    const uint32_t bits = readLE32(header + hBitCount);
    const uint32_t red = readLE32(header + hRedMask);
    const uint32_t blue = readLE32(header + hBlueMask);
    const uint32_t alpha = readLE32(header + hAlphaMask);
    // Channel order comes from the mask positions. Red 0xFF and blue 0xFF0000 give 0 < 16, so red
    // is first; swapped masks give 16 < 0 and select the BGR variant.
    const bool redFirst = lowestBit(red) < lowestBit(blue);
    const char* refusal = nullptr;
    if ((flags & pixelFlagRGB) && (flags & pixelFlagAlpha)) {
        // The bit count of the alpha mask separates 8-bit alpha from other 32-bit layouts:
        // 0xFF000000 has 8 bits set and passes, while 0xC0000000 has 2 and is refused.
        if (bits == 32 && __builtin_popcount(alpha) == 8) {
            out = {redFirst ? uint32_t(IMAGE_FORMAT_RGBA) : uint32_t(IMAGE_FORMAT_BGRA), 4,
                   IMAGE_DATA_TYPE_UNSIGNED_BYTE};
            return true;
        }
        if (bits == 16) {
            refusal = __builtin_popcount(alpha) == 1 ? "Error: '%s' has unsupported pixel format DDS_A1R5G5B5.\n"
                                                     : "Error: '%s' has unsupported pixel format DDS_A4R4G4B4.\n";
        } else if (bits == 32) {
            refusal = "Error: '%s' has unsupported pixel format DDS_A2R10G10B10.\n";
        } else {
            refusal = "Error: '%s' has unsupported pixel format (unknown format).\n";
        }
    } else if (flags & pixelFlagRGB) {
        if (bits == 24) {
            out = {redFirst ? uint32_t(IMAGE_FORMAT_RGB) : uint32_t(IMAGE_FORMAT_BGR), 3,
                   IMAGE_DATA_TYPE_UNSIGNED_BYTE};
            return true;
        }
        refusal = bits == 32   ? "Error: '%s' has unsupported pixel format DDS_X8R8G8B8.\n"
                  : bits == 16 ? "Error: '%s' has unsupported pixel format DDS_R5G6B5.\n"
                               : "Error: '%s' has unsupported pixel format (Unknow RGB format).\n";
    } else if (flags & pixelFlagAlpha) {
        // Alpha without the RGB flag is taken as a two-channel image, which at 16 bits means one
        // byte per channel.
        if (bits == 16) {
            out = {IMAGE_FORMAT_RG, 2, IMAGE_DATA_TYPE_UNSIGNED_BYTE};
            return true;
        }
        refusal = "Error: '%s' has unsupported 2 channel pixel format.\n";
    } else {
        // With neither the RGB nor the alpha flag set, 8 bits per pixel is read as a single byte
        // channel.
        if (bits == 8) {
            out = {IMAGE_FORMAT_R, 1, IMAGE_DATA_TYPE_UNSIGNED_BYTE};
            return true;
        }
        refusal = "Error: '%s' has unsupported 1 channel pixel format.\n";
    }
    // Every path that falls through to here has set refusal. It is used as the format string, so a
    // new message must contain exactly one %s for the path.
    LOG_ERROR(refusal, path);
    return false;
}

}  // namespace

// Reads only the headers and never touches pixel data. header must point at 124 readable bytes
// after the magic, and dx10 at the 20-byte block when the four-character code is DX10. Fields of
// image are filled in as parsing goes, so after a false return they may be partly overwritten.
bool parseDDSHeader(const uint8_t* header, const uint8_t* dx10, uint32_t orientation, ImageData& image,
                    const char* path) {
    if (!path) path = "";
    const uint32_t caps = readLE32(header + hCaps);
    const uint32_t caps2 = readLE32(header + hCaps2);
    const bool tagged = readLE32(header + hTag) == ddsExtensionTag;
    const uint32_t extensionFlags = tagged ? readLE32(header + hExtensionFlags) : 0;
    image.orientation = orientation;
    image.lastMip = 0;
    // The stored count is trusted only when the mipmap bit is set. lastMip is the index of the
    // smallest level, not a count: 10 levels give 9, and a count of 0 is taken as a single level.
    if (caps & capsMipMap) {
        const uint32_t count = readLE32(header + hMipCount);
        image.lastMip = count ? count - 1 : 0;
    }
    image.width = readLE32(header + hWidth);
    image.height = readLE32(header + hHeight);
    image.depth = 1;
    image.arraySize = 1;
    image.textureType = TEXTURE_TYPE_2D;
    if ((caps & capsComplex) && (caps2 & caps2Cube)) image.textureType = TEXTURE_TYPE_CUBE;
    // Tested after the cube bit, so a header with both becomes a volume. A volume bit with depth 0
    // is ignored and keeps depth at 1, which the size calculation relies on.
    if ((caps2 & caps2Volume) && readLE32(header + hDepth) > 0) {
        image.textureType = TEXTURE_TYPE_VOLUME;
        image.depth = readLE32(header + hDepth);
    }

    Mapping mapping{};
    const uint32_t pixelFlags = readLE32(header + hPixelFlags);
    if (pixelFlags & pixelFlagFourCC) {
        const uint32_t code = readLE32(header + hFourCC);
        if (code == fourCC('D', 'X', '1', '0')) {
            const uint32_t dxgi = readLE32(dx10);
            const uint32_t arraySize = readLE32(dx10 + 12);
            // Only a flat image can become an array. A cube or volume keeps its type and an
            // arraySize of 1 whatever the block says, and an array size of 0 or 1 leaves a plain
            // 2D image.
            if (image.textureType == TEXTURE_TYPE_2D && arraySize > 1) {
                image.textureType = TEXTURE_TYPE_ARRAY;
                image.arraySize = arraySize;
            }
            if (!dxgiMapping(dxgi, mapping)) {
                LOG_ERROR("Error: '%s' has an invalid dx10 format.\n", path);
                return false;
            }
            if (dxgi == 98) {
                // Counterpart of the flag that buildDDSHeader sets for four-channel BC7. Without
                // it the image still loads, with the 3 channels from dxgiMapping.
                if (tagged && (extensionFlags & extensionBC7Alpha)) {
                    mapping.channels = 4;
                } else {
                    LOG_ERROR("Warning: '%s' (BC7) has undefined channel count, assuming 3 channels.\n", path);
                }
            }
        } else if (!fourCCMapping(code, mapping)) {
            LOG_ERROR("Error: '%s' has an invalid dxt format, only BC1, BC2 BC3, BC4 and BC5 are support.\n", path);
            return false;
        }
    } else if (!maskMapping(header, path, mapping)) {
        return false;
    }
    image.format = mapping.format;
    image.channels = mapping.channels;
    image.dataType = mapping.dataType;
    // Untagged files leave these image fields as the caller set them, so the caller's starting
    // values show through.
    if (tagged) {
        image.skippedMips = readLE32(header + hSkippedMips);
        image.toolFlag = (extensionFlags & extensionTool) ? 1 : 0;
        if (extensionFlags & extensionExtraBlock) {
            image.extraBlockPresent = 1;
            std::memcpy(image.extraBlock, header + hExtraBlock, 16);
        }
    }
    return true;
}

// On success image.data owns a new[] array of image.dataSize bytes holding the pixels in the
// requested orientation. Nothing is allocated until headers, size and flip support have been
// checked, so those failures leave image.data as it was. The 128-byte minimum is the 4-byte magic
// plus the 124-byte header.
bool readDDS(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation, ImageData& image) {
    if (!path) path = "";
    if (!bytes || count < 128 || std::memcmp(bytes, "DDS ", 4) != 0) {
        LOG_ERROR("Error: Invalid dds file '%s'\n", path);
        return false;
    }
    const uint8_t* header = bytes + 4;
    // Gives dx10 a readable target for files without the block, so the pointer passed on is never
    // null.
    static const uint8_t noExtension[20] = {};
    const uint8_t* dx10 = noExtension;
    uint64_t dataStart = 128;
    if ((readLE32(header + hPixelFlags) & pixelFlagFourCC) &&
        readLE32(header + hFourCC) == fourCC('D', 'X', '1', '0')) {
        // The block adds 20 bytes to the 128 already checked. This test also keeps the later count
        // - dataStart from wrapping below zero.
        if (count < 148) {
            LOG_ERROR("Error: Invalid dx10 dds file '%s'\n", path);
            return false;
        }
        dx10 = bytes + 128;
        dataStart = 148;
    }
    if (!parseDDSHeader(header, dx10, orientation, image, path)) return false;

    uint64_t total = 0;
    // The size follows from the parsed fields alone, so a header that promises more pixels than
    // the input holds is stopped before the copy. Extra bytes after the image are accepted.
    if (!getImageDataSize(image, total) || count - dataStart < total) {
        LOG_ERROR("Error: Corrupt dds image file '%s'.\n", path);
        return false;
    }

    const bool tagged = readLE32(header + hTag) == ddsExtensionTag;
    const uint32_t extensionFlags = tagged ? readLE32(header + hExtensionFlags) : 0;
    const uint32_t stored = (extensionFlags & extensionBottomFirst) ? 1 : 0;
    const bool facesOrSlices = image.textureType == TEXTURE_TYPE_CUBE || image.textureType == TEXTURE_TYPE_VOLUME;
    // Cube maps and volumes use the opposite test from flat images. With stored 0 and orientation
    // 0 a 2D image is copied as is while a cube is flipped; with orientation 1 it is the other way
    // round.
    const bool flip = facesOrSlices ? stored == orientation : stored != orientation;
    if (flip && !isFlippable(image.format)) {
        LOG_ERROR("Error: Failed to load image (vertical flipping for compressed texture not supported)\n");
        return false;
    }

    // An empty image still gets a one-byte array, so a null pointer here can only mean that the
    // allocation failed.
    image.data = new (std::nothrow) uint8_t[total ? total : 1];
    if (!image.data) return false;
    image.dataSize = uint32_t(total);
    std::memcpy(image.data, bytes + dataStart, total);
    if (flip) {
        // Cube faces and array layers are handled alike: each carries its full mip chain before
        // the next one begins. A volume has one layer, and its slices are covered by d.
        const uint32_t layers = image.textureType == TEXTURE_TYPE_CUBE ? 6 : image.arraySize;
        uint8_t* level = image.data;
        for (uint32_t layer = 0; layer < layers; ++layer) {
            uint32_t w = image.width, h = image.height, d = image.depth;
            for (uint32_t mip = 0; mip <= image.lastMip; ++mip) {
                // level moves on by exactly the size of the level just flipped, so this size and
                // the halving below must agree with what getImageDataSize adds up. A 5 by 3 level
                // is followed by 2 by 1 and then 1 by 1.
                const uint32_t size = getMemorySize(w, h, d, image.format, image.dataType);
                flipVertically(level, size, w, h, d, image.format, path, false);
                level += size;
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                d = d > 1 ? d / 2 : 1;
            }
        }
    }
    if (tagged && (extensionFlags & extensionCarried)) image.carriedFlag = 1;
    return true;
}

// Fills the 124-byte header and, when needsDX10 comes back true, the 20-byte block. Only fields
// with something to say are written, so the caller must hand in zeroed buffers. A false return
// means the image cannot be expressed, and the buffers may then be half filled.
bool buildDDSHeader(const ImageData& image, uint8_t* header, uint8_t* dx10, bool& needsDX10) {
    const uint32_t format = image.format;
    const uint32_t type = image.dataType;
    const uint32_t channels = image.channels;
    const bool isArray = image.textureType == TEXTURE_TYPE_ARRAY;
    const bool isVolume = image.textureType == TEXTURE_TYPE_VOLUME;
    // Lists what the old pixel format cannot express or this writer prefers not to put there. BC4
    // and BC5 are covered by the test for bytes with at most two channels, while one-channel half
    // and float images stay with the old numeric codes.
    needsDX10 = isVolume || isArray || (type == IMAGE_DATA_TYPE_UNSIGNED_BYTE && channels <= 2) ||
                (type == IMAGE_DATA_TYPE_UNSIGNED_SHORT && channels == 1) || format == IMAGE_FORMAT_BC4S ||
                format == IMAGE_FORMAT_BC5S || format == IMAGE_FORMAT_BC6 || format == IMAGE_FORMAT_BC6S ||
                format == IMAGE_FORMAT_BC7 || format == IMAGE_FORMAT_BGRA;
    // The reader turns an array of one layer into a plain 2D image, so such an array could not be
    // read back as what it was.
    if (isArray && image.arraySize <= 1) return false;

    bool tagged = false;
    uint32_t extensionFlags = 0;
    uint32_t caps = capsTexture;
    uint32_t caps2 = 0;
    writeLE32(header + hSize, 124);
    writeLE32(header + hWidth, image.width);
    writeLE32(header + hHeight, image.height);
    writeLE32(header + hPixelSize, 32);
    if (image.carriedFlag) {
        tagged = true;
        extensionFlags |= extensionCarried;
    }
    if (image.toolFlag) {
        tagged = true;
        // Assigns instead of adding, which loses nothing because only the carried bit can be set
        // by now: 0x12 is extensionCarried | extensionTool. Code that sets further flags must come
        // after this line or use |=.
        extensionFlags = image.carriedFlag ? 0x12 : 0x10;
    }
    if (image.skippedMips > 0) {
        tagged = true;
        writeLE32(header + hSkippedMips, image.skippedMips);
    }
    // The count itself is written below in any case, but parseDDSHeader looks at it only when this
    // bit is set.
    if (image.lastMip > 0) caps |= capsMipMap;
    writeLE32(header + hFlags, 0x21007);
    writeLE32(header + hMipCount, image.lastMip + 1);
    if (format == IMAGE_FORMAT_BC1 || format == IMAGE_FORMAT_BC3) {
        // Adds bit 0x80000 to the value above to go with the linear size. That is the byte size of
        // the top level: a 256 by 128 BC3 image has 64 * 32 blocks of 16 bytes, or 32768.
        writeLE32(header + hFlags, 0xA1007);
        writeLE32(header + hLinearSize,
                  (format == IMAGE_FORMAT_BC3 ? 16u : 8u) * (image.height / 4) * (image.width / 4));
    }
    if (image.textureType == TEXTURE_TYPE_CUBE) {
        caps |= capsComplex;
        caps2 = caps2CubeAllFaces;
    }
    if (image.extraBlockPresent) {
        tagged = true;
        extensionFlags |= extensionExtraBlock;
        std::memcpy(header + hExtraBlock, image.extraBlock, 16);
    }

    if (needsDX10) {
        writeLE32(header + hPixelFlags, pixelFlagFourCC);
        writeLE32(header + hFourCC, fourCC('D', 'X', '1', '0'));
        writeLE32(dx10 + 12, image.arraySize);
        // A nonzero result settles the format for block-compressed images. Zero means the number
        // has to be chosen from data type and channel count, and if that finds none either, the
        // image is refused; three-channel bytes end that way.
        uint32_t dxgi = blockDxgiFormat(format);
        if (dxgi == 0) {
            if (type == IMAGE_DATA_TYPE_SIGNED_FLOAT) {
                dxgi = channels == 1 ? 41 : channels == 2 ? 16 : channels == 4 ? 2 : 0;
            } else if (type == IMAGE_DATA_TYPE_SIGNED_HALF) {
                dxgi = channels == 1 ? 54 : channels == 2 ? 34 : channels == 4 ? 10 : 0;
            } else if (type == IMAGE_DATA_TYPE_UNSIGNED_BYTE) {
                dxgi = channels == 1   ? 61
                       : channels == 2 ? 49
                       : channels == 4 ? (format == IMAGE_FORMAT_BGRA ? 87 : 28)
                                       : 0;
            } else if (type == IMAGE_DATA_TYPE_UNSIGNED_SHORT && channels == 1) {
                dxgi = 56;
            }
            if (dxgi == 0) return false;
        }
        writeLE32(dx10, dxgi);
        if (isVolume) {
            // parseDDSHeader does not look at this word. It recognises a volume by the caps2 bit
            // and a nonzero depth, so both of those have to be written too.
            writeLE32(dx10 + 4, 4);
            caps2 |= caps2Volume;
            writeLE32(header + hDepth, image.depth);
        } else {
            writeLE32(dx10 + 4, 3);
        }
        // The BC7 number is the same for three and four channels, so the extension flag is the
        // only place where the fourth channel is recorded.
        if (format == IMAGE_FORMAT_BC7 && channels == 4) {
            tagged = true;
            extensionFlags |= extensionBC7Alpha;
        }
    } else {
        uint32_t code = 0;
        if (format == IMAGE_FORMAT_BC1)
            code = fourCC('D', 'X', 'T', '1');
        else if (format == IMAGE_FORMAT_BC2)
            code = fourCC('D', 'X', 'T', '3');
        else if (format == IMAGE_FORMAT_BC3)
            code = fourCC('D', 'X', 'T', '5');
        else if (type == IMAGE_DATA_TYPE_SIGNED_FLOAT)
            code = channels == 1 ? 114 : channels == 2 ? 115 : channels == 4 ? 116 : 0;
        else if (type == IMAGE_DATA_TYPE_SIGNED_HALF)
            code = channels == 1 ? 111 : channels == 2 ? 112 : channels == 4 ? 113 : 0;
        // Code 0 means that neither a block format nor a half or float layout matched, which
        // leaves the plain byte formats described by masks.
        if (code) {
            writeLE32(header + hPixelFlags, pixelFlagFourCC);
            writeLE32(header + hFourCC, code);
        } else if (type == IMAGE_DATA_TYPE_UNSIGNED_BYTE && channels == 4 && format == IMAGE_FORMAT_RGBA) {
            // 0x41 is pixelFlagRGB | pixelFlagAlpha, the pair maskMapping wants for 32 bits. BGRA
            // never gets here because it always takes the DX10 route.
            writeLE32(header + hPixelFlags, 0x41);
            writeLE32(header + hBitCount, 32);
            writeLE32(header + hRedMask, 0xFF);
            writeLE32(header + hGreenMask, 0xFF00);
            writeLE32(header + hBlueMask, 0xFF0000);
            writeLE32(header + hAlphaMask, 0xFF000000u);
        } else if (type == IMAGE_DATA_TYPE_UNSIGNED_BYTE && channels == 3 &&
                   (format == IMAGE_FORMAT_RGB || format == IMAGE_FORMAT_BGR)) {
            writeLE32(header + hPixelFlags, 0x40);
            writeLE32(header + hBitCount, 24);
            // The red and blue masks alone carry the channel order. For BGR, red is 0xFF0000 and
            // blue 0xFF, which maskMapping reads back as blue first.
            writeLE32(header + hRedMask, format == IMAGE_FORMAT_RGB ? 0xFF : 0xFF0000);
            writeLE32(header + hGreenMask, 0xFF00);
            writeLE32(header + hBlueMask, format == IMAGE_FORMAT_RGB ? 0xFF0000 : 0xFF);
        } else {
            // No pixel-format row describes it: an empty pixel format would make an unreadable file.
            return false;
        }
    }
    writeLE32(header + hCaps, caps);
    writeLE32(header + hCaps2, caps2);
    // The tag is written only if some branch above had extension data, so an ordinary image
    // produces a header without it.
    if (tagged) {
        writeLE32(header + hTag, ddsExtensionTag);
        writeLE32(header + hExtensionFlags, extensionFlags);
    }
    return true;
}

}  // namespace ImageUtil
