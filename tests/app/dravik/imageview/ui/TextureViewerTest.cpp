// The real texture viewer page in a frame: variants, mip levels, slices, channel and background
// switches, zoom, the texel readout, export and the splitter, checked through what reaches the
// screen (wxScreenDC) and through files that ImageMagick reads back.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/imageview/ui/ImageExplorerCtrl.h"
#include "base/2d/BC7.h"
#include "base/2d/ImageFile.h"
#include "support/LogCapture.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

namespace {

using TestSupport::pumpEvents;

ImageData solidBC7(uint32_t size, uint32_t lastMip) {
    ImageData image;
    image.width = image.height = size, image.lastMip = lastMip, image.channels = 4;
    image.format = IMAGE_FORMAT_BC7, image.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    uint64_t bytes = 0;
    EXPECT_TRUE(ImageUtil::getImageDataSize(image, bytes));
    image.dataSize = uint32_t(bytes);
    image.data = new uint8_t[bytes];
    // Level L is filled with grey 40 × (L + 1); the top-left block of level 0 is pure red.
    uint64_t at = 0;
    for (uint32_t level = 0, w = size; level <= lastMip; ++level, w = std::max(1u, w / 2)) {
        const uint32_t blocks = std::max(1u, (w + 3) / 4) * std::max(1u, (w + 3) / 4);
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t pixels[64];
            for (int p = 0; p < 16; ++p) {
                const uint8_t grey = uint8_t(40 * (level + 1));
                const bool red = level == 0 && b == 0;
                pixels[4 * p] = red ? 255 : grey, pixels[4 * p + 1] = red ? 0 : grey;
                pixels[4 * p + 2] = red ? 0 : grey, pixels[4 * p + 3] = 255;
            }
            encodeBC7Block(pixels, image.data + at);
            at += 16;
        }
    }
    return image;
}

class TextureViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Texture viewer", wxDefaultPosition, wxSize(900, 700));
        frame_->Show();
        pumpEvents();
    }
    void TearDown() override {
        frame_->Destroy();
        pumpEvents();
    }
    ImageExplorerCtrl* open(const std::string& path) {
        if (page_) page_->Destroy();
        page_ = new ImageExplorerCtrl(path, frame_);
        frame_->SendSizeEvent();
        pumpEvents();
        return page_;
    }
    void select(int id, int index) {
        auto* list = static_cast<wxComboBox*>(page_->FindWindow(id));
        list->SetSelection(index);
        wxCommandEvent event(wxEVT_COMBOBOX, id);
        event.SetInt(index);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
        pumpEvents();
    }
    void toggle(int id) {
        auto* button = static_cast<wxToggleButton*>(page_->FindWindow(id));
        button->SetValue(!button->GetValue());
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, id);
        event.SetInt(button->GetValue());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        pumpEvents();
    }
    void wheel(int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.SetEventObject(page_->GetView());
        page_->GetView()->GetEventHandler()->ProcessEvent(event);
        pumpEvents();
    }
    void moveTo(int x, int y) {
        wxMouseEvent event(wxEVT_MOTION);
        event.m_x = x, event.m_y = y;
        event.SetEventObject(page_->GetView());
        page_->GetView()->GetEventHandler()->ProcessEvent(event);
        pumpEvents();
    }
    wxString text(int id) { return static_cast<wxComboBox*>(page_->FindWindow(id))->GetValue(); }
    // The whole screen as the X server has it, taken by ImageMagick's import (the toolkit's own
    // screen device context can hand back an older frame).
    wxImage screen() {
        for (int i = 0; i < 6; ++i) {
            pumpEvents();
            wxMilliSleep(30);
        }
        const std::string file = dir_ / "screen.png";
        EXPECT_EQ(std::system(("import -window root '" + file + "' 2>/dev/null").c_str()), 0);
        wxImage shot;
        shot.LoadFile(file, wxBITMAP_TYPE_PNG);
        return shot;
    }
    // What the screen shows of the view, from the top-left corner of its client area.
    wxImage screenOfView() {
        page_->GetView()->Refresh();
        const wxImage all = screen();
        const wxRect rect = page_->GetView()->GetScreenRect();
        return all.GetSubImage(rect.Intersect(wxRect(0, 0, all.GetWidth(), all.GetHeight())));
    }
    void saveScreenshot(const std::string& name) {
        const wxImage all = screen();
        const wxRect rect = frame_->GetScreenRect();
        all.GetSubImage(rect.Intersect(wxRect(0, 0, all.GetWidth(), all.GetHeight())))
            .SaveFile(std::string(DRAVIK_BINARY_DIR) + "/" + name, wxBITMAP_TYPE_PNG);
    }

    wxFrame* frame_ = nullptr;
    ImageExplorerCtrl* page_ = nullptr;
    TempDir dir_;
};

TEST_F(TextureViewerTest, BC7MipsChannelsBackgroundZoomAndReadout) {
    ImageData texture = solidBC7(64, 6);
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "rock.dds").c_str(), texture));
    open(dir_ / "rock.dds");
    ImageViewCtrl* view = page_->GetView();
    ASSERT_TRUE(view->valid);
    auto* mips = static_cast<wxComboBox*>(page_->FindWindow(ID_IMAGE_MIP_LIST));
    ASSERT_EQ(mips->GetCount(), 7u);
    EXPECT_EQ(mips->GetString(6), "6 - 1x1");
    view->zoom = 1.0f;
    select(ID_IMAGE_MIP_LIST, 3);
    EXPECT_FLOAT_EQ(view->zoom, 8.0f);
    EXPECT_EQ(view->displayWidth, 8);
    EXPECT_EQ(text(ID_IMAGE_ZOOM_LIST), "800.00%");
    // Level 3 is grey 160 everywhere: the screen shows it at the top-left corner.
    wxImage shot = screenOfView();
    EXPECT_NEAR(shot.GetRed(2, 2), 160, 2);
    // Red switched off: the grey loses its red.
    toggle(ID_IMAGE_SHOW_RED);
    EXPECT_FALSE(view->showRed);
    shot = screenOfView();
    EXPECT_EQ(shot.GetRed(2, 2), 0);
    EXPECT_NEAR(shot.GetGreen(2, 2), 160, 2);
    toggle(ID_IMAGE_SHOW_RED);
    // Color paints the background magenta beyond the image; Checker returns to grey squares.
    view->zoom = 1.0f;
    toggle(ID_IMAGE_BACKGROUND_COLOR);
    EXPECT_FALSE(static_cast<wxToggleButton*>(page_->FindWindow(ID_IMAGE_BACKGROUND_CHECKER))->GetValue());
    shot = screenOfView();
    EXPECT_EQ(shot.GetRed(300, 300), 255);
    EXPECT_EQ(shot.GetGreen(300, 300), 0);
    toggle(ID_IMAGE_BACKGROUND_CHECKER);
    shot = screenOfView();
    EXPECT_EQ(shot.GetRed(20, 300), 150);
    // Back to level 0 at zoom 1: the top-left texel is the red block.
    select(ID_IMAGE_MIP_LIST, 0);
    view->zoom = 1.0f;
    moveTo(0, 0);
    EXPECT_EQ(view->pixelX, 0);
    EXPECT_EQ(view->pixelY, 0);
    EXPECT_EQ(view->pixelRed, 255);
    EXPECT_EQ(view->pixelGreen, 0);
    EXPECT_FLOAT_EQ(view->pixelV, 63.0f / 64.0f);
    // Ten wheel steps forward and back.
    for (int i = 0; i < 10; ++i) wheel(120);
    EXPECT_EQ(text(ID_IMAGE_ZOOM_LIST), "162.89%");
    view->zoom = 1.0f;
    for (int i = 0; i < 10; ++i) wheel(-120);
    EXPECT_EQ(text(ID_IMAGE_ZOOM_LIST), "59.87%");
    saveScreenshot("texture-viewer-bc7.png");
    // Export of a block format writes the decoded picture of the shown level.
    ASSERT_TRUE(page_->ExportTo(dir_ / "export.png"));
    ImageData exported;
    ASSERT_TRUE(ImageUtil::loadImage((dir_ / "export.png").c_str(), 0, exported));
    EXPECT_EQ(exported.width, 64u);
    EXPECT_EQ(exported.data[0], 255);
    EXPECT_EQ(exported.data[1], 0);
}

TEST_F(TextureViewerTest, EveryControlOfTheInfoColumnIsWhollyShown) {
    ImageData texture = solidBC7(64, 6);
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "rock.dds").c_str(), texture));
    open(dir_ / "rock.dds");
    wxWindow* panel = wxWindow::FindWindowByName("panel", page_);
    ASSERT_NE(panel, nullptr);
    // Every control is at least as large as the toolkit needs for its content (GTK draws
    // nothing in a button or box smaller than that) and lies inside the column.
    auto checkControls = [&](const char* where) {
        const wxSize client = panel->GetClientSize();
        int controls = 0;
        for (wxWindow* child : panel->GetChildren()) {
            if (!child->IsShown()) continue;
            ++controls;
            child->InvalidateBestSize();
            const wxSize best = child->GetBestSize();
            const wxRect rect = child->GetRect();
            const std::string what = std::string(where) + " " + child->GetName().utf8_string() + " '" +
                                     child->GetLabel().utf8_string() + "'";
            EXPECT_GE(rect.width, best.x) << what;
            EXPECT_GE(rect.height, best.y) << what;
            EXPECT_GE(rect.x, 0) << what;
            EXPECT_LE(rect.GetRight(), client.x - 1) << what;
        }
        // 18 labels, 11 values, 4 lists, 6 toggles, 3 buttons, 3 texel texts and the swatch.
        EXPECT_EQ(controls, 18 + 11 + 4 + 6 + 3 + 3 + 1) << where;
        // The column is the page's left pane, left of the picture.
        EXPECT_LE(panel->GetScreenRect().GetRight(), page_->GetView()->GetScreenRect().GetLeft()) << where;
    };
    checkControls("tall page");
    // Another variant's description (wider texts: "RGBA" for "BC7", 1000 × 1000) is laid out anew.
    ImageData picture;
    picture.width = picture.height = 1000, picture.channels = 4, picture.format = IMAGE_FORMAT_RGBA;
    picture.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE, picture.dataSize = 1000 * 1000 * 4;
    picture.data = new uint8_t[picture.dataSize]();
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "rock.png").c_str(), picture));
    open(dir_ / "rock.dds");
    panel = wxWindow::FindWindowByName("panel", page_);
    ASSERT_EQ(page_->GetVariants().size(), 2u);
    select(ID_IMAGE_VARIANT_LIST, 1);
    checkControls("png variant");
    // The tall page shows the whole column; the Export button at its foot is on screen.
    wxWindow* exportButton = page_->FindWindow(ID_IMAGE_EXPORT);
    EXPECT_LE(exportButton->GetRect().GetBottom(), panel->GetClientSize().y - 1);
    saveScreenshot("texture-viewer-column.png");

    // A short page scrolls the column instead of cutting it.
    frame_->SetSize(wxSize(900, 360));
    pumpEvents();
    checkControls("short page");
    EXPECT_GT(panel->GetVirtualSize().y, panel->GetClientSize().y);
    EXPECT_GT(panel->GetScrollRange(wxVERTICAL), panel->GetScrollThumb(wxVERTICAL));
    auto* scrolled = dynamic_cast<wxScrolledWindow*>(panel);
    ASSERT_NE(scrolled, nullptr);
    scrolled->Scroll(0, panel->GetScrollRange(wxVERTICAL));
    pumpEvents();
    const wxRect shown = exportButton->GetRect();
    EXPECT_GE(shown.y, 0);
    EXPECT_LE(shown.GetBottom(), panel->GetClientSize().y - 1);
    saveScreenshot("texture-viewer-column-scrolled.png");
}

TEST_F(TextureViewerTest, CubeFacesAreSixDifferentSlices) {
    ImageData cube;
    cube.width = cube.height = 8, cube.textureType = TEXTURE_TYPE_CUBE, cube.channels = 3;
    cube.format = IMAGE_FORMAT_BC1, cube.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    cube.dataSize = 6 * 32;
    cube.data = new uint8_t[cube.dataSize]();
    for (int face = 0; face < 6; ++face) {
        for (int block = 0; block < 4; ++block) {
            uint8_t* b = cube.data + face * 32 + block * 8;
            const uint16_t colour = uint16_t((face * 6) << 5);  // green steps
            b[0] = b[2] = uint8_t(colour), b[1] = b[3] = uint8_t(colour >> 8);
        }
    }
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "sky.dds").c_str(), cube));
    open(dir_ / "sky.dds");
    auto* slices = static_cast<wxComboBox*>(page_->FindWindow(ID_IMAGE_SLICE_LIST));
    ASSERT_EQ(slices->GetCount(), 6u);
    std::vector<int> greens;
    for (int face = 0; face < 6; ++face) {
        select(ID_IMAGE_SLICE_LIST, face);
        greens.push_back(page_->GetView()->display()[1]);
    }
    for (int face = 1; face < 6; ++face) EXPECT_NE(greens[face], greens[face - 1]) << face;
}

TEST_F(TextureViewerTest, VariantsInTheirOrder) {
    ImageData texture = solidBC7(16, 0);
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "rock.dds").c_str(), texture));
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "rock.dxt").c_str(), texture));
    ImageData png;
    png.width = png.height = 4, png.channels = 3, png.format = IMAGE_FORMAT_RGB,
    png.dataType = IMAGE_DATA_TYPE_UNSIGNED_BYTE;
    png.dataSize = 48, png.data = new uint8_t[48];
    std::memset(png.data, 77, 48);
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "rock.png").c_str(), png));
    open(dir_ / "rock.dds");
    auto* variants = static_cast<wxComboBox*>(page_->FindWindow(ID_IMAGE_VARIANT_LIST));
    ASSERT_EQ(variants->GetCount(), 3u);
    EXPECT_EQ(variants->GetString(0), "compressed (.dxt)");
    EXPECT_EQ(variants->GetString(1), "compressed (.dds)");
    EXPECT_EQ(variants->GetString(2), "source (.png)");
    EXPECT_EQ(page_->GetView()->path, dir_ / "rock.dxt");
    select(ID_IMAGE_VARIANT_LIST, 2);
    EXPECT_EQ(page_->GetView()->image.format, uint32_t(IMAGE_FORMAT_RGB));
    EXPECT_FALSE(page_->FindWindow(ID_IMAGE_MIP_LIST)->IsEnabled());
    EXPECT_EQ(page_->GetView()->display()[0], 77);
    EXPECT_EQ(ImageExplorerCtrl::FormatFileSize(1024), "1024.00 B");
    EXPECT_EQ(ImageExplorerCtrl::FormatFileSize(1025), "1.00 KB");
    EXPECT_EQ(ImageExplorerCtrl::FormatFileSize(3 << 20), "3.00 MB");
}

TEST_F(TextureViewerTest, DensityMapPlanesExportAndAProfile) {
    // A 32 × 32 map of 4 channels, one raw range: texel value = x & 15.
    std::vector<uint8_t> map = {'!', 'M', 'D', 'F', 0, 5, 2, 4, 1, 4, 0};
    std::vector<uint8_t> bits(128 * 4 + 4, 0);
    for (uint32_t e = 0; e < 1024; ++e) {
        const uint32_t p = e * 4;
        bits[p / 8] |= uint8_t((e & 15) << (p % 8));
    }
    map.insert(map.end(), bits.begin(), bits.begin() + 512);
    dir_.write("field.dmap", std::string(map.begin(), map.end()));
    open(dir_ / "field.dmap");
    ImageViewCtrl* view = page_->GetView();
    ASSERT_TRUE(view->valid);
    ASSERT_TRUE(view->bitPlaneMode);
    EXPECT_EQ(static_cast<wxComboBox*>(page_->FindWindow(ID_IMAGE_SLICE_LIST))->GetCount(), 4u);
    select(ID_IMAGE_SLICE_LIST, 3);
    // Slice 3: texels whose x has bit 3 set are red, the others black (display bottom row first).
    EXPECT_EQ(view->display()[8 * 4], 255);
    EXPECT_EQ(view->display()[7 * 4], 0);
    saveScreenshot("texture-viewer-density.png");
    ASSERT_TRUE(page_->ExportTo(dir_ / "out.png"));
    for (int k = 0; k < 4; ++k) {
        const std::string plane = dir_ / ("out_" + std::to_string(k) + ".png");
        FILE* pipe = popen(("/usr/bin/convert-im6.q16 '" + plane + "' -depth 8 gray:- 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<uint8_t> grey(1024);
        const size_t got = fread(grey.data(), 1, grey.size(), pipe);
        pclose(pipe);
        ASSERT_EQ(got, 1024u) << k;
        for (uint32_t x = 0; x < 32; ++x) EXPECT_EQ(grey[x], ((x >> k) & 1) ? 255 : 0) << k << " " << x;
    }
    // Fit on a density map whose header fails leaves the zoom as it was.
    dir_.write("broken.dmap", "not a density map, but long enough");
    open(dir_ / "broken.dmap");
    page_->GetView()->zoom = 1.5f;
    page_->GetView()->FitToWindow();
    EXPECT_FLOAT_EQ(page_->GetView()->zoom, 1.5f);
    // A light profile renders a cone.
    dir_.write("lamp.ies",
               "IESNA:LM-63-1995\nTILT=NONE\n1 1000 1 4 1 1 1 0 0 0\n1 1 100\n0 30 60 90\n0\n1000 600 0 0\n");
    open(dir_ / "lamp.ies");
    ASSERT_TRUE(page_->GetView()->valid);
    page_->GetView()->FitToWindow();
    EXPECT_EQ(page_->GetView()->image.width, 1024u);
    saveScreenshot("texture-viewer-ies.png");
}

TEST_F(TextureViewerTest, TheSashNeverUnsplits) {
    ImageData texture = solidBC7(16, 0);
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "t.dds").c_str(), texture));
    open(dir_ / "t.dds");
    wxSplitterEvent changing(wxEVT_SPLITTER_SASH_POS_CHANGING, page_);
    changing.SetSashPosition(0);
    page_->GetEventHandler()->ProcessEvent(changing);
    EXPECT_GE(changing.GetSashPosition(), page_->GetMinimumPaneSize());
    wxSplitterEvent doubleClick(wxEVT_SPLITTER_DOUBLECLICKED, page_);
    page_->GetEventHandler()->ProcessEvent(doubleClick);
    pumpEvents();
    EXPECT_TRUE(page_->IsSplit());
    EXPECT_NE(page_->GetWindow1(), nullptr);
    EXPECT_NE(page_->GetWindow2(), nullptr);
}

// Damaged pictures of every kind the viewer reads: the page says why in the reader's words, and
// each open of the page puts exactly one line in the log.
TEST_F(TextureViewerTest, DamagedFilesShowTheReadersReasonAndLogOneLinePerOpen) {
    auto le32 = [](std::string& out, uint32_t value) {
        for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
    };
    auto be32 = [](std::string& out, uint32_t value) {
        for (int i = 3; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    };
    // PNG: the header chunk's checksum is wrong.
    std::string png = "\x89PNG\r\n\x1A\n";
    be32(png, 13);
    png += "IHDR";
    be32(png, 4), be32(png, 4);
    png += std::string("\x08\x02\x00\x00\x00", 5);
    be32(png, 0xDEADBEEF);
    be32(png, 2);
    png += "IDATxx";
    be32(png, 0);
    // JPEG: a JFIF start, then no frame at all.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    jpeg += std::string(40, '\x55');
    // Radiance: 4 x 4 announced, three bytes of pixels.
    const std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 4\nabc";
    // DDS: a 64 x 64 DXT1 header without its data.
    std::string dds = "DDS ";
    le32(dds, 124), le32(dds, 0x1007), le32(dds, 64), le32(dds, 64), le32(dds, 0), le32(dds, 0), le32(dds, 1);
    for (int i = 0; i < 11; ++i) le32(dds, 0);
    le32(dds, 32), le32(dds, 0x4);
    dds += "DXT1";
    for (int i = 0; i < 5; ++i) le32(dds, 0);
    le32(dds, 0x1000);
    for (int i = 0; i < 4; ++i) le32(dds, 0);
    // Run-length image: 32 x 16,568,336 values announced, three bytes of data.
    const std::string rle("RLEI\x01\x20\x00\x00\x00\x10\xD0\xFC\x00\x01\x00\x00\x00\x03\x00\x00\x00\x01\x01\xFF", 24);
    // Density map: a header of 8192 x 8192 texels of 4 channels, and nothing after it.
    const std::string dmap("!MDF\x08\x05\x02\x04\x01", 9);
    struct Case {
        const char* name;
        const std::string* bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"damaged_rle.rlei", &rle, "RLEI file is damaged: 3 bytes of run-length data cannot hold 32 x 16568336 values"},
        {"damaged_png.png", &png, "libpng"},
        {"damaged_jpeg.jpg", &jpeg, "JPEG file"},
        {"damaged_hdr.hdr", &hdr, "Radiance HDR"},
        {"damaged_dds.dds", &dds, "Corrupt dds image file"},
        {"damaged_dmap.dmap", &dmap, "8192 x 8192 map of 4 channels, which 9 bytes cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ / c.name;
        {
            std::ofstream out(path, std::ios::binary);
            out << *c.bytes;
        }
        for (int open = 1; open <= 2; ++open) {
            LogCapture log;
            this->open(path);
            auto* reason = static_cast<wxStaticText*>(page_->FindWindow("loadError"));
            ASSERT_NE(reason, nullptr);
            EXPECT_TRUE(reason->IsShown());
            std::string shown = reason->GetLabel().utf8_string();
            std::replace(shown.begin(), shown.end(), '\n', ' ');  // wrapped to the column
            EXPECT_NE(shown.find("Cannot show this file: "), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
            EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), '\n'), 1) << log.lines;
            EXPECT_NE(log.lines.find("Error: Cannot show image '" + path + "': "), std::string::npos) << log.lines;
            EXPECT_NE(log.lines.find(c.reason), std::string::npos) << log.lines;
        }
        if (std::string(c.name) == "damaged_png.png") saveScreenshot("texture_viewer_damaged_png.png");
        if (std::string(c.name) == "damaged_dmap.dmap") {
            saveScreenshot("texture_viewer_damaged_dmap.png");
            EXPECT_EQ(page_->GetView()->image.width, 0u);
            EXPECT_EQ(page_->GetView()->image.data, nullptr);
        }
    }
    // A picture that loads shows no reason and logs nothing.
    ImageData texture = solidBC7(16, 0);
    ASSERT_TRUE(ImageUtil::saveImage((dir_ / "fine.dds").c_str(), texture));
    LogCapture log;
    open(dir_ / "fine.dds");
    EXPECT_FALSE(static_cast<wxStaticText*>(page_->FindWindow("loadError"))->IsShown());
    EXPECT_EQ(log.lines, "");
}

}  // namespace
