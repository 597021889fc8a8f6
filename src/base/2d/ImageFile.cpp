/*
 * Turns image files into ImageData and back. Loading reads the whole file into memory, picks the
 * format from the content rather than the name, and hands the same bytes to one reader. Saving
 * goes by the path's extension instead. writeDDS encodes into a file in memory through
 * writeReplacing, which touches the target only after the encoder has returned true.
 */
#include "base/2d/ImageFile.h"

#include <cerrno>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"
#include "base/2d/ImageFileIO.h"

namespace ImageUtil {
namespace {

// The length test runs before the comparison, so a file shorter than the magic is not read past
// its end.
bool startsWith(const uint8_t* bytes, uint64_t count, const char* magic, uint64_t length) {
    return count >= length && std::memcmp(bytes, magic, length) == 0;
}

// Offset of text in bytes[from, count), or count when absent.
uint64_t findText(const uint8_t* bytes, uint64_t count, uint64_t from, const char* text) {
    const uint64_t length = std::strlen(text);
    if (length > count) return count;
    for (uint64_t i = from; i + length <= count; ++i) {
        if (bytes[i] == uint8_t(text[0]) && std::memcmp(bytes + i, text, length) == 0) return i;
    }
    return count;
}

// A '.' directly followed by the letters, without regard to case.
bool containsExtension(const std::string& path, const char* letters) {
    const size_t length = std::strlen(letters);
    // The bound leaves room for the '.' and all the letters: in "a.png" (5 characters) the dot at
    // 1 passes, as 1 + 3 < 5. A match counts anywhere in the path, not just at its end.
    for (size_t i = 0; i + length < path.size(); ++i) {
        if (path[i] != '.') continue;
        if (StringUtil::startsWithNoCase(std::string_view(path).substr(i + 1), std::string_view(letters, length)))
            return true;
    }
    return false;
}

bool writeDDS(const char* path, const ImageData& image) {
    return writeReplacing(path, [&](File& file) {
        // buildDDSHeader needs both buffers zeroed. The 20-byte one is written only when needsDX10
        // comes back true, between the 124-byte header and the pixel data.
        uint8_t header[124] = {};
        uint8_t dx10[20] = {};
        bool needsDX10 = false;
        if (!buildDDSHeader(image, header, dx10, needsDX10)) return false;
        if (image.dataSize > 0 && !image.data) return false;
        return writeAll(file, "DDS ", 4) && writeAll(file, header, sizeof header) &&
               (!needsDX10 || writeAll(file, dx10, sizeof dx10)) && writeAll(file, image.data, image.dataSize);
    });
}

}  // namespace

uint32_t detectFormat(const uint8_t* bytes, uint64_t count) {
    if (!bytes) return IMAGE_FILE_UNKNOWN;
    // 128 is the magic plus the 124-byte header, so readDDS gets at least one complete header.
    if (count >= 128 && startsWith(bytes, count, "DDS ", 4)) return IMAGE_FILE_DDS;
    if (count >= 48 && startsWith(bytes, count, "CV2D", 4)) return IMAGE_FILE_CV2D;
    if (startsWith(bytes, count, "\x89PNG\r\n\x1A\n", 8)) return IMAGE_FILE_PNG;
    if (count >= 26) {
        // The JPEG start may sit at offsets 0 to 15. The furthest byte compared is 15 + 6 + 3 =
        // 24, which the minimum of 26 bytes covers.
        for (uint64_t i = 0; i <= 15; ++i) {
            if (bytes[i] != 0xFF || bytes[i + 1] != 0xD8 || bytes[i + 2] != 0xFF) continue;
            const uint8_t marker = bytes[i + 3];
            if (marker != 0xE0 && marker != 0xE1) continue;
            if (std::memcmp(bytes + i + 6, marker == 0xE0 ? "JFIF" : "Exif", 4) == 0) return IMAGE_FILE_JPEG;
            // A start marker without its matching tag ends the JPEG search; the HDR test below
            // still runs.
            break;
        }
    }
    if (findText(bytes, count, 0, "#?RADIANCE") < count && findText(bytes, count, 0, "#?RGBE") < count) {
        return IMAGE_FILE_UNKNOWN;
    }
    // The second search starts behind the 3 characters of the first match, so "-Y " has to come
    // before "+X ". Files with only other axis orders stay unknown.
    const uint64_t y = findText(bytes, count, 0, "-Y ");
    if (y < count && findText(bytes, count, y + 3, "+X ") < count) return IMAGE_FILE_HDR;
    return IMAGE_FILE_UNKNOWN;
}

bool loadImage(const char* path, uint32_t orientation, ImageData& image) {
    if (!path) return false;
    std::unique_ptr<File> file(FileLoaderRegistry::instance().open(path, NativeFile::modeRead));
    if (!file) return false;
    const int64_t size = file->getSize();
    if (size <= 0) return false;
    // read returns its count as int32_t, so a larger size could not be matched below. The limit
    // also keeps the cast to uint32_t exact.
    if (size > std::numeric_limits<int32_t>::max()) {
        LOG_ERROR("Error: Image file '%s' is too large.\n", path);
        return false;
    }
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(size)]);
    if (!bytes || file->read(bytes.get(), uint32_t(size)) != size) return false;
    // Decoding works from the buffer alone, so the file is closed before it starts.
    file.reset();
    return decodeImage(path, bytes.get(), uint64_t(size), orientation, image);
}

bool decodeImage(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation, ImageData& image) {
    switch (detectFormat(bytes, count)) {
        case IMAGE_FILE_DDS: return readDDS(path, bytes, count, orientation, image);
        case IMAGE_FILE_PNG: return readPNG(path, bytes, count, orientation, image);
        case IMAGE_FILE_JPEG: return readJPEG(path, bytes, count, orientation, image);
        case IMAGE_FILE_CV2D: return readCV2D(path, bytes, count, orientation, image);
        case IMAGE_FILE_HDR: return readHDR(path, bytes, count, orientation, image);
        default: return false;
    }
}

bool saveImage(const char* path, const ImageData& image) {
    if (!path) return false;
    const std::string text(path);
    // The order of the tests decides when a path holds several extensions: "a.png.dds" is written
    // as PNG. The container's extensions count only at the end.
    if (containsExtension(text, "png")) return writePNG(path, image);
    if (containsExtension(text, "jpg")) return writeJPEG(path, image);
    if (containsExtension(text, "dds")) return writeDDS(path, image);
    if (StringUtil::endsWithNoCase(text, ".pvr") || StringUtil::endsWithNoCase(text, ".etc") ||
        StringUtil::endsWithNoCase(text, ".ast") || StringUtil::endsWithNoCase(text, ".dxt")) {
        return writeCV2D(path, image);
    }
    if (containsExtension(text, "hdr")) return writeHDR(path, image);
    LOG_ERROR("Error: Can't save image file '%s'. Format is not supported.\n", path);
    return false;
}

// Shared by the writers ----------------------------------------------------------------------

bool writeAll(File& file, const void* data, uint64_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // write reports its count as int32_t, so pieces of at most 2^30 bytes keep that count
        // positive. 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const uint32_t chunk = size > (1u << 30) ? (1u << 30) : uint32_t(size);
        if (file.write(p, chunk) != int32_t(chunk)) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

bool writeReplacing(const char* path, const std::function<bool(File&)>& encode) {
    EncodedFile encoded;
    if (!encode(encoded)) return false;
    if (!FileUtil::replaceFile(path, encoded.bytes().data(), encoded.bytes().size())) {
        // Copied first, because logging can change errno and the disk-full test below needs the
        // same value.
        const int error = errno;
        LOG_ERROR("Error: Can't write image file '%s' (%s).\n", path, std::strerror(error));
        if (FileLoaderRegistry::isDiskFullError(error)) FileLoaderRegistry::instance().notifyIOError(path, true);
        return false;
    }
    return true;
}

}  // namespace ImageUtil
