/*
 * Draws and runs a control made of two push-button faces, the right one arrowWidth_ pixels wide.
 * The mouse, focus and enable handlers set buttonState_ and menuState_ and ask for a repaint, and
 * OnPaint turns those states into native button faces. The x position of a click decides which
 * part is meant: releasing over the main part sends wxEVT_BUTTON, while pressing on the arrow
 * opens the menu at once.
 */
#include "app/dravik/controls/SplitButton.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>

SplitButton::SplitButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, const wxString& label, const wxPoint&,
                         const wxSize& size)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE | wxTAB_TRAVERSAL, wxDefaultValidator,
                "DropDownButton") {
    normalColour_ = GetForegroundColour();
    disabledColour_ = normalColour_.MakeDisabled(255);
    bitmap_ = bitmap;
    label_ = label;
    menu_ = new wxMenu();
    if (size == wxDefaultSize) {
        // A 50 pixel label with a 16 pixel bitmap gives 50 + 20 + 16 + 12 = 98.
        int width = GetTextExtent(label_).x + 20 + (bitmap_.IsOk() ? bitmap_.GetWidth() : 0) + arrowWidth_;
        wxSize best(width, wxButton::GetDefaultSize(parent).y);
        SetMinSize(best);
        SetSize(best);
    }
    Bind(wxEVT_PAINT, &SplitButton::OnPaint, this);
    Bind(wxEVT_LEFT_UP, &SplitButton::OnLeftButtonUp, this);
    Bind(wxEVT_LEFT_DOWN, &SplitButton::OnLeftButtonDown, this);
    Bind(wxEVT_KILL_FOCUS, &SplitButton::OnFocusLost, this);
    Bind(wxEVT_LEAVE_WINDOW, &SplitButton::OnMouseLeave, this);
    Bind(wxEVT_ENTER_WINDOW, &SplitButton::OnMouseEnter, this);
}

// PopupMenu does not take ownership, so the menu is freed here, and a pointer from GetMenu ends
// with the button.
SplitButton::~SplitButton() { delete menu_; }

void SplitButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxSize size = GetSize();
    int w = size.x, h = size.y, a = arrowWidth_;
    // At a width of 100 this face covers 0 to 90 and the arrow's face starts at 86; the arrow is
    // drawn later and covers the seam.
    wxRect buttonRect(0, 0, a == 0 ? w : w - a + 2, h);
    wxRendererNative& renderer = wxRendererNative::Get();
    renderer.DrawPushButton(this, dc, buttonRect, buttonState_);
    dc.SetTextForeground(enabled_ ? normalColour_ : disabledColour_);
    // Moved only after the face is drawn, to centre the text: height 30 and character height 14
    // put it at 8.
    buttonRect.y += (h - dc.GetCharHeight()) / 2;
    if (bitmap_.IsOk()) {
        if (enabled_ && buttonEnabled_)
            dc.DrawBitmap(bitmap_, 0, 0, true);
        else
            dc.DrawBitmap(wxBitmap(bitmap_.ConvertToImage().ConvertToDisabled(255)), 0, 0, true);
    }
    dc.DrawLabel(label_, buttonRect, wxALIGN_CENTER_HORIZONTAL);
    wxRect arrowRect(w - a - 2, 0, a, h);
    renderer.DrawPushButton(this, dc, arrowRect, menuState_);
    renderer.DrawDropArrow(this, dc, arrowRect, menuState_);
}

void SplitButton::OnLeftButtonDown(wxMouseEvent& event) {
    wxSize size = GetSize();
    if (event.GetX() < size.x - arrowWidth_) {
        if (buttonEnabled_) {
            buttonState_ = wxCONTROL_PRESSED;
            menuState_ = wxCONTROL_PRESSED;
            Refresh();
        }
    } else if (menuEnabled_) {
        buttonState_ = 0;
        menuState_ = wxCONTROL_PRESSED;
        Refresh();
        // Returns once the menu is closed, so the arrow stays pressed while it is open.
        PopupMenu(menu_, 0, size.y);
        menuState_ = 0;
        Refresh();
    }
    event.Skip();
}

void SplitButton::OnLeftButtonUp(wxMouseEvent& event) {
    if (buttonEnabled_) buttonState_ = 0;
    if (menuEnabled_) menuState_ = 0;
    Refresh();
    if (buttonEnabled_ && event.GetX() < GetSize().x - arrowWidth_) {
        // Deferred until the mouse event has been dealt with, so a click handler that opens a
        // dialog does not run inside it.
        CallAfter([this] {
            wxCommandEvent click(wxEVT_BUTTON, GetId());
            click.SetEventObject(this);
            GetEventHandler()->ProcessEvent(click);
        });
    }
    event.Skip();
}

void SplitButton::SetHoverStates() {
    // A part switched off is skipped and keeps its disabled look.
    if (buttonEnabled_) buttonState_ = wxCONTROL_CURRENT;
    if (menuEnabled_) menuState_ = wxCONTROL_CURRENT;
    Refresh();
}

void SplitButton::OnMouseEnter(wxMouseEvent& event) {
    SetHoverStates();
    event.Skip();
}

void SplitButton::OnFocusLost(wxFocusEvent& event) {
    SetHoverStates();
    event.Skip();
}

void SplitButton::OnMouseLeave(wxMouseEvent& event) {
    if (buttonEnabled_) buttonState_ = 0;
    if (menuEnabled_) menuState_ = 0;
    Refresh();
    event.Skip();
}

bool SplitButton::Enable(bool enable) {
    enabled_ = enable;
    wxControl::Enable(enable);
    // A part looks enabled only if both the whole control and the part itself are enabled.
    buttonState_ = enable && buttonEnabled_ ? 0 : int(wxCONTROL_DISABLED);
    menuState_ = enable && menuEnabled_ ? 0 : int(wxCONTROL_DISABLED);
    Refresh();
    return enable;
}

void SplitButton::EnableButtonPart(bool enable) {
    if (enable == buttonEnabled_) return;
    buttonEnabled_ = enable;
    buttonState_ = enabled_ && enable ? 0 : int(wxCONTROL_DISABLED);
    Refresh();
}

void SplitButton::EnableMenuPart(bool enable) {
    if (enable == menuEnabled_) return;
    menuEnabled_ = enable;
    menuState_ = enabled_ && enable ? 0 : int(wxCONTROL_DISABLED);
    Refresh();
}
