// The frame's timer pumps the debug session: a game (debugpeer) connecting, naming its platform,
// pausing and leaving shows in the status bar and the debug toolbar of the real window.
#include "FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/BreakpointGrid.h"
#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"
#include "debugpeer/DebugPeer.h"

#include <wx/aui/auibook.h>
#include <wx/grid.h>
#include <wx/statusbr.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

class FrameDebugSessionTest : public FrameFixture {};

TEST_F(FrameDebugSessionTest, ConnectionPlatformPauseAndDisconnectShowInTheFrame) {
    CorvaneDravikFrame* window = openFrame();
    session->getInterface().setDiscoveryPort(0);
    wxStatusBar* status = window->GetStatusBar();
    wxToolBar* tools = window->GetDebugToolbar();
    EXPECT_EQ(status->GetStatusText(1), "Remote Target: Not connected (Press F10 on target to connect)");

    debugpeer::DebugPeer game;
    ASSERT_TRUE(game.connect(session->getInterface().boundConnectionPort()));
    ASSERT_TRUE(pumpUntil([&] { return game.isConnected() && session->getInterface().hasClientSocket(); }));
    ASSERT_TRUE(game.sendGreeting(4));
    ASSERT_TRUE(pumpUntil([&] { return session->isConnected(); }));
    EXPECT_TRUE(tools->GetToolEnabled(ID_STOP_DEBUG));

    TargetPlatformMessage platform;
    platform.platform = 5;
    ASSERT_TRUE(game.send(DebugMessageType::TargetPlatform, platform));
    ASSERT_TRUE(pumpUntil([&] { return status->GetStatusText(1).Contains("Nintendo Switch on "); }))
        << status->GetStatusText(1);

    // The game's log lines of all three levels reach the "Output" page's main log alike.
    auto* output = dynamic_cast<DebuggerLogCtrl*>(window->GetToolPanel("Output"));
    ASSERT_NE(output, nullptr);
    const std::pair<DebugMessageType, const char*> lines[] = {{DebugMessageType::LogMessage, "info line\n"},
                                                              {DebugMessageType::LogWarning, "warning line\n"},
                                                              {DebugMessageType::LogError, "error line\n"}};
    for (const auto& [type, text] : lines) {
        LogTextMessage message;
        message.text = text;
        ASSERT_TRUE(game.send(type, message));
    }
    ASSERT_TRUE(pumpUntil([&] { return output->GetMainLog()->GetValue().Contains("error line"); }));
    EXPECT_EQ(output->GetMainLog()->GetValue(), "info line\nwarning line\nerror line\n");

    PausedMessage paused;
    paused.file = "scripts/main.lua";
    paused.line = 3;
    ASSERT_TRUE(game.send(DebugMessageType::Paused, paused));
    ASSERT_TRUE(pumpUntil([&] { return tools->GetToolEnabled(ID_STEP_OVER); }));
    EXPECT_FALSE(tools->GetToolEnabled(ID_BREAK_ALL));
    // The transfer rate replaces "N/C" once the first second of the session has passed.
    ASSERT_TRUE(pumpUntil([&] { return status->GetStatusText(4).StartsWith("D: "); })) << status->GetStatusText(4);
    EXPECT_TRUE(status->GetStatusText(4).Matches("D: *.* KB/s, U: *.* KB/s"));
    window->Raise();
    pump();
    std::system(
        ("import -window root '" + std::string(DRAVIK_BINARY_DIR) + "/frame_debug_session.png' 2>/dev/null").c_str());

    game.close();
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
    EXPECT_EQ(status->GetStatusText(1), "Remote Target: Not connected (Press F10 on target to connect)");
    EXPECT_FALSE(tools->GetToolEnabled(ID_STEP_OVER));
    EXPECT_FALSE(tools->GetToolEnabled(ID_STOP_DEBUG));
}

namespace {
// Every text a window and its children show.
void collectTexts(wxWindow* window, std::vector<std::string>& out) {
    out.push_back(window->GetLabel().utf8_string());
    for (wxWindow* child : window->GetChildren()) collectTexts(child, out);
}
}  // namespace

TEST_F(FrameDebugSessionTest, DebuggerPagesAreTheVariableWindowsAndFillFromTheGame) {
    CorvaneDravikFrame* window = openFrame();
    session->getInterface().setDiscoveryPort(0);
    // The pages keep the names and captions of the panes they replaced.
    auto* globals = dynamic_cast<VariablePanel*>(window->GetToolPanel("Globals"));
    auto* locals = dynamic_cast<VariablePanel*>(window->GetToolPanel("Locals"));
    auto* watch = dynamic_cast<VariablePanel*>(window->GetToolPanel("Watch"));
    auto* callstack = dynamic_cast<CallstackGrid*>(window->GetToolPanel("Callstack"));
    ASSERT_TRUE(globals && locals && watch && callstack);
    EXPECT_EQ(globals->GetName(), "Globals");
    EXPECT_EQ(locals->GetName(), "Locals");
    EXPECT_EQ(watch->GetName(), "Watch");
    EXPECT_EQ(callstack->GetName(), "Callstack");
    EXPECT_EQ(globals->GetView()->GetMode(), VariableTreeView::Globals);
    EXPECT_EQ(watch->GetView()->GetMode(), VariableTreeView::Watch);
    for (wxWindow* page : std::initializer_list<wxWindow*>{globals, locals, watch, callstack}) {
        std::vector<std::string> texts;
        collectTexts(page, texts);
        for (const std::string& text : texts) EXPECT_EQ(text.find("not available"), std::string::npos) << text;
    }

    debugpeer::DebugPeer game;
    ASSERT_TRUE(game.connect(session->getInterface().boundConnectionPort()));
    ASSERT_TRUE(pumpUntil([&] { return game.isConnected() && session->getInterface().hasClientSocket(); }));
    ASSERT_TRUE(game.sendGreeting(4));
    ASSERT_TRUE(pumpUntil([&] { return session->isConnected(); }));
    PausedMessage paused;
    paused.file = "scripts/main.lua";
    paused.line = 3;
    ASSERT_TRUE(game.send(DebugMessageType::Paused, paused));
    CallstackMessage stack;
    stack.frames = {CallstackFrame{1, "[C]", 0, "pcall"}, CallstackFrame{0, "scripts/main.lua", 3, "update"}};
    ASSERT_TRUE(game.send(DebugMessageType::Callstack, stack));
    LocalsMessage scope;
    auto* entries = new ScriptKeyValue[2];
    entries[0] = ScriptKeyValue{ScriptKey::makeString("b"), ScriptValue::makeNumber(2)};
    entries[1] = ScriptKeyValue{ScriptKey::makeString("a"), ScriptValue::makeNumber(1)};
    scope.pair.value = ScriptValue::makeTable(1, entries, 2);
    ASSERT_TRUE(game.send(DebugMessageType::Locals, scope));
    ASSERT_TRUE(pumpUntil([&] { return locals->GetView()->GetRows().size() == 2; }));
    EXPECT_EQ(locals->GetView()->NameText(locals->GetView()->GetRows()[0]), "a");
    EXPECT_EQ(callstack->GetGrid()->GetNumberRows(), 2);
    EXPECT_EQ(callstack->GetCurrentRow(), 1);

    game.close();
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
}

TEST_F(FrameDebugSessionTest, ToolWindowsTakeTheirPlaceholdersPlacesAndNames) {
    CorvaneDravikFrame* window = openFrame();
    const std::pair<const char*, std::function<bool(wxWindow*)>> pages[] = {
        {"Output", [](wxWindow* w) { return dynamic_cast<DebuggerLogCtrl*>(w) != nullptr; }},
        {"Breakpoints", [](wxWindow* w) { return dynamic_cast<BreakpointGrid*>(w) != nullptr; }},
        {"Script Console", [](wxWindow* w) { return dynamic_cast<ConsoleCtrl*>(w) != nullptr; }},
        {"Allocations", [](wxWindow* w) { return dynamic_cast<MemDeltaGrid*>(w) != nullptr; }},
        {"Memory", [](wxWindow* w) { return dynamic_cast<MemUsageGrid*>(w) != nullptr; }},
    };
    for (const auto& [title, isReal] : pages) {
        wxWindow* page = window->GetToolPanel(title);
        ASSERT_NE(page, nullptr) << title;
        EXPECT_TRUE(isReal(page)) << title;
        EXPECT_EQ(page->GetName(), title);
        wxAuiNotebook* notebook = window->GetToolNotebook(std::string(title) == "Script Console" ? 1 : 2);
        const int index = notebook->GetPageIndex(page);
        ASSERT_NE(index, wxNOT_FOUND) << title;
        EXPECT_EQ(notebook->GetPageText(size_t(index)), title);
        std::vector<std::string> texts;
        collectTexts(page, texts);
        for (const std::string& text : texts) EXPECT_EQ(text.find("not available"), std::string::npos) << text;
    }
    // The breakpoint page follows the program's breakpoint manager.
    auto* grid = static_cast<BreakpointGrid*>(window->GetToolPanel("Breakpoints"));
    TempDir dir;
    dir.write("a.lua", "x = 1\n");
    BreakpointManager::instance().addLineBreakpoint(dir / "a.lua", 0);
    EXPECT_EQ(grid->GetNumberRows(), 1);
    EXPECT_EQ(grid->GetCellValue(0, 1), "a.lua, line 1");
    BreakpointManager::instance().removeAll();
    EXPECT_EQ(grid->GetNumberRows(), 0);

    // Without a game the frame returns the command to the console's input.
    auto* console = static_cast<ConsoleCtrl*>(window->GetToolPanel("Script Console"));
    console->RunCommand("x");
    EXPECT_EQ(console->GetOutput()->GetValue(), "> x\nRemote target is not connected.\n");
    EXPECT_EQ(console->GetInput()->GetText(), "x");
    EXPECT_EQ(console->GetInput()->GetCurrentPos(), 1);
}
