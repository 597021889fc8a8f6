// The frame's edit commands on a real editor in the real frame: go to line, comments, line
// moves, undo and redo, and the line-ending and encoding items' enabling.
#include "FrameTestSupport.h"

#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/GotoLineDialog.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "support/Screenshot.h"

#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <climits>
#include <functional>

namespace {

// Message boxes (the notebook's line-ending and encoding questions) are answered No; the
// go-to-line dialog is shown for real and driven by the test.
class DialogDriver : public wxModalDialogHook {
public:
    // Must be set before a command may open the dialog: Enter queues a call to it without a check,
    // and calling an empty std::function throws.
    std::function<void(GotoLineDialog*)> onGotoLine;
    DialogDriver() { Register(); }
    ~DialogDriver() override { Unregister(); }
    // wxWidgets calls this at the start of ShowModal. wxID_NONE lets the dialog appear; another
    // value becomes the result of ShowModal without the dialog being shown. ShowModal blocks, so
    // the driver is queued with CallAfter and runs inside the dialog's own event loop.
    int Enter(wxDialog* dialog) override {
        if (auto* gotoLine = dynamic_cast<GotoLineDialog*>(dialog)) {
            gotoLine->CallAfter([this, gotoLine] { onGotoLine(gotoLine); });
            return wxID_NONE;
        }
        return wxID_NO;
    }
    void Exit(wxDialog*) override {}
};

class EditCommandsTest : public FrameFixture {
protected:
    bool menuEnabled(int id) { return frame->GetMenuBar()->IsEnabled(id); }
    static std::string text(TextEditBase* editor) { return editor->GetText().utf8_string(); }
    DialogDriver dialogs;
};

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "local line" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return text;
}

}  // namespace

// Blanks and one sign may come first, and reading stops at the first character that is no digit.
// Too large a number is cut to INT_MAX before the sign counts, which is why the lowest result is
// INT_MIN + 1, that is -INT_MAX.
TEST(GotoLineParse, ReadsLikeAtoiButCannotOverflow) {
    const std::pair<const char*, int> cases[] = {
        {"25", 25},
        {"  25", 25},
        {"\t+7", 7},
        {"25abc", 25},
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {"-3", -3},
        {"- 3", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN + 1},
        {"2147483647", INT_MAX},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(GotoLineDialog::ParseLineNumber(input), expected) << '"' << input << '"';
}

TEST_F(EditCommandsTest, GoToLineMovesThereThroughTheFrameAndRecordsIt) {
    openFrame();
    TextEditBase* editor = openDocument(root + "main.lua", numberedLines(40));
    ASSERT_NE(editor, nullptr);
    // Puts the caret on the first line, so that the field is expected to open with "1".
    editor->GotoLine(0);

    std::vector<GoToFileLocationEvent> sent;
    // Handlers added with Bind run before those of the static event table. Skip passes the event
    // on; without it the spy would swallow the request and the caret would stay where it is.
    frame->Bind(EVT_GO_TO_FILE_LOCATION, [&](GoToFileLocationEvent& event) {
        sent.push_back(event);
        event.Skip();
    });
    std::string shownText, title;
    dialogs.onGotoLine = [&](GotoLineDialog* dialog) {
        // The callback can run before the window is on screen, and the screenshot needs it there.
        pumpUntil([&] { return dialog->IsShownOnScreen(); });
        shownText = dialog->GetLineField()->GetValue().utf8_string();
        title = dialog->GetTitle().utf8_string();
        TestSupport::screenshotOf(dialog, "goto-line.png");
        // ChangeValue sends no text event, so the Enter event below is the one signal the dialog
        // gets.
        dialog->GetLineField()->ChangeValue("25");
        wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_GOTO_LINE_TEXT);
        enter.SetEventObject(dialog->GetLineField());
        dialog->GetLineField()->GetEventHandler()->ProcessEvent(enter);
    };
    NavigationHistory& history = NavigationHistory::instance();
    history.clear();
    // Recording is switched on for this one jump and off again after the checks, so the later
    // commands of the test add no entries.
    history.suspended = false;
    command(ID_GOTO_LINE);

    EXPECT_EQ(title, "Go To Line");
    EXPECT_EQ(shownText, "1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].file, root + "main.lua");
    // The dialog counts lines from 1 and the editor from 0: 25 typed is sent as 24. By the same
    // step "abc", which reads as 0, is sent as -1 further down.
    EXPECT_EQ(sent[0].value, 24);
    EXPECT_TRUE(sent[0].isLine);
    EXPECT_EQ(editor->GetCurrentLine(), 24);
    ASSERT_FALSE(history.empty()) << "the jump is recorded in the navigation history";
    EXPECT_EQ(history.entries[history.currentIndex].line, 24);
    history.suspended = true;

    // OK with text that is no number sends line -1; the field showed the current line.
    dialogs.onGotoLine = [&](GotoLineDialog* dialog) {
        shownText = dialog->GetLineField()->GetValue().utf8_string();
        dialog->GetLineField()->ChangeValue("abc");
        wxCommandEvent ok(wxEVT_BUTTON, ID_GOTO_LINE_OK);
        wxWindow* button = dialog->FindWindow(ID_GOTO_LINE_OK);
        ok.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ok);
    };
    command(ID_GOTO_LINE);
    EXPECT_EQ(shownText, "25");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].value, -1);

    // Cancel sends nothing.
    dialogs.onGotoLine = [&](GotoLineDialog* dialog) {
        wxCommandEvent cancel(wxEVT_BUTTON, ID_GOTO_LINE_CANCEL);
        wxWindow* button = dialog->FindWindow(ID_GOTO_LINE_CANCEL);
        cancel.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(cancel);
    };
    command(ID_GOTO_LINE);
    EXPECT_EQ(sent.size(), 2u);

    // Without an editor there is no dialog.
    static_cast<void>(frame->GetEditorNotebook()->CloseAll());
    pump();
    bool shown = false;
    // If a dialog came up all the same, EndModal would close it, so the test would fail at the
    // flag instead of hanging in a modal loop.
    dialogs.onGotoLine = [&](GotoLineDialog* dialog) {
        shown = true;
        dialog->EndModal(0);
    };
    command(ID_GOTO_LINE);
    EXPECT_FALSE(shown);
}

// The steps form a chain: the text expected after one step is the text the next one starts from,
// so their order can't be changed and one failure may bring further ones with it.
TEST_F(EditCommandsTest, CommentCommandsOnLuaLines) {
    openFrame();
    TextEditBase* editor = openDocument(root + "c.lua", "a = 1\nb = 2\nc = 3\n");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(frame->GetEditorNotebook()->currentLuaEditor, editor);
    auto selectLines = [&](int first, int last) {
        // The selection ends before the line break of the last line, so the line after it is not
        // touched.
        editor->SetSelection(editor->PositionFromLine(first), editor->GetLineEndPosition(last));
    };
    struct Step {
        int id;
        int first, last;
        const char* expected;
    };
    const Step steps[] = {
        {ID_COMMENT, 0, 1, "-- a = 1\n-- b = 2\nc = 3\n"},
        {ID_UNCOMMENT, 0, 1, "a = 1\nb = 2\nc = 3\n"},
        {ID_COMMENT_DEBUG, 2, 2, "a = 1\nb = 2\n--#debug c = 3\n"},
        {ID_UNCOMMENT_DEBUG, 2, 2, "a = 1\nb = 2\nc = 3\n"},
        {ID_COMMENT_PROFILE, 1, 1, "a = 1\n--#profile b = 2\nc = 3\n"},
        {ID_UNCOMMENT_PROFILE, 1, 1, "a = 1\nb = 2\nc = 3\n"},
        // Toggle: no "--" in the lines comments them; one commented line makes it uncomment.
        {ID_TOGGLE_COMMENT, 0, 0, "-- a = 1\nb = 2\nc = 3\n"},
        {ID_TOGGLE_COMMENT, 0, 1, "a = 1\nb = 2\nc = 3\n"},
        {ID_TOGGLE_COMMENT, 1, 2, "a = 1\n-- b = 2\n-- c = 3\n"},
    };
    for (const Step& step : steps) {
        selectLines(step.first, step.last);
        command(step.id);
        EXPECT_EQ(text(editor), step.expected)
            << "command " << step.id << " on lines " << step.first << "-" << step.last;
    }
}

TEST_F(EditCommandsTest, LineMovesUndoAndRedo) {
    openFrame();
    TextEditBase* editor = openDocument(root + "m.lua", "one\ntwo\nthree\n");
    ASSERT_NE(editor, nullptr);
    // Makes the loaded text the bottom of the undo history, so Undo can't go back past it.
    editor->EmptyUndoBuffer();
    editor->GotoLine(1);
    command(ID_LINE_UP);
    EXPECT_EQ(text(editor), "two\none\nthree\n");
    command(ID_LINE_DOWN);
    command(ID_LINE_DOWN);
    EXPECT_EQ(text(editor), "one\nthree\ntwo\n");
    pump();
    EXPECT_TRUE(menuEnabled(ID_UNDO));
    command(ID_UNDO);
    EXPECT_EQ(text(editor), "one\ntwo\nthree\n");
    frame->UpdateEditorState(editor);
    EXPECT_TRUE(menuEnabled(ID_REDO));
    EXPECT_TRUE(frame->GetFileToolbar()->GetToolEnabled(ID_REDO));
    command(ID_REDO);
    EXPECT_EQ(text(editor), "one\nthree\ntwo\n");
}

TEST_F(EditCommandsTest, LineEndingAndEncodingItemsFollowTheEditor) {
    openFrame();
    TextEditBase* editor = openDocument(root + "cr.lua", "a = 1\rb = 2\r");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->GetEOLMode(), wxSTC_EOL_CR);
    frame->UpdateEditorState(editor);
    // CR only: can become CR LF, the LF item stays off.
    EXPECT_TRUE(menuEnabled(ID_EOL_CRLF));
    EXPECT_FALSE(menuEnabled(ID_EOL_LF));

    command(ID_EOL_CRLF);
    EXPECT_EQ(text(editor), "a = 1\r\nb = 2\r\n");
    EXPECT_EQ(editor->GetEOLMode(), wxSTC_EOL_CRLF);
    EXPECT_FALSE(menuEnabled(ID_EOL_CRLF));
    EXPECT_TRUE(menuEnabled(ID_EOL_LF));
    command(ID_EOL_LF);
    EXPECT_EQ(text(editor), "a = 1\nb = 2\n");
    EXPECT_TRUE(menuEnabled(ID_EOL_CRLF));
    EXPECT_FALSE(menuEnabled(ID_EOL_LF));
    EXPECT_FALSE(editor->HasMixedLineEndings());

    // Each encoding disables its own item only.
    for (int id : {ID_ENCODING_UTF8_BOM, ID_ENCODING_LATIN1, ID_ENCODING_UTF8}) {
        // The encoding ids follow one another from ID_ENCODING_LATIN1, and the editor's encoding
        // number is the distance from it. Inserting an id between them would break both this check
        // and the loop below.
        command(id);
        EXPECT_EQ(editor->GetEncoding(), id - ID_ENCODING_LATIN1);
        for (int other = ID_ENCODING_LATIN1; other <= ID_ENCODING_UTF8_BOM; ++other)
            EXPECT_EQ(menuEnabled(other), other != id) << "after " << id << ", item " << other;
    }

    // Without an editor all five are off, and so are Undo and Redo on the tool bar.
    frame->UpdateEditorState(nullptr);
    for (int id = ID_EOL_CRLF; id <= ID_ENCODING_UTF8_BOM; ++id) EXPECT_FALSE(menuEnabled(id)) << id;
    EXPECT_FALSE(frame->GetFileToolbar()->GetToolEnabled(ID_UNDO));
    EXPECT_FALSE(menuEnabled(ID_REDO));
}

TEST_F(EditCommandsTest, FoldAllAndUnfoldAllHideAndShowTheBody) {
    openFrame();
    TextEditBase* editor = openDocument(root + "f.lua", "function f()\n  a = 1\n  b = 2\nend\nx = 1\n");
    ASSERT_NE(editor, nullptr);
    EnvSettings& settings = EnvSettings::instance();
    const bool foldable = settings.textsFoldable;
    // The setting is shared by the whole process. It is on just while the editor sets up its
    // folding, then gets its old value back so that other tests are not affected.
    settings.textsFoldable = true;
    editor->SetupFolding();
    editor->ApplySettings();
    settings.textsFoldable = foldable;
    // The block's fold levels, as a folding lexer sets them.
    const int base = wxSTC_FOLDLEVELBASE;
    const int levels[] = {base | wxSTC_FOLDLEVELHEADERFLAG, base + 1, base + 1, base + 1, base, base};
    for (int line = 0; line < 6; ++line) editor->SetFoldLevel(line, levels[line]);
    command(ID_FOLD_ALL);
    EXPECT_FALSE(editor->GetLineVisible(1));
    EXPECT_TRUE(editor->GetLineVisible(4));
    command(ID_UNFOLD_ALL);
    EXPECT_TRUE(editor->GetLineVisible(1));
    // The caret stands in the body and not on the header, so the fold command has to find the
    // enclosing block by itself.
    editor->GotoLine(1);
    command(ID_FOLD);
    EXPECT_FALSE(editor->GetLineVisible(2));
    command(ID_UNFOLD);
    EXPECT_TRUE(editor->GetLineVisible(2));
}
