#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

#include "app/dravik/commands/CommandIds.h"

class ProjectModel;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxFlexGridSizer;
class wxGrid;
class wxGridEvent;
class wxStaticText;
class wxTextCtrl;

// The modal "Project Settings" dialog. Each ShowModal fills it from the project; the project
// changes only when the user saves (return code wxID_OK).
class ProjectSettingsDialog : public wxDialog {
public:
    // Control ids, named with the program's commands; Save and Cancel by their short names here.
    using enum ProjectSettingsControlId;
    static constexpr int ID_SAVE = ID_SETTINGS_SAVE;
    static constexpr int ID_CANCEL = ID_SETTINGS_CANCEL;

    // Asks the user whether to save despite a problem; true means go on. With a message it shows
    // that message, otherwise the two version texts (game folder's, game sources'). The frame
    // may hand in its own prompt; without one the game-version dialog is shown.
    using ConfirmPrompt = std::function<bool(const std::string& gameVersion, const std::string& sourceVersion,
                                             const std::string& message)>;

    explicit ProjectSettingsDialog(wxWindow* parent, ProjectModel* model = nullptr);

    int ShowModal() override;

    void SetConfirmPrompt(ConfirmPrompt prompt) { confirmPrompt = std::move(prompt); }
    bool IsPortInvalid() const { return connectionPortInvalid || listeningPortInvalid; }

    wxTextCtrl* nameText = nullptr;
    wxTextCtrl* excludePathsText = nullptr;
    wxStaticText* gameSourceLabel = nullptr;
    wxStaticText* scriptBindingLabel = nullptr;
    wxStaticText* gameVersionLabel = nullptr;
    wxStaticText* versionFileWarning = nullptr;
    wxStaticText* connectionPortWarning = nullptr;
    wxStaticText* listeningPortWarning = nullptr;
    wxStaticText* incompatibleVersionsWarning = nullptr;
    wxTextCtrl* gameSourceText = nullptr;
    wxTextCtrl* scriptBindingText = nullptr;
    wxTextCtrl* userProfileText = nullptr;
    wxTextCtrl* connectionPortText = nullptr;
    wxTextCtrl* listeningPortText = nullptr;
    wxTextCtrl* workingDirectoryText = nullptr;
    wxTextCtrl* executableText = nullptr;
    wxGrid* sourcesGrid = nullptr;
    wxGrid* profilesGrid = nullptr;
    wxCheckBox* autoCreateModFolderCheck = nullptr;
    wxStaticText* autoCreateModFolderLabel = nullptr;
    wxCheckBox* writeProtectionCheck = nullptr;
    wxComboBox* gameVersionBox = nullptr;
    wxButton* browseGameSourceButton = nullptr;
    wxButton* browseScriptBindingButton = nullptr;
    wxButton* deleteSourceButton = nullptr;
    wxButton* deleteProfileButton = nullptr;
    // Each port field keeps its own flag, so fixing one does not hide the other's problem.
    bool connectionPortInvalid = false;
    bool listeningPortInvalid = false;
    bool versionFilesFound = false;
    bool newProjectMode = false;
    int selectedSourceRow = -1;
    int selectedProfileRow = -1;

    // Valid ports are texts of the digits 0 to 9 only, from 1 to 65535.
    static bool IsValidPort(const wxString& text);

private:
    struct VersionCheck {
        std::string gameVersion;
        std::string sourceVersion;
        bool equal = true;
    };

    void Fill();
    VersionCheck CheckGameVersions() const;
    void UpdateVersionWarnings();
    void UpdateGameVersionControls();
    void Relayout();
    bool Confirm(const std::string& gameVersion, const std::string& sourceVersion, const std::string& message);
    std::string Resolve(const wxString& text) const;
    static void SetRowCount(wxGrid* grid, int rows);
    static void SetTextQuietly(wxTextCtrl* text, const std::string& value);

    void OnAddSource(wxCommandEvent& event);
    void OnDeleteSource(wxCommandEvent& event);
    void OnBrowseUserProfile(wxCommandEvent& event);
    void OnGameVersion(wxCommandEvent& event);
    void OnBrowseGameSource(wxCommandEvent& event);
    void OnBrowseScriptBinding(wxCommandEvent& event);
    void OnWorkingDirectoryText(wxCommandEvent& event);
    void OnBrowseWorkingDirectory(wxCommandEvent& event);
    void OnBrowseExecutable(wxCommandEvent& event);
    void OnConnectionPortText(wxCommandEvent& event);
    void OnListeningPortText(wxCommandEvent& event);
    void OnAddProfile(wxCommandEvent& event);
    void OnDeleteProfile(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnGridCellRightClick(wxGridEvent& event);
    void OnGridSelectCell(wxGridEvent& event);
    void OnNameKillFocus(wxFocusEvent& event);
    void OnExcludePathsKillFocus(wxFocusEvent& event);
    void OnResolvedPathKillFocus(wxFocusEvent& event);
    void OnOptionalPathKillFocus(wxFocusEvent& event);

    ProjectModel* model;
    ConfirmPrompt confirmPrompt;

    wxButton* browseUserProfileButton = nullptr;
    wxButton* browseWorkingDirectoryButton = nullptr;
    wxButton* browseExecutableButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};
