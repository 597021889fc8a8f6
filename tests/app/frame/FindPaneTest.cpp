// The find and replace pane in the real frame, searching through the real search engine in real
// editors and real folders; its questions answered through wxWidgets' modal-dialog hook.
#include "FrameTestSupport.h"

#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/search/ui/FindReplaceDialog.h"
#include "app/dravik/search/ui/SearchEvents.h"
#include "app/dravik/search/ui/SearchResultCtrl.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/RunProgram.h"
#include "support/Screenshot.h"

#include <wx/aui/aui.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>

#include <wx/animate.h>
#include <wx/textctrl.h>

#include <map>
#include <regex>

namespace {

// Answers the Replace in Files question with `answer` and records what was asked; every other
// dialog (the notebook's questions, the folder chooser) is cancelled.
class QuestionAnswerer : public wxModalDialogHook {
public:
    int answer = wxID_NO;
    // Counts the Replace in Files question alone. Message boxes with another title are answered No
    // without being counted, and dialogs of other kinds go into otherDialogs.
    int asked = 0;
    int otherDialogs = 0;
    wxString title, message;
    long style = 0;
    wxWindow* parent = nullptr;
    QuestionAnswerer() { Register(); }
    ~QuestionAnswerer() override { Unregister(); }

protected:
    // A result other than wxID_NONE is handed to the caller of ShowModal as if the user had chosen
    // it, and no window appears. The details of the question are copied here because the dialog
    // may be gone once the call returns; the parent is kept as a pointer for comparison.
    int Enter(wxDialog* dialog) override {
        if (auto* question = dynamic_cast<wxMessageDialog*>(dialog)) {
            if (question->GetTitle() == "Replace in Files") {
                ++asked;
                title = question->GetTitle();
                message = question->GetMessage();
                style = question->GetMessageDialogStyle();
                parent = question->GetParent();
                return answer;
            }
            return wxID_NO;
        }
        ++otherDialogs;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class FindPaneTest : public FrameFixture {
protected:
    // The engine is a single object that outlives the frame. Cancelling before the frame goes down
    // keeps a test that ended in the middle of a search from leaving work to the next one.
    void TearDown() override {
        SearchEngine::instance().cancel();
        FrameFixture::TearDown();
    }
    FindReplaceDialog* pane() { return frame->GetFindReplacePane(); }
    // The event goes straight to the button's handlers and is dealt with before press returns. It
    // does so even for a button that is hidden on the present tab or disabled, so a test has to
    // check those states itself.
    void press(int id) {
        wxButton* button = pane()->GetButton(id);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // Setting the selection from code sends no event, so the one a user's choice would cause is
    // sent by hand. Without it the control would show the new value while the pane went on with
    // the old one. tick does the same for check boxes.
    void choose(wxComboBox* choice, int index) {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_COMBOBOX, choice->GetId());
        event.SetInt(index);
        event.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    void tick(wxCheckBox* box, bool on) {
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetInt(on);
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // Imitates the char hook that wxWidgets sends to the focused window before normal key
    // handling; it travels up through the parents, so the pane sees keys meant for its fields.
    // Shift and Control are carried over, other modifiers are dropped.
    void key(wxWindow* window, int code, int modifiers = 0) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
    // Waits until the engine has nothing left and the frame has taken what it answered.
    void settle() {
        // Idle means that the engine is done, not that its answers have arrived: they wait as
        // events for the frame, and the pump delivers them. A timeout here ends just this helper,
        // and the test runs on with a recorded failure.
        ASSERT_TRUE(pumpUntil([] { return SearchEngine::instance().isIdle(); }));
        pump();
    }
    static std::string text(TextEditBase* editor) { return editor->GetText().utf8_string(); }
    // Starts a Replace All of foo by BAR in the Lua files of the scope, as the pane hands it over.
    static void startReplaceAll(SearchScope scope, const std::string& customPath = {}) {
        // Goes directly to the engine, past the pane and its question. Fields not set here keep
        // the defaults of SearchParameters.
        SearchParameters parameters;
        parameters.mode = Normal;
        parameters.scope = scope;
        parameters.customPath = customPath;
        parameters.operation = ReplaceAll;
        parameters.fileKinds = Lua;
        parameters.findText = "foo";
        parameters.replaceText = "BAR";
        SearchEngine::instance().startSearch(parameters);
    }
    // The pages whose document is loaded, by path.
    std::map<std::string, TextEditBase*> loadedEditors() {
        std::vector<TextEditBase*> editors;
        frame->GetEditorNotebook()->GetLoadedEditors(editors);
        std::map<std::string, TextEditBase*> byPath;
        for (TextEditBase* editor : editors) byPath[editor->GetPath()] = editor;
        return byPath;
    }
    std::string status() { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); }

    QuestionAnswerer dialogs;
};

}  // namespace

TEST(FindPaneOccurrence, TheReplaceButtonsTestOfTheSelection) {
    struct Case {
        const char* selected;
        const char* find;
        SearchMode mode;
        bool matchCase;
        bool occurrence;
    };
    // The whole selection has to be the occurrence, so "foo " with its trailing blank is none. In
    // the literals "a\\tb" is a backslash followed by t, as a user types it, and "a\tb" holds a
    // real tab: extended mode turns the first into the second, so it matches the tab and no longer
    // the backslash.
    const Case cases[] = {
        {"FOO", "foo", Normal, false, true},
        {"FOO", "foo", Normal, true, false},
        {"foo", "foo", Normal, true, true},
        {"foo ", "foo", Normal, false, false},
        {"", "foo", Normal, false, false},
        {"a\tb", "a\\tb", Extended, true, true},
        {"a\\tb", "a\\tb", Extended, true, false},
        {"A\tB", "a\\tb", Extended, false, true},
        {"foo123", "foo[0-9]+", RegularExpression, false, true},
        {"xfoo1", "foo[0-9]+", RegularExpression, false, false},  // the first match must cover it all
        {"FOO1", "foo[0-9]+", RegularExpression, false, false},   // regular expressions keep case
        {"foo", "foo(", RegularExpression, false, false},         // rejected pattern: no occurrence
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindReplaceDialog::IsOccurrence(c.selected, c.find, c.mode, c.matchCase), c.occurrence)
            << '"' << c.selected << "\" / \"" << c.find << "\" mode " << c.mode << " case " << c.matchCase;
}

// The second argument is the fallback. The whole text must be a number: "3x" gives the fallback 2
// and not the leading 3. A fraction is cut off, so "2.7" gives 2, hexadecimal is accepted, and a
// null pointer, meaning no text at all, gives the fallback too.
TEST(FindPaneSettings, NumbersAndScopes) {
    EXPECT_EQ(FindReplaceDialog::ParseSettingsNumber("2.7", 0), 2);
    EXPECT_EQ(FindReplaceDialog::ParseSettingsNumber("1", 0), 1);
    EXPECT_EQ(FindReplaceDialog::ParseSettingsNumber("x", 0), 0);
    EXPECT_EQ(FindReplaceDialog::ParseSettingsNumber("3x", 2), 2);
    EXPECT_EQ(FindReplaceDialog::ParseSettingsNumber(nullptr, 2), 2);
    EXPECT_EQ(FindReplaceDialog::ParseSettingsNumber("0x3", 0), 3);
    const SearchScope expected[] = {CurrentDocument, AllOpenDocuments, CurrentMod, EntireProject, CustomPath};
    for (int index = 0; index < 5; ++index) {
        SearchScope scope = EntireProject;
        ASSERT_TRUE(FindReplaceDialog::ScopeOfLookIn(index, scope));
        EXPECT_EQ(scope, expected[index]) << index;
    }
    // An index outside 0 to 4, such as the -1 of a combo box without a selection, returns false
    // and must leave the caller's scope as it was.
    SearchScope kept = CurrentMod;
    EXPECT_FALSE(FindReplaceDialog::ScopeOfLookIn(5, kept));
    EXPECT_FALSE(FindReplaceDialog::ScopeOfLookIn(-1, kept));
    EXPECT_EQ(kept, CurrentMod);
}

TEST_F(FindPaneTest, TabsShowTheirControlsAndSizeThePane) {
    openFrame();
    FindReplaceDialog* p = pane();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(frame->GetDockingManager().GetPane("findreplace").window, p);
    EXPECT_EQ(p->GetName(), "panel");
    // While the hint shows, GetValue returns the hint text itself. IsHintShown is what tells an
    // empty field from one in which somebody typed "Find".
    EXPECT_EQ(p->GetFindField()->GetValue(), "Find");
    EXPECT_TRUE(p->GetFindField()->IsHintShown());
    EXPECT_EQ(p->GetLookIn()->GetSelection(), 2);
    EXPECT_EQ(p->GetLookIn()->GetValue(), "Current Mod");
    EXPECT_EQ(p->GetSearchMode()->GetString(1), "Extended (\\\\, \\n, \\r, \\t, \\0)");
    EXPECT_EQ(p->GetSearchParameters().fileKinds, Lua | Xml);

    // The pane has to be visible before the loop below can judge sizes and take screenshots.
    command(ID_FIND);
    ASSERT_TRUE(frame->GetDockingManager().GetPane(p).IsShown());
    // What one tab should look like: which rows and buttons show, whether "In selection" can be
    // ticked, and the height of the pane in device-independent pixels.
    struct Tab {
        int page;
        bool replaceField, lookIn, fileTypes, inSelectionEnabled;
        std::vector<int> buttons;
        int height;
        const char* shot;
    };
    const Tab tabs[] = {
        {0, false, false, false, true, {ID_FIND_NEXT_BUTTON, ID_FIND_PREV_BUTTON}, 123, "find-pane-find.png"},
        {1,
         true,
         false,
         false,
         true,
         {ID_FIND_NEXT_BUTTON, ID_FIND_PREV_BUTTON, ID_REPLACE_BUTTON, ID_REPLACE_ALL_BUTTON},
         152,
         "find-pane-replace.png"},
        {2, true, true, true, false, {ID_FIND_IN_FILES_BUTTON, ID_REPLACE_IN_FILES_BUTTON}, 180, "find-pane-files.png"},
    };
    const int allButtons[] = {ID_FIND_NEXT_BUTTON,   ID_FIND_PREV_BUTTON,     ID_REPLACE_BUTTON,
                              ID_REPLACE_ALL_BUTTON, ID_FIND_IN_FILES_BUTTON, ID_REPLACE_IN_FILES_BUTTON};
    for (const Tab& tab : tabs) {
        p->SelectPage(tab.page);
        pump();
        SCOPED_TRACE(tab.page);
        EXPECT_EQ(p->GetTabs()->GetSelection(), tab.page);
        EXPECT_EQ(p->GetReplaceField()->IsShown(), tab.replaceField);
        EXPECT_EQ(p->IsLookInRowShown(), tab.lookIn);
        EXPECT_EQ(p->IsFileTypesShown(), tab.fileTypes);
        EXPECT_FALSE(p->IsCustomPathRowShown());
        EXPECT_EQ(p->GetInSelectionBox()->IsEnabled(), tab.inSelectionEnabled);
        // Goes through the buttons of all tabs, so one left over from the tab before is caught as
        // well as one that is missing.
        for (int id : allButtons)
            EXPECT_EQ(p->GetButton(id)->IsShown(),
                      std::find(tab.buttons.begin(), tab.buttons.end(), id) != tab.buttons.end())
                << id;
        EXPECT_EQ(p->GetPaneMinHeightDip(), tab.height);
        // The docking manager holds pixels while the table holds device-independent ones, hence
        // the conversion. The comparison is "at least" because larger fonts can make the controls
        // need more room than the nominal height.
        const int minHeight = frame->GetDockingManager().GetPane(p).min_size.y;
        EXPECT_GE(minHeight, DipScale::fromDip(tab.height, p));
        EXPECT_GE(minHeight, p->GetSizer()->GetMinSize().y);  // nothing cut off
        EXPECT_GE(wxGetTopLevelParent(p)->GetClientSize().y, minHeight);
        TestSupport::screenshotOf(wxGetTopLevelParent(p), tab.shot);
    }
    // "Custom Path" on the files tab adds the path row.
    choose(p->GetLookIn(), 4);
    EXPECT_TRUE(p->IsCustomPathRowShown());
    // The path row adds 29 to the 180 of the files tab.
    EXPECT_EQ(p->GetPaneMinHeightDip(), 209);
    TestSupport::screenshotOf(wxGetTopLevelParent(p), "find-pane-custom-path.png");
    // Ticked "In selection" stays ticked, though disabled, on the files tab.
    p->SelectPage(0);
    p->GetInSelectionBox()->SetValue(true);
    p->SelectPage(2);
    EXPECT_TRUE(p->GetInSelectionBox()->GetValue());
    EXPECT_FALSE(p->GetInSelectionBox()->IsEnabled());

    // Regular expressions: no whole word, no Find Prev.
    choose(p->GetSearchMode(), 2);
    // Mode 2 has two effects checked here, and mode 1 below must undo both, so the controls follow
    // the mode each time and are not switched off for good.
    EXPECT_EQ(p->GetSearchParameters().mode, RegularExpression);
    EXPECT_FALSE(p->GetWholeWordBox()->IsEnabled());
    EXPECT_FALSE(p->GetButton(ID_FIND_PREV_BUTTON)->IsEnabled());
    choose(p->GetSearchMode(), 1);
    EXPECT_TRUE(p->GetWholeWordBox()->IsEnabled());
    EXPECT_TRUE(p->GetButton(ID_FIND_PREV_BUTTON)->IsEnabled());

    // Escape cancels and hides.
    key(p->GetFindField(), WXK_ESCAPE);
    EXPECT_FALSE(frame->GetDockingManager().GetPane(p).IsShown());
}

TEST_F(FindPaneTest, FindCommandsTakeOneLineSelectionsAndFindSelectsTheMatch) {
    openFrame();
    TextEditBase* editor = openDocument(root + "a.lua", "local alpha = 1\nlocal beta = alpha\nprint(alpha)\n");
    ASSERT_NE(editor, nullptr);
    FindReplaceDialog* p = pane();
    EXPECT_EQ(p->GetCurrentEditor(), editor);

    // Ctrl+F is the Find item's key; the test sends the command that key raises.
    wxMenuItem* findItem = frame->GetMenuBar()->FindItem(ID_FIND);
    ASSERT_NE(findItem, nullptr);
    EXPECT_TRUE(findItem->GetItemLabel().EndsWith("\tCtrl+F")) << findItem->GetItemLabel();
    // The first line is 16 characters long with its break, so "alpha" stands at 6 to 11 and again
    // at 29 to 34. A selection from 6 to 20 therefore crosses into the second line.
    editor->SetSelection(6, 11);  // "alpha"
    command(ID_FIND);
    EXPECT_EQ(p->GetFindField()->GetText(), "alpha");
    EXPECT_EQ(p->GetTabs()->GetSelection(), 0);
    // Across two lines: the field keeps its text, the pane still opens on the tab asked for.
    editor->SetSelection(6, 20);
    command(ID_REPLACE);
    EXPECT_EQ(p->GetFindField()->GetText(), "alpha");
    EXPECT_EQ(p->GetTabs()->GetSelection(), 1);
    command(ID_SHOW_FIND_PANE);
    EXPECT_EQ(p->GetTabs()->GetSelection(), 0);

    // Find Next from the caret selects the next "alpha", the second press the one after it.
    editor->SetSelection(0, 0);
    p->GetFindField()->SetText("alpha");
    // The match arrives as an event from the engine, so each search needs a pump before the
    // selection can be checked.
    command(ID_FIND_NEXT);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 6);
    EXPECT_EQ(editor->GetSelectionEnd(), 11);
    EXPECT_EQ(editor->GetCurrentPos(), 11);
    // The search goes on from the end of the present selection, 11, and so finds the "alpha" at 29
    // instead of the one already selected.
    command(ID_FIND_NEXT);
    pump();
    EXPECT_EQ(editor->GetSelectedText(), "alpha");
    EXPECT_EQ(editor->GetSelectionStart(), 29);
    EXPECT_EQ(status(), "Ready");
    // Find Previous goes back to the first; in regex mode it does nothing.
    command(ID_FIND_PREV);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 6);
    choose(p->GetSearchMode(), 2);
    command(ID_FIND_PREV);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 6);
    // Searching forwards still works with regular expressions, which shows that the command before
    // it was refused because of its direction.
    command(ID_FIND_NEXT);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 29);
    // Shift+Enter on the find tab searches backwards, Shift+Control+Enter forwards.
    choose(p->GetSearchMode(), 0);
    // Shift turns the direction round and Control turns it back, so from 29 the first key goes to
    // 6 and the second returns to 29.
    key(p->GetFindField(), WXK_RETURN, wxMOD_SHIFT);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 6);
    key(p->GetFindField(), WXK_RETURN, wxMOD_SHIFT | wxMOD_CONTROL);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 29);
    // No hit leaves the caret where it was.
    p->GetFindField()->SetText("gamma");
    command(ID_FIND_NEXT);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 29);
    // The start and the caret are both checked: the old match from 29 to 34 stays selected with
    // the caret at its end.
    EXPECT_EQ(editor->GetCurrentPos(), 34);

    // Empty find text: nothing starts.
    p->GetFindField()->SetText("");
    // The return value tells callers that no search was handed to the engine, so they need not
    // wait for an answer.
    EXPECT_FALSE(p->StartSearch());
}

TEST_F(FindPaneTest, ReplaceButtonMatchCaseTableAndFocusLeavingClearsInSelection) {
    openFrame();
    struct Case {
        bool matchCase;
        std::string after;
        int selectionStart;
    };
    // Selection FOO, find foo, replace bar.
    const Case cases[] = {
        {false, "x bar y FOO z foo\n", 2},  // an occurrence: replaced, the replacement selected
        {true, "x FOO y FOO z foo\n", 14},  // not one with case: the next "foo" is selected
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matchCase);
        // A new path for each case opens a new page; the same path could bring back the editor
        // that the case before has changed.
        TextEditBase* editor = openDocument(root + "r" + std::to_string(n++) + ".lua", "x FOO y FOO z foo\n");
        ASSERT_NE(editor, nullptr);
        FindReplaceDialog* p = pane();
        command(ID_REPLACE);
        p->GetFindField()->SetText("foo");
        p->GetReplaceField()->SetText("bar");
        tick(p->GetMatchCaseBox(), c.matchCase);
        editor->SetSelection(2, 5);
        press(ID_REPLACE_BUTTON);
        pump();
        EXPECT_EQ(text(editor), c.after);
        EXPECT_EQ(editor->GetSelectionStart(), c.selectionStart);
        // The focus going to the editor unticks "In selection" and the next search takes a new snapshot.
        p->GetInSelectionBox()->SetValue(true);
        // SetWindow names the window that receives the focus. The pane needs it to tell a move to
        // the editor from one between its own fields.
        wxFocusEvent toEditor(wxEVT_KILL_FOCUS);
        toEditor.SetWindow(editor);
        p->GetFindField()->GetEventHandler()->ProcessEvent(toEditor);
        EXPECT_FALSE(p->GetInSelectionBox()->GetValue());
    }
}

TEST_F(FindPaneTest, SelectionsMadeRightToLeftAreReadInTextOrder) {
    openFrame();
    enum Press { ReplaceButton, FindNextButton, FindPrevButton };
    struct Case {
        const char* name;
        Press press;
        // An anchor of 5 with the caret at 2 covers the same text as an anchor of 2 with the caret
        // at 5. Code that takes the anchor for the start or the caret for the end goes wrong on
        // the first form, so each kind of press is tried in both.
        int anchor, caret;  // the selection as the user made it
        bool fresh;         // the first search since the pane got the focus back
        const char* after;
        int selectionStart;
    };
    // "foo" at 2 and at 8 of "x foo y foo z".
    const Case cases[] = {
        {"replace, right to left, fresh", ReplaceButton, 5, 2, true, "x bar y foo z\n", 2},
        {"replace, right to left, again", ReplaceButton, 5, 2, false, "x bar y foo z\n", 2},
        {"replace, left to right, again", ReplaceButton, 2, 5, false, "x bar y foo z\n", 2},
        {"replace, left to right, fresh", ReplaceButton, 2, 5, true, "x bar y foo z\n", 2},
        {"replace the second, right to left", ReplaceButton, 11, 8, false, "x foo y bar z\n", 8},
        {"find next, right to left", FindNextButton, 5, 2, false, "x foo y foo z\n", 8},
        {"find next, left to right", FindNextButton, 2, 5, false, "x foo y foo z\n", 8},
        {"find previous, right to left", FindPrevButton, 11, 8, false, "x foo y foo z\n", 2},
        {"find previous, left to right", FindPrevButton, 8, 11, false, "x foo y foo z\n", 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditBase* editor = openDocument(root + "rtl" + std::to_string(n++) + ".lua", "x foo y foo z\n");
        ASSERT_NE(editor, nullptr);
        FindReplaceDialog* p = pane();
        command(ID_REPLACE);
        p->GetFindField()->SetText("foo");
        p->GetReplaceField()->SetText("bar");
        // The focus leaving the pane makes the next search a fresh one; a search before the
        // selection below makes it a later one.
        wxFocusEvent toEditor(wxEVT_KILL_FOCUS);
        toEditor.SetWindow(editor);
        p->GetFindField()->GetEventHandler()->ProcessEvent(toEditor);
        if (!c.fresh) {
            editor->SetSelection(0, 0);
            press(ID_FIND_NEXT_BUTTON);
            settle();
        }
        // Both ends are set separately to leave the caret in front of the text. From a caret at 2
        // a plain forward search would find the "foo" at 2 again; the expected result is 8, which
        // needs a start at the end of the selection. Searching backwards from 8 to 11 has to start
        // at 8 in the same way.
        editor->SetAnchor(c.anchor);
        editor->SetCurrentPos(c.caret);
        press(c.press == ReplaceButton ? ID_REPLACE_BUTTON : c.press == FindNextButton ? ID_FIND_NEXT_BUTTON
                                                                                       : ID_FIND_PREV_BUTTON);
        settle();
        EXPECT_EQ(text(editor), c.after);
        EXPECT_EQ(editor->GetSelectionStart(), c.selectionStart);
        // "foo" and "bar" are equally long, so the end lies 3 after the start for replaced and for
        // found text alike.
        EXPECT_EQ(editor->GetSelectionEnd(), c.selectionStart + 3);
        // The rest applies to cases that replaced the first "foo". What is selected now is "bar",
        // no occurrence, so the next press just moves to the "foo" at 8, and the one after it
        // replaces that.
        if (c.press != ReplaceButton || c.selectionStart != 2) continue;
        // The next press selects the other "foo", the one after that replaces it.
        press(ID_REPLACE_BUTTON);
        settle();
        EXPECT_EQ(editor->GetSelectionStart(), 8);
        press(ID_REPLACE_BUTTON);
        settle();
        EXPECT_EQ(text(editor), "x bar y bar z\n");
    }
}

TEST_F(FindPaneTest, ReplaceInFilesAsksAndReplacesOnlyOnYes) {
    folder.mkdir("work");
    const std::string work = root + "work/";
    writeFile(work + "one.lua", "a = old\nb = old\n");
    writeFile(work + "two.lua", "c = old\n");
    openFrame();
    FindReplaceDialog* p = pane();
    command(ID_FIND_IN_FILES);
    p->GetFindField()->SetText("old");
    p->GetReplaceField()->SetText("new");
    choose(p->GetLookIn(), 4);
    // Blanks around the path and no final slash: the form a user may well type, and the one the
    // check of customPath below relies on.
    p->GetCustomPathField()->SetText("  " + work.substr(0, work.size() - 1) + "  ");

    dialogs.answer = wxID_NO;
    // The question is answered inside this call, so the state of the buttons can be checked right
    // after it, before the event loop has run.
    press(ID_REPLACE_IN_FILES_BUTTON);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.message, "Do you want to execute a replace in all files?");
    EXPECT_TRUE(dialogs.style & wxYES_NO);
    EXPECT_TRUE(dialogs.style & wxICON_QUESTION);
    EXPECT_EQ(dialogs.parent, frame);
    EXPECT_EQ(p->GetButton(ID_REPLACE_IN_FILES_BUTTON)->GetLabel(), "Replace in Files");
    EXPECT_TRUE(p->GetButton(ID_FIND_IN_FILES_BUTTON)->IsEnabled());
    EXPECT_FALSE(p->IsSearchInFilesRunning());
    // Waits first, since a search started in spite of the No would open its editors some time
    // after the press.
    settle();
    EXPECT_EQ(frame->GetEditorNotebook()->currentEditor, nullptr);
    EXPECT_EQ(readFile(work + "one.lua"), "a = old\nb = old\n");

    // Yes with an empty find text changes nothing either.
    dialogs.answer = wxID_YES;
    p->GetFindField()->SetText("");
    press(ID_REPLACE_IN_FILES_BUTTON);
    EXPECT_EQ(p->GetButton(ID_REPLACE_IN_FILES_BUTTON)->GetLabel(), "Replace in Files");

    p->GetFindField()->SetText("old");
    wxAnimationCtrl* animation = frame->GetSearchAnimation();
    press(ID_REPLACE_IN_FILES_BUTTON);
    // Three presses, three questions: the pane asks before it finds out that the find text is
    // empty.
    EXPECT_EQ(dialogs.asked, 3);
    EXPECT_EQ(p->GetSearchParameters().customPath, work);  // trimmed, '/' appended
    EXPECT_EQ(p->GetCustomPathField()->GetHistory().front(), "  " + work.substr(0, work.size() - 1) + "  ");
    // The search may or may not be over at this point, so both states are accepted; the firm
    // checks come after the wait.
    EXPECT_TRUE(p->IsSearchInFilesRunning() || p->GetButton(ID_REPLACE_IN_FILES_BUTTON)->IsEnabled());
    settle();
    // Both files open in editors, replaced, unsaved; the buttons and the indicator are reset.
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    std::vector<TextEditBase*> editors;
    // Replacing in files works through editors: the new text stands in open, modified pages with
    // the caret at the end, and the files on disk keep "old" until somebody saves.
    notebook->GetLoadedEditors(editors);
    ASSERT_EQ(editors.size(), 2u);
    for (TextEditBase* editor : editors) {
        EXPECT_TRUE(editor->IsModified()) << editor->GetPath();
        EXPECT_EQ(text(editor).find("old"), std::string::npos) << editor->GetPath();
        EXPECT_EQ(editor->GetCurrentPos(), editor->GetLength());
    }
    EXPECT_EQ(readFile(work + "one.lua"), "a = old\nb = old\n");
    EXPECT_EQ(readFile(work + "two.lua"), "c = old\n");
    EXPECT_FALSE(p->IsSearchInFilesRunning());
    EXPECT_EQ(p->GetButton(ID_REPLACE_IN_FILES_BUTTON)->GetLabel(), "Replace in Files");
    EXPECT_TRUE(p->GetButton(ID_FIND_IN_FILES_BUTTON)->IsEnabled());
    EXPECT_FALSE(animation->IsShown());
    EXPECT_EQ(p->GetProgressBar()->GetValue(), 0);
    EXPECT_EQ(p->GetReplaceField()->GetHistory().front(), "new");
}

TEST_F(FindPaneTest, ReplaceAllWritesOnlyIntoTheEditorOfTheMatchesFile) {
    folder.mkdir("work");
    const std::string work = root + "work/";
    writeFile(work + "a.lua", "x = foo + foo\ny = foo\n");
    writeFile(work + "b.lua", "z = foo\n");
    writeFile(work + "gone.lua", "w = foo\n");
    openFrame();
    // This page is the current editor when the answers come in, and it holds a "foo" too. A
    // replacement written to whichever editor happens to be current would show up here.
    TextEditBase* bystander = openDocument(root + "other.lua", "foo stays here\n");
    ASSERT_NE(bystander, nullptr);

    // The engine answers a replace-all over the folder; before the frame takes the answer, one
    // file of it disappears, so its run cannot be opened.
    startReplaceAll(CustomPath, work);
    // Waited for without running the event loop, so the answer stays queued to the frame.
    ASSERT_TRUE(TestSupport::waitUntil([] { return SearchEngine::instance().isIdle(); }, [] {}));
    ASSERT_EQ(unlink((work + "gone.lua").c_str()), 0);
    pump();

    std::map<std::string, TextEditBase*> byPath = loadedEditors();
    // These must hold before the [] below, which would otherwise give a null editor for a page
    // that was not opened.
    ASSERT_TRUE(byPath.count(work + "a.lua"));
    ASSERT_TRUE(byPath.count(work + "b.lua"));
    EXPECT_FALSE(byPath.count(work + "gone.lua"));
    EXPECT_EQ(text(byPath[work + "a.lua"]), "x = BAR + BAR\ny = BAR\n");
    EXPECT_EQ(text(byPath[work + "b.lua"]), "z = BAR\n");
    for (const char* name : {"a.lua", "b.lua"}) {
        EXPECT_TRUE(byPath[work + name]->IsModified());
        EXPECT_EQ(byPath[work + name]->GetCurrentPos(), byPath[work + name]->GetLength());
    }
    // The file on disk is unchanged, so the new text lives in the editor alone.
    EXPECT_EQ(readFile(work + "a.lua"), "x = foo + foo\ny = foo\n");
    EXPECT_EQ(text(bystander), "foo stays here\n");
    EXPECT_FALSE(bystander->IsModified());
    // The skipped run is reported in the log view.
    auto* logView = dynamic_cast<DebuggerLogCtrl*>(frame->GetLogView());
    ASSERT_NE(logView, nullptr);
    const std::string log = logView->GetMainLog()->GetValue().utf8_string();
    EXPECT_NE(log.find("Replace skipped: '" + work + "gone.lua'"), std::string::npos) << log;
}

// Replace All over a project with a zip archive: its entries open read-only and keep their
// matches, and the log names every such file with the reason and how many matches it kept.
TEST_F(FindPaneTest, ReplaceAllNamesEveryFileWhoseMatchesStay) {
    folder.mkdir("proj/scripts");
    folder.mkdir("packed/z");
    const std::string scripts = root + "proj/scripts/";
    writeFile(scripts + "a.lua", "x = foo\n");
    writeFile(scripts + "b.lua", "foo(foo)\n");
    writeFile(root + "packed/z/one.lua", "y = foo\n");
    writeFile(root + "packed/z/two.lua", "foo + foo\n");
    std::string output;
    // Info-ZIP's zip writes the archive; its unzip reads the entries back afterwards.
    ASSERT_EQ(testsupport::runProgram({"sh", "-c", "cd '" + root + "packed' && zip -q -r '" + scripts + "pack.zip' z"},
                                      output),
              0)
        << output;
    const std::string archiveBefore = readFile(scripts + "pack.zip");
    const std::string project = root + "proj/proj.dvp";
    writeProjectFile(project, "proj", {"scripts/"});
    openFrame();
    ASSERT_TRUE(frame->OpenProject(project));
    // An entry's path is that of the archive without ".zip", followed by its name in it: pack.zip
    // with z/one.lua becomes pack/z/one.lua, as if the archive were a folder.
    const std::string entries[] = {scripts + "pack/z/one.lua", scripts + "pack/z/two.lua"};
    // The files of the project get known to the engine some time after it is opened. A search
    // started earlier could miss the archive's entries, and the test would then fail on the number
    // of pages.
    ASSERT_TRUE(pumpUntil([&] { return SearchEngine::instance().hasFile(entries[0]); }));

    startReplaceAll(EntireProject);
    settle();

    std::map<std::string, TextEditBase*> byPath = loadedEditors();
    // Two plain files and two entries: the entries are opened as well, though nothing may be
    // written into them.
    ASSERT_EQ(byPath.size(), 4u);
    EXPECT_EQ(text(byPath[scripts + "a.lua"]), "x = BAR\n");
    EXPECT_EQ(text(byPath[scripts + "b.lua"]), "BAR(BAR)\n");
    for (const std::string& entry : entries) {
        ASSERT_TRUE(byPath.count(entry)) << entry;
        EXPECT_TRUE(byPath[entry]->IsReadOnlyDocument()) << entry;
        EXPECT_FALSE(byPath[entry]->IsModified()) << entry;
    }
    EXPECT_EQ(text(byPath[entries[0]]), "y = foo\n");
    EXPECT_EQ(text(byPath[entries[1]]), "foo + foo\n");
    // Compared byte for byte with the copy taken before the search, so even a rewrite with equal
    // contents but other time stamps would be noticed. The unzip runs below then check the entries
    // one by one.
    EXPECT_EQ(readFile(scripts + "pack.zip"), archiveBefore);
    for (const char* name : {"z/one.lua", "z/two.lua"}) {
        output.clear();
        ASSERT_EQ(testsupport::runProgram({"unzip", "-p", scripts + "pack.zip", name}, output, false), 0);
        EXPECT_EQ(output, readFile(root + "packed/" + name)) << name;
    }

    auto* logView = dynamic_cast<DebuggerLogCtrl*>(frame->GetLogView());
    ASSERT_NE(logView, nullptr);
    const std::string log = logView->GetMainLog()->GetValue().utf8_string();
    const std::string reason = "': it is an entry of a zip archive, which opens read-only; ";
    // one.lua keeps one match and two.lua keeps two, which covers the singular and the plural
    // wording. The counts are per file and not a total.
    EXPECT_NE(log.find("Replace skipped: '" + entries[0] + reason + "1 match was not replaced.\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Replace skipped: '" + entries[1] + reason + "2 matches were not replaced.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Replace skipped: '" + scripts + "a.lua"), std::string::npos) << log;
    EXPECT_EQ(log.find("Replace skipped: '" + scripts + "b.lua"), std::string::npos) << log;

    closeFrame();
    // The engine and the project model live on after the frame. Clearing them here keeps this
    // project's folders out of the tests that follow; the frame is closed first so that it no
    // longer uses them.
    SearchEngine::instance().setRoots(nullptr, {});
    ProjectModel::instance().reset();
    ProjectModel::instance().projectFilePath.clear();
}

TEST_F(FindPaneTest, SettingsAndHistoriesLastAcrossARestart) {
    // Written before the frame opens, because the pane reads its settings at the start. The values
    // are odd on purpose of the checks below: mixed case, a word that is no truth value, a
    // fraction, a non-number, blanks around entries and an empty entry between two semicolons.
    writeFile(profile + "dravik.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>\n"
              "  <FindReplace matchCase=\"TRUE\" matchWord=\"yes\" fileLua=\"false\" fileXml=\"true\" "
              "fileScena=\"True\" searchMode=\"2.7\" lookIn=\"x\">\n"
              "    <RecentFind> alpha ; beta;;gam;ma </RecentFind>\n"
              "    <RecentReplace></RecentReplace>\n"
              "    <RecentCustomPath> /tmp/first ;/tmp/second</RecentCustomPath>\n"
              "  </FindReplace>\n</dravik>\n");
    openFrame();
    FindReplaceDialog* p = pane();
    EXPECT_TRUE(p->GetMatchCaseBox()->GetValue());   // "TRUE" ticks
    EXPECT_FALSE(p->GetWholeWordBox()->GetValue());  // "yes" does not
    EXPECT_FALSE(p->GetFilterBox(Lua)->GetValue());
    EXPECT_TRUE(p->GetFilterBox(Xml)->GetValue());
    EXPECT_TRUE(p->GetFilterBox(Scena)->GetValue());
    EXPECT_TRUE(p->GetSearchParameters().matchCase);
    EXPECT_EQ(p->GetSearchParameters().fileKinds, Xml | Scena);
    EXPECT_EQ(p->GetSearchMode()->GetSelection(), 2);  // "2.7"
    EXPECT_EQ(p->GetSearchParameters().mode, RegularExpression);
    EXPECT_FALSE(p->GetWholeWordBox()->IsEnabled());
    EXPECT_EQ(p->GetLookIn()->GetSelection(), 2);  // "x": the default
    // Entries are split at ';', blanks around them are trimmed and the empty one is dropped, which
    // leaves four of the five pieces.
    EXPECT_EQ(p->GetFindField()->GetHistory(), (std::vector<std::string>{"alpha", "beta", "gam", "ma"}));
    EXPECT_EQ(p->GetFindField()->GetCount(), 4u);
    EXPECT_TRUE(p->GetFindField()->IsHintShown());
    EXPECT_TRUE(p->GetReplaceField()->GetHistory().empty());
    EXPECT_EQ(p->GetCustomPathField()->GetHistory(), (std::vector<std::string>{"/tmp/first", "/tmp/second"}));
    // The two fields start differently: the find field opens with its hint although it has a
    // history, while the path field opens with its newest entry.
    EXPECT_FALSE(p->GetCustomPathField()->IsHintShown());
    EXPECT_EQ(p->GetCustomPathField()->GetValue(), "/tmp/first");

    // Histories: exact duplicates move to the top, other letter cases stay apart, eleven keep ten.
    choose(p->GetSearchMode(), 0);
    // StartSearch puts the text on top of the history. From alpha, beta, gam, ma the first two
    // searches make ABC, abc, alpha, beta, gam, ma; the third finds "beta" already there and moves
    // it up instead of adding it twice.
    for (const char* find : {"abc", "ABC", "beta"}) {
        p->GetFindField()->SetText(find);
        EXPECT_TRUE(p->StartSearch());
    }
    EXPECT_EQ(p->GetFindField()->GetHistory(), (std::vector<std::string>{"beta", "ABC", "abc", "alpha", "gam", "ma"}));
    p->GetReplaceField()->SetText("R;S");
    // The replace text is recorded by a replacing operation, so one is set here. The find text
    // "beta" is still in its field and already on top, so that history stays as it is.
    p->GetSearchParameters().operation = ReplaceAll;
    EXPECT_TRUE(p->StartSearch());
    tick(p->GetMatchCaseBox(), false);
    tick(p->GetFilterBox(Lua), true);
    choose(p->GetLookIn(), 3);
    closeFrame();

    // What was written, read without the program's settings code.
    const std::string saved = readFile(profile + "dravik.xml");
    std::smatch element;
    ASSERT_TRUE(std::regex_search(saved, element, std::regex("<FindReplace [^>]*>")));
    const std::string attributes = element.str();
    for (const char* expected : {"matchCase=\"false\"", "matchWord=\"false\"", "fileLua=\"true\"", "fileXml=\"true\"",
                                 "fileScena=\"true\"", "searchMode=\"0\"", "lookIn=\"3\""})
        EXPECT_NE(attributes.find(expected), std::string::npos) << expected << " in " << attributes;
    // Each entry is followed by a semicolon, the last one too. Reading drops the empty piece this
    // leaves at the end.
    EXPECT_NE(saved.find("<RecentFind>beta;ABC;abc;alpha;gam;ma;</RecentFind>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<RecentReplace>R;S;</RecentReplace>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<RecentCustomPath>/tmp/first;/tmp/second;</RecentCustomPath>"), std::string::npos);

    openFrame();
    // The old pointer belonged to the frame that was closed, so the pane has to be fetched again.
    p = pane();
    EXPECT_FALSE(p->GetMatchCaseBox()->GetValue());
    EXPECT_TRUE(p->GetFilterBox(Lua)->GetValue());
    EXPECT_EQ(p->GetLookIn()->GetSelection(), 3);
    EXPECT_EQ(p->GetFindField()->GetHistory(), (std::vector<std::string>{"beta", "ABC", "abc", "alpha", "gam", "ma"}));
    // An entry holding ';' comes back as two.
    EXPECT_EQ(p->GetReplaceField()->GetHistory(), (std::vector<std::string>{"R", "S"}));
    // Eleven new texts go on top of the six loaded ones and the list is cut at ten: t10 down to t1
    // stay, while t0 and all the older entries fall off the end.
    for (int i = 0; i < 11; ++i) {
        p->GetFindField()->SetText("t" + std::to_string(i));
        EXPECT_TRUE(p->StartSearch());
    }
    EXPECT_EQ(p->GetFindField()->GetHistory().size(), 10u);
    EXPECT_EQ(p->GetFindField()->GetCount(), 10u);
    EXPECT_EQ(p->GetFindField()->GetHistory().front(), "t10");
    EXPECT_EQ(p->GetFindField()->GetHistory().back(), "t1");
}

TEST_F(FindPaneTest, ThePanesOwnIdsNeverReachTheFrame) {
    openFrame();
    openDocument(root + "spy.lua", "spy = 1\n");
    FindReplaceDialog* p = pane();
    command(ID_FIND);
    int frameSaw = 0;
    std::vector<int> ids;
    // Skip keeps the spy from changing what happens: the event goes on to the handlers it would
    // have reached anyway.
    auto spy = [&](wxCommandEvent& event) {
        ++frameSaw;
        ids.push_back(event.GetId());
        event.Skip();
    };
    // Command events climb from a control through its parents to the frame, so one the pane
    // doesn't stop would be counted here. The two notebook types are bound separately because
    // their tags belong to another event class and don't fit into this list.
    for (const wxEventTypeTag<wxCommandEvent>& type :
         {wxEVT_MENU, wxEVT_BUTTON, wxEVT_CHECKBOX, wxEVT_COMBOBOX, wxEVT_TEXT, wxEVT_TEXT_ENTER})
        frame->Bind(type, spy, ID_FIND_REPLACE_FIRST, ID_FIND_REPLACE_LAST);
    frame->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, spy, ID_FIND_REPLACE_FIRST, ID_FIND_REPLACE_LAST);
    frame->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, spy, ID_FIND_REPLACE_FIRST, ID_FIND_REPLACE_LAST);

    for (int page : {0, 1, 2}) p->SelectPage(page);
    for (wxCheckBox* box : {p->GetInSelectionBox(), p->GetMatchCaseBox(), p->GetWholeWordBox(), p->GetFilterBox(Lua),
                            p->GetFilterBox(Xml), p->GetFilterBox(Scena)}) {
        // Toggled twice, so both directions are sent and each box ends as it began.
        tick(box, !box->GetValue());
        tick(box, !box->GetValue());
    }
    // Ends on mode 0, and the next loop on scope 2, so the presses below run with the settings of
    // a fresh start.
    for (int mode : {2, 1, 0}) choose(p->GetSearchMode(), mode);
    for (int index : {4, 0, 2}) choose(p->GetLookIn(), index);
    p->GetFindField()->SetText("spy");
    p->GetFindField()->SetValue("spy");  // a text event
    p->GetReplaceField()->SetValue("spied");
    p->GetCustomPathField()->SetValue("/nowhere");
    choose(p->GetFindField(), 0);
    dialogs.answer = wxID_NO;
    // Find in Files is there twice because the second press stops the search the first one
    // started. Replace in Files meets the answer No, and the browse button opens the folder
    // chooser, which the hook cancels.
    for (int id : {ID_FIND_NEXT_BUTTON, ID_FIND_PREV_BUTTON, ID_REPLACE_BUTTON, ID_REPLACE_ALL_BUTTON,
                   ID_FIND_IN_FILES_BUTTON, ID_FIND_IN_FILES_BUTTON, ID_REPLACE_IN_FILES_BUTTON, ID_BROWSE_BUTTON})
        press(id);
    // Menu events of those numbers from inside the pane (a control's own menu) stop there too.
    for (int id = ID_FIND_REPLACE_FIRST; id <= ID_FIND_REPLACE_LAST; ++id) {
        wxCommandEvent menu(wxEVT_MENU, id);
        menu.SetEventObject(p->GetFindField());
        p->GetFindField()->GetEventHandler()->ProcessEvent(menu);
    }
    settle();
    EXPECT_EQ(frameSaw, 0) << "first id seen: " << (ids.empty() ? 0 : ids.front());
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.otherDialogs, 1);                          // the folder chooser, cancelled
    EXPECT_EQ(p->GetCustomPathField()->GetValue(), "/nowhere");  // and the field kept
}

TEST_F(FindPaneTest, FindInFilesButtonTogglesAndProgressShowsInStatusAndGauge) {
    folder.mkdir("work");
    const std::string work = root + "work/";
    writeFile(work + "one.lua", "needle\n");
    openFrame();
    FindReplaceDialog* p = pane();
    command(ID_FIND_IN_FILES);
    EXPECT_EQ(p->GetTabs()->GetSelection(), 2);
    wxButton* find = p->GetButton(ID_FIND_IN_FILES_BUTTON);
    wxButton* replace = p->GetButton(ID_REPLACE_IN_FILES_BUTTON);
    // Empty custom path: nothing starts, the label stays.
    choose(p->GetLookIn(), 4);
    p->GetFindField()->SetText("needle");
    p->GetCustomPathField()->SetText("   ");
    // A path of blanks counts as empty. The search is turned down before anything is recorded, so
    // the history stays empty as well.
    press(ID_FIND_IN_FILES_BUTTON);
    EXPECT_EQ(find->GetLabel(), "Find in Files");
    EXPECT_TRUE(p->GetCustomPathField()->GetHistory().empty());

    p->GetCustomPathField()->SetText(work);
    press(ID_FIND_IN_FILES_BUTTON);
    // Checked without a pump in between: the press itself changes the label, and the engine's
    // answer can't have reset it yet, since no event loop has run.
    EXPECT_EQ(find->GetLabel(), "Stop Find");
    EXPECT_FALSE(replace->IsEnabled());
    EXPECT_TRUE(frame->GetSearchAnimation()->IsShown());
    // Pressed again: stopped, labels back, the indicator hidden.
    press(ID_FIND_IN_FILES_BUTTON);
    EXPECT_EQ(find->GetLabel(), "Find in Files");
    EXPECT_TRUE(replace->IsEnabled());
    EXPECT_FALSE(frame->GetSearchAnimation()->IsShown());
    // Lets whatever the stopped search still sends arrive now, so it can't reset the buttons of
    // the one started next.
    settle();

    // Enter on the files tab starts it too; its end resets the buttons.
    key(p->GetFindField(), WXK_RETURN);
    EXPECT_EQ(find->GetLabel(), "Stop Find");
    settle();
    EXPECT_EQ(find->GetLabel(), "Find in Files");
    EXPECT_TRUE(replace->IsEnabled());
    EXPECT_FALSE(frame->GetSearchAnimation()->IsShown());
    EXPECT_EQ(status(), "Ready");

    // The percentage is cut off and not rounded, so 0.999 gives 99. At 1.0 the status bar says
    // 100% while the gauge goes back to 0, ready for the next search.
    const std::pair<float, std::pair<const char*, int>> progress[] = {
        {0.0f, {"Search 0%", 0}}, {0.5f, {"Search 50%", 50}}, {0.999f, {"Search 99%", 99}}, {1.0f, {"Search 100%", 0}}};
    for (const auto& [value, expected] : progress) {
        SearchProgressEvent event(value);
        frame->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(status(), expected.first);
        EXPECT_EQ(p->GetProgressBar()->GetValue(), expected.second);
    }
}

TEST_F(FindPaneTest, FindInFilesFillsTheResultsViewNewestOnTopWithTheUnescapedHeader) {
    folder.mkdir("work");
    const std::string work = root + "work/";
    // The files hold a real tab between a and b. The find text below is typed with a backslash and
    // a t, and matches because of extended mode.
    writeFile(work + "one.lua", "x = 'a\tb'\ny = 2\n");
    writeFile(work + "two.xml", "<a>a\tb</a>\n<b>zz</b>\n");
    openFrame();
    FindReplaceDialog* p = pane();
    command(ID_FIND_IN_FILES);
    choose(p->GetLookIn(), 4);
    p->GetCustomPathField()->SetText(work);
    choose(p->GetSearchMode(), 1);
    p->GetFindField()->SetText("a\\tb");
    press(ID_FIND_IN_FILES_BUTTON);
    settle();
    SearchResultCtrl* results = frame->GetSearchResults();
    ASSERT_NE(results, nullptr);
    // A real tab between a and b in the header; the results page is brought forward.
    EXPECT_EQ(results->GetLineText(0).utf8_string(), "Search \"a\tb\" (2 hits in 2 files)");
    // The page is compared through the selection of the notebook, so the test needs no fixed page
    // number for the results.
    wxAuiNotebook* notebook = frame->GetToolNotebook(2);
    EXPECT_EQ(notebook->GetPage(size_t(notebook->GetSelection())), results);

    choose(p->GetSearchMode(), 0);
    p->GetFindField()->SetText("zz");
    key(p->GetFindField(), WXK_RETURN);
    settle();
    EXPECT_EQ(results->GetLineText(0).utf8_string(), "Search \"zz\" (1 hits in 1 files)");
    EXPECT_EQ(results->GetStyleAt(0), SearchResultCtrl::StyleFirstSearch);
    // The older search is still there, folded below.
    EXPECT_NE(results->GetText().utf8_string().find("Search \"a\tb\""), std::string::npos);
    EXPECT_EQ(p->GetButton(ID_FIND_IN_FILES_BUTTON)->GetLabel(), "Find in Files");
    TestSupport::screenshotOf(results, "find-pane-results.png");
}

TEST_F(FindPaneTest, SnapshotInSelectionTabOrderAndTheFoldersForms) {
    openFrame();
    TextEditBase* editor = openDocument(root + "s.lua", "local alpha = 1\nlocal beta = alpha\n");
    ASSERT_NE(editor, nullptr);
    FindReplaceDialog* p = pane();
    command(ID_FIND);
    // A reference to the pane's own parameters: after each StartSearch it shows what was handed to
    // the engine.
    SearchParameters& parameters = p->GetSearchParameters();
    // The first search after coming back takes the selection as the range and starts at its start;
    // the next one hands the editor's selection as it is then.
    editor->SetSelection(6, 20);
    p->GetFindField()->SetText("alpha");
    p->GetInSelectionBox()->SetValue(true);
    parameters.operation = FindNext;
    ASSERT_TRUE(p->StartSearch());
    EXPECT_TRUE(parameters.inSelection);
    EXPECT_EQ(parameters.rangeStart, 6);
    EXPECT_EQ(parameters.rangeEnd, 20);
    // The selection handed over is empty and sits at the start of the range. With the real end of
    // 20 the search would begin behind the "alpha" at 6 and miss it.
    EXPECT_EQ(parameters.selectionStart, 6);
    EXPECT_EQ(parameters.selectionEnd, 6);
    pump();
    EXPECT_EQ(editor->GetSelectionStart(), 6);  // the "alpha" inside the range
    ASSERT_TRUE(p->StartSearch());
    EXPECT_EQ(parameters.selectionStart, 6);
    // The first hit has changed the editor's selection to 6 to 11, and that is what goes out now.
    // The range stays 6 to 20: it was kept from the first search and doesn't shrink to the hit.
    EXPECT_EQ(parameters.selectionEnd, 11);
    EXPECT_EQ(parameters.rangeStart, 6);
    EXPECT_EQ(parameters.rangeEnd, 20);
    // Whole word is handed as off in regex mode, even ticked.
    p->GetWholeWordBox()->SetValue(true);
    ASSERT_TRUE(p->StartSearch());
    EXPECT_TRUE(parameters.wholeWord);
    choose(p->GetSearchMode(), 2);
    ASSERT_TRUE(p->StartSearch());
    // The box itself stays ticked and the mode overrides it, so going back to another mode brings
    // the option back.
    EXPECT_FALSE(parameters.wholeWord);
    choose(p->GetSearchMode(), 0);

    // On the files tab "In selection" is disabled but still handed over when ticked.
    p->SelectPage(2);
    choose(p->GetLookIn(), 1);
    p->GetInSelectionBox()->SetValue(true);
    parameters.operation = FindInFiles;
    ASSERT_TRUE(p->StartSearch());
    EXPECT_TRUE(parameters.inSelection);
    EXPECT_EQ(parameters.scope, AllOpenDocuments);
    settle();

    // The replace field comes before the find field in the tab order.
    const wxWindowList& children = p->GetChildren();
    // Tab order in wxWidgets follows the order of the child windows, so the position in this list
    // is what decides it.
    EXPECT_LT(children.IndexOf(p->GetReplaceField()), children.IndexOf(p->GetFindField()));

    // A Windows-style folder typed with blanks is searched in normal form; the history keeps it as typed.
    choose(p->GetLookIn(), 4);
    p->GetCustomPathField()->SetText("  C:\\work \t");
    ASSERT_TRUE(p->StartSearch());
    // Trimmed, backslashes turned into slashes and a slash added at the end: the blanks and the
    // tab are gone from the search, yet the history entry below still has them.
    EXPECT_EQ(parameters.customPath, "C:/work/");
    EXPECT_EQ(parameters.scope, CustomPath);
    EXPECT_EQ(p->GetCustomPathField()->GetHistory().front(), "  C:\\work \t");
    settle();

    // Replace All with an empty replace field records an empty entry, saved as just ";".
    p->SelectPage(1);
    parameters.operation = ReplaceAll;
    ASSERT_TRUE(p->GetReplaceField()->IsHintShown());
    ASSERT_TRUE(p->StartSearch());
    // One entry that is empty, not an empty list. The field then holds real empty text instead of
    // the hint, which would read as a different replacement.
    EXPECT_EQ(p->GetReplaceField()->GetHistory(), std::vector<std::string>{""});
    EXPECT_EQ(p->GetReplaceField()->GetValue(), "");
    pump();

    // Without an editor the pane has no target and the Replace button does nothing.
    editor->SetSavePoint();  // the replace-all above changed it; close without the save question
    ASSERT_TRUE(frame->GetEditorNotebook()->CloseAll());
    pump();
    ASSERT_EQ(frame->GetEditorNotebook()->currentEditor, nullptr);
    EXPECT_EQ(p->GetCurrentEditor(), nullptr);
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_UNDO));
    EXPECT_FALSE(frame->GetTitle().Contains("s.lua")) << frame->GetTitle();
    // With no editor there is nothing to replace in; the press has to return without touching the
    // editor that was closed.
    press(ID_REPLACE_BUTTON);
    closeFrame();
    // The lone semicolon is the end mark of the empty entry. A history without entries would leave
    // the element empty.
    EXPECT_NE(readFile(profile + "dravik.xml").find("<RecentReplace>;</RecentReplace>"), std::string::npos);
}
