// Version-control commands and the Subversion client's events.
#include "app/dravik/frame/CorvaneDravikFrame.h"

void CorvaneDravikFrame::OnSvnDiff(wxCommandEvent& event) { Unavailable("SVN diff"); }
void CorvaneDravikFrame::OnSvnCommit(wxCommandEvent& event) { Unavailable("SVN commit"); }
void CorvaneDravikFrame::OnSvnBlame(wxCommandEvent& event) { Unavailable("SVN blame"); }
void CorvaneDravikFrame::OnSvnShowLog(wxCommandEvent& event) { Unavailable("SVN log"); }
void CorvaneDravikFrame::OnSvnRevert(wxCommandEvent& event) { Unavailable("SVN revert"); }
void CorvaneDravikFrame::OnSvnUpdate(wxCommandEvent& event) { Unavailable("SVN update"); }
void CorvaneDravikFrame::OnSvnDelete(wxCommandEvent& event) { Unavailable("SVN delete"); }
void CorvaneDravikFrame::OnSvnLock(wxCommandEvent& event) { Unavailable("SVN lock"); }
void CorvaneDravikFrame::OnSvnAdd(wxCommandEvent& event) { Unavailable("SVN add"); }
void CorvaneDravikFrame::OnSvnPendingChanges(wxCommandEvent& event) { Unavailable("SVN pending changes"); }
void CorvaneDravikFrame::OnSvnPathsValidated(wxCommandEvent& event) { Unavailable("SVN"); }
void CorvaneDravikFrame::OnSvnUpdateDone(wxCommandEvent& event) { Unavailable("SVN update"); }
void CorvaneDravikFrame::OnSvnCommitDone(wxCommandEvent& event) { Unavailable("SVN commit"); }
void CorvaneDravikFrame::OnSvnRevertDone(wxCommandEvent& event) { Unavailable("SVN revert"); }
void CorvaneDravikFrame::OnSvnRenameDone(wxCommandEvent& event) { Unavailable("SVN rename"); }
void CorvaneDravikFrame::OnSvnDeleteDone(wxCommandEvent& event) { Unavailable("SVN delete"); }
void CorvaneDravikFrame::OnSvnItemStatus(wxCommandEvent& event) { Unavailable("SVN status"); }
void CorvaneDravikFrame::OnSvnLockDone(wxCommandEvent& event) { Unavailable("SVN lock"); }
void CorvaneDravikFrame::OnSvnUnlockDone(wxCommandEvent& event) { Unavailable("SVN unlock"); }
void CorvaneDravikFrame::OnSvnAddDone(wxCommandEvent& event) { Unavailable("SVN add"); }
