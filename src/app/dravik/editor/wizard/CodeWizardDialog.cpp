/*
 * Shows a code template as a read-only Lua preview with input controls laid over its placeholders,
 * and returns the text filled in from them. FillInCodeWizard opens the modal dialog, which hands
 * the template to the editor's instance tree; the tree calls back to have a control created or
 * discarded for an instance. An edit goes into the tree, and Render then writes the preview anew
 * and moves the controls to their new places. Confirming generates the final text and caret
 * position from the same tree. The maps between controls and instances, the tab order and the
 * current control must agree with the tree at all times.
 */
#include "app/dravik/editor/wizard/CodeWizardDialog.h"

#include <wx/accel.h>
#include <wx/event.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/dravik/editor/SyntaxHighlightConfig.h"

namespace {

using Input = TemplateInstance::Input;

// The length goes along with the data, so the text is not cut at a zero character inside it. Bytes
// that are not valid UTF-8 give an empty string.
wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CodeTemplateEditor

CodeTemplateEditor::CodeTemplateEditor(wxWindow* parent)
    : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "stcwindow"),
      textFont_(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL),
      smallFont_(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL) {
    SetTabWidth(4);
    SetUseTabs(false);
    SetCaretWidth(2);
    SetScrollWidthTracking(true);
    StyleSetFont(wxSTC_STYLE_DEFAULT, textFont_);
    // Copies the default style to all the others, so it has to come after the default font is set
    // and before the Lua styles, which it would wipe out.
    StyleClearAll();
    int width = 0;
    // lineHeight_ is the height of the preview font; the choices and loop counters take it plus 2
    // pixels as their height.
    GetTextExtent("X", &width, &lineHeight_, nullptr, nullptr, &textFont_);
    SetMarginType(0, wxSTC_MARGIN_NUMBER);
    SetMarginWidth(0, TextWidth(wxSTC_STYLE_LINENUMBER, "9999"));
    SetMarginSensitive(0, true);
    SetLexer(wxSTC_LEX_LUA);
    ApplyLuaStyles();
    // The user types only into the controls. Render lifts the lock for the moment in which it
    // replaces the text.
    SetReadOnly(true);

    // Both callbacks must be in place before a root is set, since they are how instances get their
    // controls.
    tree_.onCreated = [this](TemplateInstance& instance) { CreateControl(instance); };
    tree_.onDiscarded = [this](TemplateInstance& instance) { DiscardControl(instance); };
}

CodeTemplateEditor::~CodeTemplateEditor() {
    // The controls go first, while their handlers' maps still exist; the tree must not call back
    // into the window any more.
    tree_.onDiscarded = nullptr;
    tree_.onCreated = nullptr;
    currentControl_ = nullptr;
    listOpenedFor_ = nullptr;
    DestroyChildren();
}

// Without a "lua" entry in the configuration the preview simply keeps the default style. The fonts
// are copies of textFont_ that differ only in weight, slant and underline, so the size stays the
// one lineHeight_ was measured with.
void CodeTemplateEditor::ApplyLuaStyles() {
    const FileTypeSyntax* lua = SyntaxHighlightConfig::instance().find("lua");
    if (!lua) return;
    auto apply = [&](const char* name, std::initializer_list<int> styles) {
        const SyntaxStyle style = SyntaxHighlightConfig::getStyle(lua, name);
        wxFont font = textFont_;
        if (style.bold) font.SetWeight(wxFONTWEIGHT_BOLD);
        if (style.italic) font.SetStyle(wxFONTSTYLE_ITALIC);
        font.SetUnderlined(style.underline);
        for (int id : styles) {
            StyleSetForeground(id, wxColour(style.red, style.green, style.blue));
            StyleSetFont(id, font);
        }
    };
    apply("default", {wxSTC_LUA_DEFAULT});
    apply("comment", {wxSTC_LUA_COMMENT, wxSTC_LUA_COMMENTLINE});
    apply("number", {wxSTC_LUA_NUMBER});
    apply("string", {wxSTC_LUA_STRING, wxSTC_LUA_CHARACTER});
    apply("operator", {wxSTC_LUA_OPERATOR});
    // Entry n is the style used for keyword set n. The loop indexes this array up to maxBlocks, so
    // raising maxBlocks above 8 needs more entries here.
    static constexpr int keywordStyles[] = {5, 13, 14, 15, 16, 17, 18, 19};
    for (int set = 0; set < SyntaxHighlightConfig::maxBlocks; ++set) {
        if (set < static_cast<int>(lua->blocks.size())) {
            const KeywordBlock& block = lua->blocks[static_cast<size_t>(set)];
            const SyntaxStyle& style = block.style;
            wxFont font = textFont_;
            if (style.bold) font.SetWeight(wxFONTWEIGHT_BOLD);
            if (style.italic) font.SetStyle(wxFONTSTYLE_ITALIC);
            font.SetUnderlined(style.underline);
            StyleSetForeground(keywordStyles[set], wxColour(style.red, style.green, style.blue));
            StyleSetFont(keywordStyles[set], font);
            SetKeyWords(set, fromUtf8(block.words));
        } else {
            // A set with no configured block gets an empty word list, so nothing is coloured by
            // it.
            SetKeyWords(set, wxString());
        }
    }
}

// The focus state refers to controls of the previous template and is dropped before the root
// changes. Render comes last because it positions the controls that now exist.
void CodeTemplateEditor::SetTemplate(const CodeTemplateNode& root) {
    currentControl_ = nullptr;
    listOpenedFor_ = nullptr;
    tree_.setRoot(root);
    Render();
}

// Builds the control that fits the instance's input kind and enters it in the maps. An instance
// with Input::None gets no control and no entry, so controlOf returns null for it.
void CodeTemplateEditor::CreateControl(TemplateInstance& instance) {
    wxWindow* control = nullptr;
    switch (instance.input) {
        case Input::Field:
        case Input::Mirror: {
            const bool editable = instance.input == Input::Field;
            long style = wxBORDER_NONE | wxTE_PROCESS_ENTER;
            if (!editable) style |= wxTE_READONLY;
            auto* text = new wxTextCtrl(this, wxID_ANY, fromUtf8(instance.value), wxDefaultPosition, wxDefaultSize,
                                        style, wxDefaultValidator, "text");
            text->SetBackgroundColour(editable ? wxColour(200, 255, 255) : wxColour(220, 220, 220));
            text->SetMargins(0, 0);
            text->SetFont(textFont_);
            if (editable) {
                text->Bind(wxEVT_TEXT, &CodeTemplateEditor::OnFieldText, this);
                text->Bind(wxEVT_SET_FOCUS, &CodeTemplateEditor::OnControlFocus, this);
                fieldSet_.insert(text);
            }
            control = text;
            break;
        }
        case Input::Separator: {
            const wxString items[] = {":", "."};
            auto* choice = new wxComboBox(this, wxID_ANY, ":", wxDefaultPosition, wxSize(-1, lineHeight_ + 2), 2, items,
                                          0, wxDefaultValidator, "comboBox");
            choice->SetFont(smallFont_);
            choice->Bind(wxEVT_SET_FOCUS, &CodeTemplateEditor::OnControlFocus, this);
            choice->Bind(wxEVT_KILL_FOCUS, &CodeTemplateEditor::OnSeparatorFocusLost, this);
            control = choice;
            break;
        }
        case Input::LoopCount: {
            auto* count = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, lineHeight_ + 2),
                                         wxSP_ARROW_KEYS, 0, 100, 0, "wxSpinCtrl");
            count->SetFont(smallFont_);
            // Typing a number and using the arrows are reported by different events. Both go to
            // one handler, which ignores the second report of the same count.
            count->Bind(wxEVT_TEXT, &CodeTemplateEditor::OnLoopCount, this);
            count->Bind(wxEVT_SPINCTRL, &CodeTemplateEditor::OnLoopCount, this);
            count->Bind(wxEVT_SET_FOCUS, &CodeTemplateEditor::OnControlFocus, this);
            control = count;
            break;
        }
        case Input::None: return;
    }
    // A mirror is left out of controlMap_, so instanceOf returns null for it and it cannot become
    // the current control. It is still in instanceControls_, through which Render places it and
    // DiscardControl finds it.
    if (instance.input != Input::Mirror) controlMap_[control] = &instance;
    instanceControls_[&instance] = control;
}

// Takes the control out of every container and focus pointer before destroying it, so that an
// event sent during the destruction finds no instance, and neither FocusNext nor Render meets a
// dead pointer.
void CodeTemplateEditor::DiscardControl(TemplateInstance& instance) {
    auto found = instanceControls_.find(&instance);
    if (found == instanceControls_.end()) return;
    wxWindow* control = found->second;
    instanceControls_.erase(found);
    controlMap_.erase(control);
    fieldSet_.erase(control);
    if (currentControl_ == control) currentControl_ = nullptr;
    if (listOpenedFor_ == control) listOpenedFor_ = nullptr;
    std::erase(tabOrder_, &instance);
    control->Destroy();
}

TemplateInstance* CodeTemplateEditor::instanceOf(wxWindow* control) const {
    auto found = controlMap_.find(control);
    return found == controlMap_.end() ? nullptr : found->second;
}

wxWindow* CodeTemplateEditor::controlOf(const TemplateInstance& instance) const {
    auto found = instanceControls_.find(&instance);
    return found == instanceControls_.end() ? nullptr : found->second;
}

void CodeTemplateEditor::FitSeparatorPlaceholders() {
    // Four blanks hold little more than a choice's button: the placeholder grows until the choice
    // shows the wider separator beside it.
    for (const auto& [instance, control] : instanceControls_) {
        if (instance->input != Input::Separator) continue;
        auto* choice = static_cast<wxComboBox*>(control);
        int widest = 0;
        for (unsigned int i = 0; i < choice->GetCount(); ++i)
            widest = std::max(widest, choice->GetTextExtent(choice->GetString(i)).x);
        // At least 1, as the width is a divisor below.
        const int blank = std::max(1, TextWidth(wxSTC_LUA_DEFAULT, " "));
        // Rounds up to whole blanks: a choice 45 pixels wide with blanks of 8 gives (45 + 7) / 8 =
        // 6 blanks, or 48 pixels, where plain division would give 5 and cut it off.
        tree_.setSeparatorBlanks((choice->GetSizeFromTextSize(widest).x + blank - 1) / blank);
        // One choice is enough to measure, because all of them are created with the same items and
        // font.
        return;
    }
}

// Must follow every change to the tree or to a field's text. The separator width is settled first,
// since it changes the rendered text; the text must be in the control before positions in it can
// be turned into points.
void CodeTemplateEditor::Render() {
    FitSeparatorPlaceholders();
    Freeze();
    std::string text;
    tree_.render(text, tabOrder_, TemplateInstanceTree::currentDate());
    // The template's terminating zero character stays out of the preview.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    SetReadOnly(false);
    ChangeValue(fromUtf8(text));
    SetReadOnly(true);
    for (const auto& [instance, control] : instanceControls_) {
        const wxPoint start = PointFromPosition(instance->placeholderStart);
        const wxPoint end = PointFromPosition(instance->placeholderEnd);
        // The width follows the placeholder and the height stays the control's own: with a start
        // at x = 40 and an end at x = 120 the control is 80 pixels wide, shifted by the instance's
        // offsets.
        control->SetSize(start.x + instance->offsetX, start.y + instance->offsetY, end.x - start.x,
                         control->GetSize().y);
    }
    Thaw();
}

void CodeTemplateEditor::Generate(std::string& out, int32_t& caret) {
    // The separators' choices are read as they stand; fields are kept up to date as they change.
    for (const auto& [control, instance] : controlMap_)
        if (instance->input == Input::Separator)
            instance->value = static_cast<wxComboBox*>(control)->GetValue().utf8_string();
    tree_.generate(out, caret, TemplateInstanceTree::currentDate());
}

// Null is accepted, so callers can pass the result of controlOf unchecked. Setting the focus also
// runs OnControlFocus, which selects a field's text or opens a choice's list.
void CodeTemplateEditor::FocusControl(wxWindow* control) {
    if (!control) return;
    currentControl_ = control;
    listOpenedFor_ = nullptr;  // a move by key is a new visit, also back to the same choice
    control->SetFocus();
}

// Relies on the tab order that Render fills, so it does nothing before a template has been
// rendered.
void CodeTemplateEditor::FocusFirst() {
    if (!tabOrder_.empty()) FocusControl(controlOf(*tabOrder_.front()));
}

// Moves by step through the tab order and wraps at both ends. If the current control is unset or
// not in the order, it starts again at the first one.
void CodeTemplateEditor::FocusNext(int step) {
    if (tabOrder_.empty()) return;
    TemplateInstance* current = instanceOf(currentControl_);
    auto at = std::find(tabOrder_.begin(), tabOrder_.end(), current);
    if (!current || at == tabOrder_.end()) {
        FocusFirst();
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(tabOrder_.size());
    // Adding count keeps the remainder from going negative: with 3 entries, index 0 and step -1
    // give (0 - 1 + 3) % 3 = 2, the last; index 2 and step 1 give 6 % 3 = 0, the first.
    const std::ptrdiff_t index = ((at - tabOrder_.begin()) + step + count) % count;
    FocusControl(controlOf(*tabOrder_[static_cast<size_t>(index)]));
}

void CodeTemplateEditor::AddLoopInstance() {
    TemplateInstance* from = instanceOf(currentControl_);
    if (!from) return;
    TemplateInstance* iteration = tree_.addIteration(*from);
    if (!iteration) return;
    // Rendering comes before the focus so that the new controls have their place and are in the
    // tab order.
    Render();
    if (TemplateInstance* first = TemplateInstanceTree::firstWithControl(*iteration)) FocusControl(controlOf(*first));
}

// Removes the iteration the tree picks for the current control and keeps the focus on something
// that survives: the previous iteration, else the next one, else the loop's own counter. Removing
// the first of three thus moves to the second, and removing the only one moves to the counter.
void CodeTemplateEditor::RemoveLoopInstance() {
    TemplateInstance* from = instanceOf(currentControl_);
    if (!from) return;
    TemplateInstance* iteration = TemplateInstanceTree::iterationToRemove(*from);
    if (!iteration) return;
    TemplateInstance* loop = iteration->parent;
    auto at = std::find_if(loop->children.begin(), loop->children.end(),
                           [&](const auto& child) { return child.get() == iteration; });
    TemplateInstance* target = nullptr;
    if (at != loop->children.begin()) target = TemplateInstanceTree::firstWithControl(**(at - 1));
    if (!target && at + 1 != loop->children.end()) target = TemplateInstanceTree::firstWithControl(**(at + 1));
    if (!target) target = loop;
    // The focus has to leave before the removal, which discards the iteration's controls; the
    // target always lies outside that iteration.
    FocusControl(controlOf(*target));
    tree_.removeIteration(*iteration);
    Render();
}

void CodeTemplateEditor::OnFieldText(wxCommandEvent& event) {
    auto* control = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    TemplateInstance* field = instanceOf(control);
    if (!control || !field || !fieldSet_.count(control)) return;
    TemplateInstanceTree::setFieldText(*field, control->GetValue().utf8_string());
    // ChangeValue sends no text event, so updating the mirrors does not start another round of
    // handling.
    for (TemplateInstance* mirror : field->mirrors)
        if (auto* text = dynamic_cast<wxTextCtrl*>(controlOf(*mirror))) text->ChangeValue(control->GetValue());
    // The new text can shift everything after it, so the whole preview is laid out again on each
    // change.
    Render();
}

void CodeTemplateEditor::OnLoopCount(wxCommandEvent& event) {
    auto* count = dynamic_cast<wxSpinCtrl*>(event.GetEventObject());
    TemplateInstance* loop = instanceOf(count);
    if (!count || !loop) return;
    // Stops when the tree already has this many iterations, as with the second of two events for
    // one change; otherwise the children are brought to the count and the preview is rebuilt.
    if (static_cast<int>(loop->children.size()) == count->GetValue()) return;
    tree_.setIterationCount(*loop, count->GetValue());
    Render();
}

// Keeps currentControl_ right when the focus comes by mouse as well as by key. A field's text is
// selected so that typing replaces it.
void CodeTemplateEditor::OnControlFocus(wxFocusEvent& event) {
    auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (TemplateInstance* instance = instanceOf(control)) {
        currentControl_ = control;
        if (instance->input == Input::Field) static_cast<wxTextCtrl*>(control)->SelectAll();
        // Closing the list can give the focus back to the choice, which would open the list again
        // at once. Remembering the control limits this to one opening per visit.
        if (instance->input == Input::Separator && listOpenedFor_ != control) {
            listOpenedFor_ = control;
            static_cast<wxComboBox*>(control)->Popup();
        }
    }
    // The toolkit's own focus handling must still run, or the native control may not show its
    // caret properly.
    event.Skip();
}

void CodeTemplateEditor::OnSeparatorFocusLost(wxFocusEvent& event) {
    // Only a window of this program taking the focus ends the visit; the choice's own list and
    // other programs do not.
    wxWindow* next = event.GetWindow();
    if (next && next != event.GetEventObject()) listOpenedFor_ = nullptr;
    event.Skip();
}

// ---------------------------------------------------------------------------------------------
// CodeWizardDialog

CodeWizardDialog::CodeWizardDialog()
    : wxDialog(nullptr, wxID_ANY, "Code Wizard", wxDefaultPosition, wxSize(1000, 1000),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog") {
    editor = new CodeTemplateEditor(this);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_WIZARD_SHOW_HELP, "Show Help", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button"));
    buttons->Add(new wxButton(this, ID_WIZARD_CONFIRM, "Confirm", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button"));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(buttons);
    column->Add(editor, 1, wxEXPAND);
    SetSizer(column);

    // As accelerators these keys reach the dialog before the focused control sees them, so Tab
    // follows the editor's tab order, which changes with the loops, and not the order in which the
    // windows were created.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_NORMAL, WXK_TAB, ID_WIZARD_NEXT_CONTROL},
        {wxACCEL_SHIFT, WXK_TAB, ID_WIZARD_PREVIOUS_CONTROL},
        {wxACCEL_ALT, WXK_NUMPAD_ADD, ID_WIZARD_ADD_LOOP_INSTANCE},
        {wxACCEL_ALT, WXK_NUMPAD_SUBTRACT, ID_WIZARD_REMOVE_LOOP_INSTANCE},
        {wxACCEL_ALT, WXK_NUMPAD_ENTER, ID_WIZARD_CONFIRM},
        {wxACCEL_ALT, WXK_RETURN, ID_WIZARD_CONFIRM},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { editor->FocusNext(1); }, ID_WIZARD_NEXT_CONTROL);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { editor->FocusNext(-1); }, ID_WIZARD_PREVIOUS_CONTROL);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { editor->AddLoopInstance(); }, ID_WIZARD_ADD_LOOP_INSTANCE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { editor->RemoveLoopInstance(); }, ID_WIZARD_REMOVE_LOOP_INSTANCE);
    // The accelerator arrives as a menu event and the click as a button event, hence two bindings
    // for one handler.
    Bind(wxEVT_MENU, &CodeWizardDialog::OnConfirm, this, ID_WIZARD_CONFIRM);
    Bind(wxEVT_BUTTON, &CodeWizardDialog::OnConfirm, this, ID_WIZARD_CONFIRM);
    Bind(wxEVT_BUTTON, &CodeWizardDialog::OnShowHelp, this, ID_WIZARD_SHOW_HELP);
    // The choices' size is only final once the dialog is on the screen: lay them out again then.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) editor->Render();
    });
    // Escape leaves without confirming, as the close box does; the dialog has no Cancel button
    // that the toolkit could press for it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
            Close();
        else
            event.Skip();
    });
}

// Clears the previous outcome, then blocks in ShowModal until the dialog closes, so confirmed,
// result and caretPosition are final when this returns. The first focus needs the tab order that
// the editor's SetTemplate has just built.
void CodeWizardDialog::SetTemplate(const CodeTemplateNode& root) {
    confirmed = false;
    caretPosition = -1;
    result.clear();
    if (!root.text.empty()) SetTitle(wxString::Format("Code Wizard - %s", fromUtf8(root.text)));
    editor->SetTemplate(root);
    editor->FocusFirst();
    ShowModal();
}

// Drops a single terminating zero character and leaves result itself unchanged: "end" followed by
// a zero gives "end", and an empty result stays empty.
std::string CodeWizardDialog::FileText() const {
    if (!result.empty() && result.back() == '\0') return result.substr(0, result.size() - 1);
    return result;
}

// The text is generated while the controls still exist, because the separators are read from them.
// Closing looks the same with or without confirmation, so confirmed is what tells the two apart.
void CodeWizardDialog::OnConfirm(wxCommandEvent&) {
    confirmed = true;
    editor->Generate(result, caretPosition);
    Close();
}

void CodeWizardDialog::OnShowHelp(wxCommandEvent&) { wxMessageBox(helpText, "Help", wxOK | wxCENTRE, nullptr); }

// Returns false when the dialog is left without confirming, and then fileText and caretPosition
// keep the values the caller gave them.
bool FillInCodeWizard(const CodeTemplateNode& root, std::string& fileText, int32_t& caretPosition) {
    CodeWizardDialog wizard;
    wizard.SetTemplate(root);
    if (!wizard.confirmed) return false;
    fileText = wizard.FileText();
    caretPosition = wizard.caretPosition;
    return true;
}
