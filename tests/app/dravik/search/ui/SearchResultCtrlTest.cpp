// The results view in a real top-level window under the virtual display: its document, styles
// and markers as the styled-text control holds them, folding, the context menu's commands, and
// the places a hit sends.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "app/dravik/search/ui/SearchResultCtrl.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"

namespace {

SearchMatch hit(const std::string& path, int line, const std::string& lineText, int column, int length) {
    SearchMatch m;
    m.path = path;
    m.line = line;
    m.lineText = lineText;
    m.column = column;
    m.length = length;
    m.matchedText = lineText.substr(size_t(column), size_t(length));
    return m;
}

class SearchResultCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new wxFrame(nullptr, wxID_ANY, "results", wxPoint(20, 20), wxSize(900, 500));
        view = new SearchResultCtrl(window);
        window->Bind(EVT_GO_TO_FILE_LOCATION, [this](GoToFileLocationEvent& event) { sent.push_back(event); });
        // Anything that reaches the window as a menu command escaped the view.
        window->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { escapedMenuIds.push_back(event.GetId()); });
        window->Show();
        TestSupport::pumpEvents();
    }
    void TearDown() override {
        window->Destroy();
        TestSupport::pumpEvents();
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int line = 0; line < view->GetLineCount(); ++line) {
            const wxCharBuffer raw = view->GetLineRaw(line);
            std::string text(raw.data(), raw.length());
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            out.push_back(text);
        }
        return out;
    }
    int markers(int line) const { return view->MarkerGet(line) & 3; }
    int lineOf(const std::string& text) const {
        const std::vector<std::string> all = lines();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == text) return int(i);
        return -1;
    }
    int styleAt(int line, int column) const { return view->GetStyleAt(view->PositionFromLine(line) + column); }
    void marginClick(int line) {
        wxStyledTextEvent click(wxEVT_STC_MARGINCLICK, view->GetId());
        click.SetPosition(view->PositionFromLine(line));
        click.SetMargin(1);
        click.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(click);
    }
    // A double click at x on the line: the first click of a pair has put the caret there.
    void doubleClick(int line, int x = 100) {
        view->SetEmptySelection(view->PositionFromLine(line) + 2);
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.m_x = x;
        click.m_y = view->PointFromPosition(view->PositionFromLine(line)).y + 2;
        click.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(click);
    }
    void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }

    wxFrame* window = nullptr;
    SearchResultCtrl* view = nullptr;
    std::vector<GoToFileLocationEvent> sent;
    std::vector<int> escapedMenuIds;
};

}  // namespace

TEST_F(SearchResultCtrlTest, NewestSearchOnTopSortedStyledAndMarked) {
    const std::string b = "C:/b.lua", a = "C:/a.lua";
    view->ShowResults({hit(b, 3, "local foo = 1", 6, 3), hit(a, 7, "foo()", 0, 3), hit(a, 2, "  x.foo = 2", 4, 3)},
                      "foo");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Search \"foo\" (3 hits in 2 files)", "  C:/a.lua (2 hits)",
                                                 "    [2]:   x.foo = 2", "    [7]: foo()", "  C:/b.lua (1 hits)",
                                                 "    [3]: local foo = 1", ""}));
    EXPECT_EQ(styleAt(0, 0), SearchResultCtrl::StyleFirstSearch);
    EXPECT_EQ(styleAt(1, 0), SearchResultCtrl::StyleFile);
    EXPECT_EQ(styleAt(1, 18), SearchResultCtrl::StyleFile) << "up to the start of the next line";
    // In a hit line only the matched text is styled.
    const int prefix = int(std::string("    [2]: ").size());
    EXPECT_EQ(styleAt(2, prefix + 3), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(styleAt(2, prefix + 4 + i), SearchResultCtrl::StyleMatch) << i;
    EXPECT_EQ(styleAt(2, prefix + 7), 0);
    EXPECT_EQ(styleAt(5, prefix + 6), SearchResultCtrl::StyleMatch);
    for (int line : {0, 1, 4}) EXPECT_EQ(markers(line), 1 << SearchResultCtrl::MarkerUnfolded) << line;
    for (int line : {2, 3, 5}) EXPECT_EQ(markers(line), 0) << line;

    // A second search goes on top; the first is folded to its header, plus-marked, style 39.
    view->ShowResults({hit(a, 4, "bar", 0, 3)}, "bar");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Search \"bar\" (1 hits in 1 files)", "  C:/a.lua (1 hits)",
                                                 "    [4]: bar", "Search \"foo\" (3 hits in 2 files)", ""}));
    EXPECT_EQ(styleAt(0, 0), SearchResultCtrl::StyleFirstSearch);
    EXPECT_EQ(markers(0), 1 << SearchResultCtrl::MarkerUnfolded);
    EXPECT_EQ(styleAt(3, 0), SearchResultCtrl::StyleSearch);
    EXPECT_EQ(markers(3), 1 << SearchResultCtrl::MarkerFolded);

    // A search without hits still has its header.
    view->ShowResults({}, "nothing");
    EXPECT_EQ(lines().front(), "Search \"nothing\" (0 hits in 0 files)");
    EXPECT_EQ(view->GetLineCount(), 4);

    // The screen shows the colours of the two header styles: the top one light, the older darker.
    view->ShowResults({hit(a, 4, "bar", 0, 3)}, "bar");
    const wxImage shot = TestSupport::screenshotOf(view, "search-results-view.png");
    ASSERT_TRUE(shot.IsOk());
    auto rowHas = [&](int line, unsigned char r, unsigned char g, unsigned char bl) {
        const int y = view->PointFromPosition(view->PositionFromLine(line)).y + view->TextHeight(line) / 2;
        for (int x = 0; x < shot.GetWidth(); ++x)
            if (shot.GetRed(x, y) == r && shot.GetGreen(x, y) == g && shot.GetBlue(x, y) == bl) return true;
        return false;
    };
    EXPECT_TRUE(rowHas(0, 232, 232, 255));
    EXPECT_TRUE(rowHas(1, 213, 255, 213));
    EXPECT_TRUE(rowHas(3, 187, 187, 255));
}

TEST_F(SearchResultCtrlTest, FoldingByMarginAndDoubleClickAndTheMenuCommands) {
    view->ShowResults(
        {hit("/p/one.lua", 1, "x = 1", 0, 1), hit("/p/one.lua", 5, "x = 2", 0, 1), hit("/p/two.lua", 9, "y = x", 4, 1)},
        "x");
    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 7u);

    // A margin click on a file folds it: its hits go, the marker turns to plus.
    marginClick(1);
    EXPECT_EQ(lines(), (std::vector<std::string>{all[0], all[1], all[4], all[5], ""}));
    EXPECT_EQ(markers(1), 1 << SearchResultCtrl::MarkerFolded);
    EXPECT_EQ(markers(2), 1 << SearchResultCtrl::MarkerUnfolded);
    // A margin click on a hit line does nothing.
    marginClick(3);
    EXPECT_EQ(lines().size(), 5u);
    EXPECT_TRUE(sent.empty());
    // And again: unfolded, with the matched text styled.
    marginClick(1);
    EXPECT_EQ(lines(), all);
    EXPECT_EQ(markers(1), 1 << SearchResultCtrl::MarkerUnfolded);
    EXPECT_EQ(styleAt(2, 9), SearchResultCtrl::StyleMatch);
    EXPECT_EQ(markers(4), 1 << SearchResultCtrl::MarkerUnfolded);

    // A double click on the search header folds the whole search; within margin 1 it is ignored.
    doubleClick(0, view->GetMarginWidth(1));
    EXPECT_EQ(lines(), all);
    doubleClick(0);
    EXPECT_EQ(lines(), (std::vector<std::string>{all[0], ""}));
    EXPECT_EQ(markers(0), 1 << SearchResultCtrl::MarkerFolded);
    // A click on the empty last line finds no node.
    marginClick(1);
    EXPECT_EQ(lines().size(), 2u);
    doubleClick(0);
    EXPECT_EQ(lines(), all);

    // The context menu's commands, handled by the view alone.
    std::unique_ptr<wxMenu> context(SearchResultCtrl::CreateContextMenu());
    ASSERT_EQ(context->GetMenuItemCount(), 3u);
    const std::vector<std::pair<int, std::string>> items = {{ID_SEARCH_RESULTS_EXPAND_ALL, "Expand All"},
                                                            {ID_SEARCH_RESULTS_COLLAPSE_ALL, "Collapse All"},
                                                            {ID_SEARCH_RESULTS_CLEAR_ALL, "Clear All"}};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(context->FindItemByPosition(i)->GetId(), items[i].first);
        EXPECT_EQ(context->FindItemByPosition(i)->GetItemLabelText(), items[i].second);
    }
    EXPECT_EQ(items[0].first, 6067);
    EXPECT_EQ(items[2].first, 6069);

    view->ShowResults({hit("/p/one.lua", 3, "zz", 0, 2)}, "zz");
    menu(ID_SEARCH_RESULTS_COLLAPSE_ALL);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Search \"zz\" (1 hits in 1 files)", all[0], ""}));
    EXPECT_EQ(markers(0), 1 << SearchResultCtrl::MarkerFolded);
    // Unfolding the older search after Collapse All shows its files folded; a file then its hits.
    marginClick(1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Search \"zz\" (1 hits in 1 files)", all[0], all[1], all[4], ""}));
    marginClick(2);
    EXPECT_EQ(lines()[3], all[2]);
    EXPECT_EQ(styleAt(3, 9), SearchResultCtrl::StyleMatch);

    menu(ID_SEARCH_RESULTS_EXPAND_ALL);
    EXPECT_EQ(lines().size(), 3u + all.size());
    for (int line = 0; line < view->GetLineCount(); ++line) {
        EXPECT_NE(markers(line), 1 << SearchResultCtrl::MarkerFolded) << line;
    }
    EXPECT_EQ(styleAt(0, 0), SearchResultCtrl::StyleFirstSearch);

    menu(ID_SEARCH_RESULTS_CLEAR_ALL);
    EXPECT_EQ(view->GetLength(), 0);
    EXPECT_TRUE(view->GetRoot().children.empty());
    EXPECT_EQ(view->MarkerNext(0, 3), -1);
    EXPECT_TRUE(escapedMenuIds.empty()) << "the view's menu ids never reach the window above it";
}

TEST_F(SearchResultCtrlTest, HitsSendTheirFileAndLineCountedFromZero) {
    // A path far longer than the 255 bytes a file line keeps, and one with a '(' in a folder name.
    std::string deep = "/work/";
    while (deep.size() < 300) deep += "a-rather-long-folder-name/";
    deep += "deep (1).lua";
    const std::string x86 = "/c/Program Files (x86)/game/a.lua";
    view->ShowResults({hit(deep, 12, "target", 0, 6), hit(x86, 1, "target", 0, 6), hit(x86, 0, "", 0, 1)}, "target");
    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[1], "  " + x86 + " (2 hits)");
    EXPECT_EQ(all[2], "    [0]: ") << "a match on a line end: line 0, no line text";
    EXPECT_EQ(all[3], "    [1]: target");
    EXPECT_EQ(all[4], ("  " + deep).substr(0, 255)) << "the file line is cut";

    struct Case {
        int line;
        std::string file;
        int value;
    };
    for (const Case& c : {Case{2, x86, 0}, Case{3, x86, 0}, Case{5, deep, 11}}) {
        sent.clear();
        doubleClick(c.line);
        ASSERT_EQ(sent.size(), 1u) << c.line;
        EXPECT_EQ(sent[0].file, c.file) << c.line;
        EXPECT_EQ(sent[0].value, c.value) << c.line;
        EXPECT_TRUE(sent[0].isLine);
        EXPECT_EQ(sent[0].GetId(), 0);
    }
    // Header and file lines send nothing.
    sent.clear();
    doubleClick(0);
    doubleClick(0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(SearchResultCtrlTest, EveryNodeIsOneLineCutAtItsBuffer) {
    const std::string text(300, 'q');
    view->ShowResults({}, text);
    EXPECT_EQ(lines()[0], ("Search \"" + text).substr(0, 255));
    // A character the cut would split is dropped whole.
    view->ShowResults({}, std::string(246, 'q') + "\xC3\xA9");  // 8 + 246 = 254 bytes, then a 2-byte letter
    EXPECT_EQ(lines()[0], "Search \"" + std::string(246, 'q'));

    // Line breaks of an Extended search text or of a file name are shown escaped, and a carriage
    // return inside a hit's line as a blank, so every node keeps exactly one line.
    view->ShowResults({hit("/p/odd\nname.lua", 2, "a\rb\r", 1, 2), hit("/p/z.lua", 1, "b", 0, 1)}, "\rb");
    const std::vector<std::string> shown = lines();
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 6),
              (std::vector<std::string>{"Search \"\\rb\" (2 hits in 2 files)", "  /p/odd\\nname.lua (1 hits)",
                                        "    [2]: a b ", "  /p/z.lua (1 hits)", "    [1]: b",
                                        "Search \"" + std::string(246, 'q')}));
    EXPECT_EQ(styleAt(2, 10), SearchResultCtrl::StyleMatch);
    EXPECT_EQ(styleAt(2, 11), SearchResultCtrl::StyleMatch);
    sent.clear();
    doubleClick(4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].file, "/p/z.lua");
}
