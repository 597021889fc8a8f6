// The frame's Subversion toolbar and results, driven in the real frame with the real client:
// svn (through a logging wrapper), a repository made for the run, a recording TortoiseProc.
#include "app/frame/FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/PendingChangesCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "support/RunProgram.h"
#include "support/Screenshot.h"
#include "support/StandInPrograms.h"
#include "support/SvnRepository.h"

#include <sys/stat.h>
#include <algorithm>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace {
using TestSupport::makeSvnRepository;
using TestSupport::svn;
using TestSupport::writeProgram;

// Answers message boxes with a chosen button and keeps their texts.
class AnswerMessageBoxes : public wxModalDialogHook {
public:
    AnswerMessageBoxes() { Register(); }
    ~AnswerMessageBoxes() override { Unregister(); }
    int answer = wxID_NO;
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override {
        // Only the version-control boxes are kept; others (the editor's questions) get No.
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box || (box->GetTitle() != "File locked" && box->GetTitle() != "Delete file?")) return wxID_NO;
        messages.push_back((box->GetTitle() + "|" + box->GetMessage()).utf8_string());
        return answer;
    }
    void Exit(wxDialog*) override {}
};

class FrameSvnTest : public FrameFixture {
protected:
    std::vector<std::unique_ptr<ScopedEnv>> env;
    std::string wc;
    int itemStatusCount = 0;
    std::vector<std::string> statusPaths;  // the paths of the status answers, in arrival order
    int validatedCount = 0;

    // Counts the client's answers as they reach the frame (its own handlers run after these).
    void watchSvnEvents() {
        frame->GetEventHandler()->Bind(EVT_SVN_ITEM_STATUS, [this](wxCommandEvent& e) {
            ++itemStatusCount;
            if (auto* status = dynamic_cast<SvnItemStatusEvent*>(&e)) statusPaths.push_back(status->path);
            e.Skip();
        });
        frame->GetEventHandler()->Bind(EVT_SVN_PATHS_VALIDATED, [this](wxCommandEvent& e) {
            ++validatedCount;
            e.Skip();
        });
    }
    // The working copy's roots, known to the client and handled by the frame: the frame asks
    // for the current page's status when it learns them, and that answer must not arrive late.
    void validateWorkingCopy() {
        const int before = validatedCount;
        SvnClient::instance().queueCommand(SvnCommand::ValidatePaths, {wc});
        ASSERT_TRUE(pumpUntil([&] { return validatedCount > before; }));
        ASSERT_TRUE(SvnClient::instance().isVersioned(wc + "/a.lua"));
    }
    // Waits for the answer about path to a query made after `answered` answers had arrived.
    bool statusAnswered(const std::string& path, size_t answered) {
        return pumpUntil([&] {
            return std::find(statusPaths.begin() + std::ptrdiff_t(answered), statusPaths.end(), path) !=
                   statusPaths.end();
        });
    }

    void SetUp() override {
        FrameFixture::SetUp();
        folder.mkdir("home");
        folder.mkdir("config/dravik");
        folder.mkdir("tsvn/bin");
        env.push_back(std::make_unique<ScopedEnv>("HOME", (folder / "home").c_str()));
        env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (folder / "config").c_str()));
        writeFile(folder / "config/dravik/system.ini", "TortoiseSVN.Directory = " + folder / "tsvn" + "\n");
        // Logs every command; answers a second late while the file "slow" exists.
        writeProgram(folder / "tsvn/bin/svn", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + folder / "svn.log" +
                                                  "'\necho >> '" + folder / "svn.log" + "'\n[ -e '" + folder / "slow" +
                                                  "' ] && sleep 1\nexec svn \"$@\"\n");
        writeProgram(folder / "tsvn/bin/TortoiseProc",
                     "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + folder / "tortoise.log" + "'\n");
        makeSvnRepository(folder, {{"a.lua", "a\n"}, {"b.lua", "b\n"}});
        wc = folder / "wc";
        svn({"svn", "lock", "-q", "--no-auth-cache", "--username", "bob", folder / "wc2/b.lua"});
        folder.write("wc/u.lua", "u\n");
    }

    // Shows the file's status as the editor notebook does when the file becomes current. The
    // answers come in the order asked: once this query's is in, no older one can follow.
    void showStatus(const std::string& path) {
        ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(path, 0));
        pump();
        const size_t answered = statusPaths.size();
        SvnClient::instance().queryItemStatus({path});
        ASSERT_TRUE(statusAnswered(path, answered));
        pump();
    }

    std::string enabledTools() {
        wxToolBar* bar = frame->GetSvnToolbar();
        std::string enabled;
        for (auto [id, name] : std::vector<std::pair<int, const char*>>{{ID_SVN_DIFF, "diff"},
                                                                        {ID_SVN_COMMIT, "commit"},
                                                                        {ID_SVN_BLAME, "blame"},
                                                                        {ID_SVN_LOG, "log"},
                                                                        {ID_SVN_REVERT, "revert"},
                                                                        {ID_SVN_UPDATE, "update"},
                                                                        {ID_SVN_DELETE, "delete"},
                                                                        {ID_SVN_LOCK, "lock"},
                                                                        {ID_SVN_ADD, "add"}})
            if (bar->IsEnabled() && bar->GetToolEnabled(id)) enabled += std::string(enabled.empty() ? "" : " ") + name;
        return enabled;
    }

    std::string mainLog() {
        auto* log = dynamic_cast<DebuggerLogCtrl*>(frame->GetLogView());
        return log ? log->GetMainLog()->GetValue().utf8_string() : "";
    }
};

}  // namespace

TEST_F(FrameSvnTest, ToolbarFollowsTheFileLockStateMachineAndDelete) {
    AnswerMessageBoxes boxes;
    openFrame();
    SvnClient& client = SvnClient::instance();
    ASSERT_TRUE(client.isAvailable());
    watchSvnEvents();
    EXPECT_FALSE(frame->GetSvnToolbar()->IsEnabled());
    validateWorkingCopy();

    // Opening a file of the working copy asks its status by itself; one outside turns the tools off.
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/a.lua", 0));
    ASSERT_TRUE(pumpUntil([&] { return itemStatusCount == 1 && frame->GetSvnToolbar()->IsEnabled(); }));
    folder.write("outside.lua", "x\n");
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(folder / "outside.lua", 0));
    pump();
    EXPECT_FALSE(frame->GetSvnToolbar()->IsEnabled());

    // A versioned, unchanged file: everything but commit, revert and add.
    showStatus(wc + "/a.lua");
    EXPECT_EQ(enabledTools(), "diff blame log update delete lock");
    TestSupport::screenshotOf(frame, "svn-toolbar-versioned.png");

    folder.write("wc/a.lua", "changed\n");
    showStatus(wc + "/a.lua");
    EXPECT_EQ(enabledTools(), "diff commit blame log revert update delete lock");

    showStatus(wc + "/u.lua");
    EXPECT_EQ(enabledTools(), "delete add");

    // Lock twice: a lock, then an unlock, each with its log line.
    showStatus(wc + "/a.lua");
    EXPECT_EQ(frame->GetLockOwner(), "");
    command(ID_SVN_LOCK);
    ASSERT_TRUE(pumpUntil([&] { return frame->GetLockOwner() == "_"; }));
    EXPECT_NE(mainLog().find("SVN lock for '" + wc + "/a.lua' successful.\n"), std::string::npos) << mainLog();
    command(ID_SVN_LOCK);
    ASSERT_TRUE(pumpUntil([&] { return frame->GetLockOwner().empty(); }));
    EXPECT_NE(mainLog().find("SVN unlock for '" + wc + "/a.lua' successful.\n"), std::string::npos) << mainLog();

    // bob's lock: named in the tooltip and a box, and nothing is queued.
    boxes.messages.clear();
    showStatus(wc + "/b.lua");
    EXPECT_EQ(frame->GetLockOwner(), "bob");
    wxString help = frame->GetSvnToolbar()->GetToolShortHelp(ID_SVN_LOCK);
    EXPECT_TRUE(help.StartsWith("File locked by bob \n")) << help;
    EXPECT_TRUE(help.EndsWith(".")) << help;
    std::remove((folder / "svn.log").c_str());
    command(ID_SVN_LOCK);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0], "File locked|File locked by bob.");
    showStatus(wc + "/b.lua");  // the queue is empty once this answer is in
    EXPECT_EQ(folder.read("svn.log").find("lock|"), std::string::npos) << folder.read("svn.log");

    // Delete: No keeps the file; Yes removes it through svn.
    showStatus(wc + "/u.lua");
    svn({"svn", "add", "-q", wc + "/u.lua"});
    svn({"svn", "commit", "-q", "-m", "u", wc + "/u.lua"});
    boxes.messages.clear();
    boxes.answer = wxID_NO;
    command(ID_SVN_DELETE);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0], "Delete file?|Do you really want to delete '" + wc + "/u.lua'?");
    showStatus(wc + "/u.lua");
    EXPECT_TRUE(folder.exists("wc/u.lua"));
    boxes.answer = wxID_YES;
    command(ID_SVN_DELETE);
    ASSERT_TRUE(pumpUntil([&] { return !folder.exists("wc/u.lua"); }));
    EXPECT_EQ(svn({"svn", "status", wc + "/u.lua"}), "D       " + wc + "/u.lua\n");

    // Commit and blame reach TortoiseProc with the path as one argument.
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/a.lua", 0));
    command(ID_SVN_COMMIT);
    command(ID_SVN_BLAME);
    ASSERT_TRUE(pumpUntil([&] {
        std::string log = folder.read("tortoise.log");
        return log.find("/command:commit /path:" + wc + "/a.lua\n") != std::string::npos &&
               log.find("/command:blame /path:" + wc + "/a.lua /line:1\n") != std::string::npos;
    })) << folder.read("tortoise.log");
}

TEST_F(FrameSvnTest, WhileTheShownFilesStatusIsPendingTheToolsAreOffAndLockDoesNothing) {
    AnswerMessageBoxes boxes;
    openFrame();
    ASSERT_TRUE(SvnClient::instance().isAvailable());
    watchSvnEvents();
    validateWorkingCopy();

    // a.lua locked by this user: its lock tool would unlock.
    showStatus(wc + "/a.lua");
    command(ID_SVN_LOCK);
    ASSERT_TRUE(pumpUntil([&] { return frame->GetLockOwner() == "_"; }));
    ASSERT_NE(enabledTools().find("lock"), std::string::npos);

    // b.lua (bob's lock) becomes the shown file while svn answers slowly.
    folder.write("slow", "");
    std::remove((folder / "svn.log").c_str());
    const int before = itemStatusCount;
    const size_t answered = statusPaths.size();
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/b.lua", 0));
    pump();
    ASSERT_EQ(itemStatusCount, before) << "the answer came too soon for this test";
    EXPECT_EQ(enabledTools(), "");
    EXPECT_EQ(frame->GetLockOwner(), "");
    command(ID_SVN_LOCK);  // nothing to act on yet
    EXPECT_TRUE(boxes.messages.empty());
    ASSERT_TRUE(statusAnswered(wc + "/b.lua", answered));
    pump();
    EXPECT_EQ(frame->GetLockOwner(), "bob");
    EXPECT_EQ(enabledTools(), "diff blame log update delete lock");
    std::remove((folder / "slow").c_str());
    showStatus(wc + "/b.lua");  // anything queued by the press has run by now
    const std::string log = folder.read("svn.log");
    EXPECT_EQ(log.find("unlock|"), std::string::npos) << log;
    EXPECT_EQ(log.find("lock|"), std::string::npos) << log;
}

TEST_F(FrameSvnTest, PendingChangesPaneTreeRescanAndDeleteFollowTheClient) {
    AnswerMessageBoxes boxes;
    openFrame();
    SvnClient& client = SvnClient::instance();
    // A page open before the working copies are known (a restored session): every tool is off, and
    // the page's status shows once the roots are validated.
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/b.lua", 0));
    pump();
    for (int id = ID_SVN_DIFF; id <= ID_SVN_ADD; ++id) EXPECT_FALSE(frame->GetSvnToolbar()->GetToolEnabled(id)) << id;
    client.queueCommand(SvnCommand::ValidatePaths, {wc});
    ASSERT_TRUE(pumpUntil([&] { return client.isVersioned(wc + "/a.lua"); }));
    ASSERT_TRUE(pumpUntil([&] { return enabledTools() == "diff blame log update delete lock"; })) << enabledTools();
    FilesTreeCtrl* tree = frame->GetProjectExplorer()->GetTree();
    tree->SetRoots({wc});
    std::vector<FilesCacheNode*> chain;
    ASSERT_TRUE(pumpUntil([&] { return tree->FindNodePath(wc + "/u.lua", chain); }));

    // The pane opened from the View menu lists what svn reports: a.lua modified, u.lua not versioned.
    folder.write("wc/a.lua", "changed\n");
    command(ID_VIEW_PENDING_CHANGES);
    wxTreeCtrl* list = frame->GetPendingChanges()->GetTree();
    auto labels = [&] {
        std::string text;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = list->GetFirstChild(list->GetRootItem(), cookie); item.IsOk();
             item = list->GetNextChild(list->GetRootItem(), cookie))
            text += list->GetItemText(item).utf8_string() + ":" + std::to_string(list->GetItemImage(item)) + " ";
        return text;
    };
    ASSERT_TRUE(pumpUntil([&] { return labels() == "a.lua:1 u.lua:6 "; })) << labels();
    EXPECT_EQ(svn({"svn", "status", wc}), "M       " + wc + "/a.lua\n?       " + wc + "/u.lua\n");
    TestSupport::screenshotOf(frame, "pending-changes-in-frame.png");

    // Saving a file while the pane is shown refreshes that file's entry alone.
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/b.lua", 0));
    ASSERT_NE(frame->GetEditorNotebook()->currentEditor, nullptr);
    frame->GetEditorNotebook()->currentEditor->AppendText("more\n");
    command(ID_SAVE);
    ASSERT_TRUE(pumpUntil([&] { return labels() == "a.lua:1 u.lua:6 b.lua:1 "; })) << labels();

    // An update's result rescans the tree: a file made meanwhile appears.
    folder.write("wc/later.lua", "later\n");
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/a.lua", 0));
    command(ID_SVN_UPDATE);
    ASSERT_TRUE(pumpUntil([&] { return tree->FindNodePath(wc + "/later.lua", chain); }));

    // A delete that svn reports done drops the file from the tree; the list follows a refresh.
    svn({"svn", "add", "-q", wc + "/u.lua"});
    svn({"svn", "commit", "-q", "-m", "u", wc + "/u.lua"});
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/u.lua", 0));
    boxes.answer = wxID_YES;
    command(ID_SVN_DELETE);
    ASSERT_TRUE(pumpUntil([&] { return !folder.exists("wc/u.lua"); }));
    ASSERT_TRUE(pumpUntil([&] { return !tree->FindNodePath(wc + "/u.lua", chain); }));
    EXPECT_TRUE(tree->FindNodePath(wc + "/a.lua", chain));
    EXPECT_EQ(frame->GetEditorNotebook()->documents.count(wc + "/u.lua"), 0u);
    EXPECT_EQ(frame->GetEditorNotebook()->documents.count(wc + "/a.lua"), 1u);
    wxCommandEvent refresh(wxEVT_MENU, ID_PENDING_REFRESH);
    frame->GetPendingChanges()->GetEventHandler()->ProcessEvent(refresh);
    ASSERT_TRUE(pumpUntil([&] { return labels().find("u.lua:2 ") != std::string::npos; })) << labels();
}

TEST_F(FrameSvnTest, TheTreeMenuOffersSvnAndRenamesAndAddsThroughIt) {
    AnswerMessageBoxes boxes;
    openFrame();
    watchSvnEvents();
    validateWorkingCopy();
    FilesTreeCtrl* tree = frame->GetProjectExplorer()->GetTree();
    tree->SetRoots({wc});
    auto item = [&](const std::string& name) {
        std::vector<FilesCacheNode*> chain;
        return tree->FindNodePath(wc + "/" + name, chain) && chain.back()->item ? wxTreeItemId(chain.back()->item)
                                                                                : wxTreeItemId();
    };
    ASSERT_TRUE(pumpUntil([&] { return item("u.lua").IsOk(); }));

    // The menu of a versioned file holds "&SVN"; the status answer enables its items.
    const auto enabledSvnItems = [&](const std::string& name) {
        const int before = itemStatusCount;
        std::unique_ptr<wxMenu> menu = tree->BuildContextMenu(item(name));
        wxMenu* svnMenu = tree->GetSvnMenu();
        std::string enabled;
        if (!svnMenu || menu->FindItem(menu->FindItem("SVN"))->GetSubMenu() != svnMenu) return std::string("none");
        if (!pumpUntil([&] { return itemStatusCount > before; })) return std::string("no answer");
        for (const wxMenuItem* entry : svnMenu->GetMenuItems())
            if (entry->IsEnabled()) enabled += (enabled.empty() ? "" : " ") + entry->GetItemLabel().utf8_string();
        std::unique_ptr<wxMenu> empty = tree->BuildContextMenu(wxTreeItemId());  // the tree lets go of it
        return enabled;
    };
    EXPECT_EQ(enabledSvnItems("a.lua"), "Diff Show Log Update Blame Delete Lock");
    EXPECT_EQ(enabledSvnItems("u.lua"), "Delete Add");

    // Add acts on the clicked item, not on an editor's file.
    tree->SetCurrentItem(item("u.lua"));
    wxCommandEvent add(wxEVT_MENU, ID_SVN_ADD);
    tree->GetEventHandler()->ProcessEvent(add);
    ASSERT_TRUE(pumpUntil([&] {
        return folder.read("tortoise.log").find("/command:add /path:" + wc + "/u.lua\n") != std::string::npos;
    })) << folder.read("tortoise.log");

    // A rename of a versioned file goes through svn; the open document follows when it reports.
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/a.lua", 0));
    tree->SetCurrentItem(item("a.lua"));
    wxCommandEvent rename(wxEVT_MENU, ID_RENAME_NODE);
    tree->GetEventHandler()->ProcessEvent(rename);
    ASSERT_NE(tree->GetEditControl(), nullptr);
    tree->GetEditControl()->SetValue("c");
    tree->EndEditLabel(item("a.lua"), false);
    ASSERT_TRUE(pumpUntil([&] { return tree->GetSvnRenameFrom().empty() && folder.exists("wc/c.lua"); }));
    EXPECT_EQ(svn({"svn", "status", wc}), "D       " + wc + "/a.lua\n        > moved to " + wc + "/c.lua\nA  +    " +
                                              wc + "/c.lua\n        > moved from " + wc + "/a.lua\n?       " + wc +
                                              "/u.lua\n");
    EXPECT_EQ(frame->GetEditorNotebook()->documents.count(wc + "/c.lua"), 1u);
    EXPECT_EQ(frame->GetEditorNotebook()->documents.count(wc + "/a.lua"), 0u);
}

TEST_F(FrameSvnTest, ItemStatusEnablesTheOpenEditorMenuAndAFailedRenameStillMovesTheFile) {
    AnswerMessageBoxes boxes;
    openFrame();
    SvnClient& client = SvnClient::instance();
    watchSvnEvents();
    validateWorkingCopy();

    // The editor's context menu of a modified file: its SVN submenu is enabled by the status answer.
    folder.write("wc/a.lua", "changed\n");
    ASSERT_TRUE(frame->GetEditorNotebook()->OpenFile(wc + "/a.lua", 0));
    TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return itemStatusCount >= 1; }));
    const int before = itemStatusCount;
    auto* menu = new wxMenu;
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, menu);
    editor->GetEventHandler()->ProcessEvent(open);
    wxMenu* svnMenu = editor->GetSvnSubmenu();
    ASSERT_NE(svnMenu, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return itemStatusCount > before; }));
    std::string enabled;
    for (wxMenuItem* item : svnMenu->GetMenuItems())
        if (item->IsEnabled()) enabled += item->GetItemLabelText().utf8_string() + " ";
    EXPECT_EQ(enabled, "Diff Show Log Commit Update Blame Revert Delete Lock ");
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, menu);
    editor->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(editor->GetSvnSubmenu(), nullptr);
    delete menu;

    // svn refuses to rename a file it does not know; the frame renames it on disk all the same.
    bool renamed = false;
    frame->GetEventHandler()->Bind(EVT_SVN_RENAME_DONE, [&](wxCommandEvent& e) {
        renamed = true;
        e.Skip();
    });
    client.queueCommand(SvnCommand::Rename, {wc + "/u.lua", wc + "/v.lua"});
    ASSERT_TRUE(pumpUntil([&] { return renamed; }));
    pump();
    EXPECT_FALSE(folder.exists("wc/u.lua"));
    EXPECT_EQ(folder.read("wc/v.lua"), "u\n");
    EXPECT_EQ(svn({"svn", "status", wc + "/v.lua"}), "?       " + wc + "/v.lua\n");
}
