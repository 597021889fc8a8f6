#pragma once
// A byte buffer in memory that behaves like a file: over a caller's buffer (borrowed, never
// freed here), or owning and growable (starts empty and grows to exactly what each write
// needs). ZIPFile fills one with an archive entry.

#include <cstdint>

#include "base/io/File.h"

class MemoryBufferedFile : public File {
public:
    // Closed: no data, cannot be read or written.
    MemoryBufferedFile() = default;
    // Over size bytes at data, position 0. With owns set the buffer must come from new[] and is
    // deleted with the file.
    MemoryBufferedFile(void* data, uint32_t size, bool owns = false);
    // Empty, owning and growable, with initialCapacity bytes allocated (at least 1).
    explicit MemoryBufferedFile(uint32_t initialCapacity);
    ~MemoryBufferedFile() override;

    bool isOpen() const override { return data_ != nullptr; }
    int getType() const override { return typeMemory; }
    int32_t read(void* buffer, uint32_t count) override;
    int32_t write(const void* data, uint32_t count) override;
    // Lands on the size when asked for a position beyond it; always true.
    bool seek(uint64_t position) override;
    int64_t tell() override { return data_ ? position_ : 0; }
    int64_t getSize() override { return size_; }
    bool isEOF() const override { return position_ >= size_; }
    time_t getModificationTime() override { return 0; }
    bool isMemoryBacked() const override { return true; }

    const uint8_t* getData() const { return data_; }
    uint32_t getCapacity() const { return capacity_; }
    bool ownsData() const { return owns_; }

protected:
    // Replaces the contents by an owned new[] buffer of size bytes (null closes the file).
    void adopt(uint8_t* data, uint32_t size);

private:
    void release();

    uint8_t* data_ = nullptr;
    bool owns_ = false;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    uint32_t capacity_ = 0;
};
