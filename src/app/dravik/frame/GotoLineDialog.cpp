/*
 * Offers a field for a line number and turns what was typed into a jump event for the parent
 * window. The OK button and Enter in the field share one handler, which parses the text, steps
 * down to a count from 0, sends the event and only then ends the dialog. Cancel and Escape leave
 * without sending anything.
 */
#include "app/dravik/frame/GotoLineDialog.h"

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <climits>
#include <cstdint>

// The dialog's own ids are handled here and never reach the frame: a dialog blocks command
// events from travelling further up.
wxBEGIN_EVENT_TABLE(GotoLineDialog, wxDialog) EVT_BUTTON(ID_GOTO_LINE_OK, GotoLineDialog::OnOK)
    EVT_BUTTON(ID_GOTO_LINE_CANCEL, GotoLineDialog::OnCancel) EVT_TEXT_ENTER(ID_GOTO_LINE_TEXT, GotoLineDialog::OnOK)
        EVT_CHAR_HOOK(GotoLineDialog::OnCharHook) wxEND_EVENT_TABLE()

            GotoLineDialog::GotoLineDialog(wxWindow* parent, const std::string& path, int currentLine)
    : wxDialog(parent, wxID_ANY, "Go To Line", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE), path_(path) {
    auto dip = [this](int pixels) { return DipScale::fromDip(pixels, this); };
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->AddSpacer(dip(15));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(dip(10));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Line number", wxDefaultPosition, wxSize(dip(200), -1)));
    column->AddSpacer(dip(10));
    // Without wxTE_PROCESS_ENTER the field would not raise the text-enter event that the table
    // routes to OnOK.
    lineField_ = new wxTextCtrl(this, ID_GOTO_LINE_TEXT, wxString::Format("%d", currentLine + 1), wxDefaultPosition,
                                wxSize(dip(200), -1), wxTE_PROCESS_ENTER);
    column->Add(lineField_);
    column->AddSpacer(dip(10));
    row->Add(column);
    row->AddSpacer(dip(10));
    outer->Add(row);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_GOTO_LINE_OK, "OK"));
    buttons->AddSpacer(dip(3));
    buttons->Add(new wxButton(this, ID_GOTO_LINE_CANCEL, "Cancel"));
    outer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, dip(15));
    SetSizerAndFit(outer);
}

int GotoLineDialog::ParseLineNumber(const wxString& text) {
    const std::string bytes = text.utf8_string();
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
    int64_t value = 0;
    // Clamping inside the loop stops value long before it could overflow 64 bits: "99999999999"
    // passes INT_MAX at its tenth digit and ends as 2147483647, while "12abc" stops at the letter
    // with 12.
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        value = value * 10 + (bytes[i] - '0');
        if (value > int64_t(INT_MAX)) {
            value = INT_MAX;
            break;
        }
    }
    if (negative) value = -value;
    // INT_MIN + 1 keeps "number - 1" inside an int.
    return int(value < int64_t(INT_MIN) + 1 ? int64_t(INT_MIN) + 1 : value);
}

void GotoLineDialog::OnOK(wxCommandEvent&) {
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
    go.file = path_;
    // A typed 1 is sent as 0; an empty field parses to 0 and is sent as -1.
    go.value = ParseLineNumber(lineField_->GetValue()) - 1;
    go.isLine = true;
    // ProcessEvent returns after the handlers have run, so the event can live on the stack.
    if (wxWindow* parent = GetParent()) parent->GetEventHandler()->ProcessEvent(go);
    EndModal(ID_GOTO_LINE_OK);
}

void GotoLineDialog::OnCancel(wxCommandEvent&) { EndModal(ID_GOTO_LINE_CANCEL); }

void GotoLineDialog::OnCharHook(wxKeyEvent& event) {
    // The Cancel button does not use wxID_CANCEL, which the stock Escape handling looks for, so
    // Escape is caught here. Skip lets other keys reach the field.
    if (event.GetKeyCode() == WXK_ESCAPE) Hide();
    event.Skip();
}
