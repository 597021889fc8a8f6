// The file tree's commands on a real temporary project folder: the context menu, new entries,
// copy and paste, duplicate, rename, delete, copy name and the shell's open commands. The disk
// is checked with std::filesystem, the clipboard by another program, the shell through a
// recording program.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/CodeTemplateParser.h"
#include "app/dravik/editor/wizard/CodeWizardDialog.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "support/LogCapture.h"
#include "support/PumpUntil.h"
#include "support/RunProgram.h"
#include "support/Screenshot.h"
#include "support/ShownWindow.h"
#include "support/StandInPrograms.h"
#include "support/TempDir.h"
#include "support/TreeItems.h"
#include "support/WriteZip.h"

extern char** environ;

namespace {
using TestSupport::findItem;
using TestSupport::writeZip;
namespace fs = std::filesystem;

// One line per menu item: its id, its label (with the shortcut text after a tab shown as " | "),
// "-" for a disabled item; a submenu's items indented below it.
void describe(const wxMenu& menu, int depth, std::string& out) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        out += std::string(size_t(depth) * 2, ' ');
        if (item->IsSeparator()) {
            out += "---\n";
            continue;
        }
        std::string label = item->GetItemLabel().utf8_string();
        if (size_t tab = label.find('\t'); tab != std::string::npos) label.replace(tab, 1, " | ");
        out += (item->GetId() < 0 || item->GetId() > 9999 ? std::string("any") : std::to_string(item->GetId())) + " " +
               label + (item->IsEnabled() ? "" : " -") + "\n";
        if (item->GetSubMenu()) describe(*item->GetSubMenu(), depth + 1, out);
    }
}

// Message boxes are answered with `answer` and recorded as "caption: text".
class MessageAnswers : public wxModalDialogHook {
public:
    MessageAnswers() { Register(); }
    ~MessageAnswers() override { Unregister(); }
    int answer = wxID_YES;
    std::vector<std::string> shown;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            shown.push_back(box->GetCaption().utf8_string() + ": " + box->GetMessage().utf8_string());
        return answer;
    }
    void Exit(wxDialog*) override {}
};

// Starts a program without a shell and pumps events until it ends (it may need this process,
// e.g. to read the clipboard we own). Returns its exit code.
int runWhilePumping(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    const bool ended = TestSupport::pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TreeCommandsTest : ::testing::Test {
    void SetUp() override {
        if (ShortcutRegistry::instance().entries().empty()) registerDefaultShortcuts();
        frame = new wxFrame(nullptr, wxID_ANY, "tree commands", wxPoint(20, 20), wxSize(360, 560));
        explorer = new ProjectExplorerCtrl(frame);
        tree = explorer->GetTree();
        tree->LoadTemplates(dir / "no-templates");
        frame->Bind(EVT_OPEN_FILE, [this](OpenFileEvent& e) { events.push_back("open " + e.path); });
        frame->Bind(EVT_RENAME_FILE,
                    [this](RenameFileEvent& e) { events.push_back("rename " + e.oldPath + " > " + e.newPath); });
        frame->Bind(EVT_DELETE_FILE, [this](DeleteFileEvent& e) { events.push_back("delete " + e.path); });
        frame->Bind(EVT_GO_TO_FILE_LOCATION, [this](GoToFileLocationEvent& e) {
            events.push_back("go " + e.file + " @" + std::to_string(e.value) + (e.isLine ? " line" : ""));
        });
        ASSERT_TRUE(TestSupport::showWindow(frame));
    }
    void TearDown() override {
        frame->Destroy();
        TestSupport::pumpEvents();
    }

    // Shows dir/src; waits for the item `label`.
    void show(const std::string& label) {
        tree->SetRoots({dir / "src"});
        waitFor(label);
    }
    void waitFor(const std::string& label) {
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return item(label).IsOk(); })) << label;
    }
    wxTreeItemId item(const std::string& label) const {
        return tree->GetRootItem().IsOk() ? findItem(tree, tree->GetRootItem(), label) : wxTreeItemId();
    }
    std::string menuOf(const std::string& label) {
        std::unique_ptr<wxMenu> menu = tree->BuildContextMenu(label.empty() ? wxTreeItemId() : item(label));
        std::string out;
        describe(*menu, 0, out);
        return out;
    }
    // The command as the context menu or a key gives it, on the item.
    void command(const std::string& label, int id) {
        tree->SetCurrentItem(label.empty() ? tree->GetRootItem() : item(label));
        wxCommandEvent menu(wxEVT_MENU, id);
        menu.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(menu);
    }
    // Types text into the label editor that is open and ends the edit as Enter does.
    void finishEdit(const std::string& text) {
        wxTextCtrl* edit = tree->GetEditControl();
        ASSERT_NE(edit, nullptr);
        edit->SetValue(wxString::FromUTF8(text));
        tree->EndEditLabel(tree->GetFocusedItem(), false);
        TestSupport::pumpEvents();
    }
    void rename(const std::string& label, const std::string& text) {
        command(label, ID_RENAME_NODE);
        finishEdit(text);
    }
    // A template command whose code wizard, once its modal loop really runs, is handed to `fill`;
    // the new entry's label edit that follows is cancelled. True when the wizard was reached.
    bool commandThroughWizard(const std::string& label, int id, const std::function<void(CodeWizardDialog&)>& fill) {
        bool reached = false;
        wxTimer inside;
        inside.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* wizard = dynamic_cast<CodeWizardDialog*>(wxWindow::FindWindowByName("dialog"));
            if (reached || !wizard || !wizard->IsModal() || !wizard->IsShownOnScreen()) return;
            reached = true;
            inside.Stop();
            fill(*wizard);
        });
        inside.Start(20);
        command(label, id);
        inside.Stop();
        if (tree->GetEditControl()) tree->EndEditLabel(tree->GetFocusedItem(), true);
        return reached;
    }
    void waitForSearchEngine() {
        ASSERT_TRUE(TestSupport::pumpUntil([] { return SearchEngine::instance().isIdle(); }));
    }

    TempDir dir;
    wxFrame* frame = nullptr;
    ProjectExplorerCtrl* explorer = nullptr;
    FilesTreeCtrl* tree = nullptr;
    std::vector<std::string> events;
};
}  // namespace

TEST_F(TreeCommandsTest, ContextMenuOffersTheCommandsOfItsItem) {
    dir.write("src/a.lua", "");
    dir.write("src/sub/x.xml", "");
    ASSERT_TRUE(writeZip(dir / "src/pack.zip", {{"z/inzip.lua", "x"}}));
    dir.write("templates/class.lua", "");
    dir.write("templates/b.xml", "");
    dir.write("templates/c.scena", "");
    dir.write("templates/d.txt", "");  // not a template type
    dir.write("templates/e.LUA", "");
    tree->LoadTemplates(dir / "templates");
    show("a.lua");
    ASSERT_EQ(tree->GetTemplates().size(), 4u);

    // Templates keep their index over the whole list (listing order: b, c, class, e).
    EXPECT_EQ(menuOf("sub"),
              "6070 &New\n"
              "  6071 &Lua file\n"
              "  6076 class.lua\n"
              "  6077 e.LUA\n"
              "  ---\n"
              "  6072 &Scena file\n"
              "  6075 c.scena\n"
              "  ---\n"
              "  6073 &Xml file\n"
              "  6074 b.xml\n"
              "  ---\n"
              "  6175 &Folder\n"
              "6177 &Open\n"
              "6068 Open in &Explorer\n"
              "6176 &Copy name\n"
              "6007 Copy | Ctrl+C\n"
              "6008 Paste | Ctrl+V\n"
              "6009 Duplicate | Ctrl+D\n"
              "6010 Rename | F2\n"
              "6011 Delete | Delete\n"
              "6067 &Refresh\n");
    EXPECT_EQ(tree->GetCurrentItem(), item("sub"));
    EXPECT_EQ(menuOf("a.lua"),
              "6177 &Open\n"
              "6068 Open in &Explorer\n"
              "6069 Open with &Default\n"
              "6176 &Copy name\n"
              "6007 Copy | Ctrl+C\n"
              "6008 Paste | Ctrl+V\n"
              "6009 Duplicate | Ctrl+D\n"
              "6010 Rename | F2\n"
              "6011 Delete | Delete\n"
              "6067 &Refresh\n");
    // Inside an archive nothing may change the disk.
    const std::string inArchive = menuOf("inzip.lua");
    EXPECT_NE(inArchive.find(
                  "6008 Paste | Ctrl+V -\n6009 Duplicate | Ctrl+D -\n6010 Rename | F2 -\n6011 Delete | Delete -\n"),
              std::string::npos)
        << inArchive;
    EXPECT_NE(menuOf("z").find("6070 &New -\n"), std::string::npos);
    // Empty space: only Refresh, and the hidden root becomes current.
    EXPECT_EQ(menuOf(""), "6067 &Refresh\n");
    EXPECT_EQ(tree->GetCurrentItem(), tree->GetRootItem());
    // Outside a working copy there is no Subversion submenu and no menu kept for it.
    EXPECT_EQ(tree->GetSvnMenu(), nullptr);
}

TEST_F(TreeCommandsTest, AtMostOneHundredAndOneTemplatesAreOffered) {
    dir.write("src/a.lua", "");
    for (int i = 0; i < 103; ++i) {
        char name[32];
        snprintf(name, sizeof name, "templates/t%03d.lua", i);
        dir.write(name, "");
    }
    tree->LoadTemplates(dir / "templates");
    show("a.lua");
    std::unique_ptr<wxMenu> menu = tree->BuildContextMenu(item("src"));
    wxMenu* newMenu = menu->FindItem(ID_TREE_NEW)->GetSubMenu();
    ASSERT_NE(newMenu, nullptr);
    int templates = 0;
    for (const wxMenuItem* entry : newMenu->GetMenuItems())
        if (entry->GetId() >= ID_TREE_TEMPLATE_FIRST && entry->GetId() <= ID_TREE_TEMPLATE_LAST) ++templates;
    EXPECT_EQ(templates, 101);
    EXPECT_EQ(newMenu->FindItem(ID_TREE_TEMPLATE_LAST)->GetItemLabel(), "t100.lua");
    // The folder item is the New Folder command, not a 102nd template.
    EXPECT_EQ(newMenu->FindItem(ID_TREE_NEW_FOLDER)->GetItemLabel(), "&Folder");
}

TEST_F(TreeCommandsTest, ContextMenuScreenshot) {
    dir.write("src/a.lua", "");
    dir.write("src/sub/x.xml", "");
    dir.write("templates/class.lua", "");
    tree->LoadTemplates(dir / "templates");
    show("a.lua");
    tree->SelectItem(item("sub"));
    // The menu is shown for real at the folder; a timer inside its loop takes the picture and
    // closes it with Escape.
    wxImage shot;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        shot = TestSupport::screenImage();
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
    });
    closer.StartOnce(400);
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(item("sub"), rect, true));
    wxContextMenuEvent open(wxEVT_CONTEXT_MENU, tree->GetId(), tree->ClientToScreen(rect.GetBottomLeft()));
    open.SetEventObject(tree);
    tree->GetEventHandler()->ProcessEvent(open);
    ASSERT_TRUE(shot.IsOk());
    const std::string folder = std::string(DRAVIK_BINARY_DIR) + "/screenshots";
    fs::create_directories(folder);
    const wxRect around = frame->GetScreenRect().Inflate(0, 0);
    shot.GetSubImage(
            wxRect(around.x, around.y, std::min(around.width + 300, shot.GetWidth() - around.x), around.height))
        .SaveFile(folder + "/file-tree-context-menu.png", wxBITMAP_TYPE_PNG);
    EXPECT_EQ(tree->GetSvnMenu(), nullptr);  // cleared when the menu closed
    EXPECT_EQ(tree->GetCurrentItem(), item("sub"));
}

TEST_F(TreeCommandsTest, NewEntriesTakeAFreeNameAndOpenAtOnce) {
    dir.write("src/nf/newFile.lua", "");
    dir.write("src/nf/newFile(0).lua", "");
    dir.mkdir("src/nf/newFile(1).lua");
    show("newFile.lua");
    waitForSearchEngine();

    command("nf", ID_TREE_NEW_LUA);
    const std::string created = dir / "src/nf/newFile(2).lua";
    EXPECT_TRUE(fs::is_regular_file(created));
    EXPECT_EQ(fs::file_size(created), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"go " + created + " @0"}));
    // The label is in edit at once, on the new item.
    ASSERT_NE(tree->GetEditControl(), nullptr);
    EXPECT_EQ(tree->GetEditControl()->GetValue(), "newFile(2).lua");
    bool indexed = false;
    for (const IndexedFile& file : SearchEngine::instance().getIndexSnapshot())
        indexed = indexed || file.path == created;
    EXPECT_TRUE(indexed);
    // The user types the wanted name: the new file is renamed.
    finishEdit("wanted");
    EXPECT_TRUE(fs::is_regular_file(dir / "src/nf/wanted.lua"));
    EXPECT_FALSE(fs::exists(created));

    // An entry made by someone else since the scan is never replaced.
    events.clear();
    dir.write("src/nf/newFile.xml", "someone else's");
    command("nf", ID_TREE_NEW_XML);
    if (tree->GetEditControl()) tree->EndEditLabel(tree->GetFocusedItem(), true);
    EXPECT_EQ(dir.read("src/nf/newFile.xml"), "someone else's");
    EXPECT_TRUE(fs::is_regular_file(dir / "src/nf/newFile(0).xml"));

    events.clear();
    command("nf", ID_TREE_NEW_FOLDER);
    if (tree->GetEditControl()) tree->EndEditLabel(tree->GetFocusedItem(), true);
    EXPECT_TRUE(fs::is_directory(dir / "src/nf/newFile"));
    EXPECT_TRUE(events.empty());  // a folder opens nothing
    command("nf", ID_TREE_NEW_SCENA);
    if (tree->GetEditControl()) tree->EndEditLabel(tree->GetFocusedItem(), true);
    EXPECT_TRUE(fs::is_regular_file(dir / "src/nf/newFile.scena"));

    // A file is not a place for new entries.
    const auto before = std::distance(fs::directory_iterator(dir / "src/nf"), fs::directory_iterator());
    command("wanted.lua", ID_TREE_NEW_LUA);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "src/nf"), fs::directory_iterator()), before);
}

TEST_F(TreeCommandsTest, TemplatesGoThroughTheWizard) {
    dir.write("src/a.lua", "");
    dir.write("templates/class.lua", "x = <<cursor>>1\n");
    dir.write("templates/broken.xml", "<<beginLoop p>><a/><<x");
    tree->LoadTemplates(dir / "templates");
    show("a.lua");
    ASSERT_EQ(tree->GetTemplates().size(), 2u);  // broken.xml, class.lua
    bool confirm = true;
    std::vector<std::string> asked;
    tree->SetCodeWizard([&](const CodeTemplateNode& root, std::string& result, int32_t& caret) {
        asked.push_back(root.text);
        if (!confirm) return false;
        result = "x = 1\n";
        caret = 4;
        return true;
    });

    command("src", ID_TREE_TEMPLATE_FIRST + 1);
    if (tree->GetEditControl()) tree->EndEditLabel(tree->GetFocusedItem(), true);
    EXPECT_EQ(asked, (std::vector<std::string>{"class.lua"}));
    EXPECT_EQ(dir.read("src/newFile.lua"), "x = 1\n");
    EXPECT_EQ(events, (std::vector<std::string>{"go " + (dir / "src/newFile.lua") + " @4"}));

    // Closed without confirming: nothing is made.
    confirm = false;
    events.clear();
    command("src", ID_TREE_TEMPLATE_FIRST + 1);
    EXPECT_FALSE(fs::exists(dir / "src/newFile(0).lua"));
    EXPECT_TRUE(events.empty());

    // A template that does not parse gives an empty file of its type.
    command("src", ID_TREE_TEMPLATE_FIRST);
    if (tree->GetEditControl()) tree->EndEditLabel(tree->GetFocusedItem(), true);
    ASSERT_TRUE(fs::is_regular_file(dir / "src/newFile.xml")) << asked.size() << " " << asked.back();
    EXPECT_EQ(fs::file_size(dir / "src/newFile.xml"), 0u);
    EXPECT_EQ(asked.size(), 2u);  // the wizard was not asked for it

    // An id past the templates is consumed and does nothing.
    bool reachedFrame = false;
    frame->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { reachedFrame = true; }, ID_TREE_TEMPLATE_FIRST + 50);
    command("src", ID_TREE_TEMPLATE_FIRST + 50);
    EXPECT_FALSE(reachedFrame);
}

TEST_F(TreeCommandsTest, TheWizardDialogFillsATemplateIn) {
    dir.write("src/a.lua", "");
    dir.write("templates/value.lua", "x = <<cursor>>1\n");
    tree->LoadTemplates(dir / "templates");
    show("a.lua");
    // Confirm is pressed once the real dialog runs its modal loop.
    EXPECT_TRUE(commandThroughWizard("src", ID_TREE_TEMPLATE_FIRST, [](CodeWizardDialog& wizard) {
        wxWindow* confirm = wxWindow::FindWindowById(ID_WIZARD_CONFIRM, &wizard);
        wxCommandEvent click(wxEVT_BUTTON, ID_WIZARD_CONFIRM);
        click.SetEventObject(confirm);
        confirm->GetEventHandler()->ProcessEvent(click);
    }));
    EXPECT_EQ(dir.read("src/newFile.lua"), "x = 1\n");  // no zero character at the end
    EXPECT_EQ(events, (std::vector<std::string>{"go " + (dir / "src/newFile.lua") + " @4"}));
}

TEST_F(TreeCommandsTest, AFunctionTemplateFilledInWithKeysBecomesTheNewFile) {
    dir.write("src/a.lua", "");
    dir.write("templates/function.lua",
              "function <<name>>(<<paramPrint args>>)\n<<beginLoop args>>-- arg <<arg>>\n<<endLoop>><<cursor>>end");
    tree->LoadTemplates(dir / "templates");
    show("a.lua");
    // Inside the wizard's modal loop: Tab to the loop's number box, two arguments, "a" and "b", Alt+Enter.
    EXPECT_TRUE(commandThroughWizard("src", ID_TREE_TEMPLATE_FIRST, [](CodeWizardDialog& wizard) {
        CodeTemplateEditor& editor = *wizard.editor;
        auto control = [&](size_t i) {
            return i < editor.tabOrder().size() ? editor.controlOf(*editor.tabOrder()[i]) : nullptr;
        };
        auto value = [&](size_t i) {
            auto* box = dynamic_cast<wxTextCtrl*>(control(i));
            return box ? box->GetValue().utf8_string() : std::string();
        };
        auto press = [](int key, int modifiers = wxMOD_NONE) {
            wxUIActionSimulator().Char(key, modifiers);
            TestSupport::pumpEvents();
        };
        press(WXK_TAB);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor.currentControl() == control(1); }));
        press(WXK_UP);
        press(WXK_UP);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor.tabOrder().size() == 4u; }));
        for (size_t i : {size_t(2), size_t(3)}) {
            press(WXK_TAB);
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor.currentControl() == control(i); }));
            const std::string letter = i == 2 ? "a" : "b";
            wxUIActionSimulator().Text(letter.c_str());
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return value(i) == letter; })) << value(i);
        }
        press(WXK_RETURN, wxMOD_ALT);
        TestSupport::pumpUntil([&] { return !wizard.IsModal(); });
    }));
    const std::string expected = "function name(a, b)\n-- arg a\n-- arg b\nend";  // no zero character after it
    EXPECT_EQ(dir.read("src/newFile.lua"), expected);
    EXPECT_EQ(events, (std::vector<std::string>{"go " + (dir / "src/newFile.lua") + " @" +
                                                std::to_string(expected.rfind("end"))}));
}

TEST_F(TreeCommandsTest, TheShippedTemplatesAreOfferedAndFillInThroughTheWizard) {
    dir.write("src/sub/a.lua", "");
    // The templates the build puts beside the program, where the program reads them.
    const std::string shipped = std::string(DRAVIK_BINARY_DIR) + "/bin/templates";
    tree->LoadTemplates(shipped);
    show("a.lua");
    ASSERT_EQ(tree->GetTemplates().size(), 3u);
    const std::string menu = menuOf("sub");
    EXPECT_EQ(menu.rfind("6070 &New\n"
                         "  6071 &Lua file\n"
                         "  6075 LuaClass.lua\n"
                         "  6076 LuaFunction.lua\n"
                         "  ---\n"
                         "  6072 &Scena file\n"
                         "  ---\n"
                         "  6073 &Xml file\n"
                         "  6074 CustomShader.xml\n",
                         0),
              0u)
        << menu;
    {
        LogCapture log;
        for (const FilesTreeTemplate& shippedTemplate : tree->GetTemplates()) {
            CodeTemplateParser parser;
            EXPECT_NE(parser.parseFile(shippedTemplate.path), nullptr) << shippedTemplate.name;
        }
        EXPECT_EQ(log.lines, "");  // no parse error
    }

    // The class: its four fields typed in the real wizard, then Alt+Enter.
    const char* typed[4] = {"Vehicle", "Base of every vehicle", "Vehicles", "Entity"};
    EXPECT_TRUE(commandThroughWizard("sub", ID_TREE_TEMPLATE_FIRST + 1, [&](CodeWizardDialog& wizard) {
        CodeTemplateEditor& editor = *wizard.editor;
        ASSERT_EQ(editor.tabOrder().size(), 4u);
        auto control = [&](size_t i) { return editor.controlOf(*editor.tabOrder()[i]); };
        auto value = [&](size_t i) {
            auto* box = dynamic_cast<wxTextCtrl*>(control(i));
            return box ? box->GetValue().utf8_string() : std::string();
        };
        for (size_t i = 0; i < 4; ++i) {
            if (i > 0) {
                wxUIActionSimulator().Char(WXK_TAB);
                TestSupport::pumpEvents();
            }
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return editor.currentControl() == control(i); })) << i;
            wxUIActionSimulator().Text(typed[i]);
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return value(i) == typed[i]; })) << value(i);
        }
        TestSupport::screenshotOf(&wizard, "code-wizard-class.png");
        wxUIActionSimulator().Char(WXK_RETURN, wxMOD_ALT);
        TestSupport::pumpUntil([&] { return !wizard.IsModal(); });
    }));
    const std::string classText = dir.read("src/sub/newFile.lua");
    const std::string expectedClass =
        "--- Vehicle Base of every vehicle\n"
        "-- @category Vehicles\n"
        "Vehicle = {}\n"
        "local Vehicle_mt = Class(Vehicle, Entity)\n"
        "\n"
        "--- Creates a Vehicle.\n"
        "-- @param table customMt the metatable of a derived class, or nil\n"
        "-- @return Vehicle self the new Vehicle\n"
        "function Vehicle.new(customMt)\n"
        "    local self = setmetatable({}, customMt or Vehicle_mt)\n"
        "    return self\n"
        "end\n"
        "\n"
        "--- Loads the Vehicle.\n"
        "-- @param string path the file it is loaded from\n"
        "-- @return boolean ok whether it loaded\n"
        "function Vehicle:load(path)\n"
        "    \n"
        "    return true\n"
        "end\n"
        "\n"
        "--- Frees what the Vehicle holds.\n"
        "function Vehicle:delete()\n"
        "end\n";
    EXPECT_EQ(classText, expectedClass);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "go " + (dir / "src/sub/newFile.lua") + " @" +
                                 std::to_string(expectedClass.find("    \n    return") + 4));
    // Lua's own compiler reads every generated Lua file; xmllint the XML document.
    std::string output;
    EXPECT_EQ(testsupport::runProgram({"luac5.1", "-p", dir / "src/sub/newFile.lua"}, output), 0) << output;

    // The other two with their fields as they start (their names), confirmed at once.
    for (int index : {0, 2}) {
        EXPECT_TRUE(commandThroughWizard("sub", ID_TREE_TEMPLATE_FIRST + index, [](CodeWizardDialog& wizard) {
            wxWindow* confirm = wxWindow::FindWindowById(ID_WIZARD_CONFIRM, &wizard);
            wxCommandEvent click(wxEVT_BUTTON, ID_WIZARD_CONFIRM);
            click.SetEventObject(confirm);
            confirm->GetEventHandler()->ProcessEvent(click);
        })) << index;
    }
    EXPECT_EQ(testsupport::runProgram({"xmllint", "--noout", "--nonet", dir / "src/sub/newFile.xml"}, output), 0)
        << output;
    EXPECT_EQ(testsupport::runProgram({"luac5.1", "-p", dir / "src/sub/newFile(0).lua"}, output), 0) << output;
    EXPECT_EQ(dir.read("src/sub/newFile(0).lua"),
              "--- description\n"
              "-- @return any result\n"
              "function table:functionName()\n"
              "    \n"
              "end\n");
}

TEST_F(TreeCommandsTest, CopyPasteAndDuplicate) {
    dir.write("src/a.lua", "A");
    dir.write("src/a 1.lua", "");
    dir.write("src/data/d.lua", "D");
    dir.write("src/data/inner/i.lua", "");
    dir.write("src/other/o.lua", "");
    show("a.lua");

    command("a.lua", ID_DUPLICATE_NODE);
    EXPECT_EQ(dir.read("src/a 2.lua"), "A");
    waitFor("a 2.lua");  // the rebuild shows and selects the copy
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "a 2.lua");

    // Pasting onto a file copies into that file's folder; a copy serves one paste.
    command("a.lua", ID_COPY_NODE);
    command("o.lua", ID_PASTE_NODE);
    EXPECT_EQ(dir.read("src/other/a.lua"), "A");
    ASSERT_TRUE(TestSupport::pumpUntil([&] {  // the rebuild shows the copy (folders come first)
        const wxTreeItemId copy = item("a.lua");
        return copy.IsOk() && tree->GetItemText(tree->GetItemParent(copy)) == "other";
    }));
    command("o.lua", ID_PASTE_NODE);
    EXPECT_FALSE(fs::exists(dir / "src/other/a 1.lua"));

    // A folder is never pasted into itself or below itself; beside itself it gets a new name.
    command("data", ID_COPY_NODE);
    command("inner", ID_PASTE_NODE);
    EXPECT_FALSE(fs::exists(dir / "src/data/inner/data"));
    command("data", ID_PASTE_NODE);
    EXPECT_EQ(dir.read("src/data 1/d.lua"), "D");
    EXPECT_TRUE(fs::is_regular_file(dir / "src/data 1/inner/i.lua"));

    // The keys the menu shows: Ctrl+C on one item, Ctrl+V on another.
    waitFor("data 1");
    const auto pressCtrl = [&](const std::string& label, int key) {
        tree->SetCurrentItem(item(label));
        wxKeyEvent press(wxEVT_KEY_DOWN);
        press.m_keyCode = key;
        press.SetControlDown(true);
        tree->GetEventHandler()->ProcessEvent(press);
    };
    pressCtrl("d.lua", 'C');
    pressCtrl("o.lua", 'V');
    EXPECT_EQ(dir.read("src/other/d.lua"), "D");
    pressCtrl("i.lua", 'D');
    EXPECT_TRUE(fs::is_regular_file(dir / "src/data/inner/i 1.lua"));

    // A top-level folder has nowhere to be duplicated to.
    const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    command("src", ID_DUPLICATE_NODE);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
}

TEST_F(TreeCommandsTest, RenameKeepsTheExtensionAndRefusesDuplicates) {
    dir.write("src/a.lua", "A");
    dir.write("src/b.lua", "B");
    dir.write("src/sub/x.lua", "");
    show("a.lua");
    MessageAnswers answers;

    // Onto an existing file: the message, and nothing changes.
    rename("a.lua", "b");
    EXPECT_EQ(answers.shown, (std::vector<std::string>{"Duplicate Name!: File with name b.lua already exists."}));
    EXPECT_TRUE(item("a.lua").IsOk());
    EXPECT_EQ(dir.read("src/b.lua"), "B");
    EXPECT_TRUE(events.empty());

    // A '/' would move the entry elsewhere: refused with a message.
    answers.shown.clear();
    rename("a.lua", "sub/z");
    EXPECT_EQ(answers.shown.size(), 1u);
    EXPECT_TRUE(item("a.lua").IsOk());
    EXPECT_FALSE(fs::exists(dir / "src/sub/z.lua"));

    // The typed name gets the old extension unless it ends with exactly that one.
    const struct {
        std::string typed;
        std::string result;
    } names[] = {{"b.txt", "b.txt.lua"}, {"B.LUA", "B.LUA.lua"}, {"d", "d.lua"}, {"e.lua", "e.lua"}};
    std::string label = "a.lua";
    for (const auto& n : names) {
        events.clear();
        rename(label, n.typed);
        EXPECT_TRUE(item(n.result).IsOk()) << n.typed;
        EXPECT_EQ(dir.read("src/" + n.result), "A") << n.typed;
        EXPECT_FALSE(fs::exists(dir / ("src/" + label)));
        EXPECT_EQ(events, (std::vector<std::string>{"rename " + (dir / ("src/" + label)) + " > " +
                                                    (dir / ("src/" + n.result))}));
        label = n.result;
    }

    // A folder's name is taken as typed; the paths below follow it.
    events.clear();
    rename("sub", "moved");
    EXPECT_TRUE(fs::is_regular_file(dir / "src/moved/x.lua"));
    EXPECT_EQ(tree->GetItemText(item("x.lua")), "x.lua");
    command("x.lua", ID_TREE_OPEN);
    EXPECT_EQ(events.back(), "open " + (dir / "src/moved/x.lua"));
}

TEST_F(TreeCommandsTest, FailedRenameRestoresTheLabelAndTellsNobody) {
    dir.write("src/a.lua", "A");
    dir.mkdir("src/c.lua");  // a folder where the renamed file would go: the move itself fails
    dir.write("src/ro/r.lua", "R");
    show("a.lua");
    MessageAnswers answers;

    rename("a.lua", "c");
    EXPECT_TRUE(answers.shown.empty());  // another kind of entry is no duplicate name
    EXPECT_TRUE(item("a.lua").IsOk());
    EXPECT_EQ(dir.read("src/a.lua"), "A");
    EXPECT_TRUE(fs::is_directory(dir / "src/c.lua"));
    EXPECT_TRUE(events.empty());
    command("a.lua", ID_TREE_OPEN);  // the node kept its old path too
    EXPECT_EQ(events, (std::vector<std::string>{"open " + (dir / "src/a.lua")}));

    // A folder that may not be written, where that holds (not for root).
    if (geteuid() != 0) {
        events.clear();
        ASSERT_EQ(chmod((dir / "src/ro").c_str(), 0555), 0);
        rename("r.lua", "s");
        chmod((dir / "src/ro").c_str(), 0755);
        EXPECT_TRUE(item("r.lua").IsOk());
        EXPECT_FALSE(item("s.lua").IsOk());
        EXPECT_TRUE(fs::is_regular_file(dir / "src/ro/r.lua"));
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(TreeCommandsTest, DeleteAsksAndRemoves) {
    dir.write("src/a.lua", "");
    dir.write("src/keep.lua", "");
    dir.write("src/data/d.lua", "");
    ASSERT_TRUE(writeZip(dir / "src/pack.zip", {{"z/inzip.lua", "x"}}));
    show("a.lua");
    MessageAnswers answers;

    answers.answer = wxID_NO;
    command("keep.lua", ID_DELETE_NODE);
    EXPECT_EQ(answers.shown, (std::vector<std::string>{"Delete Item?: Do you really want to delete selected item?"}));
    EXPECT_TRUE(fs::exists(dir / "src/keep.lua"));
    EXPECT_TRUE(item("keep.lua").IsOk());

    answers.answer = wxID_YES;
    command("a.lua", ID_DELETE_NODE);
    EXPECT_FALSE(fs::exists(dir / "src/a.lua"));
    EXPECT_FALSE(item("a.lua").IsOk());
    command("data", ID_COPY_NODE);
    command("data", ID_DELETE_NODE);
    EXPECT_FALSE(fs::exists(dir / "src/data"));
    EXPECT_FALSE(item("d.lua").IsOk());
    EXPECT_EQ(events, (std::vector<std::string>{"delete " + (dir / "src/a.lua"), "delete " + (dir / "src/data")}));
    command("keep.lua", ID_PASTE_NODE);  // the copied folder went with the delete
    EXPECT_FALSE(fs::exists(dir / "src/data"));

    // The Delete key reaches the command through the shortcuts of the tree.
    answers.shown.clear();
    tree->SetCurrentItem(item("keep.lua"));
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_DELETE;
    tree->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(answers.shown.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "src/keep.lua"));

    // Inside an archive nothing is asked or deleted.
    answers.shown.clear();
    command("inzip.lua", ID_DELETE_NODE);
    command("z", ID_DELETE_NODE);
    EXPECT_TRUE(answers.shown.empty());
    EXPECT_TRUE(fs::exists(dir / "src/pack.zip"));
    EXPECT_TRUE(item("inzip.lua").IsOk());
}

TEST_F(TreeCommandsTest, CopyNameAndTheShellGetTheEntryAsItIs) {
    const std::string odd = "it's \"odd\" $(x) ä.lua";
    dir.write("src/" + odd, "");
    TestSupport::installOpenRecorder(dir);
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    show(odd);

    command(odd, ID_TREE_COPY_NAME);
    // Read back by another program over the X selection, while this one serves it.
    const std::string out = dir / "clipboard";
    ASSERT_EQ(runWhilePumping({"python3", "-c",
                               "import sys, tkinter\nr = tkinter.Tk()\nr.withdraw()\n"
                               "open(sys.argv[1], 'wb').write(r.clipboard_get(type='UTF8_STRING').encode())",
                               out}),
              0);
    EXPECT_EQ(dir.read("clipboard"), odd);

    command(odd, ID_TREE_OPEN_WITH_DEFAULT);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return fs::exists(dir / "args"); }));
    EXPECT_EQ(dir.read("args"), dir / "src/" + odd + '\0');

    // A folder opens in the file manager, the same way.
    fs::remove(dir / "args");
    command("src", ID_TREE_OPEN_IN_EXPLORER);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return fs::exists(dir / "args"); }));
    EXPECT_EQ(dir.read("args"), dir / "src" + '\0');
}

TEST_F(TreeCommandsTest, RefreshShowsWhatChangedOnDisk) {
    dir.write("src/a.lua", "");
    show("a.lua");
    dir.write("src/later.lua", "");
    fs::remove(dir / "src/a.lua");
    command("", ID_TREE_REFRESH);
    waitFor("later.lua");
    EXPECT_FALSE(item("a.lua").IsOk());
}
