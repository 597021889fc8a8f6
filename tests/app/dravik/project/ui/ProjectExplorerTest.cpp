#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/srchctrl.h>
#include <wx/toolbar.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"
#include "support/TreeItems.h"
#include "support/WriteZip.h"

namespace {
using TestSupport::findItem;
using TestSupport::writeZip;

// The labels of the items that exist, depth-first, indented by level; "+" marks an expanded item.
void listItems(wxTreeCtrl* tree, const wxTreeItemId& parent, int depth, std::string& out) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
         item = tree->GetNextChild(parent, cookie)) {
        out += std::string(size_t(depth) * 2, ' ') + tree->GetItemText(item).utf8_string() +
               (tree->IsExpanded(item) ? "+" : "") + "\n";
        listItems(tree, item, depth + 1, out);
    }
}

std::string items(wxTreeCtrl* tree) {
    std::string out;
    if (tree->GetRootItem().IsOk()) listItems(tree, tree->GetRootItem(), 0, out);
    return out;
}

struct ExplorerFixture : ::testing::Test {
    void SetUp() override {
        dir.write("src/a.lua", "");
        dir.write("src/Main.lua", "");
        dir.write("src/shader.vsl", "");
        dir.write("src/notes.bin", "");
        dir.write("src/sub/x.xml", "");
        dir.write("src/sub/inner/deep.lua", "");
        dir.write("src/sub/inner/deeper/deepest.lua", "");
        ASSERT_TRUE(writeZip(dir / "src/pack.zip", {{"z/inzip.lua", "x"}}));
        frame = new wxFrame(nullptr, wxID_ANY, "explorer", wxPoint(20, 20), wxSize(320, 520));
        explorer = new ProjectExplorerCtrl(frame);
        tree = explorer->GetTree();
        frame->Bind(EVT_OPEN_FILE, [this](OpenFileEvent& e) { opened.push_back(e.path); });
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        TestSupport::pumpEvents();
    }

    void setRoots() {
        tree->SetRoots({dir / "src"});
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return findItem(tree, tree->GetRootItem(), "a.lua").IsOk(); }));
    }
    void typeFilter(const std::string& text) {
        explorer->GetSearchCtrl()->SetValue(text);  // a text event, as typing gives
        ASSERT_TRUE(
            TestSupport::pumpUntil([&] { return tree->GetFilterText() == wxString(text).Lower().utf8_string(); }));
    }

    TempDir dir;
    wxFrame* frame = nullptr;
    ProjectExplorerCtrl* explorer = nullptr;
    FilesTreeCtrl* tree = nullptr;
    std::vector<std::string> opened;
};
}  // namespace

TEST_F(ExplorerFixture, ShowsFoldersLazilyAndFiltersByName) {
    // Asked for before the first scan: selected once the tree is shown.
    tree->SelectFile(dir / "src/sub/x.xml");
    setRoots();
    // Unknown types are absent; a visible folder has items for its children and grandchildren
    // ("sub" was opened to select x.xml), no deeper.
    EXPECT_EQ(items(tree),
              "src+\n"
              "  pack.zip\n"
              "    z\n"
              "      inzip.lua\n"
              "  sub+\n"
              "    inner\n"
              "      deeper\n"
              "        deepest.lua\n"
              "      deep.lua\n"
              "    x.xml\n"
              "  Main.lua\n"
              "  a.lua\n"
              "  shader.vsl\n");
    ASSERT_TRUE(tree->GetSelection().IsOk());
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "x.xml");

    // "Main" filters as "main"; fewer than 100 matches open the way to each.
    typeFilter("DEEP");
    EXPECT_EQ(items(tree),
              "src+\n"
              "  sub+\n"
              "    inner+\n"
              "      deeper+\n"
              "        deepest.lua\n"
              "      deep.lua\n");
    TestSupport::screenshotOf(frame, "project-explorer-filtered.png");

    // A filter that empties an expanded subfolder, then cleared: the items under it went with it.
    typeFilter("zzz");
    EXPECT_EQ(items(tree), "");
    typeFilter("");
    EXPECT_NE(items(tree).find("deepest.lua"), std::string::npos);

    // Activating a file opens it; Enter in the search box opens the first match breadth-first.
    const wxTreeItemId a = findItem(tree, tree->GetRootItem(), "a.lua");
    wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, tree, a);
    tree->ProcessWindowEvent(activate);
    typeFilter("lua");
    wxCommandEvent enter(wxEVT_SEARCH, ID_EXPLORER_SEARCH);
    enter.SetEventObject(explorer->GetSearchCtrl());
    explorer->GetSearchCtrl()->ProcessWindowEvent(enter);
    typeFilter("inzip");
    explorer->GetSearchCtrl()->ProcessWindowEvent(enter);
    EXPECT_EQ(opened,
              (std::vector<std::string>{dir / "src/a.lua", dir / "src/Main.lua", dir / "src/pack/z/inzip.lua"}));
}

TEST_F(ExplorerFixture, FilterStateTextDrivesTheToolsAndTheTypeMask) {
    setRoots();
    struct Case {
        const char* state;
        const char* expected;  // GetFilterState afterwards
        bool vslShown, luaShown;
    };
    const Case cases[] = {
        {"", "111111111", true, true},
        {"111111110", "111111110", false, true},
        {"11111111", "111111110", false, true},  // another length keeps the filters
        {"1111111111", "111111110", false, true},
        {"11x111111", "110111111", true, false},  // anything but '1' clears
        {"000000000", "000000000", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        explorer->SetFilterState(c.state);
        EXPECT_EQ(explorer->GetFilterState(), c.expected);
        EXPECT_EQ(explorer->GetToolBar()->GetToolState(ID_EXPLORER_FILTER_VSL), c.vslShown);
        EXPECT_EQ(explorer->GetToolBar()->GetToolState(ID_EXPLORER_FILTER_LUA), c.luaShown);
        EXPECT_EQ(tree->GetTypeMask() & 1u, 1u);
        const std::string shown = items(tree);
        EXPECT_EQ(shown.find("shader.vsl") != std::string::npos, c.vslShown) << shown;
        EXPECT_EQ(shown.find("a.lua") != std::string::npos, c.luaShown) << shown;
        EXPECT_NE(shown.find("sub"), std::string::npos) << shown;  // folders stay without a name filter
    }

    // A tool click sets its bit.
    explorer->GetToolBar()->ToggleTool(ID_EXPLORER_FILTER_VSL, true);
    wxCommandEvent click(wxEVT_TOOL, ID_EXPLORER_FILTER_VSL);
    click.SetEventObject(explorer->GetToolBar());
    explorer->GetToolBar()->ProcessWindowEvent(click);
    EXPECT_EQ(explorer->GetFilterState(), "000000001");
    EXPECT_NE(items(tree).find("shader.vsl"), std::string::npos);
}

TEST_F(ExplorerFixture, ExpandAndCollapseChangeTheFlagOnlyWhileTheScannerCannotReadIt) {
    setRoots();
    const wxTreeItemId sub = findItem(tree, tree->GetRootItem(), "sub");
    ASSERT_TRUE(sub.IsOk());
    ASSERT_FALSE(tree->IsExpanded(sub));
    auto* data = static_cast<FilesTreeCtrl::FilesTreeItemData*>(tree->GetItemData(sub));
    ASSERT_NE(data, nullptr);
    FilesCacheNode* node = data->node;
    for (bool expand : {true, false}) {
        SCOPED_TRACE(expand);
        // Another thread holds the cache lock, as the scanner does while it copies the flags;
        // the flag it sees must not change under it.
        std::atomic<bool> locked{false}, seenChange{false};
        const bool before = node->expanded;
        std::thread holder([&] {
            std::lock_guard<CriticalSection> guard(tree->GetCacheLock());
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            seenChange = node->expanded != before;
        });
        while (!locked) std::this_thread::yield();
        if (expand)
            tree->Expand(sub);
        else
            tree->Collapse(sub);
        holder.join();
        EXPECT_FALSE(seenChange);
        EXPECT_EQ(node->expanded, expand);
        EXPECT_EQ(tree->IsExpanded(sub), expand);
    }
}

TEST_F(ExplorerFixture, ANewRootListStopsALongScanAndAFolderLoopEnds) {
    // The whole machine, with the system's own looping links, is being scanned when the project
    // changes: the new folders show at once.
    tree->SetRoots({"/"});
    for (int i = 0; i < 10; ++i) {
        TestSupport::pumpEvents();
        wxMilliSleep(20);
    }
    std::filesystem::create_directory_symlink(".", std::filesystem::path(dir / "src/a"));
    std::filesystem::create_directory_symlink(".", std::filesystem::path(dir / "src/b"));
    const auto start = std::chrono::steady_clock::now();
    tree->SetRoots({dir / "src"});
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return findItem(tree, tree->GetRootItem(), "a.lua").IsOk(); },
                                       std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(findItem(tree, tree->GetRootItem(), "a").IsOk());
    std::vector<FilesCacheNode*> chain;
    EXPECT_TRUE(tree->FindNodePath(dir / "src/sub/inner/deep.lua", chain));
    EXPECT_FALSE(tree->FindNodePath(dir / "src/a/a.lua", chain));
}
