/*
 * Edits the conditions of one breakpoint entry in a modal dialog: the watched variable of a data
 * breakpoint, an optional comparison of a variable with a value, and an optional hit count. The
 * constructor builds the controls and calls Fill, which copies the entry into them. OK or Enter
 * runs Validate, which parses the texts and writes to the entry only once everything has parsed.
 * On failure the error hook runs and the dialog stays open. The entry is held by reference and
 * must outlive the dialog.
 */
#include "app/dravik/debugger/session/ui/BreakpointConditionDialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/protocol/ScriptOwned.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"

// Indexed by ScriptValueType: Validate casts the position of the matching name straight to that
// enum, so the order here must follow it.
const char* const BreakpointConditionDialog::typeNames[11] = {
    "void", "number", "bool", "string", "pointer", "table", "function", "reference", "custom", "int", "float"};

namespace {
// Fill selects these by fixed index (number 0, bool 1, string 2, anything else 3), so a reordering
// must be made there too. Each text must also occur in typeNames, or Validate would fall back to
// index 0.
const wxString offeredTypes[] = {"number", "bool", "string", "void"};
// Fill shows comparator n at index n - 1, so 3 selects ">". Validate goes back by text through
// comparatorOf, so each entry must equal the text breakpointComparatorText gives for its position
// plus one.
const wxString comparators[] = {"==", "!=", ">", ">=", "<", "<="};

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

uint32_t comparatorOf(const wxString& text) {
    for (uint32_t i = 1; i <= 6; ++i)
        if (text == breakpointComparatorText(i)) return i;
    return 0;
}

// The decimal number at the start of the text (after blanks); 0 when it starts with no digit.
uint32_t leadingNumber(const std::string& text) {
    // For text without any non-blank character this is npos, which the loop condition tests before
    // indexing. The clamp after every digit keeps value within 32 bits, so the next multiplication
    // cannot overflow 64 bits: "4294967296" ends as 4294967295, and "12abc" stops at 12.
    size_t i = text.find_first_not_of(" \t");
    uint64_t value = 0;
    for (; i != std::string::npos && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<uint64_t>(value * 10 + uint64_t(text[i] - '0'), UINT32_MAX);
    return uint32_t(value);
}

// Text that parses to a nil key counts as a failure too. The parsed key is adopted before that
// test, so out owns it and frees it in either case.
bool parsePathText(const std::string& text, OwnedScriptKey& out) {
    ScriptKey key;
    if (!ScriptValueUtil::parsePath(text.data(), text.data() + text.size(), key)) return false;
    out = OwnedScriptKey::adopt(key);
    return out->type != ScriptKeyType::Nil;
}
}  // namespace

// Returns the stored function by reference so that callers can replace the message box; an empty
// function makes a failed validation silent.
std::function<void()>& BreakpointConditionDialog::ValidationErrorHook() {
    static std::function<void()> hook = [] {
        wxMessageBox("Breakpoint condition is invalid.", "Validation Error!", wxOK | wxICON_ERROR | wxSTAY_ON_TOP,
                     nullptr);
    };
    return hook;
}

BreakpointConditionDialog::BreakpointConditionDialog(wxWindow* parent, BreakpointManager::Entry& entry)
    : wxDialog(parent, wxID_ANY, "Breakpoint Conditions", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      entry_(entry) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    // The label takes its parent from the control, so a control must already exist, inside the
    // right static box, when it is passed here.
    auto labelled = [this](wxSizer* box, const wxString& label, wxWindow* control) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(control->GetParent(), wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        row->Add(control, 1, wxALIGN_CENTER_VERTICAL);
        box->Add(row, 0, wxEXPAND | wxALL, 4);
    };
    // Only data breakpoints get this field; Fill tests the pointer and Validate tests isData
    // before using it.
    if (entry_.isData) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Data Breakpoint");
        dataVariable_ = new wxTextCtrl(box->GetStaticBox(), wxID_ANY);
        labelled(box, "Variable: ", dataVariable_);
        column->Add(box, 0, wxEXPAND | wxALL, 5);
    }
    expressionBox_ = new wxCheckBox(this, ID_CONDITION_EXPRESSION, "Conditional Expression");
    column->Add(expressionBox_, 0, wxALL, 5);
    auto* expression = new wxStaticBoxSizer(wxVERTICAL, this, "Conditional Expression Settings");
    wxWindow* expressionParent = expression->GetStaticBox();
    typeBox_ = new wxComboBox(expressionParent, ID_CONDITION_TYPE, offeredTypes[0], wxDefaultPosition, wxDefaultSize, 4,
                              offeredTypes, wxCB_READONLY);
    conditionVariable_ = new wxTextCtrl(expressionParent, wxID_ANY);
    comparatorBox_ = new wxComboBox(expressionParent, wxID_ANY, comparators[0], wxDefaultPosition, wxDefaultSize, 6,
                                    comparators, wxCB_READONLY);
    conditionValue_ = new wxTextCtrl(expressionParent, wxID_ANY);
    labelled(expression, "Variable Type: ", typeBox_);
    labelled(expression, "Variable Name: ", conditionVariable_);
    labelled(expression, "Comparator: ", comparatorBox_);
    labelled(expression, "Condition Value: ", conditionValue_);
    column->Add(expression, 0, wxEXPAND | wxALL, 5);
    hitCountBox_ = new wxCheckBox(this, ID_CONDITION_HIT_COUNT, "Hit Count Condition");
    column->Add(hitCountBox_, 0, wxALL, 5);
    auto* hit = new wxStaticBoxSizer(wxVERTICAL, this, "Hit Count Condition Settings");
    hitComparatorBox_ = new wxComboBox(hit->GetStaticBox(), wxID_ANY, comparators[0], wxDefaultPosition, wxDefaultSize,
                                       6, comparators, wxCB_READONLY);
    hitCount_ = new wxTextCtrl(hit->GetStaticBox(), wxID_ANY);
    labelled(hit, "Comparator: ", hitComparatorBox_);
    labelled(hit, "Hit Count Value: ", hitCount_);
    column->Add(hit, 0, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_CONDITION_OK, "OK"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, ID_CONDITION_CANCEL, "Cancel"), 0, wxALL, 5);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    SetSizerAndFit(column);

    Bind(wxEVT_BUTTON, &BreakpointConditionDialog::OnOk, this, ID_CONDITION_OK);
    Bind(wxEVT_BUTTON, &BreakpointConditionDialog::OnCancel, this, ID_CONDITION_CANCEL);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent& e) { EnableExpression(e.IsChecked()); }, ID_CONDITION_EXPRESSION);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent& e) { EnableHitCount(e.IsChecked()); }, ID_CONDITION_HIT_COUNT);
    Bind(
        wxEVT_COMBOBOX,
        [this](wxCommandEvent&) {
            // Choosing a type replaces whatever value was typed with a default for that type.
            // Selections set from code raise no such event, so Fill can select the type without
            // losing the stored value.
            const wxString type = typeBox_->GetValue();
            conditionValue_->SetValue(type == "number" ? "0.0"
                                      : type == "bool" ? "false"
                                      : type == "void" ? "nil"
                                                       : "");
        },
        ID_CONDITION_TYPE);
    // The char hook sees keys before the focused control does, so Enter and Escape work from
    // inside the text fields. Fill comes last because it needs every control to exist.
    Bind(wxEVT_CHAR_HOOK, &BreakpointConditionDialog::OnCharHook, this);
    Fill();
}

void BreakpointConditionDialog::EnableExpression(bool on) {
    for (wxWindow* control : {static_cast<wxWindow*>(typeBox_), static_cast<wxWindow*>(conditionVariable_),
                              static_cast<wxWindow*>(comparatorBox_), static_cast<wxWindow*>(conditionValue_)})
        control->Enable(on);
}

void BreakpointConditionDialog::EnableHitCount(bool on) {
    hitComparatorBox_->Enable(on);
    hitCount_->Enable(on);
}

// A comparator other than none is what marks a condition as present; the check boxes are derived
// from it. Setting a check box from code raises no event, hence the explicit enable calls.
void BreakpointConditionDialog::Fill() {
    const bool hasExpression = entry_.conditionComparator != BreakpointComparatorNone;
    const bool hasHitCount = entry_.hitComparator != BreakpointComparatorNone;
    expressionBox_->SetValue(hasExpression);
    hitCountBox_->SetValue(hasHitCount);
    if (dataVariable_) dataVariable_->SetValue(fromUtf8(ScriptValueUtil::keyToString(entry_.variable, false)));
    if (hasExpression) {
        conditionVariable_->SetValue(fromUtf8(ScriptValueUtil::keyToString(entry_.conditionVariable, false)));
        const ScriptValueType type = entry_.conditionValue.type;
        typeBox_->SetSelection(type == ScriptValueType::Number    ? 0
                               : type == ScriptValueType::Boolean ? 1
                               : type == ScriptValueType::String  ? 2
                                                                  : 3);
        // Comparators start at 1 and list positions at 0; a value outside 1 to 6 shows the first
        // entry.
        comparatorBox_->SetSelection(entry_.conditionComparator >= 1 && entry_.conditionComparator <= 6
                                         ? int(entry_.conditionComparator - 1)
                                         : 0);
        conditionValue_->SetValue(fromUtf8(ScriptValueUtil::valueToString(entry_.conditionValue)));
    } else {
        typeBox_->SetSelection(0);
        comparatorBox_->SetSelection(0);
    }
    EnableExpression(hasExpression);
    if (hasHitCount) {
        hitComparatorBox_->SetSelection(entry_.hitComparator <= 6 ? int(entry_.hitComparator - 1) : 0);
        hitCount_->SetValue(wxString::Format("%d", int(entry_.hitCount)));
    } else {
        hitComparatorBox_->SetSelection(0);
    }
    EnableHitCount(hasHitCount);
}

// Parses into local owners first, so an early return frees the partial results and leaves the
// entry as it was. The expression fields are parsed only when their box is ticked; unticked, the
// condition is stored with comparator none and empty owners.
bool BreakpointConditionDialog::Validate() {
    OwnedScriptKey variable;
    if (entry_.isData && !parsePathText(dataVariable_->GetValue().utf8_string(), variable)) return false;
    OwnedScriptKey conditionVariable;
    OwnedScriptValue conditionValue;
    uint32_t comparator = BreakpointComparatorNone;
    if (expressionBox_->GetValue()) {
        uint32_t type = 0;
        for (uint32_t i = 0; i < 11; ++i)
            if (typeBox_->GetValue() == typeNames[i]) type = i;
        ScriptValue value;
        if (!ScriptValueUtil::parseValue(conditionValue_->GetValue().utf8_string().c_str(), ScriptValueType(type),
                                         value))
            return false;
        // Adopted before the variable is parsed, so that the value is freed if that parse fails.
        conditionValue = OwnedScriptValue::adopt(value);
        if (!parsePathText(conditionVariable_->GetValue().utf8_string(), conditionVariable)) return false;
        comparator = comparatorOf(comparatorBox_->GetValue());
    }
    // Everything parsed: the copy takes the new parts (a line breakpoint's variable stays nil).
    entry_.Breakpoint::clear();
    // isData is read again after the clear, which must therefore leave it alone. Each release
    // hands ownership from the local to the entry.
    if (entry_.isData) entry_.variable = variable.release();
    entry_.conditionVariable = conditionVariable.release();
    entry_.conditionValue = conditionValue.release();
    entry_.conditionComparator = comparator;
    if (hitCountBox_->GetValue()) {
        // Hit count text cannot fail validation: without a leading digit it is stored as 0.
        entry_.hitCount = leadingNumber(hitCount_->GetValue().utf8_string());
        entry_.hitComparator = comparatorOf(hitComparatorBox_->GetValue());
    } else {
        entry_.hitCount = 0;
        entry_.hitComparator = BreakpointComparatorNone;
    }
    return true;
}

void BreakpointConditionDialog::OnOk(wxCommandEvent&) {
    if (Validate()) {
        EndModal(ID_DIALOG_OK);
        return;
    }
    if (ValidationErrorHook()) ValidationErrorHook()();
}

void BreakpointConditionDialog::OnCancel(wxCommandEvent&) { EndModal(ID_DIALOG_CANCEL); }

// Enter calls OnOk directly, with an event built only to fit its signature. Other keys must be
// skipped, or they would never reach the text fields.
void BreakpointConditionDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        EndModal(ID_CONDITION_CANCEL);
    } else if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        wxCommandEvent ok(wxEVT_BUTTON, ID_CONDITION_OK);
        OnOk(ok);
    } else {
        event.Skip();
    }
}
