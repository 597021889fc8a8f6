/*
 * Builds the welcome window, whose four tiles each open a web page, and the clickable picture or
 * text control the tiles use. One table supplies both the look of a tile and its link, tied
 * together by the tile id. The picture and both texts of a tile carry that id, so a click on any
 * of them ends in OpenLink, which looks the id up again. The startup setting itself belongs to the
 * main frame: the check box is filled from it and writes back to it. Closing only hides the
 * window, so the same object can be shown again.
 */
#include "app/dravik/frame/GettingStartedDialog.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/controls/WxImageUtil.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/frame/DialogImages.h"
#include "app/dravik/shell/AppLinks.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cmath>

namespace {
const wxColour background(78, 77, 77);

// The icon is PNG data in memory and needs its size beside it. The path is only the part handed to
// AppLinks::documentationUrl, not a full address.
struct TileInfo {
    int id;
    const char* title;
    const char* description;
    const unsigned char* icon;
    size_t iconSize;
    const char* path;
};
// Ids must be unique, as LinkOf takes the first match. The count of four also appears in the
// constructor's loop and in its column of eight rows, so a new tile means changing those too.
const TileInfo tileInfo[4] = {
    {ID_TILE_DOCUMENTATION, "Documentation", "Use this option to view the documentation.", doc_png, doc_png_len,
     "/debugger.php?debugger=onlineHelp"},
    {ID_TILE_COMMUNITY_FORUM, "Community Forum", "Have a look into the community forum.", forum_png, forum_png_len,
     "/forum.php"},
    {ID_TILE_KEYBOARD_SHORTCUTS, "Keyboard Shortcuts", "Keyboard Shortcuts", keys_png, keys_png_len,
     "/debugger.php#shortcuts"},
    {ID_TILE_VIDEO_TUTORIALS, "Video Tutorials", "Learn essential modding skills with the video tutorials.", video_png,
     video_png_len, "/videoTutorials.php?debugger=onlineHelp"},
};
}  // namespace

// EVT_MOUSE_EVENTS covers motion as well. OnMotion is listed first and skips the event, so a
// movement passes through both handlers.
wxBEGIN_EVENT_TABLE(WxHoverControl, wxControl) EVT_PAINT(WxHoverControl::OnPaint)
    EVT_ERASE_BACKGROUND(WxHoverControl::OnEraseBackground) EVT_MOTION(WxHoverControl::OnMotion)
        EVT_MOUSE_EVENTS(WxHoverControl::OnMouse) wxEND_EVENT_TABLE()

            WxHoverControl::WxHoverControl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                           long style, const wxString& name)
    : wxControl(parent, id, position, size, style, wxDefaultValidator, name) {
    // wxAutoBufferedPaintDC requires this style, as the paint handler then draws the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

// Sets the control up in one of two modes: a non-empty label makes it a text control and the
// pictures are not loaded, while an empty label makes it a picture control. In picture mode it
// returns false unless both pictures could be loaded. The id given here replaces the one from the
// constructor.
bool WxHoverControl::Init(wxWindowID id, const wxString& label, const unsigned char* normal, size_t normalSize,
                          const unsigned char* hover, size_t hoverSize, const wxSize& size) {
    leftMargin_ = rightMargin_ = DipScale::fromDip(10, this);
    SetId(id);
    SetSize(size);
    bestSize_ = size;
    label_ = label;
    font_ = *wxNORMAL_FONT;
    if (label_.empty()) {
        const double scale = DipScale::factor(this);
        if (normal) normalPicture_ = WxImageUtil::bitmapFromPng(normal, normalSize, scale);
        if (hover) hoverPicture_ = WxImageUtil::bitmapFromPng(hover, hoverSize, scale);
    }
    SetCursor(wxCursor(wxCURSOR_HAND));
    return !label_.empty() || (normalPicture_.IsOk() && hoverPicture_.IsOk());
}

void WxHoverControl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The background strip is the welcome window's own colour.
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    if (!label_.empty()) {
        wxFont font = font_;
        const int available = std::max(0, bestSize_.x - leftMargin_ - rightMargin_);
        // The large starting width forces a first pass, so the text is measured at least once at
        // the normal size. The font then shrinks by a point at a time until the label fits or size
        // 2 has been tried. With 100 pixels available and widths of 120, 108 and 95 at sizes 9, 8
        // and 7, it is drawn at 7.
        wxCoord width = 10000, height = 0;
        for (int size = font.GetPointSize(); size > 1 && width > available; --size) {
            font.SetPointSize(size);
            dc.SetFont(font);
            dc.GetTextExtent(label_, &width, &height);
        }
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(label_, leftMargin_, GetClientSize().y / 2 - height / 2);
        return;
    }
    // Without a usable hover picture the normal one stays under the mouse.
    const wxBitmap& picture = hover_ && hoverPicture_.IsOk() ? hoverPicture_ : normalPicture_;
    if (picture.IsOk()) dc.DrawBitmap(picture, 0, 0, true);
}

// Any movement over the control turns the hover state on; OnMouse turns it off when the pointer
// leaves.
void WxHoverControl::OnMotion(wxMouseEvent& event) {
    hover_ = true;
    Refresh();
    event.Skip();
}

void WxHoverControl::OnMouse(wxMouseEvent& event) {
    if (event.LeftUp()) {
        // The click is sent as a command event because those travel up through the parents, which
        // is how it gets from a control inside a tile panel to the window's event table.
        wxCommandEvent clicked(EVT_HOVER_CONTROL_CLICKED, GetId());
        clicked.SetEventObject(this);
        GetEventHandler()->ProcessEvent(clicked);
    } else if (event.Leaving()) {
        hover_ = false;
        Refresh();
    }
    event.Skip();
}

// The entries accept any id, so the handlers themselves have to sort out ids that are not theirs.
wxBEGIN_EVENT_TABLE(GettingStartedDialog, wxFrame)
    EVT_COMMAND(wxID_ANY, EVT_HOVER_CONTROL_CLICKED, GettingStartedDialog::OnTileClicked)
        EVT_BUTTON(wxID_ANY, GettingStartedDialog::OnTileClicked) EVT_CLOSE(GettingStartedDialog::OnClose)
            EVT_CHECKBOX(wxID_ANY, GettingStartedDialog::OnCheckBox) wxEND_EVENT_TABLE()

                GettingStartedDialog::GettingStartedDialog(CorvaneDravikFrame* frame)
    : wxFrame(frame, wxID_ANY, "Welcome to Corvane Dravik", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxFRAME_FLOAT_ON_PARENT, "frame"),
      frame_(frame) {
    SetSize(DipScale::fromDip(wxSize(900, 620), this));
    SetBackgroundColour(background);
    const double f = DipScale::factor(this);
    wxBitmap header = WxImageUtil::bitmapFromPng(header_png, header_png_len, f);
    wxBitmap left = WxImageUtil::bitmapFromPng(left_png, left_png_len, f);
    wxBitmap separator = WxImageUtil::bitmapFromPng(separator_png, separator_png_len, f);

    auto* leftPicture =
        new wxStaticBitmap(this, wxID_STATIC, left, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    leftPicture->SetName("myLeftBit");

    const int normalPoints = wxNORMAL_FONT->GetPointSize();
    // One and a half times the normal size, rounded to whole points: 9 gives 13.5 and so 14.
    wxFont titleFont(wxFontInfo(static_cast<int>(std::lround(normalPoints * 1.5))).Family(wxFONTFAMILY_SWISS).Bold());
    wxFont descriptionFont(wxFontInfo(normalPoints).Family(wxFONTFAMILY_SWISS).Bold());

    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* headerPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    headerPanel->SetWindowStyle(0);
    main->Add(headerPanel, 0, wxALL, 0);
    auto* headerRow = new wxBoxSizer(wxHORIZONTAL);
    auto* headerPicture =
        new wxStaticBitmap(headerPanel, wxID_STATIC, header, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    headerPicture->SetName("headerImage");
    headerRow->Add(headerPicture, 0, wxALL | wxALIGN_CENTER, 0);
    headerPanel->SetSizer(headerRow);

    auto* body = new wxFlexGridSizer(1, 2, 0, 0);
    main->Add(body, 0, 0, 0);
    body->Add(leftPicture, 0, wxALL | wxALIGN_CENTER, 0);
    // Eight rows for four tiles, as AddTile puts a panel and a separator line into the column each
    // time.
    auto* column = new wxFlexGridSizer(8, 1, 0, 0);
    body->Add(column, 0, wxALL | wxALIGN_CENTER_VERTICAL, 0);
    for (int i = 0; i < 4; ++i)
        AddTile(tiles_[i], titleFont, descriptionFont, separator, column, tileInfo[i].icon, tileInfo[i].iconSize,
                tileInfo[i].id, tileInfo[i].title, tileInfo[i].description);

    auto* footer = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    footer->SetWindowStyle(0);
    main->Add(footer, 0, wxALL | wxEXPAND, 0);
    auto* footerRow = new wxBoxSizer(wxHORIZONTAL);
    // The box starts unchecked; UpdateShowAtStartup has to be called to bring in the frame's
    // setting.
    check_ = new wxCheckBox(footer, ID_SHOW_AT_STARTUP, "Show at startup", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "check");
    check_->SetForegroundColour(*wxWHITE);
    footerRow->Add(check_, 0, wxALL | wxALIGN_CENTER_VERTICAL, DipScale::fromDip(5, this));
    footer->SetSizer(footerRow);

    // Fitting replaces the size set at the start with the one the contents need. Centring comes
    // last because it depends on that final size.
    SetSizerAndFit(main);
    main->SetSizeHints(this);
    Centre(wxBOTH);
}

// Adds a panel with the picture on the left and two texts on the right, followed by a separator
// line. The windows belong to their wx parents, so the pointers kept in tile must not be deleted.
void GettingStartedDialog::AddTile(Tile& tile, const wxFont& titleFont, const wxFont& descriptionFont,
                                   const wxBitmap& separator, wxSizer* column, const unsigned char* icon,
                                   size_t iconSize, int id, const char* title, const char* description) {
    const int b = DipScale::fromDip(5, this);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    panel->SetWindowStyle(0);
    column->Add(panel, 0, wxALL | wxEXPAND, b);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    // With three numbers the first is the column count, unlike the four-number form used in the
    // constructor, where rows come first.
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    panelSizer->Add(grid, 0, wxALL, b);

    tile.picture =
        new WxHoverControl(panel, id, wxDefaultPosition, wxSize(80, 80), wxBORDER_NONE | 0x20, "WxHoverControl");
    // The empty label selects picture mode, and the same icon for both states means that hovering
    // does not change the picture.
    tile.picture->Init(id, "", icon, iconSize, icon, iconSize, wxSize(80, 80));
    grid->Add(tile.picture, 0, wxALL | wxALIGN_CENTER_VERTICAL, 0);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    grid->Add(texts, 0, wxALL | wxALIGN_CENTER, b);

    // The first pass makes the title and the second the description. Mouse events do not travel up
    // to the parent, so the handlers are bound on each text directly.
    for (int part = 0; part < 2; ++part) {
        auto* text = new wxStaticText(panel, id, part == 0 ? title : description, wxDefaultPosition, wxDefaultSize, 0,
                                      "staticText");
        text->Bind(wxEVT_LEFT_DOWN, &GettingStartedDialog::OnTextClicked, this);
        text->Bind(wxEVT_MOTION, &GettingStartedDialog::OnTextMotion, this);
        text->Bind(wxEVT_LEAVE_WINDOW, &GettingStartedDialog::OnTextLeave, this);
        text->SetForegroundColour(*wxWHITE);
        text->SetFont(part == 0 ? titleFont : descriptionFont);
        texts->Add(text, 0, wxALL, 0);
        (part == 0 ? tile.title : tile.description) = text;
    }
    panel->SetSizer(panelSizer);

    auto* line = new wxStaticBitmap(this, id, separator, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    line->SetName("mySeperator0");
    column->Add(line, 0, wxALL, 0);
}

// Returns an empty string for an id that is not a tile's; OpenLink relies on this to ignore such
// events.
std::string GettingStartedDialog::LinkOf(int id) {
    for (const TileInfo& info : tileInfo)
        if (info.id == id) return AppLinks::documentationUrl(info.path);
    return {};
}

void GettingStartedDialog::OpenLink(int id) {
    std::string url = LinkOf(id);
    if (!url.empty()) AppLinks::open(url);
}

void GettingStartedDialog::UpdateShowAtStartup() { check_->SetValue(frame_->GetShowGettingStarted()); }

void GettingStartedDialog::OnTileClicked(wxCommandEvent& event) { OpenLink(event.GetId()); }

void GettingStartedDialog::OnTextClicked(wxMouseEvent& event) {
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) OpenLink(window->GetId());
}

// The cursor is set on the whole window and not on the text, so OnTextLeave has to put the arrow
// back.
void GettingStartedDialog::OnTextMotion(wxMouseEvent&) { SetCursor(hand_); }

void GettingStartedDialog::OnTextLeave(wxMouseEvent&) { SetCursor(arrow_); }

// The event is not skipped, so the default handling, which would destroy the window, does not run.
void GettingStartedDialog::OnClose(wxCloseEvent&) { Hide(); }

void GettingStartedDialog::OnCheckBox(wxCommandEvent& event) {
    // The table sends every check box event here, so the id is compared before the setting is
    // written.
    if (event.GetId() == ID_SHOW_AT_STARTUP) frame_->SetShowGettingStarted(check_->GetValue());
}
