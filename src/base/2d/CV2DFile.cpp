/*
 * Reads CV2D texture files into ImageData and writes them back. Reading decodes a fixed prefix and
 * an optional size table, lays out the subresources, checks their stored sizes against the file,
 * and then unpacks, untiles and flips each one into its place. Writing runs the same layout the
 * other way: it builds the header, reorders the size table, checks the data length, and only then
 * emits bytes. The two sides share Layout, which maps between file order (smallest level first,
 * with the surfaces of a level together) and image order (surface by surface, level 0 first).
 * Compression and tiling that need optional libraries fail cleanly when those are not usable.
 */
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/2d/ImageFile.h"
#include "base/2d/ImageFileIO.h"
#include "base/Log.h"
#include "base/io/File.h"
#include "base/platform/OptionalLibraries.h"

namespace ImageUtil {
namespace {

// One row of the format table. The row's position is the code stored in the file, so rows can be
// appended but not reordered or removed without changing the meaning of existing files.
struct FormatCode {
    uint32_t format;
    // Used when the header's data type byte is 0; a non-zero byte takes precedence over it.
    uint32_t defaultType;
    // False makes parseHeader refuse a file whose row order would have to be reversed.
    bool flippable;
};

// Indexed by the container's format code. BC6H blocks cannot be mirrored without re-encoding, so
// those codes count as not flippable (the view then asks for the stored row order instead).
constexpr FormatCode formatCodes[] = {
    {IMAGE_FORMAT_UNKNOWN, IMAGE_DATA_TYPE_UNKNOWN, false},
    {IMAGE_FORMAT_R, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_RG, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_RGB, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BGR, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BGRA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_R5G6B5, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_R4G4B4A4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_R5G5B5A1, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC1, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC2, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC3, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC4S, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC5, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC5S, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_BC6, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_BC6S, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_BC7, IMAGE_DATA_TYPE_UNSIGNED_BYTE, true},
    {IMAGE_FORMAT_PVRTC1_2BPP_RGB, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_PVRTC1_2BPP_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_PVRTC1_4BPP_RGB, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_PVRTC1_4BPP_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_EAC_R, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_EAC_R_S, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_EAC_RG, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_EAC_RG_S, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ETC2_RGB, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ETC2_RGBA, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC4x4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC5x4, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC5x5, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC6x5, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC6x6, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC8x6, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC10x5, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC10x6, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC8x8, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC10x8, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC10x10, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC12x10, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_ASTC12x12, IMAGE_DATA_TYPE_UNSIGNED_BYTE, false},
    {IMAGE_FORMAT_R11G11B10, IMAGE_DATA_TYPE_UNSIGNED_HALF, true},
};
constexpr uint32_t formatCodeCount = sizeof(formatCodes) / sizeof(formatCodes[0]);

// Searches by image format instead of container code. A format that has no row counts as not
// flippable, so it is refused rather than mirrored wrongly.
bool flippableFormat(uint32_t format) {
    for (const FormatCode& code : formatCodes) {
        if (code.format == format) return code.flippable;
    }
    return false;
}

// Reads the fields from fixed offsets instead of copying the struct, so struct padding and host
// byte order play no part. p must have 44 readable bytes. Nothing is validated here; parseHeader
// and readCV2D do that.
CV2DHeader decodeHeader(const uint8_t* p) {
    CV2DHeader h;
    h.width = readLE32(p);
    h.height = readLE32(p + 4);
    h.depth = readLE32(p + 8);
    h.channels = p[12];
    h.lastMip = p[13];
    h.arraySize = p[14];
    h.reserved0 = p[15];
    h.flags = readLE32(p + 16);
    std::memcpy(h.extraBlock, p + 20, 16);
    h.formatCode = readLE16(p + 36);
    h.rowOrder = p[38];
    h.dataType = p[39];
    h.compression = p[40];
    h.swizzleMode = p[41];
    h.alignment = p[42];
    h.reserved1 = p[43];
    return h;
}

// Exact mirror of decodeHeader: an offset changed in one has to change in the other. It fills all
// 44 bytes, reserved ones included.
void encodeHeader(const CV2DHeader& h, uint8_t* p) {
    writeLE32(p, h.width);
    writeLE32(p + 4, h.height);
    writeLE32(p + 8, h.depth);
    p[12] = h.channels;
    p[13] = h.lastMip;
    p[14] = h.arraySize;
    p[15] = h.reserved0;
    writeLE32(p + 16, h.flags);
    std::memcpy(p + 20, h.extraBlock, 16);
    writeLE16(p + 36, h.formatCode);
    p[38] = h.rowOrder;
    p[39] = h.dataType;
    p[40] = h.compression;
    p[41] = h.swizzleMode;
    p[42] = h.alignment;
    p[43] = h.reserved1;
}

// Adding 15 and clearing the low four bits leaves multiples of 16 alone: 16 stays 16, 17 becomes
// 32.
uint64_t alignUp16(uint64_t offset) { return (offset + 15) & ~uint64_t(15); }

// The subresources of one texture and where their bytes lie, in file order and in image order.
struct Layout {
    uint32_t surfaces = 0;  // faces × array size
    uint32_t levels = 0;
    // False for uncompressed textures and also for compressed ones with too many subresources;
    // stored() then falls back to the full size.
    bool tablePresent = false;
    // Bytes of one surface's level as it lies in the image, without tiling padding.
    std::vector<uint64_t> linear;  // per level
    // Bytes a level has once unpacked but still tiled: equal to linear unless tiling raises it to
    // 4096.
    std::vector<uint64_t> full;    // per level

    // Also the distance between the two halves of a two-stage size table, where the second half
    // holds the size after the zlib stage.
    uint32_t count() const { return surfaces * levels; }
    // Index into the size table (file order) of surface s at level L.
    uint32_t tableIndex(uint32_t s, uint32_t level) const { return s + (levels - 1 - level) * surfaces; }
    // Stored bytes of one subresource, from the table when there is one.
    uint64_t stored(uint32_t s, uint32_t level, uint32_t compression, const uint32_t* table) const {
        if (!tablePresent) return full[level];
        const uint64_t v = table[tableIndex(s, level)];
        if (compression != CV2D_COMPRESSION_BCPACK_ZLIB) return v;
        const uint64_t w = table[count() + tableIndex(s, level)];
        if (v == full[level] || v == w) return w != full[level] ? w : full[level];
        return v;
    }
    // Size between the zlib and BCPack stages. It is 0 when the texture has no such stage or no
    // table.
    uint64_t secondStage(uint32_t s, uint32_t level, uint32_t compression, const uint32_t* table) const {
        return tablePresent && compression == CV2D_COMPRESSION_BCPACK_ZLIB ? table[count() + tableIndex(s, level)] : 0;
    }
};

// Computes the per-level sizes that both the reader and the writer rely on. It fails when a
// level's size cannot be computed, is zero or exceeds maxDataSize. The tablePresent condition must
// stay the same as the one in readCV2D, which needs it before the layout exists.
bool buildLayout(uint32_t width, uint32_t height, uint32_t format, uint32_t type, uint32_t surfaces, uint32_t lastMip,
                 uint32_t compression, uint32_t swizzle, Layout& layout) {
    layout.surfaces = surfaces;
    layout.levels = lastMip + 1;
    layout.tablePresent = compression != CV2D_COMPRESSION_NONE && layout.count() <= cv2dMaxSizeTableEntries;
    layout.linear.resize(layout.levels);
    layout.full.resize(layout.levels);
    for (uint32_t level = 0; level < layout.levels; ++level) {
        // Shifting a 32-bit value by 32 or more is undefined, and the level count comes from a
        // byte that can reach 255; such levels are clamped to one pixel.
        const uint32_t w = std::max(1u, level < 32 ? width >> level : 0);
        const uint32_t h = std::max(1u, level < 32 ? height >> level : 0);
        uint64_t bytes = 0;
        if (!getMemorySize64(w, h, 1, format, type, bytes) || bytes == 0 || bytes > maxDataSize) return false;
        layout.linear[level] = bytes;
        // A tiled level occupies at least 4096 bytes: a 1024-byte level has linear 1024 and full
        // 4096.
        layout.full[level] = swizzle == 1 ? std::max<uint64_t>(bytes, 4096) : bytes;
    }
    return true;
}

// Inflates a whole zlib stream in one call. Success requires reaching the stream's end, so
// truncated input, damaged data or output that does not fit into outputSize all return false.
bool inflateZlib(const uint8_t* input, uint64_t inputSize, uint8_t* output, uint64_t outputSize) {
    // zlib counts available bytes in a 32-bit uInt, so larger sizes would be cut short by the
    // casts below.
    if (inputSize > 0xFFFFFFFFu || outputSize > 0xFFFFFFFFu) return false;
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = uInt(inputSize);
    stream.next_out = output;
    stream.avail_out = uInt(outputSize);
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

// Console tiling undone through the optional library; copies at most linearSize bytes.
bool untile(const uint8_t* tiled, uint64_t fullSize, uint8_t* out, uint64_t linearSize) {
    VEVAModuleManager& veva = VEVAModuleManager::instance();
    if (!veva.isUsable()) return false;
    VEVABuffer* buffer = nullptr;
    // The size is checked as well as the pointer because the copy below writes fullSize bytes into
    // the buffer.
    if (veva.createBuffer(&buffer, size_t(fullSize)) < 0 || !buffer || !buffer->getData() ||
        buffer->getSize() < fullSize) {
        if (buffer) veva.freeResource(buffer);
        LOG_ERROR("Error: Failed to create linear texture during unswizzling.\n");
        return false;
    }
    std::memcpy(buffer->getData(), tiled, fullSize);
    VEVABuffer* linear = nullptr;
    const int32_t status = veva.detileTexture(&linear, buffer);
    // The input buffer is done with once detiling returns, so it is released before the result is
    // examined and the failure path has only linear left to free.
    veva.freeResource(buffer);
    if (status < 0 || !linear || !linear->getData()) {
        if (linear) veva.freeResource(linear);
        LOG_ERROR("Error: Failed to detile texture during unswizzling.\n");
        return false;
    }
    // The detiled buffer may be larger than the level; the limit keeps the copy from running into
    // the next level in the image.
    std::memcpy(out, linear->getData(), std::min<uint64_t>(linear->getSize(), linearSize));
    veva.freeResource(linear);
    return true;
}

// Translates the header into image fields and decides whether rows must be reversed. Some fields
// are already set when it fails, so the caller has to clean up. It allocates compressedSizes,
// which the image then owns.
bool parseHeader(const CV2DHeader& header, const uint32_t* table, uint32_t tableEntries, uint32_t orientation,
                 ImageData& image, bool& flip) {
    image.width = header.width;
    image.height = header.height;
    image.lastMip = header.lastMip;
    image.carriedFlag = 1;
    // The format code is checked here before it indexes formatCodes.
    if (header.dataType > 8 || header.formatCode >= formatCodeCount || header.channels == 0) {
        LOG_ERROR("Error: Failed to load image (texture format not recognized)\n");
        return false;
    }
    const FormatCode& code = formatCodes[header.formatCode];
    image.dataType = header.dataType ? header.dataType : code.defaultType;
    // For a cube the six faces come from the flag, so the image's array size is fixed at 1;
    // readCV2D has already refused cubes that state another value.
    if (header.flags & cv2dFlagCube) {
        image.textureType = TEXTURE_TYPE_CUBE;
        image.arraySize = 1;
    } else {
        image.arraySize = header.arraySize;
        image.textureType = header.arraySize > 1 ? TEXTURE_TYPE_ARRAY : TEXTURE_TYPE_2D;
    }
    image.format = code.format;
    image.channels = header.channels;
    image.orientation = orientation;
    const bool isCube = image.textureType == TEXTURE_TYPE_CUBE;
    // The row-order byte has the opposite sense for cubes. With rowOrder 1 and orientation 1, a 2D
    // texture is kept as stored and a cube is flipped.
    flip = isCube ? header.rowOrder == orientation : header.rowOrder != orientation;
    if (flip && !flippableFormat(image.format)) {
        LOG_ERROR("Error: Failed to load image (vertical flipping for compressed texture not supported)\n");
        return false;
    }
    image.skippedMips = (header.flags & cv2dFlagSkippedMip) ? 1 : 0;
    image.toolFlag = (header.flags & cv2dFlagTool) ? 1 : 0;
    if (header.flags & cv2dFlagExtraBlock) {
        image.extraBlockPresent = 1;
        std::memcpy(image.extraBlock, header.extraBlock, 16);
    }
    image.swizzleMode = header.swizzleMode;
    image.compression = header.compression;
    image.alignment = header.alignment;
    // The copy keeps file order, both halves included, whereas encodeCV2D expects sizes surface by
    // surface. This does not clash, because a file with a table is marked decoded after reading
    // and the writer then ignores the sizes.
    if (table && tableEntries) {
        image.compressedSizes = new uint32_t[tableEntries];
        std::memcpy(image.compressedSizes, table, tableEntries * sizeof(uint32_t));
    }
    return true;
}

}  // namespace

// Inverse lookup in formatCodes. A format without a row gives 0, the same code as the unknown
// format, and buildCV2DHeader treats 0 as not supported.
uint32_t cv2dFormatCode(uint32_t format) {
    for (uint32_t i = 0; i < formatCodeCount; ++i) {
        if (formatCodes[i].format == format) return i;
    }
    return 0;
}

// Undoes BCPack through the optional library. The format matters because the library is told which
// block layout to rebuild; a DXGI format of 0 stands for one that it cannot take.
bool bcUnpack(const uint8_t* input, uint64_t inputSize, uint8_t* output, uint64_t outputSize, uint32_t format) {
    VEVAModuleManager& veva = VEVAModuleManager::instance();
    if (!veva.isUsable()) return false;
    // BCPack knows the BC formats except BC6H.
    const uint32_t dxgi = format == IMAGE_FORMAT_BC6 || format == IMAGE_FORMAT_BC6S ? 0 : blockDxgiFormat(format);
    if (dxgi == 0) {
        LOG_ERROR("Error: Unsupported texture format for bcunpacking.\n");
        return false;
    }
    if (veva.decompressStream(output, input, size_t(inputSize), size_t(inputSize), size_t(outputSize), dxgi) < 0) {
        LOG_ERROR("Error: Failed to bcunpack texture data.\n");
        return false;
    }
    return true;
}

// Unpacks one subresource into output, which must have room for outputSize bytes. The result is
// still tiled if the file was. secondStageSize matters only to the two-stage type. Unknown types
// and unusable libraries return false.
bool decompressSubresource(uint32_t compression, const uint8_t* input, uint64_t inputSize, uint8_t* output,
                           uint64_t outputSize, uint64_t secondStageSize, uint32_t format) {
    switch (compression) {
        case CV2D_COMPRESSION_ZLIB: return inflateZlib(input, inputSize, output, outputSize);
        case CV2D_COMPRESSION_GDEFLATE: {
            DirectStorage& storage = DirectStorage::instance();
            if (!storage.isUsable()) return false;
            void* object = nullptr;
            if (storage.createCompressionCodec(DirectStorage::compressionFormatGDeflate, 0,
                                               DirectStorage::codecInterfaceId, &object) < 0 ||
                !object) {
                return false;
            }
            auto* codec = static_cast<DStorageCompressionCodec*>(object);
            size_t written = 0;
            const int32_t status =
                codec->decompressBuffer(input, size_t(inputSize), output, size_t(outputSize), &written);
            // The codec is released before the status is judged, so a failed decompression does
            // not leak it.
            codec->release();
            return status >= 0;
        }
        case CV2D_COMPRESSION_BCPACK: return bcUnpack(input, inputSize, output, outputSize, format);
        case CV2D_COMPRESSION_BCPACK_ZLIB: {
            // The stages are told apart by size alone. With outputSize 4096 and secondStageSize
            // 3000, an input of 2000 bytes is inflated to 3000 and then unpacked to 4096, while an
            // input of 3000 bytes goes straight to BCPack.
            const bool zlibStage = inputSize != outputSize && inputSize != secondStageSize;
            // A second stage as large as the output means BCPack was not applied: the data is
            // either only deflated or stored raw.
            if (secondStageSize == outputSize) {
                if (zlibStage) return inflateZlib(input, inputSize, output, outputSize);
                if (input != output) std::memcpy(output, input, std::min(inputSize, outputSize));
                return true;
            }
            if (!zlibStage) return bcUnpack(input, inputSize, output, outputSize, format);
            // BCPack output is the larger side; a second stage beyond it is a lying table.
            if (secondStageSize > outputSize) return false;
            // The intermediate buffer is allocated without throwing, and a failed allocation is
            // reported as false by the condition below.
            std::unique_ptr<uint8_t[]> middle(new (std::nothrow) uint8_t[secondStageSize ? secondStageSize : 1]);
            return middle && inflateZlib(input, inputSize, middle.get(), secondStageSize) &&
                   bcUnpack(middle.get(), secondStageSize, output, outputSize, format);
        }
        default: return false;
    }
}

// What the deflate stage of a subresource inflates to (0 when it has none), as
// decompressSubresource runs the stages; any other type is held to deflate's bound as well.
uint64_t deflatedBytes(uint32_t compression, uint64_t stored, uint64_t full, uint64_t secondStage) {
    switch (compression) {
        case CV2D_COMPRESSION_BCPACK: return 0;
        case CV2D_COMPRESSION_BCPACK_ZLIB:
            return stored != full && stored != secondStage ? std::min(secondStage, full) : 0;
        default: return full;
    }
}

// Whether a compressed subresource goes through BCPack (decompressSubresource's stages).
bool needsBCPack(uint32_t compression, uint64_t full, uint64_t secondStage) {
    return compression == CV2D_COMPRESSION_BCPACK || (compression == CV2D_COMPRESSION_BCPACK_ZLIB && secondStage != full);
}

// Loads a whole file held in memory. The order matters: prefix, table, header fields, layout and
// then every stored size are checked before the pixel buffer is allocated and filled. Refusals up
// to the table check leave image untouched; later ones go through fail(). Not every refusal is
// logged.
bool readCV2D(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation, ImageData& image) {
    if (!path) path = "";
    if (!bytes || count < cv2dPrefixBytes || std::memcmp(bytes, "CV2D", 4) != 0) {
        LOG_ERROR("Error: Invalid cv2d file '%s'\n", path);
        return false;
    }
    // Older versions are refused, equal or newer ones are accepted.
    if (readLE32(bytes + 4) < cv2dVersion) return false;
    const CV2DHeader header = decodeHeader(bytes + 8);
    const uint32_t surfaces = ((header.flags & cv2dFlagCube) ? 6u : 1u) * header.arraySize;
    // A cube map's array size is 1; any other value would count surfaces the image cannot hold.
    if (surfaces == 0 || ((header.flags & cv2dFlagCube) && header.arraySize != 1)) {
        LOG_ERROR("Error: Invalid cv2d file '%s'\n", path);
        return false;
    }
    // Both factors come from bytes, so the product is at most 255 × 256 = 65280 and cannot
    // overflow.
    const uint32_t subresources = surfaces * (uint32_t(header.lastMip) + 1);
    const bool tablePresent = header.compression != CV2D_COMPRESSION_NONE && subresources <= cv2dMaxSizeTableEntries;
    const uint32_t tableEntries =
        tablePresent ? subresources * (header.compression == CV2D_COMPRESSION_BCPACK_ZLIB ? 2 : 1) : 0;
    std::vector<uint32_t> table(tableEntries);
    // The subtraction cannot wrap because count was compared with cv2dPrefixBytes at the start;
    // the loop below relies on this check for its reads.
    if (count - cv2dPrefixBytes < uint64_t(tableEntries) * 4) {
        LOG_ERROR("Error: Failed to read header2 in cv2d file '%s'\n", path);
        return false;
    }
    for (uint32_t i = 0; i < tableEntries; ++i) table[i] = readLE32(bytes + cv2dPrefixBytes + 4 * i);

    bool flip = false;
    // Frees the pixel buffer and the size list and clears the pointers, so the image can be
    // destroyed or reused. This includes a pixel buffer the caller had passed in for reuse.
    auto fail = [&image] {
        delete[] image.data;
        delete[] image.compressedSizes;
        image.data = nullptr;
        image.compressedSizes = nullptr;
        image.dataSize = 0;
        return false;
    };
    if (!parseHeader(header, table.data(), tableEntries, orientation, image, flip)) return fail();

    Layout layout;
    uint64_t total = 0;
    if (!buildLayout(image.width, image.height, image.format, image.dataType, surfaces, image.lastMip,
                     header.compression, header.swizzleMode, layout) ||
        !getImageDataSize(image, total)) {
        LOG_ERROR("Error: Invalid cv2d file '%s'\n", path);
        return fail();
    }
    if (header.swizzleMode > 1) return fail();
    // Where each level of each surface starts in the image (per surface, levels 0 to last).
    std::vector<uint64_t> levelOffset(layout.levels);
    // The running sum gives each level's start. Levels of 64, 16 and 4 bytes start at 0, 64 and 80
    // and perSurface is 84, so level 2 of surface 1 lies at 84 + 80 = 164.
    uint64_t perSurface = 0;
    for (uint32_t level = 0; level < layout.levels; ++level) {
        levelOffset[level] = perSurface;
        perSurface += layout.linear[level];
    }
    // Every subresource's stored bytes must be in the file, and no deflated stage may claim more
    // than deflate's largest expansion (1032:1), before anything is allocated. BCPack's own
    // expansion is the library's business and is not bounded here; without the library such a
    // texture cannot be read, which is known before allocating too.
    {
        uint64_t at = uint64_t(cv2dPrefixBytes) + uint64_t(tableEntries) * 4;
        for (uint32_t level = layout.levels; level-- > 0;) {
            for (uint32_t s = 0; s < surfaces; ++s) {
                if (header.alignment == 1) at = alignUp16(at);
                const uint64_t stored = layout.stored(s, level, header.compression, table.data());
                const bool plain = stored == layout.linear[level] || stored == layout.full[level];
                const uint64_t secondStage = layout.secondStage(s, level, header.compression, table.data());
                // Testing at > count first keeps count - at from wrapping, since alignment can
                // move at past the end. For the deflate bound, a claimed 1048576 bytes divide to
                // 1016, so fewer than 952 stored bytes are refused.
                if (at > count || count - at < stored ||
                    (!plain && deflatedBytes(header.compression, stored, layout.full[level], secondStage) /
                                       1032 >
                                   stored + 64)) {
                    LOG_ERROR("Error: Invalid cv2d file '%s'\n", path);
                    return fail();
                }
                // Data stored at its linear size is copied as it is and does not need the library.
                if (stored != layout.linear[level] &&
                    needsBCPack(header.compression, layout.full[level], secondStage) &&
                    !VEVAModuleManager::instance().isUsable()) {
                    return fail();
                }
                at += stored;
            }
        }
    }
    // A buffer the image already has is reused when it is large enough; otherwise it is replaced.
    // The allocation does not throw, so running out of memory ends in fail().
    if (!image.data || image.dataSize < total) {
        delete[] image.data;
        image.data = new (std::nothrow) uint8_t[total];
        if (!image.data) return fail();
    }
    image.dataSize = uint32_t(total);

    std::vector<uint8_t> scratch;
    // This second walk must advance exactly as the checking walk above, with the same order and
    // alignment, or the sizes checked there would belong to other bytes.
    uint64_t offset = uint64_t(cv2dPrefixBytes) + uint64_t(tableEntries) * 4;
    bool warn = true;
    for (uint32_t level = layout.levels; level-- > 0;) {
        // Capping the shift at 31 avoids an undefined shift and gives the same dimensions as
        // buildLayout.
        const uint32_t w = std::max(1u, image.width >> std::min(level, 31u));
        const uint32_t h = std::max(1u, image.height >> std::min(level, 31u));
        for (uint32_t s = 0; s < surfaces; ++s) {
            if (header.alignment == 1) offset = alignUp16(offset);
            const uint64_t stored = layout.stored(s, level, header.compression, table.data());
            if (offset > count || count - offset < stored) {
                LOG_ERROR("Error: Invalid cv2d file '%s'\n", path);
                return fail();
            }
            const uint8_t* input = bytes + offset;
            offset += stored;
            // File order is turned into image order here: the input advances sequentially while
            // the destination jumps between surfaces.
            uint8_t* place = image.data + uint64_t(s) * perSurface + levelOffset[level];
            const uint64_t linear = layout.linear[level];
            const uint64_t full = layout.full[level];
            // Uncompressed tiled levels below 4096 bytes are stored padded to the full size:
            // they are plain tiled data, not a compressed stream.
            const bool inflate = stored != linear && !(header.compression == CV2D_COMPRESSION_NONE && stored == full);
            if (!inflate && header.swizzleMode == 0) {
                std::memcpy(place, input, linear);
            } else {
                const uint8_t* tiled = input;
                if (inflate) {
                    uint8_t* target = place;
                    // Tiled data can need 4096 bytes where the image has room only for the linear
                    // size, so it is unpacked into scratch first. Without tiling, full equals
                    // linear and unpacking straight into the image fits.
                    if (header.swizzleMode != 0) {
                        scratch.resize(full);
                        target = scratch.data();
                    }
                    if (!decompressSubresource(header.compression, input, stored, target, full,
                                               layout.secondStage(s, level, header.compression, table.data()),
                                               image.format)) {
                        return fail();
                    }
                    tiled = target;
                }
                if (header.swizzleMode == 1 && !untile(tiled, full, place, linear)) return fail();
            }
            // Flipping comes last because it works on rows, which exist only once the level is
            // unpacked and untiled. Only the first call is made with warn set.
            if (flip) {
                flipVertically(place, uint32_t(linear), w, h, 1, image.format, path, warn);
                warn = false;
            }
        }
    }
    // The data is linear and plain now, whatever the file stored.
    image.decoded = (header.compression || header.swizzleMode) ? 1 : 0;
    return true;
}

// Fills the header from the image's own description and fails when the file cannot express it.
// Compression and swizzle are copied as stated; encodeCV2D overrides them afterwards for decoded
// data.
bool buildCV2DHeader(const ImageData& image, CV2DHeader& header) {
    header = CV2DHeader{};
    uint32_t code = cv2dFormatCode(image.format);
    if (image.format == IMAGE_FORMAT_UNKNOWN) {
        // Without a known format the channel count picks a plain byte format. Four channels map to
        // 5 (RGBA), because code 4 is BGR.
        code = image.channels == 1   ? 1
               : image.channels == 2 ? 2
               : image.channels == 3 ? 3
               : image.channels == 4 ? 5
                                     : 0;
    }
    header.width = image.width;
    header.height = image.height;
    header.depth = image.depth;
    header.channels = uint8_t(image.channels);
    header.lastMip = uint8_t(image.lastMip);
    header.arraySize = uint8_t(image.arraySize);
    if (image.textureType == TEXTURE_TYPE_CUBE) {
        header.flags |= cv2dFlagCube;
        header.arraySize = 1;
    }
    // The file has a single flag bit for this, so it can record zero or one skipped level.
    if (image.skippedMips > 1) {
        LOG_ERROR("Error: Failed to save c2d image with num skipped mipmaps larger than 1\n");
        return false;
    }
    if (image.skippedMips == 1) header.flags |= cv2dFlagSkippedMip;
    if (image.toolFlag) header.flags |= cv2dFlagTool;
    header.formatCode = uint16_t(code);
    // The reader takes a cube map's row-order byte the other way round (the engine's files mean
    // it so): the writer follows, so that what is written with an orientation reads back with it.
    const bool bottomFirst = image.orientation != 0;
    // A 2D image with bottomFirst gets 1 and a cube with bottomFirst gets 0. Reading that cube
    // back with orientation 1 compares 0 with 1 in parseHeader, so no flip happens.
    header.rowOrder = uint8_t((image.textureType == TEXTURE_TYPE_CUBE) != bottomFirst ? 1 : 0);
    // A type the byte's accepted range does not cover is written as 0, which the reader replaces
    // with the format's default.
    header.dataType = uint8_t(image.dataType <= 8 ? image.dataType : 0);
    if (code == 0) {
        LOG_ERROR("Error: Failed to save image (texture format not supported)\n");
        return false;
    }
    if (image.extraBlockPresent) {
        header.flags |= cv2dFlagExtraBlock;
        std::memcpy(header.extraBlock, image.extraBlock, 16);
    }
    header.compression = uint8_t(image.compression);
    header.swizzleMode = uint8_t(image.swizzleMode);
    header.alignment = uint8_t(image.alignment);
    return true;
}

// Writes the prefix, the size table and then the subresources to out. All checks on the
// description and data come before the first write, so an image that does not fit its description
// produces no output. path is used only in messages and may be null.
bool encodeCV2D(const char* path, const ImageData& source, File& out) {
    if (!path) path = "";
    CV2DHeader header;
    if (!buildCV2DHeader(source, header)) return false;
    // Data the reader inflated or untiled is plain: it is written as plain, so the file loads
    // back to the same pixels.
    const bool plain = source.decoded != 0;
    const uint32_t compression = plain ? 0 : source.compression;
    const uint32_t swizzle = plain ? 0 : source.swizzleMode;
    const uint32_t* sizes = plain ? nullptr : source.compressedSizes;
    header.compression = uint8_t(compression);
    header.swizzleMode = uint8_t(swizzle);
    uint8_t prefix[cv2dPrefixBytes] = {'C', 'V', '2', 'D'};
    writeLE32(prefix + 4, cv2dVersion);
    encodeHeader(header, prefix + 8);

    const uint32_t surfaces = ((header.flags & cv2dFlagCube) ? 6u : 1u) * header.arraySize;
    uint32_t dataType = source.dataType ? source.dataType : formatCodes[header.formatCode].defaultType;
    Layout layout;
    if (surfaces == 0 || !buildLayout(source.width, source.height, formatCodes[header.formatCode].format, dataType,
                                      surfaces, source.lastMip, compression, swizzle, layout)) {
        LOG_ERROR("Error: Failed to save image (texture format not supported)\n");
        return false;
    }
    const uint32_t n = layout.count();
    const bool twoStage = compression == CV2D_COMPRESSION_BCPACK_ZLIB;
    // The image lists sizes per surface, levels 0 to last; the file wants them level by level.
    std::vector<uint32_t> table;
    if (layout.tablePresent) {
        if (!sizes) {
            LOG_ERROR("Error: Missing compressed size/content from provided desc (saving %s)\n", path);
            return false;
        }
        table.resize(twoStage ? 2 * n : n);
        for (uint32_t s = 0; s < surfaces; ++s) {
            for (uint32_t level = 0; level < layout.levels; ++level) {
                const uint32_t imageIndex = s * layout.levels + level;
                // Two surfaces with three levels show the reordering: level 0 of surface 1 is
                // entry 1 × 3 + 0 = 3 in the image and entry 1 + 2 × 2 = 5 in the file.
                table[layout.tableIndex(s, level)] = sizes[imageIndex];
                if (twoStage) table[n + layout.tableIndex(s, level)] = sizes[n + imageIndex];
            }
        }
    } else if (sizes) {
        LOG_ERROR("Error: Compressed size/content provided from desc but texture isn't compressable (saving %s)\n",
                  path);
        return false;
    }
    // Where each subresource's stored bytes lie in data, checked against what data holds.
    std::vector<uint64_t> position(n);
    uint64_t at = 0;
    for (uint32_t s = 0; s < surfaces; ++s) {
        for (uint32_t level = 0; level < layout.levels; ++level) {
            position[s * layout.levels + level] = at;
            at += layout.stored(s, level, compression, table.data());
        }
    }
    // Demanding an exact match, not just enough data, catches a wrong format, level count or size
    // list, and guarantees that the reads from source.data below stay inside it.
    if (at != source.dataSize || (at && !source.data)) {
        LOG_ERROR("Error: Image data does not match the texture description (saving %s)\n", path);
        return false;
    }

    if (!writeAll(out, prefix, sizeof prefix)) return false;
    std::vector<uint8_t> tableBytes(table.size() * 4);
    for (size_t i = 0; i < table.size(); ++i) writeLE32(tableBytes.data() + 4 * i, table[i]);
    if (!writeAll(out, tableBytes.data(), tableBytes.size())) return false;
    uint64_t offset = sizeof prefix + tableBytes.size();
    static const uint8_t zeros[16] = {};
    for (uint32_t level = layout.levels; level-- > 0;) {
        for (uint32_t s = 0; s < surfaces; ++s) {
            // Padding follows the reader's alignUp16 on the file offset, which is why offset
            // starts after the prefix and table. At offset 60, 4 zero bytes are written; at a
            // multiple of 16, none.
            if (header.alignment == 1 && offset % 16) {
                const uint64_t pad = 16 - offset % 16;
                if (!writeAll(out, zeros, pad)) return false;
                offset += pad;
            }
            const uint64_t stored = layout.stored(s, level, compression, table.data());
            if (!writeAll(out, source.data + position[s * layout.levels + level], stored)) return false;
            offset += stored;
        }
    }
    return true;
}

// Encodes into the file that writeReplacing supplies. A null path is refused here because it names
// the destination, whereas encodeCV2D needs it only for messages.
bool writeCV2D(const char* path, const ImageData& image) {
    if (!path) return false;
    return writeReplacing(path, [&](File& file) { return encodeCV2D(path, image, file); });
}

}  // namespace ImageUtil
