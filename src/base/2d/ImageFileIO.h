#pragma once
// What the image readers and writers share: whole writes into a File, little-endian fields, and
// the save that replaces the target only once the new file is complete.

#include <cstdint>
#include <cstring>
#include <functional>

class File;

namespace ImageUtil {

// Every byte or false.
[[nodiscard]] bool writeAll(File& file, const void* data, uint64_t size);
// encode writes the whole file; a temporary file beside path takes it and is renamed over path
// only when encode returned true, so a failed save leaves an existing file as it was.
[[nodiscard]] bool writeReplacing(const char* path, const std::function<bool(File&)>& encode);

inline uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t readLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline void writeLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
inline void writeLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

}  // namespace ImageUtil
