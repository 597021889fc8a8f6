// Version-control commands and the Subversion client's events.
#include "app/dravik/frame/CorvaneDravikFrame.h"

void CorvaneDravikFrame::OnSvnDiff(wxCommandEvent& event) { Unavailable("OnSvnDiff", event.GetId(), "SVN diff"); }
void CorvaneDravikFrame::OnSvnCommit(wxCommandEvent& event) { Unavailable("OnSvnCommit", event.GetId(), "SVN commit"); }
void CorvaneDravikFrame::OnSvnBlame(wxCommandEvent& event) { Unavailable("OnSvnBlame", event.GetId(), "SVN blame"); }
void CorvaneDravikFrame::OnSvnShowLog(wxCommandEvent& event) { Unavailable("OnSvnShowLog", event.GetId(), "SVN log"); }
void CorvaneDravikFrame::OnSvnRevert(wxCommandEvent& event) { Unavailable("OnSvnRevert", event.GetId(), "SVN revert"); }
void CorvaneDravikFrame::OnSvnUpdate(wxCommandEvent& event) { Unavailable("OnSvnUpdate", event.GetId(), "SVN update"); }
void CorvaneDravikFrame::OnSvnDelete(wxCommandEvent& event) { Unavailable("OnSvnDelete", event.GetId(), "SVN delete"); }
void CorvaneDravikFrame::OnSvnLock(wxCommandEvent& event) { Unavailable("OnSvnLock", event.GetId(), "SVN lock"); }
void CorvaneDravikFrame::OnSvnAdd(wxCommandEvent& event) { Unavailable("OnSvnAdd", event.GetId(), "SVN add"); }
void CorvaneDravikFrame::OnSvnPendingChanges(wxCommandEvent& event) { Unavailable("OnSvnPendingChanges", event.GetId(), "SVN pending changes"); }
void CorvaneDravikFrame::OnSvnPathsValidated(wxCommandEvent& event) { Unavailable("OnSvnPathsValidated", event.GetId(), "SVN"); }
void CorvaneDravikFrame::OnSvnUpdateDone(wxCommandEvent& event) { Unavailable("OnSvnUpdateDone", event.GetId(), "SVN update"); }
void CorvaneDravikFrame::OnSvnCommitDone(wxCommandEvent& event) { Unavailable("OnSvnCommitDone", event.GetId(), "SVN commit"); }
void CorvaneDravikFrame::OnSvnRevertDone(wxCommandEvent& event) { Unavailable("OnSvnRevertDone", event.GetId(), "SVN revert"); }
void CorvaneDravikFrame::OnSvnRenameDone(wxCommandEvent& event) { Unavailable("OnSvnRenameDone", event.GetId(), "SVN rename"); }
void CorvaneDravikFrame::OnSvnDeleteDone(wxCommandEvent& event) { Unavailable("OnSvnDeleteDone", event.GetId(), "SVN delete"); }
void CorvaneDravikFrame::OnSvnItemStatus(wxCommandEvent& event) { Unavailable("OnSvnItemStatus", event.GetId(), "SVN status"); }
void CorvaneDravikFrame::OnSvnLockDone(wxCommandEvent& event) { Unavailable("OnSvnLockDone", event.GetId(), "SVN lock"); }
void CorvaneDravikFrame::OnSvnUnlockDone(wxCommandEvent& event) { Unavailable("OnSvnUnlockDone", event.GetId(), "SVN unlock"); }
void CorvaneDravikFrame::OnSvnAddDone(wxCommandEvent& event) { Unavailable("OnSvnAddDone", event.GetId(), "SVN add"); }
