// The variable windows against the stand-in game, wired to the debug session as the main frame
// wires them: a pause fills the call stack, locals and globals; an edited local comes back as
// the game's whole-scope update with only that change marked; a table two levels deep in the
// call stack's locals tree fills; a watch added while the game runs gets its value at the next
// pause; a double-click on the paused frame goes to its file and 0-based line.
#include "ViewTestSupport.h"

#include <signal.h>

#include <filesystem>
#include <map>

#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/debugger/session/DebugSession.h"
#include "app/dravik/debugger/session/DebugSessionViews.h"
#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"
#include "app/dravik/shell/DravikEvents.h"

using namespace ViewTest;

namespace {

std::string sampleFolder() {
    return std::filesystem::canonical(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample").generic_string() + "/";
}

// The symbol database knowing the sample's main chunk and the locals its local statements declare.
struct SampleSymbols : CallstackSymbols {
    FileLineSymbols lines;
    int32_t lineStart(const std::string& file, uint32_t line) override { return lines.lineStart(file, line); }
    bool findFunctionAt(const std::string& file, int32_t, std::string& name,
                        std::vector<std::string>& locals) override {
        if (file != sampleFolder() + "main.lua") return false;
        name = "main chunk";
        locals = {"util", "player", "total", "ticker"};
        return true;
    }
};

// What the main frame does with the session's calls, forwarded to the windows under test.
struct WindowViews : DebugSessionViews {
    VariableRequestRegistry& registry;
    VariablePanel* locals = nullptr;
    VariablePanel* globals = nullptr;
    VariablePanel* watch = nullptr;
    CallstackGrid* grid = nullptr;
    int pauses = 0;
    explicit WindowViews(VariableRequestRegistry& r) : registry(r) {}

    void SetConnectedState(bool) override {}
    void UpdateTargetStatus() override {}
    void AddTargetOutput(const char*, uint32_t, double, const char*, uint8_t) override {
        ++pauses;
        SetRunState(true, false, false);
        watch->GetView()->RequestWatches();
    }
    void SetRunState(bool paused, bool, bool) override {
        registry.setPaused(paused);
        if (paused) return;
        locals->GetView()->Blank();
        globals->GetView()->Blank();
        grid->Clear();
    }
    bool ShowConnectionRequest(uint32_t, uint16_t, uint8_t, bool&, bool&, bool&) override { return false; }
    void WithdrawConnectionRequest(uint32_t) override {}
    void SetVariables(VariableTree tree, const ScriptKeyValue& pair, int32_t depth) override {
        VariableTreeView* view = tree == VariableTree::Locals            ? locals->GetView()
                                 : tree == VariableTree::CallstackLocals ? grid->GetLocalsTree()
                                                                         : globals->GetView();
        view->SetVariables(pair, uint32_t(depth));
    }
    void BlankVariables() override {
        locals->GetView()->Blank();
        grid->GetLocalsTree()->Blank();
        globals->GetView()->Blank();
    }
    void SetCallstack(uint32_t count, const CallstackFrame* frames) override { grid->SetCallstack(count, frames); }
    void ClearExecutionPoints() override {}
    void SetDocumentText(const char*, const char*) override {}
    void AppendLogText(const char*, uint32_t) override {}
    void RefreshMemoryGrids() override {}
};

class LiveGame : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        registry.setInterface(&session.getInterface());
        registry.setPaused(false);
        session.getInterface().setDiscoveryPort(0);
        frame->SetSize(wxRect(20, 20, 1500, 900));
        views.locals = new VariablePanel(frame, &session.getLocalVariableSource(), 0, registry, "Locals");
        views.globals = new VariablePanel(frame, &session.getGlobalVariableSource(), 1, registry, "Globals");
        views.watch = new VariablePanel(frame, nullptr, 2, registry, "Watch");
        views.grid = new CallstackGrid(frame, &session.getLocalVariableSource(), registry,
                                       std::make_unique<SampleSymbols>(), "Callstack");
        views.globals->Hide();
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(views.locals, 1, wxEXPAND);
        top->AddSpacer(8);
        top->Add(views.watch, 1, wxEXPAND);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(top, 1, wxEXPAND);
        column->AddSpacer(8);
        column->Add(views.grid, 1, wxEXPAND);
        frame->SetSizer(column);
        frame->Layout();
        session.setViews(&views);
        // The main frame's handler of a new current frame.
        frame->Bind(EVT_CHANGE_CALLSTACK_DEPTH, [this](ChangeCallstackDepthEvent& e) {
            std::string file;
            int32_t line = 0;
            if (!views.grid->GetFrameLocation(e.depth, file, line)) return;
            if (CallstackGrid::IsKnownFile(file)) goTo.emplace_back(file, line);
            views.locals->GetView()->SetStackDepth(uint32_t(e.depth));
            registry.setStackDepth(uint32_t(e.depth));
            session.getInterface().requestLocals(uint32_t(e.depth), ScriptKey{});
        });
        pumpEvents();
    }
    void TearDown() override {
        if (game > 0) ::kill(game, SIGKILL);
        session.setViews(nullptr);
        ViewFixture::TearDown();
    }
    // The frame's 1 ms timer: the session's update between turns of the event loop.
    bool run(const std::function<bool()>& done) {
        return pumpUntil([&] {
            session.update();
            return done();
        });
    }
    static const VariableNode* row(VariableTreeView* view, const std::string& name) {
        for (const auto& r : view->GetRows())
            if (view->NameText(r) == name) return r.node;
        return nullptr;
    }

    BreakpointManager breakpoints;
    DebugSession session{breakpoints, registry, 0, 0x7F000001};
    WindowViews views{registry};
    std::vector<std::pair<std::string, int32_t>> goTo;
    pid_t game = 0;
};

TEST_F(LiveGame, PauseInspectEditWatchAndNavigate) {
    const std::string sample = sampleFolder();
    breakpoints.addLineBreakpoint(sample + "util.lua", 3);  // "local s = a + b"
    const std::string gamestub = std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub";
    game = session.launch(gamestub,
                          "-scripts \"" + sample + "\" -frames -1 -frameMs 5 -debuggerAddress localhost:" +
                              std::to_string(session.getInterface().boundConnectionPort()),
                          "", true);
    ASSERT_GT(game, 0);
    VariableTreeView* locals = views.locals->GetView();
    ASSERT_TRUE(
        run([&] { return views.pauses == 1 && row(locals, "a") && views.grid->GetGrid()->GetNumberRows() >= 2; }));

    // The call stack: the paused function first and current; lines from 1 in the grid.
    wxGrid* cells = views.grid->GetGrid();
    EXPECT_EQ(cells->GetCellValue(0, 0), "sum");
    EXPECT_EQ(cells->GetCellValue(0, 1), wxString::FromUTF8(sample + "util.lua"));
    EXPECT_EQ(cells->GetCellValue(0, 2), "4");
    EXPECT_EQ(views.grid->GetCurrentRow(), 0);
    goTo.clear();
    wxRect cell = cells->CellToRect(0, 0);
    click(cells->GetGridWindow(), cell.GetPosition() + wxPoint(10, cell.height / 2), true);
    ASSERT_EQ(goTo.size(), 1u);
    EXPECT_EQ(goTo[0], std::make_pair(sample + "util.lua", int32_t(3)));

    // Edit a local: shown at once, and the game holds the new value (asked independently of
    // the view); its whole-scope update marks nothing, since the view already shows it.
    ASSERT_TRUE(run([&] { return row(locals, "b") != nullptr; }));
    EXPECT_EQ(ScriptValueUtil::valueToString(row(locals, "a")->value.get()), "10.000000");
    for (size_t i = 0; i < locals->GetRows().size(); ++i)
        if (locals->NameText(locals->GetRows()[i]) == "a") locals->BeginEdit(int(i));
    locals->GetEditControl()->ChangeValue("-5");
    locals->EndEdit(true);
    EXPECT_EQ(row(locals, "a")->value->number, -5.0);
    wxEvtHandler asker;
    double held = 0;
    asker.Bind(EVT_VARIABLE_GET_FULL_DATA, [&](VariableGetFullDataEvent& e) {
        if (e.entryCount == 1 && e.entries[0].value.type == ScriptValueType::Number) held = e.entries[0].value.number;
    });
    ASSERT_TRUE(registry.requestFullData(path("a").get(), &asker));
    ASSERT_TRUE(run([&] { return held != 0; }));
    EXPECT_EQ(held, -5.0);
    EXPECT_EQ(ScriptValueUtil::valueToString(row(locals, "b")->value.get()), "3.000000");

    // The calling frame: its locals in the call stack's tree, a table expanded two levels deep.
    cell = cells->CellToRect(1, 0);
    click(cells->GetGridWindow(), cell.GetPosition() + wxPoint(10, cell.height / 2), true);
    EXPECT_EQ(views.grid->GetCurrentRow(), 1);
    VariableTreeView* tree = views.grid->GetLocalsTree();
    ASSERT_TRUE(run([&] { return row(tree, "player") != nullptr; }));
    EXPECT_EQ(row(tree, "a"), nullptr) << "only the names the function declares";
    tree->ToggleExpand(const_cast<VariableNode*>(row(tree, "player")));
    ASSERT_TRUE(run([&] { return row(tree, "stats") != nullptr; }));
    tree->ToggleExpand(const_cast<VariableNode*>(row(tree, "stats")));
    ASSERT_TRUE(run([&] { return row(tree, "hp") != nullptr; }));
    EXPECT_EQ(ScriptValueUtil::valueToString(row(tree, "hp")->value.get()), "10.000000");

    // Run on; a watch added now is refused by the registry, and filled at the next pause.
    session.getInterface().continueExecution();
    ASSERT_TRUE(run([&] { return !registry.isPaused(); }));
    EXPECT_TRUE(locals->GetRows().empty()) << "blanked while the game runs";
    VariableTreeView* watch = views.watch->GetView();
    watch->AddWatch(path("score").get());
    watch->AddWatch(path("math").get());
    EXPECT_EQ(watch->OutstandingCount(), 0u);
    session.getInterface().breakAll();
    ASSERT_TRUE(run([&] {
        return views.pauses == 2 && row(watch, "score") && row(watch, "score")->value->type == ScriptValueType::Number;
    }));
    ASSERT_TRUE(run([&] { return row(watch, "math") && row(watch, "math")->value->type == ScriptValueType::Table; }));
    ASSERT_TRUE(run([&] { return row(locals, "frame") != nullptr && views.grid->GetGrid()->GetNumberRows() > 0; }));
    watch->ToggleExpand(const_cast<VariableNode*>(row(watch, "math")));
    ASSERT_TRUE(run([&] { return row(watch, "pi") != nullptr; }));
    EXPECT_EQ(ScriptValueUtil::valueToString(row(watch, "pi")->value.get()), "3.141593");
    screenshot("variable_windows");
}

}  // namespace
