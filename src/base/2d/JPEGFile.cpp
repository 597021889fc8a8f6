/*
 * Decodes JPEG data held in memory into an ImageData and encodes one to a File, with libjpeg's
 * error, source and destination managers supplied here. readJPEG and encodeJPEG own the library
 * object and clean it up, while decodeJpeg and encodeJpegRows make the calls that do the work. A
 * fatal error jumps to the setjmp armed last, so each of these functions arms errors.jump before
 * it goes on. Orientation 1 stands for bottom-first rows: they are flipped after decoding and
 * before encoding.
 */
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/2d/ImageFile.h"
#include "base/2d/ImageFileIO.h"
#include "base/Log.h"
#include "base/io/File.h"

namespace ImageUtil {
namespace {

// A fatal library error jumps back to the call instead of ending the process; warnings go to
// the log.
struct JpegErrors {
    // Must stay the first member: info->err points at it, and onJpegError casts that pointer back
    // to the whole struct. MemorySource and FileDestination rely on the same layout.
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool reported;
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    LOG_ERROR("Error: libjpeg %s.\n", text);
    errors->reported = true;
    longjmp(errors->jump, 1);
}

// A negative level marks damaged data that the decoder can work around, so it is logged and
// decoding goes on; trace messages, from level 0 up, are dropped. As this replaces the library's
// handler, num_warnings is not counted.
void onJpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    LOG_ERROR("Error: libjpeg %s.\n", text);
}

void installErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJpegError;
    errors.manager.emit_message = onJpegMessage;
}

struct MemorySource {
    jpeg_source_mgr manager;
    const uint8_t* bytes;
    uint64_t count;
    uint64_t position;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// Hands out all that is left in one piece: the library's fast Huffman path runs only while a few
// kilobytes are buffered, so small pieces keep it on the slow path near every piece's end. At the
// end of the data the library is told that no more is available (it then stops delivering rows
// and the read fails).
boolean fillSource(j_decompress_ptr info) {
    auto* source = reinterpret_cast<MemorySource*>(info->src);
    if (source->position >= source->count) return FALSE;
    const uint64_t left = source->count - source->position;
    const size_t piece = left < SIZE_MAX ? size_t(left) : SIZE_MAX;
    source->manager.next_input_byte = source->bytes + source->position;
    source->manager.bytes_in_buffer = piece;
    source->position += piece;
    return TRUE;
}

// Drops bytes from the buffer first and then from the source. With 300 bytes buffered, a skip of
// 1000 empties the buffer and moves position on by 700, or just to the end if fewer are left.
void skipSource(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<MemorySource*>(info->src);
    if (count <= 0) return;
    uint64_t skip = uint64_t(count);
    const size_t inBuffer = source->manager.bytes_in_buffer;
    if (skip <= inBuffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= skip;
        return;
    }
    skip -= inBuffer;
    source->manager.bytes_in_buffer = 0;
    const uint64_t left = source->count - source->position;
    source->position += skip < left ? skip : left;
}

// A header that claims far more pixels than the bytes present could code is refused before
// the decoder allocates for it.
constexpr uint64_t maxJpegExpansion = 65536;
// Least value of the cap. Up to 1024 bytes of input the cap is 64 MiB, beyond that 65536 times the
// input, such as 131,072,000 bytes for a 2000-byte file.
constexpr uint64_t minJpegCap = 64ull << 20;

// Fatal errors land in this frame, which holds no object with a destructor. The pixel buffer is
// stored in image.data at once, so readJPEG can free it whichever later step fails.
bool decodeJpeg(jpeg_decompress_struct& info, JpegErrors& errors, uint64_t count, uint32_t orientation,
                ImageData& image) {
    if (setjmp(errors.jump)) return false;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    jpeg_calc_output_dimensions(&info);
    const uint64_t channels = uint64_t(info.output_components);
    const uint64_t total = uint64_t(info.output_width) * info.output_height * channels;
    const uint64_t cap = count * maxJpegExpansion > minJpegCap ? count * maxJpegExpansion : minJpegCap;
    if (channels < 1 || channels > 4 || total == 0 || total > maxDecodedBytes || total > cap) return false;
    if (!jpeg_start_decompress(&info)) return false;
    static constexpr uint32_t formats[] = {IMAGE_FORMAT_R, IMAGE_FORMAT_RG, IMAGE_FORMAT_RGB, IMAGE_FORMAT_RGBA};
    image.width = info.output_width;
    image.height = info.output_height;
    image.channels = uint32_t(channels);
    image.format = formats[channels - 1];
    image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    image.orientation = orientation;
    // Not cleared: a picture whose rows do not all arrive fails the read.
    image.data = new (std::nothrow) uint8_t[total];
    if (!image.data) return false;
    image.dataSize = uint32_t(total);
    const uint64_t rowBytes = channels * image.width;
    JSAMPROW rows[16];
    // jpeg_read_scanlines may deliver fewer rows than asked for, so each pass starts from
    // output_scanline. Zero rows mean that fillSource has run dry; jpeg_finish_decompress then
    // finds rows missing and raises a fatal error, which returns false through the setjmp above.
    while (info.output_scanline < info.output_height) {
        const uint32_t first = info.output_scanline;
        const uint32_t lines = std::min<uint32_t>(16, info.output_height - first);
        for (uint32_t i = 0; i < lines; ++i) rows[i] = image.data + uint64_t(first + i) * rowBytes;
        if (jpeg_read_scanlines(&info, rows, lines) == 0) break;
    }
    if (orientation == 1)
        flipVertically(image.data, image.dataSize, image.width, image.height, 1, image.format, nullptr, false);
    return jpeg_finish_decompress(&info) == TRUE;
}

struct FileDestination {
    jpeg_destination_mgr manager;
    File* file;
    uint8_t buffer[4096];
    bool failed;
};

void initDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<FileDestination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = sizeof destination->buffer;
}

// The library expects the whole buffer to be written, whatever free_in_buffer says. TRUE is
// returned even after a failed write: FALSE would suspend the compressor, and the row loop in
// encodeJpegRows would never advance. encodeJPEG looks at failed at the end.
boolean emptyDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<FileDestination*>(info->dest);
    if (!writeAll(*destination->file, destination->buffer, sizeof destination->buffer)) destination->failed = true;
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = sizeof destination->buffer;
    return TRUE;
}

// Runs from jpeg_finish_compress and writes the partly filled rest: with 1000 bytes free, the
// first 3096 of 4096. After a fatal error it is not reached.
void termDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<FileDestination*>(info->dest);
    const size_t used = sizeof destination->buffer - destination->manager.free_in_buffer;
    if (used && !writeAll(*destination->file, destination->buffer, used)) destination->failed = true;
}

bool encodeJpegRows(jpeg_compress_struct& info, JpegErrors& errors, const uint8_t* data, uint32_t rowBytes) {
    if (setjmp(errors.jump)) return false;
    // Needs in_color_space, which encodeJPEG has set, and resets the quality, so jpeg_set_quality
    // must follow. Quality 100 brings each quantisation step down to 1.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, FALSE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(data) + uint64_t(info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

// When decodeJpeg fails, image.data is freed with delete[] even if nothing was allocated yet, so
// it must come in as null or as an array from new[].
bool readJPEG(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation, ImageData& image) {
    if (!bytes || count == 0) {
        LOG_ERROR("Error: '%s' is not a JPEG file.\n", path ? path : "");
        return false;
    }
    // Zeroed so that jpeg_destroy_decompress finds nothing to release if jpeg_create_decompress
    // itself fails and jumps to the branch below.
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    installErrors(errors);
    info.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    MemorySource source{};
    source.manager.init_source = initSource;
    source.manager.fill_input_buffer = fillSource;
    source.manager.skip_input_data = skipSource;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = termSource;
    source.bytes = bytes;
    source.count = count;
    info.src = &source.manager;
    // decodeJpeg arms the same jump buffer again, and its frame is gone once it returns; only
    // calls that cannot raise a fatal error may follow.
    const bool ok = decodeJpeg(info, errors, count, orientation, image);
    jpeg_destroy_decompress(&info);
    if (!ok && !errors.reported)
        LOG_ERROR("Error: Cannot read JPEG file '%s' (an unsupported layout or size).\n", path ? path : "");
    if (!ok) {
        delete[] image.data;
        image.data = nullptr;
        image.dataSize = 0;
    }
    return ok;
}

// Takes 8-bit grey or RGB with tightly packed rows and returns false for other layouts. libjpeg
// accepts no side longer than 65500, hence that limit.
bool encodeJPEG(const ImageData& image, File& out) {
    if (image.format != IMAGE_FORMAT_R && image.format != IMAGE_FORMAT_RGB) return false;
    if (image.dataType == IMAGE_DATA_TYPE_UNSIGNED_SHORT) {
        LOG_ERROR("Error: Can't save 16-bit image as jpeg.\n");
        return false;
    }
    if (image.dataType != IMAGE_DATA_TYPE_UNSIGNED_BYTE) return false;
    const uint32_t channels = image.format == IMAGE_FORMAT_R ? 1 : 3;
    const uint64_t size = uint64_t(channels) * image.width * image.height;
    if (image.channels != channels || size == 0 || !image.data || image.dataSize < size || image.width > 65500 ||
        image.height > 65500) {
        return false;
    }
    // Bottom-first rows are turned on a copy: the caller's image stays as it was.
    std::unique_ptr<uint8_t[]> flipped;
    const uint8_t* rows = image.data;
    if (image.orientation == 1) {
        flipped.reset(new (std::nothrow) uint8_t[size]);
        if (!flipped) return false;
        std::memcpy(flipped.get(), image.data, size);
        flipVertically(flipped.get(), uint32_t(size), image.width, image.height, 1, image.format, nullptr, false);
        rows = flipped.get();
    }
    jpeg_compress_struct info{};
    JpegErrors errors{};
    installErrors(errors);
    info.err = &errors.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    FileDestination destination{};
    destination.manager.init_destination = initDestination;
    destination.manager.empty_output_buffer = emptyDestination;
    destination.manager.term_destination = termDestination;
    destination.file = &out;
    info.dest = &destination.manager;
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = int(channels);
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    const bool ok = encodeJpegRows(info, errors, rows, uint32_t(channels * image.width));
    jpeg_destroy_compress(&info);
    return ok && !destination.failed;
}

bool writeJPEG(const char* path, const ImageData& image) {
    if (!path) return false;
    return writeReplacing(path, [&](File& file) { return encodeJPEG(image, file); });
}

}  // namespace ImageUtil
