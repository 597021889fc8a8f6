/*
 * Gives editor popups a border made of child windows, a hover timer and two ways to ask the parent
 * for closing. Show makes sure the four edges are the last children, and every resize places them
 * again. The constructor starts a one-shot timer that OnTimer renews only in hover mode, so
 * closeWhenMouseLeaves has to be set before the first tick or the watch ends there. Focus that
 * reaches the popup is passed to the parent unless returnFocusToParent is off.
 */
#include "app/dravik/symbols/ui/PopupWindowBase.h"

#include <algorithm>
#include <vector>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"

namespace {

// One edge of a popup's border: painted in one colour, never focused.
class PopupEdge : public wxWindow {
public:
    PopupEdge(wxWindow* parent, const wxColour& colour)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1), wxBORDER_NONE, "popupEdge"), colour_(colour) {
        // With this style the toolkit does not erase the background, so the paint handler has to
        // cover the whole edge.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBackground(wxBrush(colour_));
            dc.Clear();
        });
    }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

private:
    wxColour colour_;
};

}  // namespace

PopupWindowBase::PopupWindowBase(wxWindow* parent)
    : wxPopupWindow(parent, wxBORDER_SIMPLE | wxPU_CONTAINS_CONTROLS), timer_(this) {
    Bind(wxEVT_TIMER, &PopupWindowBase::OnTimer, this, timer_.GetId());
    Bind(wxEVT_SET_FOCUS, &PopupWindowBase::OnSetFocus, this);
    Bind(wxEVT_SIZE, &PopupWindowBase::OnSize, this);
    timer_.StartOnce(timerMs);
}

PopupWindowBase::~PopupWindowBase() { timer_.Stop(); }

bool PopupWindowBase::Show(bool show) {
    if (show) KeepBorderOnTop();
    return wxPopupWindow::Show(show);
}

void PopupWindowBase::OnSize(wxSizeEvent& event) {
    PlaceBorder();
    // Lets the toolkit's own size handling run as well.
    event.Skip();
}

void PopupWindowBase::KeepBorderOnTop() {
    // The toolkit draws child windows in the order they were made: the edges go last. A popup
    // on GTK gets no border of its own, whatever its style asks for.
    std::vector<wxWindow*> inside;
    for (wxWindow* child : GetChildren())
        if (!child->IsTopLevel()) inside.push_back(child);
    // Compares the last four children with edges_. Before the first Show the edges are null and
    // match no child, and a child added later pushes them off the tail; both cases lead to new
    // edges.
    const bool onTop = inside.size() >= edges_.size() &&
                       std::equal(edges_.begin(), edges_.end(), inside.end() - std::ptrdiff_t(edges_.size()));
    if (onTop) return;
    const wxColour colour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    for (wxWindow*& edge : edges_) {
        if (edge) edge->Destroy();
        edge = new PopupEdge(this, colour);
    }
    PlaceBorder();
}

void PopupWindowBase::PlaceBorder() {
    // Size events can arrive before the first Show has made the edges.
    if (!edges_[0]) return;
    const wxSize size = GetClientSize();
    // At least 1, so that h - 1 and w - 1 never become negative positions.
    const int w = std::max(size.x, 1), h = std::max(size.y, 1);
    edges_[0]->SetSize(0, 0, w, 1);
    edges_[1]->SetSize(0, h - 1, w, 1);
    edges_[2]->SetSize(0, 0, 1, h);
    edges_[3]->SetSize(w - 1, 0, 1, h);
}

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
    // The queue takes ownership of the event, and the popup still exists when this returns.
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->QueueEvent(new wxCommandEvent(EVT_POPUP_CLOSE_REQUEST, id));
}

wxRect PopupWindowBase::GetHoverRect() const {
    const int margin = DipScale::fromDip(hoverMarginDip, this);
    return GetScreenRect().Inflate(margin, margin);
}

void PopupWindowBase::OnTimer(wxTimerEvent&) {
    if (!closeWhenMouseLeaves) return;
    // Renewed before the pointer test, so the request is repeated every tick while the pointer
    // stays outside and the popup lives.
    timer_.StartOnce(timerMs);
    if (GetHoverRect().Contains(wxGetMousePosition())) return;
    QueueCloseRequest(0);
}

void PopupWindowBase::OnSetFocus(wxFocusEvent& event) {
    if (!returnFocusToParent) {
        event.Skip();
        return;
    }
    // The event is not skipped here, and the test avoids setting a focus the parent already has.
    wxWindow* parent = GetParent();
    if (parent && wxWindow::FindFocus() != parent) parent->SetFocus();
}
