// Commands on files and projects, and the file events of other windows.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/project/ui/ProjectSettingsDialog.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/PathUtil.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace {
// Another project replaces the open one only when the user agrees.
bool confirmProjectSwitch(wxWindow* parent) {
    if (ProjectModel::instance().projectFilePath.empty())
        return true;
    wxMessageDialog question(parent, "Are you sure you want to open another project? The current project will be closed.",
                             "Open project", wxYES_NO | wxICON_QUESTION);
    return question.ShowModal() == wxID_YES;
}
}  // namespace

void CorvaneDravikFrame::OnNewFile(wxCommandEvent& event) { GetEditorNotebook()->NewDocument(); }
void CorvaneDravikFrame::OnOpenFile(wxCommandEvent& event) { Unavailable("Open file"); }
void CorvaneDravikFrame::OnSave(wxCommandEvent& event) { Unavailable("Save"); }
void CorvaneDravikFrame::OnSaveAs(wxCommandEvent& event) { Unavailable("Save as"); }
void CorvaneDravikFrame::OnSaveAll(wxCommandEvent& event) { Unavailable("Save all"); }
void CorvaneDravikFrame::OnNewProject(wxCommandEvent& event) { Unavailable("New project"); }
void CorvaneDravikFrame::OnOpenProject(wxCommandEvent&) {
    if (!confirmProjectSwitch(this))
        return;
    std::string path = AppUtil::chooseFile(this, "Open Project", "Corvane Dravik Project (*.dvp)|*.xdb;*.dvp",
                                           wxFD_OPEN | wxFD_FILE_MUST_EXIST, nullptr, nullptr);
    if (path.empty())
        return;
    PathUtil::normalizeSeparators(path);
    static_cast<void>(OpenProject(path));
}

void CorvaneDravikFrame::OnProjectSettings(wxCommandEvent&) {
    if (!projectSettingsDialog_)
        projectSettingsDialog_ = new ProjectSettingsDialog(this, &ProjectModel::instance());
    if (projectSettingsDialog_->ShowModal() == wxID_OK) {
        ApplyProject();
        SaveProject();
    }
}
void CorvaneDravikFrame::OnProjectAnalysis(wxCommandEvent& event) { Unavailable("Project analysis"); }
void CorvaneDravikFrame::OnResetSymbolCache(wxCommandEvent& event) { Unavailable("Reset symbol cache"); }
void CorvaneDravikFrame::OnExit(wxCommandEvent& event) {
    Close(true);
}

void CorvaneDravikFrame::OnClose(wxCloseEvent& event) {
    SaveProjectUserData();
    // A cancelled question, or a document that could not be saved, keeps the window open.
    if (!GetEditorNotebook()->CloseAll() && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

void CorvaneDravikFrame::OnRecentFile(wxCommandEvent& event) {
    // Copied first: opening moves the entry to the top and deletes the old one.
    for (const auto& [path, id] : recentFiles_) {
        if (id == event.GetId()) {
            std::string copy = path;
            OpenFile(copy, false);
            return;
        }
    }
}

void CorvaneDravikFrame::OnRecentProject(wxCommandEvent& event) {
    // Copied first: opening moves the entry to the top and deletes the old one.
    std::string copy;
    for (const auto& [path, id] : recentProjects_) {
        if (id == event.GetId()) {
            copy = path;
            break;
        }
    }
    if (copy.empty() || !confirmProjectSwitch(this))
        return;
    static_cast<void>(OpenProject(copy));
}

void CorvaneDravikFrame::OnOpenFileEvent(wxCommandEvent& event) {
    auto& open = static_cast<OpenFileEvent&>(event);
    OpenFile(open.path, open.selectInExplorer);
    SaveProjectUserData();
}

void CorvaneDravikFrame::OnRenameFile(wxCommandEvent& event) { Unavailable("Rename file"); }
void CorvaneDravikFrame::OnDeleteFile(wxCommandEvent& event) {
    auto* deleted = dynamic_cast<DeleteFileEvent*>(&event);
    if (!deleted)
        return;
    // The editor notebook closes the file's page here once it exists.
    BreakpointManager::instance().removeBreakpointsOfFile(deleted->path);
}
void CorvaneDravikFrame::OnSaveProjectEvent(wxCommandEvent&) { SaveProject(); }
void CorvaneDravikFrame::OnSaveFileEvent(wxCommandEvent& event) { Unavailable("Save file"); }
