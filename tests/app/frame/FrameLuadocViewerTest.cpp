// The LuaDoc viewer in the real frame: built from a project's engine binding, the built-ins and
// the shader exports; searched, copied from with the keyboard, opened at a symbol by a middle
// click in a Lua page, and rebuilt by a real update of several files while a name list shows rows.
#include "FrameTestSupport.h"

#include "app/common/Clipboard.h"
#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/ui/LuadocViewerDialog.h"

#include "support/ClipboardText.h"
#include "support/LuadocFixture.h"
#include "support/Screenshot.h"
#include "support/TreeItems.h"

#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using TestSupport::clipboardText;
using TestSupport::findItem;

namespace {

// The clipboard as another program reads it (Tk, over the X selection): this process serves
// the request, so its event loop runs while the reader waits.
std::string clipboardByAnotherProgram() {
    std::atomic<bool> done{false};
    std::string text;
    std::thread reader([&] {
        FILE* pipe = popen(
            "timeout 60 python3 -c \"import tkinter; r = tkinter.Tk(); r.withdraw(); "
            "print(r.clipboard_get(), end='')\" 2>/dev/null",
            "r");
        if (pipe) {
            char buffer[256];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
            pclose(pipe);
        }
        done = true;
    });
    const bool finished = pumpUntil([&] { return done.load(); }, std::chrono::seconds(90));
    reader.join();
    return finished ? text : "<reader hung>";
}

class FrameLuadocViewer : public FrameFixture {
protected:
    // The program folder's built-ins and shader exports, and a project of two scripts whose
    // binding holds Vehicle; opened, and the viewer built by the update of both scripts.
    void openProjectWithBinding() {
        writeFile(program + "ScriptBindingBuiltins.xml", TestSupport::luadocBuiltins);
        writeFile(program + "shaderExports.xml", TestSupport::luadocShaderExports);
        openFrame();
        mod = root + "game/mod/";
        fs::create_directories(mod + "scripts");
        writeFile(mod + "binding.xml", TestSupport::luadocBinding);
        writeFile(mod + "main.lua", mainScript);
        writeFile(mod + "scripts/util.lua", "function util() end\n");
        const std::string project = mod + "viewer.dvp";
        writeFile(project,
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                  "<corvaneDravikProject version=\"1\"" +
                      freeProjectPorts() +
                      ">\n"
                      "    <projectName>Viewer Test</projectName>\n"
                      "    <projectSources>\n"
                      "        <source path=\"./\" />\n"
                      "    </projectSources>\n"
                      "    <gameSourceDirectory>../</gameSourceDirectory>\n"
                      "    <scriptBinding>binding.xml</scriptBinding>\n"
                      "    <launchProfiles>\n"
                      "        <launchProfile name=\"default\" parameters=\"\" />\n"
                      "    </launchProfiles>\n"
                      "</corvaneDravikProject>\n");
        frame->Bind(EVT_LUA_SYMBOL_UPDATE, [this](wxCommandEvent& event) {
            if (auto* update = dynamic_cast<LuaSymbolUpdateEvent*>(&event); update && update->severalFiles)
                ++severalFileUpdates;
            event.Skip();
        });
        ASSERT_TRUE(frame->OpenProject(project));
        viewer = frame->GetLuadocViewerDialog();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return severalFileUpdates >= 1 && shown("Vehicles"); }));
    }

    wxTreeItemId item(const std::string& label, wxTreeCtrl* tree = nullptr) {
        tree = tree ? tree : viewer->GetLuaTree();
        return findItem(tree, tree->GetRootItem(), label);
    }
    bool shown(const std::string& label) { return item(label).IsOk(); }

    // The viewer shown by its command and brought to the keyboard, with the focus in window.
    void focus(wxWindow* window) {
        command(ID_SHOW_LUADOC_VIEWER);
        viewer->Raise();
        window->SetFocus();
        ASSERT_TRUE(pumpUntil([&] {
            for (wxWindow* focused = wxWindow::FindFocus(); focused; focused = focused->GetParent())
                if (focused == window) return viewer->IsActive();
            return false;
        })) << "no keyboard focus";
    }

    void pressCtrl(int key) {
        wxUIActionSimulator keyboard;
        keyboard.Char(key, wxMOD_CONTROL);
        for (int i = 0; i < 4; ++i) pump();
    }

    // A real double click on a row of a name list, at the row's place now or at one taken before.
    static void doubleClickRow(wxListCtrl* list, long row) {
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(row, rect));
        doubleClickAt(list, rect);
    }
    static void doubleClickAt(wxListCtrl* list, const wxRect& rect) {
        // The toolkit counts presses closer than its double-click time at one place as one run
        // (a third press is a triple click): let any earlier click's time pass first.
        wxMilliSleep(1000);
        pump();
        wxUIActionSimulator mouse;
        mouse.MouseMove(list->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2)));
        pump();
        mouse.MouseDblClick();
        for (int i = 0; i < 6; ++i) pump();
    }

    static std::vector<std::string> rows(wxListCtrl* list, int column = 0) {
        std::vector<std::string> out;
        for (long row = 0; row < list->GetItemCount(); ++row)
            out.push_back(list->GetItemText(row, column).utf8_string());
        return out;
    }

    static constexpr const char* mainScript = "local p = Vehicle:getPosition(1)\nprint(p)\n";
    std::string mod;
    LuadocViewerDialog* viewer = nullptr;
    int severalFileUpdates = 0;
};

}  // namespace

TEST_F(FrameLuadocViewer, SearchExpandsTheMatchingGroupsAndCtrlCCopiesATreeItem) {
    openProjectWithBinding();
    EXPECT_FALSE(viewer->IsShown());  // made with the frame, shown on request
    EXPECT_EQ(viewer->GetTitle(), "Luadoc Viewer");
    EXPECT_TRUE(shown("Basic"));  // the built-ins
    EXPECT_TRUE(item("Insert points", viewer->GetShaderTree()).IsOk());

    // Ctrl+F from the tree goes to the search box; "getpos" typed there filters both trees.
    focus(viewer->GetLuaTree());
    pressCtrl('F');
    ASSERT_TRUE(pumpUntil([&] {
        for (wxWindow* focused = wxWindow::FindFocus(); focused; focused = focused->GetParent())
            if (focused == viewer->GetSearchCtrl()) return true;
        return false;
    }));
    wxUIActionSimulator keyboard;
    keyboard.Text("getPos");
    ASSERT_TRUE(pumpUntil([&] { return viewer->GetFilterText() == "getpos"; }));
    pump();
    // Groups whose names hold the text show with all their members; others only with what matches.
    for (const char* label : {"Vehicles", "Vehicle", "getPosition", "getPositionOfCamera", "Camera", "follow"})
        EXPECT_TRUE(shown(label)) << label;
    for (const char* label : {"setSpeed", "spawn", "zoom", "Basic", "Debug", "log", "Color"})
        EXPECT_FALSE(shown(label)) << label;
    wxTreeCtrl* tree = viewer->GetLuaTree();
    EXPECT_TRUE(tree->IsExpanded(item("Vehicles")));
    EXPECT_TRUE(tree->IsExpanded(item("Vehicle")));
    EXPECT_TRUE(tree->IsExpanded(item("Camera")));
    EXPECT_TRUE(item("onGetPosition", viewer->GetShaderTree()).IsOk());
    EXPECT_FALSE(item("blendLayers", viewer->GetShaderTree()).IsOk());

    // The selected member's details, as the user sees them beside the filtered tree.
    tree->SelectItem(item("getPosition"));
    pump();
    EXPECT_EQ(viewer->GetTitleText()->GetLabel(), "getPosition");
    EXPECT_EQ(viewer->GetSignatureBox()->GetValue(), "Vehicle:getPosition(integer index)");
    EXPECT_EQ(viewer->GetDescriptionBox()->GetValue(), "Where the vehicle is");
    EXPECT_EQ(rows(viewer->GetArgumentList(), 1), std::vector<std::string>{"index"});
    EXPECT_EQ(rows(viewer->GetReturnList(), 1), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(viewer->GetReturnList()->IsShown());
    EXPECT_FALSE(viewer->GetChildList()->IsShown());
    const wxImage shot = TestSupport::screenshotOf(frame, "luadoc-viewer-in-frame.png");
    EXPECT_TRUE(shot.IsOk());
    TestSupport::screenshotOf(viewer, "luadoc-viewer-search.png");

    // Ctrl+C in the tree copies the selected item's text; another program reads it too.
    ASSERT_TRUE(SystemUtil::copyTextToClipboard("before"));
    focus(tree);
    pressCtrl('C');
    ASSERT_TRUE(pumpUntil([&] { return clipboardText() == "getPosition"; })) << clipboardText();
    EXPECT_EQ(clipboardByAnotherProgram(), "getPosition");

    // In the description box Ctrl+C copies nothing, not even the box's own selection.
    ASSERT_TRUE(SystemUtil::copyTextToClipboard("kept"));
    focus(viewer->GetDescriptionBox());
    viewer->GetDescriptionBox()->SelectAll();
    pressCtrl('C');
    for (int i = 0; i < 10; ++i) pump();
    EXPECT_EQ(clipboardText(), "kept");

    // A group lists its members; Ctrl+C in that list copies the selected row.
    tree->SelectItem(item("Vehicle"));
    pump();
    ASSERT_TRUE(viewer->GetChildList()->IsShown());
    EXPECT_EQ(rows(viewer->GetChildList()), (std::vector<std::string>{"getPosition", "setSpeed", "spawn"}));
    viewer->GetChildList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    focus(viewer->GetChildList());
    pressCtrl('C');
    ASSERT_TRUE(pumpUntil([&] { return clipboardText() == "setSpeed"; })) << clipboardText();

    // Emptying the box shows everything again, collapsed.
    viewer->GetSearchCtrl()->SetValue("");
    pump();
    EXPECT_EQ(viewer->GetFilterText(), "");
    for (const char* label : {"Basic", "Debug", "log", "Color", "setSpeed"}) EXPECT_TRUE(shown(label)) << label;
    EXPECT_FALSE(tree->IsExpanded(item("Vehicles")));
    EXPECT_EQ(tree->GetLastChild(tree->GetRootItem()), item("Color"));

    // A table of constants stands after the groups and lists no names.
    tree->SelectItem(item("Color"));
    pump();
    EXPECT_EQ(viewer->GetTitleText()->GetLabel(), "Color");
    EXPECT_TRUE(viewer->GetChildList()->IsShown());
    EXPECT_EQ(viewer->GetChildList()->GetItemCount(), 0);
}

TEST_F(FrameLuadocViewer, AMiddleClickOnAnEngineCallOpensTheViewerAtIt) {
    openProjectWithBinding();
    // A filter that hides the member: selecting it clears the box.
    viewer->GetSearchCtrl()->SetValue("zoom");
    pump();
    ASSERT_FALSE(shown("getPosition"));

    TextEditBase* editor = openDocument(mod + "main.lua", mainScript);
    ASSERT_NE(editor, nullptr);
    frame->Raise();
    const int position = int(std::string(mainScript).find("getPosition")) + 3;
    wxPoint point = editor->PointFromPosition(position);
    point.y += editor->TextHeight(0) / 2;
    wxUIActionSimulator mouse;
    mouse.MouseMove(editor->ClientToScreen(point));
    pump();
    mouse.MouseClick(wxMOUSE_BTN_MIDDLE);
    ASSERT_TRUE(pumpUntil([&] { return viewer->IsShown(); }));
    pump();
    EXPECT_EQ(viewer->GetFilterText(), "");
    EXPECT_EQ(viewer->GetNotebook()->GetSelection(), 0);
    ASSERT_TRUE(viewer->GetLuaTree()->GetSelection().IsOk());
    EXPECT_EQ(viewer->GetLuaTree()->GetSelection(), item("getPosition"));
    EXPECT_EQ(viewer->GetSignatureBox()->GetValue(), "Vehicle:getPosition(integer index)");

    // An insert point (kind 1, from a shader page) opens the "Shader" page at its entry.
    viewer->Hide();
    OpenLuadocForSymbolEvent open(EVT_OPEN_LUADOC_FOR_SYMBOL, 0);
    open.kind = 1;
    open.name = "onGetPosition";
    frame->GetEventHandler()->ProcessEvent(open);
    pump();
    EXPECT_TRUE(viewer->IsShown());
    EXPECT_EQ(viewer->GetNotebook()->GetSelection(), 1);
    EXPECT_EQ(viewer->GetShaderTree()->GetSelection(), item("onGetPosition", viewer->GetShaderTree()));
    EXPECT_EQ(viewer->GetTitleText()->GetLabel(), "onGetPosition");
    EXPECT_EQ(rows(viewer->GetParameterList()), std::vector<std::string>{"in/out"});
    EXPECT_EQ(rows(viewer->GetParameterList(), 2), std::vector<std::string>{"position"});

    // An insert point the filter hides is not shown, and the filter stays.
    viewer->Hide();
    viewer->GetSearchCtrl()->SetValue("blend");
    pump();
    open.name = "onGetPosition";
    frame->GetEventHandler()->ProcessEvent(open);
    pump();
    EXPECT_FALSE(viewer->IsShown());
    EXPECT_EQ(viewer->GetFilterText(), "blend");

    // A name the viewer does not know leaves it as it is.
    open.kind = 0;
    open.name = "Nothing:here";
    viewer->Hide();
    frame->GetEventHandler()->ProcessEvent(open);
    pump();
    EXPECT_FALSE(viewer->IsShown());
}

TEST_F(FrameLuadocViewer, AfterAnUpdateOfSeveralFilesTheNameListsHoldNoOldRows) {
    openProjectWithBinding();
    command(ID_SHOW_LUADOC_VIEWER);
    viewer->Raise();
    wxTreeCtrl* tree = viewer->GetLuaTree();
    wxListCtrl* list = viewer->GetChildList();
    tree->SelectItem(item("Vehicle"));
    pump();
    ASSERT_EQ(rows(list), (std::vector<std::string>{"getPosition", "setSpeed", "spawn"}));

    // A double click on a row shows that row's node.
    doubleClickRow(list, 1);
    ASSERT_TRUE(pumpUntil([&] { return viewer->GetTitleText()->GetLabel() == "setSpeed"; }));
    EXPECT_EQ(viewer->GetSignatureBox()->GetValue(), "Vehicle:setSpeed(float speed)");

    // The group selected again (the tree still has it selected: select another item first).
    tree->SelectItem(item("Vehicles"));
    tree->SelectItem(item("Vehicle"));
    pump();
    ASSERT_EQ(viewer->GetTitleText()->GetLabel(), "Vehicle");
    ASSERT_TRUE(list->IsShown());
    ASSERT_EQ(list->GetItemCount(), 3);
    wxRect rowRect;
    ASSERT_TRUE(list->GetItemRect(1, rowRect));

    // The whole project analysed again: a real update of both scripts rebuilds the trees.
    const int before = severalFileUpdates;
    command(ID_RESET_SYMBOL_CACHE);
    ASSERT_TRUE(pumpUntil([&] { return severalFileUpdates > before; }));
    pump();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(viewer->GetListRows().empty());
    EXPECT_FALSE(list->IsShown());
    EXPECT_EQ(viewer->GetTitleText()->GetLabel(), "");
    EXPECT_TRUE(shown("Vehicle"));

    // Where the row was, a double click finds nothing to show.
    doubleClickAt(list, rowRect);
    EXPECT_EQ(viewer->GetTitleText()->GetLabel(), "");

    // The new rows are the new nodes'.
    tree->SelectItem(item("Vehicle"));
    pump();
    ASSERT_EQ(rows(list), (std::vector<std::string>{"getPosition", "setSpeed", "spawn"}));
    doubleClickRow(list, 0);
    ASSERT_TRUE(pumpUntil([&] { return viewer->GetTitleText()->GetLabel() == "getPosition"; }));
    EXPECT_EQ(viewer->GetSignatureBox()->GetValue(), "Vehicle:getPosition(integer index)");
}

TEST_F(FrameLuadocViewer, BeforeAnyProjectTheCommandShowsTheBuiltInsAndClosingOnlyHidesTheViewer) {
    writeFile(program + "ScriptBindingBuiltins.xml", TestSupport::luadocBuiltins);
    writeFile(program + "shaderExports.xml", TestSupport::luadocShaderExports);
    openFrame();
    viewer = frame->GetLuadocViewerDialog();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->IsBuilt());  // nothing copied at start-up
    command(ID_SHOW_LUADOC_VIEWER);
    pump();
    ASSERT_TRUE(viewer->IsShown());
    EXPECT_TRUE(shown("Basic"));
    EXPECT_TRUE(shown("Mathematics"));
    EXPECT_FALSE(shown("Vehicles"));
    EXPECT_TRUE(item("blendLayers", viewer->GetShaderTree()).IsOk());

    // A built-in shows its own record: signature, description and the argument table.
    ASSERT_TRUE(viewer->SelectSymbol("math.floor"));
    pump();
    EXPECT_EQ(viewer->GetSignatureBox()->GetValue(), "math.floor(float x)");
    EXPECT_EQ(viewer->GetDescriptionBox()->GetValue(), "Rounds down");
    EXPECT_EQ(rows(viewer->GetArgumentList(), 2), std::vector<std::string>{"Any number"});
    EXPECT_EQ(rows(viewer->GetReturnList(), 1), std::vector<std::string>{"r"});

    // Closing it (title bar or Escape) hides it; the command shows the same window again.
    viewer->Close();
    pump();
    EXPECT_FALSE(viewer->IsShown());
    ASSERT_EQ(frame->GetLuadocViewerDialog(), viewer);
    command(ID_SHOW_LUADOC_VIEWER);
    pump();
    EXPECT_TRUE(viewer->IsShown());
    EXPECT_EQ(viewer->GetSignatureBox()->GetValue(), "math.floor(float x)");
}
