/*
 * Runs one real search over a temporary directory and pumps pending events by hand until the
 * finish handler stores a request id, which is then used to fetch the matches from the engine.
 */
#include <gtest/gtest.h>

#include <wx/app.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/dravik/search/ui/SearchEvents.h"

// The engine's announcements reach a window's handler as the program's events, through the
// event loop, from the worker thread.
TEST(SearchEvents, WorkerResultsArriveAsEventsOnTheUiThread) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("dravik_search_ui_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.lua") << "hello there\nhello\n";

    wxEvtHandler window;
    std::vector<float> progress;
    // Negative means not finished yet; the wait loop below ends once a handler stores an id of
    // zero or more.
    int finishedId = -1;
    std::thread::id handlerThread;
    window.Bind(EVT_SEARCH_PROGRESS, [&](SearchProgressEvent& e) { progress.push_back(e.progress); });
    window.Bind(EVT_SEARCH_FINISHED, [&](SearchFinishedEvent& e) {
        finishedId = e.requestId;
        handlerThread = std::this_thread::get_id();
    });
    // Declared before the engine, so it is destroyed after it.
    SearchEventQueue queue(&window);
    SearchEngine engine;
    engine.setRoots(&queue, {dir.string() + "/"});
    SearchParameters p;
    p.scope = EntireProject;
    p.operation = FindInFiles;
    p.fileKinds = Lua;
    p.findText = "hello";
    engine.startSearch(p);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Queued handlers run inside ProcessPendingEvents on this thread, so the captured locals need
    // no lock; the deadline turns a lost event into a failure instead of a hang.
    while (finishedId < 0 && std::chrono::steady_clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(finishedId, 0);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    SearchParameters out;
    std::vector<SearchMatch> matches;
    ASSERT_TRUE(engine.takeResults(finishedId, out, matches));
    EXPECT_EQ(matches.size(), 2u);
    EXPECT_EQ(out.findText, "hello");
    engine.dropRequestsFor(&queue);
    fs::remove_all(dir);
}
