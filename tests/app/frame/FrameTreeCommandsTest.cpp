// The file tree's commands in the real main frame: open documents follow a rename made in the
// tree and stay where they are when it fails, a deleted file's page closes, and the tree selects
// the file of the page that becomes current.
#include "FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "support/Screenshot.h"
#include "support/TreeItems.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <set>

namespace {
using TestSupport::findItem;
// Message boxes are answered Yes (the delete question) and counted.
class AnswerYes : public wxModalDialogHook {
public:
    // The hook works from construction to destruction, so a test declares its AnswerYes before
    // openProject(): a dialog raised while the project opens is then answered too instead of
    // waiting for a user.
    AnswerYes() { Register(); }
    ~AnswerYes() override { Unregister(); }
    int messages = 0;
    // Kept beside the count so that a failed count check can print what the last message said.
    std::vector<std::string> texts;

protected:
    // Any result other than wxID_NONE keeps the dialog from being shown and becomes what
    // ShowModal() returns. Message dialogs are counted and get Yes; other dialogs get OK and stay
    // out of the count.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            ++messages;
            texts.push_back(box->GetMessage().utf8_string());
        }
        return dynamic_cast<wxMessageDialog*>(dialog) ? wxID_YES : wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

class FrameTreeCommandsTest : public FrameFixture {
protected:
    // The project model is a single instance that outlives the frame, so it is reset by hand to
    // keep one test's project from the next. The frame and session go first, while the model is
    // still filled.
    void TearDown() override {
        FrameFixture::TearDown();
        ProjectModel::instance().reset();
    }
    void openProject() {
        openFrame();
        folder.write("mod/scripts/a.lua", "print(1)\n");  // the preferred line endings: no question
        folder.write("mod/scripts/x.lua", "x = 1\n");
        // It makes the later rename of b.lua to "c" collide: the target c.lua already exists.
        folder.mkdir("mod/scripts/c.lua");  // a folder with a file's name
        const std::string project = root + "mod/sample.dvp";
        // The source path is relative to the project file's folder, so "scripts/" means
        // mod/scripts/. The ports string starts with its own space, and closeFrame() checks that
        // the session did not end on the default ports.
        writeFile(project,
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                  "<corvaneDravikProject version=\"1\"" + freeProjectPorts() + ">\n"
                  "    <projectName>Tree Sample</projectName>\n"
                  "    <projectSources><source path=\"scripts/\" /></projectSources>\n"
                  "</corvaneDravikProject>\n");
        ASSERT_TRUE(frame->OpenProject(project));
        tree = frame->GetProjectExplorer()->GetTree();
        // The tree may not be filled when OpenProject() returns, so events are pumped until a
        // known file appears.
        ASSERT_TRUE(pumpUntil([&] { return item("a.lua").IsOk(); }));
    }
    // Looks the item up anew on each call, so no id is held across a change of the tree. Before
    // there is a root item the result is an invalid id, which lets a wait poll it early.
    wxTreeItemId item(const std::string& label) {
        return tree->GetRootItem().IsOk() ? findItem(tree, tree->GetRootItem(), label) : wxTreeItemId();
    }
    // The event carries only the command id, so the item is made current first. ProcessEvent()
    // runs the handler before it returns. This overload hides the fixture's command(int) inside
    // this class.
    void command(const std::string& label, int id) {
        tree->SetCurrentItem(item(label));
        wxCommandEvent menu(wxEVT_MENU, id);
        menu.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(menu);
    }
    // Drives the in-place label editor: the command must open it, then the text is replaced and
    // the edit is ended with false, meaning the change is not discarded.
    void rename(const std::string& label, const std::string& text) {
        command(label, ID_RENAME_NODE);
        ASSERT_NE(tree->GetEditControl(), nullptr);
        tree->GetEditControl()->SetValue(text);
        tree->EndEditLabel(item(label), false);
        pump();
    }
    // The notebook keys its open documents by path, so a followed rename shows up here as a
    // changed key.
    std::vector<std::string> documents() {
        std::vector<std::string> paths;
        for (const auto& [path, document] : frame->GetEditorNotebook()->documents) paths.push_back(path);
        return paths;
    }

    // Belongs to the frame; null until openProject() and not to be used after TearDown().
    FilesTreeCtrl* tree = nullptr;
};

TEST_F(FrameTreeCommandsTest, OpenDocumentsFollowRenamesAndDeletes) {
    AnswerYes answers;
    openProject();
    const std::string scripts = root + "mod/scripts/";
    frame->OpenFile(scripts + "a.lua", false);
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_EQ(documents(), (std::vector<std::string>{scripts + "a.lua"}));
    EXPECT_EQ(notebook->GetPageText(0), "a.lua");
    const int messagesBefore = answers.messages;  // opening the project may have told something

    // Only "b" is typed, yet the file must become b.lua: the extension is kept.
    rename("a.lua", "b");
    EXPECT_TRUE(std::filesystem::is_regular_file(scripts + "b.lua"));
    EXPECT_EQ(documents(), (std::vector<std::string>{scripts + "b.lua"}));
    EXPECT_EQ(notebook->GetPageText(0), "b.lua");
    EXPECT_TRUE(frame->GetTitle().utf8_string().ends_with(" - " + scripts + "b.lua")) << frame->GetTitle();

    // The move fails (a folder holds the name): the document stays on its path.
    rename("b.lua", "c");
    EXPECT_TRUE(item("b.lua").IsOk());
    EXPECT_TRUE(std::filesystem::is_regular_file(scripts + "b.lua"));
    EXPECT_EQ(documents(), (std::vector<std::string>{scripts + "b.lua"}));
    EXPECT_TRUE(frame->GetTitle().utf8_string().ends_with(" - " + scripts + "b.lua")) << frame->GetTitle();
    // The message after << is evaluated only on failure; the count has then grown, so texts has a
    // last element.
    EXPECT_EQ(answers.messages, messagesBefore) << answers.texts.back();

    // A deleted file's page closes.
    command("b.lua", ID_DELETE_NODE);
    EXPECT_EQ(answers.messages, messagesBefore + 1);
    EXPECT_FALSE(std::filesystem::exists(scripts + "b.lua"));
    EXPECT_TRUE(documents().empty());
    EXPECT_EQ(notebook->GetPageCount(), 0u);
}

TEST_F(FrameTreeCommandsTest, TheCurrentPageIsSelectedInTheTree) {
    AnswerYes answers;
    openProject();
    const std::string scripts = root + "mod/scripts/";
    frame->OpenFile(scripts + "a.lua", false);
    frame->OpenFile(scripts + "x.lua", false);
    pump();
    ASSERT_TRUE(tree->GetSelection().IsOk());
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "x.lua");
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    // The page is found through its editor, since its index depends on the tab order. at() throws
    // if the document is not open.
    notebook->SetSelection(size_t(notebook->GetPageIndex(notebook->documents.at(scripts + "a.lua").editor)));
    pump();
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "a.lua");
}

// A script deleted in the tree leaves completion and Go To Definition at once, with no save.
TEST_F(FrameTreeCommandsTest, ADeletedScriptsGlobalsLeaveTheSymbolsAtOnce) {
    AnswerYes answers;
    folder.write("mod/scripts/gone.lua", "function goneHelper()\nend\ng_goneCount = 1\n");
    folder.write("mod/scripts/kept.lua", "function keptHelper()\nend\n");
    openProject();
    const std::string scripts = root + "mod/scripts/";
    frame->OpenFile(scripts + "a.lua", false);
    SymbolDatabase& db = SymbolDatabase::instance();
    // Completes a single-part path with the cursor in part 0, so "gone" should offer goneHelper.
    // The set merges items of equal text.
    auto offers = [&](const std::string& typed) {
        SymbolPath path;
        path.parts.push_back({typed, 0});
        path.position = 0;
        std::vector<CompletionItem> items;
        db.computeCompletion(path, items);
        std::set<std::string> names;
        for (const CompletionItem& item : items) names.insert(item.text);
        return names;
    };
    // Gives the path of the defining file, or an empty string when no definition is found.
    auto definedIn = [&](const std::string& name) {
        LuaSymbol symbol;
        std::string file;
        return db.findDefinition(SymbolPath(name, 0), symbol, file, false) ? file : std::string();
    };
    // The path is copied while the lock is still held, as the guard is released only after the
    // return value is made.
    auto current = [&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentDocumentPath;
    };
    // The symbols must be seen present first; otherwise their absence after the delete would also
    // hold if the scripts had never been read.
    ASSERT_TRUE(pumpUntil([&] {
        return current() == scripts + "a.lua" && offers("gone").count("goneHelper") && offers("g_go").count("g_goneCount") &&
               offers("kept").count("keptHelper");
    }));
    EXPECT_EQ(definedIn("goneHelper"), scripts + "gone.lua");
    EXPECT_EQ(definedIn("g_goneCount"), scripts + "gone.lua");

    command("gone.lua", ID_DELETE_NODE);
    ASSERT_FALSE(std::filesystem::exists(scripts + "gone.lua"));
    // Both the function and the variable must vanish from completion and from definition lookup,
    // with a.lua neither edited nor saved.
    EXPECT_TRUE(pumpUntil([&] {
        return !offers("gone").count("goneHelper") && !offers("g_go").count("g_goneCount") && definedIn("goneHelper").empty() &&
               definedIn("g_goneCount").empty();
    })) << definedIn("goneHelper");
    EXPECT_TRUE(offers("kept").count("keptHelper"));  // the other script's globals stay
    EXPECT_EQ(definedIn("keptHelper"), scripts + "kept.lua");
    EXPECT_FALSE(item("gone.lua").IsOk());
    pump();
    TestSupport::screenshotOf(frame, "frame_tree_deleted_script.png");
}
