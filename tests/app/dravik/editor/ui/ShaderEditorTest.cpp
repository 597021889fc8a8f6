// The shading-language editor and the DPU disassembly view as the notebook makes them: styling
// by the store's "vsl" entry, the instruction words, the elapsed-time text, the context menus
// and the events they send, breakpoint lines, and instruction help on a resting mouse.

#include "NotebookTestSupport.h"

#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <fstream>
#include <sstream>

#include "EditorTestSupport.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/editor/ui/TextEditVsl.h"
#include "app/dravik/shadertools/DPUISA.h"
#include "support/RestMouse.h"
#include "support/Screenshot.h"

namespace {

// Shows what the views ask for in a real popup window.
class ShowingPopups : public FakePopups {
public:
    void showNameDescription(wxWindow* popup, const std::string& name, const std::string& description,
                             const wxPoint& screenPoint) override {
        names.push_back(name + ": " + description);
        show(popup, name + "\n" + description, screenPoint);
    }
    void inspectExpression(wxWindow* popup, const std::string& expression, const wxPoint& screenPoint) override {
        inspected.push_back(expression);
        show(popup, "inspect " + expression, screenPoint);
    }
    void show(wxWindow* popup, const std::string& text, const wxPoint& screenPoint) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(popup->GetChildren().GetFirst()->GetData()))
            edit->ChangeValue(wxString::FromUTF8(text));
        popup->Fit();
        popup->Move(screenPoint);
        popup->Show();
    }
    std::vector<std::string> names;
    std::vector<std::string> inspected;
};

std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> menuLabels(TextEditBase* editor, std::vector<bool>* enabled = nullptr) {
    wxMenu menu;
    editor->FillContextMenu(&menu);
    std::vector<std::string> labels;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        labels.push_back(item->GetItemLabelText().utf8_string() + "#" + std::to_string(item->GetId()));
        if (enabled) enabled->push_back(item->IsEnabled());
    }
    return labels;
}

class ShaderEditorTest : public NotebookTest {
protected:
    void SetUp() override {
        SyntaxHighlightConfig::instance().setBuiltinDefaults();
        NotebookTest::SetUp();
    }
    void TearDown() override {
        TextEditBase::SetPopupProvider(nullptr);
        NotebookTest::TearDown();
        SyntaxHighlightConfig::instance().setBuiltinDefaults();
    }
    TextEditDPUASM* openListing(const std::string& name, const std::string& text) {
        host.connected = true;
        EXPECT_TRUE(open(name));
        notebook->SetDocumentText(name, text);
        pumpEvents();
        return dynamic_cast<TextEditDPUASM*>(editorOf(name));
    }
    // Rests the mouse over the point until the view has a popup (or gives up).
    bool restOver(TextEditBase* editor, const wxPoint& client) {
        return TestSupport::restMouseUntil(
            frame, editor->ClientToScreen(client),
            [&] { return editor->GetPopup() && editor->GetPopup()->IsShown(); }, std::chrono::milliseconds(2000));
    }
};

}  // namespace

TEST(ShaderEditorText, ElapsedTimeTextByRange) {
    const std::pair<double, const char*> cases[] = {
        {0.25, "250us elapsed"},    {0.0, "0us elapsed"},   {1.0, "1ms elapsed"},
        {1000.0, "1000ms elapsed"}, {1500.0, "1s elapsed"}, {2999.9, "2s elapsed"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(ElapsedTimeText(ms).utf8_string(), text) << ms;
}

TEST_F(ShaderEditorTest, AVslPageStylesByTheStoreAndListsEveryInstructionWord) {
    EnvSettings::instance().windowsLineEndings = false;  // this platform's LF, the default
    dir.write("s.vsl", "// note\nfloat x = 1.5;\n/* one\ntwo */ return;\n");
    ASSERT_TRUE(open(dir / "s.vsl"));
    auto* editor = dynamic_cast<TextEditVsl*>(editorOf(dir / "s.vsl"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetLexer(), wxSTC_LEX_CONTAINER);
    EXPECT_EQ(editor->GetPreferredLineEnding(), wxSTC_EOL_LF);
    EXPECT_EQ(editor->GetEOLMode(), wxSTC_EOL_LF);
    editor->Colourise(0, -1);
    pumpUntil([&] { return editor->GetEndStyled() >= editor->PositionFromLine(3); });
    EXPECT_EQ(editor->GetStyleAt(0), 3);                                 // line comment
    EXPECT_EQ(editor->GetStyleAt(editor->PositionFromLine(1) + 10), 2);  // 1.5
    EXPECT_EQ(editor->GetStyleAt(editor->PositionFromLine(2)), 4);       // block comment
    EXPECT_EQ(editor->GetStyleAt(editor->PositionFromLine(3)), 4);       // goes on to the next line
    EXPECT_EQ(editor->GetStyleAt(editor->PositionFromLine(3) + 7), 9);   // "return", first keyword block

    // Keyword set 1: " DPU_" + every mnemonic, in table order; the mnemonics file is the
    // instruction table's own golden list.
    std::ifstream mnemonics(DRAVIK_SOURCE_DIR "/tests/app/dravik/shadertools/data/dpu_mnemonics.txt");
    std::vector<std::string> expected;
    for (std::string line; std::getline(mnemonics, line);)
        if (!line.empty()) expected.push_back("DPU_" + line);
    ASSERT_EQ(expected.size(), 717u);
    const std::vector<std::string> words = splitWords(editor->GetInstructionWords());
    EXPECT_EQ(words, expected);
    EXPECT_NE(std::find(words.begin(), words.end(), "DPU_ADD"), words.end());
    EXPECT_EQ(editor->GetInstructionWords().substr(0, 5), " DPU_");

    // A settings change builds the table again, not twice the words.
    editor->ApplySettings();
    EXPECT_EQ(splitWords(editor->GetInstructionWords()).size(), 717u);
    EXPECT_EQ(editor->GetHighlighter().lookup("return", 6), 1);
}

TEST_F(ShaderEditorTest, ABlockCommentContinuesFromThePreviousLineOnly) {
    dir.write("b.vsl", "/* a\nb */ x;\n");
    ASSERT_TRUE(open(dir / "b.vsl"));
    TextEditBase* editor = editorOf(dir / "b.vsl");
    editor->Colourise(0, -1);
    pumpEvents();
    ASSERT_EQ(editor->GetStyleAt(2), 4);
    ASSERT_EQ(editor->GetStyleAt(editor->PositionFromLine(1)), 4);
    // Removing the opening "/*" ends the comment: the old style of the line's start does not
    // carry it on.
    editor->DeleteRange(0, 2);
    editor->Colourise(0, -1);
    pumpEvents();
    EXPECT_NE(editor->GetStyleAt(1), 4);                            // "a"
    EXPECT_NE(editor->GetStyleAt(editor->PositionFromLine(1)), 4);  // "b"
    // And a comment opened above goes on over an empty line.
    editor->SetText("/* a\n\nb */ x;\n");
    editor->Colourise(0, -1);
    pumpEvents();
    EXPECT_EQ(editor->GetStyleAt(editor->PositionFromLine(2)), 4);
}

TEST_F(ShaderEditorTest, WithoutAVslEntryThePageUsesTheCppLexerAndFolds) {
    auto& types = SyntaxHighlightConfig::instance().fileTypes;
    types.erase(std::remove_if(types.begin(), types.end(), [](const FileTypeSyntax& t) { return t.key == "vsl"; }),
                types.end());
    dir.write("c.vsl", "void f()\n{\n  int a;\n}\n");
    ASSERT_TRUE(open(dir / "c.vsl"));
    TextEditBase* editor = editorOf(dir / "c.vsl");
    EXPECT_EQ(editor->GetLexer(), wxSTC_LEX_CPP);
    editor->Colourise(0, -1);
    EXPECT_TRUE(editor->GetFoldLevel(1) & wxSTC_FOLDLEVELHEADERFLAG);
}

TEST_F(ShaderEditorTest, TheDpuViewRunsTheLuaLexerAndBlankLinesTakeNoBreakpoint) {
    TextEditDPUASM* view = openListing("DPU:3", "SADDV Sa,Sb,Rc\n   \t\nEND\n");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetLexer(), wxSTC_LEX_LUA);
    EXPECT_TRUE(view->CanSetBreakpoint(0));
    EXPECT_FALSE(view->CanSetBreakpoint(1));
    EXPECT_TRUE(view->CanSetBreakpoint(2));
    EXPECT_FALSE(view->CanSetBreakpoint(3));  // the empty last line

    // Real clicks in the margin: the instruction line takes one, the blank line none.
    ASSERT_TRUE(clickUntil(frame, view, 0, [&] { return linesOf("DPU:3").size() == 1; }));
    static_cast<void>(clickUntil(frame, view, 1, [&] { return linesOf("DPU:3").size() != 1; }));
    EXPECT_EQ(linesOf("DPU:3"), std::vector<uint32_t>{0});
}

TEST_F(ShaderEditorTest, MenusAndTheEventsTheySend) {
    dir.write("m.vsl", "float alpha beta;\n");
    ASSERT_TRUE(open(dir / "m.vsl"));
    TextEditBase* shader = editorOf(dir / "m.vsl");
    TextEditDPUASM* view = openListing("DPU:4", "NOP\nEND\n");

    std::vector<int> debugTypes;
    std::vector<std::string> watches;
    frame->Bind(EVT_SET_DEBUG_TYPE, [&](SetDebugTypeEvent& event) { debugTypes.push_back(event.kind); });
    frame->Bind(EVT_ADD_TO_WATCH,
                [&](wxCommandEvent& event) { watches.push_back(static_cast<AddToWatchEvent&>(event).expression); });

    std::vector<bool> enabled;
    EXPECT_EQ(menuLabels(shader, &enabled),
              (std::vector<std::string>{"Add to Watch#6069", "Switch to Disassembly#6070"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true}));  // the caret rests on "float"
    enabled.clear();
    EXPECT_EQ(menuLabels(view, &enabled), (std::vector<std::string>{"Add to Watch#6069", "Switch to Source#6070"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false}));  // no DPU execution point yet

    // An execution point without the DPU flag leaves it off; with it, on.
    notebook->SetPaused(true);
    notebook->ShowExecutionPoint("DPU:4", 1, 2.0, false);
    EXPECT_FALSE(view->GetDpuFlag());
    notebook->ShowExecutionPoint("DPU:4", 1, 2.0, true);
    EXPECT_TRUE(view->GetDpuFlag());
    EXPECT_EQ(view->executionLine, 1);
    enabled.clear();
    menuLabels(view, &enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{true, true}));

    // Nothing under the caret and no selection: nothing to watch.
    view->GotoPos(view->GetLength());
    enabled.clear();
    menuLabels(view, &enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));

    auto command = [](TextEditBase* editor, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(editor);
        editor->ProcessWindowEvent(event);
    };
    command(shader, ID_EDITOR_SWITCH_DEBUG_VIEW);
    command(view, ID_EDITOR_SWITCH_DEBUG_VIEW);
    EXPECT_EQ(debugTypes, (std::vector<int>{1, 0}));

    // A selection over several words goes to the watch list unchanged; else the word at the caret.
    shader->SetSelection(6, 16);
    command(shader, ID_EDITOR_ADD_TO_WATCH);
    view->SetSelection(0, 0);
    view->GotoPos(view->PositionFromLine(1) + 1);
    command(view, ID_EDITOR_ADD_TO_WATCH);
    EXPECT_EQ(watches, (std::vector<std::string>{"alpha beta", "END"}));
}

TEST_F(ShaderEditorTest, RestingOnTheMarginWhilePausedExplainsTheInstruction) {
    ShowingPopups popups;
    TextEditBase::SetPopupProvider(&popups);
    TextEditDPUASM* view = openListing("DPU:5", "SADDV Sa,Sb,Rc\nwobble Ra\nEND\n");
    const DPUISA::InstInfo* saddv = DPUISA::instance().findInstruction("SADDV");
    ASSERT_NE(saddv, nullptr);

    // Running: nothing, margin or not.
    view->ShowHoverInfo(0, 1);
    EXPECT_EQ(view->GetPopup(), nullptr);
    notebook->SetPaused(true);
    notebook->ShowExecutionPoint("DPU:5", 2, 0.25, true);
    // Over the text rather than a margin: nothing.
    view->ShowHoverInfo(2, -1);
    EXPECT_EQ(view->GetPopup(), nullptr);

    // The real mouse resting on the first line's margin.
    const int x = view->GetMarginWidth(0) + view->GetMarginWidth(1) / 2;
    const int lineHeight = view->TextHeight(0);
    ASSERT_TRUE(restOver(view, wxPoint(x, lineHeight / 2)));
    EXPECT_EQ(view->GetPopupKind(), EditorPopupProvider::SymbolInfo);
    ASSERT_FALSE(popups.names.empty());
    EXPECT_EQ(popups.names.back(), "SADDV: " + saddv->description);
    const wxImage shot = TestSupport::screenshotOf(frame, "dpu_instruction_help.png");
    EXPECT_TRUE(shot.IsOk());

    // A key closes it and still reaches the control.
    frame->Raise();
    view->SetFocus();
    pumpUntil([&] { return wxWindow::FindFocus() == view; });
    const int caret = view->GetCurrentPos();
    wxUIActionSimulator().Char(WXK_DOWN);
    EXPECT_TRUE(pumpUntil([&] { return view->GetPopup() == nullptr; }));
    EXPECT_TRUE(pumpUntil([&] { return view->GetCurrentPos() != caret; }));

    // The paused line carries its elapsed time in grey after its end.
    const wxImage drawn = TestSupport::screenshotOf(view, "dpu_elapsed_time.png");
    ASSERT_TRUE(drawn.IsOk());
    EXPECT_GT(greyPixelsAfterLine(view, drawn, 2), 20);

    // Not a mnemonic (and case counts): the variable inspector.
    view->ShowHoverInfo(view->PositionFromLine(1), 1);
    EXPECT_EQ(view->GetPopupKind(), EditorPopupProvider::VarInspector);
    EXPECT_EQ(popups.inspected, std::vector<std::string>{"wobble"});
}

TEST_F(ShaderEditorTest, ALuaPageDrawsTheElapsedTimeOnThePausedLineLikeTheShaderViews) {
    dir.write("paused.lua", "a = 1\nb = 2\nc = 3\n");
    ASSERT_TRUE(open(dir / "paused.lua"));
    auto* lua = dynamic_cast<TextEditLua*>(editorOf(dir / "paused.lua"));
    ASSERT_NE(lua, nullptr);

    // Running: the line end stays blank.
    const wxImage running = TestSupport::screenshotOf(lua, "lua_running.png");
    ASSERT_TRUE(running.IsOk());
    EXPECT_EQ(greyPixelsAfterLine(lua, running, 1), 0);

    notebook->SetPaused(true);
    notebook->ShowExecutionPoint(dir / "paused.lua", 1, 12.5, false);
    const wxImage drawn = TestSupport::screenshotOf(lua, "lua_elapsed_time.png");
    ASSERT_TRUE(drawn.IsOk());
    EXPECT_GT(greyPixelsAfterLine(lua, drawn, 1), 20);
    // Only on the paused line.
    EXPECT_EQ(greyPixelsAfterLine(lua, drawn, 0), 0);

    // A game that reports no time (-1) gets no text.
    notebook->ShowExecutionPoint(dir / "paused.lua", 1, -1, false);
    const wxImage untimed = TestSupport::screenshotOf(lua, "lua_untimed.png");
    EXPECT_EQ(greyPixelsAfterLine(lua, untimed, 1), 0);
}

TEST_F(ShaderEditorTest, ARightClickOnTheListingShowsItsItemsAndTheChosenSwitchReachesTheFrame) {
    TextEditDPUASM* view = openListing("DPU:6", "NOP\nEND\n");
    notebook->SetPaused(true);
    notebook->ShowExecutionPoint("DPU:6", 0, 3.0, true);
    std::vector<int> debugTypes;
    frame->Bind(EVT_SET_DEBUG_TYPE, [&](SetDebugTypeEvent& event) { debugTypes.push_back(event.kind); });

    bool switchEnabled = false;
    const wxPoint text(view->GetMarginWidth(0) + view->GetMarginWidth(1) + 80, 40);
    const std::vector<std::string> labels = contextMenuLabels(frame, view, text, false, [&](wxMenu* menu) {
        if (wxMenuItem* item = menu->FindItem(ID_EDITOR_SWITCH_DEBUG_VIEW)) {
            switchEnabled = item->IsEnabled();
            if (switchEnabled) menu->SendEvent(ID_EDITOR_SWITCH_DEBUG_VIEW);  // as a choice of the item does
        }
    });
    ASSERT_GE(labels.size(), 2u);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Add to Watch"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Switch to Source"), labels.end());
    EXPECT_TRUE(switchEnabled);
    EXPECT_EQ(debugTypes, std::vector<int>{0});
}
