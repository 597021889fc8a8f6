#pragma once
// The texture viewer page of the editor notebook: a splitter with the image's description and
// controls on the left and an ImageViewCtrl on the right; sibling variants (.dxt, .dds, .png of
// the same base name), mip level, slice, channel mask, background, zoom, the texel under the
// mouse and export to PNG.

#include <wx/splitter.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dravik/imageview/ui/ImageViewCtrl.h"

class wxComboBox;
class wxStaticBitmap;
class wxStaticText;
class wxToggleButton;

struct TextureVariant {
    std::string path;
    int32_t kind = 0;  // 0 source PNG, 1 DDS, 3 texture container (.dxt)
    const char* label = "";
};

class ImageExplorerCtrl : public wxSplitterWindow {
public:
    ImageExplorerCtrl(const std::string& path, wxWindow* parent);

    const std::string& GetPath() const { return path_; }
    ImageViewCtrl* GetView() const { return view_; }
    const std::vector<TextureVariant>& GetVariants() const { return variants_; }
    // The file-size text as the page shows it ("1024.00 B", "1.00 KB", "3.00 MB").
    static std::string FormatFileSize(int64_t bytes);
    // Bit planes of the view's image as "<path without extension>_<k>.png"; the whole image
    // otherwise; a picture the PNG writer cannot take is written as its decoded RGBA8 display.
    bool ExportTo(const std::string& path);
    // Where files dropped on the page (the info column or the picture) go.
    void SetDropHandler(std::function<void(const wxArrayString&)> handler);

private:
    void CreateControls();
    void LoadFile(const std::string& path);
    void UpdateImageInfo();
    void ShowLoadError();
    void UpdateZoomText();
    void UpdatePixelInfo();
    void OnToggleButton(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnComboBox(wxCommandEvent& event);
    void OnZoomChanged(wxCommandEvent&) { UpdateZoomText(); }
    void OnPixelPositionChanged(wxCommandEvent&) { UpdatePixelInfo(); }
    void OnSashChanging(wxSplitterEvent& event);
    void OnSashDoubleClick(wxSplitterEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnExport();
    // Sizes the controls from their content and widens the info column to show all of it; with
    // onlyWhenControlsChanged (after a resize) nothing is laid out unless a control's size changed.
    void FitInfoColumn(bool onlyWhenControlsChanged = false);

    std::string path_;
    wxWindow* panel_ = nullptr;
    wxComboBox* variantList_ = nullptr;
    ImageViewCtrl* view_ = nullptr;
    wxStaticText* values_[11] = {};
    wxStaticText* loadError_ = nullptr;
    wxComboBox* mipList_ = nullptr;
    wxComboBox* sliceList_ = nullptr;
    wxComboBox* zoomList_ = nullptr;
    wxToggleButton* checker_ = nullptr;
    wxToggleButton* color_ = nullptr;
    wxStaticText* pixelTexts_[3] = {};
    wxStaticBitmap* swatch_ = nullptr;
    wxToggleButton* channels_[4] = {};
    struct ZoomStep {
        const char* label;
        float factor;
    };
    std::vector<ZoomStep> zoomSteps_;
    // Controls whose specified size is only their least size.
    struct SizedControl {
        wxWindow* window;
        wxSize least;
    };
    std::vector<SizedControl> sized_;
    std::function<void(const wxArrayString&)> dropHandler_;
    std::vector<TextureVariant> variants_;

    wxDECLARE_EVENT_TABLE();
};
