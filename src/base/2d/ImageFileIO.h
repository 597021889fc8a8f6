#pragma once
// What the image readers and writers share: whole writes into a File, little-endian fields, and
// the save that replaces the target only once the new file is complete.

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "base/2d/ImageData.h"
#include "base/io/File.h"

namespace ImageUtil {

// Every byte or false.
[[nodiscard]] bool writeAll(File& file, const void* data, uint64_t size);
// A file in memory that the encoders write into; it grows geometrically (the PNG sink writes
// small pieces straight to files that live in memory).
class EncodedFile final : public File {
public:
    bool isOpen() const override { return true; }
    int getType() const override { return typeMemory; }
    int32_t read(void*, uint32_t) override { return -1; }
    int32_t write(const void* data, uint32_t count) override {
        if (bytes_.size() + count > 0xFFFFFFFFull) return -1;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + count);
        return int32_t(count);
    }
    bool seek(uint64_t) override { return false; }
    int64_t tell() override { return int64_t(bytes_.size()); }
    int64_t getSize() override { return int64_t(bytes_.size()); }
    bool isEOF() const override { return true; }
    time_t getModificationTime() override { return 0; }
    bool isMemoryBacked() const override { return true; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// encode writes the whole file into memory; the file at path is then replaced in one step, so a
// refused or failed save leaves an existing file as it was.
[[nodiscard]] bool writeReplacing(const char* path, const std::function<bool(File&)>& encode);

// The DXGI format number of a block-compressed ImageFormat, 0 for any other format.
inline uint32_t blockDxgiFormat(uint32_t format) {
    switch (format) {
        case IMAGE_FORMAT_BC1: return 71;
        case IMAGE_FORMAT_BC2: return 74;
        case IMAGE_FORMAT_BC3: return 77;
        case IMAGE_FORMAT_BC4: return 80;
        case IMAGE_FORMAT_BC4S: return 81;
        case IMAGE_FORMAT_BC5: return 83;
        case IMAGE_FORMAT_BC5S: return 84;
        case IMAGE_FORMAT_BC6: return 95;
        case IMAGE_FORMAT_BC6S: return 96;
        case IMAGE_FORMAT_BC7: return 98;
        default: return 0;
    }
}

inline uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t readLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void writeLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
inline void writeLE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

}  // namespace ImageUtil
