// The project explorer in the real main frame: it lists the open project's source folders, opens
// an activated file in the editor notebook, and its filter state survives a restart.
#include "FrameTestSupport.h"

#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "support/TreeItems.h"

#include <wx/toolbar.h>

using TestSupport::findItem;

// The project model is a singleton that outlives each test, so this fixture also resets it;
// otherwise the project opened here would still be loaded for the next test.
class FrameExplorerTest : public FrameFixture {
protected:
    void TearDown() override {
        // The fixture's own teardown comes first, and the model is emptied only after it has run.
        FrameFixture::TearDown();
        ProjectModel::instance().reset();
    }
};

TEST_F(FrameExplorerTest, ListsTheProjectOpensFilesAndKeepsItsFilters) {
    AutoAnswerDialogs answers;  // the default listening port may be taken on a shared machine
    openFrame();
    ProjectExplorerCtrl* explorer = frame->GetProjectExplorer();
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(frame->GetDockingManager().GetPane("Project Browser").window, explorer);
    EXPECT_EQ(explorer->GetFilterState(), "111111111");

    folder.write("mod/scripts/init.lua", "print(1)\n");
    folder.write("mod/scripts/fx/glow.vsl", "");
    const std::string project = root + "mod/sample.dvp";
    // The source path is relative to the project file's folder, so "scripts/" means mod/scripts/,
    // where the two files above were written. They have to exist before the project is opened.
    writeFile(project,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
              "<corvaneDravikProject version=\"1\"" + freeProjectPorts() + ">\n"
              "    <projectName>Explorer Sample</projectName>\n"
              "    <projectSources><source path=\"scripts/\" /></projectSources>\n"
              "</corvaneDravikProject>\n");
    ASSERT_TRUE(frame->OpenProject(project));
    FilesTreeCtrl* tree = explorer->GetTree();
    // The wait is needed because the next step takes the item's id from the tree, and the listing
    // need not be complete when OpenProject returns.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return findItem(tree, tree->GetRootItem(), "init.lua").IsOk(); }));

    // The event is built by hand and handed to the tree, so opening the file depends on no mouse
    // position or keyboard focus.
    wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, tree, findItem(tree, tree->GetRootItem(), "init.lua"));
    tree->ProcessWindowEvent(activate);
    pump();
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_EQ(notebook->GetPageCount(), 1u);
    EXPECT_EQ(notebook->GetPageText(0), "init.lua");

    // Only the last of the nine digits changes. Nothing is pumped before the next check, so the
    // tree has to drop glow.vsl within this call.
    explorer->SetFilterState("111111110");
    EXPECT_FALSE(findItem(tree, tree->GetRootItem(), "glow.vsl").IsOk());
    closeFrame();
    EXPECT_NE(readFile(profile + "dravik.xml").find("projectExplorer=\"111111110\""), std::string::npos);

    openFrame();
    // The second frame gets the state from the profile written at closing: the final 0 shows as
    // the VSL button being up, while the Lua button stays down.
    EXPECT_EQ(frame->GetProjectExplorer()->GetFilterState(), "111111110");
    EXPECT_FALSE(frame->GetProjectExplorer()->GetToolBar()->GetToolState(ID_EXPLORER_FILTER_VSL));
    EXPECT_TRUE(frame->GetProjectExplorer()->GetToolBar()->GetToolState(ID_EXPLORER_FILTER_LUA));
}
