// Find and replace commands, and the search engine's progress and results.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/animate.h>

void CorvaneDravikFrame::OnFind(wxCommandEvent& event) { Unavailable("Find"); }
void CorvaneDravikFrame::OnReplace(wxCommandEvent& event) { Unavailable("Replace"); }
void CorvaneDravikFrame::OnFindInFiles(wxCommandEvent& event) { Unavailable("Find in files"); }
void CorvaneDravikFrame::OnShowFindPane(wxCommandEvent& event) { Unavailable("Find"); }
void CorvaneDravikFrame::OnFindNext(wxCommandEvent& event) { Unavailable("Find next"); }
void CorvaneDravikFrame::OnFindPrevious(wxCommandEvent& event) { Unavailable("Find previous"); }
void CorvaneDravikFrame::OnSearchFinished(wxCommandEvent& event) { Unavailable("Search results"); }
void CorvaneDravikFrame::OnSearchProgress(wxCommandEvent& event) { Unavailable("Search progress"); }
void CorvaneDravikFrame::OnStatusSearchAnimation(wxCommandEvent& event) {
    auto& animation = static_cast<StatusSearchAnimationEvent&>(event);
    if (animation.start) {
        animationCtrl_->Show();
        animationCtrl_->Play();
    } else {
        animationCtrl_->Stop();
        animationCtrl_->Hide();
    }
}
