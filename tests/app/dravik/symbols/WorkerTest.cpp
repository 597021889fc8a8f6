// The search-symbols worker: which requests are served, dropped or cancelled, and where their
// results go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/SymbolTrees.h"

using S = LuaSymbol;
using namespace symtest;

namespace {

// Receives the worker's events on the worker thread.
class RecordingTarget : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override {
        std::lock_guard<std::mutex> guard(lock_);
        events_.emplace_back(event);
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_.size();
    }
    std::unique_ptr<wxEvent> take(size_t i) {
        std::lock_guard<std::mutex> guard(lock_);
        return std::move(events_.at(i));
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<wxEvent>> events_;
};

// Waits (ctest bounds the wait) until the worker finished every request.
void waitForEmptyQueue(SymbolDatabase& db) {
    while (db.pendingRequestCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int32_t stateOf(SymbolDatabase& db, int32_t id) {
    std::lock_guard<CriticalSection> guard(db.requestLock);
    for (const auto& request : db.requests)
        if (request->id == id) return request->state;
    return -1;
}

// A Lua file "/p/a.lua" with globals getPosition and getSpeed.
void storeLuaFile(SymbolDatabase& db) {
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    LuaSymbol* globals = root("/p/a.lua");
    child(globals, "getPosition", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL)->position = 0;
    child(globals, "getSpeed", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL)->position = 40;
    std::vector<LuaSymbol*> g{globals};
    std::vector<LuaSymbol*> t{root("")};
    db.storeFileSymbols(g, t);
}

// Stores "/p/a.lua", makes it current at the caret with outline as the notify window and waits
// for the worker to serve that.
void showStoredFile(SymbolDatabase& db, RecordingTarget& outline, int32_t caret) {
    storeLuaFile(db);
    db.setNotifyWindow(&outline);
    db.requestDocumentSymbols("/p/a.lua", caret);
    waitForEmptyQueue(db);
}

// The document path and number of top-level nodes of the i-th outline the target received.
std::pair<std::string, size_t> outlineOf(RecordingTarget& target, size_t i) {
    const std::unique_ptr<wxEvent> event = target.take(i);
    const auto* symbols = dynamic_cast<const NavigationSymbolEvent*>(event.get());
    if (!symbols) return {"(not an outline)", 0};
    return {symbols->text, symbols->node.children.size()};
}

}  // namespace

TEST(SearchWorker, TwoCompletionsBeforeItRunsGiveOneResult) {
    SymbolDatabase db;
    RecordingTarget popup;
    int32_t firstId = 0;
    {
        // Holding the request lock keeps the worker from taking either request.
        std::lock_guard<CriticalSection> hold(db.requestLock);
        firstId = db.requestCompletion(SymbolPath("g", 1), &popup);
        const int32_t secondId = db.requestCompletion(SymbolPath("ge", 2), &popup);
        ASSERT_EQ(db.requests.size(), 1u);
        EXPECT_EQ(db.requests[0]->id, secondId);
        EXPECT_EQ(secondId, firstId + 1);
    }
    waitForEmptyQueue(db);
    ASSERT_EQ(popup.count(), 1u);
    auto event = popup.take(0);
    EXPECT_EQ(event->GetEventType(), EVT_AUTOCOMPLETE_FINISHED);
    EXPECT_NE(dynamic_cast<AutocompleteFinishedEvent*>(event.get()), nullptr);
}

TEST(SearchWorker, ACompletionKeepsTheQueuedCompletionsOfOtherWindows) {
    // A call tip and a completion list asked for in one keystroke both get their answers.
    SymbolDatabase db;
    RecordingTarget callTip, list;
    {
        std::lock_guard<CriticalSection> hold(db.requestLock);
        (void)db.requestCompletion(SymbolPath("ge", 2), &callTip);
        (void)db.requestCompletion(SymbolPath("g", 1), &list);
        (void)db.requestCompletion(SymbolPath("ge", 2), &list);
        ASSERT_EQ(db.requests.size(), 2u);
    }
    waitForEmptyQueue(db);
    EXPECT_EQ(callTip.count(), 1u);
    EXPECT_EQ(list.count(), 1u);
}

TEST(SearchWorker, TheFirstRequestGetsIdOne) {
    SymbolDatabase db;
    EXPECT_EQ(db.requestCompletion(SymbolPath("x", 1), nullptr), 1);
    waitForEmptyQueue(db);
}

TEST(SearchWorker, ACompletionKeepsQueuedDocumentRequests) {
    SymbolDatabase db;
    RecordingTarget outline, popup;
    db.setNotifyWindow(&outline);
    {
        // Both locks, in their order: the worker takes neither request meanwhile.
        std::lock_guard<CriticalSection> database(db.databaseLock);
        std::lock_guard<CriticalSection> hold(db.requestLock);
        db.requestDocumentSymbols("/p/a.lua", 3);
        (void)db.requestCompletion(SymbolPath("ge", 2), &popup);
        ASSERT_EQ(db.requests.size(), 2u);
        EXPECT_EQ(db.requests[0]->kind, SymbolRequest::REQUEST_DOCUMENT_SYMBOLS);
        EXPECT_EQ(db.requests[0]->target, &outline);
    }
    waitForEmptyQueue(db);
    EXPECT_EQ(outline.count(), 1u);
    EXPECT_EQ(popup.count(), 1u);
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    EXPECT_EQ(db.currentDocumentPath, "/p/a.lua");
    EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_LUA);
    db.setNotifyWindow(nullptr);
}

TEST(SearchWorker, CancellingARunningRequestGivesNoResult) {
    SymbolDatabase db;
    RecordingTarget popup;
    int32_t id = 0;
    {
        // The worker takes the request and then waits for the database lock inside it.
        std::lock_guard<CriticalSection> hold(db.databaseLock);
        id = db.requestCompletion(SymbolPath("ge", 2), &popup);
        while (stateOf(db, id) != SymbolRequest::REQUEST_RUNNING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        db.cancelRequest(id);
        EXPECT_EQ(stateOf(db, id), SymbolRequest::REQUEST_CANCELLED);
        db.cancelRequest(id);  // cancelling again changes nothing
        EXPECT_EQ(stateOf(db, id), SymbolRequest::REQUEST_CANCELLED);
        db.cancelRequest(12345);  // unknown id: ignored
    }
    waitForEmptyQueue(db);
    EXPECT_EQ(popup.count(), 0u);
    // The same target gets a later result.
    (void)db.requestCompletion(SymbolPath("ge", 2), &popup);
    waitForEmptyQueue(db);
    EXPECT_EQ(popup.count(), 1u);
}

TEST(SearchWorker, CancellingAQueuedRequestRemovesIt) {
    SymbolDatabase db;
    RecordingTarget popup;
    {
        std::lock_guard<CriticalSection> hold(db.requestLock);
        const int32_t id = db.requestCompletion(SymbolPath("ge", 2), &popup);
        db.cancelRequest(id);
        EXPECT_TRUE(db.requests.empty());
    }
    (void)db.requestCompletion(SymbolPath("ge", 2), nullptr);  // a result without a target is thrown away
    waitForEmptyQueue(db);
    EXPECT_EQ(popup.count(), 0u);
}

TEST(SearchWorker, QueuedDocumentRequestsAreServedWithoutAFurtherSubmission) {
    SymbolDatabase db;
    storeLuaFile(db);
    RecordingTarget outline, popup;
    db.setNotifyWindow(&outline);
    {
        // The worker is busy with a completion while two document requests are queued.
        std::lock_guard<CriticalSection> hold(db.databaseLock);
        const int32_t id = db.requestCompletion(SymbolPath("ge", 2), &popup);
        while (stateOf(db, id) != SymbolRequest::REQUEST_RUNNING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        db.requestDocumentSymbols("/p/other.txt", 0);
        db.requestDocumentSymbols("/p/a.lua", 5);
    }
    waitForEmptyQueue(db);
    EXPECT_EQ(popup.count(), 1u);
    ASSERT_EQ(outline.count(), 2u);
    auto last = outline.take(1);
    auto* symbols = dynamic_cast<NavigationSymbolEvent*>(last.get());
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->GetEventType(), EVT_DOCUMENT_SYMBOLS);
    EXPECT_EQ(symbols->text, "/p/a.lua");
    ASSERT_EQ(symbols->node.children.size(), 2u);
    EXPECT_EQ(symbols->node.children[0].text, "getPosition");
    EXPECT_EQ(symbols->node.children[0].kind, DocumentOutlineNode::KIND_FUNCTION);
    EXPECT_TRUE(symbols->node.text.empty());
    // A clone carries the whole outline.
    std::unique_ptr<wxEvent> clone(symbols->Clone());
    EXPECT_EQ(static_cast<NavigationSymbolEvent*>(clone.get())->node.children.size(), 2u);
    db.setNotifyWindow(nullptr);
}

TEST(SearchWorker, StoringTheCurrentDocumentAgainQueuesOneOutline) {
    SymbolDatabase db;
    RecordingTarget outline, popup;
    showStoredFile(db, outline, 5);
    ASSERT_EQ(outline.count(), 1u);
    {
        // The worker is busy with a completion while the analysis stores the document 50 times.
        std::lock_guard<CriticalSection> hold(db.databaseLock);
        const int32_t id = db.requestCompletion(SymbolPath("ge", 2), &popup);
        while (stateOf(db, id) != SymbolRequest::REQUEST_RUNNING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < 50; ++i) storeLuaFile(db);
        std::lock_guard<CriticalSection> requests(db.requestLock);
        ASSERT_EQ(db.requests.size(), 2u);
        EXPECT_EQ(db.requests[1]->kind, SymbolRequest::REQUEST_DOCUMENT_SYMBOLS);
    }
    waitForEmptyQueue(db);
    EXPECT_EQ(popup.count(), 1u);
    ASSERT_EQ(outline.count(), 2u);
    EXPECT_EQ(outlineOf(outline, 1), std::make_pair(std::string("/p/a.lua"), size_t(2)));
    // Once the worker has taken it, the next store queues a new one: it may show older trees.
    storeLuaFile(db);
    waitForEmptyQueue(db);
    EXPECT_EQ(outline.count(), 3u);
    db.setNotifyWindow(nullptr);
}

TEST(SearchWorker, StoringTheOldDocumentDuringASwitchKeepsTheNewOne) {
    SymbolDatabase db;
    RecordingTarget outline;
    showStoredFile(db, outline, 5);
    {
        // The page switch is taken by the worker, which waits for the lock the analysis holds
        // while it stores the old document once more.
        std::lock_guard<CriticalSection> hold(db.databaseLock);
        db.requestDocumentSymbols("/p/b.lua", 0);
        auto switchRunning = [&] {
            std::lock_guard<CriticalSection> requests(db.requestLock);
            return !db.requests.empty() && db.requests[0]->state == SymbolRequest::REQUEST_RUNNING;
        };
        while (!switchRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        storeLuaFile(db);
    }
    waitForEmptyQueue(db);
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        EXPECT_EQ(db.currentDocumentPath, "/p/b.lua");
        ASSERT_NE(db.currentLuaFile, nullptr);
        EXPECT_EQ(db.currentLuaFile->path, "/p/b.lua");
    }
    ASSERT_GE(outline.count(), 2u);
    EXPECT_EQ(outlineOf(outline, outline.count() - 1).first, "/p/b.lua");
    db.setNotifyWindow(nullptr);
}

TEST(SearchWorker, IdsStayUniqueWithThreeSubmittingThreads) {
    SymbolDatabase db;
    constexpr int perThread = 300;
    std::vector<int32_t> ids[3];
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back([&db, &list] {
            for (int i = 0; i < perThread; ++i) list.push_back(db.requestCompletion(SymbolPath("ge", 2), nullptr));
        });
    for (auto& thread : threads) thread.join();
    std::set<int32_t> unique;
    for (const auto& list : ids) unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), size_t(3 * perThread));
    EXPECT_EQ(*unique.begin(), 1);
    EXPECT_EQ(*unique.rbegin(), 3 * perThread);
    waitForEmptyQueue(db);
}

TEST(SearchWorker, ConsoleModeOffersGlobalsUntilTheNextDocumentRequest) {
    SymbolDatabase db;
    RecordingTarget outline;
    showStoredFile(db, outline, 0);
    db.setConsoleActive(true);
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_CONSOLE);
        EXPECT_EQ(db.currentLuaFile, nullptr);
        EXPECT_TRUE(db.positionedSymbols.empty());
        EXPECT_EQ(db.currentDocumentPath, "/p/a.lua");
    }
    // While the console has the focus a page switch only records the path.
    db.requestDocumentSymbols("/p/b.lua", 7);
    EXPECT_EQ(db.pendingRequestCount(), 0u);
    EXPECT_EQ(db.currentDocumentPath, "/p/b.lua");
    db.setConsoleActive(false);
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        std::lock_guard<CriticalSection> requests(db.requestLock);
        // Still console until the worker serves the request for the recorded document.
        if (!db.requests.empty()) {
            EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_CONSOLE);
            EXPECT_EQ(db.requests[0]->path.parts[0].name, "/p/b.lua");
            EXPECT_EQ(db.requests[0]->path.position, 0);
        }
    }
    waitForEmptyQueue(db);
    EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_LUA);
    EXPECT_EQ(outline.count(), 2u);
    db.setNotifyWindow(nullptr);
}

// Completion through the worker while the console has the focus: every file's globals and the
// libraries, but neither the page's locals nor its file-level names that are not global.
TEST(SearchWorker, ConsoleCompletionOffersGlobalsOnly) {
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        LuaSymbol* a = root("/p/a.lua");
        LuaSymbol* function = child(a, "getPosition", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
        function->position = 0;
        function->length = 40;
        child(function, "getInner", S::TYPE_INTEGER, S::SYMBOL_LOCAL);
        child(a, "getFileLocal", S::TYPE_INTEGER, S::SYMBOL_LOCAL)->position = 50;
        LuaSymbol* b = root("/p/b.lua");
        child(b, "getOther", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL)->position = 0;
        std::vector<LuaSymbol*> g{a, b};
        std::vector<LuaSymbol*> t{root(""), root("")};
        db.storeFileSymbols(g, t);
    }
    RecordingTarget outline;
    db.setNotifyWindow(&outline);
    auto offered = [&] {
        RecordingTarget popup;
        (void)db.requestCompletion(SymbolPath("get", 10), &popup);
        waitForEmptyQueue(db);
        std::set<std::string> names;
        if (popup.count() != 1) return names;
        auto event = popup.take(0);
        for (const CompletionItem& item : static_cast<AutocompleteFinishedEvent&>(*event).items)
            names.insert(item.text);
        return names;
    };
    db.requestDocumentSymbols("/p/a.lua", 10);
    waitForEmptyQueue(db);
    const std::set<std::string> page{"getFileLocal", "getInner", "getOther", "getPosition"};
    EXPECT_EQ(offered(), page);

    db.setConsoleActive(true);
    EXPECT_EQ(offered(), (std::set<std::string>{"getOther", "getPosition"}));

    db.setConsoleActive(false);
    waitForEmptyQueue(db);
    EXPECT_EQ(offered(), page);
    db.setNotifyWindow(nullptr);
}

// Replacing any tree empties the current page's scopes with the completion levels; the worker
// builds them again, so completion in a method keeps offering its locals and self.
TEST(SearchWorker, ScopesOfTheCurrentPageComeBackAfterAnyTreeIsReplaced) {
    struct Case {
        const char* what;
        void (*replace)(SymbolDatabase&);
    };
    const Case cases[] = {
        {"another Lua file stored",
         [](SymbolDatabase& db) {
             std::lock_guard<CriticalSection> guard(db.databaseLock);
             std::vector<LuaSymbol*> g{root("/p/other.lua")};
             std::vector<LuaSymbol*> t{root("")};
             child(g[0], "g_count", S::TYPE_INTEGER, S::SYMBOL_GLOBAL)->position = 0;
             db.storeFileSymbols(g, t);
         }},
        {"an XML document read", [](SymbolDatabase& db) { db.updateXmlFile("/p/level.xml", "<Level name=\"a\"/>"); }},
        {"a schema read",
         [](SymbolDatabase& db) {
             db.loadSchema("/p/level.xsd",
                           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Level\"/>"
                           "</xs:schema>");
         }},
        {"the binding reloaded", [](SymbolDatabase& db) { db.loadScriptBinding("/p/no-binding.xml"); }},
    };
    for (const Case& c : cases) {
        SymbolDatabase db;
        {
            // Car:drive(speed) at 10 to 110 with the local distance.
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            LuaSymbol* globals = root("/p/car.lua");
            LuaSymbol* car = child(globals, "Car", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
            LuaSymbol* drive = child(car, "drive", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
            drive->position = 10;
            drive->length = 100;
            child(drive, "speed", S::TYPE_FLOAT, S::SYMBOL_LOCAL | S::SYMBOL_PARAMETER)->position = 25;
            child(drive, "distance", S::TYPE_FLOAT, S::SYMBOL_LOCAL)->position = 40;
            std::vector<LuaSymbol*> g{globals};
            std::vector<LuaSymbol*> t{root("")};
            db.storeFileSymbols(g, t);
        }
        RecordingTarget outline;
        db.setNotifyWindow(&outline);
        db.requestDocumentSymbols("/p/car.lua", 50);
        waitForEmptyQueue(db);
        c.replace(db);
        waitForEmptyQueue(db);
        RecordingTarget popup;
        SymbolPath everything;  // Ctrl+Space inside the method
        everything.parts.push_back({"", 0});
        everything.position = 50;
        (void)db.requestCompletion(everything, &popup);
        waitForEmptyQueue(db);
        std::set<std::string> names;
        ASSERT_EQ(popup.count(), 1u) << c.what;
        auto event = popup.take(0);
        for (const CompletionItem& item : static_cast<AutocompleteFinishedEvent&>(*event).items)
            names.insert(item.text);
        for (const char* expected : {"speed", "distance", "self"})
            EXPECT_EQ(names.count(expected), 1u) << c.what << ": " << expected;
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        EXPECT_EQ(db.currentDocumentPath, "/p/car.lua") << c.what;
        db.setNotifyWindow(nullptr);
    }
}
