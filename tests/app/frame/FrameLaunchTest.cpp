// The real frame with a project on disk: F5 launches the stand-in game through the project's
// launch settings, the per-user data's breakpoint stops it, F10 steps, Stop and Continue reach
// the game; the version check and the launch boxes stop a launch before anything starts.
#include "FrameTestSupport.h"
#include "support/RestMouse.h"
#include "support/Screenshot.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/SymbolDatabase.h"

#include "support/FreePort.h"

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

namespace {

using TestSupport::freePort;

// Answers modal dialogs with a chosen id and remembers their titles and texts.
class ScriptedDialogs : public wxModalDialogHook {
public:
    explicit ScriptedDialogs(int answerArg) : answer(answerArg) { Register(); }
    ~ScriptedDialogs() override { Unregister(); }
    int answer;
    std::vector<std::string> titles;
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override {
        titles.push_back(dialog->GetTitle().utf8_string());
        std::string text;
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) text = box->GetMessage().utf8_string();
        for (wxWindow* child : dialog->GetChildren()) text += child->GetLabel().utf8_string() + "\n";
        texts.push_back(text);
        return answer;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

class FrameLaunchTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // The project's scripts are a copy of the stand-in game's sample.
        scripts = root + "mod/scripts/";
        std::filesystem::create_directories(scripts);
        for (const char* name : {"main.lua", "util.lua"})
            std::filesystem::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample/" + name,
                                       scripts + name);
        folder.mkdir("game");
        connectionPort = freePort(SOCK_STREAM);
        listeningPort = freePort(SOCK_DGRAM);
    }
    void TearDown() override {
        if (frame && frame->GetLastGamePid() > 0) {
            ::kill(pid_t(frame->GetLastGamePid()), SIGKILL);
            ::waitpid(pid_t(frame->GetLastGamePid()), nullptr, 0);
        }
        FrameFixture::TearDown();
        BreakpointManager::instance().removeAll();
        ProjectModel::instance().reset();
    }

    // A project whose game is the stand-in game running the copied scripts.
    std::string writeProject(const std::string& executable, const std::string& gameVersion,
                             const std::string& sourceVersion, const std::string& extraParameters = "") {
        writeFile(root + "game/VERSION", gameVersion + "\n");
        folder.mkdir("mod/source");
        writeFile(root + "mod/source/VERSION", sourceVersion + "\n");
        const std::string project = root + "mod/sample.dvp";
        writeFile(project,
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                  "<corvaneDravikProject version=\"1\" connectionPort=\"" +
                      std::to_string(connectionPort) + "\" listeningPort=\"" + std::to_string(listeningPort) +
                      "\">\n"
                      "    <projectName>Launch Sample</projectName>\n"
                      "    <projectSources><source path=\"scripts/\" /></projectSources>\n"
                      "    <gameSourceDirectory>source/</gameSourceDirectory>\n"
                      "    <launchWorkingDirectory>" +
                      root +
                      "game/</launchWorkingDirectory>\n"
                      "    <launchExecutable>" +
                      executable +
                      "</launchExecutable>\n"
                      "    <launchProfiles>\n"
                      "        <launchProfile name=\"quiet\" parameters=\"-noDebugger\" />\n"
                      "        <launchProfile name=\"endless\" parameters=\"-scripts &quot;" +
                      scripts + "&quot; -frames -1 -frameMs 5" + extraParameters +
                      "\" />\n"
                      "    </launchProfiles>\n"
                      "</corvaneDravikProject>\n");
        return project;
    }

    void press(int key) {
        frame->Raise();
        frame->SetFocus();
        pump();
        wxUIActionSimulator input;
        input.Char(key);
        pump();
    }

    // The checkout's layout in a temporary tree: the sample, the game sources' VERSION and the
    // built stand-in game where the project expects it. Returns the sample's folder.
    std::string copySampleCheckout() {
        namespace fs = std::filesystem;
        const std::string checkout = root + "checkout/";
        fs::create_directories(checkout + "tools/gamestub");
        fs::create_directories(checkout + "build/bin");
        fs::copy(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample", checkout + "tools/gamestub/sample",
                 fs::copy_options::recursive);
        fs::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/VERSION", checkout + "tools/gamestub/VERSION");
        fs::create_symlink(gamestub, checkout + "build/bin/gamestub");
        const std::string sample = checkout + "tools/gamestub/sample/";
        for (const auto& entry : fs::directory_iterator(sample))
            if (entry.path().extension() == ".dvpu") fs::remove(entry.path());
        // Free ports in place of the defaults, which a running dravik may hold.
        std::string text = readFile(sample + "sample.dvp");
        text.replace(text.find("61407"), 5, std::to_string(connectionPort));
        text.replace(text.find("61408"), 5, std::to_string(listeningPort));
        writeFile(sample + "sample.dvp", text);
        return sample;
    }
    // The sample's per-user data from the program's own writer: the breakpoint on main.lua's
    // line 21 (in update) and the "endless" launch profile.
    std::string sampleUserDataCommand(const std::string& sample) {
        return "'" + std::string(DRAVIK_BINARY_DIR) + "/bin/sample_userdata' '" + sample + "sample.dvp' '" + sample +
               "main.lua' 21 endless >/dev/null";
    }

    std::string scripts;
    uint16_t connectionPort = 0, listeningPort = 0;
    const std::string gamestub = std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub";
};

TEST_F(FrameLaunchTest, F5LaunchesTheGameWhichStopsAtTheStoredBreakpointThenStepStopAndContinue) {
    CorvaneDravikFrame* window = openFrame();
    const std::string project = writeProject(gamestub, "1.2.3", "1.2.3");
    ASSERT_TRUE(window->OpenProject(project));
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(3),
              wxString::Format("Listening on port %u", unsigned(listeningPort)));
    EXPECT_EQ(session->getInterface().boundConnectionPort(), connectionPort);
    // The per-user data as an earlier run left it: the second profile chosen and a breakpoint on
    // util.lua's "local s = a + b" (line 3, counted from 0).
    const std::string userData = AppUtil::getUserDataPath();
    ASSERT_NE(userData.find(root + "mod/sample."), std::string::npos) << userData;
    ProjectModel::instance().projectFilePath.clear();  // closed: the next open writes no data of its own first
    writeFile(userData,
              "<?xml version=\"1.0\"?>\n<corvaneDebuggerProjectUserData selectedLaunchProfile=\"endless\">"
              "<breakpoints><breakpoint filename=\"" +
                  scripts +
                  "util.lua\" line=\"3\" enabled=\"true\"/></breakpoints></corvaneDebuggerProjectUserData>\n");
    ASSERT_TRUE(window->OpenProject(project));
    EXPECT_EQ(window->GetLaunchProfileCombo()->GetValue(), "endless");
    ASSERT_EQ(BreakpointManager::instance().getEntries().size(), 1u);

    // A watch that Stop must keep.
    auto* watch = dynamic_cast<VariablePanel*>(window->GetToolPanel("Watch"));
    auto* locals = dynamic_cast<VariablePanel*>(window->GetToolPanel("Locals"));
    auto* callstack = dynamic_cast<CallstackGrid*>(window->GetToolPanel("Callstack"));
    ASSERT_TRUE(watch && locals && callstack);
    AddToWatchEvent add(EVT_ADD_TO_WATCH, 0);
    add.expression = "score";
    window->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(watch->GetView()->GetRows().size(), 1u);

    ScriptedDialogs dialogs(wxID_OK);
    press(WXK_F5);
    ASSERT_GT(window->GetLastGamePid(), 0);
    // Equal versions: no warning (the paused script's line-ending question may come already).
    for (const std::string& title : dialogs.titles) EXPECT_NE(title, "Game Version Source Mismatch");
    ASSERT_TRUE(pumpUntil([&] { return window->IsPaused() && callstack->GetGrid()->GetNumberRows() >= 1; }));
    wxToolBar* tools = window->GetDebugToolbar();
    EXPECT_TRUE(tools->GetToolEnabled(ID_STEP_OVER));
    EXPECT_FALSE(tools->GetToolEnabled(ID_BREAK_ALL));
    // The stand-in game names no platform (0): the host alone.
    ASSERT_FALSE(session->getInterface().peerHostName().empty());
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(1).utf8_string(),
              "Remote Target: " + session->getInterface().peerHostName());
    EXPECT_EQ(callstack->GetGrid()->GetCellValue(0, 0), "sum");
    EXPECT_EQ(callstack->GetGrid()->GetCellValue(0, 2), "4");
    ASSERT_TRUE(pumpUntil([&] { return locals->GetView()->GetRows().size() >= 2; }));
    auto hasLocal = [&](const std::string& name) {
        for (const auto& row : locals->GetView()->GetRows())
            if (locals->GetView()->NameText(row) == name) return true;
        return false;
    };
    EXPECT_TRUE(hasLocal("a"));
    EXPECT_FALSE(hasLocal("s"));
    std::system(
        ("import -window root '" + std::string(DRAVIK_BINARY_DIR) + "/frame_launch_paused.png' 2>/dev/null").c_str());

    // F10: the next line; "s" now holds a value.
    press(WXK_F10);
    ASSERT_TRUE(pumpUntil([&] { return window->IsPaused() && callstack->GetGrid()->GetCellValue(0, 2) == "5"; }))
        << callstack->GetGrid()->GetCellValue(0, 2);
    ASSERT_TRUE(pumpUntil([&] { return hasLocal("s"); }));

    // Stop: locals, globals and the call stack empty at once; the watch stays.
    wxCommandEvent stop(wxEVT_MENU, ID_STOP_DEBUG);
    window->GetEventHandler()->ProcessEvent(stop);
    EXPECT_TRUE(locals->GetView()->GetRows().empty());
    EXPECT_EQ(callstack->GetGrid()->GetNumberRows(), 0);
    EXPECT_EQ(watch->GetView()->GetRows().size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(1),
              "Remote Target: Not connected (Press F10 on target to connect)");
}

TEST_F(FrameLaunchTest, ContinueRunsTheGameToItsEndAndTheArgumentsKeepTheDebuggerAddress) {
    CorvaneDravikFrame* window = openFrame();
    // The paused script opens in the notebook, which asks about its LF line endings.
    ScriptedDialogs dialogs(wxID_NO);
    // 600 characters of parameters: the debugger address still reaches the game.
    std::string longTail;
    while (longTail.size() < 600) longTail += " -frameMs 5";
    writeProject(gamestub, "7", "7", longTail);
    // The game ends by itself after its frames.
    std::string text = readFile(root + "mod/sample.dvp");
    text.replace(text.find("-frames -1"), 10, "-frames 3");
    writeFile(root + "mod/sample.dvp", text);
    ASSERT_TRUE(window->OpenProject(root + "mod/sample.dvp"));
    window->GetLaunchProfileCombo()->SetValue("endless");
    const std::string commandLine =
        CorvaneDravikFrame::LaunchCommandLine(ProjectModel::instance().launchProfiles[1].parameters, connectionPort);
    EXPECT_GT(commandLine.size(), 600u);
    EXPECT_NE(commandLine.find("-debuggerAddress localhost:" + std::to_string(connectionPort)), std::string::npos);
    BreakpointManager::instance().addLineBreakpoint(scripts + "main.lua", 4);

    wxCommandEvent run(wxEVT_MENU, ID_RUN);
    window->GetEventHandler()->ProcessEvent(run);
    ASSERT_GT(window->GetLastGamePid(), 0);
    ASSERT_TRUE(pumpUntil([&] { return window->IsPaused(); }))
        << "connected " << session->isConnected() << ", listening " << session->getInterface().isListening() << " on "
        << session->getInterface().boundConnectionPort() << " (project " << connectionPort << ")\n"
        << readFile(profile + "dravik_log.txt");
    EXPECT_TRUE(window->GetDebugToolbar()->GetToolShortHelp(ID_RUN).StartsWith("Continue"));
    window->GetEventHandler()->ProcessEvent(run);  // Continue while connected
    EXPECT_FALSE(window->IsPaused());
    // The game runs its three frames and leaves.
    const pid_t game = pid_t(window->GetLastGamePid());
    ASSERT_TRUE(pumpUntil(
        [&] { return !session->isConnected() && (::waitpid(game, nullptr, WNOHANG) > 0 || ::kill(game, 0) != 0); }));
    EXPECT_FALSE(window->IsPaused());
}

TEST_F(FrameLaunchTest, LaunchStopsAtAVersionMismatchCancelAndAtAMissingExecutable) {
    CorvaneDravikFrame* window = openFrame();
    ASSERT_TRUE(window->OpenProject(writeProject(gamestub, "2.0", "1.9")));
    {
        ScriptedDialogs dialogs(wxID_CANCEL);
        wxCommandEvent run(wxEVT_MENU, ID_RUN);
        window->GetEventHandler()->ProcessEvent(run);
        ASSERT_EQ(dialogs.titles.size(), 1u);
        EXPECT_EQ(dialogs.titles[0], "Game Version Source Mismatch");
        EXPECT_NE(dialogs.texts[0].find("Your game source version is different to the executable version.\n\n"
                                        "Game Source Version: 1.9\nGame Version: 2.0\n"),
                  std::string::npos)
            << dialogs.texts[0];
        EXPECT_EQ(window->GetLastGamePid(), 0);
    }
    // Start Without Debugging skips the version check; a missing executable gives its box.
    ASSERT_TRUE(window->OpenProject(writeProject(root + "game/missing", "2.0", "1.9")));
    ScriptedDialogs dialogs(wxID_OK);
    wxCommandEvent run(wxEVT_MENU, ID_RUN_NO_DEBUG);
    window->GetEventHandler()->ProcessEvent(run);
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Invalid project settings");
    EXPECT_NE(dialogs.texts[0].find("Launch executable does not exists."), std::string::npos) << dialogs.texts[0];
    EXPECT_EQ(window->GetLastGamePid(), 0);
}

TEST_F(FrameLaunchTest, ABusyListeningPortIsReportedOncePerAppliedProject) {
    // Another program holds the project's discovery port.
    int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
    listeningPort = ntohs(address.sin_port);

    CorvaneDravikFrame* window = openFrame();
    ScriptedDialogs dialogs(wxID_OK);
    ASSERT_TRUE(window->OpenProject(writeProject(gamestub, "1", "1")));
    ASSERT_TRUE(pumpUntil([&] { return !dialogs.titles.empty(); }));
    for (int i = 0; i < 50; ++i) pump();  // ticks go on: no second box
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Bad listening port");
    EXPECT_NE(dialogs.texts[0].find("Unable to listen on port " + std::to_string(listeningPort) +
                                    ". Please change the Listening Port in project settings."),
              std::string::npos)
        << dialogs.texts[0];
    // Applying the project again arms the report again.
    window->ApplyProject();
    ASSERT_TRUE(pumpUntil([&] { return dialogs.titles.size() == 2; }));
    ::close(holder);
}

TEST_F(FrameLaunchTest, TheSampleProjectStopsInItsMainLoopAndKeepsTheUsersOwnData) {
    namespace fs = std::filesystem;
    const std::string sample = copySampleCheckout();

    // The per-user data comes from the program's own writer, once; the user's own is kept.
    const std::string writer = sampleUserDataCommand(sample);
    ASSERT_EQ(std::system(writer.c_str()), 0);
    ASSERT_TRUE(ProjectModel::instance().load(sample + "sample.dvp"));
    const std::string userData = AppUtil::getUserDataPath();
    const std::string written = readFile(userData);
    EXPECT_NE(written.find("line=\"20\""), std::string::npos) << written;
    writeFile(userData, written + "<!-- the user's -->");
    ASSERT_EQ(std::system(writer.c_str()), 0);
    EXPECT_EQ(readFile(userData), written + "<!-- the user's -->");
    writeFile(userData, written);
    std::vector<std::string> problems;
    EXPECT_TRUE(ProjectModel::instance().validate(problems)) << problems.front();
    ProjectModel::instance().projectFilePath.clear();

    CorvaneDravikFrame* window = openFrame();
    ASSERT_TRUE(window->OpenProject(sample + "sample.dvp"));
    EXPECT_EQ(window->GetLaunchProfileCombo()->GetValue(), "endless");
    ASSERT_EQ(BreakpointManager::instance().getEntries().size(), 1u);
    ScriptedDialogs dialogs(wxID_OK);
    press(WXK_F5);
    // The VERSION files agree.
    for (const std::string& title : dialogs.titles) EXPECT_NE(title, "Game Version Source Mismatch");
    ASSERT_GT(window->GetLastGamePid(), 0);
    auto* callstack = dynamic_cast<CallstackGrid*>(window->GetToolPanel("Callstack"));
    ASSERT_TRUE(pumpUntil([&] { return window->IsPaused() && callstack->GetGrid()->GetNumberRows() >= 1; }))
        << "connected " << session->isConnected() << ", listening " << session->getInterface().isListening() << " on "
        << session->getInterface().boundConnectionPort() << " (project " << connectionPort << ")";
    // The game names its script "sample/main.lua"; the frame shows the project's own file.
    EXPECT_EQ(callstack->GetGrid()->GetCellValue(0, 1).utf8_string(), sample + "main.lua");
    EXPECT_EQ(callstack->GetGrid()->GetCellValue(0, 2), "21");
    window->ShowToolWindow(ID_VIEW_CALLSTACK);
    window->ShowToolWindow(ID_VIEW_LOCALS);
    pump();
    // The paused script opens in the editor with the line ends it expects of Lua: no question.
    for (const std::string& title : dialogs.titles) EXPECT_NE(title, "Bad line endings.");
    std::system(
        ("import -window root '" + std::string(DRAVIK_BINARY_DIR) + "/frame_sample_paused.png' 2>/dev/null").c_str());
}

TEST_F(FrameLaunchTest, TheSamplePausedInUpdateNamesTheFunctionListsItsLocalsAndHoverInspectsOne) {
    const std::string sample = copySampleCheckout();
    ASSERT_EQ(std::system(sampleUserDataCommand(sample).c_str()), 0);
    const std::string mainScript = sample + "main.lua";
    const std::string mainText = readFile(mainScript);
    // Line 21 of the sample, where its breakpoint is: "  score = score + ticks".
    const size_t lineStart = [&] {
        size_t at = 0;
        for (int line = 1; line < 21; ++line) at = mainText.find('\n', at) + 1;
        return at;
    }();
    ASSERT_EQ(mainText.substr(lineStart, mainText.find('\n', lineStart) - lineStart), "  score = score + ticks");

    CorvaneDravikFrame* window = openFrame();
    ASSERT_TRUE(window->OpenProject(sample + "sample.dvp"));
    // The project's analysis has stored the sample's functions.
    ASSERT_TRUE(pumpUntil([&] {
        LuaSymbol function;
        return SymbolDatabase::instance().findFunctionAt(mainScript, int32_t(lineStart), function) &&
               function.name == "update";
    }));
    ScriptedDialogs dialogs(wxID_OK);
    press(WXK_F5);
    ASSERT_GT(window->GetLastGamePid(), 0);
    auto* callstack = dynamic_cast<CallstackGrid*>(window->GetToolPanel("Callstack"));
    ASSERT_NE(callstack, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return window->IsPaused() && callstack->GetGrid()->GetNumberRows() >= 1; }))
        << readFile(profile + "dravik_log.txt");
    // The game names update "<unknown>" (its caller is the game's C loop); the frame's symbols
    // give it its name.
    EXPECT_EQ(callstack->GetGrid()->GetCellValue(0, 0), "update");
    EXPECT_EQ(callstack->GetGrid()->GetCellValue(0, 2), "21");
    // The locals tree beside it: exactly what update declares (its parameter and its local
    // statement, where "_" is the throwaway name no symbol is made for), not the upvalue ticker
    // the game sends with them.
    window->ShowToolWindow(ID_VIEW_CALLSTACK);
    VariableTreeView* tree = callstack->GetLocalsTree();
    auto treeNames = [&] {
        std::set<std::string> names;
        for (const auto& row : tree->GetRows()) names.insert(tree->NameText(row));
        return names;
    };
    auto joined = [&] {
        std::string all;
        for (const std::string& name : treeNames()) all += name + " ";
        return all;
    };
    ASSERT_TRUE(pumpUntil([&] { return treeNames().size() == 2; })) << joined();
    EXPECT_EQ(treeNames(), (std::set<std::string>{"frame", "ticks"}));
    const VariableNode* ticksRow = nullptr;
    for (const auto& row : tree->GetRows())
        if (tree->NameText(row) == "ticks") ticksRow = row.node;
    ASSERT_NE(ticksRow, nullptr);
    // The coroutine has yielded once when update first runs.
    EXPECT_EQ(ScriptValueUtil::valueToString(ticksRow->value.get()), "1.000000");
    pump();
    TestSupport::screenshotOf(window, "frame_sample_callstack_locals.png");

    // Hovering "ticks" in the paused script shows the inspector with its value.
    TextEditBase* editor = window->GetEditorNotebook()->currentEditor;
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->GetPath(), mainScript);
    ASSERT_TRUE(editor->paused);
    const int ticks = editor->PositionFromLine(20) + int(std::string("  score = score + t").size());
    ASSERT_EQ(editor->GetTextRange(ticks - 1, ticks + 4), "ticks");
    const wxPoint over = editor->PointFromPosition(ticks) + wxPoint(2, editor->TextHeight(20) / 2);
    ASSERT_TRUE(editor->GetClientRect().Contains(over));
    PopupVarInspector* inspector = nullptr;
    ASSERT_TRUE(TestSupport::restMouseUntil(
        window, editor->ClientToScreen(over),
        [&] {
            inspector = dynamic_cast<PopupVarInspector*>(editor->GetPopup());
            return inspector && inspector->IsShown() && inspector->GetView() &&
                   !inspector->GetView()->GetRows().empty();
        },
        std::chrono::milliseconds(4000)));
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->IsShown());
    EXPECT_TRUE(inspector->closeWhenMouseLeaves);
    VariableTreeView* shown = inspector->GetView();
    ASSERT_EQ(shown->GetRows().size(), 1u);
    EXPECT_EQ(shown->NameText(shown->GetRows()[0]), "ticks");
    EXPECT_EQ(ScriptValueUtil::valueToString(shown->GetRows()[0].node->value.get()), "1.000000");
    // 20 pixels below the hovered place in the word.
    const wxPoint wordStart = editor->ClientToScreen(editor->PointFromPosition(ticks - 1));
    const wxPoint wordEnd = editor->ClientToScreen(editor->PointFromPosition(ticks + 4));
    EXPECT_EQ(inspector->GetScreenPosition().y, wordStart.y + 20);
    EXPECT_GE(inspector->GetScreenPosition().x, wordStart.x);
    EXPECT_LE(inspector->GetScreenPosition().x, wordEnd.x);
    // The editor keeps the keyboard focus.
    EXPECT_NE(wxWindow::FindFocus(), static_cast<wxWindow*>(inspector));
    pump();
    const wxImage shot = TestSupport::screenshotOf(window, "frame_sample_hover_inspector.png");
    EXPECT_TRUE(shot.IsOk());

    // Hover mode: the pointer resting near it keeps it; far away (past 40 DIP) closes it.
    for (int i = 0; i < 3; ++i) {
        wxMilliSleep(300);
        pump();
    }
    ASSERT_EQ(editor->GetPopup(), static_cast<wxWindow*>(inspector));
    // Away over the call stack's grid, outside the editor, so no new hover starts there.
    const wxPoint away = callstack->GetGrid()->GetScreenRect().GetTopLeft() + wxPoint(30, 30);
    ASSERT_FALSE(inspector->GetHoverRect().Contains(away));
    ASSERT_FALSE(editor->GetScreenRect().Contains(away));
    wxUIActionSimulator().MouseMove(away);
    EXPECT_TRUE(pumpUntil([&] { return editor->GetPopup() == nullptr; }, std::chrono::milliseconds(5000)));
}

TEST_F(FrameLaunchTest, StepShowsChangedLocalsRedTheConsolePrintsATableAndAScriptErrorStopsStepping) {
    // The game's own script: frame 1 stops on the breakpoint, frame 3 raises an error.
    writeFile(scripts + "main.lua",
              "counter = { hits = 0, name = \"tally\" }\n"
              "function update(frame)\n"
              "  local a = frame\n"
              "  local b = \"same\"\n"
              "  if frame == 1 then\n"
              "    a = a + 100\n"  // line 6: the breakpoint
              "    counter.hits = a\n"
              "  end\n"
              "  if frame == 3 then error(\"boom at three\") end\n"
              "end\n");
    CorvaneDravikFrame* window = openFrame();
    ScriptedDialogs dialogs(wxID_OK);
    ASSERT_TRUE(window->OpenProject(writeProject(gamestub, "1", "1")));
    window->GetLaunchProfileCombo()->SetValue("endless");
    BreakpointManager::instance().addLineBreakpoint(scripts + "main.lua", 5);
    auto* locals = dynamic_cast<VariablePanel*>(window->GetToolPanel("Locals"));
    auto* callstack = dynamic_cast<CallstackGrid*>(window->GetToolPanel("Callstack"));
    auto* console = dynamic_cast<ConsoleCtrl*>(window->GetToolPanel("Script Console"));
    auto* output = dynamic_cast<DebuggerLogCtrl*>(window->GetToolPanel("Output"));
    ASSERT_TRUE(locals && callstack && console && output);
    auto local = [&](const std::string& name) -> const VariableNode* {
        for (const auto& row : locals->GetView()->GetRows())
            if (locals->GetView()->NameText(row) == name) return row.node;
        return nullptr;
    };

    press(WXK_F5);
    ASSERT_GT(window->GetLastGamePid(), 0);
    ASSERT_TRUE(pumpUntil([&] { return window->IsPaused() && callstack->GetGrid()->GetNumberRows() >= 1; }))
        << readFile(profile + "dravik_log.txt");
    EXPECT_EQ(callstack->GetGrid()->GetCellValue(0, 2), "6");
    ASSERT_TRUE(pumpUntil([&] { return local("a") && local("b"); }));
    EXPECT_EQ(ScriptValueUtil::valueToString(local("a")->value.get()), "1.000000");

    // F10: "a" now holds 101 and is shown changed (red); "b" kept its value and is not.
    press(WXK_F10);
    ASSERT_TRUE(pumpUntil([&] { return window->IsPaused() && callstack->GetGrid()->GetCellValue(0, 2) == "7"; }));
    ASSERT_TRUE(pumpUntil(
        [&] { return local("a") && ScriptValueUtil::valueToString(local("a")->value.get()) == "101.000000"; }));
    EXPECT_TRUE(local("a")->has(VariableNode::Changed));
    ASSERT_NE(local("b"), nullptr);
    EXPECT_FALSE(local("b")->has(VariableNode::Changed));
    window->ShowToolWindow(ID_VIEW_LOCALS);
    locals->GetView()->ClearSelection();
    locals->GetView()->Refresh();
    locals->GetView()->Update();
    pump();
    // The painted "Value" cell of the changed row holds red text (as the X server shows it);
    // once the row is selected it is drawn without red.
    auto redPixelsInValueCell = [&](const VariableNode* node) {
        VariableTreeView* view = locals->GetView();
        const auto& rows = view->GetRows();
        int index = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].node == node) index = int(i);
        if (index < 0) return -1;
        const int top = view->GetHeaderHeight() + (index - view->GetTopRow()) * view->GetRowHeight();
        const wxRect cell(view->GetEdge(0), top, view->GetEdge(1) - view->GetEdge(0), view->GetRowHeight());
        const wxPoint origin = view->ClientToScreen(cell.GetTopLeft());
        const wxImage image = TestSupport::screenImage().GetSubImage(wxRect(origin, cell.GetSize()));
        int red = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) ++red;
        return red;
    };
    EXPECT_GT(redPixelsInValueCell(local("a")), 0);
    EXPECT_EQ(redPixelsInValueCell(local("b")), 0);
    std::system(
        ("import -window root '" + std::string(DRAVIK_BINARY_DIR) + "/frame_step_changed.png' 2>/dev/null").c_str());
    int rowOfA = 0;
    while (locals->GetView()->GetRows()[size_t(rowOfA)].node != local("a")) ++rowOfA;
    locals->GetView()->SelectRange(rowOfA, rowOfA);
    ASSERT_TRUE(locals->GetView()->GetRows()[size_t(rowOfA)].selected);
    locals->GetView()->Refresh();
    locals->GetView()->Update();
    pump();
    EXPECT_EQ(redPixelsInValueCell(local("a")), 0);

    // The console asks the paused game; a table comes back with its entries.
    console->RunCommand("counter");
    ASSERT_TRUE(pumpUntil([&] { return console->GetOutput()->GetValue().Contains("tally"); }))
        << console->GetOutput()->GetValue();
    const std::string printed = console->GetOutput()->GetValue().utf8_string();
    EXPECT_NE(printed.find("> counter"), std::string::npos) << printed;
    EXPECT_NE(printed.find("hits"), std::string::npos) << printed;

    // Continue: frame 3's error pauses the game with its text: the "Error" box, the log line,
    // and no stepping out of an error.
    BreakpointManager::instance().removeAll();
    pump();
    dialogs.titles.clear();
    dialogs.texts.clear();
    wxCommandEvent run(wxEVT_MENU, ID_RUN);
    window->GetEventHandler()->ProcessEvent(run);
    ASSERT_TRUE(pumpUntil([&] {
        return std::find(dialogs.titles.begin(), dialogs.titles.end(), "Error") != dialogs.titles.end();
    })) << readFile(profile + "dravik_log.txt");
    const size_t box =
        size_t(std::find(dialogs.titles.begin(), dialogs.titles.end(), "Error") - dialogs.titles.begin());
    EXPECT_NE(dialogs.texts[box].find("boom at three"), std::string::npos) << dialogs.texts[box];
    EXPECT_TRUE(window->IsPaused());
    EXPECT_NE(output->GetMainLog()->GetValue().Find("boom at three"), wxNOT_FOUND);
    wxToolBar* tools = window->GetDebugToolbar();
    for (int id : {ID_STEP_OVER, ID_STEP_IN, ID_STEP_OUT}) {
        EXPECT_FALSE(tools->GetToolEnabled(id)) << id;
        EXPECT_FALSE(window->GetMenuBar()->IsEnabled(id)) << id;
    }
    EXPECT_TRUE(tools->GetToolEnabled(ID_RUN));

    // Stopped: the console's command goes nowhere and comes back to the input.
    wxCommandEvent stop(wxEVT_MENU, ID_STOP_DEBUG);
    window->GetEventHandler()->ProcessEvent(stop);
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
    console->GetOutput()->Clear();
    console->RunCommand("counter");
    EXPECT_EQ(console->GetOutput()->GetValue(), "> counter\nRemote target is not connected.\n");
    EXPECT_EQ(console->GetInput()->GetText(), "counter");
}

TEST_F(FrameLaunchTest, ARestartRestoresTheProjectItsLaunchProfileAndBreakpoints) {
    CorvaneDravikFrame* window = openFrame();
    const std::string project = writeProject(gamestub, "1", "1");
    ASSERT_TRUE(window->OpenProject(project));
    EXPECT_EQ(window->GetLaunchProfileCombo()->GetValue(), "quiet");  // no per-user data yet: the first
    window->GetLaunchProfileCombo()->SetValue("endless");
    BreakpointManager::instance().addLineBreakpoint(scripts + "util.lua", 3);
    BreakpointManager::instance().addLineBreakpoint(scripts + "main.lua", 4);
    window->OpenFile(scripts + "util.lua", false);
    // Closed as the user closes it: the close handler writes the per-user data, the destructor
    // the settings with the project's path.
    window->Close(true);
    pump();
    frame = nullptr;
    session.reset();
    BreakpointManager::instance().removeAll();
    ProjectModel::instance().reset();
    ProjectModel::instance().projectFilePath.clear();

    window = openFrame();
    EXPECT_EQ(ProjectModel::instance().projectFilePath, project);
    EXPECT_EQ(window->GetLaunchProfileCombo()->GetValue(), "endless");
    std::vector<std::pair<std::string, uint32_t>> restored;
    for (const auto& entry : BreakpointManager::instance().getEntries()) restored.emplace_back(entry.path, entry.line);
    std::sort(restored.begin(), restored.end());
    const std::vector<std::pair<std::string, uint32_t>> expected{{scripts + "main.lua", 4}, {scripts + "util.lua", 3}};
    EXPECT_EQ(restored, expected);
    ASSERT_FALSE(window->GetRecentProjects().empty());
    EXPECT_EQ(window->GetRecentProjects().front().first, project);
    // The reopened document is current, and the title names it.
    ASSERT_STREQ(window->GetEditorNotebook()->GetCurrentFilePath(), (scripts + "util.lua").c_str());
    EXPECT_TRUE(window->GetTitle().utf8_string().ends_with(" - " + scripts + "util.lua")) << window->GetTitle();
}

TEST_F(FrameLaunchTest, UnchangedSettingsSaveToEqualBytesAndEveryKeySurvivesARestart) {
    CorvaneDravikFrame* window = openFrame();
    const std::string project = writeProject(gamestub, "1", "1");
    ASSERT_TRUE(window->OpenProject(project));
    for (const char* name : {"util.lua", "main.lua"}) window->AddRecentFile(scripts + name);
    window->ShowToolWindow(ID_VIEW_CALLSTACK);
    ASSERT_TRUE(session->saveSettings());
    const std::string first = readFile(profile + "dravik.xml");
    ASSERT_TRUE(session->saveSettings());
    EXPECT_EQ(readFile(profile + "dravik.xml"), first);
    // An independent reader takes the file, and it holds what the program had.
    EXPECT_EQ(std::system(("xmllint --noout '" + profile + "dravik.xml'").c_str()), 0);
    EXPECT_NE(first.find(project), std::string::npos) << first;
    EXPECT_NE(first.find(scripts + "util.lua"), std::string::npos) << first;

    // A restart reads every key back: closing again writes the very same bytes.
    closeFrame();
    const std::string atClose = readFile(profile + "dravik.xml");
    BreakpointManager::instance().removeAll();
    ProjectModel::instance().reset();
    ProjectModel::instance().projectFilePath.clear();
    window = openFrame();
    EXPECT_EQ(ProjectModel::instance().projectFilePath, project);
    closeFrame();
    const std::string afterRestart = readFile(profile + "dravik.xml");
    EXPECT_EQ(afterRestart, atClose);
    if (afterRestart != atClose) {
        // The first differing line, to say which key was lost or changed.
        std::istringstream a(atClose), b(afterRestart);
        std::string x, y;
        while (std::getline(a, x) && std::getline(b, y))
            if (x != y) {
                ADD_FAILURE() << "before: " << x << "\nafter:  " << y;
                break;
            }
    }
}

TEST_F(FrameLaunchTest, AnEleventhRecentEntryEvictsTheOldestAndReusesItsId) {
    CorvaneDravikFrame* window = openFrame();
    ASSERT_TRUE(window->GetRecentFiles().empty());  // a fresh profile
    for (int i = 0; i < 10; ++i) window->AddRecentFile("/mods/file" + std::to_string(i) + ".lua");
    ASSERT_EQ(window->GetRecentFiles().size(), 10u);
    EXPECT_EQ(window->GetRecentFiles().back().first, "/mods/file0.lua");
    const int oldestId = window->GetRecentFiles().back().second;
    window->AddRecentFile("/mods/file10.lua");
    ASSERT_EQ(window->GetRecentFiles().size(), 10u);
    EXPECT_EQ(window->GetRecentFiles().front().first, "/mods/file10.lua");
    EXPECT_EQ(window->GetRecentFiles().front().second, oldestId);  // last in, first out
    EXPECT_EQ(window->GetRecentFiles().back().first, "/mods/file1.lua");
    // An entry already present moves to the top without a duplicate.
    window->AddRecentFile("/mods/file5.lua");
    EXPECT_EQ(window->GetRecentFiles().front().first, "/mods/file5.lua");
    EXPECT_EQ(window->GetRecentFiles().size(), 10u);
    std::set<int> ids;
    for (const auto& entry : window->GetRecentFiles()) ids.insert(entry.second);
    EXPECT_EQ(ids.size(), 10u);
}

TEST_F(FrameLaunchTest, PerUserDataReopensDocumentsAtTheirLinesAndTheOlderFileServesUntilTheFirstSave) {
    // Only the older "xdbu" file exists; "#line" texts: a number with ".0" counts, a letter
    // first gives 0; the second document is the selected one.
    CorvaneDravikFrame* window = openFrame();
    const std::string project = writeProject(gamestub, "1", "1");
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    writeFile(scripts + "long.lua", lines);
    ASSERT_TRUE(window->OpenProject(project));
    std::string userData = AppUtil::getUserDataPath();
    ProjectModel::instance().projectFilePath.clear();
    const std::string older = userData.substr(0, userData.size() - 4) + "xdbu";
    writeFile(older,
              "<corvaneDebuggerProjectUserData selectedLaunchProfile=\"endless\"><openFiles>"
              "<file filename=\"" +
                  scripts +
                  "long.lua\" line=\"12.0\" isSelected=\"0\"/>"
                  "<file line=\"3\"/>"
                  "<file filename=\"" +
                  scripts +
                  "main.lua\" line=\"x3\" isSelected=\"1.0\"/>"
                  "</openFiles></corvaneDebuggerProjectUserData>\n");
    ASSERT_TRUE(window->OpenProject(project));
    EXPECT_EQ(window->GetLaunchProfileCombo()->GetValue(), "endless");
    std::vector<std::string> paths;
    std::vector<int> caretLines;
    int selected = -1;
    window->GetEditorNotebook()->GetOpenFiles(paths, caretLines, selected);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], scripts + "long.lua");
    EXPECT_EQ(paths[1], scripts + "main.lua");
    EXPECT_EQ(caretLines[0], 12);
    EXPECT_EQ(caretLines[1], 0);
    EXPECT_EQ(selected, 1);
    // The next save writes the new file; the older one is left as it was.
    window->SaveProjectUserData();
    const std::string written = readFile(userData);
    EXPECT_NE(written.find("long.lua\" line=\"12\" isSelected=\"0\""), std::string::npos) << written;
    EXPECT_NE(written.find("selectedLaunchProfile=\"endless\""), std::string::npos) << written;
    EXPECT_NE(readFile(older).find("x3"), std::string::npos);
}

TEST(ReloadScriptName, TheGameSourceFolderIsCutOffInAnyLetterCaseOnlyWhenItBeginsThePath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* expected;
    } cases[] = {
        {"C:/Game/Data/Scripts/a.lua", "c:/game/data/", "Scripts/a.lua"},
        {"C:/Game/Data/Scripts/a.lua", "c:/other/", "C:/Game/Data/Scripts/a.lua"},
        {"C:/Game/Data/Scripts/a.lua", "", "C:/Game/Data/Scripts/a.lua"},
        {"C:/Ga", "c:/game/data/", "C:/Ga"},  // a folder longer than the path
        {"/mods/x.lua", "/mods/x.lua", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CorvaneDravikFrame::ReloadScriptName(c.path, c.folder), c.expected) << c.path << " / " << c.folder;
}
