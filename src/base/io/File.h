#pragma once
// The one interface through which the program reads and writes files: files on disk
// (NativeFile), byte buffers in memory (MemoryBufferedFile) and ZIP entries (ZIPFile).
// Failures are results (false, -1, a closed file), never exceptions. Whoever is handed a File
// owns it; deleting it closes it.

#include <cstdint>
#include <ctime>

class File {
public:
    enum Type { typeMemory = 0, typeNative = 1, typeZip = 3 };

    virtual ~File() = default;

    virtual bool isOpen() const = 0;
    virtual int getType() const = 0;
    // Bytes read (fewer at the end of the file), -1 on failure.
    virtual int32_t read(void* buffer, uint32_t count) = 0;
    // Bytes written, -1 on failure.
    virtual int32_t write(const void* data, uint32_t count) = 0;
    // Moves to an absolute byte position.
    virtual bool seek(uint64_t position) = 0;
    virtual int64_t tell() = 0;
    virtual int64_t getSize() = 0;
    // True once a read came up short.
    virtual bool isEOF() const = 0;
    // Last write time in seconds since the epoch, 0 when not available.
    virtual time_t getModificationTime() = 0;
    // The contents live in memory: writers need no output buffering of their own.
    virtual bool isMemoryBacked() const = 0;

protected:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};
