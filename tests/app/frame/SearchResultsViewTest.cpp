// The "Find Results" page of the real frame, fed with the real search engine's results on a real
// folder; hits are opened by real double clicks and land in the real editor notebook.
#include "FrameTestSupport.h"

#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/search/ui/SearchResultCtrl.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"

#include <wx/uiaction.h>

#include <filesystem>
#include <mutex>

namespace {

// The finished ids the engine announces (from its worker thread).
class FinishedIds : public ISearchReplyHandler {
public:
    void queueProgress(float) override {}
    void queueFinished(int id) override {
        // The engine calls this on its own thread while the test thread polls count(), so every
        // access to ids takes the lock.
        std::lock_guard<std::mutex> g(lock);
        ids.push_back(id);
    }
    void queueFindFilesFinished(int) override {}
    size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return ids.size();
    }
    int last() {
        // Needs at least one id, since back() on an empty vector is undefined; findInFiles asks
        // only after waiting for count() to grow.
        std::lock_guard<std::mutex> g(lock);
        return ids.back();
    }

private:
    std::mutex lock;
    std::vector<int> ids;
};

class SearchResultsViewTest : public FrameFixture {
protected:
    // A find in files over the folder, as the find pane starts it.
    std::vector<SearchMatch> findInFiles(const std::string& text, SearchMode mode) {
        SearchParameters p;
        p.mode = mode;
        p.scope = EntireProject;
        p.operation = FindInFiles;
        p.fileKinds = Lua | Xml;
        p.findText = text;
        // The count is taken before the search starts. Taken afterwards, it could already include
        // a fast reply, and the wait for a larger count would run out.
        const size_t before = replies.count();
        engine.startSearch(p);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return replies.count() > before; }));
        SearchParameters taken;
        std::vector<SearchMatch> matches;
        EXPECT_TRUE(engine.takeResults(replies.last(), taken, matches));
        return matches;
    }
    // Returns the first line whose whole text equals text, or -1 if there is none. Text inside a
    // folded search is not found, because folding takes those lines out of the document.
    int lineOf(SearchResultCtrl* view, const std::string& text) {
        for (int line = 0; line < view->GetLineCount(); ++line) {
            // The raw line is the stored bytes with its line ending, which has to go before the
            // comparison.
            wxCharBuffer raw = view->GetLineRaw(line);
            std::string shown(raw.data(), raw.length());
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
            if (shown == text) return line;
        }
        return -1;
    }
    // Double clicks the line with the real pointer until the editor notebook shows the file (another
    // window may take the pointer for a moment).
    bool doubleClickUntilOpened(SearchResultCtrl* view, int line, const std::string& path) {
        wxUIActionSimulator sim;
        // With 20 clicks and up to 30 polls of 10 ms after each, a line that opens nothing costs
        // at least six seconds before false comes back.
        for (int attempt = 0; attempt < 20; ++attempt) {
            frame->Raise();
            // Keeps up to two lines visible above the target; max stops the first lines from
            // asking for a negative one.
            view->ScrollToLine(std::max(0, line - 2));
            pump();
            // PointFromPosition gives the top left of the line's first character. The offset moves
            // the point to the right and half a line down, so the click falls inside the line and
            // not on its edge.
            const wxPoint at =
                view->PointFromPosition(view->PositionFromLine(line)) +
                wxPoint(view->GetMarginWidth(0) + view->GetMarginWidth(1) + 40, view->TextHeight(line) / 2);
            sim.MouseMove(view->ClientToScreen(at));
            pump();
            sim.MouseDblClick();
            for (int i = 0; i < 30; ++i) {
                pump();
                // There is no current editor until a first file is open, hence the null check. The
                // path alone decides success; callers check the caret line themselves.
                TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
                if (editor && editor->GetPath() == path) return true;
                wxMilliSleep(10);
            }
        }
        return false;
    }

    SearchEngine engine;
    FinishedIds replies;
    AutoAnswerDialogs dialogs;  // counts every dialog the frame would show
};

}  // namespace

TEST_F(SearchResultsViewTest, EngineResultsNewestOnTopAndDoubleClicksOpenTheRightLine) {
    namespace fs = std::filesystem;
    // The loop adds 26 characters a turn to the 5 of "proj/". Twelve turns make deep 317
    // characters longer than root, so the file path passes 255 however short root is, while each
    // folder name stays short.
    const std::string project = root + "proj/";
    std::string deep = project;
    while (deep.size() < root.size() + 300) deep += "a-rather-long-folder-name/";
    const std::string deepFile = deep + "deep.lua";
    const std::string x86File = project + "Program Files (x86)/game/a.lua";
    const std::string zeroFile = project + "zero.lua";
    fs::create_directories(deep);
    fs::create_directories(project + "Program Files (x86)/game");
    writeFile(deepFile, "local a = 1\nlocal b = 2\nlocal c = 3\nprint(needle)\n");
    writeFile(x86File, "-- header\nlocal needle = true\nreturn needle\n");
    writeFile(zeroFile, "first\nlast\n");
    ASSERT_GT(deepFile.size(), 255u);
    openFrame();
    // The engine works on its own thread, so the files are written before it gets the folder, and
    // the first search waits until it is idle.
    engine.setRoots(&replies, {project});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isIdle(); }));

    SearchResultCtrl* view = frame->GetSearchResults();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(frame->GetToolPanel("Find Results"), view);
    command(ID_VIEW_FIND_RESULTS);

    // An Extended search for a line break followed by "last": the match starts on the '\n', line 0.
    const std::vector<SearchMatch> first = findInFiles("\\nlast", Extended);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].line, 0);
    // The engine got a backslash and an n to interpret; the view gets the real line feed and must
    // write it as an escape again to keep its heading on one line.
    view->ShowResults(first, "\nlast");
    // Then a plain one over the three files.
    const std::vector<SearchMatch> second = findInFiles("needle", Normal);
    // One hit in deep.lua and two in a.lua, which gives the "3 hits in 2 files" of the heading
    // below.
    ASSERT_EQ(second.size(), 3u);
    view->ShowResults(second, "needle");

    // Newest on top in the light header style with a minus marker, the older folded to its header.
    EXPECT_EQ(lineOf(view, "Search \"needle\" (3 hits in 2 files)"), 0);
    EXPECT_EQ(view->GetStyleAt(0), SearchResultCtrl::StyleFirstSearch);
    // MarkerGet returns one bit per marker. The mask keeps markers 0 and 1, so the comparison also
    // fails if both fold markers are set.
    EXPECT_EQ(view->MarkerGet(0) & 3, 1 << SearchResultCtrl::MarkerUnfolded);
    const int older = lineOf(view, "Search \"\\nlast\" (1 hits in 1 files)");
    // Only the empty line after the last line break follows the heading: a folded search's file
    // and hit lines are removed from the text, not merely hidden.
    EXPECT_EQ(older, view->GetLineCount() - 2);
    EXPECT_EQ(view->GetStyleAt(view->PositionFromLine(older)), SearchResultCtrl::StyleSearch);
    EXPECT_EQ(view->MarkerGet(older) & 3, 1 << SearchResultCtrl::MarkerFolded);
    const int x86Hit = lineOf(view, "    [2]: local needle = true");
    const int deepHit = lineOf(view, "    [4]: print(needle)");
    ASSERT_GT(x86Hit, 0);
    ASSERT_GT(deepHit, 0);
    TestSupport::screenshotOf(view, "search-results.png");

    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(doubleClickUntilOpened(view, deepHit, deepFile));
    EXPECT_EQ(notebook->currentEditor->GetCurrentLine(), 3);
    ASSERT_TRUE(doubleClickUntilOpened(view, x86Hit, x86File));
    EXPECT_EQ(notebook->currentEditor->GetCurrentLine(), 1);

    // The older search unfolded; its hit on line 0 opens the file's first line.
    command(ID_VIEW_FIND_RESULTS);
    // The position tells the view which heading was clicked. The line number in older still holds,
    // because nothing above it has changed since it was looked up.
    wxStyledTextEvent margin(wxEVT_STC_MARGINCLICK, view->GetId());
    margin.SetPosition(view->PositionFromLine(older));
    view->GetEventHandler()->ProcessEvent(margin);
    const int zeroHit = lineOf(view, "    [0]: ");
    // Unfolding puts the lines back: heading, file line, then the hit, two below the heading.
    ASSERT_EQ(zeroHit, older + 2);
    std::vector<int> sentLines;
    // Skip() passes the event on to the frame's own handler; without it the file would not open.
    frame->Bind(EVT_GO_TO_FILE_LOCATION, [&](GoToFileLocationEvent& event) {
        sentLines.push_back(event.value);
        event.Skip();
    });
    ASSERT_TRUE(doubleClickUntilOpened(view, zeroHit, zeroFile));
    EXPECT_EQ(notebook->currentEditor->GetCurrentLine(), 0);
    // Guards back(). More than one click may have been needed, so only the last line sent is
    // compared.
    ASSERT_FALSE(sentLines.empty());
    EXPECT_EQ(sentLines.back(), 0) << "a hit on line 0 goes to line 0, not -1";
}

TEST_F(SearchResultsViewTest, TheFrameNeverSeesTheViewsMenuIds) {
    openFrame();
    SearchResultCtrl* view = frame->GetSearchResults();
    // A match made by hand is enough here: no hit is opened, so a.lua need not exist.
    SearchMatch m;
    m.path = root + "a.lua";
    m.line = 3;
    m.lineText = "x = 1";
    m.length = 1;
    view->ShowResults({m}, "x");

    int frameSaw = 0;
    // Menu commands travel up from the view to its parents unless handled, so one the view let
    // through would be counted here. Skip() leaves the frame's own handlers working, so a dialog
    // they open is counted too.
    auto spy = [&](wxCommandEvent& event) {
        ++frameSaw;
        event.Skip();
    };
    frame->Bind(wxEVT_MENU, spy, ID_SEARCH_RESULTS_EXPAND_ALL, ID_SEARCH_RESULTS_CLEAR_ALL);
    // Opening the frame may already have shown dialogs, so only the difference counts.
    const int dialogsBefore = dialogs.shown;

    // The real context menu, chosen with the real keyboard: its last item, "Clear All" (the
    // frame's New Project has the same number).
    command(ID_VIEW_FIND_RESULTS);
    std::vector<std::string> labels;
    view->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        // A submenu has a parent; only the context menu itself is to be read and answered.
        if (!menu || menu->GetParent()) return;
        // The menu is only opening at this point and runs its own event loop. CallAfter sends the
        // keys from inside that loop, when the menu can take them. The pointer is captured by
        // value because this handler has returned by then.
        view->CallAfter([&, menu] {
            for (wxMenuItem* item : menu->GetMenuItems()) labels.push_back(item->GetItemLabelText().utf8_string());
            wxUIActionSimulator sim;
            // In a freshly opened menu, Up goes straight to the last item.
            sim.Char(WXK_UP);
            sim.Char(WXK_RETURN);
        });
    });
    frame->Raise();
    pump();
    const wxPoint inside = view->ClientToScreen(wxPoint(60, 10));
    wxUIActionSimulator().MouseMove(inside);
    pump();
    wxContextMenuEvent context(wxEVT_CONTEXT_MENU, view->GetId(), inside);
    context.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(context);
    pumpUntil([&] { return view->GetLength() == 0; }, std::chrono::milliseconds(3000));
    EXPECT_EQ(labels, (std::vector<std::string>{"Expand All", "Collapse All", "Clear All"}));
    EXPECT_EQ(view->GetLength(), 0) << "Clear All ran in the view";

    // The other two, as the menu sends them.
    view->ShowResults({m}, "x");
    for (int id : {ID_SEARCH_RESULTS_COLLAPSE_ALL, ID_SEARCH_RESULTS_EXPAND_ALL}) {
        wxCommandEvent item(wxEVT_MENU, id);
        item.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(item);
        pump();
    }
    // Heading, file line, hit and the empty last line. Collapsed, there would be two, so the count
    // shows that the expand took effect.
    EXPECT_EQ(view->GetLineCount(), 4);
    EXPECT_EQ(frameSaw, 0);
    EXPECT_EQ(dialogs.shown, dialogsBefore) << "no Save As or New Project dialog";
}

TEST_F(SearchResultsViewTest, HitsOfOneLineAreListedInTextOrder) {
    const std::string project = root + "proj/";
    std::filesystem::create_directories(project);
    writeFile(project + "score.lua", "local score = 0\nscore = score + 1\nprint(score)\n");
    openFrame();
    engine.setRoots(&replies, {project});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isIdle(); }));
    SearchResultCtrl* view = frame->GetSearchResults();
    ASSERT_NE(view, nullptr);
    command(ID_VIEW_FIND_RESULTS);
    const std::vector<SearchMatch> matches = findInFiles("score", Normal);
    ASSERT_EQ(matches.size(), 4u);
    view->ShowResults(matches, "score");

    // Each hit line with the column its highlighted match starts at, in the order shown.
    std::vector<std::pair<std::string, int>> shown;
    for (int line = 0; line < view->GetLineCount(); ++line) {
        wxCharBuffer raw = view->GetLineRaw(line);
        std::string text(raw.data(), raw.length());
        // Keeps the hit lines; headings and file lines do not start with four blanks and a
        // bracket.
        if (text.compare(0, 5, "    [") != 0) continue;
        const int start = view->PositionFromLine(line);
        int column = -1;
        for (int i = 0; i < int(text.size()); ++i)
            if (view->GetStyleAt(start + i) == SearchResultCtrl::StyleMatch) {
                // Turns the offset in the shown line into a column of the source line by dropping
                // the prefix, the colon and the blank. In "    [1]: local score = 0" the colon is
                // at 7 and the match at 15, which gives column 6. A column of -1 would mean
                // nothing is highlighted.
                column = i - int(text.find(':')) - 2;
                break;
            }
        shown.emplace_back(text.substr(0, text.find(':')), column);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{
                         {"    [1]", 6}, {"    [2]", 0}, {"    [2]", 8}, {"    [3]", 6}}));
    TestSupport::screenshotOf(view, "search-results-one-line.png");
}
