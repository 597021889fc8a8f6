#pragma once
// The base of every popup a source editor shows over its text (completion list, call tip, symbol
// information, generic text, variable inspector). Popups never close themselves: they ask their
// parent editor with EVT_POPUP_CLOSE_REQUEST (id 0: whatever popup is open; else the popup's own
// window id), and the editor destroys them. In hover mode a 500 ms timer asks for the close once
// the pointer has left the popup's rectangle grown by 40 DIP. The popup draws its own one-pixel
// border over its children: the GTK port creates popups without the border the style asks for.

#include <array>
#include <cstdint>

#include <wx/popupwin.h>
#include <wx/timer.h>

class PopupWindowBase : public wxPopupWindow {
public:
    enum Kind : uint32_t { VarInspector = 0, AutoComplete = 1, CallTip = 2, SymbolInfo = 3, GenericText = 4 };
    static constexpr int timerMs = 500;
    static constexpr int hoverMarginDip = 40;

    explicit PopupWindowBase(wxWindow* parent);
    ~PopupWindowBase() override;

    // Called by the editor with each key while a completion list or call tip is open. False: the
    // popup used the key. The default asks for the close at once (unless in hover mode) and
    // returns true; the editor may destroy the popup while that request is processed.
    virtual bool HandleKey(int32_t keyCode);

    // Also puts the border back over children made since the popup was last shown.
    bool Show(bool show = true) override;

    uint32_t kind = VarInspector;
    bool returnFocusToParent = true;
    bool closeWhenMouseLeaves = false;

    wxTimer& GetTimer() { return timer_; }
    // The rectangle (screen coordinates) inside which the pointer keeps a hover popup open.
    wxRect GetHoverRect() const;

protected:
    // Sends a close request with id 0 to the parent, processed before returning.
    void RequestCloseNow();
    // Queues a close request with the id to the parent, handled on a later turn of the loop.
    void QueueCloseRequest(int id = 0);

private:
    void OnTimer(wxTimerEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    // Makes the edges the last children (so they are drawn over the others) and places them.
    void KeepBorderOnTop();
    void PlaceBorder();

    wxTimer timer_;
    // The four edges of the border: one-pixel child windows in the border colour, kept over the
    // popup's other children (owned by the window hierarchy).
    std::array<wxWindow*, 4> edges_{};
};
