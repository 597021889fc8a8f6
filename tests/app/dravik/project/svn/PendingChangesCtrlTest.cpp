// The pending-changes panel fed by the real client: svn, a repository made for each test, two
// working copies, and a TortoiseProc that records its argument vector one argument per line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <fstream>
#include <memory>
#include <filesystem>
#include <functional>
#include <set>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/project/ui/PendingChangesCtrl.h"
#include "support/PumpUntil.h"
#include "support/RunProgram.h"
#include "support/Screenshot.h"
#include "support/StandInPrograms.h"
#include "support/SvnRepository.h"
#include "support/TempDir.h"
#include "support/TreeItems.h"

namespace {
using TestSupport::findItem;
using TestSupport::makeSvnRepository;
using TestSupport::svn;
using TestSupport::writeProgram;

// One line per item, depth-first: indentation, label, image, expanded mark for groups.
std::string describe(wxTreeCtrl* tree, const wxTreeItemId& parent, int depth = 0) {
    std::string text;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
         item = tree->GetNextChild(parent, cookie)) {
        text += std::string(size_t(depth) * 2, ' ') + tree->GetItemText(item).utf8_string() + " " +
                std::to_string(tree->GetItemImage(item)) + (tree->IsExpanded(item) ? " +" : "") + "\n";
        text += describe(tree, item, depth + 1);
    }
    return text;
}

class PendingChangesCtrlTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<ScopedEnv> home;
    std::string wc, wc2;
    std::vector<std::unique_ptr<SvnPendingChangesEvent>> received;
    wxEvtHandler listener;
    wxFrame* frame = nullptr;
    PendingChangesCtrl* panel = nullptr;
    int validations = 0;

    void SetUp() override {
        dir.mkdir("home");
        home = std::make_unique<ScopedEnv>("HOME", (dir / "home").c_str());
        dir.mkdir("tsvn/bin");
        // The real svn, and a TortoiseProc that writes each argument on a line of a file of its own.
        ASSERT_EQ(symlink(svnProgram().c_str(), (dir / "tsvn/bin/svn").c_str()), 0);
        writeProgram(dir / "tsvn/bin/TortoiseProc",
                     "#!/bin/sh\nn=$$\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + dir / "run." +
                         "'$n.tmp\nmv '" + dir / "run." + "'$n.tmp '" + dir / "run." + "'$n\n");
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* name : {"scripts/a.lua", "scripts/b.lua", "scripts/c.lua", "scripts/q\"x.lua", "other/z.lua"})
            files.emplace_back(name, "first\n");
        makeSvnRepository(dir, files);
        wc = dir / "wc";
        wc2 = dir / "wc2";
        listener.Bind(EVT_SVN_PATHS_VALIDATED, [this](wxCommandEvent&) { ++validations; });
        listener.Bind(EVT_SVN_PENDING_CHANGES, [this](wxCommandEvent& e) {
            if (auto* changes = dynamic_cast<SvnPendingChangesEvent*>(&e))
                received.emplace_back(static_cast<SvnPendingChangesEvent*>(changes->Clone()));
        });
    }

    void TearDown() override {
        if (frame) frame->Destroy();
        TestSupport::pumpEvents();
    }

    static std::string svnProgram() {
        std::string output;
        testsupport::runProgram({"sh", "-c", "command -v svn"}, output);
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        return output;
    }

    void makePanel(SvnClient& client) {
        frame = new wxFrame(nullptr, wxID_ANY, "Pending Changes", wxDefaultPosition, wxSize(360, 420));
        panel = new PendingChangesCtrl(frame, &client);
        frame->Show();
        TestSupport::pumpEvents();
    }

    // Runs a command on the client and hands its result to the panel, as the frame does.
    void deliver(const std::function<void()>& request) {
        const size_t before = received.size();
        request();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return received.size() > before; }));
        panel->SetPendingChanges(*received.back());
    }

    void validate(SvnClient& client, const std::vector<std::string>& roots) {
        validations = 0;
        client.queueCommand(SvnCommand::ValidatePaths, roots);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return validations == 1; }));
    }

    // The recorded TortoiseProc runs, each its argument list joined by '\n', sorted.
    std::multiset<std::string> tortoiseRuns() {
        std::multiset<std::string> runs;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("run.", 0) == 0 && name.find(".tmp") == std::string::npos) runs.insert(dir.read(name));
        }
        return runs;
    }

    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        panel->GetEventHandler()->ProcessEvent(event);
    }

    void select(const std::vector<std::string>& labels) {
        wxTreeCtrl* tree = panel->GetTree();
        tree->UnselectAll();
        for (const std::string& label : labels) {
            wxTreeItemId item = findItem(tree, tree->GetRootItem(), label);
            ASSERT_TRUE(item.IsOk()) << label;
            tree->SelectItem(item, true);
        }
    }
};

}  // namespace

TEST_F(PendingChangesCtrlTest, GroupsByFolderAcrossWorkingCopiesAndRefreshesOneFile) {
    for (const char* name : {"wc/scripts/a.lua", "wc/scripts/b.lua", "wc/scripts/c.lua", "wc2/scripts/a.lua"})
        dir.write(name, "changed\n");
    dir.write("wc/new.lua", "new\n");
    svn({"svn", "add", "-q", wc + "/new.lua"});
    SvnClient client(dir / "tsvn");
    ASSERT_TRUE(client.isAvailable());
    client.addListener(&listener);
    makePanel(client);
    EXPECT_EQ(panel->GetNotice(), nullptr);
    validate(client, {wc, wc2});
    deliver([&] { client.refreshPendingChanges(); });

    // svn itself lists the same changes.
    const std::string status = svn({"svn", "status", wc, wc2});
    for (const std::string& line :
         {"M       " + wc + "/scripts/a.lua", "M       " + wc + "/scripts/b.lua", "M       " + wc + "/scripts/c.lua",
          "A       " + wc + "/new.lua", "M       " + wc2 + "/scripts/a.lua"})
        EXPECT_NE(status.find(line), std::string::npos) << line << "\n" << status;
    // In svn's order: the added file at the top with the green plus; one group for "scripts" of
    // both working copies, expanded, with the folder picture, and pencils under it.
    wxTreeCtrl* tree = panel->GetTree();
    EXPECT_EQ(describe(tree, tree->GetRootItem()),
              "new.lua 0\n"
              "/scripts 7 +\n"
              "  a.lua 1\n"
              "  b.lua 1\n"
              "  c.lua 1\n"
              "  a.lua 1\n");
    TestSupport::screenshotOf(frame, "pending-changes.png");

    // A file made clean again leaves; its group stays while it holds others.
    svn({"svn", "revert", "-q", wc + "/scripts/b.lua"});
    deliver([&] { client.refreshFileStatus(wc + "/scripts/b.lua"); });
    EXPECT_EQ(describe(tree, tree->GetRootItem()),
              "new.lua 0\n"
              "/scripts 7 +\n"
              "  a.lua 1\n"
              "  c.lua 1\n"
              "  a.lua 1\n");

    // A file that becomes modified gets its group; when it is clean again the group goes with it.
    dir.write("wc/other/z.lua", "changed\n");
    deliver([&] { client.refreshFileStatus(wc + "/other/z.lua"); });
    EXPECT_NE(describe(tree, tree->GetRootItem()).find("/other 7 +\n  z.lua 1\n"), std::string::npos)
        << describe(tree, tree->GetRootItem());
    svn({"svn", "revert", "-q", wc + "/other/z.lua"});
    deliver([&] { client.refreshFileStatus(wc + "/other/z.lua"); });
    EXPECT_EQ(describe(tree, tree->GetRootItem()).find("other"), std::string::npos);

    // A full refresh after everything is committed empties the list.
    svn({"svn", "commit", "-q", "-m", "second", wc});
    svn({"svn", "revert", "-q", wc2 + "/scripts/a.lua"});
    deliver([&] { client.refreshPendingChanges(); });
    EXPECT_EQ(describe(tree, tree->GetRootItem()), "");
}

TEST_F(PendingChangesCtrlTest, ListCommandsReachTortoiseProcWithWholePaths) {
    dir.write("wc/scripts/q\"x.lua", "changed\n");
    dir.write("wc/scripts/a.lua", "changed\n");
    SvnClient client(dir / "tsvn");
    client.addListener(&listener);
    makePanel(client);
    validate(client, {wc});
    deliver([&] { client.refreshPendingChanges(); });

    // Two items: no Diff or Blame on the menu.
    select({"a.lua", "q\"x.lua"});
    auto menu = panel->BuildContextMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&Commit");
    EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabel(), "&Update");
    EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel(), "&Revert");

    // One item: Diff and Blame too; Diff starts one TortoiseProc whose path is one argument.
    select({"q\"x.lua"});
    menu = panel->BuildContextMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 5u);
    EXPECT_EQ(menu->FindItemByPosition(3)->GetItemLabel(), "&Diff");
    EXPECT_EQ(menu->FindItemByPosition(4)->GetItemLabel(), "&Blame");
    command(ID_PENDING_DIFF);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tortoiseRuns().size() == 1; }));
    EXPECT_EQ(*tortoiseRuns().begin(), "/command:diff\n/path:" + wc + "/scripts/q\"x.lua\n");
    command(ID_PENDING_BLAME);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tortoiseRuns().size() == 2; }));
    EXPECT_EQ(tortoiseRuns().count("/command:blame\n/path:" + wc + "/scripts/q\"x.lua\n/line:0\n"), 1u);

    // The folder item stands for the folder in its working copy.
    bool committed = false;
    listener.Bind(EVT_SVN_COMMIT_DONE, [&](wxCommandEvent&) { committed = true; });
    select({"/scripts"});
    command(ID_PENDING_COMMIT);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return committed; }));
    EXPECT_EQ(tortoiseRuns().count("/command:commit\n/path:" + wc + "/scripts\n"), 1u);

    // Commit All: every validated root.
    committed = false;
    command(ID_PENDING_COMMIT_ALL);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return committed; }));
    EXPECT_EQ(tortoiseRuns().count("/command:commit\n/path:" + wc + "\n"), 1u);
}

TEST_F(PendingChangesCtrlTest, WithoutTortoiseSvnTheNoticeShowsAndCommandsDoNothing) {
    SvnClient client(dir / "nowhere");
    ASSERT_FALSE(client.isAvailable());
    makePanel(client);
    ASSERT_NE(panel->GetNotice(), nullptr);
    EXPECT_EQ(panel->GetNotice()->GetLabel(), "Tortoise SVN not detected on local machine.");
    EXPECT_EQ(panel->GetNotice()->GetParent(), panel->GetTree());
    EXPECT_EQ(panel->GetNotice()->GetPosition(), wxPoint(0, 0));
    for (int id : {ID_PENDING_REFRESH, ID_PENDING_COMMIT_ALL, ID_PENDING_UPDATE_ALL}) command(id);
    TestSupport::pumpEvents();
    EXPECT_TRUE(tortoiseRuns().empty());
    TestSupport::screenshotOf(frame, "pending-changes-notice.png");
}
