/*
 * Shows a picture file in a splitter page, with an info column on the left and the picture view on
 * the right. The constructor builds the controls around an empty view, then LoadFile puts a view
 * for the real file in its place and fills the lists from its image. After that view_ holds the
 * shared state: handlers write zoom, level, slice, channels and background into it, ask it to
 * repaint, and copy its values back into the labels. The entries of the variant and zoom lists are
 * matched by index to variants_ and zoomSteps_, so each pair must be filled in the same order.
 */
#include "app/dravik/imageview/ui/ImageExplorerCtrl.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/scrolbar.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cstdio>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/shell/DipScale.h"
#include "base/2d/ImageDisplay.h"
#include "base/2d/ImageFile.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/io/FileLoaderRegistry.h"

namespace {

// The name tables are indexed directly by the number stored in the image, so the order of entries
// is part of their meaning. Compression 2 shows GDEFLATE, while 5 lies past the end and shows as
// 5.
const char* const compressionNames[] = {"NONE", "ZLIB", "GDEFLATE", "BCPACK", "BCPACK_ZLIB"};
const char* const swizzleNames[] = {"NONE", "XBOX_SERIES"};
const char* const alignmentNames[] = {"NONE", "16B"};
// Position is the format number, counted from 0, so 7 shows BC1. A name put in the middle would
// shift all names after it.
const char* const formatNames[] = {"UNKNOWN",
                                   "R",
                                   "RG",
                                   "RGB",
                                   "BGR",
                                   "RGBA",
                                   "BGRA",
                                   "BC1",
                                   "BC2",
                                   "BC3",
                                   "BC4",
                                   "BC4S",
                                   "BC5",
                                   "BC5S",
                                   "BC6",
                                   "BC6S",
                                   "BC7",
                                   "PVRTC1_2BPP_RGB",
                                   "PVRTC1_2BPP_RGBA",
                                   "PVRTC1_4BPP_RGB",
                                   "PVRTC1_4BPP_RGBA",
                                   "EAC_R",
                                   "EAC_R_S",
                                   "EAC_RG",
                                   "EAC_RG_S",
                                   "ETC2_RGB",
                                   "ETC2_RGBA",
                                   "R5G6B5",
                                   "R4G4B4A4",
                                   "R5G5B5A1",
                                   "R11G11B10",
                                   "ASTC4x4",
                                   "ASTC5x4",
                                   "ASTC5x5",
                                   "ASTC6x5",
                                   "ASTC6x6",
                                   "ASTC8x6",
                                   "ASTC10x5",
                                   "ASTC10x6",
                                   "ASTC8x8",
                                   "ASTC10x8",
                                   "ASTC10x10",
                                   "ASTC12x10",
                                   "ASTC12x12"};

// A value inside its name table shows its name; any other value its number.
template <size_t N>
wxString nameOf(const char* const (&names)[N], uint32_t value) {
    // N is deduced from the array, so the bound follows the table when names are added.
    return value < N ? wxString(names[value]) : wxString::Format("%u", value);
}

// Label i stands beside values_[i]. UpdateImageInfo fills 0 to 9 and LoadFile fills 10, the file
// size, so a change of order here must be repeated in both.
const char* const labels[11] = {"Width",          "Height",      "Depth",    "Array Size",
                                "Pixel Format",   "Num Mipmaps", "Channels", "Compression Type",
                                "Swizzling Mode", "Alignment",   "File size"};

}  // namespace

// The button and combo box entries take any id, so their handlers choose by id and skip those they
// do not know. The two image events are matched on id 0, which the view must use when sending
// them.
wxBEGIN_EVENT_TABLE(ImageExplorerCtrl, wxSplitterWindow) EVT_TOGGLEBUTTON(wxID_ANY, ImageExplorerCtrl::OnToggleButton)
    EVT_BUTTON(wxID_ANY, ImageExplorerCtrl::OnButton) EVT_COMBOBOX(wxID_ANY, ImageExplorerCtrl::OnComboBox)
        EVT_COMMAND(0, EVT_IMAGE_ZOOM_CHANGED, ImageExplorerCtrl::OnZoomChanged)
            EVT_COMMAND(0, EVT_IMAGE_PIXEL_POSITION_CHANGED, ImageExplorerCtrl::OnPixelPositionChanged)
                EVT_SPLITTER_SASH_POS_CHANGING(ID_IMAGE_SPLITTER, ImageExplorerCtrl::OnSashChanging)
                    EVT_SPLITTER_DCLICK(ID_IMAGE_SPLITTER, ImageExplorerCtrl::OnSashDoubleClick)
                        EVT_DROP_FILES(ImageExplorerCtrl::OnDropFiles) wxEND_EVENT_TABLE()

                        ImageExplorerCtrl::ImageExplorerCtrl(const std::string& path, wxWindow* parent)
    : wxSplitterWindow(parent, ID_IMAGE_SPLITTER, wxDefaultPosition, wxDefaultSize, wxSP_3D, "splitter") {
    // Filled before CreateControls, which copies the labels into the zoom list. OnComboBox later
    // uses the list index to find the factor here.
    zoomSteps_ = {{"10%", 0.1f},  {"25%", 0.25f}, {"50%", 0.5f}, {"75%", 0.75f},
                  {"100%", 1.0f}, {"200%", 2.0f}, {"400%", 4.0f}};
    // Both panes stay: a sash dragged to an edge stops at this size instead of unsplitting.
    SetMinimumPaneSize(DipScale::fromDip(40, parent));
    DragAcceptFiles(true);
    // The controls must exist before LoadFile, which writes to the lists and labels and swaps the
    // view made here for a new one.
    CreateControls();
    LoadFile(path);
}

void ImageExplorerCtrl::CreateControls() {
    // The info column scrolls when the page is too small to show all of it.
    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL,
                                          "panel");
    // A scrolled window does not scroll until it has a scroll rate, so this is needed for the
    // scroll bars to work.
    scrolled->SetScrollRate(DipScale::fromDip(10, this), DipScale::fromDip(10, this));
    panel_ = scrolled;
    // Files dropped on the info column go where drops on the picture go; a drop event does not
    // travel up to the page by itself.
    panel_->DragAcceptFiles(true);
    panel_->Bind(wxEVT_DROP_FILES, &ImageExplorerCtrl::OnDropFiles, this);
    // GTK knows a control's final size for its content only once it is shown with its style.
    panel_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skip leaves the window's own size handling in place, and CallAfter refits once that is
        // done. Passing true matters: a fit that moves the sash causes another size event, and
        // without the early return each resize would also undo a column the user has narrowed.
        event.Skip();
        CallAfter([this] { FitInfoColumn(true); });
    });
    auto dip = [this](int w, int h) { return DipScale::fromDip(wxSize(w, h), this); };
    auto text = [this](const wxString& label) {
        return new wxStaticText(panel_, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    };
    // The given sizes are the least a control gets; the toolkit's own size for its content wins
    // where it is larger (GTK draws nothing inside a button or combo box made smaller than that).
    auto combo = [&](int id, const wxString& value, int w, long style) {
        auto* box = new wxComboBox(panel_, id, value, wxDefaultPosition, wxDefaultSize, 0, nullptr, style,
                                   wxDefaultValidator, "comboBox");
        // Controls recorded in sized_ get their minimum size from FitInfoColumn. Plain buttons and
        // texts are not recorded and keep the toolkit's size.
        sized_.push_back({box, dip(w, 25)});
        return box;
    };
    auto toggle = [&](int id, const wxString& label, int w, int h) {
        auto* button = new wxToggleButton(panel_, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                          wxDefaultValidator, "check");
        sized_.push_back({button, dip(w, h)});
        return button;
    };
    auto button = [&](int id, const wxString& label) {
        return new wxButton(panel_, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    };
    // Ids and labels share one order, red, green, blue, alpha. LoadFile relies on it when it
    // enables channels_ by index.
    const int channelIds[4] = {ID_IMAGE_SHOW_RED, ID_IMAGE_SHOW_GREEN, ID_IMAGE_SHOW_BLUE, ID_IMAGE_SHOW_ALPHA};
    const char* channelLabels[4] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) channels_[i] = toggle(channelIds[i], channelLabels[i], 20, 20);
    checker_ = toggle(ID_IMAGE_BACKGROUND_CHECKER, "Checker", 50, 25);
    color_ = toggle(ID_IMAGE_BACKGROUND_COLOR, "Color", 50, 25);
    wxButton* reset = button(ID_IMAGE_ZOOM_RESET, "Reset");
    wxButton* fit = button(ID_IMAGE_ZOOM_FIT, "Fit");
    wxButton* exportButton = button(ID_IMAGE_EXPORT, "Export");
    mipList_ = combo(ID_IMAGE_MIP_LIST, "0", 100, wxCB_READONLY);
    sliceList_ = combo(ID_IMAGE_SLICE_LIST, "0", 50, wxCB_READONLY);
    // The only combo box here without the read-only style, because UpdateZoomText writes values
    // such as 37.50% that are not among its entries.
    zoomList_ = combo(ID_IMAGE_ZOOM_LIST, "100%", 80, 0);
    for (const ZoomStep& step : zoomSteps_) zoomList_->Append(step.label);
    zoomList_->SetValue("100%");
    variantList_ = combo(ID_IMAGE_VARIANT_LIST, "0", 125, wxCB_READONLY);

    // The grid has two columns and fills them in the order of the Add calls, a label and then its
    // control. One call too many or too few would move everything after it to the wrong column.
    auto* grid = new wxFlexGridSizer(2, 3, 3);
    grid->AddGrowableCol(1);
    grid->Add(text("Image"));
    grid->Add(variantList_);
    for (int i = 0; i < 11; ++i) {
        grid->Add(text(labels[i]));
        values_[i] = text("");
        grid->Add(values_[i]);
    }
    grid->Add(text("Mipmap"));
    grid->Add(mipList_);
    grid->Add(text("Slice"));
    grid->Add(sliceList_);
    grid->Add(text("Channels"));
    auto* channelRow = new wxBoxSizer(wxHORIZONTAL);
    for (wxToggleButton* b : channels_) channelRow->Add(b);
    grid->Add(channelRow);
    grid->Add(text("Background"));
    auto* backgroundRow = new wxBoxSizer(wxHORIZONTAL);
    backgroundRow->Add(checker_);
    backgroundRow->Add(color_);
    grid->Add(backgroundRow);
    grid->Add(text("Zoom"));
    grid->Add(reset);
    const int spacer = DipScale::fromDip(10, this);
    // The spacer takes up the label column, so the Fit button lands below Reset. The spacers
    // further down do the same for rows without a label.
    grid->AddSpacer(spacer);
    grid->Add(fit);
    grid->AddSpacer(spacer);
    grid->Add(zoomList_);
    grid->Add(text("Pixel"));
    pixelTexts_[0] = text("X:0 Y:0");
    grid->Add(pixelTexts_[0]);
    grid->AddSpacer(spacer);
    pixelTexts_[1] = text("U:0 V:0");
    grid->Add(pixelTexts_[1]);
    grid->AddSpacer(spacer);
    pixelTexts_[2] = text("R:0 G:0 B:0 A:0");
    grid->Add(pixelTexts_[2]);
    grid->AddSpacer(spacer);
    swatch_ =
        new wxStaticBitmap(panel_, wxID_ANY, wxBitmap(40, 22), wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    grid->Add(swatch_);
    grid->AddSpacer(spacer);
    grid->Add(exportButton);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid);
    // Why the file shows nothing, in the reader's words; hidden while the file loads.
    loadError_ = new wxStaticText(panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "loadError");
    loadError_->SetForegroundColour(*wxRED);
    loadError_->Hide();
    column->AddSpacer(DipScale::fromDip(10, this));
    column->Add(loadError_, 0, wxEXPAND);
    column->AddSpacer(DipScale::fromDip(20, this));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 1, wxALL, DipScale::fromDip(10, this));
    panel_->SetSizer(outer);
    // The texel readout keeps the width of its widest texts, so moving the mouse never reflows it.
    const char* widest[3] = {"X:00000 Y:00000", "U:0.0000 V:0.0000", "R:255 G:255 B:255 A:255"};
    // The samples are the longest texts expected from UpdatePixelInfo; if its format strings
    // change, these must change with them.
    for (int i = 0; i < 3; ++i) pixelTexts_[i]->SetMinSize(pixelTexts_[i]->GetTextExtent(widest[i]));
    // An empty path gives a placeholder, because the splitter needs a second window now and
    // LoadFile needs an old view to replace.
    view_ = new ImageViewCtrl(std::string(), this);
    SplitVertically(panel_, view_, DipScale::fromDip(210, this));
    FitInfoColumn();
}

// Gives each recorded control the larger of its natural size and its least size, lays the column
// out again and widens it if the content needs more room. With the argument true it stops early
// when no minimum has changed.
void ImageExplorerCtrl::FitInfoColumn(bool onlyWhenControlsChanged) {
    bool changed = false;
    for (const SizedControl& control : sized_) {
        const wxSize before = control.window->GetMinSize();
        // The last minimum is cleared and the cached best size dropped, so the control is measured
        // afresh for its present content and style.
        control.window->SetMinSize(wxDefaultSize);
        control.window->InvalidateBestSize();
        wxSize best = control.window->GetBestSize();
        if (control.window == zoomList_) {
            // The zoom text is rewritten with values wider than any of its steps.
            best.x += std::max(0, zoomList_->GetTextExtent("00000.00%").x - zoomList_->GetTextExtent("100%").x);
        }
        // Width and height are chosen separately: a natural size of 40 by 28 against a least size
        // of 100 by 25 gives 100 by 28.
        const wxSize after(std::max(best.x, control.least.x), std::max(best.y, control.least.y));
        control.window->SetMinSize(after);
        changed = changed || after != before;
    }
    if (onlyWhenControlsChanged && !changed) return;
    panel_->Layout();
    // Recomputes the scrollable area from the sizer, so the scroll bars match the new layout. The
    // cast holds because CreateControls makes panel_ a wxScrolledWindow.
    static_cast<wxScrolledWindow*>(panel_)->FitInside();
    // The sash stands where the whole column fits beside a vertical scroll bar, never left of
    // the initial 210 pixels; a column the user widened stays as wide.
    const int needed = panel_->GetSizer()->GetMinSize().x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, panel_);
    const int wanted = std::max(needed, DipScale::fromDip(210, this));
    // The sash only ever moves to the right here. If the column needs 246 pixels, a sash at 210
    // goes to 246 and one at 300 stays.
    if (IsSplit() && GetSashPosition() < wanted) SetSashPosition(wanted);
}

// The handler is kept as well as passed on, because LoadFile creates a new view and has to give it
// the same handler.
void ImageExplorerCtrl::SetDropHandler(std::function<void(const wxArrayString&)> handler) {
    dropHandler_ = std::move(handler);
    view_->SetDropHandler(dropHandler_);
}

// Serves drops on the page and on the info column. The names are copied into an array of their
// own, and without a handler the drop does nothing.
void ImageExplorerCtrl::OnDropFiles(wxDropFilesEvent& event) {
    if (!dropHandler_) return;
    wxArrayString files;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    dropHandler_(files);
}

// The comparisons are strict and MB is the largest unit: 1024 gives 1024.00 B, 1536 gives 1.50 KB,
// and three gibibytes give 3072.00 MB.
std::string ImageExplorerCtrl::FormatFileSize(int64_t bytes) {
    double size = double(bytes);
    const char* unit = "B";
    if (size > 1024) {
        size /= 1024;
        unit = "KB";
        if (size > 1024) {
            size /= 1024;
            unit = "MB";
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", size, unit);
    return text;
}

// Looks for files with the same base name and shows the first that exists, in the order .dxt,
// .dds, .png. Opening wood.png beside a wood.dds, with no wood.dxt, therefore shows wood.dds.
void ImageExplorerCtrl::LoadFile(const std::string& path) {
    path_ = path;
    std::string base;
    PathUtil::removeExtension(path, base);
    variants_.clear();
    // In these three entries the path field holds only an extension; the entries put into
    // variants_ hold the full path. Kind 0 marks the source picture, for which OnComboBox turns
    // the mipmap and slice lists off.
    const TextureVariant candidates[3] = {
        {".dxt", 3, "compressed (.dxt)"}, {".dds", 1, "compressed (.dds)"}, {".png", 0, "source (.png)"}};
    for (const TextureVariant& candidate : candidates) {
        const std::string variantPath = base + candidate.path;
        if (FileLoaderRegistry::instance().exists(variantPath.c_str())) {
            variants_.push_back({variantPath, candidate.kind, candidate.label});
        }
    }
    variantList_->Clear();
    for (const TextureVariant& variant : variants_) variantList_->Append(variant.label);
    ImageViewCtrl* fresh = nullptr;
    if (!variants_.empty()) {
        fresh = new ImageViewCtrl(variants_[0].path, this);
        variantList_->SetSelection(0);
    } else {
        // None of the three exists, so the given path is loaded directly and there is nothing to
        // choose from.
        variantList_->Disable();
        fresh = new ImageViewCtrl(path, this);
    }
    // ReplaceWindow swaps the pane but does not delete the old window, so it is destroyed
    // separately, before view_ is pointed at the new one.
    ReplaceWindow(view_, fresh);
    view_->Destroy();
    view_ = fresh;
    if (dropHandler_) view_->SetDropHandler(dropHandler_);
    UpdateImageInfo();
    ShowLoadError();
    values_[10]->SetLabel(FormatFileSize(FileUtil::getFileSize(path)));
    const ImageData& image = view_->image;
    mipList_->Clear();
    // lastMip is inclusive, so 0 still gives one entry. Each level halves the size but never below
    // 1: level 7 of a 256 by 64 image reads 7 - 2x1. The limit of 32 also keeps the shift within
    // the width of a 32-bit number.
    for (uint32_t i = 0; i <= image.lastMip && i < 32; ++i) {
        mipList_->Append(wxString::Format("%d - %dx%d", int(i), int(std::max(1u, image.width >> i)),
                                          int(std::max(1u, image.height >> i))));
    }
    mipList_->SetSelection(0);
    sliceList_->Clear();
    // At least one slice is listed, so selecting entry 0 below is valid even when the count is 0.
    // The loop caps the list at 4096 entries.
    const uint32_t slices = std::max(1u, ImageDisplay::sliceCount(image));
    for (uint32_t i = 0; i < slices && i < 4096; ++i) sliceList_->Append(wxString::Format("%d", int(i)));
    sliceList_->SetSelection(0);
    channels_[0]->SetValue(true);
    for (int i = 1; i < 4; ++i) {
        // One channel leaves only R available, three leave R, G and B, and any other count enables
        // all four. R itself is switched on above in every case.
        const bool available = image.channels == 1 ? false : image.channels == 3 ? i < 3 : true;
        channels_[i]->Enable(available);
        channels_[i]->SetValue(available);
    }
    checker_->SetValue(true);
    color_->SetValue(false);
    FitInfoColumn();
    // Comes after FitInfoColumn, which can move the sash and so change the room the view has. The
    // zoom text is written last because fitting changes the zoom.
    view_->FitToWindow();
    UpdateZoomText();
}

// Shows the message only if the view is invalid and also gives a reason; otherwise the text is
// emptied and hidden.
void ImageExplorerCtrl::ShowLoadError() {
    const bool failed = !view_->valid && !view_->loadError.empty();
    loadError_->SetLabel(failed ? wxString::FromUTF8("Cannot show this file: " + view_->loadError) : wxString());
    // Wrap breaks the label's current text into lines, so it must follow SetLabel. The lower limit
    // keeps the lines readable when the column is very narrow.
    if (failed) loadError_->Wrap(std::max(DipScale::fromDip(120, this), panel_->GetClientSize().GetWidth() - 20));
    loadError_->Show(failed);
    panel_->Layout();
}

void ImageExplorerCtrl::UpdateImageInfo() {
    const ImageData& image = view_->image;
    values_[0]->SetLabel(wxString::Format("%d", int(image.width)));
    values_[1]->SetLabel(wxString::Format("%d", int(image.height)));
    values_[2]->SetLabel(wxString::Format("%d", int(image.depth)));
    values_[3]->SetLabel(wxString::Format("%d", int(image.arraySize)));
    values_[4]->SetLabel(nameOf(formatNames, image.format));
    values_[5]->SetLabel(wxString::Format("%d", int(image.lastMip)));
    values_[6]->SetLabel(wxString::Format("%d", int(image.channels)));
    values_[7]->SetLabel(nameOf(compressionNames, image.compression));
    values_[8]->SetLabel(nameOf(swizzleNames, image.swizzleMode));
    values_[9]->SetLabel(nameOf(alignmentNames, image.alignment));
}

// The zoom is kept as a factor, so 0.375 is shown as 37.50%.
void ImageExplorerCtrl::UpdateZoomText() { zoomList_->SetValue(wxString::Format("%.2f%%", view_->zoom * 100.0f)); }

// Copies the position and colour the view has stored for the current texel. The swatch shows red,
// green and blue only; alpha appears just in the text. Its bitmap keeps the size it was created
// with, so the layout does not move.
void ImageExplorerCtrl::UpdatePixelInfo() {
    pixelTexts_[0]->SetLabel(wxString::Format("X:%d Y:%d", view_->pixelX, view_->pixelY));
    pixelTexts_[1]->SetLabel(wxString::Format("U:%.4f V:%.4f", view_->pixelU, view_->pixelV));
    pixelTexts_[2]->SetLabel(wxString::Format("R:%d G:%d B:%d A:%d", view_->pixelRed, view_->pixelGreen,
                                              view_->pixelBlue, view_->pixelAlpha));
    wxImage colour(40, 22);
    colour.SetRGB(wxRect(0, 0, 40, 22), view_->pixelRed, view_->pixelGreen, view_->pixelBlue);
    swatch_->SetBitmap(wxBitmap(colour));
}

// A channel button sets its own flag in the view. The two background buttons exclude each other,
// and SetValue raises no event, so releasing the other one does not come back here.
void ImageExplorerCtrl::OnToggleButton(wxCommandEvent& event) {
    const bool on = event.IsChecked();
    switch (event.GetId()) {
        case ID_IMAGE_SHOW_RED: view_->showRed = on; break;
        case ID_IMAGE_SHOW_GREEN: view_->showGreen = on; break;
        case ID_IMAGE_SHOW_BLUE: view_->showBlue = on; break;
        case ID_IMAGE_SHOW_ALPHA: view_->showAlpha = on; break;
        case ID_IMAGE_BACKGROUND_CHECKER:
            color_->SetValue(false);
            view_->background = 0;
            break;
        case ID_IMAGE_BACKGROUND_COLOR:
            checker_->SetValue(false);
            view_->background = 1;
            break;
        // An unknown id is passed on and returns at once, so it causes no repaint.
        default: event.Skip(); return;
    }
    view_->Refresh();
}

void ImageExplorerCtrl::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
        case ID_IMAGE_ZOOM_RESET:
            view_->zoom = 1.0f;
            // Scroll bars and repaint are needed only when there is a picture to draw; the zoom
            // itself and its text are set either way.
            if (view_->HasDrawingBuffer()) {
                view_->UpdateScrollbars();
                view_->Refresh();
            }
            UpdateZoomText();
            break;
        case ID_IMAGE_ZOOM_FIT:
            view_->FitToWindow();
            UpdateZoomText();
            break;
        case ID_IMAGE_EXPORT: OnExport(); break;
        default: event.Skip();
    }
}

void ImageExplorerCtrl::OnComboBox(wxCommandEvent& event) {
    const int index = event.GetSelection();
    switch (event.GetId()) {
        case ID_IMAGE_MIP_LIST: view_->SetMipLevel(index); break;
        case ID_IMAGE_SLICE_LIST:
            // Rejects an empty selection, which is -1, as well as any index the loaded image has
            // no slice for.
            if (view_->valid && index >= 0 && uint32_t(index) < ImageDisplay::sliceCount(view_->image)) {
                view_->displayWidth = int(view_->image.width);
                view_->displayHeight = int(view_->image.height);
                view_->slice = index;
                view_->DecodeDisplayImage(view_->GetSubresourceOffset());
                view_->Refresh();
            }
            break;
        case ID_IMAGE_ZOOM_LIST:
            // The index leads to the factor, so entry 1 sets 0.25. The box already shows the
            // chosen label, so the text is not rewritten.
            if (index >= 0 && size_t(index) < zoomSteps_.size()) {
                view_->zoom = zoomSteps_[size_t(index)].factor;
                if (view_->HasDrawingBuffer()) {
                    view_->UpdateScrollbars();
                    view_->Refresh();
                }
            }
            break;
        case ID_IMAGE_VARIANT_LIST: {
            if (index < 0 || size_t(index) >= variants_.size()) break;
            // SetSelection raises no event, so resetting the two lists does not reach the view;
            // its mip and slice are set to 0 separately below.
            mipList_->SetSelection(0);
            sliceList_->SetSelection(0);
            const bool texture = variants_[size_t(index)].kind != 0;
            mipList_->Enable(texture);
            sliceList_->Enable(texture);
            view_->mip = view_->slice = 0;
            // LoadFile on the view takes no argument and works from its path, so the path has to
            // be set first.
            view_->path = variants_[size_t(index)].path;
            view_->LoadFile();
            if (view_->valid) {
                view_->DecodeDisplayImage(0);
            } else {
                // After a failed load the old buffer and size are dropped, so the previous picture
                // is not kept for display and ExportTo finds nothing to write.
                view_->ReleaseDisplayBuffer();
                view_->displayWidth = view_->displayHeight = 0;
            }
            view_->Refresh();
            UpdateImageInfo();
            ShowLoadError();
            FitInfoColumn();
            break;
        }
        default: event.Skip();
    }
}

// Keeps both panes at least the minimum size while dragging. The inner max is needed because clamp
// requires its upper bound not to be below the lower: with a minimum of 40 and a width of 60 the
// upper bound would be 20, and max raises it to 40.
void ImageExplorerCtrl::OnSashChanging(wxSplitterEvent& event) {
    event.SetSashPosition(std::clamp(event.GetSashPosition(), GetMinimumPaneSize(),
                                     std::max(GetMinimumPaneSize(), GetClientSize().x - GetMinimumPaneSize())));
}

void ImageExplorerCtrl::OnSashDoubleClick(wxSplitterEvent& event) {
    event.Veto();  // a double click would unsplit and destroy a pane the page still uses
}

// Writes the picture in one of three ways: one file per plane in bit-plane mode, the loaded data
// itself if its format suits PNG, or else a copy of what the view displays. Returns false if there
// is no valid image or a file could not be saved.
bool ImageExplorerCtrl::ExportTo(const std::string& target) {
    if (!view_->valid) return false;
    const ImageData& image = view_->image;
    if (view_->bitPlaneMode) {
        std::string base;
        PathUtil::removeExtension(target, base);
        // Widened before multiplying, so a large image does not overflow 32 bits and spoil the
        // offsets into the data.
        const uint64_t plane = uint64_t(image.width) * image.height;
        bool all = true;
        // The planes lie one after another in the data with one byte per pixel. For a target
        // mask.png and a depth of 3 the files are mask_0.png, mask_1.png and mask_2.png.
        for (uint32_t k = 0; k < image.depth; ++k) {
            ImageData one;
            one.width = image.width, one.height = image.height, one.channels = 1, one.format = IMAGE_FORMAT_R;
            one.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE, one.dataSize = uint32_t(plane);
            one.data = new uint8_t[plane];
            std::copy(image.data + k * plane, image.data + (k + 1) * plane, one.data);
            char name[256];
            std::snprintf(name, sizeof name, "%s_%u.png", base.c_str(), k);
            // The save stands first in the condition on purpose: with all in front, one failure
            // would stop the remaining planes from being written.
            all = ImageUtil::saveImage(name, one) && all;
        }
        return all;
    }
    // Only plain 8 or 16 bit formats with a single level and at most one slice qualify. An RGBA
    // image with mipmaps, for example, is exported from the display instead.
    const bool pngCanTake =
        (image.format == IMAGE_FORMAT_R || image.format == IMAGE_FORMAT_RGB || image.format == IMAGE_FORMAT_BGR ||
         image.format == IMAGE_FORMAT_RGBA || image.format == IMAGE_FORMAT_BGRA) &&
        (image.dataType == IMAGE_DATA_TYPE_UNSIGNED_BYTE || image.dataType == IMAGE_DATA_TYPE_UNSIGNED_SHORT) &&
        image.lastMip == 0 && ImageDisplay::sliceCount(image) <= 1;
    if (pngCanTake) return ImageUtil::saveImage(target.c_str(), image);
    // What the view shows of the current level and slice, as an upright RGBA8 picture.
    std::vector<uint8_t>& display = view_->display();
    const int w = view_->displayWidth, h = view_->displayHeight;
    // The buffer must hold four bytes for each pixel, so 256 by 256 needs 262144. The factors are
    // widened first to keep the product from overflowing an int.
    if (w <= 0 || h <= 0 || display.size() < size_t(w) * size_t(h) * 4) return false;
    ImageData shown;
    shown.width = uint32_t(w), shown.height = uint32_t(h), shown.channels = 4, shown.format = IMAGE_FORMAT_RGBA;
    shown.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE, shown.dataSize = uint32_t(display.size());
    shown.orientation = 1;  // the display buffer holds the bottom row first
    // The export gets its own copy, so the view's buffer stays untouched and can go on being
    // displayed.
    shown.data = new uint8_t[display.size()];
    std::copy(display.begin(), display.end(), shown.data);
    return ImageUtil::saveImage(target.c_str(), shown);
}

// Folder and suggested name come from path_, the file the page was opened with; choosing another
// variant does not change them.
void ImageExplorerCtrl::OnExport() {
    std::string folder, name;
    PathUtil::getDirectory(path_, folder);
    PathUtil::getFileName(path_, name, false);
    wxFileDialog dialog(this, "Export texture", wxString::FromUTF8(folder), wxString::FromUTF8(name + ".png"),
                        "PNG images (*.png)|*.png", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    // Cancelling, or having no valid image, ends quietly. The message below is for an export that
    // was tried and failed.
    if (dialog.ShowModal() != wxID_OK || !view_->valid) return;
    if (!ExportTo(dialog.GetPath().utf8_string())) {
        wxMessageBox("The texture could not be exported as PNG: this format cannot be shown or written.",
                     "Export texture", wxOK | wxICON_ERROR, this);
    }
}
