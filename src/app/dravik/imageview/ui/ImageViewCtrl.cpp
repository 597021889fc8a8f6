/*
 * Shows one subresource of an image file: it is decoded into an RGBA8 buffer, painted zoomed and
 * scrolled, and zoom or texel changes go to the parent window as events. The constructor loads the
 * file and decodes level 0; SetMipLevel later works out the new level's size and offset and
 * decodes again. OnSize recreates the drawing bitmap, and while there is none, painting, fitting
 * and scrollbar updates do nothing. The scrollbars hold the scroll position in zoomed pixels, so
 * code that changes the zoom or display size calls UpdateScrollbars before Refresh.
 */
#include "app/dravik/imageview/ui/ImageViewCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

#include "base/2d/ImageDisplay.h"

// The first entry sees every mouse event and lets all but the wheel pass on.
wxBEGIN_EVENT_TABLE(ImageViewCtrl, wxPanel) EVT_PAINT(ImageViewCtrl::OnPaint) EVT_MOUSE_EVENTS(ImageViewCtrl::OnMouse)
    EVT_LEFT_DOWN(ImageViewCtrl::OnLeftDown) EVT_LEFT_UP(ImageViewCtrl::OnLeftUp) EVT_MOTION(ImageViewCtrl::OnMotion)
        EVT_ERASE_BACKGROUND(ImageViewCtrl::OnEraseBackground) EVT_SIZE(ImageViewCtrl::OnSize)
            EVT_SCROLL(ImageViewCtrl::OnScroll) EVT_DROP_FILES(ImageViewCtrl::OnDropFiles) wxEND_EVENT_TABLE()

                ImageViewCtrl::ImageViewCtrl(const std::string& filePath, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      path(filePath) {
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    horizontalBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL,
                                    wxDefaultValidator, "scrollBar");
    verticalBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL, wxDefaultValidator,
                                  "scrollBar");
    // A disabled bar counts as scroll position 0 when painting and when locating texels.
    horizontalBar->Disable();
    verticalBar->Disable();
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The spacer stands where the picture goes: the picture is painted on the panel itself, and
    // the sizer only keeps the bars at the right and bottom edges.
    row->AddStretchSpacer(1);
    row->Add(verticalBar, 0, wxEXPAND);
    outer->Add(row, 1, wxEXPAND);
    outer->Add(horizontalBar, 0, wxEXPAND);
    SetSizer(outer);
    DragAcceptFiles(true);
    LoadFile();
    if (valid) DecodeDisplayImage(0);
}

// A window must not be destroyed while it holds the mouse capture, which would happen if it closed
// in the middle of a drag.
ImageViewCtrl::~ImageViewCtrl() {
    if (HasCapture()) ReleaseMouse();
}

// Decodes nothing; the caller does that afterwards. On failure the display size keeps its former
// values.
void ImageViewCtrl::LoadFile() {
    const ImageDisplay::Loaded loaded = ImageDisplay::load(path, image);
    valid = loaded.valid;
    loadError = loaded.error;
    upright = loaded.upright;
    bitPlaneMode = loaded.bitPlanes;
    if (valid) {
        displayWidth = int(image.width);
        displayHeight = int(image.height);
    }
}

int64_t ImageViewCtrl::GetSubresourceOffset() {
    // The display size is both input and output here. Negative values become 0 first, since a cast
    // of -1 to unsigned would give a huge number.
    uint32_t width = uint32_t(std::max(displayWidth, 0)), height = uint32_t(std::max(displayHeight, 0));
    uint64_t offset = 0;
    const bool inside = ImageDisplay::subresourceOffset(image, uint32_t(std::max(slice, 0)), uint32_t(std::max(mip, 0)),
                                                        width, height, offset);
    displayWidth = int(width);
    displayHeight = int(height);
    return inside ? int64_t(offset) : -1;
}

void ImageViewCtrl::DecodeDisplayImage(int64_t offset) {
    // With a size of zero the buffer stays empty, which OnPaint and OnMotion take as having no
    // texels.
    display_.clear();
    if (displayWidth <= 0 || displayHeight <= 0) return;
    if (offset < 0) {
        // The subresource is not in the data: show it empty rather than read past the data.
        display_.assign(size_t(displayWidth) * size_t(displayHeight) * 4, 0);
        return;
    }
    ImageDisplay::decode(image, uint64_t(offset), uint32_t(displayWidth), uint32_t(displayHeight), upright, display_);
}

void ImageViewCtrl::SetMipLevel(int level) {
    if (!valid || !(level == 0 || (level > 0 && uint32_t(level) <= image.lastMip))) return;
    const int old = mip;
    mip = level;
    // GetSubresourceOffset starts from the level-0 size, so the size left by the previous level
    // must be replaced before the call.
    displayWidth = int(image.width);
    displayHeight = int(image.height);
    DecodeDisplayImage(GetSubresourceOffset());
    // Keeps the picture about as large on screen: going from level 0 to 2, 256 texels at zoom 1
    // become 64 texels at zoom 4.
    zoom *= std::pow(2.0f, float(level - old));
    if (HasDrawingBuffer()) {
        UpdateScrollbars();
        Refresh();
    }
    sendToParent(EVT_IMAGE_ZOOM_CHANGED);
}

void ImageViewCtrl::FitToWindow() {
    // Nothing to fit for an image without texels (no division by zero).
    if (!HasDrawingBuffer() || !valid || displayWidth <= 0 || displayHeight <= 0) return;
    // The smaller ratio makes both sides fit: a 400x200 picture in an 800x600 area gives 2 and 3,
    // so the zoom is 2. No zoom event is sent from here.
    zoom =
        std::min(float(drawing_.GetHeight()) / float(displayHeight), float(drawing_.GetWidth()) / float(displayWidth));
    UpdateScrollbars();
    Refresh();
}

void ImageViewCtrl::UpdateScrollbars() {
    if (!HasDrawingBuffer()) return;
    auto update = [](wxScrollBar* bar, int extent, int client) {
        if (client < extent) {
            bar->Enable();
            const int current = bar->GetThumbPosition();
            // Pulls the position back when the view would run past the end: with extent 1000,
            // client 400 and position 700, it becomes 600.
            const int position = extent < client + current ? extent - client : current;
            bar->SetScrollbar(position, client, extent, client - 1);
        } else {
            // The thumb position is not reset, so code that reads it checks IsEnabled first.
            bar->Disable();
        }
    };
    update(horizontalBar, int(float(displayWidth) * zoom), drawing_.GetWidth());
    update(verticalBar, int(float(displayHeight) * zoom), drawing_.GetHeight());
}

void ImageViewCtrl::OnPaint(wxPaintEvent&) {
    // Created before the early return because a paint handler must always create a paint DC;
    // otherwise the area stays invalid on Windows and paint events keep coming.
    wxAutoBufferedPaintDC dc(this);
    if (!HasDrawingBuffer()) return;
    const int width = drawing_.GetWidth(), height = drawing_.GetHeight();
    uint8_t colourA[3], colourB[3];
    // The solid backgrounds use the same colour for both squares of the checkerboard, so the loop
    // below needs no special case.
    if (background == 0) {
        std::fill(colourA, colourA + 3, 150);
        std::fill(colourB, colourB + 3, 200);
    } else if (background == 1) {
        colourA[0] = colourB[0] = 255, colourA[1] = colourB[1] = 0, colourA[2] = colourB[2] = 255;
    } else {
        std::fill(colourA, colourA + 3, 0);
        std::fill(colourB, colourB + 3, 0);
    }
    const int h = horizontalBar->IsEnabled() ? horizontalBar->GetThumbPosition() : 0;
    const int v = verticalBar->IsEnabled() ? verticalBar->GetThumbPosition() : 0;
    const float inverse = 1.0f / zoom;
    // Guards the texel index below: the buffer can be released and the display size changed from
    // outside through public members.
    const bool haveTexels =
        valid && !display_.empty() &&
        display_.size() >= size_t(std::max(displayWidth, 0)) * size_t(std::max(displayHeight, 0)) * 4;
    // Every pixel of the painted area is computed into one image, then drawn in one piece.
    if (canvas_.GetWidth() != width || canvas_.GetHeight() != height) canvas_.Create(width, height, false);
    unsigned char* pixels = canvas_.GetData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The squares are 50 pixels wide and fixed to the window, so they do not move with
            // scrolling.
            const uint8_t* back = ((x / 50 + y / 50) & 1) ? colourB : colourA;
            const int sx = x + h, sy = y + v;
            uint8_t out[3] = {back[0], back[1], back[2]};
            if (haveTexels && float(sx) < float(displayWidth) * zoom && float(sy) < float(displayHeight) * zoom) {
                const int column = int(float(sx) * inverse);
                // The buffer's first row is the bottom one: at zoom 1 and height 256, the top
                // screen line reads row 255.
                const int row = displayHeight - int(float(sy) * inverse) - 1;
                if (column >= 0 && column < displayWidth && row >= 0 && row < displayHeight) {
                    const uint8_t* texel = &display_[(size_t(row) * size_t(displayWidth) + size_t(column)) * 4];
                    // Alpha shown alone appears as grey levels instead of blending with nothing.
                    if (showAlpha && !showRed && !showGreen && !showBlue) {
                        out[0] = out[1] = out[2] = texel[3];
                    } else {
                        const float a = showAlpha ? float(texel[3]) * (1.0f / 255.0f) : 1.0f;
                        const bool shown[3] = {showRed, showGreen, showBlue};
                        for (int c = 0; c < 3; ++c) {
                            // A hidden channel becomes 0, not the background. Example: texel 200
                            // with alpha 128 over background 100 gives 150.
                            out[c] = shown[c] ? uint8_t(int(float(texel[c]) * a + (1.0f - a) * float(back[c]))) : 0;
                        }
                    }
                }
            }
            unsigned char* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
            p[0] = out[0], p[1] = out[1], p[2] = out[2];
        }
    }
    dc.DrawBitmap(wxBitmap(canvas_), 0, 0);
}

void ImageViewCtrl::OnMouse(wxMouseEvent& event) {
    const int rotation = event.GetWheelRotation();
    if (event.GetEventType() != wxEVT_MOUSEWHEEL || rotation == 0) {
        event.Skip();
        return;
    }
    // The step depends only on the wheel's direction. One step in and one out leave 0.9975 of the
    // former zoom.
    zoom *= rotation < 0 ? 0.95f : 1.05f;
    if (HasDrawingBuffer()) {
        UpdateScrollbars();
        Refresh();
    }
    sendToParent(EVT_IMAGE_ZOOM_CHANGED);
}

void ImageViewCtrl::OnLeftDown(wxMouseEvent& event) {
    if (dragging_) return;
    CaptureMouse();
    dragging_ = true;
    // The drag is measured from this fixed start, in screen coordinates, rather than from the
    // previous event, so clamping and rounding do not add up.
    dragStartMouse_ = ClientToScreen(event.GetPosition());
    dragStartThumbs_[0] = horizontalBar->GetThumbPosition();
    dragStartThumbs_[1] = verticalBar->GetThumbPosition();
}

void ImageViewCtrl::OnLeftUp(wxMouseEvent&) {
    if (!dragging_) return;
    dragging_ = false;
    // ReleaseMouse may only be called while the window has the capture.
    if (HasCapture()) ReleaseMouse();
}

void ImageViewCtrl::OnMotion(wxMouseEvent& event) {
    if (dragging_) {
        const wxPoint mouse = ClientToScreen(event.GetPosition());
        auto place = [this](wxScrollBar* bar, int start, int delta, int extent, int buffer) {
            if (!bar->IsEnabled()) return;
            // The delta is start minus current mouse, so the picture follows the hand: moving 40
            // pixels left from position 100 gives 140, limited to extent minus buffer.
            int position = buffer > extent ? 0 : std::clamp(start + delta, 0, std::max(0, extent - buffer));
            bar->SetThumbPosition(position);
        };
        if (HasDrawingBuffer()) {
            place(horizontalBar, dragStartThumbs_[0], dragStartMouse_.x - mouse.x, int(float(displayWidth) * zoom),
                  drawing_.GetWidth());
            place(verticalBar, dragStartThumbs_[1], dragStartMouse_.y - mouse.y, int(float(displayHeight) * zoom),
                  drawing_.GetHeight());
        }
        // Setting the thumb from code raises no scroll event, so the repaint has to be requested
        // here.
        if (horizontalBar->IsEnabled() || verticalBar->IsEnabled()) Refresh();
        return;
    }
    if (!valid || display_.empty()) return;
    const double inverse = double(1.0f / zoom);
    const int h = horizontalBar->IsEnabled() ? horizontalBar->GetThumbPosition() : 0;
    const int v = verticalBar->IsEnabled() ? verticalBar->GetThumbPosition() : 0;
    const int ix = int(double(h + event.GetX()) * inverse);
    const int iy = int(double(v + event.GetY()) * inverse);
    const int row = displayHeight - iy - 1;
    // Outside the picture the last reported texel stays in the fields and no event is sent.
    if (ix < 0 || row < 0 || ix >= displayWidth || row >= displayHeight) return;
    pixelX = ix;
    // pixelY counts from the top but pixelV from the bottom: in a picture 256 high, the top line
    // has pixelY 0 and pixelV 255/256.
    pixelY = iy;
    pixelU = float(ix) / float(displayWidth);
    pixelV = float(row) / float(displayHeight);
    const uint8_t* texel = &display_[(size_t(row) * size_t(displayWidth) + size_t(ix)) * 4];
    pixelRed = texel[0], pixelGreen = texel[1], pixelBlue = texel[2], pixelAlpha = texel[3];
    sendToParent(EVT_IMAGE_PIXEL_POSITION_CHANGED);
}

void ImageViewCtrl::OnSize(wxSizeEvent& event) {
    // Dropped first, so that a window too small for any picture area is left without a bitmap.
    drawing_ = wxBitmap();
    const wxSize client = GetClientSize();
    if (client.x >= 1 && client.y >= 1) {
        const int width = client.x - verticalBar->GetSize().x, height = client.y - horizontalBar->GetSize().y;
        if (width >= 1 && height >= 1) {
            drawing_.Create(width, height, 32);
            UpdateScrollbars();
        }
    }
    Refresh();
    // Skipped so that the default size handling still lays out the scrollbars.
    event.Skip();
}

void ImageViewCtrl::OnScroll(wxScrollEvent& event) {
    // The bars already hold the new position, which OnPaint reads.
    Refresh();
    event.Skip();
}

void ImageViewCtrl::OnDropFiles(wxDropFilesEvent& event) {
    if (!dropHandler_) return;
    wxArrayString files;
    // The file array belongs to the event, so the names are copied for the handler.
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    dropHandler_(files);
}

// The event carries only its type and sender; a receiver reads the values from the public fields.
// ProcessEvent runs the handlers before returning, so those fields must be set before this call.
void ImageViewCtrl::sendToParent(wxEventType type) {
    if (!GetParent()) return;
    wxCommandEvent event(type, 0);
    event.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(event);
}
