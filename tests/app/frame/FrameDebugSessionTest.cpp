// The frame's timer pumps the debug session: a game (debugpeer) connecting, naming its platform,
// pausing and leaving shows in the status bar and the debug toolbar of the real window.
#include "FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/commands/CommandTable.h"
#include "app/dravik/debugger/session/ui/BreakpointGrid.h"
#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"
#include "app/dravik/debugger/session/ui/ConnectionRequestDialog.h"
#include "app/dravik/frame/EmbeddedImages.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "debugpeer/DebugPeer.h"
#include "support/FreePort.h"
#include "support/LogCapture.h"
#include "support/Screenshot.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/aui/auibook.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/splitter.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

class FrameDebugSessionTest : public FrameFixture {};

namespace {
// Lets the connection request dialog really open (modal, inside the frame's tick) and answers it
// from inside its loop with the chosen button, or leaves it open. Remembers what it showed.
class ConnectionRequestAnswer : public wxModalDialogHook {
public:
    ConnectionRequestAnswer() { Register(); }
    ~ConnectionRequestAnswer() override { Unregister(); }
    // ID_CONNECTION_DENY, ID_CONNECTION_ACCEPT, or 0: leave it open and age it past the limit
    // once it has been seen open for a while.
    int button = ID_CONNECTION_DENY;
    int shown = 0;
    bool stillOpenBeforeAged = false;
    bool neverWithdrawn = false;
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override {
        auto* request = dynamic_cast<ConnectionRequestDialog*>(dialog);
        if (!request) return wxID_OK;
        ++shown;
        std::string text;
        for (wxWindow* child : dialog->GetChildren())
            if (dynamic_cast<wxStaticText*>(child)) text += child->GetLabel().utf8_string() + "\n";
        texts.push_back(text);
        const int chosen = button;
        wxTheApp->CallAfter([request, chosen, this] {
            if (chosen != 0) {
                wxCommandEvent click(wxEVT_BUTTON, chosen);
                click.SetEventObject(request->FindWindow(chosen));
                request->GetEventHandler()->ProcessEvent(click);
                return;
            }
            // Ticks of the frame pass with the dialog open; then its clock is set back past
            // five seconds and the next tick must withdraw it.
            aging_.Bind(wxEVT_TIMER, [request, this](wxTimerEvent&) {
                stillOpenBeforeAged = request->IsModal();
                request->shownAt = 0;
            });
            aging_.StartOnce(500);
            // Should the ticks stop inside the dialog, it is closed here: the test fails, not hangs.
            giveUp_.Bind(wxEVT_TIMER, [request, this](wxTimerEvent&) {
                if (!request->IsModal()) return;
                neverWithdrawn = true;
                request->EndModal(wxID_CANCEL);
            });
            giveUp_.StartOnce(15000);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    wxTimer aging_, giveUp_;
};

wxImage iconImage(const wxIcon& icon) {
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    return bitmap.ConvertToImage();
}

// The frame's icon as set (GetIcon() asks for the system's icon size, which a 256-pixel icon lacks).
wxImage frameIcon(wxTopLevelWindow* window) {
    const wxIconBundle& icons = window->GetIcons();
    return icons.GetIconCount() == 1 ? iconImage(icons.GetIconByIndex(0)) : wxImage();
}

// Same size, same see-through pixels, same colours elsewhere (the colour behind a mask may
// differ between two conversions).
bool sameImage(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (a.IsTransparent(x, y) != b.IsTransparent(x, y)) return false;
            if (!a.IsTransparent(x, y) && (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                                           a.GetBlue(x, y) != b.GetBlue(x, y)))
                return false;
        }
    return true;
}
}  // namespace

TEST_F(FrameDebugSessionTest, ADeniedAddressIsNeverAskedAboutAgainAndAnUnansweredRequestEndsAfterFiveSeconds) {
    CorvaneDravikFrame* window = openFrame();
    uint64_t clockMs = 1000;
    window->SetConnectionRequestClock([&] { return clockMs; });
    const uint16_t discovery = TestSupport::freePort(SOCK_DGRAM);
    ASSERT_NE(discovery, 0);
    session->getInterface().setDiscoveryPort(discovery);
    ASSERT_TRUE(pumpUntil([&] { return session->getInterface().hasDiscoveryServer(); }));
    LogCapture log;
    ConnectionRequestAnswer answer;
    debugpeer::DiscoveryClient game;
    auto requests = [&] {
        size_t count = 0;
        for (size_t at = log.lines.find("OHAI 127.0.0.1"); at != std::string::npos;
             at = log.lines.find("OHAI 127.0.0.1", at + 1))
            ++count;
        return count;
    };

    // Nobody answers: the frame's tick withdraws the dialog once it has been open past five
    // seconds; the game gets no reply and the address is not denied.
    answer.button = 0;
    ASSERT_TRUE(game.sendRequest(discovery, 9));
    ASSERT_TRUE(pumpUntil([&] { return answer.shown == 1 && !window->IsConnectionRequestOpen(); }));
    EXPECT_TRUE(answer.stillOpenBeforeAged);
    EXPECT_FALSE(answer.neverWithdrawn);
    ASSERT_EQ(answer.texts.size(), 1u);
    // Platform 9 is past the table: an unknown machine.
    EXPECT_NE(answer.texts[0].find("Platform Type: Unknown machine"), std::string::npos) << answer.texts[0];
    EXPECT_NE(answer.texts[0].find("IP Address: 127.0.0.1"), std::string::npos) << answer.texts[0];
    std::string reply;
    EXPECT_FALSE(game.poll(reply));

    // Within the next minute its requests are dropped, logged once; then it is asked again.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(game.sendRequest(discovery, 1));
    ASSERT_TRUE(pumpUntil([&] { return requests() == 4; })) << log.lines;
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(answer.shown, 1);
    const std::string dropped = "Connection request from 127.0.0.1 dropped: its last request went unanswered";
    EXPECT_EQ(log.lines.find(dropped), log.lines.rfind(dropped)) << log.lines;
    EXPECT_NE(log.lines.find(dropped), std::string::npos) << log.lines;
    clockMs += 61000;

    // Asked again, the user denies; the next requests from there never show the dialog.
    answer.button = ID_CONNECTION_DENY;
    ASSERT_TRUE(game.sendRequest(discovery, 1));
    ASSERT_TRUE(pumpUntil([&] { return answer.shown == 2 && !window->IsConnectionRequestOpen(); }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(game.sendRequest(discovery, 1));
    ASSERT_TRUE(pumpUntil([&] { return requests() == 8; })) << log.lines;
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(answer.shown, 2);
    EXPECT_FALSE(game.poll(reply));
    EXPECT_FALSE(session->isConnected());
}

TEST_F(FrameDebugSessionTest, AnAcceptedRequestConnectsAndSwitchesIconAndLabels) {
    CorvaneDravikFrame* window = openFrame();
    const uint16_t discovery = TestSupport::freePort(SOCK_DGRAM);
    ASSERT_NE(discovery, 0);
    session->getInterface().setDiscoveryPort(discovery);
    ASSERT_TRUE(pumpUntil([&] { return session->getInterface().hasDiscoveryServer(); }));
    const wxImage connectedIcon = iconImage(wxIcon(frameConnected_xpm));
    const wxImage disconnectedIcon = iconImage(wxIcon(frameDisconnected_xpm));
    ASSERT_FALSE(sameImage(connectedIcon, disconnectedIcon));
    wxMenuBar* menus = window->GetMenuBar();
    wxToolBar* tools = window->GetDebugToolbar();
    EXPECT_TRUE(menus->FindItem(ID_RUN)->GetItemLabel().StartsWith("&Start Debugging"));
    EXPECT_EQ(tools->GetToolShortHelp(ID_RUN).BeforeFirst(' '), "Start");

    ConnectionRequestAnswer answer;
    answer.button = ID_CONNECTION_ACCEPT;
    debugpeer::DiscoveryClient game;
    ASSERT_TRUE(game.sendRequest(discovery, 9));
    std::string reply;
    ASSERT_TRUE(pumpUntil([&] { return game.poll(reply); }));
    EXPECT_EQ(reply, "LULZ");
    EXPECT_EQ(answer.shown, 1);

    debugpeer::DebugPeer peer;
    ASSERT_TRUE(peer.connect(session->getInterface().boundConnectionPort()));
    ASSERT_TRUE(pumpUntil([&] { return peer.isConnected() && session->getInterface().hasClientSocket(); }));
    ASSERT_TRUE(peer.sendGreeting(4));
    ASSERT_TRUE(pumpUntil([&] { return session->isConnected(); }));
    TargetPlatformMessage platform;
    platform.platform = 9;
    ASSERT_TRUE(peer.send(DebugMessageType::TargetPlatform, platform));
    ASSERT_TRUE(pumpUntil([&] { return session->getInterface().platform() == 9; }));
    pump();
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(1).utf8_string(),
              "Remote Target: Unknown machine on " + session->getInterface().peerHostName());
    EXPECT_TRUE(sameImage(frameIcon(window), connectedIcon));
    // The command keeps its shortcut under the new label.
    const wxString label = menus->FindItem(ID_RUN)->GetItemLabel();
    EXPECT_TRUE(label.StartsWith("&Continue")) << label;
    EXPECT_TRUE(label.Contains("\tF5")) << label;
    EXPECT_TRUE(tools->GetToolShortHelp(ID_RUN).StartsWith("Continue")) << tools->GetToolShortHelp(ID_RUN);
    EXPECT_FALSE(menus->IsEnabled(ID_RUN_NO_DEBUG));
    EXPECT_TRUE(menus->IsEnabled(ID_DETACH));

    peer.close();
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
    EXPECT_TRUE(sameImage(frameIcon(window), disconnectedIcon));
    EXPECT_TRUE(menus->FindItem(ID_RUN)->GetItemLabel().StartsWith("&Start Debugging"));

    // The device that was let in comes back: answered at once, without asking again.
    ASSERT_TRUE(pumpUntil([&] { return session->getInterface().hasDiscoveryServer(); }));
    LogCapture log;
    ASSERT_TRUE(game.sendRequest(discovery, 9));
    reply.clear();
    ASSERT_TRUE(pumpUntil([&] { return game.poll(reply); }));
    EXPECT_EQ(reply, "LULZ");
    EXPECT_EQ(answer.shown, 1);
    EXPECT_NE(log.lines.find("OHAI 127.0.0.1 9"), std::string::npos) << log.lines;
}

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
    ScriptKeyValue entries[2];  // makeTable moves the entries into an array of its own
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

TEST_F(FrameDebugSessionTest, StatusTextsAreWholeAtTheDefaultWidth) {
    CorvaneDravikFrame* window = openFrame();
    window->SetSize(1280, 720);
    pump();
    wxStatusBar* status = window->GetStatusBar();
    // The longest text each field takes; the toolkit cuts a text that does not fit with "...".
    const std::pair<int, const char*> texts[] = {
        {0, "Ready"},
        {1, "Remote Target: Not connected (Press F10 on target to connect)"},
        {3, "Listening on port 65535"},
        {4, "D: 9999.9 KB/s, U: 9999.9 KB/s"},
    };
    auto fits = [&](int field, const wxString& text) {
        wxRect rect;
        ASSERT_TRUE(status->GetFieldRect(field, rect));
        const int needed = status->GetTextExtent(text).x;
        EXPECT_GE(rect.width, needed + 8) << field << ": \"" << text << "\" needs " << needed << " of " << rect.width;
    };
    for (const auto& [field, text] : texts) fits(field, text);
    const int readyWidth = status->GetStatusWidth(0);

    // Field 0 also takes every menu help text (shown by the toolkit while the pointer rests on an
    // item) and the search progress: each shows whole, and the target status beside it stays
    // whole too.
    wxString longestHelp;
    for (const CommandInfo& command : CommandTable::all()) {
        if (!command.help || !*command.help) continue;
        if (wxString(command.help).length() > longestHelp.length()) longestHelp = command.help;
        status->PushStatusText(command.help, 0);  // read at once: a finished search writes "Ready"
        fits(0, command.help);
        fits(1, texts[1].second);
        status->PopStatusText(0);
    }
    // The longest help text as the toolkit leaves it (a finished search may put "Ready" back later on).
    window->SetStatusText(longestHelp, 0);
    fits(0, status->GetStatusText(0));
    fits(1, texts[1].second);
    TestSupport::screenshotOf(status, "status-line-notice.png");
    status->SetStatusText("Search 100%", 0);
    fits(0, "Search 100%");
    // "Ready" gives the room back.
    status->SetStatusText("Ready", 0);
    pump();
    EXPECT_EQ(status->GetStatusWidth(0), readyWidth);
}

// After a restart with the bottom dock enlarged (the saved layout gives it 450 pixels), with the
// Script Console and the Callstack pages in front: the console's input keeps its height and
// takes typed text that Ctrl+Return runs, and the call stack's grid keeps its 550 DIP with every
// column in view.
TEST_F(FrameDebugSessionTest, AfterARestartWithTheDockEnlargedTheConsoleInputAndTheCallstackGridKeepTheirSize) {
    openFrame();
    closeFrame();
    std::string settings = readFile(profile + "dravik.xml");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"note1Sel=\"0\"", "note1Sel=\"3\""},
                                   {"note2Sel=\"0\"", "note2Sel=\"4\""}}) {
        const size_t at = settings.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        settings.replace(at, from.size(), to);
    }
    const size_t dock = settings.find("dock_size(3,0,0)=");
    ASSERT_NE(dock, std::string::npos);
    const size_t end = settings.find('|', dock);
    settings.replace(dock, end - dock, "dock_size(3,0,0)=450");
    writeFile(profile + "dravik.xml", settings);

    CorvaneDravikFrame* window = openFrame();
    auto* console = static_cast<ConsoleCtrl*>(window->GetToolPanel("Script Console"));
    auto* callstack = static_cast<CallstackGrid*>(window->GetToolPanel("Callstack"));
    wxStyledTextCtrl* input = console->GetInput();
    ASSERT_TRUE(console->IsShownOnScreen());
    ASSERT_TRUE(callstack->IsShownOnScreen());
    EXPECT_GT(console->GetSize().y, 300);  // the enlarged dock
    // The input's sash 50 DIP above the bottom.
    auto* splitter = static_cast<wxSplitterWindow*>(input->GetParent());
    const int fromBottom = DipScale::fromDip(50, console);
    EXPECT_TRUE(pumpUntil([&] { return splitter->GetClientSize().y - splitter->GetSashPosition() == fromBottom; }))
        << splitter->GetClientSize().y << " " << splitter->GetSashPosition();
    const int grid = DipScale::fromDip(550, callstack);
    EXPECT_TRUE(pumpUntil([&] { return callstack->GetSashPosition() == grid; })) << callstack->GetSashPosition();
    wxGrid* columns = callstack->GetGrid();
    int right = 0;
    for (int column = 0; column < 3; ++column) right += columns->GetColSize(column);
    EXPECT_LE(right, columns->GetGridWindow()->GetClientSize().x);  // the Line column is in view

    // Typed into the input with the real mouse and keyboard; Ctrl+Return runs it (without a game
    // the frame answers that the target is not connected).
    wxUIActionSimulator user;
    user.MouseMove(input->GetScreenRect().GetTopLeft() + wxPoint(40, input->GetSize().y / 2));
    pump();
    user.MouseClick();
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == input; }));
    user.Text("x");
    EXPECT_TRUE(pumpUntil([&] { return input->GetText() == "x"; })) << input->GetText();
    TestSupport::screenshotOf(console, "console-after-restart-typed.png");
    user.Char(WXK_RETURN, wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] {
        return console->GetOutput()->GetValue() == "> x\nRemote target is not connected.\n";
    })) << console->GetOutput()->GetValue();
    TestSupport::screenshotOf(window, "console-after-restart-run.png");
}

// The target status (field 1) and the editor's XML caret path (field 2) share the rest of the
// bar equally; a text longer than its half takes the room a shorter one leaves.
TEST_F(FrameDebugSessionTest, TheTargetStatusAndTheCaretPathShareTheRestOfTheBar) {
    CorvaneDravikFrame* window = openFrame();
    wxStatusBar* status = window->GetStatusBar();
    auto field = [&](int index) {
        wxRect rect;
        EXPECT_TRUE(status->GetFieldRect(index, rect));
        return rect;
    };
    auto whole = [&](int index) {
        return field(index).width >= status->GetTextExtent(status->GetStatusText(index)).x + 8;
    };
    const char* notConnected = "Remote Target: Not connected (Press F10 on target to connect)";
    const struct Case {
        int width;
        const char* target;
        const char* path;  // as the XML editor reports the caret's element
        bool equal;
    } cases[] = {
        {1600, notConnected, "", true},
        {1600, notConnected, "CustomShader.LodLevel.CodeInjection.Pass", true},
        {1280, notConnected, "CustomShader.LodLevel.CodeInjection", false},
        {1280, "Remote Target: PC on localhost", "CustomShader.LodLevel.CodeInjection.Pass.Source.Variant", false},
    };
    for (const Case& c : cases) {
        window->SetSize(c.width, 720);
        window->SetStatusText(c.target, 1);
        NavigationSymbolEvent context(EVT_XML_CONTEXT, 0);
        context.node.kind = DocumentOutlineNode::KIND_XML_NODE;
        context.text = c.path;
        window->GetEventHandler()->ProcessEvent(context);
        // The bar has the new width once the window manager has given the window its size.
        EXPECT_TRUE(pumpUntil([&] { return std::abs(status->GetSize().x - c.width) <= 10; })) << c.width;
        pump();
        const std::string what = std::to_string(c.width) + " " + c.path;
        if (c.equal) {
            EXPECT_NEAR(field(1).width, field(2).width, 2) << what;
        }
        EXPECT_TRUE(whole(1)) << what << ": " << field(1).width;
        EXPECT_TRUE(whole(2)) << what << ": " << field(2).width;
    }
    TestSupport::screenshotOf(status, "status-line-shared.png");
}

namespace {
// A game on another loopback address: a datagram socket bound to it.
struct LoopbackSender {
    explicit LoopbackSender(uint32_t address) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~LoopbackSender() { ::close(fd); }
    bool request(uint16_t port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(0x7F000001);
        to.sin_port = htons(port);
        const char datagram[5] = {'O', 'H', 'A', 'I', 1};
        return ::sendto(fd, datagram, 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 5;
    }
    int fd = -1;
    bool bound = false;
};
}  // namespace

// Counts the connection request dialogs and lets each really open; closes one still open after
// 20 seconds, so a failure cannot hang the test.
class CountConnectionDialogs : public wxModalDialogHook {
public:
    CountConnectionDialogs() { Register(); }
    ~CountConnectionDialogs() override { Unregister(); }
    int shown = 0;
    bool forced = false;

protected:
    int Enter(wxDialog* dialog) override {
        auto* request = dynamic_cast<ConnectionRequestDialog*>(dialog);
        if (!request) return wxID_OK;
        ++shown;
        giveUp_.Bind(wxEVT_TIMER, [request, this](wxTimerEvent&) {
            forced = true;
            request->EndModal(wxID_CANCEL);
        });
        giveUp_.StartOnce(20000);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { giveUp_.Stop(); }

private:
    wxTimer giveUp_;
};

TEST_F(FrameDebugSessionTest, AFloodOfRequestsShowsOneDialogAndLogsEachDroppedAddressOnce) {
    CorvaneDravikFrame* window = openFrame();
    const uint16_t discovery = TestSupport::freePort(SOCK_DGRAM);
    ASSERT_NE(discovery, 0);
    session->getInterface().setDiscoveryPort(discovery);
    ASSERT_TRUE(pumpUntil([&] { return session->getInterface().hasDiscoveryServer(); }));
    LogCapture log;
    CountConnectionDialogs dialogs;
    std::vector<std::unique_ptr<LoopbackSender>> games;
    for (uint32_t host = 1; host <= 6; ++host) {
        games.push_back(std::make_unique<LoopbackSender>(0x7F000000 + host));
        ASSERT_TRUE(games.back()->bound) << host;
    }
    // Rounds of requests from every address, also while the dialog's loop runs: the first
    // address's request opens it and its next ones renew it past its five seconds, the others
    // are dropped.
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0, roundsWhileOpen = 0;
    wxTimer flood;
    flood.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(6500)) {
            flood.Stop();
            return;
        }
        ++rounds;
        if (window->IsConnectionRequestOpen()) ++roundsWhileOpen;
        for (const auto& game : games) game->request(discovery);
    });
    games[0]->request(discovery);
    flood.Start(40);
    ASSERT_TRUE(pumpUntil([&] { return !flood.IsRunning() && !window->IsConnectionRequestOpen(); },
                          std::chrono::seconds(40)));
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_FALSE(dialogs.forced);
    EXPECT_GT(roundsWhileOpen, rounds * 3 / 4) << roundsWhileOpen << " of " << rounds;
    for (uint32_t host = 2; host <= 6; ++host) {
        const std::string line =
            "Connection request from 127.0.0." + std::to_string(host) + " dropped: another request is open";
        EXPECT_NE(log.lines.find(line), std::string::npos) << log.lines.substr(0, 2000);
        EXPECT_EQ(log.lines.find(line), log.lines.rfind(line)) << line;
    }
    EXPECT_EQ(log.lines.find("Connection request from 127.0.0.1 dropped"), std::string::npos);
}
