// The log view: game lines in "Main Log" (bad bytes included), file pages opened through "+",
// reloaded by a real inotify watch after a burst of appends, closed, and source-line jumps.
#include "app/dravik/debugger/session/ui/ViewTestSupport.h"

#include <filesystem>
#include <fstream>

#include <wx/aui/auibook.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/TempDir.h"

using namespace ViewTest;

namespace {

class LogView : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        log = new DebuggerLogCtrl(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(log, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Bind(EVT_GO_TO_FILE_LOCATION, [this](GoToFileLocationEvent& e) {
            jumps.push_back(e.file + ":" + std::to_string(e.value) + (e.isLine ? "" : " (not a line)"));
        });
        pumpEvents();
    }
    wxAuiNotebook* book() { return log->GetNotebook(); }
    std::string pageLabel(int index) { return book()->GetPageText(size_t(index)).utf8_string(); }
    std::string selectedLabel() { return pageLabel(book()->GetSelection()); }
    std::string text(wxWindow* page) { return static_cast<wxTextCtrl*>(page)->GetValue().utf8_string(); }
    // The centre of a page's tab, on the screen.
    wxPoint tabCentre(wxWindow* page) {
        wxAuiTabCtrl* tabs = nullptr;
        int index = -1;
        EXPECT_TRUE(book()->FindTab(page, &tabs, &index));
        // The tab rectangles are laid out when the tab row paints.
        tabs->Refresh();
        tabs->Update();
        pumpEvents();
        const wxRect rect = tabs->GetPage(size_t(index)).rect;
        EXPECT_FALSE(rect.IsEmpty());
        return tabs->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    }
    void clickTab(wxWindow* page, wxMouseButton button = wxMOUSE_BTN_LEFT) {
        wxUIActionSimulator sim;
        sim.MouseMove(tabCentre(page));
        pumpEvents();
        sim.MouseClick(button);
        pumpEvents();
    }
    static void append(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }

    // The file-system watcher attaches to the running loop, as in the program.
    wxGUIEventLoop loop;
    wxEventLoopActivator active{&loop};
    DebuggerLogCtrl* log = nullptr;
    std::vector<std::string> jumps;
    TempDir dir;
};

TEST_F(LogView, MainLogShowsGameLinesBadBytesIncludedAndClearEmptiesOnlyIt) {
    EXPECT_EQ(pageLabel(0), "Main Log");
    EXPECT_EQ(pageLabel(1), "+");
    const std::string lines[] = {"[game] started\n", std::string("bad \xff byte\n"), "caf\xc3\xa9\n"};
    for (const std::string& line : lines) log->AppendText(line.data(), uint32_t(line.size()));
    EXPECT_EQ(text(log->GetMainLog()), "[game] started\nbad \xef\xbf\xbd byte\ncaf\xc3\xa9\n");
    // Exactly length bytes: the rest of the buffer is not shown.
    log->AppendText("tail-and-more", 4);
    EXPECT_EQ(text(log->GetMainLog()).substr(text(log->GetMainLog()).size() - 4), "tail");

    dir.write("other.txt", "file text\n");
    ASSERT_TRUE(log->OpenLogFile(wxString::FromUTF8(dir / "other.txt")));
    book()->SetSelection(0);
    wxCommandEvent clear(wxEVT_MENU, ID_LOG_CLEAR);
    log->GetEventHandler()->ProcessEvent(clear);
    EXPECT_EQ(text(log->GetMainLog()), "");
    EXPECT_EQ(text(book()->GetPage(1)), "file text\n");
}

TEST_F(LogView, SourceLinesJumpOnlyToFilesThatExist) {
    dir.write("scripts/main.lua", "-- main\n");
    const std::string main = dir / "scripts/main.lua";
    struct Case {
        std::string line;
        std::string jump;  // empty: nothing happens
    } cases[] = {
        {main + ":42: attempt to index a nil value", main + ":41"},
        {"Error in " + main + ":42", ""},   // the file part is the whole text before the colon
        {main + ": no line", main + ":0"},  // no digits: the first line, never -1
        {main + ":1", main + ":0"},
        {main + ":  7 spaced", main + ":6"},
        {main + ":3: x.lua:9", main + ":2"},  // only the first ".lua:" counts
        {dir / "scripts/missing.lua:5: gone", ""},
        {"plain text line", ""},
    };
    for (const Case& c : cases) {
        jumps.clear();
        log->GoToSourceOfLine(log->GetMainLog(), c.line);
        EXPECT_EQ(jumps, c.jump.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.jump}) << c.line;
    }

    // A real double-click on the second line of the main log.
    const std::string shown = "first line\n" + main + ":42: attempt to index a nil value\nlast\n";
    log->AppendText(shown.data(), uint32_t(shown.size()));
    pumpEvents();
    wxMilliSleep(300);  // the text view lays its lines out in idle time
    pumpEvents();
    jumps.clear();
    wxTextCtrl* mainLog = log->GetMainLog();
    const wxPoint second = mainLog->PositionToCoords(mainLog->XYToPosition(3, 1));
    const wxPoint third = mainLog->PositionToCoords(mainLog->XYToPosition(0, 2));
    ASSERT_NE(second, wxDefaultPosition);
    click(mainLog, wxPoint(second.x + 2, (second.y + third.y) / 2), true);
    EXPECT_EQ(jumps, std::vector<std::string>{main + ":41"});
}

TEST_F(LogView, PlusOpensPagesBeforeItselfAndIsNeverLeftSelected) {
    dir.write("logs/game.txt", "one\n");
    dir.write("logs/empty.txt", "");
    wxString next;
    log->SetFileChooser([&] { return next; });

    next = wxString::FromUTF8(dir / "logs/game.txt");
    clickTab(log->GetAddPage());
    ASSERT_EQ(book()->GetPageCount(), 3u);
    EXPECT_EQ(pageLabel(1), "game.txt");
    EXPECT_EQ(pageLabel(2), "+");
    EXPECT_EQ(selectedLabel(), "game.txt");

    // Cancelled and empty: no page, the selection stays.
    for (const wxString& chosen :
         {wxString(), wxString::FromUTF8(dir / "logs/empty.txt"), wxString::FromUTF8(dir / "logs/absent.txt")}) {
        next = chosen;
        clickTab(log->GetAddPage());
        EXPECT_EQ(book()->GetPageCount(), 3u) << chosen;
        EXPECT_EQ(selectedLabel(), "game.txt") << chosen;
    }

    // The same file again: a second page; one folder watched twice.
    next = wxString::FromUTF8(dir / "logs/game.txt");
    clickTab(log->GetAddPage());
    ASSERT_EQ(book()->GetPageCount(), 4u);
    EXPECT_EQ(book()->GetSelection(), 2);
    EXPECT_EQ(log->GetOpenFiles().size(), 2u);
    EXPECT_EQ(log->GetWatchedFolders().at(dir / "logs/"), 2);
    screenshot("log_view_pages");

    // Closing: "Main Log" and "+" refuse (middle click closes a tab), the last file page hands
    // the selection to the page before it.
    clickTab(log->GetMainLog(), wxMOUSE_BTN_MIDDLE);
    clickTab(log->GetAddPage(), wxMOUSE_BTN_MIDDLE);
    EXPECT_EQ(book()->GetPageCount(), 4u);
    clickTab(book()->GetPage(2), wxMOUSE_BTN_MIDDLE);
    ASSERT_EQ(book()->GetPageCount(), 3u);
    EXPECT_EQ(selectedLabel(), "game.txt");
    EXPECT_EQ(book()->GetSelection(), 1);
    EXPECT_EQ(log->GetWatchedFolders().at(dir / "logs/"), 1);
    clickTab(book()->GetPage(1), wxMOUSE_BTN_MIDDLE);
    ASSERT_EQ(book()->GetPageCount(), 2u);
    EXPECT_EQ(selectedLabel(), "Main Log");
    EXPECT_TRUE(log->GetWatchedFolders().empty());
    EXPECT_TRUE(log->GetOpenFiles().empty());
}

TEST_F(LogView, AppendedFileIsReloadedOnceAfterABurst) {
    dir.write("game.txt", "start\n");
    dir.write("unrelated.txt", "x\n");
    ASSERT_TRUE(log->OpenLogFile(wxString::FromUTF8(dir / "game.txt")));
    ASSERT_TRUE(log->OpenLogFile(wxString::FromUTF8(dir / "game.txt")));
    wxWindow* first = book()->GetPage(1);
    wxWindow* second = book()->GetPage(2);
    pumpEvents();

    for (int i = 0; i < 20; ++i) append(dir / "game.txt", "line " + std::to_string(i) + "\n");
    append(dir / "unrelated.txt", "y\n");
    ASSERT_TRUE(pumpUntil([&] { return log->GetReloadCount() > 0; }));
    // Settle: a late event of the burst would make a second reload.
    for (int i = 0; i < 30; ++i) {
        pumpEvents();
        wxMilliSleep(10);
    }
    EXPECT_EQ(log->GetReloadCount(), 1);
    // One change reloads one page of the file (the first in the view's page map), not both.
    const bool firstReloaded = text(first) != "start\n";
    wxWindow* reloaded = firstReloaded ? first : second;
    wxWindow* kept = firstReloaded ? second : first;
    EXPECT_EQ(text(reloaded).substr(0, 12), "start\nline 0");
    EXPECT_NE(text(reloaded).find("line 19\n"), std::string::npos);
    EXPECT_EQ(text(kept), "start\n");

    // A modification noticed when the file can no longer be opened closes that page and
    // releases its share of the folder's watch.
    book()->SetSelection(2);
    append(dir / "game.txt", "last\n");
    std::filesystem::remove(dir / "game.txt");
    ASSERT_TRUE(pumpUntil([&] { return book()->GetPageCount() == 3; }));
    EXPECT_EQ(book()->GetPage(1), kept);
    EXPECT_EQ(log->GetOpenFiles().size(), 1u);
    EXPECT_EQ(log->GetWatchedFolders().at(dir.path()), 1);
}

}  // namespace
