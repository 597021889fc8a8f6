#include "base/2d/BitVector.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/2d/ImageData.h"
#include "base/2d/ImageFileIO.h"
#include "base/Log.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"

BitVector::BitVector(uint64_t bitCount) : bitCount_(bitCount), storageBytes_((bitCount + 7) / 8 + 3) {
    const uint64_t pageCount = (storageBytes_ + pageBytes - 1) / pageBytes;
    pages_.reserve(pageCount);
    for (uint64_t p = 0; p < pageCount; ++p) {
        const uint64_t size = p + 1 < pageCount ? pageBytes : storageBytes_ - p * pageBytes;
        pages_.emplace_back(new uint8_t[size]());
    }
}

void BitVector::setBits(uint64_t index, uint32_t width, uint32_t value) {
    if (width == 0 || width > 16 || index + width > bitCount_) return;
    const uint64_t b = index >> 3;
    const uint32_t o = uint32_t(b & 0xFFFF);
    const uint32_t s = uint32_t(index & 7);
    const uint32_t mask = (1u << width) - 1;
    if (o <= 0xFFFC) {
        uint8_t* p = &byteAt(b);
        uint32_t x;
        std::memcpy(&x, p, 4);
        x = ((value & mask) << s) | (x & ~(mask << s));
        std::memcpy(p, &x, 4);
        return;
    }
    // The last three bytes of a page: byte by byte, the following ones from the next page.
    uint32_t x = uint32_t(byteAt(b)) | uint32_t(byteAt(b + 1)) << 8 | uint32_t(byteAt(b + 2)) << 16;
    x = ((value & mask) << s) | (x & ~(mask << s));
    byteAt(b) = uint8_t(x);
    byteAt(b + 1) = uint8_t(x >> 8);
    byteAt(b + 2) = uint8_t(x >> 16);
}

namespace RLEUtil {

void decode(const uint8_t* data, uint64_t length, uint32_t charWidth, uint32_t stride, uint32_t bitsPerValue,
            BitVector& bits) {
    if (charWidth != 1 && charWidth != 2) {
        IMAGE_ASSERT_FAILED("RLEUtil: decoding to BitVector is only supported with input char width 1 or 2");
        return;
    }
    const uint64_t words = length / charWidth;
    const uint32_t allOnes = charWidth == 1 ? 0xFF : 0xFFFF;
    const uint64_t capacity = stride ? bits.bitCount() / stride : 0;
    auto word = [&](uint64_t i) -> uint32_t {
        return charWidth == 1 ? data[i] : uint32_t(data[2 * i]) | uint32_t(data[2 * i + 1]) << 8;
    };
    uint64_t k = 0;
    uint64_t at = 0;
    uint32_t previous = 0;
    bool paired = false;
    auto put = [&](uint32_t v) {
        if (k < capacity) bits.setBits(k * stride, bitsPerValue, v);
        ++k;
    };
    while (at < words && k < capacity) {
        const uint32_t v = word(at++);
        put(v);
        if (paired && v == previous) {
            if (at >= words) break;
            uint32_t w = word(at++);
            uint64_t count = w;
            while (w == allOnes && at < words) {
                w = word(at++);
                count += w;
            }
            // Copies beyond the array are dropped without walking them.
            for (uint64_t i = 0; i < count && k < capacity; ++i) put(v);
            paired = false;
        } else {
            paired = true;
        }
        previous = v;
    }
}

namespace {
// The most values a run-length stream of so many bytes describes: every value past the first two
// of a run comes from a count word, which adds at most 255 values per byte, or 65535 per 16-bit
// word; other widths are held to the wider one.
uint64_t maxValues(uint64_t streamBytes, uint32_t charWidth) {
    return charWidth == 1 ? streamBytes * 255 : streamBytes / 2 * 65535;
}
}  // namespace

bool readRLEI(const uint8_t* bytes, uint64_t count, std::unique_ptr<BitVector>& bits, uint32_t bitsPerValue,
              uint32_t& width, uint32_t& height, uint32_t& charWidth) {
    if (!bytes || count < headerBytes) return false;
    const bool compressed = std::memcmp(bytes, "RLEZ", 4) == 0;
    if (!compressed && std::memcmp(bytes, "RLEI", 4) != 0) return false;
    width = ImageUtil::readLE32(bytes + 5);
    height = ImageUtil::readLE32(bytes + 9);
    charWidth = ImageUtil::readLE32(bytes + 13);
    if (bytes[4] != 1) return false;
    const uint64_t total = uint64_t(bitsPerValue) * height * width;
    if (total > maxBitVectorBits) {
        LOG_ERROR("Error: RLEI file is too large (%u x %u values)\n", width, height);
        return false;
    }
    // A data section shorter than its stated length is used as far as it goes.
    const uint64_t stated = ImageUtil::readLE32(bytes + 17);
    const uint64_t length = std::min<uint64_t>(stated, count - headerBytes);
    const uint8_t* stream = bytes + headerBytes;
    uint64_t streamBytes = length;
    std::unique_ptr<uint8_t[]> inflated;
    if (compressed) {
        // Inflated first, so that the header is checked against the stream it really holds.
        if (length < 4) {
            LOG_ERROR("Error: Failed to decompress RLEI file\n");
            return false;
        }
        // The run-length stream cannot be longer than two bytes per output value (plus counts), so
        // a stated length beyond that is a lie, not a reason to allocate. Deflate expands at most
        // 1032:1, which bounds it by the compressed bytes as well.
        const uint64_t inflatedLength = ImageUtil::readLE32(stream);
        const uint64_t plausible = std::min<uint64_t>(
            (total / (bitsPerValue ? bitsPerValue : 1)) * 2 * 4 + 1024, (length - 4) * 1032 + 64);
        uLongf produced = uLongf(inflatedLength);
        if (inflatedLength <= plausible) inflated.reset(new (std::nothrow) uint8_t[inflatedLength + 1]);
        if (!inflated || uncompress(inflated.get(), &produced, stream + 4, uLong(length - 4)) != Z_OK) {
            LOG_ERROR("Error: Failed to decompress RLEI file\n");
            return false;
        }
        stream = inflated.get();
        streamBytes = produced;
    }
    // A header is only believed as far as its stream can reach: a few bytes that claim millions
    // of values are damage, not a reason to allocate.
    if (uint64_t(width) * height > maxValues(streamBytes, charWidth)) {
        LOG_ERROR("Error: RLEI file is damaged: %llu bytes of run-length data cannot hold %u x %u values\n",
                  static_cast<unsigned long long>(streamBytes), width, height);
        return false;
    }
    bits.reset(new BitVector(total));
    decode(stream, streamBytes, charWidth, bitsPerValue, bitsPerValue, *bits);
    return true;
}

bool readRLEIFile(const char* path, std::unique_ptr<BitVector>& bits, uint32_t bitsPerValue, uint32_t& width,
                  uint32_t& height, uint32_t& charWidth) {
    if (!path) return false;
    std::unique_ptr<File> file(FileLoaderRegistry::instance().open(path, NativeFile::modeRead));
    if (!file || !file->isOpen()) return false;
    const int64_t size = file->getSize();
    if (size < int64_t(headerBytes) || size > std::numeric_limits<int32_t>::max()) return false;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(size)]);
    if (!bytes) return false;
    // Read as far as the file goes: a short data section is decoded as far as it reaches.
    const int32_t got = file->read(bytes.get(), uint32_t(size));
    if (got < int32_t(headerBytes)) return false;
    return readRLEI(bytes.get(), uint64_t(got), bits, bitsPerValue, width, height, charWidth);
}

}  // namespace RLEUtil
