#pragma once
// Read-only ZIP archives (minizip does the format work). The archive reads its source through
// a 32 KiB window, so minizip's many small reads and seeks near each other cost no system call.
// One entry is read whole into memory as a ZIPFile, up to a size limit the reader chooses; an
// entry over it is skipped with a log line naming archive and entry. The buffer grows with the
// data inflated, so a header that lies about the size costs no memory.
//
// Entry names are compared byte for byte. Names that could step out of the archive's own tree
// when joined to a path ("../x", "/x", "C:x") are refused everywhere: not listed, not found,
// not opened. Entries marked hidden by a DOS or Windows archiver are refused, encrypted ones
// cannot be read, and an entry whose stored sizes cannot be true is refused as damaged rather
// than read into a wrong-sized buffer.

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/FileUtil.h"
#include "base/io/FileArchive.h"
#include "base/io/MemoryBufferedFile.h"
#include "base/io/NativeFile.h"

class ZIPFileArchive : public FileArchive {
public:
    // Where an entry sits in the archive's central directory (from findEntry).
    struct EntryPosition {
        uint64_t directoryOffset = 0;
        uint64_t fileNumber = 0;
    };

    // Largest entry read into memory, whatever limit a reader gives.
    static constexpr uint64_t maxEntrySize = 0x7FFFFFFF;

    // Opens the archive at path (a missing or invalid file leaves it closed).
    explicit ZIPFileArchive(const char* path);
    // Reads the archive from source, which it owns; name only names it in messages.
    ZIPFileArchive(std::unique_ptr<File> source, const char* name);
    ~ZIPFileArchive() override;
    ZIPFileArchive(const ZIPFileArchive&) = delete;
    ZIPFileArchive& operator=(const ZIPFileArchive&) = delete;

    bool isOpen() const override { return unzip_ != nullptr; }
    [[nodiscard]] File* openFile(const char* name) override;
    bool exists(const char* name) override;
    // The position of the entry with exactly that name; none when absent or refused.
    std::optional<EntryPosition> findEntry(const char* name);
    // Appends one entry per readable entry in archive order: type 2 for names ending in '/',
    // else 1; size and time 0.
    void listEntries(std::vector<DirEntry>& entries);

    const std::string& getPath() const { return path_; }
    time_t getModificationTime() const { return modificationTime_; }

    // False for names that climb out of the archive's tree or are absolute.
    static bool isSafeEntryName(const char* name);

private:
    friend class ZIPFile;
    struct IO;

    void openArchive();
    bool ensureSource();
    // Reads the current entry whole; null when refused or unreadable.
    uint8_t* readCurrentEntry(const char* name, uint32_t& size, uint64_t sizeLimit);

    // Source stream as minizip sees it.
    uint32_t readSource(void* buffer, uint32_t count);
    uint32_t readWindow(void* buffer, uint32_t count);
    long seekSource(uint64_t offset, int origin);

    NativeFile nativeSource_;
    std::unique_ptr<File> otherSource_;
    File* source_ = nullptr;
    std::string path_;
    std::unique_ptr<uint8_t[]> window_;
    uint32_t windowPosition_ = 0;
    uint32_t windowFill_ = 0;
    // The window seeked away from last: listing and opening entries alternate between the
    // central directory and the local headers, and each would otherwise read its window anew.
    std::unique_ptr<uint8_t[]> spareWindow_;
    uint64_t spareStart_ = 0;
    uint32_t spareFill_ = 0;
    uint64_t logicalOffset_ = 0;
    bool readError_ = false;
    bool lastReadShort_ = false;
    void* unzip_ = nullptr;
    time_t modificationTime_ = 0;
};

// One archive entry, read whole into memory. Writing changes only the memory copy.
class ZIPFile : public MemoryBufferedFile {
public:
    // The entry of that name; closed when it is missing, refused, unreadable or larger than
    // sizeLimit bytes.
    ZIPFile(ZIPFileArchive& archive, const char* name, time_t time, uint64_t sizeLimit = ZIPFileArchive::maxEntrySize);
    // The entry at a position from findEntry; closed unless the entry there has that name.
    ZIPFile(ZIPFileArchive& archive, const char* name, const ZIPFileArchive::EntryPosition& position, time_t time,
            uint64_t sizeLimit = ZIPFileArchive::maxEntrySize);

    int getType() const override { return typeZip; }
    time_t getModificationTime() override { return time_; }

private:
    time_t time_;
};
