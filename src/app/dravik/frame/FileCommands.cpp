// Commands on files and projects, and the file events of other windows.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/shell/DravikEvents.h"

void CorvaneDravikFrame::OnNewFile(wxCommandEvent& event) { Unavailable("New file"); }
void CorvaneDravikFrame::OnOpenFile(wxCommandEvent& event) { Unavailable("Open file"); }
void CorvaneDravikFrame::OnSave(wxCommandEvent& event) { Unavailable("Save"); }
void CorvaneDravikFrame::OnSaveAs(wxCommandEvent& event) { Unavailable("Save as"); }
void CorvaneDravikFrame::OnSaveAll(wxCommandEvent& event) { Unavailable("Save all"); }
void CorvaneDravikFrame::OnNewProject(wxCommandEvent& event) { Unavailable("New project"); }
void CorvaneDravikFrame::OnOpenProject(wxCommandEvent& event) { Unavailable("Open project"); }
void CorvaneDravikFrame::OnProjectSettings(wxCommandEvent& event) { Unavailable("Project settings"); }
void CorvaneDravikFrame::OnProjectAnalysis(wxCommandEvent& event) { Unavailable("Project analysis"); }
void CorvaneDravikFrame::OnPreferences(wxCommandEvent& event) { Unavailable("Preferences"); }
void CorvaneDravikFrame::OnResetSymbolCache(wxCommandEvent& event) { Unavailable("Reset symbol cache"); }
void CorvaneDravikFrame::OnExit(wxCommandEvent& event) {
    Close(true);
}

void CorvaneDravikFrame::OnClose(wxCloseEvent& event) {
    // The per-user project data is written and the editor notebook asked to close its documents
    // here once they exist; a cancelled save question keeps the window open.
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
    for (const auto& [path, id] : recentProjects_) {
        if (id == event.GetId()) {
            std::string copy = path;
            if (OpenProject(copy))
                AddRecentProject(copy);
            return;
        }
    }
}

void CorvaneDravikFrame::OnOpenFileEvent(wxCommandEvent& event) {
    auto& open = static_cast<OpenFileEvent&>(event);
    OpenFile(open.path, open.selectInExplorer);
}

void CorvaneDravikFrame::OnRenameFile(wxCommandEvent& event) { Unavailable("Rename file"); }
void CorvaneDravikFrame::OnDeleteFile(wxCommandEvent& event) { Unavailable("Delete file"); }
void CorvaneDravikFrame::OnSaveProjectEvent(wxCommandEvent& event) { Unavailable("Save project"); }
void CorvaneDravikFrame::OnSaveFileEvent(wxCommandEvent& event) { Unavailable("Save file"); }
