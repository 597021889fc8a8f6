/*
 * Reads and writes a byte array at one shared position, so memory can take the place of a File. A
 * non-null data_ is what counts as open; a write past the capacity moves the contents into a
 * larger owned array. Each change of buffer keeps owns_ in step, since release() deletes only what
 * is owned.
 */
#include "base/io/MemoryBufferedFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {
// Counts travel back as int32_t, so no file grows beyond what a count can express.
constexpr uint32_t maxSize = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
}  // namespace

MemoryBufferedFile::MemoryBufferedFile(void* data, uint32_t size, bool owns)
    : data_(static_cast<uint8_t*>(data)), owns_(owns && data), size_(data ? size : 0), capacity_(data ? size : 0) {}

MemoryBufferedFile::MemoryBufferedFile(uint32_t initialCapacity) {
    // At least one byte, because an empty file must still have a non-null data_ to count as open.
    capacity_ = std::max<uint32_t>(initialCapacity, 1);
    data_ = new (std::nothrow) uint8_t[capacity_];
    if (!data_) {
        capacity_ = 0;
        return;
    }
    owns_ = true;
}

MemoryBufferedFile::~MemoryBufferedFile() { release(); }

void MemoryBufferedFile::release() {
    if (owns_) delete[] data_;
    data_ = nullptr;
    owns_ = false;
    size_ = position_ = capacity_ = 0;
}

void MemoryBufferedFile::adopt(uint8_t* data, uint32_t size) {
    release();
    if (!data) return;
    data_ = data;
    owns_ = true;
    size_ = capacity_ = size;
}

int32_t MemoryBufferedFile::read(void* buffer, uint32_t count) {
    if (!data_) return -1;
    uint32_t remaining = position_ < size_ ? size_ - position_ : 0;
    count = std::min({count, remaining, maxSize});
    if (count) std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return static_cast<int32_t>(count);
}

int32_t MemoryBufferedFile::write(const void* data, uint32_t count) {
    if (!data_) return -1;
    // Summed in 64 bits: position 10 plus count 4294967295 would wrap to 9 in 32 bits and pass the
    // limit test.
    uint64_t end = uint64_t(position_) + count;
    if (end > maxSize) return -1;
    uint32_t newSize = std::max(size_, static_cast<uint32_t>(end));
    if (newSize > capacity_) {
        uint8_t* grown = new (std::nothrow) uint8_t[newSize];
        if (!grown) return -1;
        std::memcpy(grown, data_, size_);
        // A borrowed buffer is left to its caller, and later writes no longer reach it.
        if (owns_) delete[] data_;
        data_ = grown;
        owns_ = true;
        capacity_ = newSize;
    }
    if (count) std::memcpy(data_ + position_, data, count);
    position_ = static_cast<uint32_t>(end);
    size_ = newSize;
    return static_cast<int32_t>(count);
}

bool MemoryBufferedFile::seek(uint64_t position) {
    position_ = static_cast<uint32_t>(std::min<uint64_t>(position, size_));
    return true;
}
