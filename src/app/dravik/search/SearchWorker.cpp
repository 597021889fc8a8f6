// The engine's worker thread: takes requests in order and runs them.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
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
// The worker walks the request's folders while pool threads already search the files each
// listed folder hands out; once the walk is done the worker merges the results in file order and
// posts the progress of each file as it merges it, so a window receives exactly what one thread
// would give. On a cancel or stop the worker leaves at once: the job is shared, so a pool thread
// still inside a file finishes it on data that stays alive, and its result is thrown away.

namespace {

// One file of a search and what was found in it. Slots stay in place while more are added.
struct FileSlot {
    explicit FileSlot(SearchFileEntry&& entry) : file(std::move(entry)) {}
    SearchFileEntry file;
    std::vector<SearchMatch> matches;
    std::atomic<bool> ready{false};
};

}  // namespace

struct SearchTextJob {
    SearchParameters parameters;
    std::unique_ptr<SearchRegex> regex;
    std::atomic<bool> abandoned{false};
    std::atomic<bool> tooComplexLogged{false};

    // The files in the order they were found; pool threads take them in that order.
    std::mutex filesLock;
    std::condition_variable moreFiles;
    std::deque<FileSlot> slots;  // grows under filesLock
    size_t nextToTake = 0;       // under filesLock
    bool listingDone = false;    // under filesLock

    // The slot whose end wakes the sleeping worker (none: null). The worker sleeps until a file
    // some way ahead is done and then merges the run before it, so pool threads seldom have to
    // wake it. Set under `lock` before the worker looks at that slot's ready flag; a pool thread
    // looks at it after setting a ready flag: one of the two sees the other.
    std::atomic<const FileSlot*> wakeSlot{nullptr};
    std::mutex lock;
    std::condition_variable resultReady;

    // Returns the number of the first slot added.
    size_t add(std::vector<SearchFileEntry>& entries) {
        size_t first;
        {
            std::lock_guard<std::mutex> g(filesLock);
            first = slots.size();
            for (SearchFileEntry& e : entries) slots.emplace_back(std::move(e));
        }
        moreFiles.notify_all();
        return first;
    }
    void endListing() {
        {
            std::lock_guard<std::mutex> g(filesLock);
            listingDone = true;
        }
        moreFiles.notify_all();
    }
    void abandon() {
        {
            std::lock_guard<std::mutex> g(filesLock);
            abandoned = true;
        }
        moreFiles.notify_all();
    }
    // The next slot to search, waiting while the walk may still add one; null when none is left.
    FileSlot* take() {
        std::unique_lock<std::mutex> g(filesLock);
        moreFiles.wait(g, [&] { return abandoned.load() || nextToTake < slots.size() || listingDone; });
        if (abandoned.load() || nextToTake >= slots.size()) return nullptr;
        return &slots[nextToTake++];
    }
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
    while (FileSlot* slot = job.take()) {
        searchOneFile(job, slot->file, slot->matches);
        slot->ready.store(true);
        if (job.wakeSlot.load() == slot) {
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
    const SearchParameters& p = job->parameters;
    if (p.mode == RegularExpression) job->regex = std::make_unique<SearchRegex>(p);
    auto stopping = [&] { return (stopFlag && *stopFlag) || (stopFlag && cancelFlag) || request.cancelled; };
    // The worker's requests go to the pool, so the worker itself never waits inside a file and
    // sees a cancel at once; the calling thread's search of the current document runs right here.
    const bool pooled = stopFlag && pool;
    if (pooled) pool->post(job);

    // The files, in the order they are merged: pool threads search each folder's files as soon
    // as the walk has listed it.
    std::vector<size_t> order;
    std::vector<std::string> folders;
    bool listed = true;
    if (foldersSearched(p, request.roots, folders)) {
        const std::vector<SearchFileEntry>& documents = request.openDocuments;
        const int32_t kinds = p.fileKinds;
        SearchTextJob& shared = *job;
        listed = walkRoots(
            folders,
            [&shared, &documents, kinds](std::vector<IndexedFile>& files, std::vector<size_t>& numbers) {
                std::vector<SearchFileEntry> entries;
                numbers.assign(files.size(), SIZE_MAX);
                std::vector<size_t> taken;
                for (size_t i = 0; i < files.size(); ++i) {
                    SearchFileEntry e;
                    if (!searchedEntry(files[i], kinds, documents, e)) continue;
                    entries.push_back(std::move(e));
                    taken.push_back(i);
                }
                if (entries.empty()) return;
                const size_t first = shared.add(entries);
                for (size_t k = 0; k < taken.size(); ++k) numbers[taken[k]] = first + k;
            },
            order, [&] { return stopping(); });
    } else {
        std::vector<SearchFileEntry> entries;
        documentsSearched(p, request.openDocuments, entries);
        for (size_t i = 0; i < entries.size(); ++i) order.push_back(i);
        if (!entries.empty()) static_cast<void>(job->add(entries));
    }
    job->endListing();

    const size_t total = listed ? order.size() : 0;
    size_t done = 0, merged = 0;
    if (!listed) {
        // Stopped while walking: said once, as a stop at the first file.
        std::lock_guard<std::mutex> g(queueLock);
        if (request.replyHandler && !request.handlerDropped) request.replyHandler->queueProgress(0.0f);
    }
    // The walk has ended: no slot is added any more, so the worker reads them without the lock.
    auto slotAt = [&](size_t i) -> FileSlot& { return job->slots[order[i]]; };
    for (size_t i = 0; i < total; ++i) {
        bool stop = false;
        FileSlot& slot = slotAt(i);
        if (pooled) {
            while (!slot.ready.load() && !(stop = stopping())) {
                FileSlot& ahead = slotAt(std::min(i + 32, total - 1));
                FileSlot& wakeAt = ahead.ready.load() ? slot : ahead;
                std::unique_lock<std::mutex> g(job->lock);
                job->wakeSlot.store(&wakeAt);
                if (!wakeAt.ready.load()) job->resultReady.wait_for(g, std::chrono::milliseconds(20));
                job->wakeSlot.store(nullptr);
            }
        } else {
            searchOneFile(*job, slot.file, slot.matches);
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
    job->abandon();
    if (pooled) pool->post(nullptr);
    size_t count = request.matches.size();
    for (size_t i = 0; i < merged; ++i) count += slotAt(i).matches.size();
    request.matches.reserve(count);
    for (size_t i = 0; i < merged; ++i) {
        std::vector<SearchMatch>& found = slotAt(i).matches;
        request.matches.insert(request.matches.end(), std::make_move_iterator(found.begin()),
                               std::make_move_iterator(found.end()));
        std::vector<SearchMatch>().swap(found);
    }
}
