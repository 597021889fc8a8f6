/*
 * Builds the two dialogs completely in their constructors: each stacks its controls in a vertical
 * sizer, sets the tab order and finally fits the window to the content. The public dialog takes
 * its texts from the language table, the in-house one has them in the code and adds link and
 * ticket box only for addresses it was given. Both put the program name into a "%s" by text
 * replacement, so no printf-style formatting sees a translated format or a foreign name.
 */
#include "app/crashreporter/ui/CrashReportDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/LocalizedText.h"

namespace {

// The table's bytes are read as UTF-8 whatever the locale; a plain conversion to wxString would
// depend on it.
wxString text(const char* key) { return wxString::FromUTF8(LocalizedText::getInstance().get(key)); }

// The dialog is the control's parent and deletes it, so the returned pointer is only for further
// styling. Wrap breaks the label at 500 device-independent pixels, which keeps a long text from
// stretching the dialog.
wxStaticText* addText(wxDialog* dialog, wxBoxSizer* sizer, const wxString& label, int flags, int border) {
    auto* control = new wxStaticText(dialog, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    control->Wrap(dialog->FromDIP(500));
    sizer->Add(control, 0, flags, border);
    return control;
}

}  // namespace

// "%s has crashed" with "Game" gives "Game has crashed". "100% %s" has two percent signs and gives
// "(Game)". The length test comes before the look at the next character, so a format ending in '%'
// is not read past its end.
wxString consentFirstLine(const wxString& format, const wxString& exeName) {
    wxString chosen = format;
    int percent = format.Find('%');
    bool usable = percent != wxNOT_FOUND && format.Freq('%') == 1 &&
                  static_cast<size_t>(percent) + 1 < format.length() && format[static_cast<size_t>(percent) + 1] == 's';
    if (!usable) chosen = "(%s)";
    // Substituted by hand: the format comes from a text table, never from printf.
    wxString line = chosen;
    // The last argument limits the replacement to the first "%s", so a program name that itself
    // contains "%s" stays as it is.
    line.Replace("%s", exeName, false);
    return line;
}

CrashReportDialogPublic::CrashReportDialogPublic(const wxString& exeName)
    : wxDialog(nullptr, wxID_ANY, text("app_title"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog") {
    const int border = FromDIP(11);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxString message =
        consentFirstLine(text("msg_line_1_fmt"), exeName) + "\n\n" + text("msg_line_2") + "\n\n" + text("msg_line_3");
    addText(this, sizer, message, wxALL, border);

    checkBox = new wxCheckBox(this, wxID_ANY, text("checkbox_autosend"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "check");
    checkBox->SetValue(true);
    sizer->Add(checkBox, 0, wxLEFT | wxRIGHT, border);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* send = new wxButton(this, wxID_OK, text("button_send"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    auto* cancel = new wxButton(this, wxID_CANCEL, text("button_cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    row->Add(send, 0);
    row->AddSpacer(border);
    row->Add(cancel, 0);
    sizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);
    // The buttons come first when tabbing.
    checkBox->MoveAfterInTabOrder(cancel);
    // Comes last because the fit computes the window size from the controls already in the sizer.
    // The dialog owns the sizer from here on.
    SetSizerAndFit(sizer);
}

CrashReportDialogInHouse::CrashReportDialogInHouse(const wxString& exeName, const wxString& crashUrl,
                                                   const wxString& ticketUrl, const wxString& settingsPath)
    : wxDialog(nullptr, wxID_ANY, "Corvane Crash Reporter", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog") {
    const int border = FromDIP(11);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The name is inserted as plain text, so percent signs in it are shown unchanged.
    wxString crashed = "%s crashed.";
    crashed.Replace("%s", exeName, false);
    addText(this, sizer, crashed, wxLEFT | wxRIGHT | wxTOP, border);
    addText(this, sizer, "Some data has been collected and automatically uploaded to the crash report system.",
            wxLEFT | wxRIGHT | wxTOP, border);
    // Without a crash address link stays null, which the tab order below checks before using it.
    if (!crashUrl.empty()) {
        link = new wxHyperlinkCtrl(this, wxID_ANY, "See crash report", crashUrl, wxDefaultPosition, wxDefaultSize,
                                   wxHL_DEFAULT_STYLE, "hyperlink");
        sizer->Add(link, 0, wxLEFT | wxRIGHT, border);
    }
    if (!ticketUrl.empty()) {
        addText(this, sizer,
                "If you want to create a ticket in Mantis, this tool can pre-fill some of the fields for you.",
                wxLEFT | wxRIGHT | wxTOP, border);
        checkBox = new wxCheckBox(this, wxID_ANY, "Create ticket", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "check");
        sizer->Add(checkBox, 0, wxLEFT | wxRIGHT, border);
    }
    wxStaticText* hint =
        addText(this, sizer,
                "(If you prefer not to see this dialog when a crash happens, you can change the settings in \"" +
                    settingsPath + "\")",
                wxLEFT | wxRIGHT | wxTOP, border);
    hint->SetFont(hint->GetFont().Italic());
    // addText wrapped the hint in the upright font. Italic letters can have other widths, so the
    // line breaks are worked out again after the font change.
    hint->Wrap(FromDIP(500));
    auto* ok = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    sizer->Add(ok, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);
    // With a ticket address the order becomes OK, check box, link, each control being placed
    // behind the one before it. Without one nothing is moved, and the link keeps its place ahead
    // of OK from the order of creation.
    if (checkBox) {
        checkBox->MoveAfterInTabOrder(ok);
        if (link) link->MoveAfterInTabOrder(checkBox);
    }
    SetSizerAndFit(sizer);
}
