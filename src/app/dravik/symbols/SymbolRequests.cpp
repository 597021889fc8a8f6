// Requests of the search-symbols worker: submission, cancellation, the console switch and the
// worker loop that serves them.
#include <algorithm>
#include <mutex>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"

void SymbolDatabase::searchThreadEntry(void* self, std::atomic<uint8_t>* stopFlag) {
    static_cast<SymbolDatabase*>(self)->searchThreadLoop(stopFlag);
}

void SymbolDatabase::searchThreadLoop(std::atomic<uint8_t>* stopFlag) {
    while (true) {
        requestEvent.wait();
        if (stopFlag->load()) return;
        // One wake-up may stand for several submissions: serve until nothing is queued, so no
        // request waits for a later submission.
        while (!stopFlag->load()) {
            SymbolRequest taken;
            {
                std::lock_guard<CriticalSection> guard(requestLock);
                auto it = std::find_if(requests.begin(), requests.end(),
                                       [](const auto& r) { return r->state == SymbolRequest::REQUEST_QUEUED; });
                if (it == requests.end()) break;
                (*it)->state = SymbolRequest::REQUEST_RUNNING;
                taken.id = (*it)->id;
                taken.kind = (*it)->kind;
                taken.path = (*it)->path;
                taken.refresh = (*it)->refresh;
            }
            std::unique_ptr<wxEvent> result(serveRequest(taken));
            std::lock_guard<CriticalSection> guard(requestLock);
            auto it = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r->id == taken.id; });
            if (it == requests.end()) continue;
            if ((*it)->state == SymbolRequest::REQUEST_RUNNING && (*it)->target && result)
                (*it)->target->QueueEvent(result.release());
            requests.erase(it);
        }
    }
}

wxEvent* SymbolDatabase::serveRequest(const SymbolRequest& request) {
    if (request.kind == SymbolRequest::REQUEST_COMPLETION) {
        auto* event = new AutocompleteFinishedEvent(EVT_AUTOCOMPLETE_FINISHED);
        computeCompletion(request.path, event->items);
        return event;
    }
    {
        std::lock_guard<CriticalSection> guard(databaseLock);
        std::string documentPath = request.path.parts.empty() ? std::string() : request.path.parts[0].name;
        if (request.refresh) documentPath = currentDocumentPath;
        setCurrentDocument(documentPath, request.path.position);
    }
    DocumentOutlineNode root;
    auto* event = new NavigationSymbolEvent(EVT_DOCUMENT_SYMBOLS);
    buildDocumentOutline(root, event->text);
    event->node.children = std::move(root.children);
    return event;
}

int32_t SymbolDatabase::submitRequest(std::unique_ptr<SymbolRequest> request, bool toNotifyWindow) {
    // Submitters are not only the UI thread (the analysis and XML workers queue outline
    // requests through the store): the counter is atomic.
    request->id = nextRequestId.fetch_add(1);
    const int32_t id = request->id;
    {
        std::lock_guard<CriticalSection> guard(requestLock);
        if (toNotifyWindow) request->target = notifyWindow;  // read under the lock that guards it
        if (request->kind == SymbolRequest::REQUEST_COMPLETION)
            // A newer completion supersedes the queued ones of the same window. Queued outline
            // requests stay, or a page switch typed into at once would keep the old document
            // current; so do other windows' completions, or a call tip asked together with a
            // completion list would never get its answer.
            std::erase_if(requests, [&](const auto& r) {
                return r->state == SymbolRequest::REQUEST_QUEUED && r->kind == SymbolRequest::REQUEST_COMPLETION &&
                       r->target == request->target;
            });
        requests.push_back(std::move(request));
    }
    requestEvent.signal();
    return id;
}

int32_t SymbolDatabase::requestCompletion(const SymbolPath& path, wxEvtHandler* target) {
    auto request = std::make_unique<SymbolRequest>();
    request->kind = SymbolRequest::REQUEST_COMPLETION;
    request->target = target;
    request->path = path;
    return submitRequest(std::move(request), false);
}

void SymbolDatabase::cancelRequest(int32_t id) {
    std::lock_guard<CriticalSection> guard(requestLock);
    auto it = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r->id == id; });
    if (it == requests.end()) return;
    if ((*it)->state == SymbolRequest::REQUEST_RUNNING)
        (*it)->state = SymbolRequest::REQUEST_CANCELLED;
    else if ((*it)->state == SymbolRequest::REQUEST_QUEUED)
        requests.erase(it);
}

void SymbolDatabase::requestDocumentSymbols(std::string_view documentPath, int32_t caretPosition) {
    {
        std::lock_guard<CriticalSection> guard(databaseLock);
        if (documentMode == MODE_CONSOLE) {
            currentDocumentPath = std::string(documentPath);
            return;
        }
    }
    auto request = std::make_unique<SymbolRequest>();
    request->kind = SymbolRequest::REQUEST_DOCUMENT_SYMBOLS;
    request->path.parts.push_back({std::string(documentPath), 0});
    request->path.position = caretPosition;
    (void)submitRequest(std::move(request), true);
}

void SymbolDatabase::queueOutlineRequest() {
    // The refresh is served for the document current at that time: one queued before a switch
    // to another page (or while the worker waits to serve the switch) would otherwise make the
    // old document current again. The analysis can store the current document's trees faster
    // than the worker serves outlines; a queued refresh has not read the trees yet (it needs
    // databaseLock, which the caller holds), so one is enough: an unbounded queue kept
    // completions waiting behind the copies.
    std::lock_guard<CriticalSection> guard(requestLock);
    const bool alreadyQueued = std::any_of(requests.begin(), requests.end(), [&](const auto& r) {
        return r->state == SymbolRequest::REQUEST_QUEUED && r->refresh && r->target == notifyWindow;
    });
    if (alreadyQueued) return;
    auto request = std::make_unique<SymbolRequest>();
    request->kind = SymbolRequest::REQUEST_DOCUMENT_SYMBOLS;
    request->refresh = true;
    request->path.parts.push_back({currentDocumentPath, 0});
    (void)submitRequest(std::move(request), true);
}

void SymbolDatabase::setConsoleActive(bool active) {
    std::lock_guard<CriticalSection> guard(databaseLock);
    if (active) {
        forgetCurrentDocument();
        documentMode = MODE_CONSOLE;
    } else {
        queueOutlineRequest();
    }
}

size_t SymbolDatabase::pendingRequestCount() {
    std::lock_guard<CriticalSection> guard(requestLock);
    return requests.size();
}

void SymbolDatabase::setNotifyWindow(wxEvtHandler* window) {
    std::lock_guard<CriticalSection> guard(requestLock);
    for (auto& request : requests)
        if (request->target == notifyWindow) request->target = window;
    notifyWindow = window;
}
