/*
 * Edits the project's settings in a modal dialog. ShowModal copies the model into the controls
 * through Fill, the handlers work on the controls alone, and OnSave is the one place that writes
 * back to the model, after the ports and the game versions have been checked. Two versions are
 * compared throughout: that of the launch working directory and that of the chosen game source,
 * which is either a custom folder or a known installation. Warnings and optional rows are shown or
 * hidden as these change, and the dialog is refitted each time.
 */
#include "app/dravik/project/ui/ProjectSettingsDialog.h"
#include "app/dravik/project/ui/GameVersionDialog.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "base/StringUtil.h"

namespace {

// Passed to Confirm as its message when neither folder gives a version; the red label at the foot
// of the dialog carries the same text on one line.
const char* const VersionFileMessage = "Cannot find VERSION file.\nPlease set correct Launch Working Directory.";

// The model holds UTF-8 in std::string and the controls hold wxString, so text passes through this
// helper or fromUtf8 at each crossing. FromUTF8 gives an empty string for bytes that are not valid
// UTF-8.
std::string utf8(const wxString& text) { return text.utf8_string(); }

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

// The two Delete ids are entered both as buttons and as menu commands, so the grids' context menu
// runs the same handlers as the buttons. The EVT_TEXT entries also fire when code calls SetValue,
// but not after ChangeValue; Fill and the focus handlers depend on that difference.
wxBEGIN_EVENT_TABLE(ProjectSettingsDialog, wxDialog) EVT_BUTTON(
    ProjectSettingsDialog::ID_ADD_SOURCE,
    ProjectSettingsDialog::OnAddSource) EVT_BUTTON(ProjectSettingsDialog::ID_DELETE_SOURCE,
                                                   ProjectSettingsDialog::OnDeleteSource)
    EVT_MENU(ProjectSettingsDialog::ID_DELETE_SOURCE, ProjectSettingsDialog::OnDeleteSource) EVT_BUTTON(
        ProjectSettingsDialog::ID_BROWSE_USER_PROFILE,
        ProjectSettingsDialog::OnBrowseUserProfile) EVT_COMBOBOX(ProjectSettingsDialog::ID_GAME_VERSION,
                                                                 ProjectSettingsDialog::OnGameVersion)
        EVT_BUTTON(ProjectSettingsDialog::ID_BROWSE_GAME_SOURCE, ProjectSettingsDialog::OnBrowseGameSource) EVT_BUTTON(
            ProjectSettingsDialog::ID_BROWSE_SCRIPT_BINDING,
            ProjectSettingsDialog::OnBrowseScriptBinding) EVT_TEXT(ProjectSettingsDialog::ID_WORKING_DIRECTORY,
                                                                   ProjectSettingsDialog::OnWorkingDirectoryText)
            EVT_BUTTON(
                ProjectSettingsDialog::ID_BROWSE_WORKING_DIRECTORY,
                ProjectSettingsDialog::OnBrowseWorkingDirectory) EVT_BUTTON(ProjectSettingsDialog::ID_BROWSE_EXECUTABLE,
                                                                            ProjectSettingsDialog::OnBrowseExecutable)
                EVT_TEXT(ProjectSettingsDialog::ID_CONNECTION_PORT, ProjectSettingsDialog::OnConnectionPortText)
                    EVT_TEXT(ProjectSettingsDialog::ID_LISTENING_PORT, ProjectSettingsDialog::OnListeningPortText)
                        EVT_BUTTON(ProjectSettingsDialog::ID_ADD_PROFILE, ProjectSettingsDialog::OnAddProfile)
                            EVT_BUTTON(ProjectSettingsDialog::ID_DELETE_PROFILE, ProjectSettingsDialog::OnDeleteProfile)
                                EVT_MENU(ProjectSettingsDialog::ID_DELETE_PROFILE,
                                         ProjectSettingsDialog::OnDeleteProfile)
                                    EVT_BUTTON(ProjectSettingsDialog::ID_SAVE, ProjectSettingsDialog::OnSave)
                                        EVT_BUTTON(ProjectSettingsDialog::ID_CANCEL, ProjectSettingsDialog::OnCancel)
                                            EVT_CHAR_HOOK(ProjectSettingsDialog::OnCharHook)
                                                EVT_GRID_CELL_RIGHT_CLICK(ProjectSettingsDialog::OnGridCellRightClick)
                                                    EVT_GRID_SELECT_CELL(ProjectSettingsDialog::OnGridSelectCell)
                                                        wxEND_EVENT_TABLE()

                                                            ProjectSettingsDialog::ProjectSettingsDialog(
                                                                wxWindow* parent, ProjectModel* projectModel)
    : wxDialog(parent, wxID_ANY, "Project Settings", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      model(projectModel != nullptr ? projectModel : &ProjectModel::instance()) {
    // The sizer places its items three to a row in the order they are added: label, editor, then a
    // button, warning or spacer. A row with nothing in its third cell still needs an empty item
    // there, or all later controls would shift by one cell.
    auto* rows = new wxFlexGridSizer(3, FromDIP(wxSize(5, 5)));
    rows->AddGrowableCol(1);

    auto addLabel = [&](const char* text) {
        auto* label = new wxStaticText(this, wxID_ANY, text);
        rows->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        return label;
    };
    auto addText = [&](wxWindowID id = wxID_ANY) {
        auto* text = new wxTextCtrl(this, id, wxEmptyString);
        rows->Add(text, 1, wxEXPAND);
        return text;
    };
    auto addButton = [&](wxWindowID id, const char* text) {
        auto* button = new wxButton(this, id, text);
        rows->Add(button, 0, wxALIGN_CENTER_VERTICAL);
        return button;
    };
    // Creates the warning hidden. It keeps its cell in the grid all the same, so showing it later
    // does not move the other controls to different cells.
    auto addWarning = [&](const char* text) {
        auto* warning = new wxStaticText(this, wxID_ANY, text);
        warning->SetForegroundColour(*wxRED);
        warning->Hide();
        rows->Add(warning, 0, wxALIGN_CENTER_VERTICAL);
        return warning;
    };
    // Builds a grid without row labels whose minimum width is the sum of its columns plus a
    // vertical scroll bar. For the profiles at normal scaling that is 150 + 400 = 550 pixels and
    // the bar. It starts with one row; Fill sets the real count.
    auto addGrid = [&](int height, std::initializer_list<std::pair<const char*, int>> columns) {
        auto* grid = new wxGrid(this, wxID_ANY);
        grid->CreateGrid(1, static_cast<int>(columns.size()));
        grid->SetRowLabelSize(0);
        int width = 0;
        int column = 0;
        for (const auto& [name, size] : columns) {
            grid->SetColLabelValue(column, name);
            grid->SetColSize(column, FromDIP(size));
            width += FromDIP(size);
            ++column;
        }
        grid->SetMinSize(wxSize(width + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), FromDIP(height)));
        // The last column takes the width the dialog gives the grid beyond the columns' own.
        const int lastMinimum = FromDIP(std::data(columns)[columns.size() - 1].second);
        // At normal scaling, a profiles grid with a client width of 700 and a 17 pixel scroll bar
        // leaves 700 - 0 - 150 - 17 = 533 for the last column, which is more than its minimum of
        // 400, so it becomes 533 wide. With a client width of 500 only 333 would be left and the
        // column stays at 400. The event is skipped so that the grid does its own resizing too.
        grid->Bind(wxEVT_SIZE, [grid, lastMinimum](wxSizeEvent& event) {
            const int last = grid->GetNumberCols() - 1;
            int others = 0;
            for (int col = 0; col < last; ++col) others += grid->GetColSize(col);
            const int available = grid->GetClientSize().x - grid->GetRowLabelSize() - others -
                                  wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, grid);
            grid->SetColSize(last, std::max(lastMinimum, available));
            event.Skip();
        });
        rows->Add(grid, 1, wxEXPAND);
        return grid;
    };
    // Returns only the Delete button, because its state changes later: it stays disabled until a
    // row is selected, while Add can be used at any time.
    auto addButtonPair = [&](wxWindowID addId, wxWindowID deleteId) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxButton(this, addId, "Add"), 0, wxBOTTOM, FromDIP(5));
        auto* deleteButton = new wxButton(this, deleteId, "Delete");
        deleteButton->Disable();
        column->Add(deleteButton);
        rows->Add(column);
        return deleteButton;
    };

    addLabel("Project Name");
    nameText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(FromDIP(512), -1));
    rows->Add(nameText, 1, wxEXPAND);
    rows->Add(FromDIP(10), 0);

    addLabel("Source Paths");
    sourcesGrid = addGrid(113, {{"Path", 530}});
    deleteSourceButton = addButtonPair(ID_ADD_SOURCE, ID_DELETE_SOURCE);

    addLabel("Exclude Paths");
    excludePathsText = addText();
    rows->Add(0, 0);

    addLabel("User Profile App Directory");
    userProfileText = addText();
    browseUserProfileButton = addButton(ID_BROWSE_USER_PROFILE, "Browse...");

    gameVersionLabel = addLabel("Game Version");
    gameVersionBox = new wxComboBox(this, ID_GAME_VERSION, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                    wxCB_READONLY);
    rows->Add(gameVersionBox, 1, wxEXPAND);
    incompatibleVersionsWarning = addWarning("Incompatible versions.");

    gameSourceLabel = addLabel("Game Source Directory");
    gameSourceText = addText();
    browseGameSourceButton = addButton(ID_BROWSE_GAME_SOURCE, "Browse...");

    scriptBindingLabel = addLabel("Script Binding");
    scriptBindingText = addText();
    browseScriptBindingButton = addButton(ID_BROWSE_SCRIPT_BINDING, "Browse...");

    addLabel("Launch Working Directory");
    workingDirectoryText = addText(ID_WORKING_DIRECTORY);
    browseWorkingDirectoryButton = addButton(ID_BROWSE_WORKING_DIRECTORY, "Browse...");

    addLabel("Launch Executable");
    executableText = addText();
    browseExecutableButton = addButton(ID_BROWSE_EXECUTABLE, "Browse...");

    addLabel("Launch Profiles");
    profilesGrid = addGrid(80, {{"Name", 150}, {"Parameters", 400}});
    deleteProfileButton = addButtonPair(ID_ADD_PROFILE, ID_DELETE_PROFILE);

    addLabel("Connection Port");
    connectionPortText = addText(ID_CONNECTION_PORT);
    connectionPortWarning = addWarning("Port invalid.");

    addLabel("Listening Port");
    listeningPortText = addText(ID_LISTENING_PORT);
    listeningPortWarning = addWarning("Port invalid.");

    addLabel("Built in table write protection");
    writeProtectionCheck = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    rows->Add(writeProtectionCheck, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(FromDIP(16), 0);

    autoCreateModFolderLabel = addLabel("Auto create mod folder");
    autoCreateModFolderCheck = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    rows->Add(autoCreateModFolderCheck, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(FromDIP(16), 0);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(rows, 1, wxEXPAND | wxALL, FromDIP(15));
    versionFileWarning =
        new wxStaticText(this, wxID_ANY, "Cannot find VERSION file. Please set correct Launch Working Directory.");
    versionFileWarning->SetForegroundColour(*wxRED);
    versionFileWarning->Hide();
    outer->Add(versionFileWarning, 0, wxLEFT | wxRIGHT, FromDIP(15));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_SAVE, "Save"), 0, wxRIGHT, FromDIP(5));
    buttons->Add(new wxButton(this, ID_CANCEL, "Cancel"));
    outer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(15));
    SetSizerAndFit(outer);

    // These handlers let the event go on, so the controls keep their own focus handling.
    nameText->Bind(wxEVT_KILL_FOCUS, &ProjectSettingsDialog::OnNameKillFocus, this);
    excludePathsText->Bind(wxEVT_KILL_FOCUS, &ProjectSettingsDialog::OnExcludePathsKillFocus, this);
    userProfileText->Bind(wxEVT_KILL_FOCUS, &ProjectSettingsDialog::OnResolvedPathKillFocus, this);
    executableText->Bind(wxEVT_KILL_FOCUS, &ProjectSettingsDialog::OnResolvedPathKillFocus, this);
    workingDirectoryText->Bind(wxEVT_KILL_FOCUS, &ProjectSettingsDialog::OnResolvedPathKillFocus, this);
    gameSourceText->Bind(wxEVT_KILL_FOCUS, &ProjectSettingsDialog::OnOptionalPathKillFocus, this);
    // The version warnings follow both folders they compare, typed or chosen.
    gameSourceText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateVersionWarnings(); });
    scriptBindingText->Bind(wxEVT_KILL_FOCUS, &ProjectSettingsDialog::OnOptionalPathKillFocus, this);
}

// Accepts plain decimal digits for 1..65535; an empty text, a sign or a blank is refused, while
// leading zeros are allowed, so "0080" counts as 80. The running number is capped at 100000, since
// a long text would otherwise overflow and could wrap round into the valid range. For "9999999" it
// goes from 99999 to 999999, capped to 100000, and the next digit gives 1000009, capped again, so
// the result is still refused.
bool ProjectSettingsDialog::IsValidPort(const wxString& text) {
    const std::string value = utf8(text);
    if (value.empty()) return false;
    uint32_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        number = std::min<uint32_t>(number * 10 + static_cast<uint32_t>(c - '0'), 100000);
    }
    return number >= 1 && number <= 65535;
}

// Refills the controls before each showing, so the same dialog object can be shown again and edits
// dropped by an earlier Cancel do not come back.
int ProjectSettingsDialog::ShowModal() {
    Fill();
    return wxDialog::ShowModal();
}

// Surplus rows are removed from the top: going from 5 rows to 2 deletes rows 0 to 2. The rows left
// over therefore hold old text, and the caller has to write every cell afterwards, as Fill does.
void ProjectSettingsDialog::SetRowCount(wxGrid* grid, int rows) {
    const int current = grid->GetNumberRows();
    if (current < rows)
        grid->AppendRows(rows - current);
    else if (current > rows)
        grid->DeleteRows(0, current - rows);
}

// ChangeValue sends no wxEVT_TEXT, so no text handler runs. A caller whose change affects the
// version warnings has to call UpdateVersionWarnings itself.
void ProjectSettingsDialog::SetTextQuietly(wxTextCtrl* text, const std::string& value) {
    text->ChangeValue(fromUtf8(value));
}

std::string ProjectSettingsDialog::Resolve(const wxString& text) const { return model->resolvePath(utf8(text)); }

void ProjectSettingsDialog::Fill() {
    SetTitle(fromUtf8("Project Settings - " + model->projectFilePath));

    // An open cell editor belongs to a row that may be removed below, so it is closed first. The
    // text it puts into the cell does not matter, because the cells are rewritten from the model.
    if (sourcesGrid->IsCellEditControlEnabled()) sourcesGrid->DisableCellEditControl();
    if (profilesGrid->IsCellEditControlEnabled()) profilesGrid->DisableCellEditControl();

    SetRowCount(sourcesGrid, static_cast<int>(model->sources.size()));
    for (size_t i = 0; i < model->sources.size(); ++i)
        sourcesGrid->SetCellValue(static_cast<int>(i), 0, fromUtf8(model->resolvePath(model->sources[i].path)));

    nameText->SetValue(fromUtf8(model->projectName));
    excludePathsText->SetValue(fromUtf8(model->excludePaths));
    // SetValue is meant to send its text event here: OnConnectionPortText and OnListeningPortText
    // then set the port warnings afresh, so none is left over from an earlier showing.
    connectionPortText->SetValue(wxString::Format("%u", model->connectionPort));
    listeningPortText->SetValue(wxString::Format("%u", model->listeningPort));

    SetRowCount(profilesGrid, static_cast<int>(model->launchProfiles.size()));
    for (size_t i = 0; i < model->launchProfiles.size(); ++i) {
        profilesGrid->SetCellValue(static_cast<int>(i), 0, fromUtf8(model->launchProfiles[i].name));
        profilesGrid->SetCellValue(static_cast<int>(i), 1, fromUtf8(model->launchProfiles[i].parameters));
    }
    // Rows of an earlier showing are gone, so a remembered row would name another one now (the
    // row changes above move the grids' cursors, which counts as a selection).
    selectedSourceRow = -1;
    selectedProfileRow = -1;
    deleteSourceButton->Disable();
    deleteProfileButton->Disable();

    // With a selected installation, the source folder and script binding come from it and not from
    // the model's own fields. A null pointer stands for the custom folder.
    const GameInstallation* installation = model->getSelectedInstallation();
    SetTextQuietly(userProfileText, model->resolvePath(model->gameUserProfileAppDirectory));
    SetTextQuietly(gameSourceText, model->resolvePath(installation != nullptr ? installation->gameSourceFolder
                                                                              : model->gameSourceDirectory));
    SetTextQuietly(scriptBindingText,
                   model->resolvePath(installation != nullptr ? installation->scriptBinding : model->scriptBinding));
    SetTextQuietly(executableText, model->resolvePath(model->launchExecutable));
    SetTextQuietly(workingDirectoryText, model->resolvePath(model->launchWorkingDirectory));

    gameVersionBox->Clear();
    gameVersionBox->Append("Custom Directory");
    std::vector<std::string> names;
    model->getInstallationNames(names);
    for (const std::string& name : names) gameVersionBox->Append(fromUtf8(name));
    // Entry 0 is "Custom Directory", so an installation's index is shifted by one: index 2 is
    // entry 3. CheckGameVersions and OnSave subtract the one again.
    gameVersionBox->SetSelection(installation != nullptr ? model->selectedInstallation + 1 : 0);

    writeProtectionCheck->SetValue(model->builtInTableWriteProtection);

    autoCreateModFolderCheck->Show(newProjectMode);
    autoCreateModFolderLabel->Show(newProjectMode);
    // Outside new-project mode the box is unchecked as well as hidden. OnNameKillFocus looks only
    // at the check mark, so a mark left behind would let it overwrite the first source path of an
    // existing project.
    autoCreateModFolderCheck->SetValue(newProjectMode);

    // Has to come after the paths and the version choice are set, because it reads both from the
    // controls. The quiet path changes and SetSelection send no events that would do this.
    UpdateVersionWarnings();
    UpdateGameVersionControls();
}

// Reads the controls, not the saved settings, so it judges what the user is about to save. For the
// custom entry, or no selection at all (-1), the source version is read from the folder typed; for
// an installation, the version recorded in the model is taken. Two empty versions compare equal,
// so equal alone does not show that any version was found.
ProjectSettingsDialog::VersionCheck ProjectSettingsDialog::CheckGameVersions() const {
    VersionCheck check;
    check.gameVersion = AppUtil::readGameVersion(Resolve(workingDirectoryText->GetValue()));
    const int entry = gameVersionBox->GetSelection();
    if (entry <= 0) {
        check.sourceVersion = AppUtil::readGameVersion(Resolve(gameSourceText->GetValue()));
    } else if (static_cast<size_t>(entry - 1) < model->installations.size()) {
        check.sourceVersion = model->installations[static_cast<size_t>(entry - 1)].version;
    }
    check.equal = check.gameVersion == check.sourceVersion;
    return check;
}

// The two warnings are independent. If one version is empty and the other is not, both appear; if
// both are empty, only the VERSION file warning does; if both are present but differ, only the
// incompatibility warning does. versionFilesFound is kept for OnSave.
void ProjectSettingsDialog::UpdateVersionWarnings() {
    const VersionCheck check = CheckGameVersions();
    incompatibleVersionsWarning->Show(!check.equal);
    versionFilesFound = !check.gameVersion.empty() && !check.sourceVersion.empty();
    versionFileWarning->Show(!versionFilesFound);
    Relayout();
}

// The source folder and script binding can be edited only for the custom entry. All three cells of
// both rows are hidden together, so the rows take up no height. The hidden boxes keep their text,
// and it shows again when the user returns to the custom entry.
void ProjectSettingsDialog::UpdateGameVersionControls() {
    const bool custom = gameVersionBox->GetSelection() <= 0;
    for (wxWindow* window :
         std::initializer_list<wxWindow*>{gameSourceLabel, gameSourceText, browseGameSourceButton, scriptBindingLabel,
                                          scriptBindingText, browseScriptBindingButton})
        window->Show(custom);
    Relayout();
}

// SetSizeHints fits the dialog to what the sizer needs now and makes that its minimum size.
// Without it, a warning or row that has just been shown could be cut off, and hiding one would
// leave a gap.
void ProjectSettingsDialog::Relayout() {
    Layout();
    GetSizer()->SetSizeHints(this);
}

// An empty message makes the prompt show the two versions; any other text is shown in their place.
// When confirmPrompt is set, it answers instead and no dialog is opened.
bool ProjectSettingsDialog::Confirm(const std::string& gameVersion, const std::string& sourceVersion,
                                    const std::string& message) {
    if (confirmPrompt) return confirmPrompt(gameVersion, sourceVersion, message);
    GameVersionDialog prompt(this);
    if (message.empty())
        prompt.SetVersions(gameVersion, sourceVersion);
    else
        prompt.SetMessage(message);
    return prompt.ShowModal() == wxID_OK;
}

void ProjectSettingsDialog::OnAddSource(wxCommandEvent&) {
    wxString start;
    // Starts the folder chooser at the last source path that is not blank: with "a", "b" and an
    // empty row, it starts at "b". With no path at all, the start folder is passed as an empty
    // string.
    for (int row = sourcesGrid->GetNumberRows() - 1; row >= 0; --row) {
        if (!sourcesGrid->GetCellValue(row, 0).empty()) {
            start = sourcesGrid->GetCellValue(row, 0);
            break;
        }
    }
    const std::string chosen = AppUtil::chooseDirectory(this, "Project Directory", utf8(start));
    if (chosen.empty()) return;
    sourcesGrid->AppendRows(1);
    sourcesGrid->SetCellValue(sourcesGrid->GetNumberRows() - 1, 0, fromUtf8(model->resolvePath(chosen)));
}

void ProjectSettingsDialog::OnDeleteSource(wxCommandEvent&) {
    // The row is checked against the present count, because -1 means that none is selected.
    if (selectedSourceRow >= 0 && selectedSourceRow < sourcesGrid->GetNumberRows()) {
        if (sourcesGrid->IsCellEditControlEnabled()) sourcesGrid->DisableCellEditControl();
        sourcesGrid->DeleteRows(selectedSourceRow);
    }
    // The reset comes after the deletion, since removing rows can move the grid's cursor and so
    // run OnGridSelectCell, which would store a row and enable the button again. Each further
    // deletion needs a new selection.
    selectedSourceRow = -1;
    deleteSourceButton->Disable();
}

// Works like OnDeleteSource on the other grid, and the same order matters: close the editor,
// delete the row, then forget the selection.
void ProjectSettingsDialog::OnDeleteProfile(wxCommandEvent&) {
    if (selectedProfileRow >= 0 && selectedProfileRow < profilesGrid->GetNumberRows()) {
        if (profilesGrid->IsCellEditControlEnabled()) profilesGrid->DisableCellEditControl();
        profilesGrid->DeleteRows(selectedProfileRow);
    }
    selectedProfileRow = -1;
    deleteProfileButton->Disable();
}

void ProjectSettingsDialog::OnBrowseUserProfile(wxCommandEvent&) {
    const std::string chosen =
        AppUtil::chooseDirectory(this, "User Profile App Directory", utf8(userProfileText->GetValue()));
    if (!chosen.empty()) userProfileText->SetValue(fromUtf8(model->resolvePath(chosen)));
}

// The entry decides both which rows are visible and where the source version comes from, so both
// are brought up to date.
void ProjectSettingsDialog::OnGameVersion(wxCommandEvent&) {
    UpdateGameVersionControls();
    UpdateVersionWarnings();
}

void ProjectSettingsDialog::OnBrowseGameSource(wxCommandEvent&) {
    const std::string chosen =
        AppUtil::chooseDirectory(this, "Game Source Directory", utf8(gameSourceText->GetValue()));
    if (chosen.empty()) return;
    gameSourceText->SetValue(fromUtf8(model->resolvePath(chosen)));
    UpdateGameVersionControls();
    UpdateVersionWarnings();
}

void ProjectSettingsDialog::OnBrowseScriptBinding(wxCommandEvent&) {
    const std::string start = utf8(scriptBindingText->GetValue());
    const std::string chosen = AppUtil::chooseFile(this, "Script Binding Location", "Script Binding (*.xml)|*.xml",
                                                   wxFD_OPEN | wxFD_FILE_MUST_EXIST, nullptr, &start);
    if (chosen.empty()) return;
    scriptBindingText->SetValue(fromUtf8(model->resolvePath(chosen)));
    UpdateVersionWarnings();
}

// Runs at every change of the text, so while the user types, the version is looked up for each
// partial path and the warnings may come and go.
void ProjectSettingsDialog::OnWorkingDirectoryText(wxCommandEvent&) { UpdateVersionWarnings(); }

void ProjectSettingsDialog::OnBrowseWorkingDirectory(wxCommandEvent&) {
    const std::string chosen =
        AppUtil::chooseDirectory(this, "Launch Working Directory", utf8(workingDirectoryText->GetValue()));
    if (!chosen.empty())
        workingDirectoryText->SetValue(fromUtf8(model->resolvePath(chosen)));  // runs OnWorkingDirectoryText
}

void ProjectSettingsDialog::OnBrowseExecutable(wxCommandEvent&) {
    const std::string chosen = AppUtil::chooseFile(
        this, "Executable Location", "Corvane Executable (Velmora*.exe)|Velmora*.exe|Executable (*.exe)|*.exe",
        wxFD_OPEN | wxFD_FILE_MUST_EXIST, nullptr, nullptr);
    if (!chosen.empty()) executableText->SetValue(fromUtf8(model->resolvePath(chosen)));
}

// Only marks the field and does not stop the user from typing on. OnSave tests the text itself
// again before it stores the port.
void ProjectSettingsDialog::OnConnectionPortText(wxCommandEvent&) {
    connectionPortInvalid = !IsValidPort(connectionPortText->GetValue());
    connectionPortWarning->Show(connectionPortInvalid);
    Relayout();
}

void ProjectSettingsDialog::OnListeningPortText(wxCommandEvent&) {
    listeningPortInvalid = !IsValidPort(listeningPortText->GetValue());
    listeningPortWarning->Show(listeningPortInvalid);
    Relayout();
}

// The new row is blank. Unlike blank source paths, which OnSave drops, a profile row left blank is
// still passed on to the model.
void ProjectSettingsDialog::OnAddProfile(wxCommandEvent&) { profilesGrid->AppendRows(1); }

// Every check comes before the first write, so each early return leaves the model as it was. A
// refused port or an unconfirmed version returns without EndModal, and the dialog stays open for
// correction.
void ProjectSettingsDialog::OnSave(wxCommandEvent&) {
    // A cell still being edited counts with the text the user typed.
    if (sourcesGrid->IsCellEditControlEnabled()) sourcesGrid->DisableCellEditControl();
    if (profilesGrid->IsCellEditControlEnabled()) profilesGrid->DisableCellEditControl();

    // A port outside 1..65535 is refused here: stored, the link would use only its low bits, and
    // kept back silently, the project would go on with a port the user did not choose.
    if (!IsValidPort(connectionPortText->GetValue()) || !IsValidPort(listeningPortText->GetValue())) {
        wxMessageBox("Invalid Port.\nThe connection and listening ports are numbers from 1 to 65535.",
                     "Project Settings", wxOK | wxICON_ERROR, this);
        return;
    }
    // The folders' VERSION files may have changed since the warnings were last updated.
    UpdateVersionWarnings();
    // UpdateVersionWarnings keeps only versionFilesFound, so the versions themselves are fetched
    // here for the prompt.
    const VersionCheck check = CheckGameVersions();
    bool confirmed = true;
    // At most one question is asked, and differing versions come first. The second branch is
    // reached only with equal versions of which one is empty, which means that both are.
    if (!check.equal)
        confirmed = Confirm(check.gameVersion, check.sourceVersion, std::string());
    else if (!versionFilesFound)
        confirmed = Confirm(check.gameVersion, check.sourceVersion, VersionFileMessage);
    if (!confirmed) return;

    // An empty project name ends the dialog as if it had been cancelled: the caller gets
    // wxID_CANCEL and nothing is stored.
    if (nameText->GetValue().empty()) {
        EndModal(wxID_CANCEL);
        return;
    }

    // Lives until the function returns, so its scope covers all the writes below. A new setting
    // should be written after this line, too.
    ProjectModel::ChangeGroup changes(*model);
    // The list is rebuilt from the grid in row order, without the blank rows. updateSourceMappings
    // is called once the list is complete, not for each path.
    model->sources.clear();
    for (int row = 0; row < sourcesGrid->GetNumberRows(); ++row) {
        const wxString cell = sourcesGrid->GetCellValue(row, 0);
        if (!cell.empty()) model->sources.push_back({Resolve(cell), "", ""});
    }
    model->updateSourceMappings();
    model->excludePaths = utf8(excludePathsText->GetValue());
    model->gameUserProfileAppDirectory = Resolve(userProfileText->GetValue());
    model->projectName = utf8(nameText->GetValue());
    unsigned long port = 0;
    // IsValidPort has already accepted both texts, so the conversion succeeds and the value fits
    // the field.
    if (connectionPortText->GetValue().ToULong(&port)) model->connectionPort = static_cast<uint32_t>(port);
    if (listeningPortText->GetValue().ToULong(&port)) model->listeningPort = static_cast<uint32_t>(port);
    model->launchWorkingDirectory = Resolve(workingDirectoryText->GetValue());
    model->launchExecutable = Resolve(executableText->GetValue());
    std::vector<std::string> names;
    std::vector<std::string> parameters;
    // Names and parameters go into two lists that belong together by index, so each row has to add
    // one entry to both, even when a cell is empty.
    for (int row = 0; row < profilesGrid->GetNumberRows(); ++row) {
        names.push_back(utf8(profilesGrid->GetCellValue(row, 0)));
        parameters.push_back(utf8(profilesGrid->GetCellValue(row, 1)));
    }
    model->setLaunchProfiles(names, parameters);
    model->builtInTableWriteProtection = writeProtectionCheck->GetValue();

    // Entry 3 selects installations[2]. An entry beyond the list changes neither the selected
    // installation nor the script binding. The custom folder is passed on as typed, while its
    // script binding is resolved here.
    const int entry = gameVersionBox->GetSelection();
    if (entry <= 0) {
        model->setGameSourceDirectory(utf8(gameSourceText->GetValue()));
        model->scriptBinding = Resolve(scriptBindingText->GetValue());
    } else if (static_cast<size_t>(entry - 1) < model->installations.size()) {
        model->selectedInstallation = entry - 1;
        // As loading does: the selected version's binding file is the project's.
        model->scriptBinding = model->installations[static_cast<size_t>(entry - 1)].scriptBinding;
    }
    EndModal(wxID_OK);
}

void ProjectSettingsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// Escape closes the dialog without saving. EndModal may be called only while the dialog runs
// modally, so otherwise it is just hidden. Other keys are skipped, or the controls would not
// receive them.
void ProjectSettingsDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

// Serves both grids, which are told apart by the event's source; a right click from any other
// object is passed on untouched.
void ProjectSettingsDialog::OnGridCellRightClick(wxGridEvent& event) {
    wxGrid* grid = wxDynamicCast(event.GetEventObject(), wxGrid);
    if (grid != sourcesGrid && grid != profilesGrid) {
        event.Skip();
        return;
    }
    const bool sources = grid == sourcesGrid;
    grid->SelectRow(event.GetRow());
    // The menu's Delete acts on the row that was clicked.
    (sources ? selectedSourceRow : selectedProfileRow) = event.GetRow();
    (sources ? deleteSourceButton : deleteProfileButton)->Enable();
    wxMenu menu;
    menu.Append(sources ? ID_DELETE_SOURCE : ID_DELETE_PROFILE, "Delete");
    // The click position is relative to the grid's cell window, but the menu is opened by the
    // dialog, so the point is converted through screen coordinates. Opening it on the dialog also
    // sends the chosen command to the dialog's own event table.
    PopupMenu(&menu, ScreenToClient(grid->GetGridWindow()->ClientToScreen(event.GetPosition())));
    event.Skip();
}

// Also runs when the grid's cursor is moved by code and not by the user, which is why Fill and the
// delete handlers clear the remembered row after they change rows. Skipping the event lets the
// grid carry out the selection.
void ProjectSettingsDialog::OnGridSelectCell(wxGridEvent& event) {
    if (event.GetEventObject() == sourcesGrid) {
        deleteSourceButton->Enable();
        selectedSourceRow = event.GetRow();
    } else if (event.GetEventObject() == profilesGrid) {
        deleteProfileButton->Enable();
        selectedProfileRow = event.GetRow();
    }
    event.Skip();
}

// Makes a folder name from the project name by keeping ASCII letters, digits and underscores: "My
// Mod-2" gives "MyMod2". The bytes of other characters are dropped. While the box is checked, the
// first source path is replaced each time the name field loses focus, so a path typed there by
// hand does not last.
void ProjectSettingsDialog::OnNameKillFocus(wxFocusEvent& event) {
    std::string folderName;
    for (char c : utf8(nameText->GetValue())) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') folderName += c;
    }
    if (autoCreateModFolderCheck->IsChecked() && sourcesGrid->GetNumberRows() > 0)
        sourcesGrid->SetCellValue(0, 0, fromUtf8(model->gameUserProfileAppDirectory + "mods/" + folderName));
    event.Skip();
}

// Takes one trailing slash off each part and joins the parts again: "out/;tmp" becomes "out;tmp",
// while "out//" keeps one slash. The separator is added before every part but the first, so none
// is left at the end.
void ProjectSettingsDialog::OnExcludePathsKillFocus(wxFocusEvent& event) {
    std::vector<std::string> parts;
    StringUtil::split(utf8(excludePathsText->GetValue()), ";", parts, true, false);
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string& part = parts[i];
        if (!part.empty() && part.back() == '/') part.pop_back();
        if (i > 0) joined += ';';
        joined += part;
    }
    SetTextQuietly(excludePathsText, joined);
    event.Skip();
}

// Shared by several path boxes, so the box is taken from the event. An empty text is passed to
// Resolve as well, unlike in OnOptionalPathKillFocus. The quiet change keeps the text handlers
// from running merely because the focus moved.
void ProjectSettingsDialog::OnResolvedPathKillFocus(wxFocusEvent& event) {
    if (auto* text = wxDynamicCast(event.GetEventObject(), wxTextCtrl)) SetTextQuietly(text, Resolve(text->GetValue()));
    event.Skip();
}

// For the game source and script binding boxes, where an empty text means that nothing is set: it
// stays empty and is not turned into a path.
void ProjectSettingsDialog::OnOptionalPathKillFocus(wxFocusEvent& event) {
    if (auto* text = wxDynamicCast(event.GetEventObject(), wxTextCtrl)) {
        if (!text->GetValue().empty()) SetTextQuietly(text, Resolve(text->GetValue()));
    }
    event.Skip();
}
