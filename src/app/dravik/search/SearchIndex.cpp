// The file side of the engine: listing roots and archives into the file index, the open
// documents, the files of a text search, path lookups and the find-files search.

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "app/dravik/search/SearchEngine.h"
#include "base/FileUtil.h"
#include "base/StringUtil.h"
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

// The core listing's entries (names beginning with '.' left out, sorted the same way) with only
// what listing for a search needs: the name and whether it is a folder. The type comes from the
// directory entry itself; only links and unknown types are looked up, as the core does for all.
// A folder that cannot be opened as written goes through the core listing (its case-blind
// lookup).
void listNamesAndTypes(const std::string& folder, std::vector<DirEntry>& entries) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        FileUtil::listDirectory(folder, entries);
        return;
    }
    const int fd = ::dirfd(dir);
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
}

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

void SearchEngine::indexRoots(const std::vector<std::string>& rootList, std::vector<IndexedFile>& out) {
    std::vector<std::string> excludes = excludeCopy();
    std::vector<std::string> seen;
    for (const std::string& root : rootList) {
        if (std::find(seen.begin(), seen.end(), root) != seen.end()) continue;
        seen.push_back(root);
        if (hasZipExtension(root))
            listArchive(root, out);
        else
            indexPath(root, out, excludes);
    }
}

void SearchEngine::indexPath(const std::string& folder, std::vector<IndexedFile>& out,
                             const std::vector<std::string>& excludes) {
    std::vector<DirEntry> entries;
    listNamesAndTypes(folder, entries);
    for (const DirEntry& e : entries) {
        std::string path = folder + e.name;
        if (!excludes.empty() && std::find(excludes.begin(), excludes.end(), path) != excludes.end()) continue;
        if (e.type == 2) {
            indexPath(path + "/", out, excludes);
            continue;
        }
        int kind = SearchUtil::getFileKind(e.name);
        if (kind == Zip)
            listArchive(path, out);
        else if (kind != 0)
            out.push_back({path, {}, {}});
    }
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

void SearchEngine::collectFiles(const SearchParameters& p, const std::vector<std::string>& rootList,
                                const std::vector<SearchFileEntry>& openDocuments, std::vector<SearchFileEntry>& out) {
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
        return;
    }
    std::vector<std::string> list;
    if (p.scope == CurrentMod)
        list = modFoldersCopy();
    else if (p.scope == EntireProject)
        list = rootList;
    else if (p.scope == CustomPath)
        list = {p.customPath};
    else
        return;
    std::vector<IndexedFile> files;
    indexRoots(list, files);
    size_t first = out.size();
    for (IndexedFile& f : files) {
        int kind = SearchUtil::getFileKind(f.path);
        if (!(kind & p.fileKinds)) continue;
        SearchFileEntry e;
        e.source = f.archivePath.empty() ? PlainFile : ArchiveEntry;
        e.path = std::move(f.path);
        e.archivePath = std::move(f.archivePath);
        e.entryName = std::move(f.entryName);
        e.fileKind = kind;
        out.push_back(std::move(e));
    }
    // An open document is searched in its current text, not its file.
    for (size_t i = first; i < out.size(); ++i)
        for (const SearchFileEntry& d : openDocuments)
            if (out[i].path == d.path) {
                out[i] = d;
                break;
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

bool locateInFolder(const std::string& folder, const std::string& path, SearchFileEntry& entry) {
    if (!path.starts_with(folder)) return false;
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(folder, entries);
    for (const DirEntry& e : entries)
        if (e.type == 2 && locateInFolder(folder + e.name + "/", path, entry)) return true;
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
