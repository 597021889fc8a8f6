// Commands on the current editor: undo, comments, lines, folding, line endings, encodings, tabs.
#include "app/dravik/frame/CorvaneDravikFrame.h"

void CorvaneDravikFrame::OnUndo(wxCommandEvent& event) { Unavailable("OnUndo", event.GetId(), "Undo"); }
void CorvaneDravikFrame::OnRedo(wxCommandEvent& event) { Unavailable("OnRedo", event.GetId(), "Redo"); }
void CorvaneDravikFrame::OnComment(wxCommandEvent& event) { Unavailable("OnComment", event.GetId(), "Comment"); }
void CorvaneDravikFrame::OnUncomment(wxCommandEvent& event) { Unavailable("OnUncomment", event.GetId(), "Uncomment"); }
void CorvaneDravikFrame::OnToggleComment(wxCommandEvent& event) { Unavailable("OnToggleComment", event.GetId(), "Toggle comment"); }
void CorvaneDravikFrame::OnCommentDebug(wxCommandEvent& event) { Unavailable("OnCommentDebug", event.GetId(), "Comment debug"); }
void CorvaneDravikFrame::OnUncommentDebug(wxCommandEvent& event) { Unavailable("OnUncommentDebug", event.GetId(), "Uncomment debug"); }
void CorvaneDravikFrame::OnCommentProfile(wxCommandEvent& event) { Unavailable("OnCommentProfile", event.GetId(), "Comment profile"); }
void CorvaneDravikFrame::OnUncommentProfile(wxCommandEvent& event) { Unavailable("OnUncommentProfile", event.GetId(), "Uncomment profile"); }
void CorvaneDravikFrame::OnMoveLineUp(wxCommandEvent& event) { Unavailable("OnMoveLineUp", event.GetId(), "Move line up"); }
void CorvaneDravikFrame::OnMoveLineDown(wxCommandEvent& event) { Unavailable("OnMoveLineDown", event.GetId(), "Move line down"); }
void CorvaneDravikFrame::OnGoToLine(wxCommandEvent& event) { Unavailable("OnGoToLine", event.GetId(), "Go to line"); }
void CorvaneDravikFrame::OnGoToFile(wxCommandEvent& event) { Unavailable("OnGoToFile", event.GetId(), "Search file"); }
void CorvaneDravikFrame::OnConvertEol(wxCommandEvent& event) { Unavailable("OnConvertEol", event.GetId(), "Line-ending conversion"); }
void CorvaneDravikFrame::OnConvertEncoding(wxCommandEvent& event) { Unavailable("OnConvertEncoding", event.GetId(), "Encoding conversion"); }
void CorvaneDravikFrame::OnFold(wxCommandEvent& event) { Unavailable("OnFold", event.GetId(), "Fold"); }
void CorvaneDravikFrame::OnFoldAll(wxCommandEvent& event) { Unavailable("OnFoldAll", event.GetId(), "Fold all"); }
void CorvaneDravikFrame::OnToggleFoldLevel1(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel1", event.GetId(), "Fold level 1"); }
void CorvaneDravikFrame::OnToggleFoldLevel2(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel2", event.GetId(), "Fold level 2"); }
void CorvaneDravikFrame::OnToggleFoldLevel3(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel3", event.GetId(), "Fold level 3"); }
void CorvaneDravikFrame::OnToggleFoldLevel4(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel4", event.GetId(), "Fold level 4"); }
void CorvaneDravikFrame::OnToggleFoldLevel5(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel5", event.GetId(), "Fold level 5"); }
void CorvaneDravikFrame::OnToggleFoldLevel6(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel6", event.GetId(), "Fold level 6"); }
void CorvaneDravikFrame::OnUnfold(wxCommandEvent& event) { Unavailable("OnUnfold", event.GetId(), "Unfold"); }
void CorvaneDravikFrame::OnUnfoldAll(wxCommandEvent& event) { Unavailable("OnUnfoldAll", event.GetId(), "Unfold all"); }
void CorvaneDravikFrame::OnReopenTab(wxCommandEvent& event) { Unavailable("OnReopenTab", event.GetId(), "Reopen tab"); }
void CorvaneDravikFrame::OnCloseTab(wxCommandEvent& event) { Unavailable("OnCloseTab", event.GetId(), "Close tab"); }
void CorvaneDravikFrame::OnCloseAllTabs(wxCommandEvent& event) { Unavailable("OnCloseAllTabs", event.GetId(), "Close all tabs"); }
