// The file side of the engine: listing roots and archives into the file index, the open
// documents, the files of a text search, path lookups and the find-files search.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "app/dravik/search/SearchEngine.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/StringUtil.h"
#include "base/Thread.h"
#include "base/io/ZIPFileArchive.h"
#include "base/platform/FileSystem.h"

namespace {

bool hasZipExtension(const std::string& path) { return SearchUtil::getFileKind(path) == Zip; }

std::vector<std::string> splitExcludes(const std::string& setting) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= setting.size()) {
        size_t semi = setting.find(';', start);
        size_t end = semi == std::string::npos ? setting.size() : semi;
        if (end > start) out.push_back(setting.substr(start, end - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

// A folder as the walk meets it: device and inode, whatever path led there.
using FolderId = std::pair<dev_t, ino_t>;

// The core listing's entries (names beginning with '.' left out, sorted the same way) with only
// what listing for a search needs: the name and whether it is a folder. The type comes from the
// directory entry itself; only links and unknown types are looked up, as the core does for all.
// A folder that cannot be opened as written goes through the core listing (its case-blind
// lookup). `id` is the folder's own identity; false when it cannot be known. A folder on another
// file system than `device` (when given) is not read: `foreign` tells so.
bool listNamesAndTypes(const std::string& folder, std::vector<DirEntry>& entries, FolderId& id,
                       const dev_t* device, bool& foreign) {
    foreign = false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        struct stat st;
        const bool known = ::stat(folder.c_str(), &st) == 0;
        if (known && device && st.st_dev != *device) {
            foreign = true;
            return true;
        }
        FileUtil::listDirectory(folder, entries);
        if (!known) return false;
        id = {st.st_dev, st.st_ino};
        return true;
    }
    const int fd = ::dirfd(dir);
    struct stat self;
    const bool known = ::fstat(fd, &self) == 0;
    if (known) id = {self.st_dev, self.st_ino};
    if (known && device && self.st_dev != *device) {
        ::closedir(dir);
        foreign = true;
        return true;
    }
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '\0' || e->d_name[0] == '.') continue;
        DirEntry entry;
        entry.name = e->d_name;
        if (e->d_type == DT_DIR) {
            entry.type = DirEntry::typeFolder;
        } else if (e->d_type == DT_REG) {
            entry.type = DirEntry::typeFile;
        } else {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, 0) != 0 && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entry.type = S_ISDIR(st.st_mode) ? DirEntry::typeFolder : DirEntry::typeFile;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return Platform::nameLess(a.name, b.name); });
    return known;
}

// One folder or archive of a walk: its own files and, at their places among them, its subfolders
// and archives, which any walk thread may list. Flattening the tree gives the order of a walk
// on one thread.
struct WalkNode {
    std::string path;  // a folder ending in '/', or an archive
    bool archive = false;
    std::vector<FolderId> above;  // the folders that lead here, so that a link back up is not followed
    // The file system of the root this folder lies under, once the root was listed: a walk
    // never leaves it ("/" holds /proc, /sys and every mounted disk).
    bool deviceKnown = false;
    dev_t device = 0;
    std::vector<IndexedFile> files;
    std::vector<std::pair<size_t, std::unique_ptr<WalkNode>>> children;  // (place among files, child)
    // What a walk that hands files out as it goes numbered them, one per file (noSlot: not taken).
    std::vector<size_t> slots;
};

constexpr size_t noSlot = SIZE_MAX;

void flatten(WalkNode& node, std::vector<IndexedFile>& out) {
    size_t from = 0;
    for (auto& [at, child] : node.children) {
        std::move(node.files.begin() + ptrdiff_t(from), node.files.begin() + ptrdiff_t(at), std::back_inserter(out));
        from = at;
        flatten(*child, out);
    }
    std::move(node.files.begin() + ptrdiff_t(from), node.files.end(), std::back_inserter(out));
}

void flattenSlots(const WalkNode& node, std::vector<size_t>& out) {
    size_t from = 0;
    auto take = [&](size_t to) {
        for (size_t i = from; i < to && i < node.slots.size(); ++i)
            if (node.slots[i] != noSlot) out.push_back(node.slots[i]);
        from = to;
    };
    for (const auto& [at, child] : node.children) {
        take(at);
        flattenSlots(*child, out);
    }
    take(node.files.size());
}

// Listing a large tree is mostly waiting on the kernel for one folder after another; a few
// threads keep several folders in flight. More than this gains nothing.
constexpr unsigned maxWalkThreads = 8;

class ParallelWalk {
public:
    // cancelled is asked (on any walk thread) before each folder; once it says so, the folders
    // still waiting are dropped unlisted.
    ParallelWalk(const std::vector<std::string>& excluded, const std::function<bool()>& cancelledArg,
                 const SearchEngine::ListedFiles* listedArg = nullptr)
        : excludes(excluded), cancelled(cancelledArg), listed(listedArg), limit(SearchEngine::listingEntryLimit.load()) {}

    bool wasCancelled() const { return stopped.load(); }
    // The walk took as many entries as a listing may hold and left the rest unlisted.
    bool reachedLimit() const { return limitReached.load(); }

    void run(std::vector<std::unique_ptr<WalkNode>>& roots) {
        for (auto& root : roots) push(root.get());
        // The calling thread lists first; helpers start only once a second folder is waiting.
        work(true);
        std::vector<Thread> helpers(helperCount());
        for (Thread& t : helpers) t.start(&ParallelWalk::entry, this, "Corvane Search Walk", Thread::priorityUnchanged, 0);
        work(false);
        for (Thread& t : helpers) t.join();
    }

private:
    static void entry(void* self, std::atomic<uint8_t>*) { static_cast<ParallelWalk*>(self)->work(false); }

    unsigned helperCount() {
        std::lock_guard<std::mutex> g(lock);
        if (queue.empty()) return 0;
        return std::min(std::max(std::thread::hardware_concurrency(), 1u), maxWalkThreads) - 1;
    }

    void push(WalkNode* node) {
        std::lock_guard<std::mutex> g(lock);
        queue.push_back(node);
        ++outstanding;
        wake.notify_one();
    }

    // Lists nodes until none is left anywhere; `untilSecond`: return as soon as two are waiting.
    void work(bool untilSecond) {
        for (;;) {
            WalkNode* node;
            {
                std::unique_lock<std::mutex> g(lock);
                if (untilSecond && queue.size() > 1) return;
                wake.wait(g, [&] { return !queue.empty() || outstanding == 0; });
                if (queue.empty()) return;
                node = queue.front();
                queue.pop_front();
            }
            if (!stopped.load() && cancelled && cancelled()) stopped = true;
            if (!stopped.load() && !limitReached.load()) {
                list(*node);
                if (listed && !node->files.empty()) (*listed)(node->files, node->slots);
            }
            std::lock_guard<std::mutex> g(lock);
            if (--outstanding == 0) wake.notify_all();
        }
    }

    // Of n more entries, how many the listing may still take.
    size_t take(size_t n) {
        const size_t before = taken.fetch_add(n);
        if (before + n <= limit) return n;
        limitReached = true;
        return before < limit ? limit - before : 0;
    }

    void list(WalkNode& node) {
        if (node.archive) {
            SearchEngine::listArchive(node.path, node.files);
            node.files.resize(take(node.files.size()));
            return;
        }
        std::vector<DirEntry> entries;
        FolderId id{};
        bool foreign = false;
        if (listNamesAndTypes(node.path, entries, id, node.deviceKnown ? &node.device : nullptr, foreign)) {
            if (foreign) return;
            // A link to a folder that is already on the way here would list it again without end.
            if (std::find(node.above.begin(), node.above.end(), id) != node.above.end()) return;
            node.above.push_back(id);
            if (!node.deviceKnown) {
                node.deviceKnown = true;
                node.device = id.first;
            }
        }
        entries.resize(take(entries.size()));
        for (const DirEntry& e : entries) {
            std::string path = node.path + e.name;
            if (!excludes.empty() && std::find(excludes.begin(), excludes.end(), path) != excludes.end()) continue;
            const bool folder = e.type == DirEntry::typeFolder;
            const int kind = folder ? 0 : SearchUtil::getFileKind(e.name);
            if (folder || kind == Zip) {
                auto child = std::make_unique<WalkNode>();
                child->path = folder ? path + "/" : std::move(path);
                child->archive = !folder;
                if (folder) {
                    child->above = node.above;
                    child->deviceKnown = node.deviceKnown;
                    child->device = node.device;
                }
                WalkNode* raw = child.get();
                node.children.emplace_back(node.files.size(), std::move(child));
                push(raw);
            } else if (kind != 0) {
                node.files.push_back({std::move(path), {}, {}});
            }
        }
    }

    const std::vector<std::string>& excludes;
    const std::function<bool()>& cancelled;
    const SearchEngine::ListedFiles* listed;
    const size_t limit;
    std::atomic<size_t> taken{0};
    std::atomic<bool> limitReached{false};
    std::atomic<bool> stopped{false};
    std::mutex lock;
    std::condition_variable wake;
    std::deque<WalkNode*> queue;
    size_t outstanding = 0;
};

}  // namespace

std::vector<std::string> SearchEngine::excludeCopy() {
    std::lock_guard<std::mutex> g(excludeLock);
    return excludePaths;
}

std::vector<std::string> SearchEngine::modFoldersCopy() {
    std::lock_guard<std::mutex> g(modFoldersLock);
    return currentModFolders;
}

void SearchEngine::refreshExcludePaths() {
    std::vector<std::string> list;
    if (projectSource) list = splitExcludes(projectSource->getExcludePaths());
    std::lock_guard<std::mutex> g(excludeLock);
    excludePaths = std::move(list);
}

namespace {

// Said once for the same roots, however often they are listed again (each re-index, each
// analysis run).
void reportLimit(const std::vector<std::string>& rootList) {
    static std::mutex lock;
    static std::vector<std::string> reported;
    {
        std::lock_guard<std::mutex> g(lock);
        if (reported == rootList) return;
        reported = rootList;
    }
    std::string names;
    for (const std::string& root : rootList) names += (names.empty() ? "" : "; ") + root;
    LOG_WARNING("Warning: The search roots are too large to index: only their first %zu files and folders are "
                "listed (%s)\n",
                SearchEngine::listingEntryLimit.load(), names.c_str());
}

std::vector<std::unique_ptr<WalkNode>> rootNodes(const std::vector<std::string>& rootList) {
    std::vector<std::string> seen;
    std::vector<std::unique_ptr<WalkNode>> walked;
    for (const std::string& root : rootList) {
        if (std::find(seen.begin(), seen.end(), root) != seen.end()) continue;
        seen.push_back(root);
        auto node = std::make_unique<WalkNode>();
        node->path = root;
        node->archive = hasZipExtension(root);
        walked.push_back(std::move(node));
    }
    return walked;
}

}  // namespace

bool SearchEngine::indexRoots(const std::vector<std::string>& rootList, std::vector<IndexedFile>& out,
                              const std::function<bool()>& cancelled) {
    std::vector<std::string> excludes = excludeCopy();
    std::vector<std::unique_ptr<WalkNode>> walked = rootNodes(rootList);
    ParallelWalk walk(excludes, cancelled);
    walk.run(walked);
    if (walk.wasCancelled()) return false;
    if (walk.reachedLimit()) reportLimit(rootList);
    for (auto& root : walked) flatten(*root, out);
    return true;
}

bool SearchEngine::walkRoots(const std::vector<std::string>& rootList, const ListedFiles& listed,
                             std::vector<size_t>& order, const std::function<bool()>& cancelled) {
    std::vector<std::string> excludes = excludeCopy();
    std::vector<std::unique_ptr<WalkNode>> walked = rootNodes(rootList);
    ParallelWalk walk(excludes, cancelled, &listed);
    walk.run(walked);
    if (walk.wasCancelled()) return false;
    if (walk.reachedLimit()) reportLimit(rootList);
    for (const auto& root : walked) flattenSlots(*root, order);
    return true;
}

void SearchEngine::listArchive(const std::string& archivePath, std::vector<IndexedFile>& out) {
    ZIPFileArchive archive(archivePath.c_str());
    if (!archive.isOpen()) return;
    std::vector<DirEntry> entries;
    archive.listEntries(entries);
    size_t dot = archivePath.rfind('.');
    std::string base = archivePath.substr(0, dot) + "/";
    for (const DirEntry& e : entries) {
        if (e.type != 1 || SearchUtil::getFileKind(e.name) == 0) continue;
        out.push_back({base + e.name, archivePath, e.name});
    }
}

void SearchEngine::collectOpenDocuments(std::vector<SearchFileEntry>& out) {
    {
        std::lock_guard<std::mutex> g(rootsLock);
        if (!replyWindow) return;
    }
    if (!documentSource) return;
    std::vector<OpenDocumentInfo> docs;
    documentSource->getLoadedDocuments(docs);
    for (OpenDocumentInfo& d : docs) {
        SearchFileEntry e;
        e.source = OpenDocument;
        e.path = d.path;
        e.text = std::move(d.text);
        e.isCurrent = d.isCurrent;
        e.fileKind = SearchUtil::getFileKind(e.path);
        out.push_back(std::move(e));
    }
}

bool SearchEngine::foldersSearched(const SearchParameters& p, const std::vector<std::string>& rootList,
                                   std::vector<std::string>& list) {
    if (p.scope == CurrentDocument || p.operation == FindPrevious || p.operation == FindNext ||
        p.operation == Replace || p.scope == AllOpenDocuments)
        return false;
    if (p.scope == CurrentMod)
        list = modFoldersCopy();
    else if (p.scope == EntireProject)
        list = rootList;
    else if (p.scope == CustomPath)
        list = {p.customPath};
    else
        return false;
    return true;
}

void SearchEngine::documentsSearched(const SearchParameters& p, const std::vector<SearchFileEntry>& openDocuments,
                                     std::vector<SearchFileEntry>& out) {
    if (p.scope == CurrentDocument || p.operation == FindPrevious || p.operation == FindNext ||
        p.operation == Replace) {
        for (const SearchFileEntry& d : openDocuments)
            if (d.isCurrent) {
                out.push_back(d);
                break;
            }
        return;
    }
    if (p.scope == AllOpenDocuments) {
        for (const SearchFileEntry& d : openDocuments)
            if (d.fileKind & p.fileKinds) out.push_back(d);
    }
}

bool SearchEngine::searchedEntry(IndexedFile& file, int32_t fileKinds, const std::vector<SearchFileEntry>& openDocuments,
                                 SearchFileEntry& out) {
    const int kind = SearchUtil::getFileKind(file.path);
    if (!(kind & fileKinds)) return false;
    // An open document is searched in its current text, not its file.
    for (const SearchFileEntry& d : openDocuments)
        if (file.path == d.path) {
            out = d;
            return true;
        }
    out.source = file.archivePath.empty() ? PlainFile : ArchiveEntry;
    out.path = std::move(file.path);
    out.archivePath = std::move(file.archivePath);
    out.entryName = std::move(file.entryName);
    out.fileKind = kind;
    return true;
}

void SearchEngine::collectFiles(const SearchParameters& p, const std::vector<std::string>& rootList,
                                const std::vector<SearchFileEntry>& openDocuments, std::vector<SearchFileEntry>& out) {
    std::vector<std::string> list;
    if (!foldersSearched(p, rootList, list)) {
        documentsSearched(p, openDocuments, out);
        return;
    }
    std::vector<IndexedFile> files;
    static_cast<void>(indexRoots(list, files));  // never cancelled
    for (IndexedFile& f : files) {
        SearchFileEntry e;
        if (searchedEntry(f, p.fileKinds, openDocuments, e)) out.push_back(std::move(e));
    }
}

namespace SearchUtil {

bool locateInArchive(const std::string& archivePath, const std::string& path, SearchFileEntry& entry) {
    size_t dot = archivePath.rfind('.');
    if (dot == std::string::npos) return false;
    std::string prefix = archivePath.substr(0, dot) + "/";
    if (!path.starts_with(prefix)) return false;
    std::string name = path.substr(prefix.size());
    ZIPFileArchive archive(archivePath.c_str());
    if (!archive.isOpen()) return false;
    std::vector<DirEntry> entries;
    archive.listEntries(entries);
    for (const DirEntry& e : entries) {
        if (e.type != 1 || e.name != name) continue;
        entry.source = ArchiveEntry;
        entry.path = path;
        entry.fileKind = getFileKind(path);
        entry.archivePath = archivePath;
        entry.entryName = name;
        return true;
    }
    return false;
}

namespace {
bool locateInFolder(const std::string& folder, const std::string& path, SearchFileEntry& entry,
                    FileUtil::FolderWalk& walk) {
    if (!path.starts_with(folder)) return false;
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(folder, entries);
    for (const DirEntry& e : entries) {
        if (e.type != 2) continue;
        const std::string below = folder + e.name + "/";
        if (!path.starts_with(below) || !walk.enter(below)) continue;
        const bool found = locateInFolder(below, path, entry, walk);
        walk.leave();
        if (found) return true;
    }
    for (const DirEntry& e : entries) {
        if (e.type == 2) continue;
        std::string candidate = folder + e.name;
        if (candidate == path) {
            entry.source = PlainFile;
            entry.path = path;
            entry.fileKind = getFileKind(path);
            return true;
        }
        if (getFileKind(e.name) == Zip && locateInArchive(candidate, path, entry)) return true;
    }
    return false;
}
}  // namespace

bool locateInFolder(const std::string& folder, const std::string& path, SearchFileEntry& entry) {
    FileUtil::FolderWalk walk;
    if (!path.starts_with(folder) || !walk.enter(folder)) return false;
    return locateInFolder(folder, path, entry, walk);
}

}  // namespace SearchUtil

bool SearchEngine::locateFile(const std::string& path, SearchFileEntry& entry) {
    entry = SearchFileEntry{};
    for (const std::string& root : getRoots()) {
        bool found = hasZipExtension(root) ? SearchUtil::locateInArchive(root, path, entry)
                                           : SearchUtil::locateInFolder(root, path, entry);
        if (found) return true;
    }
    return false;
}

bool SearchEngine::hasFile(const std::string& path) {
    SearchFileEntry entry;
    return locateFile(path, entry);
}

std::vector<std::string> SearchEngine::listProjectFilePaths(int32_t fileKinds) {
    std::vector<std::string> files;
    static_cast<void>(listFilePaths(getRoots(), fileKinds, files));  // never cancelled
    return files;
}

bool SearchEngine::listFilePaths(const std::vector<std::string>& rootList, int32_t fileKinds,
                                 std::vector<std::string>& out, const std::function<bool()>& cancelled) {
    // An open document stands in for its file under the same path, so the paths are the walk's.
    refreshExcludePaths();
    std::vector<IndexedFile> files;
    const bool complete = indexRoots(rootList, files, cancelled);
    for (IndexedFile& f : files)
        if (SearchUtil::getFileKind(f.path) & fileKinds) out.push_back(std::move(f.path));
    return complete;
}

void SearchEngine::listProjectFiles(const SearchParameters& parameters, std::vector<SearchFileEntry>& out) {
    std::vector<SearchFileEntry> documents;
    collectOpenDocuments(documents);
    refreshExcludePaths();
    collectFiles(parameters, getRoots(), documents, out);
}

void SearchEngine::findFiles(SearchRequest& request) {
    const std::string query = request.parameters.effectiveFindText();
    const bool matchCase = request.parameters.matchCase;
    auto find = [&](const std::string& hay) -> size_t {
        if (matchCase) return hay.find(query);
        const char* hit = StringUtil::findNoCase(hay.c_str(), query.c_str());
        return hit ? size_t(hit - hay.c_str()) : std::string::npos;
    };
    std::lock_guard<std::mutex> g(indexLock);
    for (const IndexedFile& f : fileIndex) {
        size_t slash = f.path.rfind('/');
        std::string name = slash == std::string::npos ? f.path : f.path.substr(slash + 1);
        int rank;
        size_t at = find(name);
        if (at != std::string::npos) {
            rank = int(at);
        } else {
            at = find(f.path);
            if (at == std::string::npos) continue;
            rank = 100 + int(at);
        }
        SearchMatch m;
        m.path = f.path;
        m.column = rank;
        m.fileKind = SearchUtil::getFileKind(f.path);
        request.matches.push_back(std::move(m));
    }
}

std::vector<IndexedFile> SearchEngine::getIndexSnapshot() {
    std::lock_guard<std::mutex> g(indexLock);
    return fileIndex;
}
