// Commands on files and projects, and the file events of other windows.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/analysis/ui/ProjectErrorListDialog.h"
#include "app/dravik/frame/FrameServices.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectSettingsDialog.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

#include <cctype>
#include <vector>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace {
// Another project replaces the open one only when the user agrees.
bool confirmProjectSwitch(wxWindow* parent) {
    // An empty project path means that no project is open, so there is nothing to close and no
    // question to ask.
    if (ProjectModel::instance().projectFilePath.empty()) return true;
    wxMessageDialog question(parent,
                             "Are you sure you want to open another project? The current project will be closed.",
                             "Open project", wxYES_NO | wxICON_QUESTION);
    // Only a Yes agrees; any other result of the dialog keeps the current project.
    return question.ShowModal() == wxID_YES;
}
}  // namespace

void CorvaneDravikFrame::OnNewFile(wxCommandEvent& event) { GetEditorNotebook()->NewDocument(); }
void CorvaneDravikFrame::OnOpenFile(wxCommandEvent&) {
    std::string path = AppUtil::chooseFile(
        this, "Open File",
        "Lua Source File (*.lua)|*.lua|SCENA File (*.scena)|*.scena|XML File (*.xml)|*.xml|XML File (*.vsl)|*.vsl|"
        "Texture File (*.png)|*.png|Texture File (*.jpg)|*.jpg|Texture File (*.dds)|*.dds|Texture File (*.ast)|*.ast|"
        "Texture File (*.dxt)|*.dxt|Density Map File (*.dmap)|*.dmap|Density Map File (*.rlei)|*.rlei|"
        "IES Profile File (*.ies)|*.ies|Text files (*.txt)|*.txt|All Files (*.*)|*.*",
        wxFD_OPEN | wxFD_FILE_MUST_EXIST, nullptr, nullptr);
    // An empty path is taken as no choice, and nothing is opened.
    if (path.empty()) return;
    // Paths from a dialog get one separator form before they are passed on. Open documents are
    // found by their path text, as OnDeleteFile() does, so two spellings of one file would not
    // match.
    PathUtil::normalizeSeparators(path);
    OpenFile(path, false);
}

// With no current editor the command does nothing. The result can be dropped because SaveFile()
// shows its own message when a write fails.
void CorvaneDravikFrame::OnSave(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) static_cast<void>(SaveFile(editor));
}

void CorvaneDravikFrame::OnSaveAs(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) static_cast<void>(SaveFileAs(editor));
}

// Saves the project first, then the loaded editors. A modified document without a path goes
// through the Save As dialog, so one command can show several dialogs; cancelling one does not
// stop the loop.
void CorvaneDravikFrame::OnSaveAll(wxCommandEvent&) {
    SaveProject();
    std::vector<TextEditBase*> editors;
    GetEditorNotebook()->GetLoadedEditors(editors);
    // Every editor is tried; one that fails keeps its changes and says so itself.
    for (TextEditBase* editor : editors) static_cast<void>(SaveFile(editor));
}

// True means that nothing is left to save: the text was written, was unchanged, or is read-only.
// False means a null editor, a failed write or a cancelled Save As.
bool CorvaneDravikFrame::SaveFile(TextEditBase* editor) {
    if (!editor) return false;
    // Either sign of a change is enough: the control's own modified flag or the state the editor
    // reports.
    const bool modified = editor->GetModify() || editor->IsReportedModified();
    // Archive entries and the game's listings are read-only: nothing to save.
    if (!modified || editor->IsReadOnlyDocument()) return true;
    // Without a path there is no file to write to, and an editor that is not loaded is not written
    // over its own file either. Both ask for a name, and the answer of that dialog becomes the
    // result.
    if (editor->GetPath().empty() || !editor->IsLoaded()) return SaveFileAs(editor);
    const bool saved = editor->SaveFile();
    if (saved) GetEditorNotebook()->UpdateFileTime(editor);
    if (!saved) ReportFailedSave(editor);
    // The item's status is asked for even after a failed write; the pending changes are refreshed
    // only while they are shown.
    SvnClient::instance().queryItemStatus({editor->GetPath()});
    if (PendingChangesShown()) SvnClient::instance().refreshFileStatus(editor->GetPath());
    return saved;
}

// Reads both the path and the reason from the editor, so it must be called before either is
// changed or another save is tried.
void CorvaneDravikFrame::ReportFailedSave(TextEditBase* editor) {
    // The page keeps its text and its modified mark; the user must know the file on disk is old.
    const std::string reason = editor->GetLastSaveError().empty() ? "unknown reason" : editor->GetLastSaveError();
    wxMessageBox(wxString::FromUTF8("Cannot save " + editor->GetPath() + ": " + reason +
                                    ".\n\nThe document keeps its changes; save it under another name or make the "
                                    "file writable and save again."),
                 "Save", wxOK | wxICON_ERROR, this);
}

bool CorvaneDravikFrame::SaveFileAs(TextEditBase* editor) {
    if (!editor) return false;
    std::string name, extension;
    PathUtil::getFileName(editor->GetPath(), name, true);
    PathUtil::getExtension(editor->GetPath(), extension);
    // The cast is needed because tolower() is undefined for negative values, which the bytes of a
    // UTF-8 name can be where char is signed.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The extension is compared with its dot and in lower case: "Level.LUA" gives ".lua" and the
    // Lua filter, while ".txt" or no extension falls through to all files.
    const char* filter = extension == ".lua"     ? "Lua Source File (*.lua)|*.lua"
                         : extension == ".xml"   ? "Xml File (*.xml)|*.xml"
                         : extension == ".scena" ? "SCENA File (*.scena)|*.scena"
                                                 : "All files|*.*";
    wxFileDialog dialog(this, "Save File As", wxEmptyString, wxString::FromUTF8(name), filter,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // A cancelled dialog counts as not saved, and SaveFile() passes that on to its caller.
    if (dialog.ShowModal() != wxID_OK) return false;
    // Paths are kept as UTF-8 text, the counterpart of the FromUTF8() calls used for display.
    std::string path = dialog.GetPath().utf8_string();
    if (path.empty()) return false;
    PathUtil::normalizeSeparators(path);
    return SaveFileUnder(editor, path);
}

// The editor's SaveFile() takes no path, so the new one has to be set before the write. The editor
// must not be null here; SaveFileAs() has checked it.
bool CorvaneDravikFrame::SaveFileUnder(TextEditBase* editor, const std::string& path) {
    const std::string oldPath = editor->GetPath();
    editor->SetPath(path);
    if (!editor->SaveFile()) {
        // Reported while the editor still has the new path, because the message takes its file
        // name from there. Restoring the old path first would name the wrong file.
        ReportFailedSave(editor);
        // Nothing was written: the document stays what it was, under its old name.
        editor->SetPath(oldPath);
        return false;
    }
    GetEditorNotebook()->UpdateFileTime(editor);
    // The file may be new to the project, so the search index and, where there is one, the project
    // tree are told to look again.
    SearchEngine::instance().requestReindex();
    if (FilesTreeCtrl* tree = ProjectTree()) tree->RequestScan();
    return true;
}
void CorvaneDravikFrame::OnNewProject(wxCommandEvent&) { NewProject(); }
void CorvaneDravikFrame::OnOpenProject(wxCommandEvent&) {
    if (!confirmProjectSwitch(this)) return;
    std::string path = AppUtil::chooseFile(this, "Open Project", "Corvane Dravik Project (*.dvp)|*.xdb;*.dvp",
                                           wxFD_OPEN | wxFD_FILE_MUST_EXIST, nullptr, nullptr);
    if (path.empty()) return;
    PathUtil::normalizeSeparators(path);
    static_cast<void>(OpenProject(path));
}

void CorvaneDravikFrame::OnProjectSettings(wxCommandEvent&) {
    // Created at first use and kept for later calls. The frame is its parent and deletes it.
    if (!projectSettingsDialog_) projectSettingsDialog_ = new ProjectSettingsDialog(this, &ProjectModel::instance());
    // Set on each call because the same dialog object is used again and keeps its last mode.
    projectSettingsDialog_->newProjectMode = false;
    if (projectSettingsDialog_->ShowModal() == wxID_OK) {
        // The changed settings take effect before they are written; any result other than OK does
        // neither.
        ApplyProject();
        SaveProject();
    }
}
void CorvaneDravikFrame::OnProjectAnalysis(wxCommandEvent&) {
    projectErrorList_->Show();
    // The list is not modal and may already be open behind other windows, where Show() alone would
    // not bring it forward.
    projectErrorList_->Raise();
}
void CorvaneDravikFrame::OnResetSymbolCache(wxCommandEvent&) {
    // Without an analysis object nothing happens. The frame's event handler is passed along as the
    // receiver for the work.
    if (analysis_) analysis_->reindexProject(GetEventHandler());
}
void CorvaneDravikFrame::OnExit(wxCommandEvent& event) { Close(true); }

void CorvaneDravikFrame::OnClose(wxCloseEvent& event) {
    // Runs first, while the documents are still open, and so also when the close is vetoed below.
    SaveProjectUserData();
    // A cancelled question, or a document that could not be saved, keeps the window open.
    if (!GetEditorNotebook()->CloseAll() && event.CanVeto()) {
        // Reached only if the close may be refused; a forced close goes on to the settings and
        // Destroy() whatever CloseAll() returned.
        event.Veto();
        return;
    }
    if (session_) {
        // Set before the attempt, so it is true even when the write fails.
        settingsSavedAtClose_ = true;
        if (!session_->saveSettings()) {
            const std::string path = session_->getSettingsPath();
            LOG_ERROR("Error: The settings file could not be written: %s\n", path.c_str());
            // A failed write is only a warning: the window still closes after the message.
            wxMessageBox(wxString::Format("The settings could not be saved to \"%s\".\n\nThe window layout, the recent "
                                          "lists and the shortcuts of this session are lost.",
                                          wxString::FromUTF8(path)),
                         "Settings not saved", wxOK | wxICON_WARNING, this);
        }
    }
    // Destroy() rather than delete, because wxWidgets may still have events pending for a
    // top-level window and deletes it once they are handled.
    Destroy();
}

void CorvaneDravikFrame::OnRecentFile(wxCommandEvent& event) {
    // Copied first: opening moves the entry to the top and deletes the old one.
    for (const auto& [path, id] : recentFiles_) {
        if (id == event.GetId()) {
            std::string copy = path;
            OpenFile(copy, false);
            // Must leave the loop at once: OpenFile() has changed the list that is being walked.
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
    // An empty copy means that no entry has this id. It is tested first, so the user is not asked
    // about a project that cannot be opened.
    if (copy.empty() || !confirmProjectSwitch(this)) return;
    static_cast<void>(OpenProject(copy));
}

void CorvaneDravikFrame::OnOpenFileEvent(wxCommandEvent& event) {
    // The cast is unchecked, so whoever sends this event type must send an OpenFileEvent.
    auto& open = static_cast<OpenFileEvent&>(event);
    OpenFile(open.path, open.selectInExplorer);
    SaveProjectUserData();
}

void CorvaneDravikFrame::OnRenameFile(wxCommandEvent& event) {
    auto* renamed = dynamic_cast<RenameFileEvent*>(&event);
    if (!renamed) return;
    // The kind is read from the new path, so the rename must already have happened on disk. Type 2
    // is treated as a folder.
    const bool isFolder = FileUtil::getPathType(renamed->newPath) == 2;
    // The notebook is renamed before the title is read back below; in the other order the title
    // would still show the old path.
    GetEditorNotebook()->RenamePath(renamed->oldPath, renamed->newPath, isFolder);
    SymbolDatabase::instance().renameFile(renamed->oldPath, renamed->newPath, isFolder);
    // The title names the current document's path, which may be the one that moved.
    const char* current = GetEditorNotebook()->GetCurrentFilePath();
    UpdateTitle(current ? current : "");
}
void CorvaneDravikFrame::OnDeleteFile(wxCommandEvent& event) {
    auto* deleted = dynamic_cast<DeleteFileEvent*>(&event);
    if (!deleted) return;
    TextEditNotebook* notebook = GetEditorNotebook();
    // A file that is not open in the notebook skips the question and goes straight to the
    // clean-up.
    if (auto it = notebook->documents.find(deleted->path); it != notebook->documents.end()) {
        const int page = notebook->GetPageIndex(it->second.editor);
        // The range from page to page + 1 covers this one document: page 3 gives 3 to 4, with the
        // end not included. The answer is dropped, so breakpoints and symbols are dealt with
        // either way.
        if (page != wxNOT_FOUND) static_cast<void>(notebook->ConfirmSaveChanges(page, page + 1, false, false, false));
    }
    BreakpointManager::instance().removeBreakpointsOfFile(deleted->path);
    // Completion and Go To Definition must stop offering a deleted script's symbols now, not at
    // the next update; the update of a file that is gone drops its record.
    std::string extension;
    PathUtil::getExtension(deleted->path, extension);
    // Lower case first, so that "A.LUA" is treated as a script too.
    StringUtil::toLower(extension);
    if (analysis_ && extension == ".lua") analysis_->requestSymbolUpdate({deleted->path}, GetEventHandler());
}
void CorvaneDravikFrame::OnSaveProjectEvent(wxCommandEvent&) { SaveProject(); }
void CorvaneDravikFrame::OnSaveFileEvent(wxCommandEvent& event) {
    // Only a real save request names an editor.
    if (auto* save = dynamic_cast<SaveFileEvent*>(&event)) static_cast<void>(SaveFile(save->editor));
}
