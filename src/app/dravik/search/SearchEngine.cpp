// The engine's life cycle and its request queue: making, queueing, cancelling and handing out
// requests. The worker is in SearchWorker.cpp, listing and lookups in SearchIndex.cpp, reading
// in SearchReading.cpp.

#include "app/dravik/search/SearchEngine.h"

#include <algorithm>
#include <thread>

#include "app/dravik/project/ProjectModel.h"

std::atomic<int> SearchEngine::nextRequestId{0};

namespace {

constexpr uint32_t workerStackSize = 1024 * 1024;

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

// One text search uses every core of the machine; the engine keeps its one worker and its order.
SearchEngine::SearchEngine() : SearchEngine(std::max(std::thread::hardware_concurrency(), 1u)) {}

SearchEngine::SearchEngine(unsigned poolThreads) {
    startPool(poolThreads);
    worker.start(&SearchEngine::workerEntry, this, "Corvane Search Engine Thread", 2, workerStackSize);
}

SearchEngine::~SearchEngine() {
    // Stop: the running re-index runs to its end, a running text search ends after its file.
    worker.stopFlag = 1;
    wakeEvent.signal();
    worker.join();
    pool.reset();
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
            if (i == j || !newRoots[i].starts_with(newRoots[j])) continue;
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

void SearchEngine::addIndexedFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(indexLock);
    IndexedFile entry;
    entry.path = path;
    fileIndex.push_back(std::move(entry));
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
