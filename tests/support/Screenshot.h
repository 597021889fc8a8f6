#pragma once
// Screenshots in GUI tests: the whole screen as the X server has it, taken by ImageMagick's
// import (the toolkit's screen device context can hand back an older frame), cut to a window.

#include "support/PumpUntil.h"

#include <wx/image.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace TestSupport {

inline wxImage screenImage() {
    for (int i = 0; i < 6; ++i) {
        pumpEvents();
        wxMilliSleep(30);
    }
    const std::string file = "/tmp/dravik-screen-" + std::to_string(getpid()) + ".png";
    if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0) return {};
    wxImage shot;
    shot.LoadFile(file, wxBITMAP_TYPE_PNG);
    unlink(file.c_str());
    return shot;
}

// What the screen shows of window; also saved as name in the build folder's "screenshots".
inline wxImage screenshotOf(wxWindow* window, const std::string& name) {
    window->Refresh();
    window->Update();
    const wxImage all = screenImage();
    if (!all.IsOk()) return all;
    const wxRect rect = window->GetScreenRect().Intersect(wxRect(0, 0, all.GetWidth(), all.GetHeight()));
    wxImage part = all.GetSubImage(rect);
    const std::string folder = std::string(DRAVIK_BINARY_DIR) + "/screenshots";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    part.SaveFile(folder + "/" + name, wxBITMAP_TYPE_PNG);
    return part;
}

// The lowest colour channel inside rect (clipped to the image): near 0 where black text is
// drawn, near 255 on a white ground.
inline int darkestChannel(const wxImage& image, const wxRect& rect) {
    const wxRect area = rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    int darkest = 255;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
            darkest = std::min({darkest, int(image.GetRed(x, y)), int(image.GetGreen(x, y)), int(image.GetBlue(x, y))});
    return darkest;
}

// The highest colour channel on the one-pixel outline of rect (clipped to the image): below 255
// only where a line darker than a white ground runs all the way round.
inline int lightestOnOutline(const wxImage& image, const wxRect& rect) {
    const wxRect area = rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    int lightest = 0;
    auto take = [&](int x, int y) {
        lightest = std::max({lightest, int(image.GetRed(x, y)), int(image.GetGreen(x, y)), int(image.GetBlue(x, y))});
    };
    for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
        take(x, area.GetTop());
        take(x, area.GetBottom());
    }
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y) {
        take(area.GetLeft(), y);
        take(area.GetRight(), y);
    }
    return lightest;
}

// The lightest outline (lightestOnOutline) that still tells a window's edge from a white ground.
constexpr int borderLightest = 230;

}  // namespace TestSupport
