/*
 * Decodes PNG and XPM pictures and turns them into wxWidgets bitmaps and icons. Both loaders go
 * through scaleImage unless the scale is exactly 1, in which case the picture keeps its own
 * pixels. scaleImage splits the source into a colour plane and an alpha plane, resizes each and
 * joins them again in the result.
 */
#include "app/dravik/controls/WxImageUtil.h"

#include "base/2d/ImageResize.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <cmath>
#include <vector>

namespace WxImageUtil {

wxImage scaleImage(const wxImage& source, double scale) {
    const int w = source.GetWidth(), h = source.GetHeight();
    // Each pixel starts white and opaque. The cast widens the product before it is multiplied, so
    // it does not overflow an int.
    std::vector<unsigned char> colour(size_t(w) * h * 3, 255), alpha(size_t(w) * h, 255);
    const unsigned char* pixels = source.GetData();
    unsigned char maskR = 0, maskG = 0, maskB = 0;
    const bool masked = source.GetOrFindMaskColour(&maskR, &maskG, &maskB) && source.HasMask();
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const unsigned char* p = pixels + i * 3;
        if (masked && p[0] == maskR && p[1] == maskG && p[2] == maskB) {
            alpha[i] = 0;  // keeps the white colour
            continue;
        }
        colour[i * 3] = p[0];
        colour[i * 3 + 1] = p[1];
        colour[i * 3 + 2] = p[2];
        if (!masked && source.HasAlpha()) alpha[i] = source.GetAlpha()[i];
    }

    // Transparent pixels take the colour of an opaque neighbour, so resampling does not darken
    // the edges with the colour of the invisible background.
    static const int neighbours[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            if (alpha[i] != 0) continue;
            for (const auto& offset : neighbours) {
                int nx = x + offset[0], ny = y + offset[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                size_t n = size_t(ny) * w + nx;
                // Only fully opaque neighbours lend a colour. The filled pixel keeps alpha 0, so
                // the colour spreads by one pixel and no further.
                if (alpha[n] == 255) {
                    colour[i * 3] = colour[n * 3];
                    colour[i * 3 + 1] = colour[n * 3 + 1];
                    colour[i * 3 + 2] = colour[n * 3 + 2];
                    break;
                }
            }
        }
    }

    // The size is cut, not rounded, and never drops to 0: 15 * 1.5 = 22.5 gives 22, and 1 * 0.5
    // gives 1.
    int newWidth = std::max(1, static_cast<int>(w * scale));
    int newHeight = std::max(1, static_cast<int>(h * scale));
    size_t count = size_t(newWidth) * newHeight;
    // Must come from malloc, since wxImage releases its buffers with free.
    auto* newColour = static_cast<unsigned char*>(malloc(count * 3));
    auto* newAlpha = static_cast<unsigned char*>(malloc(count));
    ImageUtil::resizeBilinear(colour.data(), w, h, 3, newColour, newWidth, newHeight);
    ImageUtil::resizeBilinear(alpha.data(), w, h, 1, newAlpha, newWidth, newHeight);
    // Rounds to the nearest multiple of 17: 100 / 17 is about 5.88, so 100 becomes 6 * 17 = 102,
    // while 0 and 255 stay.
    for (size_t i = 0; i < count * 3; ++i)
        newColour[i] = static_cast<unsigned char>(17 * std::lround(newColour[i] / 17.0));

    wxImage result(newWidth, newHeight, newColour, newAlpha);  // takes both buffers
    // Pixels with alpha below 128 become transparent, the others opaque.
    result.ConvertAlphaToMask(128);
    return result;
}

wxBitmap bitmapFromPng(const unsigned char* data, size_t size, double scale) {
    wxMemoryInputStream stream(data, size);
    wxImage image;
    {
        wxLogNull quiet;  // bytes that are no PNG give an invalid bitmap, not a message box
        image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    }
    if (!image.IsOk()) return wxBitmap();
    if (scale != 1.0) image = scaleImage(image, scale);
    return wxBitmap(image);
}

wxIcon iconFromXpm(const char* const* xpm, double scale) {
    if (scale == 1.0) return wxIcon(xpm);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(scaleImage(wxImage(xpm), scale)));
    return icon;
}

}  // namespace WxImageUtil
