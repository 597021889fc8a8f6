// The engine's worker thread: takes requests in order and runs them.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#include "app/dravik/search/SearchEngine.h"
#include "base/StringUtil.h"
#include "app/dravik/search/SearchRegex.h"
#include "base/Log.h"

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
            // New roots (setRoots cancels the running request) or the engine's end stop the walk.
            std::vector<IndexedFile> listed;
            if (!indexRoots(request.roots, listed, [&] { return request.cancelled.load() || *stopFlag; })) break;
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
            if (findFilesEvent)
                handler->queueFindFilesFinished(id);
            else
                handler->queueFinished(id);
        }
    }
}

// ---- text searches over a pool of threads ----
//
// The worker collects a request's files, then pool threads take them in order, each file read,
// searched and completed on its own; the worker merges the results in file order and posts the
// progress of each file as it merges it, so a window receives exactly what one thread would
// give. On a cancel or stop the worker leaves at once: the job is shared, so a pool thread still
// inside a file finishes it on data that stays alive, and its result is thrown away.

namespace {

struct FileResult {
    std::vector<SearchMatch> matches;
};

}  // namespace

struct SearchTextJob {
    SearchParameters parameters;
    std::vector<SearchFileEntry> files;
    std::unique_ptr<SearchRegex> regex;
    std::vector<FileResult> results;
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::atomic<size_t> next{0};
    std::atomic<bool> abandoned{false};
    std::atomic<bool> tooComplexLogged{false};
    // The file whose end wakes the sleeping worker (none: SIZE_MAX). The worker sleeps until a
    // file some way ahead is done and then merges the run before it, so pool threads seldom have
    // to wake it. Set under `lock` before the worker looks at that file's ready flag; a pool
    // thread looks at it after setting a ready flag: one of the two sees the other.
    std::atomic<size_t> wakeIndex{SIZE_MAX};
    std::mutex lock;
    std::condition_variable resultReady;
};

namespace {

// One file of a text search: read, searched (on a lower-cased copy where the mode asks for it)
// and its matches completed with path, line and column.
void searchOneFile(SearchTextJob& job, const SearchFileEntry& file, std::vector<SearchMatch>& out) {
    const SearchParameters& p = job.parameters;
    // Each thread keeps its buffers from file to file (no fresh pages for every file); one that
    // grew for a very large file is let go afterwards.
    thread_local std::string text, lowered;
    struct Trim {
        ~Trim() {
            for (std::string* s : {&text, &lowered})
                if (s->capacity() > (16u << 20)) std::string().swap(*s);
        }
    } trim;
    if (!SearchEngine::readEntryContent(file, text)) text.clear();
    // Only a search that ignores case outside regex mode works on a lower-cased copy.
    const bool lower = !p.matchCase && p.mode != RegularExpression;
    if (lower) {
        lowered = text;
        StringUtil::toLower(lowered);
    }
    const std::string& searched = lower ? lowered : text;
    // Matches gather in a vector the thread keeps, then move once into one of the right size.
    thread_local std::vector<SearchMatch> found;
    found.clear();
    SearchRegex::Outcome outcome = SearchRegex::Outcome::Done;
    switch (p.operation) {
        case FindInFiles:
        case ReplaceAll: outcome = findAllWith(p, job.regex.get(), searched, found, &job.abandoned); break;
        case FindNext:
        case Replace: outcome = findNextWith(p, job.regex.get(), searched, found); break;
        case FindPrevious: outcome = findPreviousWith(p, job.regex.get(), searched, found); break;
    }
    if (outcome == SearchRegex::Outcome::TooComplex && !job.tooComplexLogged.exchange(true)) {
        LOG_WARNING("Warning: Search: expression too complex for '%s'; the rest of that file is not searched.\n",
                    file.path.c_str());
    }
    SearchUtil::completeMatches(file.path, file.fileKind, text, found, 0);
    out.reserve(out.size() + found.size());
    std::move(found.begin(), found.end(), std::back_inserter(out));
    found.clear();
    if (found.capacity() > 65536) std::vector<SearchMatch>().swap(found);
}

// Takes files of a job in order until none is left or the job is abandoned.
void workOn(SearchTextJob& job) {
    for (;;) {
        if (job.abandoned.load(std::memory_order_relaxed)) return;
        const size_t i = job.next.fetch_add(1);
        if (i >= job.files.size()) return;
        searchOneFile(job, job.files[i], job.results[i].matches);
        job.ready[i].store(true);
        if (job.wakeIndex.load() == i) {
            std::lock_guard<std::mutex> g(job.lock);
            job.resultReady.notify_one();
        }
    }
}

}  // namespace

class SearchPool {
public:
    explicit SearchPool(unsigned count) : threads(count) {
        for (unsigned i = 0; i < count; ++i)
            threads[i].start(&SearchPool::entry, this, "Corvane Search Pool", Thread::priorityUnchanged, 1024 * 1024);
    }
    ~SearchPool() {
        {
            std::lock_guard<std::mutex> g(lock);
            stopping = true;
        }
        wake.notify_all();
        for (Thread& t : threads) t.join();
    }
    size_t size() const { return threads.size(); }

    void post(std::shared_ptr<SearchTextJob> job) {
        {
            std::lock_guard<std::mutex> g(lock);
            current = std::move(job);
            ++generation;
        }
        wake.notify_all();
    }

private:
    static void entry(void* self, std::atomic<uint8_t>*) { static_cast<SearchPool*>(self)->run(); }
    void run() {
        uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<SearchTextJob> job;
            {
                std::unique_lock<std::mutex> g(lock);
                wake.wait(g, [&] { return stopping || generation != seen; });
                if (stopping) return;
                seen = generation;
                job = current;
            }
            if (job) workOn(*job);
        }
    }

    std::vector<Thread> threads;
    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<SearchTextJob> current;
    uint64_t generation = 0;
    bool stopping = false;
};

void SearchPoolDeleter::operator()(SearchPool* pool) const { delete pool; }

void SearchEngine::startPool(unsigned threads) {
    if (threads > 0) pool.reset(new SearchPool(threads));
}

void SearchEngine::runTextSearch(SearchRequest& request, const std::atomic<uint8_t>* stopFlag) {
    auto job = std::make_shared<SearchTextJob>();
    job->parameters = request.parameters;
    collectFiles(job->parameters, request.roots, request.openDocuments, job->files);
    if (job->parameters.mode == RegularExpression) job->regex = std::make_unique<SearchRegex>(job->parameters);
    const size_t total = job->files.size();
    job->results.resize(total);
    job->ready = std::make_unique<std::atomic<bool>[]>(total);
    // The worker's requests go to the pool, so the worker itself never waits inside a file and
    // sees a cancel at once; the calling thread's search of the current document runs right here.
    const bool pooled = stopFlag && pool && total > 0;
    if (pooled) pool->post(job);
    auto stopping = [&] { return (stopFlag && *stopFlag) || (stopFlag && cancelFlag) || request.cancelled; };
    size_t done = 0, merged = 0;
    for (size_t i = 0; i < total; ++i) {
        bool stop = false;
        if (pooled) {
            while (!job->ready[i].load() && !(stop = stopping())) {
                const size_t ahead = std::min(i + 32, total - 1);
                const size_t wakeAt = job->ready[ahead].load() ? i : ahead;
                std::unique_lock<std::mutex> g(job->lock);
                job->wakeIndex.store(wakeAt);
                if (!job->ready[wakeAt].load()) job->resultReady.wait_for(g, std::chrono::milliseconds(20));
                job->wakeIndex.store(SIZE_MAX);
            }
        } else {
            searchOneFile(*job, job->files[i], job->results[i].matches);
        }
        if (!stop) {
            // The file's matches join the request's at the end, in one move with one allocation.
            merged = i + 1;
            stop = stopping();
        }
        std::lock_guard<std::mutex> g(queueLock);
        if (request.replyHandler && !request.handlerDropped) {
            ++done;
            float progress = stop ? 0.0f : float(done) / float(total);
            request.replyHandler->queueProgress(progress);
        }
        if (stop) break;
    }
    job->abandoned = true;
    if (pooled) pool->post(nullptr);
    size_t count = request.matches.size();
    for (size_t i = 0; i < merged; ++i) count += job->results[i].matches.size();
    request.matches.reserve(count);
    for (size_t i = 0; i < merged; ++i) {
        std::vector<SearchMatch>& found = job->results[i].matches;
        request.matches.insert(request.matches.end(), std::make_move_iterator(found.begin()),
                               std::make_move_iterator(found.end()));
        std::vector<SearchMatch>().swap(found);
    }
}
