/*
 * Checks the image scaling helpers on icons and small pictures built in memory, reading single
 * pixels of the results. Scaling by any factor tried other than one reduces colours and turns
 * alpha into a mask, while a factor of exactly one leaves the picture's alpha intact.
 */
#include "app/dravik/frame/EmbeddedImages.h"
#include "app/dravik/controls/WxImageUtil.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

namespace {
wxImage uniform(int size, unsigned char value) {
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), value, value, value);
    return image;
}
}  // namespace

TEST(WxImageUtil, ScaledSizesTruncateAndNeverVanish) {
    wxImage icon(comment_xpm);
    EXPECT_EQ(WxImageUtil::scaleImage(icon, 1.25).GetSize(), wxSize(20, 20));
    // 16 * 0.01 truncates to 0, so the size is raised to one pixel.
    EXPECT_EQ(WxImageUtil::scaleImage(icon, 0.01).GetSize(), wxSize(1, 1));
    EXPECT_EQ(WxImageUtil::iconFromXpm(comment_xpm, 1.0).GetWidth(), 16);
    EXPECT_EQ(WxImageUtil::iconFromXpm(comment_xpm, 2.0).GetWidth(), 32);
}

TEST(WxImageUtil, ColoursAreCutToSixteenLevelsAndAlphaBecomesAMask) {
    struct Case {
        unsigned char in, out;
    };
    // Levels are multiples of 17 and the nearest wins: 8 falls to 0, 9 rises to 17, and 128 (7.53
    // steps) becomes 8 * 17 = 136.
    for (Case c : {Case{8, 0}, Case{9, 17}, Case{255, 255}, Case{128, 136}}) {
        wxImage scaled = WxImageUtil::scaleImage(uniform(4, c.in), 2.0);
        EXPECT_EQ(scaled.GetRed(3, 3), c.out) << int(c.in);
        EXPECT_FALSE(scaled.HasAlpha());
    }
    // 4 * 1.0001 truncates back to 4 pixels, yet the colours are still reduced: 100 becomes 102.
    wxImage scaled = WxImageUtil::scaleImage(uniform(4, 100), 1.0001);
    EXPECT_EQ(scaled.GetRed(0, 0), 102);
}

TEST(WxImageUtil, ADiscOnATransparentBackgroundKeepsItsEdgeColour) {
    wxImage disc(16, 16);
    disc.InitAlpha();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) <= 36;
            // Pixels outside are transparent black, so blending them into the rim would darken the
            // red checked below.
            disc.SetRGB(x, y, inside ? 255 : 0, 0, 0);
            disc.SetAlpha(x, y, inside ? 255 : 0);
        }
    wxImage scaled = WxImageUtil::scaleImage(disc, 2.0);
    ASSERT_TRUE(scaled.HasMask());
    EXPECT_TRUE(scaled.IsTransparent(0, 0));
    EXPECT_FALSE(scaled.IsTransparent(16, 16));
    for (int x = 0; x < 32; ++x) {  // every visible pixel of the middle row is full red
        if (scaled.IsTransparent(x, 16)) continue;
        EXPECT_EQ(scaled.GetRed(x, 16), 255) << x;
        EXPECT_EQ(scaled.GetGreen(x, 16), 0) << x;
    }
}

TEST(WxImageUtil, AScaleOfExactlyOneKeepsThePictureAsItIs) {
    wxImage source(3, 3);
    source.InitAlpha();
    // A partial alpha shows whether the value survives, as a mask could not hold 77.
    source.SetAlpha(1, 1, 77);
    wxMemoryOutputStream out;
    source.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<unsigned char> png(out.GetSize());
    out.CopyTo(png.data(), png.size());
    wxBitmap bitmap = WxImageUtil::bitmapFromPng(png.data(), png.size(), 1.0);
    ASSERT_TRUE(bitmap.IsOk());
    wxImage back = bitmap.ConvertToImage();
    ASSERT_TRUE(back.HasAlpha());
    EXPECT_EQ(back.GetAlpha(1, 1), 77);
    // Four bytes end inside the eight-byte PNG signature, so the result must be an invalid bitmap.
    EXPECT_FALSE(WxImageUtil::bitmapFromPng(png.data(), 4, 1.0).IsOk());
}
