// The engine's worker thread: takes requests in order and runs them.

#include <cstring>

#include "app/dravik/search/SearchEngine.h"
#include "base/StringUtil.h"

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
            StringUtil::toLower(lowered);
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
