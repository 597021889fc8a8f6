#pragma once
// Bitmaps and icons from the pictures embedded in the program, scaled for the display. Scaling
// keeps small pictures crisp: colours of opaque pixels bleed into transparent neighbours first,
// colour and transparency are resampled apart, colours are cut to 16 levels, and the result
// carries a one-bit mask instead of an alpha channel.

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

#include <cstddef>

namespace WxImageUtil {
wxBitmap bitmapFromPng(const unsigned char* data, size_t size, double scale);
wxIcon iconFromXpm(const char* const* xpm, double scale);
wxImage scaleImage(const wxImage& source, double scale);
}  // namespace WxImageUtil
