/*
 * Builds and maintains the tree of source folders, known files and archive contents, and answers
 * filter queries on it. build sets up the top-level nodes and runs scanFolder on them; scanFolder
 * recurses through folders and passes the listing of a ZIP file to addArchiveEntries. Parents own
 * their children through unique_ptr, while parent links and the lookup map hold plain pointers,
 * which stay valid when a child list is reordered because the nodes themselves do not move. A node
 * stores its parent's path as text, so renaming a folder means rewriting the paths of its
 * descendants. updateMatches leaves its result in the nodes' matchCount.
 */
#include "app/dravik/project/FilesCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <map>

#include "app/dravik/project/AppUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/io/ZIPFileArchive.h"

namespace {
// Changes A to Z only, whatever the locale, and leaves other bytes alone, so multi-byte characters
// in a name survive intact.
std::string lowerAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Splits "x/y/z" into "x/y" and "z"; no '/' gives an empty folder part.
void splitLast(const std::string& path, std::string& folderPart, std::string& last) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folderPart.clear();
        last = path;
    } else {
        folderPart = path.substr(0, slash);
        last = path.substr(slash + 1);
    }
}

using FolderMap = std::map<std::string, FilesCacheNode*>;

// Makes sure the folders of folderPart exist below the archive's folder.
void ensureArchiveFolders(FolderMap& map, const std::string& archiveFolder, const std::string& archivePath,
                          const std::string& folderPart) {
    // The map is keyed by full path and must already hold archiveFolder, because the walk starts
    // from that entry. Folders found on the way are reused and missing ones are created: for "x/y"
    // with only "x" present, one node "y" is added and its entryPath is "x/y".
    if (map.count(PathUtil::join(archiveFolder, folderPart))) return;
    std::vector<std::string> parts;
    StringUtil::split(folderPart, "/", parts, false, false);
    FilesCacheNode* at = map[archiveFolder];
    std::string walked = archiveFolder;
    std::string entryPath;
    for (const std::string& part : parts) {
        entryPath = entryPath.empty() ? part : entryPath + "/" + part;
        FilesCacheNode* next = nullptr;
        for (auto& child : at->children)
            if (child->isFolder && child->name == part) {
                next = child.get();
                break;
            }
        if (!next) {
            auto node = std::make_unique<FilesCacheNode>(part, walked, true);
            node->archivePath = archivePath;
            node->entryPath = entryPath;
            next = at->insertChild(std::move(node));
            map.emplace(next->fullPath(), next);
        }
        walked = PathUtil::join(walked, part);
        at = next;
    }
}
}  // namespace

// The type is derived from the lower-cased name, so setName has to run first.
FilesCacheNode::FilesCacheNode(std::string name_, std::string parentPath_, bool isFolder_)
    : isFolder(isFolder_), parentPath(std::move(parentPath_)) {
    setName(std::move(name_));
    fileType = AppUtil::getFileType(lowerName);
}

void FilesCacheNode::setName(std::string newName) {
    name = std::move(newName);
    lowerName = lowerAscii(name);
    nameChars = charBits(lowerName);
}

uint64_t FilesCacheNode::charBits(const std::string& text) {
    uint64_t bits = 0;
    for (char c : text) {
        // Letters and digits get a bit each; the rest share the remaining 28.
        const auto u = static_cast<unsigned char>(c);
        // 'a' takes bit 0, '0' takes bit 26, and '.' (46) takes bit 36 + 46 % 28 = 54. Different
        // characters may share one of the upper bits, which can only let a name through to the
        // real text search, not hide a match. Upper-case letters land in the shared range as well,
        // so texts to be compared must be lower-cased first.
        const unsigned bit = u >= 'a' && u <= 'z' ? u - 'a' : u >= '0' && u <= '9' ? 26 + (u - '0') : 36 + u % 28;
        bits |= uint64_t(1) << bit;
    }
    return bits;
}

std::string FilesCacheNode::fullPath() const { return PathUtil::join(parentPath, name); }

FilesCacheNode* FilesCacheNode::insertChild(std::unique_ptr<FilesCacheNode> node) {
    node->parent = this;
    auto at = children.end();
    for (auto it = children.begin(); it != children.end(); ++it) {
        // Finds the first sibling of the same kind with a greater name. The strict comparison
        // places a node behind others of equal name.
        if ((*it)->isFolder == node->isFolder && (*it)->name.compare(node->name) > 0) {
            at = it;
            break;
        }
    }
    // No greater folder exists, so a new folder goes in front of the first file rather than at the
    // end. With children "a/", "c/", "b.lua", a folder "d" is inserted before "b.lua".
    if (at == children.end() && node->isFolder) {
        for (auto it = children.begin(); it != children.end(); ++it)
            if (!(*it)->isFolder) {
                at = it;
                break;
            }
    }
    return children.insert(at, std::move(node))->get();
}

void FilesCacheNode::removeChild(const FilesCacheNode* node) {
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->get() == node) {
            // Erasing the unique_ptr destroys the node and everything below it, so the caller's
            // pointer is invalid after this.
            children.erase(it);
            return;
        }
}

// Only sets flags: a child that is already expanded stays so even when old has it collapsed. The
// search stops at the first expanded namesake, whose children are then used for the level below.
void FilesCacheNode::copyExpandedFrom(const FilesCacheNode& old) {
    for (auto& child : children) {
        for (const auto& oldChild : old.children) {
            if (oldChild->expanded && oldChild->name == child->name) {
                child->expanded = true;
                child->copyExpandedFrom(*oldChild);
                break;
            }
        }
    }
}

namespace FilesCache {

std::vector<FilesTreeRoot> makeRoots(const std::vector<std::string>& folders) {
    std::vector<FilesTreeRoot> roots;
    for (std::string path : folders) {
        if (path.empty() || FileUtil::getPathType(path) != 2) continue;
        // A path of just "/" keeps its slash, as removing it would leave nothing.
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        FilesTreeRoot root;
        PathUtil::getParentPath(path, root.parentPath, false);
        PathUtil::getFileName(path, root.name, true);
        roots.push_back(std::move(root));
    }
    return roots;
}

std::vector<std::string> parseExcludes(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    StringUtil::split(text, ";", parts, false, false);
    for (std::string& part : parts)
        if (!part.empty() && part.back() == '/') part.pop_back();
    return parts;
}

std::unique_ptr<FilesCacheNode> build(const std::vector<FilesTreeRoot>& roots, const std::vector<std::string>& excludes,
                                      const std::function<bool()>& cancelled) {
    auto cache = std::make_unique<FilesCacheNode>("", "", true);
    for (const FilesTreeRoot& root : roots) {
        FilesCacheNode* top = cache->insertChild(std::make_unique<FilesCacheNode>(root.name, root.parentPath, true));
        // insertChild has set parent to the cache root. It is cleared so that walks up the parents
        // end at the source folder.
        top->parent = nullptr;
        top->expanded = true;
    }
    // One walk over all roots: a root inside another is not walked a second time through a link.
    FileUtil::FolderWalk walk;
    for (auto& top : cache->children) {
        // A node without a name is located by parentPath alone; scanFolder applies the same rule.
        const std::string path = top->name.empty() ? top->parentPath : top->fullPath();
        if (!walk.enter(path)) continue;
        const bool finished = scanFolder(*top, excludes, !excludes.empty(), walk, cancelled);
        // A successful enter is paired with leave before the result is checked, so a cancelled
        // scan leaves the walk balanced too.
        walk.leave();
        if (!finished) return nullptr;
    }
    return cache;
}

bool scanFolder(FilesCacheNode& folder, const std::vector<std::string>& excludes, bool checkExcludes,
                FileUtil::FolderWalk& walk, const std::function<bool()>& cancelled) {
    if (cancelled && cancelled()) return false;
    const std::string path = folder.name.empty() ? folder.parentPath : folder.fullPath();
    std::vector<DirEntry> entries;
    FileUtil::listDirectoryTypes(path, entries);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    // A new folder gets its children appended and put in insertChild's order once at the end
    // (folders and archives first, then byte order; names in a folder are unique), not a search
    // per entry.
    const bool appendInOrder = folder.children.empty();
    // Both ways set the parent link and return a pointer that outlives later insertions and the
    // final sort, since these move the unique_ptrs and not the nodes. The recursion below depends
    // on that.
    auto add = [&](std::unique_ptr<FilesCacheNode> node) {
        if (!appendInOrder) return folder.insertChild(std::move(node));
        node->parent = &folder;
        return folder.children.emplace_back(std::move(node)).get();
    };
    if (appendInOrder) folder.children.reserve(entries.size());
    for (const DirEntry& entry : entries) {
        bool checkBelow = false;
        if (checkExcludes) {
            const std::string full = PathUtil::join(path, entry.name);
            bool dropped = false;
            for (const std::string& exclude : excludes) {
                // The exclude must begin with the entry's path, not the other way round. For the
                // exclude "/p/mods/old", the entry "/p/mods" turns on checking below it, and
                // inside that folder "/p/mods/old" matches in full and is dropped. An entry
                // "/p/mo" also passes this plain text test, which costs only needless checks below
                // it. Letter case counts.
                if (exclude.empty() || !startsWith(exclude, full)) continue;
                if (exclude.size() == full.size())
                    dropped = true;
                else
                    checkBelow = true;
            }
            if (dropped) continue;
        }
        if (entry.type == DirEntry::typeFolder) {
            FilesCacheNode* node = add(std::make_unique<FilesCacheNode>(entry.name, path, true));
            if (!walk.enter(node->fullPath())) continue;  // listed, not walked again
            const bool finished = scanFolder(*node, excludes, checkBelow, walk, cancelled);
            walk.leave();
            // Returning here skips the sort below, so the children may be out of order; build
            // discards the whole cache in that case.
            if (!finished) return false;
        } else if (AppUtil::isKnownFile(entry.name)) {
            add(std::make_unique<FilesCacheNode>(entry.name, path, false));
        } else {
            std::string extension;
            PathUtil::getExtension(entry.name, extension);
            if (lowerAscii(extension) != ".zip") continue;
            // An archive is a folder node with isArchive set, which sorts it among the folders. It
            // is added before the file is opened, so an archive that cannot be read still appears,
            // without contents.
            auto node = std::make_unique<FilesCacheNode>(entry.name, path, true);
            node->isArchive = true;
            FilesCacheNode* archive = add(std::move(node));
            const std::string archivePath = archive->fullPath();
            ZIPFileArchive zip(archivePath.c_str());
            if (!zip.isOpen()) continue;
            std::vector<DirEntry> zipEntries;
            zip.listEntries(zipEntries);
            addArchiveEntries(*archive, zipEntries, archivePath);
        }
    }
    if (appendInOrder)
        std::stable_sort(folder.children.begin(), folder.children.end(), [](const auto& a, const auto& b) {
            if (a->isFolder != b->isFolder) return a->isFolder;
            return a->name < b->name;
        });
    return true;
}

void addArchiveEntries(FilesCacheNode& archive, const std::vector<DirEntry>& entries, const std::string& archivePath) {
    const std::string archiveFolder = archivePath.substr(0, archivePath.size() >= 4 ? archivePath.size() - 4 : 0);
    FolderMap map;
    // Seeds the map with the archive node under the path without ".zip". Entries therefore have
    // parentPath ".../data" although the node they hang from is named "data.zip".
    map.emplace(archiveFolder, &archive);
    std::string folderPart, last;
    for (const DirEntry& entry : entries) {
        std::string name = entry.name;
        // A trailing '/' marks a folder entry. It is cut off for the node's name, while entryPath
        // keeps the entry's spelling from the archive.
        const bool isFolder = !name.empty() && name.back() == '/';
        if (isFolder)
            name.pop_back();
        else if (!AppUtil::isKnownFile(name))
            continue;
        splitLast(name, folderPart, last);
        const std::string parentFolder = folderPart.empty() ? archiveFolder : PathUtil::join(archiveFolder, folderPart);
        // Archives may list a file without listing its folders, so these are made first. The
        // lookup in map below relies on it: operator[] would give a null pointer for a missing
        // key.
        ensureArchiveFolders(map, archiveFolder, archivePath, folderPart);
        auto node = std::make_unique<FilesCacheNode>(last, parentFolder, isFolder);
        node->archivePath = archivePath;
        node->entryPath = entry.name;
        FilesCacheNode* inserted = map[parentFolder]->insertChild(std::move(node));
        if (isFolder) map.emplace(inserted->fullPath(), inserted);
    }
}

namespace {

constexpr size_t prefetchDistance = 8;

// Folders are not tested by name; they count through their contents. A file's matchCount is 0 or
// 1, a folder's is its number of direct children with a match, and the return value counts files
// in the whole subtree. With the mask Lua, a folder holding "a.lua", "b.xml" and "sub/c.lua" gets
// matchCount 2 (a.lua and sub) and returns 2.
int32_t updateMatches(FilesCacheNode& folder, const std::string& filterText, uint64_t filterChars, uint32_t typeMask) {
    int32_t files = 0;
    folder.matchCount = 0;
    const size_t count = folder.children.size();
    for (size_t i = 0; i < count; ++i) {
        // The names' characters live apart from the nodes: those that will be read are asked
        // for a few files ahead, so that a large folder is not one cache miss after the other.
        if (!filterText.empty() && i + prefetchDistance < count) {
            const FilesCacheNode& ahead = *folder.children[i + prefetchDistance];
            if ((ahead.nameChars & filterChars) == filterChars) __builtin_prefetch(ahead.lowerName.data());
        }
        FilesCacheNode* child = folder.children[i].get();
        if (child->isFolder) {
            files += updateMatches(*child, filterText, filterChars, typeMask);
            // The recursive call has just set the child's matchCount, so it must run before this
            // test.
            if (child->matchCount > 0) ++folder.matchCount;
        } else if ((filterText.empty() || ((child->nameChars & filterChars) == filterChars &&
                                           child->lowerName.find(filterText) != std::string::npos)) &&
                   (typeMask & child->fileType) != 0) {
            child->matchCount = 1;
            ++folder.matchCount;
            ++files;
        } else {
            child->matchCount = 0;
        }
    }
    return files;
}

}  // namespace

// Computes the filter's character bits once for the whole pass. filterText has to be lower-cased
// already, since it is searched for in lowerName; an empty text gives no bits and passes every
// name.
int32_t updateMatches(FilesCacheNode& folder, const std::string& filterText, uint32_t typeMask) {
    return updateMatches(folder, filterText, FilesCacheNode::charBits(filterText), typeMask);
}

namespace {
bool entryExists(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is gone still counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

bool nameTaken(const FilesCacheNode& folder, const std::string& folderPath, const std::string& name) {
    for (const auto& child : folder.children)
        if (child->name == name) return true;
    return entryExists(PathUtil::join(folderPath, name));
}
}  // namespace

std::string makeUniqueNewName(const std::string& stem, const std::string& extension, const FilesCacheNode& folder) {
    const std::string folderPath = folder.fullPath();
    std::string candidate = stem + extension;
    for (int n = 0; nameTaken(folder, folderPath, candidate); ++n)
        candidate = stem + "(" + std::to_string(n) + ")" + extension;
    return candidate;
}

// The number goes between stem and extension and starts at 1: "field.xml" is tried first, then
// "field 1.xml", then "field 2.xml".
std::string makeUniqueCopyName(const FilesCacheNode& folder, const std::string& name) {
    std::string extension;
    PathUtil::getExtension(name, extension);
    const std::string stem = name.substr(0, name.size() - extension.size());
    const std::string folderPath = folder.fullPath();
    std::string candidate = name;
    for (int n = 1; nameTaken(folder, folderPath, candidate); ++n)
        candidate = stem + " " + std::to_string(n) + extension;
    return candidate;
}

// Starts with the node itself, so an archive's own node counts. Entries have archivePath set and
// end the walk at once.
bool isInArchive(const FilesCacheNode& node) {
    for (const FilesCacheNode* at = &node; at; at = at->parent)
        if (at->isArchive || !at->archivePath.empty()) return true;
    return false;
}

// oldPath and newPath must have no trailing '/', because direct children hold the folder's path in
// that form. Renaming "/p/a" to "/p/b" turns the parentPath "/p/a/x" into "/p/b/x". The node is
// not moved within its parent's list, and descendants are visited through a queue instead of
// recursion.
void renameNode(FilesCacheNode& node, const std::string& newName, const std::string& oldPath,
                const std::string& newPath) {
    node.setName(newName);
    if (!node.isFolder) return;
    std::deque<FilesCacheNode*> pending;
    for (auto& child : node.children) pending.push_back(child.get());
    while (!pending.empty()) {
        FilesCacheNode* at = pending.front();
        pending.pop_front();
        if (startsWith(at->parentPath, oldPath)) at->parentPath = newPath + at->parentPath.substr(oldPath.size());
        for (auto& child : at->children) pending.push_back(child.get());
    }
}

}  // namespace FilesCache
