#include "app/dravik/search/SearchEngine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/dravik/project/ProjectModel.h"
#include "base/FileUtil.h"
#include "base/StringUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"
#include "base/io/ZIPFileArchive.h"

std::atomic<int> SearchEngine::nextRequestId{0};

namespace {

constexpr uint32_t workerStackSize = 1024 * 1024;

bool hasZipExtension(const std::string& path) { return SearchUtil::getFileKind(path) == Zip; }

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

void stripByteOrderMark(std::string& text) {
    if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF) text.erase(0, 3);
}

// Reads a file whole into text; false on a short read or an error.
bool readWhole(File& file, int64_t size, std::string& text) {
    text.resize(size_t(size));
    int64_t done = 0;
    while (done < size) {
        uint32_t chunk = uint32_t(std::min<int64_t>(size - done, 1 << 30));
        int32_t got = file.read(text.data() + done, chunk);
        if (got <= 0) break;
        done += got;
    }
    if (done == size) return true;
    text.clear();
    return false;
}

// Reads a plain file whole. False when it cannot be opened, is empty, or a read comes up short.
bool readPlainFile(const std::string& path, std::string& text, bool& opened, int64_t& size) {
    NativeFile file;
    size = -1;
    opened = file.open(path.c_str(), NativeFile::modeRead, false);
    if (!opened) return false;
    size = file.getSize();
    if (size <= 0) return false;
    return readWhole(file, size, text);
}

// Archive entries are read whole; a larger one (an archive bomb, or no text to search) is
// skipped with a log line naming archive and entry.
constexpr uint64_t maxArchiveEntrySize = 64 * 1024 * 1024;

bool readArchiveEntry(const std::string& archivePath, const std::string& entryName, std::string& text) {
    ZIPFileArchive archive(archivePath.c_str());
    if (!archive.isOpen()) return false;
    auto position = archive.findEntry(entryName.c_str());
    if (!position) return false;
    ZIPFile file(archive, entryName.c_str(), *position, archive.getModificationTime(), maxArchiveEntrySize);
    if (!file.isOpen()) return false;
    int64_t size = file.getSize();
    text.clear();
    if (size < 1 || !readWhole(file, size, text)) return false;
    // Archive entries are read as C text: the first NUL ends them.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return true;
}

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

}  // namespace

// ---- events and life cycle ----

namespace {

// The process-wide engine reads the open project through its published snapshot, which is safe
// on the worker thread.
class ProjectModelSearchSource : public ISearchProjectSource {
public:
    void getSourcePaths(std::vector<std::string>& out) override {
        auto project = ProjectModel::instance().snapshot();
        for (const std::string& p : project->getSourcePaths()) out.push_back(p);
    }
    std::string getExcludePaths() override { return ProjectModel::instance().snapshot()->excludePaths; }
};

}  // namespace

SearchEngine& SearchEngine::instance() {
    static ProjectModelSearchSource projectSource;
    static SearchEngine engine;
    static bool wired = (engine.setProjectSource(&projectSource), true);
    (void)wired;
    return engine;
}

SearchEngine::SearchEngine() {
    worker.start(&SearchEngine::workerEntry, this, "Corvane Search Engine Thread", 2, workerStackSize);
}

SearchEngine::~SearchEngine() {
    // Stop: the running re-index runs to its end, a running text search ends after its file.
    worker.stopFlag = 1;
    wakeEvent.signal();
    worker.join();
    dropAllRequests();
}

void SearchEngine::setDocumentSource(ISearchDocumentSource* source) { documentSource = source; }
void SearchEngine::setProjectSource(ISearchProjectSource* source) { projectSource = source; }

// ---- requests ----

std::unique_ptr<SearchRequest> SearchEngine::makeRequest(SearchRequestKind kind) {
    auto r = std::make_unique<SearchRequest>();
    r->id = nextRequestId++;
    r->kind = kind;
    r->roots = getRoots();
    return r;
}

void SearchEngine::queue(std::unique_ptr<SearchRequest> request) {
    request->state = Queued;
    {
        std::lock_guard<std::mutex> g(queueLock);
        pending.push_back(std::move(request));
    }
    wakeEvent.signal();
}

void SearchEngine::dropAllRequests() {
    std::lock_guard<std::mutex> g(queueLock);
    pending.clear();
    finished.clear();
    if (running) running->cancelled = true;
}

std::vector<std::string> SearchEngine::getRoots() {
    std::lock_guard<std::mutex> g(rootsLock);
    return roots;
}

void SearchEngine::setRoots(ISearchReplyHandler* window, const std::vector<std::string>& newRoots) {
    dropAllRequests();
    std::vector<std::string> kept;
    for (size_t i = 0; i < newRoots.size(); ++i) {
        bool nested = false;
        for (size_t j = 0; j < newRoots.size() && !nested; ++j) {
            if (i == j || !startsWith(newRoots[i], newRoots[j])) continue;
            // Of two equal roots the first stays.
            nested = newRoots[i].size() != newRoots[j].size() || j < i;
        }
        if (!nested) kept.push_back(newRoots[i]);
    }
    {
        std::lock_guard<std::mutex> g(rootsLock);
        replyWindow = window;
        roots = std::move(kept);
    }
    std::vector<std::string> mods;
    if (projectSource) projectSource->getSourcePaths(mods);
    {
        std::lock_guard<std::mutex> g(modFoldersLock);
        currentModFolders = std::move(mods);
    }
    requestReindex();
}

void SearchEngine::requestReindex() { queue(makeRequest(Reindex)); }

int SearchEngine::requestFindFiles(const SearchParameters& parameters, ISearchReplyHandler* replyHandler) {
    auto r = makeRequest(FindFiles);
    r->parameters = parameters;
    r->replyHandler = replyHandler;
    int id = r->id;
    queue(std::move(r));
    return id;
}

void SearchEngine::startSearch(const SearchParameters& parameters) {
    ISearchReplyHandler* window;
    {
        std::lock_guard<std::mutex> g(rootsLock);
        window = replyWindow;
    }
    if (parameters.effectiveFindText().empty() || !window) return;
    auto r = makeRequest(SearchText);
    r->parameters = parameters;
    collectOpenDocuments(r->openDocuments);
    r->replyHandler = window;
    if (parameters.scope != CurrentDocument) {
        queue(std::move(r));
        return;
    }
    // One document, searched at once on the calling thread; events still go through the queue.
    r->state = Queued;
    runTextSearch(*r, nullptr);
    finish(std::move(r), false);
}

void SearchEngine::cancel() {
    cancelFlag = 1;
    if (busyFlag) cancelDoneEvent.wait(1000);
    // A search still running after the wait is marked, so its results never reach the window.
    dropAllRequests();
}

bool SearchEngine::takeResults(int requestId, SearchParameters& parameters, std::vector<SearchMatch>& matches) {
    std::lock_guard<std::mutex> g(queueLock);
    for (auto it = finished.begin(); it != finished.end(); ++it) {
        if ((*it)->id != requestId) continue;
        parameters = (*it)->parameters;
        matches = std::move((*it)->matches);
        finished.erase(it);
        return true;
    }
    return false;
}

void SearchEngine::dropRequestsFor(ISearchReplyHandler* handler) {
    std::unique_lock<std::mutex> g(queueLock);
    auto names = [&](const std::unique_ptr<SearchRequest>& r) { return r->replyHandler == handler; };
    pending.erase(std::remove_if(pending.begin(), pending.end(), names), pending.end());
    finished.erase(std::remove_if(finished.begin(), finished.end(), names), finished.end());
    if (running && running->replyHandler == handler) {
        running->cancelled = true;
        running->handlerDropped = true;
        cancelFlag = 1;
        // The worker queues events to the handler until the request ends: wait for that.
        runningDone.wait(g, [&] { return running == nullptr || running->replyHandler != handler; });
        finished.erase(std::remove_if(finished.begin(), finished.end(), names), finished.end());
    }
    {
        std::lock_guard<std::mutex> r(rootsLock);
        if (replyWindow == handler) replyWindow = nullptr;
    }
}

bool SearchEngine::isIdle() {
    std::lock_guard<std::mutex> g(queueLock);
    return pending.empty() && running == nullptr;
}

// ---- the worker ----

void SearchEngine::workerEntry(void* userData, std::atomic<uint8_t>* stopFlag) {
    static_cast<SearchEngine*>(userData)->workerLoop(stopFlag);
}

void SearchEngine::workerLoop(std::atomic<uint8_t>* stopFlag) {
    wakeEvent.wait();
    busyFlag = 1;
    if (*stopFlag) return;
    for (;;) {
        cancelFlag = 0;
        std::unique_ptr<SearchRequest> request;
        {
            std::lock_guard<std::mutex> g(queueLock);
            if (!pending.empty()) {
                request = std::move(pending.front());
                pending.pop_front();
                running = request.get();
                if (!pending.empty()) wakeEvent.signal();
            }
        }
        if (request) {
            request->state = Running;
            handle(*request, stopFlag);
            const SearchRequestKind kind = request->kind;
            if (kind == Reindex) {
                std::lock_guard<std::mutex> g(queueLock);
                running = nullptr;
            } else {
                finish(std::move(request), kind == FindFiles);
            }
            runningDone.notify_all();
        }
        busyFlag = 0;
        if (cancelFlag) {
            cancelFlag = 0;
            cancelDoneEvent.signal();
        }
        wakeEvent.wait();
        busyFlag = 1;
        if (*stopFlag) return;
    }
}

void SearchEngine::handle(SearchRequest& request, std::atomic<uint8_t>* stopFlag) {
    switch (request.kind) {
        case Reindex: {
            std::vector<IndexedFile> listed;
            indexRoots(request.roots, listed);
            std::lock_guard<std::mutex> g(indexLock);
            fileIndex = std::move(listed);
            break;
        }
        case FindFiles: findFiles(request); break;
        case SearchText: runTextSearch(request, stopFlag); break;
    }
}

void SearchEngine::finish(std::unique_ptr<SearchRequest> request, bool findFilesEvent) {
    request->state = Done;
    ISearchReplyHandler* handler = request->replyHandler;
    int id = request->id;
    {
        std::lock_guard<std::mutex> g(queueLock);
        if (running == request.get()) running = nullptr;
        // A cancelled or dropped request ends here: its results never reach a window.
        const bool dropped = request->handlerDropped;
        if (!request->cancelled) finished.push_back(std::move(request));
        if (handler && !dropped) {
            if (findFilesEvent) handler->queueFindFilesFinished(id);
            else handler->queueFinished(id);
        }
    }
}

void SearchEngine::runTextSearch(SearchRequest& request, const std::atomic<uint8_t>* stopFlag) {
    const SearchParameters& p = request.parameters;
    std::vector<SearchFileEntry> files;
    collectFiles(p, request.roots, request.openDocuments, files);
    const size_t total = files.size();
    size_t done = 0;
    for (const SearchFileEntry& file : files) {
        std::string text;
        if (!readEntryContent(file, text)) text.clear();
        // Only a search that ignores case outside regex mode works on a lower-cased copy.
        std::string lowered;
        const bool lower = !p.matchCase && p.mode != RegularExpression;
        if (lower) {
            lowered = text;
            SearchUtil::toLowerAscii(lowered);
        }
        const std::string& searched = lower ? lowered : text;
        size_t first = request.matches.size();
        switch (p.operation) {
            case FindInFiles:
            case ReplaceAll: p.findAll(searched, request.matches); break;
            case FindNext:
            case Replace: p.findNext(searched, request.matches); break;
            case FindPrevious: p.findPrevious(searched, request.matches); break;
        }
        SearchUtil::completeMatches(file.path, file.fileKind, text, request.matches, first);
        bool stopping = (stopFlag && *stopFlag) || (stopFlag && cancelFlag) || request.cancelled;
        std::lock_guard<std::mutex> g(queueLock);
        if (request.replyHandler && !request.handlerDropped) {
            ++done;
            float progress = stopping ? 0.0f : float(done) / float(total);
            request.replyHandler->queueProgress(progress);
        }
        if (stopping) break;
    }
}

// ---- listing ----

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
        if (hasZipExtension(root)) listArchive(root, out);
        else indexPath(root, out, excludes);
    }
}

void SearchEngine::indexPath(const std::string& folder, std::vector<IndexedFile>& out, const std::vector<std::string>& excludes) {
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(folder, entries);
    for (const DirEntry& e : entries) {
        std::string path = folder + e.name;
        if (!excludes.empty() && std::find(excludes.begin(), excludes.end(), path) != excludes.end()) continue;
        if (e.type == 2) {
            indexPath(path + "/", out, excludes);
            continue;
        }
        int kind = SearchUtil::getFileKind(e.name);
        if (kind == Zip) listArchive(path, out);
        else if (kind != 0) out.push_back({path, {}, {}});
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
    if (p.scope == CurrentDocument || p.operation == FindPrevious || p.operation == FindNext || p.operation == Replace) {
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
    if (p.scope == CurrentMod) list = modFoldersCopy();
    else if (p.scope == EntireProject) list = rootList;
    else if (p.scope == CustomPath) list = {p.customPath};
    else return;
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

bool SearchEngine::readEntryContent(const SearchFileEntry& entry, std::string& text) {
    bool ok = false;
    switch (entry.source) {
        case PlainFile: {
            bool opened = false;
            int64_t size = 0;
            ok = readPlainFile(entry.path, text, opened, size);
            break;
        }
        case OpenDocument:
            text = entry.text;
            ok = true;
            break;
        case ArchiveEntry: ok = readArchiveEntry(entry.archivePath, entry.entryName, text); break;
        default: return false;
    }
    if (ok) stripByteOrderMark(text);
    return ok;
}

namespace SearchUtil {

bool locateInArchive(const std::string& archivePath, const std::string& path, SearchFileEntry& entry) {
    size_t dot = archivePath.rfind('.');
    if (dot == std::string::npos) return false;
    std::string prefix = archivePath.substr(0, dot) + "/";
    if (!startsWith(path, prefix)) return false;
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
    if (!startsWith(path, folder)) return false;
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

bool SearchEngine::readFile(const std::string& path, SearchFileEntry& entry) {
    std::string text;
    bool opened = false;
    int64_t size = 0;
    if (readPlainFile(path, text, opened, size)) {
        entry.source = PlainFile;
        entry.path = path;
        entry.fileKind = SearchUtil::getFileKind(path);
        entry.text = std::move(text);
        return true;
    }
    // An empty file is an empty document (the entry stays as passed); a failed read is a failure.
    if (opened) return size == 0;
    SearchFileEntry located;
    if (!locateFile(path, located)) return false;
    if (!readEntryContent(located, located.text)) return false;
    entry = std::move(located);
    return true;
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
