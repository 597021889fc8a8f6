#pragma once
// Device-independent pixels: the one scale every dialog size and every stored docking size goes
// through, the window's vertical DPI divided by 96. Rounded to whole pixels both ways, so a size
// stored divided by the scale and loaded multiplied by it comes back unchanged.

#include <wx/gdicmn.h>

#include <cstdint>

class wxWindow;

namespace DipScale {
float factor(const wxWindow* window);
int32_t scale(int32_t value, float factor);  // -1 (not set) stays -1
int fromDip(int value, const wxWindow* window);
wxSize fromDip(const wxSize& size, const wxWindow* window);
}  // namespace DipScale
