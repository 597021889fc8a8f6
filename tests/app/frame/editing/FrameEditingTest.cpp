// Editing and moving around in the real frame's pages under a window manager: a middle click that
// goes to a definition, Back after it from the history the program itself keeps, and a new line
// typed in front of a breakpoint, followed by the editor's marker, the breakpoint manager, the
// Breakpoints page and a game.
#include "app/frame/FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/controls/SplitButton.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/ui/BreakpointGrid.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "debugpeer/DebugPeer.h"
#include "support/Screenshot.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/uiaction.h>

#include <chrono>

namespace {

// Another program holding the X primary selection, as one in which the user selected text: Tk,
// which shares none of the toolkit's code.
class PrimarySelectionOwner {
public:
    explicit PrimarySelectionOwner(const std::string& text) {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            execlp("python3", "python3", "-c",
                   "import sys, tkinter\n"
                   "text = sys.argv[1]\n"
                   "root = tkinter.Tk()\n"
                   "root.withdraw()\n"
                   "root.selection_handle(lambda offset, length: text[int(offset):int(offset) + int(length)])\n"
                   "root.selection_own()\n"
                   "print('owned', flush=True)\n"
                   "root.after(120000, root.destroy)\n"
                   "root.mainloop()\n",
                   text.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        char buffer[16] = {};
        const ssize_t n = read(ends[0], buffer, sizeof(buffer) - 1);
        close(ends[0]);
        owned_ = n > 0 && std::string(buffer, size_t(n)) == "owned\n";
    }
    ~PrimarySelectionOwner() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool owned() const { return owned_; }

private:
    pid_t pid_ = -1;
    bool owned_ = false;
};

std::string text(TextEditBase* editor) { return editor->GetText().utf8_string(); }

void clickAt(wxStyledTextCtrl* editor, int position, int button) {
    wxPoint point = editor->PointFromPosition(position);
    point.y += editor->TextHeight(0) / 2;
    wxUIActionSimulator mouse;
    mouse.MouseMove(editor->ClientToScreen(point));
    FrameFixture::pump();
    mouse.MouseClick(button);
    FrameFixture::pump();
}

void settle(int milliseconds = 300) {
    TestSupport::pumpUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}

}  // namespace

class FrameEditingTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // As at the program's start: the history as it is created, nothing recorded.
        NavigationHistory::instance() = NavigationHistory();
        BreakpointManager::instance().removeAll();
    }
    void TearDown() override {
        FrameFixture::TearDown();
        BreakpointManager::instance().removeAll();
        SearchEngine::instance().setRoots(nullptr, {});
        ProjectModel::instance().reset();
        ProjectModel::instance().projectFilePath.clear();
    }

    // A project whose main script calls a global function of another script.
    std::string writeProject() {
        scripts = root + "nav/scripts/";
        std::filesystem::create_directories(scripts);
        writeFile(scripts + "lib.lua", libScript);
        writeFile(scripts + "main.lua", mainScript);
        const std::string project = root + "nav/nav.dvp";
        writeProjectFile(project, "nav", {"scripts/"});
        return project;
    }

    // Waits until the analysis knows where helper is defined.
    [[nodiscard]] bool helperKnown() {
        SymbolDatabase& db = SymbolDatabase::instance();
        return pumpUntil([&] {
            LuaSymbol symbol;
            std::string file;
            return db.findDefinition(SymbolPath("helper", 0), symbol, file, false) && file == scripts + "lib.lua";
        });
    }

    static constexpr const char* libScript = "-- Helpers.\nfunction helper(value)\n  return value * 2\nend\n";
    static constexpr const char* mainScript = "-- Uses the helper.\nlocal n = 1\nn = helper(n)\nprint(n)\n";
    std::string scripts;
};

TEST_F(FrameEditingTest, AMiddleClickGoesToTheDefinitionAndPastesNothing) {
    PrimarySelectionOwner selection("PASTED");
    ASSERT_TRUE(selection.owned());
    const std::string project = writeProject();
    openFrame();
    ASSERT_TRUE(frame->OpenProject(project));
    frame->Raise();

    // A plain text page pastes the selection at a middle click, as X programs do: the selection
    // is there to be pasted.
    TextEditBase* notes = openDocument(root + "notes.txt", "plain text\n");
    ASSERT_NE(notes, nullptr);
    clickAt(notes, 6, wxMOUSE_BTN_MIDDLE);
    ASSERT_TRUE(pumpUntil([&] { return text(notes) == "plain PASTEDtext\n"; })) << text(notes);

    TextEditBase* main = openCurrentPage(scripts + "main.lua", mainScript);
    ASSERT_NE(dynamic_cast<TextEditLua*>(main), nullptr);
    ASSERT_TRUE(helperKnown());
    clickAt(main, int(std::string(mainScript).find("helper(n)")) + 2, wxMOUSE_BTN_MIDDLE);
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(pumpUntil([&] {
        const char* current = notebook->GetCurrentFilePath();
        return current && std::string(current) == scripts + "lib.lua";
    }));
    settle();
    TextEditBase* lib = notebook->currentEditor;
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->GetCurrentLine(), 1);  // "function helper(value)"
    EXPECT_EQ(text(main), mainScript);
    EXPECT_FALSE(main->IsModified());
    EXPECT_EQ(main->CanUndo(), false);
    EXPECT_EQ(text(lib), libScript);
    EXPECT_FALSE(lib->IsModified());
    TestSupport::screenshotOf(frame, "frame-middle-click-definition.png");
}

TEST_F(FrameEditingTest, AltLeftGoesBackAfterGoToDefinitionFromAFreshStart) {
    const std::string project = writeProject();
    // A first run leaves main.lua open with the caret on the call; the user closes the program.
    {
        openFrame();
        ASSERT_TRUE(frame->OpenProject(project));
        frame->OpenFile(scripts + "main.lua", false);
        pump();
        TextEditBase* main = frame->GetEditorNotebook()->currentEditor;
        ASSERT_NE(main, nullptr);
        main->GotoLine(2);
        frame->Close(true);
        pump();
        frame = nullptr;
        session.reset();
        ProjectModel::instance().reset();
        ProjectModel::instance().projectFilePath.clear();
    }
    // The next start: the history is new, the project and its document come back.
    NavigationHistory::instance() = NavigationHistory();
    openFrame();
    ASSERT_EQ(ProjectModel::instance().projectFilePath, project);
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    TextEditBase* main = notebook->currentEditor;
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->GetPath(), scripts + "main.lua");
    EXPECT_EQ(main->GetCurrentLine(), 2);
    frame->Raise();
    main->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == main && frame->IsActive(); }));
    ASSERT_TRUE(helperKnown());

    // Go To Definition by a middle click on the call.
    clickAt(main, int(std::string(mainScript).find("helper(n)")) + 2, wxMOUSE_BTN_MIDDLE);
    ASSERT_TRUE(pumpUntil(
        [&] { return notebook->currentEditor && notebook->currentEditor->GetPath() == scripts + "lib.lua"; }));
    SplitButton* back = frame->GetNavigationButton(false);
    SplitButton* forward = frame->GetNavigationButton(true);
    EXPECT_TRUE(back->IsButtonPartEnabled());
    EXPECT_TRUE(back->IsMenuPartEnabled());
    EXPECT_FALSE(forward->IsButtonPartEnabled());

    // Alt+Left, typed, goes back to the call.
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == notebook->currentEditor; }));
    wxUIActionSimulator keys;
    keys.Char(WXK_LEFT, wxMOD_ALT);
    ASSERT_TRUE(pumpUntil(
        [&] { return notebook->currentEditor && notebook->currentEditor->GetPath() == scripts + "main.lua"; }));
    main = notebook->currentEditor;
    EXPECT_EQ(main->GetCurrentLine(), 2);
    EXPECT_EQ(main->GetLine(2).utf8_string(), "n = helper(n)\n");
    EXPECT_TRUE(forward->IsButtonPartEnabled());
    EXPECT_FALSE(back->IsButtonPartEnabled());
    EXPECT_EQ(text(main), mainScript);
    TestSupport::screenshotOf(frame, "frame-back-after-definition.png");

    // Alt+Right goes to the definition again.
    keys.Char(WXK_RIGHT, wxMOD_ALT);
    ASSERT_TRUE(pumpUntil(
        [&] { return notebook->currentEditor && notebook->currentEditor->GetPath() == scripts + "lib.lua"; }));
    EXPECT_EQ(notebook->currentEditor->GetCurrentLine(), 1);
}

TEST_F(FrameEditingTest, EnterAtTheStartOfABreakpointsLineTakesTheBreakpointAlong) {
    openFrame();
    session->getInterface().setDiscoveryPort(0);
    const std::string path = root + "step.lua";
    TextEditBase* editor = openCurrentPage(path, "local a = 1\nlocal b = 2\nprint(a + b)\n");
    ASSERT_NE(editor, nullptr);
    BreakpointManager& manager = BreakpointManager::instance();
    editor->ToggleBreakpoint(2);
    ASSERT_EQ(manager.getEntries().size(), 1u);
    const uint32_t id = manager.getEntries()[0].id;
    auto* grid = dynamic_cast<BreakpointGrid*>(frame->GetToolPanel("Breakpoints"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetNumberRows(), 1);
    EXPECT_EQ(grid->GetCellValue(0, 1), "step.lua, line 3");

    // Where the breakpoint's code is now, as the control itself moved the marker.
    auto markerLines = [&] {
        std::vector<int> lines;
        for (int line = 0; line < editor->GetLineCount(); ++line)
            if (editor->MarkerGet(line) & (1 << BreakpointManager::MarkerEnabled)) lines.push_back(line);
        return lines;
    };
    auto enterAtStartOf = [&](int line) {
        editor->GotoPos(editor->PositionFromLine(line));
        editor->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == editor; }));
        const int lines = editor->GetLineCount();
        typeKeys("\n");
        ASSERT_TRUE(pumpUntil([&] { return editor->GetLineCount() == lines + 1; }));
        settle();  // the breakpoint check after an edit runs on a timer
    };

    enterAtStartOf(2);
    EXPECT_EQ(editor->GetLine(3).utf8_string(), "print(a + b)\n");
    EXPECT_EQ(markerLines(), std::vector<int>{3});
    ASSERT_EQ(manager.getEntries().size(), 1u);
    EXPECT_EQ(manager.getEntries()[0].id, id);
    EXPECT_EQ(manager.getEntries()[0].line, 3u);
    ASSERT_EQ(grid->GetNumberRows(), 1);
    EXPECT_EQ(grid->GetCellValue(0, 1), "step.lua, line 4");
    TestSupport::screenshotOf(frame, "frame-breakpoint-after-enter.png");

    // A game that connects now is told of the line the code is on.
    debugpeer::DebugPeer game;
    ASSERT_TRUE(game.connect(session->getInterface().boundConnectionPort()));
    ASSERT_TRUE(pumpUntil([&] { return game.isConnected() && session->getInterface().hasClientSocket(); }));
    ASSERT_TRUE(game.sendGreeting(4));
    ASSERT_TRUE(pumpUntil([&] { return session->isConnected(); }));
    debugpeer::Packet packet;
    ASSERT_TRUE(pumpUntil([&] { return game.poll(packet); }));
    ASSERT_EQ(packet.messageType(), DebugMessageType::Hello);
    HelloMessage hello;
    ASSERT_TRUE(packet.read(hello));
    ASSERT_EQ(hello.breakpoints.size(), 1u);
    EXPECT_EQ(hello.breakpoints[0].id, id);
    EXPECT_EQ(hello.breakpoints[0].line, 3u);

    // Connected: the game hears of the moved line when the file is saved, as of every change of
    // a saved file.
    enterAtStartOf(3);
    EXPECT_EQ(markerLines(), std::vector<int>{4});
    EXPECT_EQ(manager.getEntries()[0].line, 4u);
    command(ID_SAVE);
    ASSERT_EQ(readFile(path), "local a = 1\nlocal b = 2\n\n\nprint(a + b)\n");
    bool told = false;
    ASSERT_TRUE(pumpUntil([&] {
        while (game.poll(packet)) {
            if (packet.messageType() != DebugMessageType::SetBreakpoint) continue;
            SetBreakpointMessage set;
            if (packet.read(set) && set.breakpoint.id == id) told = set.breakpoint.line == 4;
        }
        return told;
    }));
    game.close();
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
}

TEST_F(FrameEditingTest, WithoutAProjectBackWorksFromTheStart) {
    openFrame();
    {
        AutoAnswerDialogs answers;  // "Create new project": not now
        frame->OpenStartupProject();
        pump();
        ASSERT_EQ(answers.shown, 1);
    }
    TextEditBase* first = openDocument(root + "first.lua", "a = 1\n");
    TextEditBase* second = openDocument(root + "second.lua", "b = 2\n");
    ASSERT_TRUE(first && second && first != second);
    EXPECT_TRUE(frame->GetNavigationButton(false)->IsButtonPartEnabled());
    frame->Raise();
    second->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == second && frame->IsActive(); }));
    wxUIActionSimulator().Char(WXK_LEFT, wxMOD_ALT);
    EXPECT_TRUE(pumpUntil([&] { return frame->GetEditorNotebook()->currentEditor == first; }));
}
