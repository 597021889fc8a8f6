#pragma once
// Files by name: code that wants a file asks the process-wide FileLoaderRegistry, which asks its
// file sources (IFileLoader) in ascending priority until one delivers a File. The registry also
// answers whether a file exists and which entries a folder holds, over all sources, and passes
// input/output failures on to whoever listens for them.
//
// The registry's lock is held for the whole of every open, existence test and listing (and
// while I/O-error listeners run); reading and writing an opened File happen outside it. The
// lock is re-entrant, so a listener may itself open files through the registry.

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/CriticalSection.h"
#include "base/FileUtil.h"
#include "base/io/File.h"

class IFileLoader {
public:
    explicit IFileLoader(int32_t priority) : priority_(priority) {}
    virtual ~IFileLoader() = default;

    // A new open file that the caller owns, or null. Modes as NativeFile (0 read, 1 create or
    // overwrite, 2 append, 3 create new).
    [[nodiscard]] virtual File* open(const char* path, int mode) = 0;
    // Adds the folder's entries to the list.
    virtual void listDirectory(const char* path, std::vector<DirEntry>& entries) = 0;
    // A regular file exists at the path.
    virtual bool exists(const char* path) = 0;

    // Lower values are asked first.
    int32_t getPriority() const { return priority_; }

private:
    int32_t priority_;
};

// The local file system; paths go to it unchanged (relative ones against the working folder).
class NativeFileLoader : public IFileLoader {
public:
    explicit NativeFileLoader(int32_t priority) : IFileLoader(priority) {}

    [[nodiscard]] File* open(const char* path, int mode) override;
    // Names already in the list (from sources asked earlier) win over this source's entries.
    void listDirectory(const char* path, std::vector<DirEntry>& entries) override;
    bool exists(const char* path) override;
};

class IIOErrorListener {
public:
    virtual ~IIOErrorListener() = default;
    // isWrite: true when a write failed because the disk is full, false when a read failed on a
    // damaged file or disk. Called under the registry's lock.
    virtual void onIOError(const char* path, bool isWrite) = 0;
};

class FileLoaderRegistry {
public:
    FileLoaderRegistry() = default;
    ~FileLoaderRegistry();
    FileLoaderRegistry(const FileLoaderRegistry&) = delete;
    FileLoaderRegistry& operator=(const FileLoaderRegistry&) = delete;

    // The process-wide registry.
    static FileLoaderRegistry& instance();

    // Takes ownership; the loaders stay sorted by ascending priority.
    void addLoader(IFileLoader* loader);
    // The first file a loader opens (the caller owns it), or null.
    [[nodiscard]] File* open(const char* path, int mode);
    bool exists(const char* path);
    void listDirectory(const char* path, std::vector<DirEntry>& entries);

    // Listeners are not owned; remove one before destroying it.
    void addIOErrorListener(IIOErrorListener* listener);
    void removeIOErrorListener(IIOErrorListener* listener);
    // Tells every listener that a read (isWrite false) or write (isWrite true) of path failed.
    void notifyIOError(const char* path, bool isWrite);

    // errno values worth a notification: a full disk for writes, a damaged file or disk for
    // reads. Other failures (a missing file, no permission) are the caller's own business.
    static bool isDiskFullError(int error);
    static bool isCorruptError(int error);

private:
    using Lock = CriticalSection;

    Lock lock_;
    std::vector<IFileLoader*> loaders_;
    std::vector<IIOErrorListener*> listeners_;
};
