#pragma once
// The reporter's two dialogs, both modal and without a parent: the public consent dialog and the
// in-house result dialog. They handle no events of their own: the buttons end them through the
// toolkit's standard handling of wxID_OK and wxID_CANCEL, and closing the window is wxID_CANCEL.

#include <wx/dialog.h>
#include <wx/string.h>

class wxCheckBox;
class wxHyperlinkCtrl;

// Asks a public user for consent. Texts come from LocalizedText (the current language).
class CrashReportDialogPublic : public wxDialog {
public:
    explicit CrashReportDialogPublic(const wxString& exeName);

    // "Send automatically next time", ticked at the start.
    wxCheckBox* checkBox = nullptr;
};

// Tells the maker's staff that the report was stored. Texts are English only.
class CrashReportDialogInHouse : public wxDialog {
public:
    // settingsPath is where "crashReporter.xml" is, named in the hint at the bottom.
    CrashReportDialogInHouse(const wxString& exeName, const wxString& crashUrl, const wxString& ticketUrl,
                             const wxString& settingsPath);

    // "Create ticket"; null without a ticket address.
    wxCheckBox* checkBox = nullptr;
    wxHyperlinkCtrl* link = nullptr;
};

// The message of the public dialog's first line: msg_line_1_fmt when it holds exactly one '%',
// followed by 's'; otherwise "(%s)".
wxString consentFirstLine(const wxString& format, const wxString& exeName);
