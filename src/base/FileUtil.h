#pragma once
// Creating, copying, moving and deleting files and folder trees, path types and folder listings.
// Paths are UTF-8 in the program's form and are cleaned with PathUtil::cleanPath (except in
// getFileSize). A name missing under its exact letter case is looked up without regard to case.
// Failures are reported by results only; nothing is logged.
// Whole-file reads and writes (readFile, writeFile) belong to the file layer (base/io).

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// One entry of a folder or archive listing.
struct DirEntry {
    static constexpr int32_t typeFile = 1;
    static constexpr int32_t typeFolder = 2;

    std::string name;            // UTF-8, no folder part
    int32_t type = typeFile;     // 1 file, 2 folder
    uint64_t size = 0;           // bytes (0 for folders)
    uint64_t lastWriteTime = 0;  // Windows file time: 100 ns ticks since 1601-01-01 UTC
};

namespace FileUtil {

// The folders one walk of a folder tree has entered, known by device and inode, so that links
// cannot make it loop or grow without end: a folder is entered unless it is one the walk is
// inside already (a link to it or above it), and a link to a folder is followed only when that
// folder was not entered before in the walk. Paths are native.
class FolderWalk {
public:
    // True when the walk goes into the folder at path (call leave() after its contents); false
    // for a folder it must not enter, or one that cannot be looked up.
    [[nodiscard]] bool enter(const std::string& path);
    void leave();

private:
    struct Id {
        uint64_t device;
        uint64_t inode;
        bool operator<(const Id& other) const {
            return device != other.device ? device < other.device : inode < other.inode;
        }
        bool operator==(const Id& other) const { return device == other.device && inode == other.inode; }
    };
    std::vector<Id> inside_;
    std::set<Id> entered_;
};

// Creates one folder; true when the folder exists afterwards.
[[nodiscard]] bool createDirectory(std::string_view path);
// Creates every folder along path (without its last part when lastIsFile).
[[nodiscard]] bool createDirectories(std::string_view path, bool lastIsFile);
// Deletes a folder with everything in it (symbolic links are removed, not followed).
bool deleteDirectory(std::string_view path);
// Copies a folder tree (both paths end with '/'); folders whose names begin with '.' are
// skipped, existing files overwritten; stops at the first failure.
bool copyDirectory(std::string_view source, std::string_view destination);
// Copies one file with its permissions and modification time; an existing destination makes it
// fail unless overwrite is set.
bool copyFile(std::string_view source, std::string_view destination, bool overwrite);
// Moves or renames a file or folder; an existing destination makes it fail.
bool moveFile(std::string_view source, std::string_view destination);
bool deleteFile(std::string_view path);
// 0 missing (or neither a regular file nor a folder: devices, pipes, sockets), 1 file, 2 folder.
int32_t getPathType(std::string_view path);
// Last write time in seconds since 1970-01-01 UTC; 0 on failure.
int64_t getModificationTime(std::string_view path);
// The same in nanoseconds, for telling apart two writes within one second; 0 on failure.
int64_t getModificationTimeNs(std::string_view path);
// Appends one entry per folder entry whose name does not begin with '.', sorted by name without
// regard to case, then by bytes. A folder that cannot be listed appends nothing.
void listDirectory(std::string_view path, std::vector<DirEntry>& entries);
// The same entries with names and types only (size and time 0), in the order the file system
// gives them: the type comes from the folder itself, a stat only where it does not tell (links,
// file systems without types). For scans of large trees.
void listDirectoryTypes(std::string_view path, std::vector<DirEntry>& entries);
// Size in bytes, -1 on failure. The path is used as given (not cleaned).
int64_t getFileSize(std::string_view path);
// Replaces the file path names with size bytes in one step: a reader sees the old file or the
// new one, never a mix, and a failure (errno set) leaves the old file. Symbolic links are
// followed, and the file they finally name is replaced through a temporary file in its own
// folder, flushed to disk before the rename. An existing file keeps its mode (and owner where
// the system allows); one the caller may not write, or that is not a regular file, is refused.
[[nodiscard]] bool replaceFile(std::string_view path, const void* data, size_t size);

// Whole files without the loader registry (base/io/WholeFile.cpp). readFile allocates
// size + extraBytes bytes with new[] (the extra bytes are left for a terminator) and succeeds
// only when every byte arrived; files of 2 GiB or more fail. The caller deletes the buffer.
bool readFile(const char* path, char** outData, uint32_t* outSize, uint32_t extraBytes = 0);
// Creates or overwrites path with size bytes; true only when all were written.
bool writeFile(const char* path, const void* data, uint32_t size);

}  // namespace FileUtil
