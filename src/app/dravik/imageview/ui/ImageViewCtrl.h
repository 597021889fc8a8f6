#pragma once
// The picture pane of the texture viewer: one file, the chosen mip level and slice decoded into a
// bottom-row-first RGBA8 display buffer, painted zoomed and scrolled over a checkerboard or a
// solid colour with each channel switchable. Left-drag scrolls, the wheel zooms, moving the
// mouse reports the texel under it.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/shell/DravikEvents.h"  // EVT_IMAGE_ZOOM_CHANGED, EVT_IMAGE_PIXEL_POSITION_CHANGED
#include "base/2d/ImageData.h"

class wxScrollBar;
class wxScrollEvent;

class ImageViewCtrl : public wxPanel {
public:
    ImageViewCtrl(const std::string& path, wxWindow* parent);
    ~ImageViewCtrl() override;

    void LoadFile();
    void SetMipLevel(int mip);
    void FitToWindow();
    // Offset of (slice, mip); leaves the display size at the level's size (the caller first sets
    // it to the level-0 size). -1 when that subresource is not in the data.
    int64_t GetSubresourceOffset();
    void DecodeDisplayImage(int64_t offset);
    void UpdateScrollbars();
    // Files dropped on the view go here (the owner passes them on as the editors do).
    void SetDropHandler(std::function<void(const wxArrayString&)> handler) { dropHandler_ = std::move(handler); }
    bool HasDrawingBuffer() const { return drawing_.IsOk(); }
    void ReleaseDisplayBuffer() { display_.clear(); }

    std::string path;
    ImageData image;
    std::vector<uint8_t>& display() { return display_; }
    int displayWidth = 0;
    int displayHeight = 0;
    int background = 0;
    wxScrollBar* horizontalBar = nullptr;
    wxScrollBar* verticalBar = nullptr;
    float zoom = 1.0f;
    int slice = 0;
    int mip = 0;
    bool showRed = true, showGreen = true, showBlue = true, showAlpha = true;
    bool bitPlaneMode = false;
    bool valid = false;
    std::string loadError;  // the reader's reason when the file did not load
    bool upright = false;
    int pixelX = 0, pixelY = 0;
    float pixelU = 0.0f, pixelV = 0.0f;
    uint8_t pixelRed = 0, pixelGreen = 0, pixelBlue = 0, pixelAlpha = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void sendToParent(wxEventType type);

    std::vector<uint8_t> display_;
    wxBitmap drawing_;  // its size is the painted area
    wxImage canvas_;
    bool dragging_ = false;
    wxPoint dragStartMouse_;
    int dragStartThumbs_[2] = {0, 0};
    std::function<void(const wxArrayString&)> dropHandler_;

    wxDECLARE_EVENT_TABLE();
};
