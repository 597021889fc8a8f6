/*
 * Reads PNG data from memory into an ImageData and writes one to a File through libpng. readPNG
 * checks the signature and the chunk lengths, then decodePng requests the conversions, checks the
 * size and has libpng write straight into image.data. encodePNG picks the PNG layout, and
 * encodePngRows feeds the rows to a CompressedFileOutput. Errors in libpng jump to the setjmp in
 * decodePng or encodePngRows, so what has to be released afterwards lives in their callers.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/2d/ImageFile.h"
#include "base/2d/ImageFileIO.h"
#include "base/Log.h"
#include "base/io/File.h"

namespace ImageUtil {

// The PNG writer's byte sink: buffers 128 KiB for real files, writes straight through to files
// that live in memory. A failed write is remembered and reported at the end.
class CompressedFileOutput {
public:
    static constexpr uint32_t bufferBytes = 131072;

    explicit CompressedFileOutput(File& file) : file_(file) {
        if (!file.isMemoryBacked()) buffer_.reset(new uint8_t[bufferBytes]);
    }

    void writeChar(uint8_t byte) { write(&byte, 1); }

    // fill_ is below bufferBytes whenever this starts, since a full buffer is flushed at once, so
    // room is never 0. 300,000 bytes sent into an empty buffer cause two writes of 131,072 and
    // leave 37,856 buffered.
    void write(const uint8_t* data, size_t count) {
        if (!buffer_) {
            put(data, count);
            return;
        }
        while (count > 0) {
            const size_t room = bufferBytes - fill_;
            const size_t take = count < room ? count : room;
            std::memcpy(buffer_.get() + fill_, data, take);
            fill_ += uint32_t(take);
            data += take;
            count -= take;
            if (fill_ == bufferBytes) flush();
        }
    }

    // Resets fill_ even if the write fails: those bytes are lost and only failed_ tells of it.
    // Must be called after the last write, as destroying the object does not flush.
    void flush() {
        if (buffer_ && fill_) put(buffer_.get(), fill_);
        fill_ = 0;
    }

    bool failed() const { return failed_; }

private:
    void put(const uint8_t* data, size_t count) {
        if (!writeAll(file_, data, count)) {
            LOG_ERROR("Error: CompressedFileOutput::writeChar failed\n");
            failed_ = true;
        }
    }

    File& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t fill_ = 0;
    bool failed_ = false;
};

namespace {

struct PngSource {
    const uint8_t* bytes;
    uint64_t count;
    uint64_t position;
};

// The library's reason is logged; a reader passes a flag as the error pointer to learn that it was.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    LOG_ERROR("Error: libpng %s.\n", message ? message : "error");
    if (auto* reported = static_cast<bool*>(png_get_error_ptr(png))) *reported = true;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // position never passes count, so the subtraction cannot wrap. png_error does not return.
    if (source->count - source->position < length) png_error(png, "read past the end");
    std::memcpy(out, source->bytes + source->position, length);
    source->position += length;
}

// A failed write is not reported to libpng: the encoding runs on to its end, and encodePNG then
// asks the sink.
void writeToSink(png_structp png, png_bytep data, png_size_t length) {
    static_cast<CompressedFileOutput*>(png_get_io_ptr(png))->write(data, length);
}

void flushSink(png_structp png) { static_cast<CompressedFileOutput*>(png_get_io_ptr(png))->flush(); }

// Deflate expands at most 1032:1, and the read transformations at most 32-fold (1-bit palette
// to RGBA); a header that claims more than that cannot be honest.
constexpr uint64_t maxPngExpansion = 1032ull * 32;

// Called with setjmp inside: no object with a destructor may live in this frame.
bool decodePng(png_structp png, png_infop info, uint64_t count, uint32_t orientation, ImageData& image,
               std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    // readPNG has already checked the eight signature bytes, and its PngSource starts after them;
    // without this call libpng would look for a signature again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    // The conversions must be requested before png_read_update_info, which works out the channel
    // count and row size from them. Palettes become RGB, grey below 8 bits is widened to 8, and a
    // tRNS chunk adds an alpha channel: a grey picture then has two channels, a palette one four.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth < 8) png_set_packing(png);
    if (bitDepth == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t channels = png_get_channels(png, info);
    if (channels < 1 || channels > 4) return false;
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const uint64_t rowBytes = uint64_t(channels) * width * (bitDepth == 16 ? 2 : 1);
    const uint64_t total = rowBytes * height;
    // Dividing total instead of multiplying count avoids an overflow: a 100-byte file may claim up
    // to 3,335,423 bytes. The comparison with png_get_rowbytes makes sure that libpng writes rows
    // of just the size by which the row pointers are spaced.
    if (total == 0 || total > maxDecodedBytes || total / maxPngExpansion > count ||
        png_get_rowbytes(png, info) != rowBytes) {
        return false;
    }
    static constexpr uint32_t formats[] = {IMAGE_FORMAT_R, IMAGE_FORMAT_RG, IMAGE_FORMAT_RGB, IMAGE_FORMAT_RGBA};
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.format = formats[channels - 1];
    image.dataType = bitDepth == 16 ? IMAGE_DATA_TYPE_UNSIGNED_SHORT : IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    image.orientation = orientation;
    image.data = new (std::nothrow) uint8_t[total];
    if (!image.data) return false;
    image.dataSize = uint32_t(total);
    rows.resize(height);
    // For orientation 1 the pointers run from the last row up, so the picture lands bottom-first
    // without a later flip: of 4 rows, the first in the file goes to row 3.
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t row = orientation == 1 ? height - 1 - i : i;
        rows[i] = image.data + uint64_t(row) * rowBytes;
    }
    png_read_image(png, rows.data());
    return true;
}

bool encodePngRows(png_structp png, png_infop info, const ImageData& image, int colorType, int bitDepth,
                   CompressedFileOutput& sink) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &sink, writeToSink, flushSink);
    png_set_IHDR(png, info, image.width, image.height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // png_set_text copies the entries, so local arrays are enough. They have to be set before
    // png_write_info, which writes them out.
    png_text text[3] = {};
    const char* keys[3] = {"Generated by", "Author's name", "Author's comments"};
    const char* values[3] = {"Corvane", "Corvane Software GmbH", "Corvane Engine"};
    for (int i = 0; i < 3; ++i) {
        text[i].compression = PNG_TEXT_COMPRESSION_NONE;
        text[i].key = const_cast<char*>(keys[i]);
        text[i].text = const_cast<char*>(values[i]);
        text[i].text_length = std::strlen(values[i]);
    }
    png_set_text(png, info, text, 3);
    png_write_info(png, info);
    // Has to follow png_write_info: png_set_swap acts only if the depth recorded by the header
    // write is 16. PNG stores the high byte first, so samples are swapped on the way out, as is
    // BGR order; the caller's pixels stay unchanged.
    if (bitDepth == 16) png_set_swap(png);
    if (image.format == IMAGE_FORMAT_BGR || image.format == IMAGE_FORMAT_BGRA) png_set_bgr(png);
    const uint64_t rowBytes = uint64_t(image.channels) * image.width * bitDepth / 8;
    for (uint32_t i = 0; i < image.height; ++i) {
        const uint32_t row = image.orientation == 1 ? image.height - 1 - i : i;
        png_write_row(png, image.data + uint64_t(row) * rowBytes);
    }
    png_write_end(png, info);
    return true;
}

// libpng allocates a chunk's claimed length before it reads the chunk; every chunk up to the
// first image data must lie inside the file (a longer one would fail the read anyway).
bool chunksFitBeforeImageData(const uint8_t* bytes, uint64_t count) {
    // Starts behind the signature and stays at or below count, so count - at cannot wrap; the
    // caller makes sure of at least 8 bytes. A chunk takes 12 bytes for length, type and checksum
    // plus its data: a first chunk with 13 data bytes moves at from 8 to 33.
    uint64_t at = 8;
    while (count - at >= 8) {
        const uint64_t length =
            uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (count - at - 8 < length + 4) return false;
        if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) return true;
        at += 12 + length;
    }
    return false;
}

}  // namespace

// As in readJPEG, image.data must come in as null or as an array from new[], since a failed
// decodePng leads to delete[].
bool readPNG(const char* path, const uint8_t* bytes, uint64_t count, uint32_t orientation, ImageData& image) {
    if (!path) path = "";
    if (!bytes || count < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        LOG_ERROR("Error: '%s' is not a PNG file.\n", path);
        return false;
    }
    if (!chunksFitBeforeImageData(bytes, count)) {
        LOG_ERROR("Error: Damaged PNG file '%s' (a chunk reaches past the end of the file, or no image data).\n", path);
        return false;
    }
    bool reported = false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reported, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{bytes, count, 8};
    png_set_read_fn(png, &source, readFromMemory);
    // Lives outside the function that libpng's errors jump back into.
    std::vector<png_bytep> rows;
    const bool ok = decodePng(png, info, count, orientation, image, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok && !reported) LOG_ERROR("Error: Cannot read PNG file '%s' (an unsupported layout).\n", path);
    if (!ok) {
        delete[] image.data;
        image.data = nullptr;
        image.dataSize = 0;
    }
    return ok;
}

// Two-channel images are refused. BGR and BGRA get the same colour type as RGB and RGBA, and
// encodePngRows has libpng swap the order.
bool encodePNG(const ImageData& image, File& out) {
    int colorType = 0;
    switch (image.format) {
        case IMAGE_FORMAT_R: colorType = PNG_COLOR_TYPE_GRAY; break;
        case IMAGE_FORMAT_RGB:
        case IMAGE_FORMAT_BGR: colorType = PNG_COLOR_TYPE_RGB; break;
        case IMAGE_FORMAT_RGBA:
        case IMAGE_FORMAT_BGRA: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        default: return false;
    }
    int bitDepth = 0;
    if (image.dataType == IMAGE_DATA_TYPE_UNSIGNED_BYTE)
        bitDepth = 8;
    else if (image.dataType == IMAGE_DATA_TYPE_UNSIGNED_SHORT)
        bitDepth = 16;
    else
        return false;
    const uint32_t channels = colorType == PNG_COLOR_TYPE_GRAY ? 1 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    const uint64_t needed = uint64_t(channels) * image.width * image.height * (bitDepth / 8);
    if (image.channels != channels || image.width == 0 || image.height == 0 || !image.data || image.dataSize < needed) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    CompressedFileOutput sink(out);
    const bool ok = encodePngRows(png, info, image, colorType, bitDepth, sink);
    png_destroy_write_struct(&png, &info);
    // Up to 131,071 bytes may still be buffered, so they must go out before failed() is asked;
    // otherwise a file without its end could pass as written.
    sink.flush();
    if (sink.failed()) {
        LOG_ERROR("PNG write failed\n");
        return false;
    }
    return ok;
}

bool writePNG(const char* path, const ImageData& image) {
    if (!path) return false;
    return writeReplacing(path, [&](File& file) { return encodePNG(image, file); });
}

}  // namespace ImageUtil
