#pragma once
// A push button with a separate drop-down arrow: the main part raises a button command, the
// arrow opens the button's own menu below it. Each part can be enabled on its own.

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/menu.h>

class SplitButton : public wxControl {
public:
    // The position is not used: the control is created at the default position.
    SplitButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~SplitButton() override;

    bool Enable(bool enable = true) override;
    void EnableButtonPart(bool enable);
    void EnableMenuPart(bool enable);

    bool IsButtonPartEnabled() const { return buttonEnabled_; }
    bool IsMenuPartEnabled() const { return menuEnabled_; }
    int GetButtonState() const { return buttonState_; }
    int GetMenuState() const { return menuState_; }
    int GetArrowWidth() const { return arrowWidth_; }

    // The drop-down menu; its owner appends and removes the items.
    wxMenu* GetMenu() { return menu_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftButtonUp(wxMouseEvent& event);
    void OnLeftButtonDown(wxMouseEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnFocusLost(wxFocusEvent& event);
    void SetHoverStates();

    int buttonState_ = 0;
    int menuState_ = 0;
    bool enabled_ = true;
    bool buttonEnabled_ = true;
    bool menuEnabled_ = true;
    wxColour normalColour_;
    wxColour disabledColour_;
    int arrowWidth_ = 12;
    wxBitmap bitmap_;
    wxString label_;
    wxMenu* menu_ = nullptr;
};
