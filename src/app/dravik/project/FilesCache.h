#pragma once
// The in-memory copy of the project's source folders that the file tree shows: folders, known
// files and the contents of ZIP archives, built on the scanner thread without touching windows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/FileUtil.h"

struct FilesCacheNode {
    // name: as listed, in its own case (empty for the cache root); parentPath: full path of the
    // holding folder, '/'-separated, no trailing '/'.
    FilesCacheNode(std::string name, std::string parentPath, bool isFolder);
    FilesCacheNode(const FilesCacheNode&) = delete;
    FilesCacheNode& operator=(const FilesCacheNode&) = delete;

    // parentPath and name joined with one '/'.
    std::string fullPath() const;
    // Takes the node: folders before files, each group in byte order of name (a prefix first),
    // equal names in insertion order. Returns the node.
    FilesCacheNode* insertChild(std::unique_ptr<FilesCacheNode> node);
    // Deletes a child with its subtree; nothing happens when node is not a child.
    void removeChild(const FilesCacheNode* node);
    // Marks expanded every child whose first same-named expanded counterpart in old exists, and
    // matches those children the same way below.
    void copyExpandedFrom(const FilesCacheNode& old);

    // Sets name, lowerName and nameChars together; renames go through here.
    void setName(std::string newName);
    // A bit for every byte of a name (letters and digits one each): a filter skips, without
    // reading the name, every name that lacks one of its characters.
    static uint64_t charBits(const std::string& text);

    // What a filter pass reads of every node comes first, to share its cache lines.
    std::string lowerName;
    uint64_t nameChars = 0;  // charBits(lowerName)
    std::vector<std::unique_ptr<FilesCacheNode>> children;
    uint32_t fileType = 0;
    int32_t matchCount = 0;
    bool isFolder = false;
    bool isArchive = false;
    bool expanded = false;
    std::string name;
    std::string parentPath;
    std::string archivePath;           // entries inside an archive: the archive file's full path
    std::string entryPath;             // entries inside an archive: the path inside it
    FilesCacheNode* parent = nullptr;  // null for the cache root and the top-level folders
    void* item = nullptr;              // the window's tree item, guarded by the window's cache lock
};

// One top-level source folder: the path before its last '/', and its last component.
struct FilesTreeRoot {
    std::string parentPath;
    std::string name;
};

namespace FilesCache {

// The roots for the given folder paths, in order: empty paths and paths that are not existing
// folders are left out; one trailing '/' is removed.
std::vector<FilesTreeRoot> makeRoots(const std::vector<std::string>& folders);
// The project's exclude-paths text split at ';', one trailing '/' removed from each part.
std::vector<std::string> parseExcludes(const std::string& text);
// A whole new cache: an unnamed root holding one expanded folder per source folder (in name
// order, parent left null), each scanned.
// A folder reached again through a link (see FileUtil::FolderWalk) is listed without contents.
// When cancelled (asked before each folder) returns true, the scan stops and returns null.
std::unique_ptr<FilesCacheNode> build(const std::vector<FilesTreeRoot>& roots, const std::vector<std::string>& excludes,
                                      const std::function<bool()>& cancelled = {});
// Adds the folder's entries below it. An exclude path equal to an entry's full path drops the
// entry; a longer one that begins with it makes the scan check below that entry. False when
// the scan was cancelled.
bool scanFolder(FilesCacheNode& folder, const std::vector<std::string>& excludes, bool checkExcludes,
                FileUtil::FolderWalk& walk, const std::function<bool()>& cancelled = {});
// Adds an archive's known files, under the folder path that is the archive's path without its
// last four characters (a/b/data.zip gives a/b/data).
void addArchiveEntries(FilesCacheNode& archive, const std::vector<DirEntry>& entries, const std::string& archivePath);
// Sets matchCount below folder for a lower-cased name filter and a file-type mask; returns the
// number of passing files.
int32_t updateMatches(FilesCacheNode& folder, const std::string& filterText, uint32_t typeMask);

// A name for a new entry of folder: stem + extension, else "stem(0)ext", "stem(1)ext", ... A
// name is taken when a child has exactly that name (letter case counts) or when anything,
// even a dangling link, exists at that path on disk (made since the last scan).
std::string makeUniqueNewName(const std::string& stem, const std::string& extension, const FilesCacheNode& folder);
// A name for a copy of name in folder: name itself, else "stem 1ext", "stem 2ext", ... (ext
// from the last '.' of the name), taken as for makeUniqueNewName.
std::string makeUniqueCopyName(const FilesCacheNode& folder, const std::string& name);
// True for the node of an archive and for everything shown inside one: none of them is a
// folder or file of its own on disk.
bool isInArchive(const FilesCacheNode& node);
// Renames node in place: name and lowerName become newName and, below a folder, every
// parentPath that begins with oldPath has that part replaced by newPath.
void renameNode(FilesCacheNode& node, const std::string& newName, const std::string& oldPath,
                const std::string& newPath);

}  // namespace FilesCache
