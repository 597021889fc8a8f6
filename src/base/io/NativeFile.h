#pragma once
// A file of the local file system. Paths are UTF-8 in the program's form; a name missing under
// its exact letter case is found without regard to case (projects written on Windows rely on
// that), with a warning when the open is verbose.
//
// After a failed read or write errno still tells why (ENOSPC for a full disk, EIO for a bad
// file or disk), like the system's last-error value, so callers can report it through
// FileLoaderRegistry::notifyIOError.

#include <string>

#include "base/io/File.h"

class NativeFile : public File {
public:
    enum Mode {
        modeRead = 0,       // existing file, read only
        modeWrite = 1,      // create or overwrite, write only
        modeAppend = 2,     // open or create, positioned at the end, write only
        modeCreateNew = 3,  // like modeWrite, but only when no file exists there yet
    };

    NativeFile() = default;
    ~NativeFile() override;

    // Opens path with a mode above. With verbose, a file held busy by the system and a path
    // whose letter case differs from the file system's are logged.
    [[nodiscard]] bool open(const char* path, int mode, bool verbose);
    void close();

    bool isOpen() const override { return fd_ >= 0; }
    int getType() const override { return typeNative; }
    int32_t read(void* buffer, uint32_t count) override;
    int32_t write(const void* data, uint32_t count) override;
    bool seek(uint64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;
    bool isEOF() const override { return fd_ >= 0 && eof_; }
    time_t getModificationTime() override;
    bool isMemoryBacked() const override { return false; }

    // The path given to open, cleaned.
    const std::string& getPath() const { return path_; }

private:
    int fd_ = -1;
    bool eof_ = false;
    std::string path_;
};
