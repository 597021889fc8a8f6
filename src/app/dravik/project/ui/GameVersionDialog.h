#pragma once
// "Game Version Source Mismatch": a warning with OK (go on) and Cancel (stop), shown before a
// launch when the game folder's VERSION differs from the game sources', and by the project
// settings dialog for the problems it finds on save.

#include <string>

#include <wx/dialog.h>

class wxStaticText;

class GameVersionDialog : public wxDialog {
public:
    explicit GameVersionDialog(wxWindow* parent);

    // The mismatch text of the two versions; an empty one reads as its file not found.
    void SetVersions(const std::string& executableVersion, const std::string& sourceVersion);
    void SetMessage(const std::string& text);
    std::string GetMessage() const;

    static std::string VersionsText(const std::string& executableVersion, const std::string& sourceVersion);

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxStaticText* message_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
