// What a pause, a resume, a chosen stack frame and a lost game do to the editors and the debugger
// views of the real frame, with debugpeer playing the game.
#include "FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/shell/DravikEvents.h"
#include "debugpeer/DebugPeer.h"
#include "support/RestMouse.h"
#include "support/Screenshot.h"

#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace {

// One table entry with a string key and a number value. Scope answers, and the fields of a table
// value, are built from these.
ScriptKeyValue named(const char* name, double value) {
    return ScriptKeyValue{ScriptKey::makeString(name), ScriptValue::makeNumber(value)};
}

bool hasExecutionMarker(TextEditBase* editor, int line) {
    return (editor->MarkerGet(line) & (1 << TextEditBase::MarkerExecutionPoint)) != 0;
}

}  // namespace

// Runs both ends of a debug connection: the real frame with its session, and a peer that sends
// what a game would send. A test normally goes through connect, pause, sendStack and then
// sendScope, and reads the panels afterwards. Most helpers pump events until the frame shows the
// effect, so the next step starts from a known state. A failed ASSERT leaves only the helper it
// stands in, not the test that called it.
class FramePauseViewsTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        openFrame();
        locals = dynamic_cast<VariablePanel*>(frame->GetToolPanel("Locals"));
        globals = dynamic_cast<VariablePanel*>(frame->GetToolPanel("Globals"));
        callstack = dynamic_cast<CallstackGrid*>(frame->GetToolPanel("Callstack"));
        // dynamic_cast gives null for an absent panel as well as for one of another class. A fatal
        // failure here keeps the test body from running, so the tests use the three pointers
        // unchecked.
        ASSERT_TRUE(locals && globals && callstack);
        // Windows line ends: the editors ask nothing about them.
        folder.write("scripts/a.lua", "local a = 1\nlocal b = 2\nlocal c = 3\nprint(a)\nprint(b)\n");
        folder.write("scripts/b.lua", "function outer()\n  inner()\nend\n\nouter()\n");
        scriptA = root + "scripts/a.lua";
        scriptB = root + "scripts/b.lua";
    }
    void TearDown() override {
        // The peer hangs up first, so the base fixture takes the rest down with no game on the
        // line.
        game.close();
        FrameFixture::TearDown();
    }

    // Closing first lets one test connect several times, as the loop over stop and detach does.
    // The greeting waits until both ends have their socket, and the helper returns only when the
    // session itself counts as connected, which the later messages rely on.
    void connect() {
        game.close();
        ASSERT_TRUE(game.connect(session->getInterface().boundConnectionPort()));
        ASSERT_TRUE(pumpUntil([&] { return game.isConnected() && session->getInterface().hasClientSocket(); }));
        ASSERT_TRUE(game.sendGreeting(4));
        ASSERT_TRUE(pumpUntil([&] { return session->isConnected(); }));
    }
    // The line goes out unchanged and comes back as the editor's line: pause(scriptA, 2) marks
    // "local c = 3". The wait watches the frame's run state, so it tells something only if the
    // frame was running before the call.
    void pause(const std::string& file, uint32_t line) {
        PausedMessage paused;
        paused.file = file;
        paused.line = line;
        ASSERT_TRUE(game.send(DebugMessageType::Paused, paused));
        ASSERT_TRUE(pumpUntil([&] { return frame->IsPaused(); }));
    }
    void sendStack(std::vector<CallstackFrame> frames) {
        CallstackMessage stack;
        stack.frames = std::move(frames);
        // Counted from the message, because the parameter has been moved from by now. The wait
        // below compares only the number of rows, not their text.
        const int rows = int(stack.frames.size());
        ASSERT_TRUE(game.send(DebugMessageType::Callstack, stack));
        ASSERT_TRUE(pumpUntil([&] { return callstack->GetGrid()->GetNumberRows() == rows; }));
    }
    // A double-click on a frame's row, as the grid raises it.
    void doubleClickFrame(int row) {
        // Rows follow the order of the frames sent, so row 0 is the innermost one. ProcessEvent
        // runs the handlers before it returns; the pump then delivers whatever they queued.
        wxGrid* cells = callstack->GetGrid();
        wxGridEvent click(cells->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, cells, row, 0);
        cells->GetEventHandler()->ProcessEvent(click);
        pump();
    }
    // Rests the real mouse on a point of the editor until the game is asked for a value (the
    // hover's inspector); the packet is that request.
    bool restMouseUntilAsked(TextEditBase* editor, const wxPoint& client, debugpeer::Packet& packet) {
        return TestSupport::restMouseUntil(frame, editor->ClientToScreen(client), [&] {
            // Each poll writes into the same packet, so packets of other types that arrive while
            // the mouse rests are lost. When the condition holds, the packet is the request
            // itself.
            return game.poll(packet) && packet.messageType() == DebugMessageType::RequestFullData;
        });
    }
    // A whole-scope answer as the game sends it (the leading word carries nothing).
    void sendScope(DebugMessageType type, std::vector<ScriptKeyValue> entries) {
        // The entries are a by-value parameter, so the memory behind this pointer lives until the
        // message has been sent. Unlike sendStack, this helper does not wait for the view: the
        // caller has to pump until the rows it expects are there.
        ScriptValue table = ScriptValue::makeTable(1, entries.data(), uint32_t(entries.size()));
        if (type == DebugMessageType::Globals) {
            GlobalsMessage message;
            message.pair.value = table;
            ASSERT_TRUE(game.send(type, message));
        } else {
            LocalsMessage message;
            message.pair.value = table;
            ASSERT_TRUE(game.send(type, message));
        }
    }
    // The IDE's next packet of that type (others are passed over).
    bool nextPacket(DebugMessageType type, debugpeer::Packet& packet) {
        // Passed-over packets can't be read again, so a test has to ask for the types in the order
        // in which they arrive. False means that pumpUntil gave up.
        return pumpUntil([&] { return game.poll(packet) && packet.messageType() == type; });
    }
    // The names come in the order of the rows on show, so comparing the result with a list checks
    // the order too.
    std::vector<std::string> names(VariablePanel* panel) {
        std::vector<std::string> out;
        for (const auto& row : panel->GetView()->GetRows()) out.push_back(panel->GetView()->NameText(row));
        return out;
    }
    // Like names, but only for rows whose node carries the Changed flag, which is what the view
    // paints red.
    std::vector<std::string> changedNames(VariablePanel* panel) {
        std::vector<std::string> out;
        for (const auto& row : panel->GetView()->GetRows())
            if (row.node->has(VariableNode::Changed)) out.push_back(panel->GetView()->NameText(row));
        return out;
    }

    debugpeer::DebugPeer game;
    // SetUp looks these up in the frame's panels; the fixture only borrows them and deletes
    // nothing.
    VariablePanel* locals = nullptr;
    VariablePanel* globals = nullptr;
    CallstackGrid* callstack = nullptr;
    // Full paths, built from the root. The game's messages carry them and the pages return them
    // from GetPath.
    std::string scriptA, scriptB;
};

TEST_F(FramePauseViewsTest, APauseInAScriptNotFoundHereLeavesTheOpenPageAndItsCaretAlone) {
    TextEditBase* editor = openDocument(scriptA, folder.read("scripts/a.lua"));
    ASSERT_NE(editor, nullptr);
    // The caret is moved off the first line, so that both a jump to the paused line and a reset to
    // the top would be noticed.
    editor->GotoLine(1);
    connect();
    pause("scripts/elsewhere.lua", 3);
    EXPECT_TRUE(frame->GetDebugToolbar()->GetToolEnabled(ID_STEP_OVER));  // the run state still changes
    EXPECT_EQ(frame->GetEditorNotebook()->currentEditor, editor);
    EXPECT_EQ(editor->GetCurrentLine(), 1);
    for (int line = 0; line < editor->GetLineCount(); ++line) EXPECT_FALSE(hasExecutionMarker(editor, line)) << line;
    EXPECT_NE(editor->executionLine, 3);
}

TEST_F(FramePauseViewsTest, ChoosingAStackFrameMovesTheExecutionMarkerThere) {
    connect();
    pause(scriptA, 2);
    // The test never opened this page: the pause did, and made it current.
    TextEditBase* a = frame->GetEditorNotebook()->currentEditor;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(hasExecutionMarker(a, 2));
    sendStack({CallstackFrame{0, scriptA, 2, "inner"}, CallstackFrame{0, scriptB, 1, "outer"}});

    doubleClickFrame(1);  // the outer frame
    TextEditBase* b = frame->GetEditorNotebook()->currentEditor;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPath(), scriptB);
    EXPECT_TRUE(hasExecutionMarker(b, 1));
    EXPECT_EQ(b->executionLine, 1);
    // There is one execution point for all pages. Choosing the outer frame must also clean the
    // page of the inner one, which stays open in the background, and set its line back to -1, the
    // value for no execution line.
    EXPECT_FALSE(hasExecutionMarker(a, 2));
    EXPECT_EQ(a->executionLine, -1);
    TestSupport::screenshotOf(frame, "frame_callstack_frame_chosen.png");
}

TEST_F(FramePauseViewsTest, TheChosenFramesLocalsFillTheViewAndAnEditGoesToThatFrame) {
    connect();
    pause(scriptA, 2);
    // The innermost frame is native: the project script below it is the current frame.
    sendStack({CallstackFrame{1, "[C]", 0, "pcall"}, CallstackFrame{0, scriptA, 2, "update"}});
    // The first field of a frame is 1 for the native function and 0 for the script ones. Row 0 is
    // native here, so the current row becomes 1, and that row number is also the stack depth used
    // in the requests below.
    EXPECT_EQ(callstack->GetCurrentRow(), 1);
    // Two whole-scope requests: the current frame's, then the innermost frame's.
    std::vector<uint32_t> depths;
    for (int i = 0; i < 2; ++i) {
        debugpeer::Packet packet;
        ASSERT_TRUE(nextPacket(DebugMessageType::RequestLocals, packet));
        RequestLocalsMessage request;
        ASSERT_TRUE(packet.read(request));
        depths.push_back(request.stackDepth);
    }
    // The order is part of the check. The answers sent below name no depth, so only their order
    // tells which frame each belongs to: the first is for depth 1, the second for depth 0.
    EXPECT_EQ(depths, (std::vector<uint32_t>{1, 0}));
    // The game answers in that order.
    sendScope(DebugMessageType::Locals, {named("frameOne", 1)});
    sendScope(DebugMessageType::Locals, {named("frameZero", 0)});
    ASSERT_TRUE(pumpUntil([&] { return !names(locals).empty(); }));
    // The wait above may end on the first answer alone. These rounds give the second one time to
    // arrive, so the check shows that frameZero does not replace the chosen frame's locals.
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(names(locals), std::vector<std::string>{"frameOne"});

    // Editing the shown local sets it in the frame it belongs to.
    VariableTreeView* view = locals->GetView();
    view->BeginEdit(0);
    ASSERT_TRUE(view->GetEditControl()->IsShown());
    // ChangeValue sets the text without raising a text event. The value is committed only by
    // EndEdit(true), which is what sends the packet awaited below.
    view->GetEditControl()->ChangeValue("42");
    view->EndEdit(true);
    debugpeer::Packet packet;
    ASSERT_TRUE(nextPacket(DebugMessageType::SetLocal, packet));
    SetLocalMessage set;
    ASSERT_TRUE(packet.read(set));
    // The edit must carry the depth of the frame on show, 1, although the answer that came in last
    // was for depth 0.
    EXPECT_EQ(set.stackDepth, 1u);
    EXPECT_EQ(ScriptValueUtil::keyToString(set.pair.key, false), "frameOne");
}

TEST_F(FramePauseViewsTest, HoverInTheChosenFrameAsksTheGameAtThatDepthAndShowsTheAnswer) {
    connect();
    pause(scriptA, 2);
    sendStack({CallstackFrame{0, scriptA, 2, "inner"}, CallstackFrame{0, scriptB, 1, "outer"}});
    doubleClickFrame(1);
    TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->GetPath(), scriptB);
    ASSERT_TRUE(editor->paused);

    // Rest the mouse on "inner" in "  inner()" until the inspector asks the game.
    const int inner = editor->PositionFromLine(1) + 2;
    ASSERT_EQ(editor->GetTextRange(inner, inner + 5), "inner");
    // Two characters into the word and half a line down, so the pointer rests within the text and
    // not on an edge, where a neighbouring word or line could be hit.
    const wxPoint over = editor->PointFromPosition(inner + 2) + wxPoint(1, editor->TextHeight(1) / 2);
    debugpeer::Packet packet;
    ASSERT_TRUE(restMouseUntilAsked(editor, over, packet));
    RequestFullDataMessage request;
    ASSERT_TRUE(packet.read(request));
    EXPECT_EQ(request.stackDepth, 1u);  // the frame chosen in the call stack
    EXPECT_EQ(request.flags, 1u);
    ASSERT_EQ(request.paths.size(), 1u);
    EXPECT_EQ(ScriptValueUtil::keyToString(request.paths[0], false), "inner");
    auto* inspector = dynamic_cast<PopupVarInspector*>(editor->GetPopup());
    ASSERT_NE(inspector, nullptr);
    EXPECT_FALSE(inspector->IsShown());  // nothing to show before the answer

    // The game's answer: a table of two numbers.
    ScriptKeyValue fields[] = {named("hp", 10), named("mp", 3)};
    FullDataMessage answer;
    // The answer repeats the number of the request, which ties it to the popup that is waiting for
    // it.
    answer.requestId = request.requestId;
    answer.pairs.push_back(
        ScriptKeyValue{ScriptKey::makeString("inner"), ScriptValue::makeTable(7, fields, 2)});
    ASSERT_TRUE(game.send(DebugMessageType::FullData, answer));
    // The pointers are compared first, so the old inspector is asked whether it is shown only
    // while it is still the editor's popup.
    ASSERT_TRUE(pumpUntil([&] { return editor->GetPopup() == inspector && inspector->IsShown(); }));
    VariableTreeView* view = inspector->GetView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetRows().size(), 1u);
    EXPECT_EQ(view->NameText(view->GetRows()[0]), "inner");
    // The view asks once more for the row's own contents, at the same depth.
    debugpeer::Packet again;
    // The mouse helper has already taken the first request from the queue, so this one is new. It
    // must keep depth 1; a fallback to the innermost frame would read another function's
    // variables.
    ASSERT_TRUE(nextPacket(DebugMessageType::RequestFullData, again));
    RequestFullDataMessage second;
    ASSERT_TRUE(again.read(second));
    EXPECT_EQ(second.stackDepth, 1u);
    ASSERT_EQ(second.paths.size(), 1u);
    EXPECT_EQ(ScriptValueUtil::keyToString(second.paths[0], false), "inner");
    TestSupport::screenshotOf(frame, "frame_hover_inspector_chosen_frame.png");
}

TEST_F(FramePauseViewsTest, RestingOnAShaderLinesMarginAsksTheGameForItsFirstWord) {
    // The shading-language page looks words up from its margins only, through the same inspector
    // as the Lua pages.
    const std::string shader = root + "scripts/s.vsl";
    folder.write("scripts/s.vsl", "wobble = 1;\nfloat x = 1.5;\n");
    // Open before the pause: the run state reaches the pages that are open.
    frame->OpenFile(shader, false);
    pump();
    connect();
    pause(scriptA, 2);
    sendStack({CallstackFrame{0, scriptA, 2, "main"}});
    // The pause has brought the first script to the front, so the shader's page is looked up by
    // its path and not taken as the current editor.
    TextEditBase* editor = frame->GetEditorNotebook()->documents.at(shader).text();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->paused);
    frame->GetEditorNotebook()->OpenFile(shader, 0);  // back to the shader's page
    pump();
    ASSERT_EQ(frame->GetEditorNotebook()->currentEditor, editor);
    // The middle of the second margin, beside the first line: x is the whole width of margin 0
    // plus half of margin 1. The check below makes sure that margin 1 has a width at all, or the
    // point would lie on its edge.
    const wxPoint margin(editor->GetMarginWidth(0) + editor->GetMarginWidth(1) / 2, editor->TextHeight(0) / 2);
    ASSERT_GT(editor->GetMarginWidth(1), 0);
    debugpeer::Packet packet;
    ASSERT_TRUE(restMouseUntilAsked(editor, margin, packet));
    RequestFullDataMessage request;
    ASSERT_TRUE(packet.read(request));
    ASSERT_EQ(request.paths.size(), 1u);
    EXPECT_EQ(ScriptValueUtil::keyToString(request.paths[0], false), "wobble");
    // Only one frame was sent and none was chosen by hand, so the request is for the innermost
    // depth.
    EXPECT_EQ(request.stackDepth, 0u);
    auto* inspector = dynamic_cast<PopupVarInspector*>(editor->GetPopup());
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->closeWhenMouseLeaves);
    FullDataMessage answer;
    answer.requestId = request.requestId;
    answer.pairs.push_back(ScriptKeyValue{ScriptKey::makeString("wobble"), ScriptValue::makeNumber(1)});
    ASSERT_TRUE(game.send(DebugMessageType::FullData, answer));
    ASSERT_TRUE(pumpUntil([&] { return editor->GetPopup() == inspector && inspector->IsShown(); }));
    ASSERT_EQ(inspector->GetView()->GetRows().size(), 1u);
    // Numbers are shown with six decimals, so the 1 sent by the game reads "1.000000".
    EXPECT_EQ(ScriptValueUtil::valueToString(inspector->GetView()->GetRows()[0].node->value.get()), "1.000000");
    TestSupport::screenshotOf(frame, "frame_shader_margin_inspector.png");
    // Reads the pixels along the popup's outline from a picture of the screen: even the lightest
    // of them must be no lighter than the limit for a border.
    EXPECT_LE(TestSupport::lightestOnOutline(TestSupport::screenImage(), inspector->GetScreenRect()),
              TestSupport::borderLightest);
}

TEST_F(FramePauseViewsTest, AnUnknownFunctionIsNamedWhenTheAnalysisHasReadItsFile) {
    // The pages ask the analysis nothing: the program's analysis learns the files only below. A
    // global name of this test's own, so no other test's file has stored it before.
    TextEditLua::SetAnalysis(nullptr);
    const std::string script = root + "scripts/late.lua";
    folder.write("scripts/late.lua", "function namedByTheStore()\n  local x = 1\nend\n\nnamedByTheStore()\n");
    connect();
    pause(script, 1);
    sendStack({CallstackFrame{0, script, 1, "<unknown>"}, CallstackFrame{0, script, 4, "main chunk"}});
    wxGrid* cells = callstack->GetGrid();
    EXPECT_EQ(cells->GetCellValue(0, 0), "<unknown>");
    EXPECT_EQ(cells->GetCellValue(1, 0), "main chunk");
    // A project-wide update reaches the frame: the frame's function is found in the new symbols;
    // a name the game gave stays.
    LuaAnalysisManager::instance().requestSymbolUpdate({scriptA, script}, frame->GetEventHandler());
    EXPECT_TRUE(pumpUntil([&] { return cells->GetCellValue(0, 0) == "namedByTheStore"; }))
        << cells->GetCellValue(0, 0);
    // The record behind the row has to change with the cell, or grid and data would disagree about
    // the name.
    EXPECT_EQ(callstack->GetRecords()[0].function, "namedByTheStore");
    EXPECT_EQ(cells->GetCellValue(1, 0), "main chunk");
}

// A file that defined update is deleted in the program, and a new page that defines update is
// saved: a frame the game calls "<unknown>" inside the new file is named update.
TEST_F(FramePauseViewsTest, AFunctionOfADeletedFileNamesAFrameOfTheFileThatDefinesItNow) {
    const std::string gone = root + "scripts/gone.lua";
    folder.write("scripts/gone.lua", "function update()\nend\n");
    // Gives an empty name when no function covers the position, so the waits below can call it
    // again and again until the analysis has caught up.
    auto functionAt = [](const std::string& path, int32_t position) {
        LuaSymbol function;
        return SymbolDatabase::instance().findFunctionAt(path, position, function) ? function.name : std::string();
    };
    LuaAnalysisManager& analysis = LuaAnalysisManager::instance();
    analysis.requestSymbolUpdate({scriptA, scriptB, gone}, frame->GetEventHandler());
    // Position 12 lies within the name in "function update()", which spans 9 to 14. Waiting for
    // the analysis to be idle as well means that no work on this file is still under way when it
    // is deleted.
    ASSERT_TRUE(pumpUntil([&] { return functionAt(gone, 12) == "update" && analysis.isIdle(); }));

    // As the file tree deletes a file: from the disk, then the frame is told.
    std::filesystem::remove(gone);
    DeleteFileEvent deleted(EVT_DELETE_FILE, 0);
    deleted.path = gone;
    frame->GetEventHandler()->ProcessEvent(deleted);

    const std::string late = root + "scripts/late.lua";
    TextEditBase* editor = openDocument(late, "local ready = true\nfunction update()\n  local x = 1\nend\n");
    ASSERT_NE(editor, nullptr);
    editor->AppendText("\nupdate()\n");
    ASSERT_TRUE(editor->SaveFile());
    // Start of "  local x = 1". The first two lines take 19 and 18 characters with their line
    // ends, so this is position 37, inside the body of update.
    const int32_t insideUpdate = int32_t(editor->PositionFromLine(2));
    EXPECT_TRUE(pumpUntil([&] { return functionAt(late, insideUpdate) == "update" && analysis.isIdle(); }));

    connect();
    pause(late, 2);
    sendStack({CallstackFrame{0, late, 2, "<unknown>"}, CallstackFrame{0, late, 5, "main chunk"}});
    wxGrid* cells = callstack->GetGrid();
    EXPECT_TRUE(pumpUntil([&] { return cells->GetCellValue(0, 0) == "update"; })) << cells->GetCellValue(0, 0);
    EXPECT_EQ(cells->GetCellValue(1, 0), "main chunk");
    frame->ShowToolWindow(ID_VIEW_CALLSTACK);
    pump();
    TestSupport::screenshotOf(frame, "frame_callstack_after_deleted_file.png");
}

TEST_F(FramePauseViewsTest, AfterAResumeOnlyTheLocalsThatChangedAreRed) {
    connect();
    pause(scriptA, 1);
    sendStack({CallstackFrame{0, scriptA, 1, "main"}});
    sendScope(DebugMessageType::Locals, {named("a", 1), named("b", 2)});
    ASSERT_TRUE(pumpUntil([&] { return names(locals).size() == 2; }));
    // Nothing is marked at the first pause, as there are no earlier values to compare with.
    EXPECT_TRUE(changedNames(locals).empty());

    ASSERT_TRUE(game.sendEmpty(DebugMessageType::Resumed));
    ASSERT_TRUE(pumpUntil([&] { return !frame->IsPaused(); }));
    EXPECT_TRUE(locals->GetView()->GetRows().empty());  // nothing shown while the game runs

    pause(scriptA, 2);
    sendStack({CallstackFrame{0, scriptA, 2, "main"}});
    // Between the pauses a goes from 1 to 5 while b stays 2. The view was emptied in between, so
    // the old values must outlive the rows for the comparison to work.
    sendScope(DebugMessageType::Locals, {named("a", 5), named("b", 2)});
    ASSERT_TRUE(pumpUntil([&] {
        return names(locals).size() == 2 &&
               ScriptValueUtil::valueToString(locals->GetView()->GetRows()[0].node->value.get()) == "5.000000";
    }));
    EXPECT_EQ(changedNames(locals), std::vector<std::string>{"a"});
    frame->ShowToolWindow(ID_VIEW_LOCALS);
    locals->GetView()->ClearSelection();
    pump();
    TestSupport::screenshotOf(frame, "frame_locals_changed_after_step.png");
    // Showing the window, clearing the selection and painting must leave the Changed flag as it
    // was.
    EXPECT_EQ(changedNames(locals), std::vector<std::string>{"a"});
}

TEST_F(FramePauseViewsTest, ALostGameLeavesLocalsGlobalsAndTheCallStackToRead) {
    connect();
    pause(scriptA, 1);
    sendStack({CallstackFrame{0, scriptA, 1, "main"}});
    sendScope(DebugMessageType::Locals, {named("a", 1)});
    sendScope(DebugMessageType::Globals, {named("g", 7)});
    ASSERT_TRUE(pumpUntil([&] { return names(locals).size() == 1 && names(globals).size() == 1; }));

    // The connection simply ends, with no Resumed message before it. This is the difference from a
    // resume, which empties the locals.
    game.close();
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
    // Some more rounds after the disconnect, so that a late event that cleared the panels would be
    // handled before they are checked.
    for (int i = 0; i < 10; ++i) pump();
    EXPECT_EQ(names(locals), std::vector<std::string>{"a"});
    EXPECT_EQ(names(globals), std::vector<std::string>{"g"});
    EXPECT_EQ(callstack->GetGrid()->GetNumberRows(), 1);
    EXPECT_FALSE(frame->IsPaused());
    EXPECT_FALSE(frame->GetDebugToolbar()->GetToolEnabled(ID_STEP_OVER));
}

TEST_F(FramePauseViewsTest, StopAndDetachTakeTheExecutionLineAway) {
    for (int id : {ID_STOP_DEBUG, ID_DETACH}) {
        // Adds the command's id to failure messages, which tells the two rounds of the loop apart.
        SCOPED_TRACE(id);
        connect();
        pause(scriptA, 2);
        sendStack({CallstackFrame{0, scriptA, 2, "main"}});
        TextEditBase* editor = frame->GetEditorNotebook()->currentEditor;
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(hasExecutionMarker(editor, 2));
        ASSERT_TRUE(editor->paused);
        // The command comes from the frame, so here the IDE ends the session and not the game.
        // Both commands must leave the page in the same state.
        command(id);
        ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
        pump();
        EXPECT_FALSE(hasExecutionMarker(editor, 2));
        // No highlight stays behind on the line where the game was paused.
        for (int position = editor->PositionFromLine(2); position < editor->GetLineEndPosition(2); ++position)
            EXPECT_EQ(editor->IndicatorValueAt(TextEditBase::IndicatorHighlight, position), 0) << position;
        EXPECT_EQ(editor->executionLine, -1);
        EXPECT_FALSE(editor->paused);
        EXPECT_FALSE(frame->IsPaused());
        TestSupport::screenshotOf(frame, id == ID_STOP_DEBUG ? "frame_after_stop.png" : "frame_after_detach.png");
    }
}

TEST_F(FramePauseViewsTest, AResumeEmptiesTheMemoryDeltaGrid) {
    auto* delta = dynamic_cast<MemDeltaGrid*>(frame->GetToolPanel("Allocations"));
    ASSERT_NE(delta, nullptr);
    frame->ShowToolWindow(ID_VIEW_ALLOCATIONS);
    pump();
    connect();
    pause(scriptA, 1);
    MemoryAllocation record;
    record.address = 0x1000;
    record.size = 64;
    record.fileName = std::make_shared<const std::string>("scripts/a.lua");
    record.line = 2;
    // The record is handed straight to the grid instead of coming from the game. RefreshRows then
    // turns what has been recorded into rows, so the test starts with one row on show.
    delta->onAllocation(record);
    delta->RefreshRows();
    ASSERT_EQ(delta->GetRows().size(), 1u);

    ASSERT_TRUE(game.sendEmpty(DebugMessageType::Resumed));
    ASSERT_TRUE(pumpUntil([&] { return !frame->IsPaused(); }));
    EXPECT_TRUE(delta->GetRows().empty());
    // Refreshing again builds the rows anew from the records. If the resume had cleared only the
    // rows, the allocation would come back here.
    delta->RefreshRows();
    EXPECT_TRUE(delta->GetRows().empty());
}
