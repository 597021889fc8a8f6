// The preferences dialog and its shortcut editor, driven with the real mouse and keyboard of the
// virtual display.
#include "FrameTestSupport.h"

#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/EditSyntaxHighlightCtrl.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/EditShortcutCtrl.h"
#include "app/dravik/frame/FrameServices.h"
#include "app/dravik/frame/PreferencesDialog.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/shell/ShortcutRegistry.h"

#include "support/Screenshot.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

namespace {
std::string menuLabel(wxFrame* frame, int id) {
    wxMenuItem* item = frame->GetMenuBar()->FindItem(id);
    return item ? item->GetItemLabel().utf8_string() : std::string("<none>");
}

// The position in the registry doubles as the row in the shortcut list and as the index into the
// editor's alternatives. Returns -1 for an unknown name, so callers assert the result before using
// it as an index.
int rowOf(const std::string& name) {
    const auto& entries = ShortcutRegistry::instance().entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return static_cast<int>(i);
    return -1;
}

// Sends the button's event straight to its handler, without mouse or focus, and returns after the
// handler has run. The button must exist, since a null result of FindWindow would be dereferenced
// here.
void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// SetValue alone sends no event, so the dialog would not notice the change. The event carries the
// new state as its int, as a real click would.
void tick(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value);
    box->GetEventHandler()->ProcessEvent(event);
}

// Records message boxes and answers them with OK.
class MessageRecorder : public wxModalDialogHook {
public:
    // The hook is active just as long as the object lives, so its scope decides which dialogs are
    // answered.
    MessageRecorder() { Register(); }
    ~MessageRecorder() override { Unregister(); }
    std::vector<std::pair<std::string, std::string>> messages;  // caption, text

protected:
    // Any result other than wxID_NONE keeps the dialog from being shown and becomes the return
    // value of ShowModal. Without that, a message box would block the test in its own event loop.
    // Dialogs that aren't message boxes are recorded with an empty text.
    int Enter(wxDialog* dialog) override {
        std::string text;
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) text = box->GetMessage().utf8_string();
        messages.emplace_back(dialog->GetTitle().utf8_string(), text);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};
}  // namespace

class PreferencesTest : public FrameFixture {
protected:
    // Shows the frame's dialog modelessly, so control returns to the test while it is open.
    // Loading first discards whatever an earlier showing left in the controls.
    PreferencesDialog* showDialog() {
        PreferencesDialog* dialog = frame->GetPreferencesDialog();
        dialog->LoadFromSettings();
        dialog->Show();
        dialog->Raise();
        // EXPECT and not ASSERT, because gtest's ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(pumpUntil([&] { return dialog->IsShownOnScreen(); }));
        return dialog;
    }
    // A real double click on the row's cell of the given column.
    void doubleClick(EditShortcutCtrl* editor, int row, int column) {
        wxListCtrl* list = editor->GetList();
        // A row scrolled out of view could not be hit by the mouse, so it is brought in and the
        // scrolling handled before its rectangle is read.
        list->EnsureVisible(row);
        pump();
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(row, rect));
        int x = 0;
        // Adds up the columns to the left and half of the target: with widths 30, 160, 100 and
        // 100, column 2 is clicked at 30 + 160 + 50 = 240 from the list's left edge.
        for (int c = 0; c < column; ++c) x += list->GetColumnWidth(c);
        x += list->GetColumnWidth(column) / 2;
        wxPoint screen = list->GetScreenPosition() + wxPoint(x, 0);
        // The item's rectangle is in client coordinates, so the height is converted separately
        // from x, which was measured from the list's screen position. Half the row's height puts
        // the click in its middle.
        screen.y = list->ClientToScreen(rect.GetPosition()).y + rect.height / 2;
        wxUIActionSimulator mouse;
        // Past the display's double-click interval, so that this is not taken as a third click.
        for (int i = 0; i < 10; ++i) {
            // Ten rounds of 60 ms make at least 600 ms. Pumping in between keeps the windows
            // handling events during the wait.
            wxMilliSleep(60);
            pump();
        }
        mouse.MouseMove(screen);
        pump();
        mouse.MouseDblClick();
        // The selected row proves that the click landed where it was aimed. A failed ASSERT leaves
        // only this helper, so the calling test still carries on with its next line.
        ASSERT_TRUE(pumpUntil([&] { return editor->GetSelectedRow() == row; }));
        pump();
    }
    // The key goes to whatever window has the keyboard focus, so callers must have put the focus
    // in the right place. Pumping afterwards lets the key be handled before the caller checks its
    // effect.
    void press(int key, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator keyboard;
        keyboard.Char(key, modifiers);
        pump();
    }
    std::string cell(EditShortcutCtrl* editor, int row, int column) {
        return editor->GetList()->GetItemText(row, column).utf8_string();
    }
};

// Follows one binding through its stages: captured in the editor's copy, applied to registry and
// menu, raised by the real key, reloaded after a restart, then removed and reset. The row number
// found at the start stays in use across the restart.
TEST_F(PreferencesTest, AShortcutChangedInTheEditorReachesMenuAndKeyboardAndSurvivesARestart) {
    openFrame();
    PreferencesDialog* dialog = showDialog();
    dialog->GetNotebook()->SetSelection(2);
    EditShortcutCtrl* editor = dialog->GetShortcutEditor();
    pump();

    // The columns follow the control's width.
    editor->SetSize(420, 300);
    pump();
    wxListCtrl* list = editor->GetList();
    EXPECT_EQ(list->GetColumnWidth(0), 30);
    EXPECT_EQ(list->GetColumnWidth(1), 160);
    EXPECT_EQ(list->GetColumnWidth(2), 100);
    EXPECT_EQ(list->GetColumnWidth(3), 100);
    // Lays the pages out again, which replaces the size forced on the editor above, so that later
    // clicks are aimed at the real layout.
    dialog->Layout();
    editor->GetParent()->Layout();
    pump();
    EXPECT_EQ(list->GetColumnCount(), 4);
    // One row per registry entry is what allows the indices from rowOf to be used as list rows.
    EXPECT_EQ(list->GetItemCount(), static_cast<int>(ShortcutRegistry::instance().entries().size()));

    const int stepOver = rowOf("stepOver");
    const int redo = rowOf("redo");
    ASSERT_GE(stepOver, 0);
    ASSERT_GE(redo, 0);
    EXPECT_EQ(cell(editor, stepOver, 1), "Step Over");
    EXPECT_EQ(cell(editor, stepOver, 2), "F10");

    // A double click on the name starts nothing; on the binding it waits for a key.
    doubleClick(editor, stepOver, 1);
    EXPECT_FALSE(editor->IsCapturing());
    doubleClick(editor, stepOver, 2);
    ASSERT_TRUE(editor->IsCapturing());
    EXPECT_EQ(cell(editor, stepOver, 2), "Press Key...");
    press('-', wxMOD_CONTROL);  // not an allowed key: ignored, the capture stays
    EXPECT_TRUE(editor->IsCapturing());
    press(WXK_F10, wxMOD_CONTROL);
    EXPECT_FALSE(editor->IsCapturing());
    EXPECT_EQ(cell(editor, stepOver, 2), "Ctrl+F10");
    // The row's own binding for its alternative ends the capture without a change; a plain 9,
    // used by no row, is taken.
    doubleClick(editor, stepOver, 3);
    ASSERT_TRUE(editor->IsCapturing());
    EXPECT_EQ(cell(editor, stepOver, 3), "Press Key...");
    press(WXK_F10, wxMOD_CONTROL);
    EXPECT_FALSE(editor->IsCapturing());
    EXPECT_EQ(cell(editor, stepOver, 3), "");
    doubleClick(editor, stepOver, 3);
    ASSERT_TRUE(editor->IsCapturing());
    press('9');
    EXPECT_FALSE(editor->IsCapturing());
    EXPECT_EQ(cell(editor, stepOver, 3), "9");
    // The pending alternatives are indexed by row as well. 6030 is the command of Step Over, the
    // same id that the menu checks below look up.
    EXPECT_EQ(editor->GetAlternatives()[stepOver].GetCommand(), 6030);
    wxUIActionSimulator().MouseMove(dialog->GetScreenPosition() + wxPoint(5, 5));
    TestSupport::screenshotOf(dialog, "preferences-shortcuts.png");

    // Ctrl+Z for Redo is refused naming Undo; the row keeps waiting until Escape.
    {
        // The recorder must exist before the key is pressed: the refusal opens a message box,
        // which would otherwise wait for an answer inside press.
        MessageRecorder messages;
        doubleClick(editor, redo, 2);
        ASSERT_TRUE(editor->IsCapturing());
        press('Z', wxMOD_CONTROL);
        // Asserted because the next lines read the first message, and it also shows that the
        // refusal was reported just once.
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].first, "Message");
        EXPECT_EQ(messages.messages[0].second, "Shortcut \"Ctrl+Z\" already in use by \"Undo\"!");
        EXPECT_TRUE(editor->IsCapturing());
        EXPECT_EQ(cell(editor, redo, 2), "Press Key...");
        press(WXK_ESCAPE);
        EXPECT_FALSE(editor->IsCapturing());
        EXPECT_EQ(cell(editor, redo, 2), "Ctrl+Y");
        EXPECT_TRUE(dialog->IsShown());  // Escape went to the capture, not to the dialog
    }

    // Nothing reached the registry yet.
    EXPECT_EQ(menuLabel(frame, 6030), "&Step Over\tF10");
    // Apply carries the editor's pending bindings into the registry and on into the menu, whose
    // label changes without a restart.
    click(dialog->FindWindow(wxID_APPLY));
    EXPECT_TRUE(dialog->IsShown());  // Apply keeps the dialog open
    EXPECT_EQ(menuLabel(frame, 6030), "&Step Over\tCtrl+F10");
    const ShortcutEntry& applied = ShortcutRegistry::instance().entries()[stepOver];
    EXPECT_EQ(applied.alternative.GetKeyCode(), '9');
    EXPECT_FALSE(applied.alternativeIsAccelerator);  // a plain key never enters the table
    EXPECT_TRUE(applied.bindingIsAccelerator);
    dialog->Hide();
    pump();

    // The new key raises Step Over through the accelerator table.
    frame->Raise();
    // Accelerators are looked up for the window that has the focus, so the focus has to leave the
    // hidden dialog before the key is pressed.
    frame->SetFocus();
    pump();
    int stepOvers = 0;
    // Counts the command ahead of the frame's own handling. Skip passes the event on, so the frame
    // still gets it.
    frame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event) {
            ++stepOvers;
            event.Skip();
        },
        6030);
    press(WXK_F10, wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return stepOvers == 1; }));

    closeFrame();
    openFrame();
    EXPECT_EQ(menuLabel(frame, 6030), "&Step Over\tCtrl+F10");
    EditShortcutCtrl* again = frame->GetPreferencesDialog()->GetShortcutEditor();
    // Read before the dialog is loaded again, so the binding must already be in the editor of the
    // newly opened frame.
    EXPECT_EQ(cell(again, stepOver, 2), "Ctrl+F10");

    // Remove, Reset and Default on the shortcuts page.
    PreferencesDialog* second = showDialog();
    second->GetNotebook()->SetSelection(2);
    // Column 1 is the name, so this selects the row without starting a capture. The Remove and
    // Reset commands sent next name no row themselves.
    doubleClick(again, stepOver, 1);
    wxCommandEvent remove(wxEVT_MENU, ID_SHORTCUT_REMOVE);
    again->GetEventHandler()->ProcessEvent(remove);
    EXPECT_EQ(cell(again, stepOver, 2), "");
    click(second->FindWindow(wxID_APPLY));
    // With no binding left, the label loses the tab and the key behind it.
    EXPECT_EQ(menuLabel(frame, 6030), "&Step Over");
    wxCommandEvent reset(wxEVT_MENU, ID_SHORTCUT_RESET);
    again->GetEventHandler()->ProcessEvent(reset);
    // Reset brings back F10, the default, and not Ctrl+F10, which was the binding before Remove.
    // As with the other edits, the menu follows only after Apply.
    EXPECT_EQ(cell(again, stepOver, 2), "F10");
    click(second->FindWindow(wxID_APPLY));
    EXPECT_EQ(menuLabel(frame, 6030), "&Step Over\tF10");
    second->Hide();
}

TEST_F(PreferencesTest, DefaultThenCloseOrEscapeLeavesTheSettings) {
    openFrame();
    EnvSettings& settings = EnvSettings::instance();
    // settings refers to the one shared object, so its content is copied here and put back at the
    // end. Otherwise the values chosen below would leak into later tests.
    const EnvSettings saved = settings;
    settings = EnvSettings();
    settings.textHighlightCaseSensitive = true;
    settings.textsFoldable = true;
    settings.autoIndentation = false;
    settings.windowsLineEndings = true;

    PreferencesDialog* dialog = frame->GetPreferencesDialog();
    dialog->GetNotebook()->SetSelection(0);
    int ended = 0;
    std::vector<bool> boxesAfterDefault;
    // ShowModal blocks until the dialog ends, so the steps of the test have to run inside its
    // event loop. This hook plants them there.
    class Driver : public wxModalDialogHook {
    public:
        std::function<void(wxDialog*)> onShow;
        Driver() { Register(); }
        ~Driver() override { Unregister(); }
        int Enter(wxDialog* d) override {
            // Enter runs before the dialog is shown, so the work is queued and runs once the modal
            // loop handles events. onShow is looked up at that moment, which lets the test
            // exchange it between two showings.
            d->CallAfter([this, d] { onShow(d); });
            // wxID_NONE lets the dialog open normally, unlike the recorder above, which answers in
            // its place.
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    } driver;

    driver.onShow = [&](wxDialog*) {
        pumpUntil([&] { return dialog->IsShownOnScreen(); });
        // Switches 0, 1, 5 and 6 must be on. Three of them are values set above; 5 is on by
        // default too, and 4 is off because automatic indentation was turned off.
        for (int i = 0; i < PreferencesDialog::switchCount; ++i)
            EXPECT_EQ(dialog->GetSwitch(i)->GetValue(), i == 0 || i == 1 || i == 5 || i == 6) << i;
        TestSupport::screenshotOf(dialog, "preferences-text-editor.png");
        // Default changes only the boxes: 0, 1 and 6 go off and 4 goes on. The checks after the
        // dialog ends show that the settings kept their values.
        click(dialog->FindWindow(wxID_RESET));
        for (int i = 0; i < PreferencesDialog::switchCount; ++i)
            boxesAfterDefault.push_back(dialog->GetSwitch(i)->GetValue());
        click(dialog->FindWindow(wxID_CLOSE));
    };
    // Returns only after the dialog has ended, so everything in onShow has happened by the next
    // line.
    frame->GetEventHandler()->ProcessEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, ID_PREFERENCES));
    ++ended;
    EXPECT_EQ(boxesAfterDefault, (std::vector<bool>{false, false, false, false, true, true, false}));
    EXPECT_TRUE(settings.textHighlightCaseSensitive);
    EXPECT_TRUE(settings.textsFoldable);
    EXPECT_FALSE(settings.autoIndentation);
    EXPECT_TRUE(settings.windowsLineEndings);

    // Escape ends it like Close, without applying.
    driver.onShow = [&](wxDialog*) {
        pumpUntil([&] { return dialog->IsShownOnScreen(); });
        dialog->Raise();
        // The focus is put on a control inside the dialog so that the Escape key sent below
        // reaches it.
        dialog->GetSwitch(1)->SetFocus();
        // Leaves an unapplied change behind: the box goes off while the setting is still on, so
        // the check after Escape would notice if closing applied it.
        tick(dialog->GetSwitch(1), false);
        pump();
        press(WXK_ESCAPE);
    };
    frame->GetEventHandler()->ProcessEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, ID_PREFERENCES));
    ++ended;
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(settings.textsFoldable);
    EXPECT_EQ(ended, 2);

    // "Reset Symbol Cache" asks the frame's analysis to index the project again.
    ASSERT_TRUE(dialog->GetResetSymbolCacheButton()->IsEnabled());
    struct Reindexing : ProjectAnalysis {
        wxEvtHandler* target = nullptr;
        void resetXmlValidator() override {}
        void restart() override {}
        void requestProjectSymbolUpdate(wxEvtHandler*) override {}
        void requestSymbolUpdate(const std::vector<std::string>&, wxEvtHandler*) override {}
        void reindexProject(wxEvtHandler* to) override { target = to; }
    } reindexing;
    // The frame is given the address of a local object, so the pointer is taken back below before
    // that object goes out of scope.
    frame->SetProjectAnalysis(&reindexing);
    // This local variable hides the helper function of the same name, which is why the event is
    // built and sent here step by step.
    wxCommandEvent click(wxEVT_BUTTON, dialog->GetResetSymbolCacheButton()->GetId());
    click.SetEventObject(dialog->GetResetSymbolCacheButton());
    dialog->GetResetSymbolCacheButton()->GetEventHandler()->ProcessEvent(click);
    // The frame must name its own event handler as the receiver for the reindexing.
    EXPECT_EQ(reindexing.target, frame->GetEventHandler());
    frame->SetProjectAnalysis(nullptr);
    dialog->GetNotebook()->SetSelection(1);
    // Show is modeless, so the hook above isn't called and the test goes on directly.
    dialog->Show();
    pumpUntil([&] { return dialog->IsShownOnScreen(); });
    TestSupport::screenshotOf(dialog, "preferences-content.png");
    dialog->Hide();
    settings = saved;
}

// Two editors of different file types are open, so that Apply is seen to reach each page and not
// just the selected one. The same click must also bring the edited style from the dialog's copy
// into the shared store.
TEST_F(PreferencesTest, ApplyShowsTheFoldMarginInEveryOpenEditorAndCopiesStyles) {
    openFrame();
    EnvSettings& settings = EnvSettings::instance();
    const EnvSettings saved = settings;
    // Starting with folding off makes both margins 0, so the later width can only come from Apply.
    settings.textsFoldable = false;
    SyntaxHighlightConfig& store = SyntaxHighlightConfig::instance();
    // Makes the style read further down a default value, which is what the Default button has to
    // restore at the end.
    store.setDefaults();

    // The platform's line ends, the editors' preferred ones, so opening asks nothing.
    MessageRecorder questions;
    writeFile(root + "one.lua", "function f()\n  return 1\nend\n");
    writeFile(root + "two.txt", "plain\ntext\n");
    TextEditNotebook* notebook = frame->GetEditorNotebook();
    ASSERT_TRUE(notebook->OpenFile(root + "one.lua", 0));
    ASSERT_TRUE(notebook->OpenFile(root + "two.txt", 0));
    pump();
    ASSERT_EQ(notebook->GetPageCount(), 2u);
    // The cast gives null if a page is another kind of window, so both pointers are asserted
    // before use. Page 0 is the file opened first.
    auto* one = dynamic_cast<TextEditBase*>(notebook->GetPage(0));
    auto* two = dynamic_cast<TextEditBase*>(notebook->GetPage(1));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Margin 2 holds the fold marks; a width of 0 hides it.
    EXPECT_EQ(one->GetMarginWidth(2), 0);
    EXPECT_EQ(two->GetMarginWidth(2), 0);
    EXPECT_TRUE(questions.messages.empty());

    PreferencesDialog* dialog = showDialog();
    tick(dialog->GetSwitch(1), true);
    EXPECT_EQ(one->GetMarginWidth(2), 0);  // nothing before Apply

    // Bold on a Lua style: only the working copy until Apply.
    dialog->GetNotebook()->SetSelection(3);
    EditSyntaxHighlightCtrl* styles = dialog->GetStyleEditor();
    styles->GetFileTypeBox()->SetStringSelection("lua");
    wxCommandEvent chooseLua(wxEVT_COMBOBOX, ID_STYLE_FILE_TYPE);
    // Selecting the entry from code sends no event, so the handler that fills the style list is
    // called directly.
    styles->OnFileTypeSelected(chooseLua);
    const std::string firstStyle = store.find("lua")->styles.begin()->first;
    // Row 0 must be the first style of the store, because the checks below compare what the Bold
    // box edits with exactly that entry.
    ASSERT_EQ(styles->GetStyleList()->GetString(0).utf8_string(), firstStyle);
    const bool wasBold = store.find("lua")->styles.begin()->second.bold;
    // The opposite of the current value is used, so the test works whether the default is bold or
    // not.
    tick(styles->GetBoldBox(), !wasBold);
    EXPECT_EQ(store.find("lua")->styles.begin()->second.bold, wasBold);
    TestSupport::screenshotOf(dialog, "preferences-styles.png");

    click(dialog->FindWindow(wxID_APPLY));
    EXPECT_TRUE(settings.textsFoldable);
    // The width is 16 device-independent pixels, converted by each editor for its own display, so
    // the check doesn't depend on the scale factor.
    EXPECT_EQ(one->GetMarginWidth(2), one->FromDIP(16));
    EXPECT_EQ(two->GetMarginWidth(2), two->FromDIP(16));
    EXPECT_EQ(store.find("lua")->styles.begin()->second.bold, !wasBold);
    notebook->SetSelection(0);
    frame->Raise();
    TestSupport::screenshotOf(one, "preferences-fold-margin.png");

    // Default on the styles page resets the store at once, before any Apply.
    click(dialog->FindWindow(wxID_RESET));
    EXPECT_EQ(store.find("lua")->styles.begin()->second.bold, wasBold);
    dialog->Hide();
    pump();
    settings = saved;
}

// Replaces the shared store's file types with two made-up ones, so the expected rows, words and
// flags don't depend on the built-in styles. The page is tested in a window of its own, without
// the dialog around it.
TEST_F(PreferencesTest, TheStylePageListsNamedStylesThenBlocksAndEditsOnlyItsCopy) {
    openFrame();
    SyntaxHighlightConfig& store = SyntaxHighlightConfig::instance();
    const std::vector<FileTypeSyntax> saved = store.fileTypes;
    FileTypeSyntax sample;
    sample.key = "sample";
    // zeta is put in before alpha so that the list, which must show alpha first, proves the order
    // by name.
    sample.styles["zeta"] = SyntaxStyle(10, 20, 30, false);
    // The three flags are bold, underline and italic, in that order: this style is bold and italic
    // but not underlined.
    sample.styles["alpha"] = SyntaxStyle(200, 0, 0, true, false, true);
    sample.blocks = {{"one", SyntaxStyle(0, 0, 255, false), "if  then   else"},
                     {"two", SyntaxStyle(0, 128, 0, false), ""},
                     {"three", SyntaxStyle(1, 2, 3, false, true, false), "x"}};
    FileTypeSyntax empty;
    empty.key = "empty";
    // The order matters below: sample is entry 0 of the working copy, and empty is item 1 of the
    // file type box.
    store.fileTypes = {sample, empty};

    auto* holder = new wxFrame(frame, wxID_ANY, "styles", wxDefaultPosition, wxSize(500, 400));
    auto* page = new EditSyntaxHighlightCtrl(holder);
    // Before anything is loaded the picker and the boxes are disabled.
    EXPECT_FALSE(page->GetColourPicker()->IsEnabled());
    EXPECT_FALSE(page->GetBoldBox()->IsEnabled());
    // Fills the page from the store and selects the first file type and its first style, which the
    // checks below rely on without selecting anything themselves.
    page->LoadFromConfig();
    holder->Show();
    pump();

    std::vector<std::string> items;
    for (unsigned i = 0; i < page->GetStyleList()->GetCount(); ++i)
        items.push_back(page->GetStyleList()->GetString(i).utf8_string());
    EXPECT_EQ(items, (std::vector<std::string>{"alpha", "zeta", "Block 1", "Block 2", "Block 3"}));
    // The first item shows at once: alpha, red, bold and italic; no words for a named style.
    EXPECT_TRUE(page->GetBoldBox()->IsEnabled());
    EXPECT_EQ(page->GetColourPicker()->GetColour(), wxColour(200, 0, 0));
    EXPECT_TRUE(page->GetBoldBox()->GetValue());
    EXPECT_TRUE(page->GetItalicBox()->GetValue());
    EXPECT_FALSE(page->GetUnderlineBox()->GetValue());
    EXPECT_EQ(page->GetWordsList()->GetCount(), 0u);

    // SetSelection sends no event, so the handler is called by hand to make the page show the
    // chosen item.
    auto select = [&](int item) {
        page->GetStyleList()->SetSelection(item);
        wxCommandEvent event(wxEVT_LISTBOX, ID_STYLE_ITEM_LIST);
        page->OnStyleItemSelected(event);
    };
    // Rows 0 and 1 are the named styles, so the blocks start at row 2: row 4 is "Block 3", which
    // is blocks[2].
    select(2);
    std::vector<std::string> words;
    for (unsigned i = 0; i < page->GetWordsList()->GetCount(); ++i)
        words.push_back(page->GetWordsList()->GetString(i).utf8_string());
    // The words are separated by runs of two and three spaces, which must not produce entries of
    // their own.
    EXPECT_EQ(words, (std::vector<std::string>{"if", "then", "else"}));  // no empty rows
    select(3);
    EXPECT_EQ(page->GetWordsList()->GetCount(), 0u);

    // Bold on block 3 touches only the copy, which keeps colour and the other flags.
    select(4);
    tick(page->GetBoldBox(), true);
    // Only one flag was ticked, so the others must come through unchanged: the block started with
    // underline on and red at 1. The store's own entry is compared last to show that the two are
    // separate.
    const KeywordBlock& edited = page->GetWorkingCopy()[0].blocks[2];
    EXPECT_TRUE(edited.style.bold);
    EXPECT_TRUE(edited.style.underline);
    EXPECT_EQ(edited.style.red, 1);
    EXPECT_FALSE(store.find("sample")->blocks[2].style.bold);

    // A file type without styles disables the controls.
    page->GetFileTypeBox()->SetSelection(1);
    wxCommandEvent chooseEmpty(wxEVT_COMBOBOX, ID_STYLE_FILE_TYPE);
    page->OnFileTypeSelected(chooseEmpty);
    EXPECT_EQ(page->GetStyleList()->GetCount(), 0u);
    EXPECT_FALSE(page->GetBoldBox()->IsEnabled());
    // Destroying a top-level window is deferred, so the pump lets it and the page inside it go
    // before the store's file types are put back.
    holder->Destroy();
    pump();
    store.fileTypes = saved;
}
