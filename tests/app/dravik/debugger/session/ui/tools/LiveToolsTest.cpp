// The log view and the console against the stand-in game, wired to the debug session as the main
// frame wires them: the game's print lines (one with a byte that is not UTF-8) reach "Main Log",
// and a table defined through the console comes back printed two levels deep.
#include "app/dravik/debugger/session/ui/ViewTestSupport.h"

#include <signal.h>

#include <filesystem>

#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugSession.h"
#include "app/dravik/debugger/session/DebugSessionViews.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/shell/DravikEvents.h"

using namespace ViewTest;

namespace {

// Of all the view calls, only log text has an effect here; the rest are empty so that the session
// can run without a main frame. The log pointer must be set before the session is given these
// views, because AppendLogText uses it unchecked.
struct LogViews : DebugSessionViews {
    DebuggerLogCtrl* log = nullptr;
    void SetConnectedState(bool) override {}
    void UpdateTargetStatus() override {}
    void AddTargetOutput(const char*, uint32_t, double, const char*, uint8_t) override {}
    void SetRunState(bool, bool, bool) override {}
    // Returns false and leaves the three flags passed by reference as the caller set them.
    bool ShowConnectionRequest(uint32_t, uint16_t, uint8_t, bool&, bool&, bool&) override { return false; }
    void WithdrawConnectionRequest(uint32_t) override {}
    void SetVariables(VariableTree, const ScriptKeyValue&, int32_t) override {}
    void BlankVariables() override {}
    void SetCallstack(uint32_t, const CallstackFrame*) override {}
    void ClearExecutionPoints() override {}
    void SetDocumentText(const char*, const char*) override {}
    void AppendLogText(const char* text, uint32_t length) override { log->AppendText(text, length); }
    void RefreshMemoryGrids() override {}
};

class LiveTools : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // The session is a member built with the registry as an argument, so the link back to its
        // interface can only be made here, once both exist.
        registry.setInterface(&session.getInterface());
        registry.setPaused(false);
        session.getInterface().setDiscoveryPort(0);
        views.log = new DebuggerLogCtrl(frame, "Output");
        console = new ConsoleCtrl(frame, nullptr, "Script Console");
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(views.log, 1, wxEXPAND);
        sizer->Add(console, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        session.setViews(&views);
        // The main frame's console handler while a game is connected.
        frame->Bind(EVT_RUN_CONSOLE_COMMAND, [this](RunConsoleCommandEvent& e) {
            // The console is registered as the receiver first, because the command must carry the
            // id under which its answer is handed back.
            const uint32_t id = registry.registerRequest(console);
            session.getInterface().runConsoleCommand(id, e.command);
        });
        pumpEvents();
    }
    void TearDown() override {
        // The check matters beyond tidiness: kill() with pid 0 signals the whole process group of
        // the caller, which would include the test itself.
        if (game > 0) ::kill(game, SIGKILL);
        // The views are declared after the session and so destroyed before it; detaching them here
        // keeps the session from holding a dead pointer, and from writing to a log whose frame is
        // being torn down.
        session.setViews(nullptr);
        ViewFixture::TearDown();
    }
    // Updates the session before every check of the condition, so game traffic and window events
    // advance together while a test waits.
    bool run(const std::function<bool()>& done) {
        return pumpUntil([&] {
            session.update();
            return done();
        });
    }
    std::string mainLog() { return views.log->GetMainLog()->GetValue().utf8_string(); }
    std::string output() { return console->GetOutput()->GetValue().utf8_string(); }

    BreakpointManager breakpoints;
    // Declared after the breakpoints it takes, since members are built in order of declaration.
    // 0x7F000001 is 127.0.0.1.
    DebugSession session{breakpoints, registry, 0, 0x7F000001};
    LogViews views;
    ConsoleCtrl* console = nullptr;
    pid_t game = 0;
};

TEST_F(LiveTools, GameLinesReachTheMainLogAndTheConsolePrintsTables) {
    // canonical() gives an absolute path and throws if the folder does not exist; it leaves no
    // slash at the end, so one is added.
    const std::string sample =
        std::filesystem::canonical(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample").generic_string() + "/";
    // The port is read from the interface at run time, so the game is told the one this session
    // really bound.
    game = session.launch(std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub",
                          "-scripts \"" + sample + "\" -frames -1 -frameMs 5 -debuggerAddress localhost:" +
                              std::to_string(session.getInterface().boundConnectionPort()),
                          "", true);
    ASSERT_GT(game, 0);
    // The checks after this one do not wait, so they rely on those lines having reached the log by
    // the time "done" does.
    ASSERT_TRUE(run([&] { return session.isConnected() && mainLog().find("done") != std::string::npos; })) << mainLog();
    EXPECT_NE(mainLog().find("total"), std::string::npos);
    EXPECT_NE(mainLog().find("hp is low:"), std::string::npos);  // a warning looks alike

    // The doubled backslash leaves \255 for Lua, a decimal escape for the byte FF. That byte is
    // not valid UTF-8 and shows as U+FFFD, which is EF BF BD when encoded.
    console->RunCommand("print(\"bad \\255 byte\")");
    ASSERT_TRUE(run([&] { return mainLog().find("bad \xef\xbf\xbd byte") != std::string::npos; })) << mainLog();

    // Sent as typed because it holds an equals sign, while the bare "t" goes out as "return t" and
    // so brings an answer.
    console->RunCommand("t = { a = { b = { c = 1 }, e = {} }, n = 5 }");
    console->RunCommand("t");
    // The echoed command contains "b = {", not "b: {", so this can match only the printed answer.
    ASSERT_TRUE(run([&] { return output().find("b: {...}") != std::string::npos; })) << output();
    const std::string shown = output();
    EXPECT_NE(shown.find("> t\n{\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  a: {\n"), std::string::npos) << shown;
    // Both b and e sit at the second level: b has content and is cut to {...}, whereas an empty
    // table is printed as {}.
    EXPECT_NE(shown.find("    e: {}\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  n: 5"), std::string::npos) << shown;
    screenshot("live_log_and_console");
}

TEST_F(LiveTools, MemoryGridsGroupTheGamesAllocations) {
    // Both grids side by side in the test frame (no notebook: always the shown page).
    auto* usage = new MemUsageGrid(frame, &session, "Memory");
    auto* delta = new MemDeltaGrid(frame, &session, "Allocations");
    // Adds to the sizer made in SetUp, so the grids share the frame with the log and the console.
    frame->GetSizer()->Add(usage, 1, wxEXPAND);
    frame->GetSizer()->Add(delta, 1, wxEXPAND);
    frame->Layout();
    const std::string sample =
        std::filesystem::canonical(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample").generic_string() + "/";
    game = session.launch(std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub",
                          "-scripts \"" + sample + "\" -frames -1 -frameMs 5 -debuggerAddress localhost:" +
                              std::to_string(session.getInterface().boundConnectionPort()),
                          "", true);
    ASSERT_GT(game, 0);
    // Waits for more than 20 allocations, so that the grids have something to group before their
    // rows are checked.
    ASSERT_TRUE(run([&] { return session.getAllocations().size() > 20; }));
    for (MemGridBase* grid : {static_cast<MemGridBase*>(usage), static_cast<MemGridBase*>(delta)}) {
        // Ends on false, so the order checks and the screenshot further down see both grids
        // grouped by function.
        for (bool byLine : {true, false}) {
            grid->SetAggregate(byLine);
            const int rows = grid->GetNumberRows();
            ASSERT_GT(rows, 0);
            EXPECT_LE(rows, 100);
            // Descending by the sort column (Bytes / Alloc), compared through the shown groups.
            bool named = false;
            for (int r = 0; r < rows; ++r) {
                const MemRowSource* source = grid->GetRowSource(r);
                ASSERT_NE(source, nullptr);
                // Collected over all rows, since a group need not come from a script; one that
                // names a .lua file is enough.
                named = named || source->fileName.find(".lua") != std::string::npos;
            }
            EXPECT_TRUE(named) << "some group names a script of the sample";
            EXPECT_EQ(grid->GetColLabelValue(1), byLine ? "Line" : "Function");
        }
    }
    // Starts at 1 to compare each row with the one before it, which also makes an empty list
    // harmless. Equal neighbours are allowed, and rows past the first hundred are not compared.
    for (size_t r = 1; r < usage->GetRows().size() && r < 100; ++r)
        EXPECT_GE(usage->GetRows()[r - 1].bytes, usage->GetRows()[r].bytes);
    // This grid is ordered by allocated bytes, not by the bytes column used for the other one.
    for (size_t r = 1; r < delta->GetRows().size() && r < 100; ++r)
        EXPECT_GE(delta->GetRows()[r - 1].totals.allocBytes, delta->GetRows()[r].totals.allocBytes);
    screenshot("live_memory_grids");
    ::kill(game, SIGKILL);
    // Cleared so that TearDown does not signal a pid that no longer belongs to this game.
    game = 0;
    ASSERT_TRUE(run([&] { return !session.isConnected(); }));
    delete delta;  // gives the session's delta listener back first
}

}  // namespace
