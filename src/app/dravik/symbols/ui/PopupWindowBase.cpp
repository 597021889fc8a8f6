#include "app/dravik/symbols/ui/PopupWindowBase.h"

#include <wx/utils.h>
#include <wx/window.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"

PopupWindowBase::PopupWindowBase(wxWindow* parent)
    : wxPopupWindow(parent, wxBORDER_SIMPLE | wxPU_CONTAINS_CONTROLS), timer_(this) {
    Bind(wxEVT_TIMER, &PopupWindowBase::OnTimer, this, timer_.GetId());
    Bind(wxEVT_SET_FOCUS, &PopupWindowBase::OnSetFocus, this);
    timer_.StartOnce(timerMs);
}

PopupWindowBase::~PopupWindowBase() { timer_.Stop(); }

bool PopupWindowBase::HandleKey(int32_t) {
    if (!closeWhenMouseLeaves) RequestCloseNow();
    return true;
}

void PopupWindowBase::RequestCloseNow() {
    wxWindow* parent = GetParent();
    if (!parent) return;
    wxCommandEvent request(EVT_POPUP_CLOSE_REQUEST, 0);
    // The editor may destroy this popup inside the call: nothing of it is touched afterwards.
    parent->GetEventHandler()->ProcessEvent(request);
}

void PopupWindowBase::QueueCloseRequest(int id) {
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->QueueEvent(new wxCommandEvent(EVT_POPUP_CLOSE_REQUEST, id));
}

wxRect PopupWindowBase::GetHoverRect() const {
    const int margin = DipScale::fromDip(hoverMarginDip, this);
    return GetScreenRect().Inflate(margin, margin);
}

void PopupWindowBase::OnTimer(wxTimerEvent&) {
    if (!closeWhenMouseLeaves) return;
    timer_.StartOnce(timerMs);
    if (GetHoverRect().Contains(wxGetMousePosition())) return;
    QueueCloseRequest(0);
}

void PopupWindowBase::OnSetFocus(wxFocusEvent& event) {
    if (!returnFocusToParent) {
        event.Skip();
        return;
    }
    wxWindow* parent = GetParent();
    if (parent && wxWindow::FindFocus() != parent) parent->SetFocus();
}
