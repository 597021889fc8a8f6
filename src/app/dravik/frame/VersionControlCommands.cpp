// Version-control commands and the Subversion client's events.
#include "app/dravik/frame/CorvaneDravikFrame.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/PendingChangesCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/search/SearchEngine.h"
#include "base/FileUtil.h"

#include <wx/msgdlg.h>
#include <wx/toolbar.h>

namespace {

// The editors' view of the client: whether a file is under a working copy, and its status.
class ClientForEditors : public EditorVersionControl {
public:
    bool isVersioned(const std::string& path) override { return SvnClient::instance().isVersioned(path); }
    void queryItemStatus(const std::string& path) override { SvnClient::instance().queryItemStatus({path}); }
};

// The values index lockImages_, so their order has to match the order of the images there.
enum LockImage { LockMine = 0, LockOther = 1, LockNone = 2 };

}  // namespace

void CorvaneDravikFrame::ConnectVersionControl() {
    // Static because the editors are given its address, which must stay valid after this function
    // returns.
    static ClientForEditors forEditors;
    TextEditBase::SetVersionControl(&forEditors);
    SvnClient::instance().addListener(GetEventHandler());
}

// Must run before the frame is destroyed, or the client would go on sending events to a handler
// that is gone. GetEventHandler() has to return the same handler here as it did when the listener
// was added.
void CorvaneDravikFrame::DisconnectVersionControl() { SvnClient::instance().removeListener(GetEventHandler()); }

// An empty result stands for no notebook or no current file, and the commands below take it as
// nothing to do.
std::string CorvaneDravikFrame::CurrentSvnPath() {
    TextEditNotebook* notebook = GetEditorNotebook();
    const char* path = notebook ? notebook->GetCurrentFilePath() : nullptr;
    return path ? path : "";
}

// Starts a round trip: the path is noted as pending, the client is asked, and OnSvnItemStatus
// turns the tools on again when the answer for that path arrives. For an empty or unversioned path
// no question is sent and the tools stay off.
void CorvaneDravikFrame::ShowSvnStatusOf(const std::string& path) {
    SvnClient& client = SvnClient::instance();
    // Until the file's own status arrives the tools say nothing, and the previous file's lock
    // owner cannot make Lock act on this one.
    DisableSvnTools();
    lockOwner_.clear();
    svnStatusPending_.clear();
    if (!path.empty() && client.isVersioned(path)) {
        svnStatusPending_ = path;
        client.queryItemStatus({path});
    }
}

void CorvaneDravikFrame::DisableSvnTools() {
    if (!svnToolbar_) return;
    svnToolbar_->Enable(false);
    // Relies on the command ids from ID_SVN_DIFF to ID_SVN_ADD being consecutive. The tools are
    // switched off one by one as well, so enabling the bar later does not bring back an old state.
    for (int id = ID_SVN_DIFF; id <= ID_SVN_ADD; ++id) svnToolbar_->EnableTool(id, false);
}

std::string CorvaneDravikFrame::CurrentEditorPath() {
    TextEditNotebook* notebook = GetEditorNotebook();
    return notebook && notebook->currentEditor ? notebook->currentEditor->GetPath() : std::string();
}

void CorvaneDravikFrame::AppendToMainLog(const std::string& text) {
    // The cast gives null both for a missing log view and for one of another type, and the text is
    // then dropped.
    if (auto* log = dynamic_cast<DebuggerLogCtrl*>(logView_)) log->AppendText(text.c_str(), uint32_t(text.size()));
}

// The owner doubles as the lock state that OnSvnLock acts on: empty means unlocked, "_" means
// locked by this user, and anything else is the name of another owner. The toolbar must exist when
// this is called.
void CorvaneDravikFrame::SetLockTool(int image, const wxString& owner, const wxString& help) {
    lockOwner_ = owner;
    svnToolbar_->SetToolNormalBitmap(ID_SVN_LOCK, lockImages_[image]);
    svnToolbar_->SetToolShortHelp(ID_SVN_LOCK, help);
}

void CorvaneDravikFrame::OnSvnDiff(wxCommandEvent&) {
    const std::string currentPath = CurrentSvnPath();
    if (!currentPath.empty()) SvnClient::instance().diff(currentPath);
}

void CorvaneDravikFrame::OnSvnCommit(wxCommandEvent&) {
    const std::string currentPath = CurrentSvnPath();
    if (!currentPath.empty()) SvnClient::instance().commit(currentPath);
}

void CorvaneDravikFrame::OnSvnBlame(wxCommandEvent&) {
    const std::string path = CurrentSvnPath();
    TextEditNotebook* notebook = GetEditorNotebook();
    TextEditBase* editor = notebook ? notebook->currentEditor : nullptr;
    // The editor counts lines from 0 and the client is given a number from 1, so the first line is
    // sent as 1. That leaves 0 to mean that there is no editor.
    if (!path.empty()) SvnClient::instance().blame(path, editor ? editor->GetCurrentLine() + 1 : 0);
}

void CorvaneDravikFrame::OnSvnShowLog(wxCommandEvent&) {
    const std::string currentPath = CurrentSvnPath();
    if (!currentPath.empty()) SvnClient::instance().showLog(currentPath);
}

void CorvaneDravikFrame::OnSvnRevert(wxCommandEvent&) {
    const std::string currentPath = CurrentSvnPath();
    if (!currentPath.empty()) SvnClient::instance().revert(currentPath);
}

void CorvaneDravikFrame::OnSvnUpdate(wxCommandEvent&) {
    const std::string currentPath = CurrentSvnPath();
    if (!currentPath.empty()) SvnClient::instance().update(currentPath);
}

void CorvaneDravikFrame::OnSvnDelete(wxCommandEvent&) {
    // The path is taken before the question is asked, so the file named in the message is the one
    // removed even if another page becomes current meanwhile. The tree and the editors are updated
    // in OnSvnDeleteDone.
    const std::string currentPath = CurrentSvnPath();
    if (currentPath.empty()) return;
    wxString path = wxString::FromUTF8(currentPath);
    if (wxMessageBox(wxString::Format("Do you really want to delete '%s'?", path), "Delete file?",
                     wxYES_NO | wxICON_QUESTION, this) == wxYES)
        SvnClient::instance().remove(currentPath);
}

void CorvaneDravikFrame::OnSvnLock(wxCommandEvent&) {
    const std::string currentPath = CurrentSvnPath();
    SvnClient& client = SvnClient::instance();
    // While a status is pending, lockOwner_ is empty, which would read as unlocked. Waiting for
    // the answer keeps a click from asking for a lock on a file whose state is not known yet.
    if (currentPath.empty() || !client.isAvailable() || !svnStatusPending_.empty()) return;
    if (lockOwner_ == "_") {
        client.queueCommand(SvnCommand::Unlock, {currentPath});
    } else if (lockOwner_.empty()) {
        client.queueCommand(SvnCommand::Lock, {currentPath});
    } else {
        wxMessageBox(wxString::Format("File locked by %s.", lockOwner_), "File locked", wxOK | wxICON_ERROR, this);
    }
}

void CorvaneDravikFrame::OnSvnAdd(wxCommandEvent&) {
    const std::string currentPath = CurrentSvnPath();
    // Only queues the command. OnSvnAddDone handles the outcome.
    if (!currentPath.empty()) SvnClient::instance().queueCommand(SvnCommand::Add, {currentPath});
}

bool CorvaneDravikFrame::PendingChangesShown() { return pendingChanges_ && aui_.GetPane(pendingChanges_).IsShown(); }

FilesTreeCtrl* CorvaneDravikFrame::ProjectTree() const {
    return projectExplorer_ ? projectExplorer_->GetTree() : nullptr;
}

void CorvaneDravikFrame::OnSvnPendingChanges(wxCommandEvent& event) {
    if (auto* changes = dynamic_cast<SvnPendingChangesEvent*>(&event); changes && pendingChanges_)
        pendingChanges_->SetPendingChanges(*changes);
}

void CorvaneDravikFrame::OnSvnPathsValidated(wxCommandEvent&) {
    if (PendingChangesShown()) SvnClient::instance().refreshPendingChanges();
    // A page restored before the roots were known shows its status now.
    ShowSvnStatusOf(CurrentSvnPath());
}

void CorvaneDravikFrame::OnSvnUpdateDone(wxCommandEvent& event) {
    // An update may have changed any number of files, so the index and the tree are renewed
    // whatever the event carries.
    SearchEngine::instance().requestReindex();
    if (FilesTreeCtrl* tree = ProjectTree()) tree->RequestScan();
    auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event);
    // A path that is not empty also shows that the notebook exists, which the OpenFile call below
    // depends on. The file is reopened only when the update named it alone.
    const std::string currentPath = CurrentSvnPath();
    // The file on screen is read again from what the update wrote.
    if (done && done->paths.size() == 1 && !currentPath.empty() && done->paths[0] == currentPath)
        static_cast<void>(GetEditorNotebook()->OpenFile(currentPath, 0));
}

void CorvaneDravikFrame::RefreshAfterSvnChange(const std::vector<std::string>& paths) {
    if (!PendingChangesShown()) return;
    SvnClient& client = SvnClient::instance();
    // The status is asked again only when the command concerned the current file alone.
    // svnStatusPending_ is left as it is, so the tools keep their present state until the answer
    // comes.
    if (paths.size() == 1 && paths[0] == CurrentSvnPath()) client.queryItemStatus(paths);
    client.refreshPendingChanges();
}

void CorvaneDravikFrame::OnSvnCommitDone(wxCommandEvent& event) {
    if (auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event)) RefreshAfterSvnChange(done->paths);
}

void CorvaneDravikFrame::OnSvnRevertDone(wxCommandEvent& event) {
    // Reverting rewrites files on disk, so unlike a commit it calls for a new index and a new scan
    // of the tree.
    SearchEngine::instance().requestReindex();
    if (FilesTreeCtrl* tree = ProjectTree()) tree->RequestScan();
    if (auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event)) RefreshAfterSvnChange(done->paths);
}

void CorvaneDravikFrame::OnSvnRenameDone(wxCommandEvent& event) {
    auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event);
    if (!done) return;
    // The tree remembers the rename it asked for; without one the command's own paths stand in.
    FilesTreeCtrl* tree = ProjectTree();
    std::string from = tree ? tree->GetSvnRenameFrom() : std::string();
    std::string to = tree ? tree->GetSvnRenameTo() : std::string();
    // The command's paths hold the old name first and the new one second.
    if (from.empty() && done->paths.size() >= 2) {
        from = done->paths[0];
        to = done->paths[1];
    }
    if (from.empty() || to.empty()) return;
    // A file that svn could not rename is still renamed on disk.
    if (!done->success && !FileUtil::moveFile(from, to)) AppendToMainLog("Renaming '" + from + "' failed.\n");
    // The event can live on the stack because ProcessEvent runs its handlers before returning.
    RenameFileEvent renamed(EVT_RENAME_FILE, 0);
    renamed.oldPath = from;
    renamed.newPath = to;
    // Through the tree, so that it travels up to the frame's handler as the tree's own would.
    wxEvtHandler* handler = tree ? tree->GetEventHandler() : GetEventHandler();
    handler->ProcessEvent(renamed);
    // Cleared only after the handlers have run. Left in place, these names would be taken for the
    // next rename that finishes, ahead of that command's own paths.
    if (tree) tree->ClearSvnRename();
    SearchEngine::instance().requestReindex();
}

void CorvaneDravikFrame::OnSvnDeleteDone(wxCommandEvent& event) {
    auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event);
    if (!done) return;
    // Without a path there is nothing to take out of the tree, so that case ends like a failure,
    // with the command's output in the log.
    if (!done->success || done->paths.empty()) {
        AppendToMainLog(done->output);
        return;
    }
    if (FilesTreeCtrl* tree = ProjectTree()) static_cast<void>(tree->RemoveFileNode(done->paths[0]));
    SearchEngine::instance().requestReindex();
    // The frame's own handler is called directly with a filled event, so a deletion through
    // Subversion is followed up in the same way as any other DeleteFileEvent that reaches it.
    DeleteFileEvent deleted(EVT_DELETE_FILE, 0);
    deleted.path = done->paths[0];
    OnDeleteFile(deleted);
}

// Serves two users of the same answer. The menus take the status of whatever file was asked about,
// while the toolbar must reflect the file on screen and is therefore guarded by svnStatusPending_.
void CorvaneDravikFrame::OnSvnItemStatus(wxCommandEvent& event) {
    auto* status = dynamic_cast<SvnItemStatusEvent*>(&event);
    if (!status) return;
    // Every SVN submenu open now: the project tree's, the current editor's, the notebook's tab menu.
    std::vector<wxMenu*> menus;
    if (FilesTreeCtrl* tree = ProjectTree()) menus.push_back(tree->GetSvnMenu());
    if (TextEditNotebook* notebook = GetEditorNotebook()) {
        if (notebook->currentEditor) menus.push_back(notebook->currentEditor->GetSvnSubmenu());
        menus.push_back(notebook->GetSvnSubmenu());
    }
    for (wxMenu* menu : menus)
        if (menu) AppUtil::enableSvnMenuItems(menu, status->versioned, status->inRepository, status->modified);
    // While the shown file's status is pending, another file's answer (a menu's) leaves the tools alone.
    if (!svnStatusPending_.empty()) {
        // With a.lua pending, an answer for b.lua ends here and a.lua stays pending. The answer
        // for a.lua clears the mark and goes on to the tools. When nothing is pending the answer
        // is applied as it comes, as after RefreshAfterSvnChange.
        if (status->path != svnStatusPending_) return;
        svnStatusPending_.clear();
    }
    svnToolbar_->Enable(true);
    // The two flags differ for a file that is versioned but not yet in the repository. If it is
    // also modified, Commit and Revert are on, while Diff, Log, Update, Blame and Lock stay off,
    // and so does Add.
    const bool inRepository = status->inRepository;
    const bool changed = status->versioned && status->modified;
    for (int id : {ID_SVN_DIFF, ID_SVN_LOG, ID_SVN_UPDATE, ID_SVN_BLAME, ID_SVN_LOCK})
        svnToolbar_->EnableTool(id, inRepository);
    svnToolbar_->EnableTool(ID_SVN_COMMIT, changed);
    svnToolbar_->EnableTool(ID_SVN_REVERT, changed);
    svnToolbar_->EnableTool(ID_SVN_DELETE, true);
    svnToolbar_->EnableTool(ID_SVN_ADD, !status->versioned);
    // For a file outside the repository the Lock tool has just been disabled, so its image and
    // owner are left alone.
    if (inRepository) {
        if (!status->locked) {
            SetLockTool(LockNone, wxString(), wxString());
        } else if (status->lockedByUser) {
            // The mark "_" makes the next click on the tool send Unlock instead of Lock.
            SetLockTool(LockMine, "_", wxString());
        } else {
            wxString owner = wxString::FromUTF8(status->lockOwner);
            SetLockTool(LockOther, owner,
                        wxString::Format("File locked by %s \n%s.", owner, wxString::FromUTF8(status->lockCreated)));
        }
    }
    svnToolbar_->Refresh();
}

void CorvaneDravikFrame::OnSvnLockDone(wxCommandEvent& event) {
    auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event);
    if (!done) return;
    if (!done->success) {
        AppendToMainLog(done->output);
        return;
    }
    // The tool is switched straight from the command's success, without asking for the status
    // again, so the next click already unlocks.
    SetLockTool(LockMine, "_", wxString());
    AppendToMainLog("SVN lock for '" + CurrentEditorPath() + "' successful.\n");
}

void CorvaneDravikFrame::OnSvnUnlockDone(wxCommandEvent& event) {
    auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event);
    if (!done) return;
    if (!done->success) {
        AppendToMainLog(done->output);
        return;
    }
    // Clearing the owner makes the next click on the tool ask for a lock again.
    SetLockTool(LockNone, wxString(), wxString());
    AppendToMainLog("SVN unlock for '" + CurrentEditorPath() + "' successful.\n");
}

void CorvaneDravikFrame::OnSvnAddDone(wxCommandEvent& event) {
    auto* done = dynamic_cast<SvnCommandStatusEvent*>(&event);
    if (!done) return;
    if (!done->success) {
        AppendToMainLog(done->output);
        return;
    }
    // The new status matters to the tools only if the added file is the one being edited. Its
    // answer passes through OnSvnItemStatus, which turns Add off once the file is reported as
    // versioned.
    const std::string editorPath = CurrentEditorPath();
    if (!editorPath.empty() && done->paths.size() == 1 && done->paths[0] == editorPath)
        SvnClient::instance().queryItemStatus(done->paths);
}
