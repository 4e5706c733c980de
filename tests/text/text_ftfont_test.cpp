// The FreeType fonts against Xft's, on the same font lists at the same
// resolution: the same match, font metrics and text extents exactly, and
// glyphs drawn within a grey level or two of Xft's.
#include <gtest/gtest.h>

#include "support/text_gl.h"

#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/harness.h"
#include "text/font.h"
#include "text/print.h"
#include "text/texfont.h"
#include "text/ftfont.h"
#include "x11/platform.h"
#include "x11/xft_font.h"

// Opens one font list twice, through Xft and through the FreeType code, and compares what the two
// matched, measured and drew. Xft goes first, because the resolution in its matched pattern is
// handed to ft_font_try_list; only then can sizes and extents agree exactly. The later tests do
// the same one level up: they load texture fonts through a copy of the X11 platform table whose
// rasteriser and drawing scale the tests change, and compare whole printed pictures. That table
// and the resolution setting are global, so the fixture puts them back after each test.
static const char *const specs[] = {
    "sans-serif 18",     "monospace bold 18", "serif 11",        "dejavu sans mono 7",
    "sans 40",           "nimbus sans 13",    "monospace 9",     "sans-serif bold 25",
    "Courier 16",        "times 30",          "fixed",           "*bad*, serif bold 14",
};

// The runs cover a lone space, which advances but leaves no ink, kerning and ligature candidates,
// and two- and three-byte UTF-8. The last holds a byte that is not valid UTF-8, so both sides must
// treat broken input alike. The space after \xff also ends the hex escape: without it the b of
// "bytes" would be read as another hex digit.
static const char *const texts[] = {
    "BMW M3",          "4 Cylinder",     "FPS: ... ",      "FPS:   29.9 ",  "Load:  12.5% ",
    "Polys: 12,345 ",  " ",              "  two  spaces ", "W",             "gjpqy",
    "AVAWAY",          "fi fl ffi",      "Hg",             "\xc3\xa9t\xc3\xa9",  "i",
    "Ferrari F-50 V12", "m",             "\xe2\x82\xac 1",  "tail\xff bytes",
};

// Takes the first value the matched pattern holds for the object. A pattern without it yields 0,
// which then fails the comparison instead of comparing garbage.
static double xft_double(XftFont *font, const char *object)
{
    double value = 0;
    FcPatternGetDouble(font->pattern, object, 0, &value);
    return value;
}

static std::string ft_family(FtFont *font)
{
    FcChar8 *family = nullptr;
    FcPatternGetString(font->pattern, FC_FAMILY, 0, &family);
    // The string belongs to the pattern, so it is copied here and stays valid after the font is
    // closed.
    return family ? reinterpret_cast<const char *>(family) : "";
}

// Puts the six fields in one string, so that a single failed comparison shows all of both boxes.
static std::string glyph_text(const XGlyphInfo &g)
{
    // Six 16-bit fields take at most 6 characters each and the labels 23, so 59 characters and the
    // terminator fit.
    char text[128];
    snprintf(text, sizeof text, "x %d y %d w %d h %d xOff %d yOff %d", g.x, g.y, g.width,
             g.height, g.xOff, g.yOff);
    return text;
}

// Borrows the connection from text_gl_display and leaves it open. Each test closes the fonts it
// opens on it.
class TextFtFont : public testing::Test {
protected:
    void SetUp() override
    {
        dpy = text_gl_display();
        ASSERT_NE(dpy, nullptr);
    }

    // The coverage of a run drawn white on black by Xft into a pixmap.
    std::vector<unsigned char> xft_coverage(XftFont *font, const char *text, int w, int h, int x,
                                            int y)
    {
        int screen = DefaultScreen(dpy);
        Visual *visual = DefaultVisual(dpy, screen);
        Colormap cmap = DefaultColormap(dpy, screen);
        Pixmap pixmap = XCreatePixmap(dpy, RootWindow(dpy, screen), unsigned(w), unsigned(h),
                                      unsigned(DefaultDepth(dpy, screen)));
        GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        XSetForeground(dpy, gc, BlackPixel(dpy, screen));
        // A new pixmap's contents are undefined, so it is painted black before any text is drawn.
        // With white on black, a colour channel read back is the coverage itself.
        XFillRectangle(dpy, pixmap, gc, 0, 0, unsigned(w), unsigned(h));
        XFreeGC(dpy, gc);
        XRenderColor white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        XftColor color;
        XftColorAllocValue(dpy, visual, cmap, &white, &color);
        XftDraw *draw = XftDrawCreate(dpy, pixmap, visual, cmap);
        // x and y are the pen's start on the baseline, not the corner of the ink.
        XftDrawStringUtf8(draw, &color, font, x, y, reinterpret_cast<const FcChar8 *>(text),
                          int(strlen(text)));
        XftDrawDestroy(draw);
        XftColorFree(dpy, visual, cmap, &color);
        // Fetching the image waits for the server's reply, and the server handles requests in
        // order, so the text has been drawn by then without a separate sync.
        XImage *image = XGetImage(dpy, pixmap, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        std::vector<unsigned char> red(size_t(w) * size_t(h));
        // Row by row from the top: with w 10, row 2 and column 3 go to index 23. The shift by 16
        // relies on a visual with red in bits 16 to 23, where the pixel 0x804020 gives 0x80, or
        // 128.
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++)
                red[size_t(r) * size_t(w) + size_t(c)] =
                    (unsigned char)((XGetPixel(image, c, r) & visual->red_mask) >> 16);
        XDestroyImage(image);
        XFreePixmap(dpy, pixmap);
        return red;
    }

    Display *dpy = nullptr;
};

TEST_F(TextFtFont, SameMatchMetricsAndExtentsAsXft)
{
    for (const char *spec : specs) {
        SCOPED_TRACE(spec);
        // What each side writes to stderr is captured too, since a list such as "*bad*, serif bold
        // 14" must be complained about in the same words before its second entry is used.
        testing::internal::CaptureStderr();
        XftFont *xft = xft_font_try_list(dpy, DefaultScreen(dpy), spec);
        std::string xft_err = testing::internal::GetCapturedStderr();
        ASSERT_NE(xft, nullptr);
        double dpi = xft_double(xft, FC_DPI);
        testing::internal::CaptureStderr();
        FtFont *ft = ft_font_try_list(spec, dpi, 1);
        std::string ft_err = testing::internal::GetCapturedStderr();
        ASSERT_NE(ft, nullptr);
        EXPECT_EQ(ft_err, xft_err);
        EXPECT_EQ(ft_family(ft), family_of(xft));
        double pixels = 0;
        FcPatternGetDouble(ft->pattern, FC_PIXEL_SIZE, 0, &pixels);
        // Compared exactly, not nearly: both sizes come from the same points and the same
        // resolution, so a rounding difference would mean another calculation.
        EXPECT_EQ(pixels, xft_double(xft, FC_PIXEL_SIZE));
        EXPECT_EQ(ft->ascent, xft->ascent);
        EXPECT_EQ(ft->descent, xft->descent);
        EXPECT_EQ(ft->height, xft->height);
        EXPECT_EQ(ft->max_advance_width, xft->max_advance_width);
        for (const char *text : texts) {
            SCOPED_TRACE(text);
            XGlyphInfo want, got;
            int len = int(strlen(text));
            XftTextExtentsUtf8(dpy, xft, reinterpret_cast<const FcChar8 *>(text), len, &want);
            // The length is in bytes, not characters, and is the same on both sides, so a
            // multi-byte character counts two or three.
            ft_font_text_extents(ft, reinterpret_cast<const FcChar8 *>(text), len, &got);
            EXPECT_EQ(glyph_text(got), glyph_text(want));
        }
        ft_font_close(ft);
        XftFontClose(dpy, xft);
    }
}

// Draws each run into two buffers of equal size at the same pen position and compares them byte by
// byte, keeping the worst difference and two counts over all fonts.
TEST_F(TextFtFont, GlyphsDrawnAsXftDrawsThem)
{
    int worst = 0;
    long differing = 0, inked = 0;
    for (const char *spec : specs) {
        SCOPED_TRACE(spec);
        testing::internal::CaptureStderr();
        XftFont *xft = xft_font_try_list(dpy, DefaultScreen(dpy), spec);
        // The text is thrown away, but the call is needed: gtest allows one stderr capture at a
        // time, and the next round starts another.
        testing::internal::GetCapturedStderr();
        ASSERT_NE(xft, nullptr);
        FtFont *ft = ft_font_try_list(spec, xft_double(xft, FC_DPI), 1, true);
        ASSERT_NE(ft, nullptr);
        for (const char *text : texts) {
            XGlyphInfo g;
            XftTextExtentsUtf8(dpy, xft, reinterpret_cast<const FcChar8 *>(text),
                               int(strlen(text)), &g);
            // Leaves 4 pixels around the ink on each side, so that stray pixels outside the box
            // are compared too. XGlyphInfo's x is the distance from the ink's left edge to the
            // pen. With x -1 and width 10 the pen goes to 3, the ink covers columns 4 to 13 and
            // the picture is 18 wide.
            int w = g.width + 8, h = g.height + 8, x = g.x + 4, y = g.y + 4;
            std::vector<unsigned char> want = xft_coverage(xft, text, w, h, x, y);
            // Zero matches the black that the pixmap starts from.
            std::vector<unsigned char> got(want.size(), 0);
            ft_font_draw_utf8(ft, got.data(), w, h, x, y, reinterpret_cast<const FcChar8 *>(text),
                              int(strlen(text)));
            for (size_t i = 0; i < want.size(); i++) {
                int d = std::abs(int(want[i]) - int(got[i]));
                worst = std::max(worst, d);
                differing += d != 0;
                // Counted so that two blank pictures cannot pass: the check after the loops wants
                // more than 10000 lit pixels.
                inked += want[i] != 0;
            }
        }
        ft_font_close(ft);
        XftFontClose(dpy, xft);
    }
    // Both draw FreeType's own coverage, composited the same way: no pixel
    // differs at all.
    EXPECT_GT(inked, 10000);
    EXPECT_EQ(worst, 0) << differing << " of the pixels differ";
}

// A scale multiplies the resolution: scale 2 at 100 dpi is 200 dpi.
TEST_F(TextFtFont, ScaleTwoIsTwiceTheResolution)
{
    for (const char *spec : {"sans-serif 18", "monospace bold 18", "serif 7"}) {
        SCOPED_TRACE(spec);
        XftFont *xft = xft_font_try_list(dpy, DefaultScreen(dpy), spec);
        ASSERT_NE(xft, nullptr);
        double dpi = xft_double(xft, FC_DPI);
        XftFontClose(dpy, xft);
        // The reference is Xft's own font at the doubled resolution. For 96 dpi the name ends in
        // ":dpi=192.000000".
        std::string name = font_spec_parse(spec)[0].pattern + ":dpi=" + std::to_string(2 * dpi);
        XftFont *twice = XftFontOpenName(dpy, DefaultScreen(dpy), name.c_str());
        ASSERT_NE(twice, nullptr);
        FtFont *one = ft_font_try_list(spec, dpi, 1);
        FtFont *two = ft_font_try_list(spec, dpi, 2);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->ascent, twice->ascent);
        EXPECT_EQ(two->descent, twice->descent);
        // Twice the line, within each one's rounding to whole pixels.
        EXPECT_GE(two->ascent + two->descent, 2 * (one->ascent + one->descent) - 2);
        // Ascent and descent are each rounded, hence the slack of 2. A line of 17 + 5 = 22 pixels
        // allows 42 to 46 at scale 2.
        EXPECT_LE(two->ascent + two->descent, 2 * (one->ascent + one->descent) + 2);
        for (const char *text : texts) {
            XGlyphInfo want, got;
            int len = int(strlen(text));
            XftTextExtentsUtf8(dpy, twice, reinterpret_cast<const FcChar8 *>(text), len, &want);
            ft_font_text_extents(two, reinterpret_cast<const FcChar8 *>(text), len, &got);
            EXPECT_EQ(glyph_text(got), glyph_text(want)) << text;
        }
        ft_font_close(one);
        ft_font_close(two);
        XftFontClose(dpy, twice);
    }
}

// Text over a short picture is scaled down with it, as the Xft fonts are;
// at scale 2 the picture's height counts in the scale's units.
TEST_F(TextFtFont, ShortPicturesScaleTheSizeAsXftDoes)
{
    // Height 0 stands for no picture, 720 and 1000 keep the full size, and the rest shrink it. At
    // 96 dpi the 18 points are 24 pixels: 360 gives 12, while 100 and 20 stop at the lower limit
    // of 7.
    for (int height : {0, 720, 1000, 360, 100, 20}) {
        SCOPED_TRACE(height);
        XftFont *xft = xft_font_try_list_for(dpy, DefaultScreen(dpy), "sans-serif 18", height);
        ASSERT_NE(xft, nullptr);
        double dpi = xft_double(xft, FC_DPI);
        FtFont *one = ft_font_try_list("sans-serif 18", dpi, 1, true, height);
        FtFont *two = ft_font_try_list("sans-serif 18", dpi, 2, true, 2 * height);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        double pixels_one = 0, pixels_two = 0;
        FcPatternGetDouble(one->pattern, FC_PIXEL_SIZE, 0, &pixels_one);
        FcPatternGetDouble(two->pattern, FC_PIXEL_SIZE, 0, &pixels_two);
        EXPECT_DOUBLE_EQ(pixels_one, xft_double(xft, FC_PIXEL_SIZE));
        // The lower limit has to scale as well. At 96 dpi and height 100 the first font has 7
        // pixels, so the second, given height 200, must have 14.
        EXPECT_DOUBLE_EQ(pixels_two, 2 * pixels_one);
        EXPECT_EQ(one->ascent, xft->ascent);
        EXPECT_EQ(one->descent, xft->descent);
        ft_font_close(one);
        ft_font_close(two);
        XftFontClose(dpy, xft);
    }
}

TEST(TextFtDpi, XftDpiTextAsXftReadsIt)
{
    // A leading number counts even with text after it, so "150abc" is 150. No number, zero, a
    // negative or a non-finite value falls back to 96.
    const struct {
        const char *text;
        double dpi;
    } cases[] = {
        {nullptr, 96},  {"192", 192},   {" 120", 120}, {"150abc", 150}, {"72.5", 72.5},
        {"abc", 96},    {"", 96},       {"0", 96},     {"-5", 96},      {"nan", 96},
        {"inf", 96},    {"1e3", 1000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ft_font_dpi_parse(c.text), c.dpi) << (c.text ? c.text : "(none)");
}

TEST(TextFtFontList, UnusableListsAsXftWalksThem)
{
    // In the second case the list opens, yet its empty entry is still reported, so a usable first
    // entry does not silence complaints about later ones.
    const struct {
        const char *spec;
        const char *err;
        bool opens;
    } cases[] = {
        {"*bad*", "engine: XFT: unparsable: \"*bad*\"\n", false},
        {"sans 12, , mono 10", "engine: XFT: unparsable: \"\"\n", true},
        {"sans 5000", "engine: XFT: unparsable: \"sans 5000\"\n", false},
        {"-*-helvetica-*-r-*-*-12-*", "engine: XFT: unparsable: \"-*-helvetica-*-r-*-*-12-*\"\n",
         false},
        {nullptr, "engine: XFT: unparsable: \"<null>\"\n", false},
    };
    // The messages begin with program_name, so it is set before the first capture.
    program_name = "engine";
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        FtFont *font = ft_font_try_list(c.spec, 96, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(font != nullptr, c.opens);
        // Lists that open nothing reach this with a null pointer, so ft_font_close has to accept
        // one.
        ft_font_close(font);
        testing::internal::CaptureStderr();
        font = ft_font_try_list(c.spec, 96, 1, true);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "quiet";
        ft_font_close(font);
    }
}

// ---------------------------------------------------------------- texture fonts

static double test_scale = 1;

// The platform table holds this function, not a number, so a test can change test_scale between
// two prints without installing the table again.
static double test_scale_hook(void)
{
    return test_scale;
}

// The X11 table with the test's drawing scale and the rasteriser asked for.
static Platform test_platform;

// Runs texture fonts of both rasterisers in one GL window, at the resolution Xft itself uses on
// this display.
class TextFtPrint : public TextGlTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside open_gl returns only from open_gl. The wrapper makes SetUp stop
        // too, before anything global is changed.
        ASSERT_NO_FATAL_FAILURE(open_gl(W, H, TEXT_GL_COMPAT));
        XftFont *probe = xft_font_try_list(dpy, DefaultScreen(dpy), "sans-serif 18");
        ASSERT_NE(probe, nullptr);
        // The FreeType rasteriser takes its resolution from this setting, so it is filled from a
        // font Xft matched. Otherwise the two would open different sizes.
        ft_rasteriser_settings.dpi = xft_double(probe, FC_DPI);
        test_platform = x11_platform;
        test_platform.drawing_scale = test_scale_hook;
        platform_install(&test_platform);
        XftFontClose(dpy, probe);
        // The variable outlives a test, so the 2 that a failed test left behind is cleared here.
        test_scale = 1;
    }
    void TearDown() override
    {
        platform_install(&x11_platform);
        ft_rasteriser_settings = {FT_FONT_DEFAULT_DPI};
        TextGlTest::TearDown();
    }
    // A font of each rasteriser for the resource, whose default it takes
    // (no settings are read here).
    TexFont *load(const TexFontRasteriser *rasteriser, const char *resource)
    {
        test_platform.text_rasteriser = rasteriser;
        TexFont *tf = texfont_load(rasteriser == &texfont_rasteriser_xft ? dpy : nullptr, resource);
        // Put back at once: later prints run with the Xft entry in the table, even for a FreeType
        // font. A font therefore has to go on using the rasteriser it was loaded with.
        test_platform.text_rasteriser = &texfont_rasteriser_xft;
        return tf ? keep(tf) : nullptr;
    }
    TextImage print(TexFont *tf, int position, const char *text)
    {
        // The background has no red and the yellow text has full red, so the ink checks can use 0
        // as background. The blue shows differences in blending as well.
        glClearColor(0, 0, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 0);
        gl_string_print(tf, W, H, position, text);
        return text_read_pixels(W, H);
    }

    enum { W = 640, H = 360 };
};

// The title and the meter's text, printed through either rasteriser, give
// the same picture to the pixel.
TEST_F(TextFtPrint, SamePictureAsTheXftPath)
{
    const struct {
        const char *resource;
        int position;
        const char *text;
    } cases[] = {
        {"titleFont", PRINT_TOP_LEFT, "BMW M3\n4 Cylinder"},
        {"titleFont", PRINT_TOP_LEFT, "H[2]O\tand\n\nmore"},
        {"fpsFont", PRINT_BOTTOM_LEFT, "FPS:   29.9 \nLoad:  12.5% \nPolys: 4,936 "},
        {"fpsFont", PRINT_TOP_LEFT, "FPS: ... "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TexFont *xft = load(&texfont_rasteriser_xft, c.resource);
        TexFont *ft = load(&texfont_rasteriser_freetype, c.resource);
        ASSERT_NE(xft, nullptr);
        ASSERT_NE(ft, nullptr);
        EXPECT_EQ(texfont_ascent(ft), texfont_ascent(xft));
        TextImage want = print(xft, c.position, c.text);
        TextImage got = print(ft, c.position, c.text);
        // Guards the comparison below, which two empty pictures would pass.
        EXPECT_FALSE(text_ink_box(got, 0, 40).empty());
        size_t differing = 0;
        for (size_t i = 0; i < want.rgba.size(); i++)
            differing += want.rgba[i] != got.rgba[i];
        EXPECT_EQ(differing, 0u);
    }
}

// A font follows the scale of the window it draws on: opened at one scale,
// it is opened again at the next, and its cache is emptied.
TEST_F(TextFtPrint, FontFollowsTheScaleOfItsWindow)
{
    TexFont *tf = load(&texfont_rasteriser_freetype, "titleFont");
    ASSERT_NE(tf, nullptr);
    int ascent_one = texfont_ascent(tf);
    TextImage one = print(tf, PRINT_TOP_LEFT, "BMW M3\n4 Cylinder");
    EXPECT_EQ(text_cache_length(tf), 1);

    // Nothing but the hook's answer changes here. The next print has to notice it and open the
    // font again.
    test_scale = 2;
    TextImage two = print(tf, PRINT_TOP_LEFT, "BMW M3\n4 Cylinder");
    FtFont *twice = ft_font_try_list("sans-serif 18", ft_rasteriser_settings.dpi, 2, true);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(texfont_ascent(tf), twice->ascent);
    EXPECT_GT(texfont_ascent(tf), 2 * ascent_one - 2);
    ft_font_close(twice);
    EXPECT_EQ(text_cache_length(tf), 1);
    TextBox box_one = text_ink_box(one, 0, 40), box_two = text_ink_box(two, 0, 40);
    ASSERT_FALSE(box_one.empty());
    ASSERT_FALSE(box_two.empty());
    int height_one = box_one.y1 - box_one.y0, height_two = box_two.y1 - box_two.y0;
    // The box edges are inclusive, so doubling is off by one to begin with: 31 rows give 30, and
    // 62 rows give 61. The rest of the slack is for edge pixels near the ink threshold.
    EXPECT_GE(height_two, 2 * height_one - 3);
    EXPECT_LE(height_two, 2 * height_one + 3);

    // The same scale again opens nothing: the string rendered stays.
    TexFontCacheEntry *kept = tf->cache;
    print(tf, PRINT_TOP_LEFT, "BMW M3\n4 Cylinder");
    // The same entry pointer means the string was not rendered again.
    EXPECT_EQ(tf->cache, kept);
    // Going back down must work too, to exactly the ascent first measured.
    test_scale = 1;
    print(tf, PRINT_TOP_LEFT, "BMW M3\n4 Cylinder");
    EXPECT_EQ(texfont_ascent(tf), ascent_one);
}
