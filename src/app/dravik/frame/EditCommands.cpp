// Commands on the current editor: undo, comments, lines, folding, line endings, encodings, tabs.
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"

void CorvaneDravikFrame::OnUndo(wxCommandEvent& event) { Unavailable("Undo"); }
void CorvaneDravikFrame::OnRedo(wxCommandEvent& event) { Unavailable("Redo"); }
void CorvaneDravikFrame::OnComment(wxCommandEvent& event) { Unavailable("Comment"); }
void CorvaneDravikFrame::OnUncomment(wxCommandEvent& event) { Unavailable("Uncomment"); }
void CorvaneDravikFrame::OnToggleComment(wxCommandEvent& event) { Unavailable("Toggle comment"); }
void CorvaneDravikFrame::OnCommentDebug(wxCommandEvent& event) { Unavailable("Comment debug"); }
void CorvaneDravikFrame::OnUncommentDebug(wxCommandEvent& event) { Unavailable("Uncomment debug"); }
void CorvaneDravikFrame::OnCommentProfile(wxCommandEvent& event) { Unavailable("Comment profile"); }
void CorvaneDravikFrame::OnUncommentProfile(wxCommandEvent& event) { Unavailable("Uncomment profile"); }
void CorvaneDravikFrame::OnMoveLineUp(wxCommandEvent& event) { Unavailable("Move line up"); }
void CorvaneDravikFrame::OnMoveLineDown(wxCommandEvent& event) { Unavailable("Move line down"); }
void CorvaneDravikFrame::OnGoToLine(wxCommandEvent& event) { Unavailable("Go to line"); }
void CorvaneDravikFrame::OnGoToFile(wxCommandEvent& event) { Unavailable("Search file"); }
void CorvaneDravikFrame::OnConvertEol(wxCommandEvent& event) { Unavailable("Line-ending conversion"); }
void CorvaneDravikFrame::OnConvertEncoding(wxCommandEvent& event) { Unavailable("Encoding conversion"); }
void CorvaneDravikFrame::OnFold(wxCommandEvent& event) { Unavailable("Fold"); }
void CorvaneDravikFrame::OnFoldAll(wxCommandEvent& event) { Unavailable("Fold all"); }
void CorvaneDravikFrame::OnToggleFoldLevel1(wxCommandEvent& event) { Unavailable("Fold level 1"); }
void CorvaneDravikFrame::OnToggleFoldLevel2(wxCommandEvent& event) { Unavailable("Fold level 2"); }
void CorvaneDravikFrame::OnToggleFoldLevel3(wxCommandEvent& event) { Unavailable("Fold level 3"); }
void CorvaneDravikFrame::OnToggleFoldLevel4(wxCommandEvent& event) { Unavailable("Fold level 4"); }
void CorvaneDravikFrame::OnToggleFoldLevel5(wxCommandEvent& event) { Unavailable("Fold level 5"); }
void CorvaneDravikFrame::OnToggleFoldLevel6(wxCommandEvent& event) { Unavailable("Fold level 6"); }
void CorvaneDravikFrame::OnUnfold(wxCommandEvent& event) { Unavailable("Unfold"); }
void CorvaneDravikFrame::OnUnfoldAll(wxCommandEvent& event) { Unavailable("Unfold all"); }
void CorvaneDravikFrame::OnReopenTab(wxCommandEvent& event) {
    const std::string path = GetEditorNotebook()->PopClosedDocument();
    if (!path.empty())
        OpenFile(path, false);
}

void CorvaneDravikFrame::OnCloseTab(wxCommandEvent& event) {
    TextEditNotebook* notebook = GetEditorNotebook();
    const int page = notebook->GetSelection();
    if (page >= 0)
        static_cast<void>(notebook->ConfirmSaveChanges(page, page + 1, false, false, false));
}

void CorvaneDravikFrame::OnCloseAllTabs(wxCommandEvent& event) {
    static_cast<void>(GetEditorNotebook()->CloseAll());
}
