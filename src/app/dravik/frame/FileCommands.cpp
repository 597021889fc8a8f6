// Commands on files and projects, and the file events of other windows.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/shell/DravikEvents.h"

void CorvaneDravikFrame::OnNewFile(wxCommandEvent& event) { Unavailable("OnNewFile", event.GetId(), "New file"); }
void CorvaneDravikFrame::OnOpenFile(wxCommandEvent& event) { Unavailable("OnOpenFile", event.GetId(), "Open file"); }
void CorvaneDravikFrame::OnSave(wxCommandEvent& event) { Unavailable("OnSave", event.GetId(), "Save"); }
void CorvaneDravikFrame::OnSaveAs(wxCommandEvent& event) { Unavailable("OnSaveAs", event.GetId(), "Save as"); }
void CorvaneDravikFrame::OnSaveAll(wxCommandEvent& event) { Unavailable("OnSaveAll", event.GetId(), "Save all"); }
void CorvaneDravikFrame::OnNewProject(wxCommandEvent& event) { Unavailable("OnNewProject", event.GetId(), "New project"); }
void CorvaneDravikFrame::OnOpenProject(wxCommandEvent& event) { Unavailable("OnOpenProject", event.GetId(), "Open project"); }
void CorvaneDravikFrame::OnProjectSettings(wxCommandEvent& event) { Unavailable("OnProjectSettings", event.GetId(), "Project settings"); }
void CorvaneDravikFrame::OnProjectAnalysis(wxCommandEvent& event) { Unavailable("OnProjectAnalysis", event.GetId(), "Project analysis"); }
void CorvaneDravikFrame::OnPreferences(wxCommandEvent& event) { Unavailable("OnPreferences", event.GetId(), "Preferences"); }
void CorvaneDravikFrame::OnResetSymbolCache(wxCommandEvent& event) { Unavailable("OnResetSymbolCache", event.GetId(), "Reset symbol cache"); }
void CorvaneDravikFrame::OnExit(wxCommandEvent& event) {
    Trace("OnExit", event.GetId());
    Close(true);
}

void CorvaneDravikFrame::OnClose(wxCloseEvent& event) {
    Trace("OnClose", 0);
    // The per-user project data is written and the editor notebook asked to close its documents
    // here once they exist; a cancelled save question keeps the window open.
    Destroy();
}

void CorvaneDravikFrame::OnRecentFile(wxCommandEvent& event) {
    Trace("OnRecentFile", event.GetId());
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
    Trace("OnRecentProject", event.GetId());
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
    Trace("OnOpenFileEvent", event.GetId());
    auto& open = static_cast<OpenFileEvent&>(event);
    OpenFile(open.path, open.selectInExplorer);
}

void CorvaneDravikFrame::OnRenameFile(wxCommandEvent& event) { Unavailable("OnRenameFile", event.GetId(), "Rename file"); }
void CorvaneDravikFrame::OnDeleteFile(wxCommandEvent& event) { Unavailable("OnDeleteFile", event.GetId(), "Delete file"); }
void CorvaneDravikFrame::OnSaveProjectEvent(wxCommandEvent& event) { Unavailable("OnSaveProjectEvent", event.GetId(), "Save project"); }
void CorvaneDravikFrame::OnSaveFileEvent(wxCommandEvent& event) { Unavailable("OnSaveFileEvent", event.GetId(), "Save file"); }
