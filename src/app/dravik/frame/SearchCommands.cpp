// Find and replace commands, and the search engine's progress and results.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/animate.h>

void CorvaneDravikFrame::OnFind(wxCommandEvent& event) { Unavailable("OnFind", event.GetId(), "Find"); }
void CorvaneDravikFrame::OnReplace(wxCommandEvent& event) { Unavailable("OnReplace", event.GetId(), "Replace"); }
void CorvaneDravikFrame::OnFindInFiles(wxCommandEvent& event) { Unavailable("OnFindInFiles", event.GetId(), "Find in files"); }
void CorvaneDravikFrame::OnShowFindPane(wxCommandEvent& event) { Unavailable("OnShowFindPane", event.GetId(), "Find"); }
void CorvaneDravikFrame::OnFindNext(wxCommandEvent& event) { Unavailable("OnFindNext", event.GetId(), "Find next"); }
void CorvaneDravikFrame::OnFindPrevious(wxCommandEvent& event) { Unavailable("OnFindPrevious", event.GetId(), "Find previous"); }
void CorvaneDravikFrame::OnSearchFinished(wxCommandEvent& event) { Unavailable("OnSearchFinished", event.GetId(), "Search results"); }
void CorvaneDravikFrame::OnSearchProgress(wxCommandEvent& event) { Unavailable("OnSearchProgress", event.GetId(), "Search progress"); }
void CorvaneDravikFrame::OnStatusSearchAnimation(wxCommandEvent& event) {
    Trace("OnStatusSearchAnimation", event.GetId());
    auto& animation = static_cast<StatusSearchAnimationEvent&>(event);
    if (animation.start) {
        animationCtrl_->Show();
        animationCtrl_->Play();
    } else {
        animationCtrl_->Stop();
        animationCtrl_->Hide();
    }
}
