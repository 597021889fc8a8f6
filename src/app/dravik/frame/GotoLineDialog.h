#pragma once
// Asks for a line number and sends a go-to request for the editor's file to its parent, which
// opens the file there like every other jump (and records it in the navigation history).

#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

enum GotoLineDialogId : int {
    ID_GOTO_LINE_OK = 6066,
    ID_GOTO_LINE_CANCEL = 6067,
    ID_GOTO_LINE_TEXT = 6068,
};

class GotoLineDialog : public wxDialog {
public:
    // currentLine counts from 0; the field shows it counted from 1.
    GotoLineDialog(wxWindow* parent, const std::string& path, int currentLine);
    ~GotoLineDialog() override = default;

    // The field's text read the way atoi reads it (blanks, a sign, digits up to the first other
    // character; none gives 0), clamped so that the line below it still fits an int.
    static int ParseLineNumber(const wxString& text);

    wxTextCtrl* GetLineField() const { return lineField_; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    std::string path_;
    wxTextCtrl* lineField_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
