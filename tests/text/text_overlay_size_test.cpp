// The size of the texts over a picture: full from 720 pixels of height up,
// shrinking with shorter pictures to no less than 7 pixels, and following the
// screen's Xft.dpi all the way.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <string>

#include "text/font.h"
#include "x11/xft_font.h"

namespace {

TEST(OverlaySize, PixelSizeForPictureHeight)
{
    struct Case {
        double pixels;
        int height;
        double expected;
    } cases[] = {
        {24, 720, 24},     {24, 1080, 24},   {24, 2160, 24},   {24, 0, 24},
        {24, -5, 24},      {24, 360, 12},    {24, 240, 8},     {24, 719, 24 * 719 / 720.0},
        {24, 200, 7},      {24, 1, 7},       {48, 240, 16},    {6, 240, 6},
        {7, 100, 7},       {10, 360, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pixels) + " at " + std::to_string(c.height));
        EXPECT_DOUBLE_EQ(overlay_pixel_size(c.pixels, c.height), c.expected);
    }
}

TEST(OverlaySize, SameScale)
{
    EXPECT_TRUE(overlay_same_scale(720, 1080));
    EXPECT_TRUE(overlay_same_scale(0, 720));
    EXPECT_TRUE(overlay_same_scale(240, 240));
    EXPECT_FALSE(overlay_same_scale(240, 241));
    EXPECT_FALSE(overlay_same_scale(719, 720));
}

// A connection whose resources say the given Xft.dpi, as xrdb would.
Display *display_at_dpi(int dpi)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    std::string line = "Xft.dpi: " + std::to_string(dpi) + "\n";
    XrmSetDatabase(dpy, XrmGetStringDatabase(line.c_str()));
    return dpy;
}

// NOTE: closing the display leaves a database set on it to its owner.
void display_close(Display *dpy)
{
    XrmDatabase db = XrmGetDatabase(dpy);
    XrmSetDatabase(dpy, nullptr);
    XCloseDisplay(dpy);
    if (db)
        XrmDestroyDatabase(db);
}

double pixel_size(XftFont *font)
{
    double pixels = 0;
    FcPatternGetDouble(font->pattern, FC_PIXEL_SIZE, 0, &pixels);
    return pixels;
}

TEST(OverlaySize, FontsFollowXftDpiAndThePicture)
{
    struct Case {
        int dpi;
        int picture_height;
        double pixels;   // 18 points
    } cases[] = {
        {96, 0, 24},   {192, 0, 48},   {96, 720, 24}, {192, 720, 48},
        {96, 240, 8},  {192, 240, 16}, {96, 100, 7},  {72, 1080, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, picture " + std::to_string(c.picture_height));
        Display *dpy = display_at_dpi(c.dpi);
        ASSERT_NE(dpy, nullptr);
        XftFont *font =
            xft_font_try_list_for(dpy, DefaultScreen(dpy), "sans-serif 18", c.picture_height);
        ASSERT_NE(font, nullptr);
        EXPECT_NEAR(pixel_size(font), c.pixels, 1e-6);
        XftFontClose(dpy, font);
        display_close(dpy);
    }
}

// What shows: the height of the font's lines doubles with the resolution.
TEST(OverlaySize, DoubledDpiDoublesTheTextHeight)
{
    for (int picture_height : {0, 480}) {
        SCOPED_TRACE(picture_height);
        int heights[2];
        int i = 0;
        for (int dpi : {96, 192}) {
            Display *dpy = display_at_dpi(dpi);
            ASSERT_NE(dpy, nullptr);
            XftFont *font = xft_font_try_list_for(dpy, DefaultScreen(dpy), "sans-serif 18",
                                                  picture_height);
            ASSERT_NE(font, nullptr);
            heights[i++] = font->ascent + font->descent;
            XftFontClose(dpy, font);
            display_close(dpy);
        }
        EXPECT_NEAR(heights[1], 2 * heights[0], 2) << heights[0] << " then " << heights[1];
    }
}

}   // namespace
