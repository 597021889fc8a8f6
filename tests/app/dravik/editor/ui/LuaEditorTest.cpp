// The Lua editor in a shown frame: breakpoint rules, call tips and completion asked through a
// recording popup provider, the margin menu, LuaDoc blocks, colouring by the control's lexer.

#include "EditorTestSupport.h"

#include <wx/uiaction.h>

#include <mutex>

#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolPath.h"
#include "support/Screenshot.h"

namespace {


// Adds to the base fixture what the Lua page needs: opening a file in a TextEditLua, and real
// keystrokes, which reach only the window that has the focus.
class LuaEditorTest : public EditorTest {
protected:
    void TearDown() override {
        // The analysis is a static pointer to an object on a test's stack, gone by now. It is
        // cleared before the base class destroys the frame, because a closing page cancels its
        // requests through it.
        TextEditLua::SetAnalysis(nullptr);
        EditorTest::TearDown();
    }
    TextEditLua* openLua(const std::string& name, const std::string& content) {
        dir.write(name, content);
        auto* editor = new TextEditLua(dir / name, frame);
        // A frame sizes its only child to fill it when it handles a size event, so the new page
        // gets its real size before the load.
        frame->SendSizeEvent();
        EXPECT_TRUE(editor->LoadFile());
        pumpEvents();
        return editor;
    }
    void focus(TextEditBase* editor) {
        frame->Raise();
        editor->SetFocus();
        // The focus arrives through the event loop. Keys sent before that would go to another
        // window.
        pumpUntil([&] { return wxWindow::FindFocus() == editor; });
    }
    void type(const char* text) {
        wxUIActionSimulator().Text(text);
        pumpEvents();
        // Simulated keys come back through the display and may arrive after the first round of
        // events, so a second round follows a short wait.
        wxMilliSleep(20);
        pumpEvents();
    }
};

// A comment line takes a breakpoint only if the comment itself starts with --#, blanks before it
// aside. A --# after a block comment does not count, and dashes inside a string are no comment.
TEST_F(LuaEditorTest, BreakpointsOnlyWhereCodeRuns) {
    struct Case {
        const char* line;
        bool allowed;
    };
    const Case cases[] = {
        {"local x = 1", true},
        {"    x = x + 1 -- counts", true},
        {"    -- a plain comment", false},
        {"-- another", false},
        {"--#debug print(x)", true},
        {"  --#profile begin", true},
        {"--[[ block ]] --#debug", false},
        {"", false},
        {"   \t ", false},
        {"print('--')", true},
    };
    std::string text;
    for (const Case& c : cases) text += std::string(c.line) + "\n";
    auto* editor = openLua("b.lua", text);
    // The text holds one case per line, so the index of a case is also its line number, counted
    // from 0.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(editor->CanSetBreakpoint(int(i)), cases[i].allowed) << cases[i].line;

    // A click on a blank line's margin reaches the margin and adds nothing.
    const std::string path = dir / "b.lua";
    int clicks = 0;
    editor->Bind(wxEVT_STC_MARGINCLICK, [&](wxStyledTextEvent& event) {
        ++clicks;
        // Passes the click on to the editor's own handler. Without it no breakpoint could be set
        // here whatever the rule says, and the check below would prove nothing.
        event.Skip();
    });
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 10 && clicks == 0; ++attempt) {
        frame->Raise();
        pumpEvents();
        sim.MouseMove(editor->ClientToScreen(marginPoint(editor, 7)));
        pumpEvents();
        sim.MouseClick();
        pumpUntil([&] { return clicks > 0; }, std::chrono::milliseconds(300));
    }
    ASSERT_GT(clicks, 0);
    EXPECT_TRUE(linesOf(path).empty());
    // The debug marker line takes one.
    editor->ToggleBreakpoint(4);
    EXPECT_EQ(linesOf(path), std::vector<uint32_t>{4});
}

// An empty path marks a page without a file. Such a page has nothing an analysis could read and no
// path to store a breakpoint under, while a page with a file must ask after both load and save.
TEST_F(LuaEditorTest, APageWithoutAFileTakesNoBreakpointAndAsksNoAnalysis) {
    struct CountingAnalysis : LuaEditorAnalysis {
        void requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler*) override { asked += int(files.size()); }
        void requestContentAnalysis(const std::vector<std::string>& files, wxEvtHandler*) override { asked += int(files.size()); }
        void cancelRequests(wxEvtHandler*) override { ++cancels; }
        // Counts files and not calls, so a request with an empty list would leave it at 0.
        int asked = 0, cancels = 0;
    } analysis;
    TextEditLua::SetAnalysis(&analysis);
    auto* console = new TextEditLua("", frame);
    console->SetText("x = 1\n");
    // Asks for a fresh analysis, which must come to nothing here because there is no path to name.
    console->ResetAnalysisState();
    console->ToggleBreakpoint(0);
    EXPECT_TRUE(BreakpointManager::instance().getEntries().empty());
    EXPECT_EQ(analysis.asked, 0);
    console->Destroy();
    pumpEvents();

    auto* editor = openLua("a.lua", "x = 1\n");
    EXPECT_GT(analysis.asked, 0);  // after the load
    const int afterLoad = analysis.asked;
    editor->AppendText("y = 2\n");
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_GT(analysis.asked, afterLoad);  // after the save
    editor->Destroy();
    pumpEvents();
    // A request carries the page as the handler for its reply, so a page that closes must cancel
    // or the reply would go to a destroyed window.
    EXPECT_GE(analysis.cancels, 1);
}

// The tip follows the innermost open bracket before the caret, and arguments count from 0. Each
// request is recorded as path#index.
TEST_F(LuaEditorTest, TypingACallAsksForItsCallTipWithTheArgumentIndex) {
    RecordingPopups popups;
    TextEditBase::SetPopupProvider(&popups);
    auto* editor = openLua("c.lua", "\n");
    focus(editor);
    type("foo(bar(");
    // Inside bar's parentheses the tip is bar's, at its first argument.
    ASSERT_TRUE(pumpUntil([&] { return !popups.callTips.empty() && popups.callTips.back() == "bar#0"; }))
        << (popups.callTips.empty() ? "" : popups.callTips.back());
    type("1), ");
    // The bracket after 1 closes bar, so the comma belongs to foo and the caret is at foo's second
    // argument, index 1.
    ASSERT_TRUE(pumpUntil([&] { return popups.callTips.back() == "foo#1"; })) << popups.callTips.back();
    EXPECT_NE(editor->GetCallTip(), nullptr);
    type("2)");
    // With foo's bracket closed no call is open around the caret, and the tip goes away by itself.
    EXPECT_TRUE(pumpUntil([&] { return editor->GetCallTip() == nullptr; }));
    EXPECT_EQ(text(editor), "foo(bar(1), 2)\n");
}

TEST_F(LuaEditorTest, CtrlSpaceOnAnEmptyLineAsksWithOneEmptyPartAndTypesNothing) {
    RecordingPopups popups;
    TextEditBase::SetPopupProvider(&popups);
    auto* editor = openLua("e.lua", "x = 1\n\n");
    focus(editor);
    editor->GotoPos(editor->PositionFromLine(1));
    wxUIActionSimulator().Char(' ', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return !popups.completions.empty(); }));
    ASSERT_EQ(popups.completions.back().parts.size(), 1u);
    // With no name before the caret the path still has one part, an empty one, and its position is
    // the caret's.
    EXPECT_EQ(popups.completions.back().parts[0].name, "");
    EXPECT_EQ(popups.completions.back().position, editor->PositionFromLine(1));
    // The key combination opens the popup and must not also insert a blank.
    EXPECT_EQ(text(editor), "x = 1\n\n");
    EXPECT_EQ(editor->GetPopupKind(), EditorPopupProvider::AutoComplete);

    // Typing a dotted name asks for its members.
    type("vehicle.mo");
    // Requests may come while the name is still being typed, so the wait is for the latest one to
    // hold the whole name.
    ASSERT_TRUE(pumpUntil([&] { return popups.completions.back().toString() == "vehicle.mo"; }))
        << popups.completions.back().toString();
}

// No provider is set here, and TearDown clears the one of an earlier test. Keys must still reach
// the text as usual, and Ctrl+Space must type nothing even though no popup can open.
TEST_F(LuaEditorTest, WithoutPopupsTheFeaturesAreOff) {
    auto* editor = openLua("n.lua", "\n");
    focus(editor);
    type("foo(1, ");
    wxUIActionSimulator().Char(' ', wxMOD_CONTROL);
    pumpEvents();
    EXPECT_EQ(editor->GetCallTip(), nullptr);
    EXPECT_EQ(editor->GetPopup(), nullptr);
    EXPECT_EQ(text(editor), "foo(1, \n");
}

TEST_F(LuaEditorTest, SymbolPathsBeforeTheCaret) {
    auto* editor = openLua("p.lua", "\n");
    struct Case {
        const char* text;
        const char* path;
    };
    // A trailing dot leaves an empty last part, call brackets are dropped, and a string index
    // becomes a plain part. The path ends at an operator, so "(a + b" gives only b. A blank before
    // the caret, or a word that begins with a digit, gives no path.
    const Case cases[] = {
        {"vehicle.motor:getSp", "vehicle.motor:getSp"},
        {"x = a.b.", "a.b."},
        {"  getRoot().child", "getRoot.child"},
        {"t[\"name\"].x", "t.name.x"},
        {"(a + b", "b"},
        {"x = 1 ", ""},
        {"1abc", ""},
    };
    for (const Case& c : cases) {
        editor->SetText(c.text);
        SymbolPath path;
        editor->GetSymbolPathAt(editor->GetLength(), path, nullptr);
        EXPECT_EQ(path.toString(), c.path) << c.text;
    }
    editor->SetText("call(a, {1, 2}, f(x), ");
    SymbolPath path;
    TextEditLua::CallTipInfo info;
    editor->GetSymbolPathAt(editor->GetLength(), path, &info);
    EXPECT_EQ(path.toString(), "call");
    // Only commas directly inside call's own brackets count. Those after a, after the table and
    // after f(x) make 3, while the one between 1 and 2 belongs to the table.
    EXPECT_EQ(info.argumentIndex, 3);
}

TEST_F(LuaEditorTest, RightClickOnABreakpointShowsItsMenu) {
    auto* editor = openLua("r.lua", "a = 1\nb = 2\n");
    editor->ToggleBreakpoint(1);
    // The marker may appear only after queued events are handled, and the right-click has to find
    // it in place.
    ASSERT_TRUE(pumpUntil([&] { return editor->GetBreakpointMarkers().size() == 1; }));
    const std::vector<std::string> labels = contextMenuLabels(frame, editor, marginPoint(editor, 1), true);
    EXPECT_EQ(labels, (std::vector<std::string>{"&Delete Breakpoint", "&Disable Breakpoint"}));
    // The helper closes the menu with Escape, so neither command ran and the breakpoint is still
    // there.
    EXPECT_EQ(editor->GetBreakpointMarkers().size(), 1u);
}

// The comment block is built from the symbol database, so the test first enters the function by
// hand as an analysis would, then runs the menu command with the caret on its name.
TEST_F(LuaEditorTest, AddUpdateLuaDocWritesTheBlockAsOneUndoStep) {
    const std::string undocumented = "x = 1\nfunction update(dt)\nend\n";
    auto* editor = openLua("d.lua", undocumented);
    const std::string path = dir / "d.lua";
    SymbolDatabase& database = SymbolDatabase::instance();
    auto define = [&](int position, const char* description) {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        SymbolFile* file = database.getLuaFile(path);
        // Removes the symbol of an earlier call, whose position belonged to another text.
        file->globals->clearChildren();
        auto* function = new LuaSymbol("update", LuaSymbol::TYPE_FUNCTION,
                                       LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_DOCUMENTABLE, file->id);
        // The offset of the name in the text. It has to match the text in the control, or the
        // function at the caret would not be found.
        function->position = position;
        function->description = description;
        auto* parameter = new LuaSymbol("dt", LuaSymbol::TYPE_FLOAT, LuaSymbol::SYMBOL_PARAMETER, file->id);
        function->addChild(parameter);
        file->globals->addChild(function);
        // The page is the symbol database's current document.
        database.documentMode = SymbolDatabase::MODE_LUA;
        database.currentDocumentPath = path;
        database.currentLuaFile = file;
    };
    auto runDocCommand = [&](int caret) {
        editor->GotoPos(caret);
        wxMenu menu;
        // The menu is filled with the caret already in place but never shown; the command is then
        // sent straight to the page.
        editor->FillContextMenu(&menu);
        EXPECT_NE(menu.FindItem(ID_EDITOR_UPDATE_LUA_DOC), nullptr);
        EXPECT_NE(menu.FindItem(ID_EDITOR_GO_TO_DEFINITION), nullptr);
        wxCommandEvent command(wxEVT_MENU, ID_EDITOR_UPDATE_LUA_DOC);
        editor->GetEventHandler()->ProcessEvent(command);
    };
    define(int(undocumented.find("update")), "");
    runDocCommand(int(undocumented.find("update")) + 2);
    // The block goes directly above the function. The parameter's type comes from the symbol,
    // where dt is a float.
    EXPECT_EQ(text(editor), "x = 1\n---\n-- @param float dt\nfunction update(dt)\nend\n");
    editor->Undo();
    EXPECT_EQ(text(editor), undocumented);

    const std::string documented = "x = 1\n---Moves the car.\n-- @param old dt\nfunction update(dt)\nend\n";
    editor->SetText(documented);
    define(int(documented.find("update(")), "");
    runDocCommand(int(documented.find("update(")) + 1);
    // An existing block is updated in place: the description line stays although the symbol's own
    // description is empty, and only the outdated type "old" is replaced.
    EXPECT_EQ(text(editor), "x = 1\n---Moves the car.\n-- @param float dt\nfunction update(dt)\nend\n");
    editor->Undo();
    EXPECT_EQ(text(editor), documented);
    // The database is shared by all tests, so the symbols and the current document are taken out
    // again.
    std::lock_guard<CriticalSection> lock(database.databaseLock);
    database.getLuaFile(path)->globals->clearChildren();
    database.currentLuaFile = nullptr;
    database.currentDocumentPath.clear();
    database.documentMode = SymbolDatabase::MODE_NONE;
}

// Positions of symbols are offsets into the current document, so an edit there must move those
// behind it, and an edit in another page must not.
TEST_F(LuaEditorTest, EditsShiftOnlyTheCurrentDocumentsSymbols) {
    auto* current = openLua("cur.lua", "a = 1\n");
    auto* other = openLua("other.lua", "b = 2\n");
    SymbolDatabase& database = SymbolDatabase::instance();
    LuaSymbol symbol("a", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_GLOBAL, 0);
    symbol.position = 4;
    {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        database.documentMode = SymbolDatabase::MODE_LUA;
        database.currentDocumentPath = current->GetPath();
        database.positionedSymbols.push_back(&symbol);
    }
    other->InsertText(0, "-- x\n");
    EXPECT_EQ(symbol.position, 4);
    current->InsertText(0, "--\n");
    // Three characters went in before the symbol, so 4 becomes 7. The five put into the other page
    // left it alone.
    EXPECT_EQ(symbol.position, 7);
    std::lock_guard<CriticalSection> lock(database.databaseLock);
    // The list points to a symbol on this test's stack, so it is emptied before that symbol goes
    // out of scope.
    database.positionedSymbols.clear();
    database.currentDocumentPath.clear();
    database.documentMode = SymbolDatabase::MODE_NONE;
}

}  // namespace

// A symbol update of a large file sets its function names as keywords without styling the whole
// text there and then: the page styles what it shows (the names in the functions' style, 19) and
// the rest when it is scrolled to.
TEST_F(LuaEditorTest, ASymbolUpdateStylesOnlyWhatThePageShows) {
    constexpr int count = 20000;
    std::string text;
    for (int i = 0; i < count; ++i) text += "function step" + std::to_string(i) + "() return step0() end\n";
    auto* editor = openLua("many.lua", text);
    const std::string path = dir / "many.lua";
    SymbolDatabase& database = SymbolDatabase::instance();
    {
        std::lock_guard<CriticalSection> guard(database.databaseLock);
        // Stands for the result of an analysis: a root named after the file, with one global
        // function symbol for each line of the text.
        auto* root = new LuaSymbol(path, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, database.getLuaFile(path)->id);
        for (int i = 0; i < count; ++i)
            root->addChild(new LuaSymbol("step" + std::to_string(i), LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0));
        std::vector<LuaSymbol*> globals{root}, tokens{nullptr};
        database.storeFileSymbols(globals, tokens);
    }
    editor->GotoPos(0);
    pumpEvents();
    LuaSymbolUpdateEvent update(EVT_LUA_SYMBOL_UPDATE, 0);
    update.files = {path};
    editor->GetEventHandler()->ProcessEvent(update);
    // ProcessEvent returns once the handler is done, so this reads how far the handler itself
    // styled, before the page has had a chance to paint.
    EXPECT_LT(editor->GetEndStyled(), editor->GetLength() / 2) << "the whole text was styled at once";
    // "function " is nine characters long, so this is the first letter of the name.
    const int nameOnLine1 = editor->PositionFromLine(1) + 9;
    EXPECT_TRUE(pumpUntil([&] { return editor->GetStyleAt(nameOnLine1) == TextEditLua::keywordStyles[7]; }));
    // Scrolling to the end makes the last lines visible, and only then do they need their styles.
    editor->GotoLine(count - 1);
    const int lastName = editor->PositionFromLine(count - 1) + 9;
    EXPECT_TRUE(pumpUntil([&] { return editor->GetStyleAt(lastName) == TextEditLua::keywordStyles[7]; }));
    const int callOnLastLine = editor->PositionFromLine(count - 1) + int(std::string("function step19999() return ").size());
    EXPECT_EQ(editor->GetStyleAt(callOnLastLine), TextEditLua::keywordStyles[7]);
}
