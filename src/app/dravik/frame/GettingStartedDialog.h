#pragma once
// The welcome window: a header picture, a picture on the left and four tiles that open pages of
// the help site, with a "Show at startup" box. Closing only hides it. Its ids equal frame command
// ids, so its handlers consume their events: they must not reach the main frame.

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/frame.h>

#include <string>

class CorvaneDravikFrame;
class wxCheckBox;
class wxStaticText;

// A small owner-drawn control showing a picture (or a label); a left click sends
// EVT_HOVER_CONTROL_CLICKED with the control's id.
class WxHoverControl : public wxControl {
public:
    WxHoverControl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                   const wxString& name);
    bool Init(wxWindowID id, const wxString& label, const unsigned char* normal, size_t normalSize,
              const unsigned char* hover, size_t hoverSize, const wxSize& size);
    bool IsHovering() const { return hover_; }

protected:
    wxSize DoGetBestSize() const override { return bestSize_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMotion(wxMouseEvent& event);
    void OnMouse(wxMouseEvent& event);

    bool hover_ = false;
    wxBitmap normalPicture_, hoverPicture_;
    wxSize bestSize_;
    wxString label_;
    wxFont font_;
    int leftMargin_ = 0, rightMargin_ = 0;

    wxDECLARE_EVENT_TABLE();
};

class GettingStartedDialog : public wxFrame {
public:
    explicit GettingStartedDialog(CorvaneDravikFrame* frame);

    void UpdateShowAtStartup();
    // The page of a tile id; any other id does nothing.
    void OpenLink(int id);
    static std::string LinkOf(int id);  // empty for other ids
    wxCheckBox* GetCheckBox() const { return check_; }

private:
    struct Tile {
        WxHoverControl* picture = nullptr;
        wxStaticText* title = nullptr;
        wxStaticText* description = nullptr;
    };
    void AddTile(Tile& tile, const wxFont& titleFont, const wxFont& descriptionFont, const wxBitmap& separator,
                 wxSizer* column, const unsigned char* icon, size_t iconSize, int id, const char* title,
                 const char* description);

    void OnTileClicked(wxCommandEvent& event);
    void OnTextClicked(wxMouseEvent& event);
    void OnTextMotion(wxMouseEvent& event);
    void OnTextLeave(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCheckBox(wxCommandEvent& event);

    CorvaneDravikFrame* frame_;
    wxCursor hand_{wxCURSOR_HAND};
    wxCursor arrow_{wxCURSOR_ARROW};
    Tile tiles_[4];
    wxCheckBox* check_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
