/*
 * Converts 96-DPI sizes to a window's pixels: at 144 DPI the factor is 1.5, so 200 becomes 300.
 */
#include "app/dravik/shell/DipScale.h"

#include "app/dravik/layout/AuiLayoutUtil.h"

#include <wx/window.h>

namespace DipScale {
float factor(const wxWindow* window) {
    // Without a window the factor is 1.
    wxSize dpi = window ? window->GetDPI() : wxSize(96, 96);
    return dpi.y > 0 ? static_cast<float>(dpi.y) / 96.0f : 1.0f;
}

int32_t scale(int32_t value, float factor) { return AuiLayoutUtil::scaleSize(value, factor); }

int fromDip(int value, const wxWindow* window) { return scale(value, factor(window)); }

wxSize fromDip(const wxSize& size, const wxWindow* window) {
    // Read once, so width and height share one factor.
    float f = factor(window);
    return wxSize(scale(size.x, f), scale(size.y, f));
}
}  // namespace DipScale
