/*
 * Builds a warning box with an icon, a text and two buttons, and sizes it to whatever text it is
 * given. SetVersions composes the mismatch text through VersionsText and hands it to SetMessage,
 * which measures the label and then refits the dialog. The buttons end the modal loop with wxID_OK
 * or wxID_CANCEL, so the caller reads the answer from ShowModal.
 */
#include "app/dravik/project/ui/GameVersionDialog.h"

#include "app/dravik/commands/CommandIds.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(GameVersionDialog, wxDialog) EVT_BUTTON(ID_VERSION_OK, GameVersionDialog::OnOk)
    EVT_BUTTON(ID_VERSION_CANCEL, GameVersionDialog::OnCancel) wxEND_EVENT_TABLE()

        GameVersionDialog::GameVersionDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Game Version Source Mismatch", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    auto dip = [this](int value) { return FromDIP(value); };
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(dip(15));
    row->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_WARNING, wxART_OTHER, FromDIP(wxSize(32, 32)))),
             0, wxALL, dip(5));
    message_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(dip(200), -1));
    row->Add(message_, 0, wxALL, 0);
    row->AddSpacer(dip(15));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_VERSION_OK, "OK"));
    buttons->AddSpacer(dip(5));
    buttons->Add(new wxButton(this, ID_VERSION_CANCEL, "Cancel"));
    outer->AddSpacer(dip(5));
    outer->Add(row, 0, wxALL, dip(5));
    outer->AddSpacer(dip(5));
    outer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, dip(15));
    SetSizer(outer);
    SetClientSize(outer->ComputeFittingClientSize(this));
}

// Each version is judged on its own, so the text can mix both forms: with an empty source version
// and "1.2" for the executable it says that the source file was not found, then "Game Version:
// 1.2".
std::string GameVersionDialog::VersionsText(const std::string& executableVersion, const std::string& sourceVersion) {
    std::string text = "Your game source version is different to the executable version.\n\n";
    text += sourceVersion.empty() ? "Game Source VERSION file not found.\n"
                                  : "Game Source Version: " + sourceVersion + "\n";
    text += executableVersion.empty() ? "Game VERSION file not found.\n" : "Game Version: " + executableVersion + "\n";
    return text;
}

void GameVersionDialog::SetVersions(const std::string& executableVersion, const std::string& sourceVersion) {
    SetMessage(VersionsText(executableVersion, sourceVersion));
}

void GameVersionDialog::SetMessage(const std::string& text) {
    // Never wrapped: a long version widens the dialog.
    // The text's own size, never less than the initial 200 pixels: a fixed minimum width would
    // make the toolkit wrap and cut the message.
    message_->SetLabel(wxString::FromUTF8(text));
    // The minimum left by an earlier message has to go before measuring, or a shorter text could
    // not make the dialog narrower again.
    message_->SetMinSize(wxDefaultSize);
    message_->InvalidateBestSize();
    const wxSize needed = message_->GetBestSize();
    // At 100% scale a text 340 pixels wide gets 340, one of 120 gets 200.
    message_->SetMinSize(wxSize(std::max(needed.x, FromDIP(200)), needed.y));
    SetClientSize(GetSizer()->ComputeFittingClientSize(this));
    // Setting an unchanged client size may send no size event, so the layout is run explicitly.
    GetSizer()->Layout();
}

std::string GameVersionDialog::GetMessage() const { return message_->GetLabel().utf8_string(); }

// EndModal is valid only while the dialog runs through ShowModal, which returns the id given here.
void GameVersionDialog::OnOk(wxCommandEvent&) { EndModal(wxID_OK); }
void GameVersionDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }
