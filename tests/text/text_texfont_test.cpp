// Texture fonts: loading from settings, the layout of newlines, tabs and
// lowered runs, texture sizes, the string cache and the fixed-function draw.
#include <gtest/gtest.h>

#include "support/text_gl.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/harness.h"
#include "support/xvfb.h"

// ---------------------------------------------------------------- loading

struct LoadCase {
    // X resource lines set for this case alone; an empty list shows the defaults.
    std::vector<std::string> resources;
    const char *name;
    const char *family;
    double size;
    // The values expected in the loaded font, not input to it.
    int cache_size, drop_shadow, prefers_glsl;
};

// A cache size of 0 or below falls back to 30, while fpsFont keeps 0 even when the setting says 9.
// Omitting the drop shadow turns drop_shadow to 0. In the last case the entry that can't be parsed
// is skipped and the next one in the list is opened.
static const LoadCase load_cases[] = {
    {{}, "titleFont", "DejaVu Sans", 18, 30, 1, 0},
    {{}, "fpsFont", "DejaVu Sans Mono", 18, 0, 1, 0},
    {{"*titleFont: dejavu serif 11", "*texFontCacheSize: 5", "*texFontOmitDropShadow: true",
      "*prefersGLSL: on"},
     "titleFont", "DejaVu Serif", 11, 5, 0, 1},
    {{"*texFontCacheSize: 0"}, "titleFont", "DejaVu Sans", 18, 30, 1, 0},
    {{"*texFontCacheSize: -4"}, "otherFont", "DejaVu Sans", 18, 30, 1, 0},
    {{"*fpsFont: dejavu sans mono 7", "*texFontCacheSize: 9", "*texFontOmitDropShadow: False"},
     "fpsFont", "DejaVu Sans Mono", 7, 0, 1, 0},
    {{"*titleFont: *bad*, nimbus sans 13"}, "titleFont", "Nimbus Sans", 13, 30, 1, 0},
};

TEST(TextTexFontLoad, SettingsFillTheFont)
{
    for (const auto &c : load_cases) {
        // A new display for each case keeps the settings of one from reaching the next.
        TextXt xt(c.resources);
        ASSERT_NE(xt.dpy, nullptr);
        testing::internal::CaptureStderr();
        TexFont *tf = texfont_load(xt.dpy, c.name);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(tf, nullptr);
        SCOPED_TRACE(c.name + std::string(" ") + (c.resources.empty() ? "" : c.resources[0]));
        EXPECT_EQ(tf->display, xt.dpy);
        ASSERT_NE(tf->font, nullptr);
        EXPECT_EQ(family_of(tf->font), c.family);
        EXPECT_EQ(size_of(tf->font), c.size);
        EXPECT_EQ(tf->cache_size, c.cache_size);
        EXPECT_EQ(tf->drop_shadow, c.drop_shadow);
        EXPECT_EQ(tf->prefers_glsl, c.prefers_glsl);
        // Loading leaves the drawing side untouched: no cached strings, no attempt at shaders, and
        // locations at -1, since 0 would be a valid one.
        EXPECT_EQ(tf->cache, nullptr);
        EXPECT_EQ(tf->shaders_tried, 0);
        EXPECT_EQ(tf->shaders_on, 0);
        EXPECT_EQ(tf->program, 0u);
        EXPECT_EQ(tf->vertex_coord_location, -1);
        EXPECT_EQ(tf->vertex_tex_location, -1);
        EXPECT_EQ(tf->proj_mat_location, -1);
        EXPECT_EQ(tf->font_color_location, -1);
        EXPECT_EQ(tf->tex_sampler_location, -1);
        // The skipped entry costs one line on stderr even though the load succeeds with the entry
        // after it.
        if (c.family == std::string("Nimbus Sans")) {
            EXPECT_EQ(err, std::string(program_name) + ": XFT: unparsable: \"*bad*\"\n");
        } else {
            EXPECT_EQ(err, "");
        }
        texfont_free(tf);
    }
}

// No font: the load gives null, saying nothing but the unparsable entries;
// the caller says the one line naming the setting when it wants it said.
// (This used to end the program with status 1.)
TEST(TextTexFontLoad, NoFontGivesNullAndTheLineOnRequest)
{
    // Messages start with the program's name, which is known at run time, so the table below is
    // built inside the test.
    std::string name = program_name;
    const struct {
        const char *line;
        const char *resource;
        std::string load_err, missing_err;
    } cases[] = {
        {"*titleFont: -misc-fixed-*", "titleFont", name + ": XFT: unparsable: \"-misc-fixed-*\"\n",
         name + ": XFT: no font can be opened for titleFont \"-misc-fixed-*\"\n"},
        {"*fpsFont: monospace 30000", "fpsFont", name + ": XFT: unparsable: \"monospace 30000\"\n",
         name + ": XFT: no font can be opened for fpsFont \"monospace 30000\"\n"},
    };
    for (const auto &c : cases) {
        TextXt xt({c.line});
        ASSERT_NE(xt.dpy, nullptr);
        testing::internal::CaptureStderr();
        TexFont *tf = texfont_load(xt.dpy, c.resource);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tf, nullptr) << c.line;
        EXPECT_EQ(err, c.load_err) << c.line;
        // A second capture keeps the two sources apart: the load may name the unparsable entry,
        // and the line about the missing font has to come from the report call.
        testing::internal::CaptureStderr();
        texfont_report_missing(xt.dpy, c.resource);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.missing_err) << c.line;
    }
}

// ---------------------------------------------------------------- layout

// Draws white on black into a pixmap, either through the layout or as the
// given runs placed by hand, and returns the red channel.
struct TextRun {
    std::string text;
    // Offsets in pixels from the layout's origin. y grows downward as in X, so a lowered run has a
    // positive y.
    int x, y;
};

// Works out line height, drop and tab width from the font itself, so the expected positions hold
// whatever size the font opens at. render() then draws both the layout's version and the
// hand-placed one in the same way, and the two can be compared byte for byte.
class TextLayout : public testing::Test {
protected:
    // The origin is set in from the corner to leave room for ink above the baseline and left of
    // the start, and for further lines below.
    enum { W = 900, H = 300, OX = 40, OY = 80 };

    void SetUp() override
    {
        dpy = text_gl_display();
        ASSERT_NE(dpy, nullptr);
        tf = text_font_make(dpy, "dejavu sans 20");
        font = tf->font;
        line = font->ascent + font->descent;
        // Cut to whole pixels: a line of 31 gives 0.3 * 31 = 9.3, so a drop of 9.
        drop = int(0.3 * line);
        // A tab stop is seven times the advance of "m". The floor of 1 keeps it from being 0,
        // which would break the remainder taken in the run test.
        tab = 7 * std::max(1, advance("m"));
    }
    void TearDown() override
    {
        texfont_free(tf);
    }

    // In the result, x and y run from the top left of the ink to the origin, so y is the height
    // above the baseline and height - y the depth below it. xOff is the advance.
    XGlyphInfo glyphs(const std::string &s)
    {
        XGlyphInfo g;
        XftTextExtentsUtf8(dpy, font, reinterpret_cast<const FcChar8 *>(s.data()), int(s.size()), &g);
        return g;
    }
    int advance(const std::string &s) { return glyphs(s).xOff; }

    // With text given, the layout draws it; with null, just the runs are drawn. Callers use one or
    // the other, and both go through the same pixmap setup and colour.
    std::vector<unsigned char> render(const char *text, const std::vector<TextRun> &runs)
    {
        int screen = DefaultScreen(dpy);
        Visual *visual = DefaultVisual(dpy, screen);
        Colormap cmap = DefaultColormap(dpy, screen);
        Pixmap pixmap = XCreatePixmap(dpy, RootWindow(dpy, screen), W, H, DefaultDepth(dpy, screen));
        GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        // A new pixmap has undefined contents, so it is filled with black before anything is
        // drawn.
        XSetForeground(dpy, gc, BlackPixel(dpy, screen));
        XFillRectangle(dpy, pixmap, gc, 0, 0, W, H);
        XFreeGC(dpy, gc);
        XRenderColor white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        XftColor color;
        XftColorAllocValue(dpy, visual, cmap, &white, &color);
        XftDraw *draw = XftDrawCreate(dpy, pixmap, visual, cmap);
        if (text)
            texfont_layout(tf, text, OX, OY, draw, &color, nullptr);
        for (const auto &r : runs)
            XftDrawStringUtf8(draw, &color, font, OX + r.x, OY + r.y,
                              reinterpret_cast<const FcChar8 *>(r.text.data()), int(r.text.size()));
        XftDrawDestroy(draw);
        XftColorFree(dpy, visual, cmap, &color);
        // The image request goes out on the same connection after the drawing requests, so the
        // server has carried those out before it answers.
        XImage *image = XGetImage(dpy, pixmap, 0, 0, W, H, AllPlanes, ZPixmap);
        // One byte for each pixel, row by row. The shift by 16 fits a red mask of 0xFF0000.
        std::vector<unsigned char> red(size_t(W) * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                // NOTE: an image of a pixmap carries no colour masks.
                red[size_t(y) * W + x] = (unsigned char)((XGetPixel(image, x, y) & visual->red_mask) >> 16);
        XDestroyImage(image);
        XFreePixmap(dpy, pixmap);
        return red;
    }

    Display *dpy = nullptr;
    TexFont *tf = nullptr;
    XftFont *font = nullptr;
    // Pixel measures set in SetUp: line height, depth of a lowered run and distance between tab
    // stops.
    int line = 0, drop = 0, tab = 0;
};

TEST_F(TextLayout, RunsLandWhereTheMarkupPutsThem)
{
    int a_H = advance("H"), a_2 = advance("2"), a_x = advance("x"), a_a = advance("a");
    int a_12 = advance("12"), a_m7 = advance("mmmmmmm");
    // The case "mmmmmmm\tX" relies on this: from exactly on a stop, a tab must go on to the next
    // one, 2 * tab, rather than stay put.
    ASSERT_EQ(a_m7 % tab, 0) << "seven m end exactly on a tab stop";
    // A bracket lowers its run in the cases where a digit follows it; "a[b]" and "[x" print as
    // written. The closing bracket vanishes only with a run open, so "a[1]]" prints its second
    // one. A newline ends the run too, which leaves the "]" of "x[1y\nz]" as plain text, while
    // "a[9" stays lowered without any closing bracket.
    const struct {
        const char *text;
        // The first newline moves down a full line and those right after it half a line each,
        // halved in whole numbers: with a line of 31, one gives 31, two give 46 and three give 61,
        // not 62.
        std::vector<TextRun> runs;
    } cases[] = {
        {"H[2]O", {{"H", 0, 0}, {"2", a_H, drop}, {"O", a_H + a_2, 0}}},
        {"a[b]", {{"a[b]", 0, 0}}},
        {"x]", {{"x]", 0, 0}}},
        {"a]b[", {{"a]b[", 0, 0}}},
        {"[x", {{"[x", 0, 0}}},
        {"one\ntwo", {{"one", 0, 0}, {"two", 0, line}}},
        {"one\n\ntwo", {{"one", 0, 0}, {"two", 0, line + line / 2}}},
        {"one\n\n\ntwo", {{"one", 0, 0}, {"two", 0, line + line / 2 + line / 2}}},
        {"\nb", {{"b", 0, line}}},
        {"\tX", {{"X", tab, 0}}},
        {"\t\tX", {{"X", 2 * tab, 0}}},
        {"m\tX", {{"m", 0, 0}, {"X", tab, 0}}},
        {"mmmmmmm\tX", {{"mmmmmmm", 0, 0}, {"X", 2 * tab, 0}}},
        {"x[1y\nz]", {{"x", 0, 0}, {"1y", a_x, drop}, {"z]", 0, line}}},
        {"[12]a", {{"12", 0, drop}, {"a", a_12, 0}}},
        {"a[9", {{"a", 0, 0}, {"9", a_a, drop}}},
        {"a[1]]", {{"a", 0, 0}, {"1", a_a, drop}, {"]", a_a + advance("1"), 0}}},
    };
    for (const auto &c : cases) {
        auto got = render(c.text, {});
        auto want = render(nullptr, c.runs);
        EXPECT_TRUE(got == want) << c.text;
        // Two blank pictures would also be equal, so at least one pixel has to be lit.
        EXPECT_NE(std::count(got.begin(), got.end(), 0), long(got.size())) << c.text << " drew nothing";
    }
}

TEST_F(TextLayout, ExtentsHoldTheInkTightly)
{
    static const char *texts[] = {"H[2]O", "Hg", "one\n\ntwo", "\tX", "[1low]", "jy\n[2]q", "W"};
    for (const char *text : texts) {
        XCharStruct ext;
        // Filled with a pattern so that a field the layout fails to set, attributes among them,
        // doesn't pass by luck as 0.
        memset(&ext, 0x55, sizeof ext);
        // Without a draw target the layout just measures, and the result is then held against a
        // real drawing of the same text.
        texfont_layout(tf, text, 0, 0, nullptr, nullptr, &ext);
        EXPECT_EQ(ext.attributes, 0) << text;
        auto red = render(text, {});
        // The box starts inside out, so the first lit pixel sets all four sides; x1 stays at -1
        // when there is no ink.
        int x0 = W, x1 = -1, y0 = H, y1 = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (red[size_t(y) * W + x]) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, 0) << text;
        EXPECT_GE(x0, OX + ext.lbearing) << text;
        // rbearing and descent point one past the ink: with OX at 40 and an rbearing of 30, the
        // last lit column is at most 69.
        EXPECT_LE(x1, OX + ext.rbearing - 1) << text;
        EXPECT_GE(y0, OY - ext.ascent) << text;
        EXPECT_LE(y1, OY + ext.descent - 1) << text;
        // The measures start at the origin, so only the far sides are tight.
        EXPECT_LE(OX + ext.rbearing - 1 - x1, 1) << text;
        // Allows one pixel of slack, as antialiased edges may leave the outermost row or column of
        // the glyph box dark.
        EXPECT_LE(y0 - (OY - ext.ascent), 1) << text;
        EXPECT_LE(OY + ext.descent - 1 - y1, 1) << text;
    }
}

TEST_F(TextLayout, LoweredRunAddsToDescentAndAdvancesAddToWidth)
{
    XCharStruct ext;
    texfont_layout(tf, "H[2]O", 0, 0, nullptr, nullptr, &ext);
    XGlyphInfo h = glyphs("H"), two = glyphs("2"), o = glyphs("O");
    EXPECT_EQ(ext.width, h.xOff + two.xOff + o.xOff);
    // Lowering adds the drop to the depth below the baseline and takes it off the height above. A
    // "2" that is 15 high and stands on the baseline, with a drop of 9, reaches 9 below and 6
    // above.
    int descent = std::max({0, h.height - h.y, two.height - two.y + drop, o.height - o.y});
    EXPECT_EQ(ext.descent, descent);
    EXPECT_EQ(ext.ascent, std::max({0, int(h.y), two.y - drop, int(o.y)}));

    texfont_layout(tf, "a\n\nb", 0, 0, nullptr, nullptr, &ext);
    XGlyphInfo b = glyphs("b");
    // Measured from the first baseline. The "b" stands a line and a half lower, so with a line of
    // 31 its own depth is increased by 46.
    EXPECT_EQ(ext.descent, b.height - b.y + line + line / 2);

    texfont_layout(tf, "\t", 0, 0, nullptr, nullptr, &ext);
    // A tab moves the pen, but width is the sum of the runs' advances, and here there is no run.
    EXPECT_EQ(ext.width, 0) << "a tab alone measures nothing";
    texfont_layout(tf, "", 0, 0, nullptr, nullptr, &ext);
    EXPECT_EQ(ext.lbearing, 0);
    EXPECT_EQ(ext.rbearing, 0);
    EXPECT_EQ(ext.width, 0);
    EXPECT_EQ(ext.ascent, 0);
    EXPECT_EQ(ext.descent, 0);
}

// ---------------------------------------------------------------- sizes

TEST(TextTextureSize, PowersOfTwoSampledDownToTheMaximum)
{
    // Both sides are rounded up to powers of two, then halved together while one is over the
    // maximum, with step doubling each time. 300x20 becomes 512x32, and three halvings to fit 64
    // give 64x4 with step 8. 65x64 becomes 128x64, then 64x32 with step 2. For a maximum of 0, 8x4
    // is halved down to 1x1 with step 8.
    static const struct {
        int w, h, max;
        int tw, th, step;
    } cases[] = {
        {100, 20, 16384, 128, 32, 1},
        {300, 20, 64, 64, 4, 8},
        {1, 1, 16384, 1, 1, 1},
        {64, 64, 64, 64, 64, 1},
        {65, 64, 64, 64, 32, 2},
        {129, 3, 8192, 256, 4, 1},
        {4096, 2, 1024, 1024, 1, 4},     // the short side stops at 1
        {5, 3, 0, 1, 1, 8},              // no usable maximum: one texel
        {20000, 300, 16384, 16384, 256, 2},
    };
    for (const auto &c : cases) {
        // Starting values that no case expects, so an output left unset is noticed.
        int tw = -1, th = -1, step = -1;
        texfont_texture_size(c.w, c.h, c.max, &tw, &th, &step);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h << " max " << c.max;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h << " max " << c.max;
        EXPECT_EQ(step, c.step) << c.w << "x" << c.h << " max " << c.max;
        // Texture times step has to cover the whole string: 64 * 8 = 512 for a width of 300.
        EXPECT_GE(tw * step, c.w);
        EXPECT_GE(th * step, c.h);
    }
}

// ---------------------------------------------------------------- GL

class TextTexFontGl : public TextGlTest {
protected:
    enum { W = 320, H = 160 };
    void SetUp() override
    {
        // A fatal failure inside open_gl returns from that function alone. This macro stops SetUp
        // as well, so no GL call is made without a context.
        ASSERT_NO_FATAL_FAILURE(open_gl(W, H, TEXT_GL_COMPAT));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        text_pixel_projection(W, H);
    }
    TexFont *font(const char *spec, int cache_size = 30)
    {
        return keep(text_font_make(dpy, spec, cache_size));
    }
};

static bool cached(const TexFont *tf, const char *text)
{
    // A plain walk that leaves the order alone, unlike drawing, which moves the entry it finds to
    // the front. An entry may have no text, hence the null check before strcmp.
    for (const TexFontCacheEntry *e = tf->cache; e; e = e->next)
        if (e->text && strcmp(e->text, text) == 0)
            return true;
    return false;
}

TEST_F(TextTexFontGl, CacheHoldsOneMoreThanItsLimitAndRecyclesTheOldest)
{
    TexFont *tf = font("dejavu sans 10");
    char text[16];
    // With the limit at 30, s0 to s30 are 31 strings, and all of them still fit.
    for (int i = 0; i < 31; i++) {
        snprintf(text, sizeof text, "s%d", i);
        texfont_draw_string(tf, text);
    }
    EXPECT_EQ(text_cache_length(tf), 31);
    // New strings go in at the front, so the end of the list holds the oldest.
    const TexFontCacheEntry *last = tf->cache;
    while (last->next)
        last = last->next;
    EXPECT_STREQ(last->text, "s0");
    GLuint recycled = last->texture;

    texfont_draw_string(tf, "s31");
    EXPECT_EQ(text_cache_length(tf), 31);
    EXPECT_STREQ(tf->cache->text, "s31");
    // The new string takes over the texture of the entry it pushes out, instead of making another.
    EXPECT_EQ(tf->cache->texture, recycled);
    EXPECT_FALSE(cached(tf, "s0"));
    EXPECT_TRUE(cached(tf, "s1"));

    // Names stay distinct: no two entries share a texture.
    std::vector<GLuint> names;
    for (const TexFontCacheEntry *e = tf->cache; e; e = e->next)
        names.push_back(e->texture);
    // unique() finds equal neighbours only, so the names are sorted first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(TextTexFontGl, RepeatedStringIsRenderedOnceAndMovesToTheFront)
{
    TexFont *tf = font("dejavu sans 10");
    texfont_draw_string(tf, "A");
    const TexFontCacheEntry *a = tf->cache;
    // The address of the copied text tells whether the string was rendered again; comparing the
    // characters would not.
    const char *a_text = a->text;
    texfont_draw_string(tf, "A");
    EXPECT_EQ(text_cache_length(tf), 1);
    EXPECT_EQ(tf->cache, a);
    EXPECT_EQ(tf->cache->text, a_text) << "a second render would have replaced the copy";

    texfont_draw_string(tf, "B");
    EXPECT_STREQ(tf->cache->text, "B");
    // "A" is second in the list by now. Drawing it has to move the same entry to the front with
    // its text copy intact, and leave "B" behind it.
    texfont_draw_string(tf, "A");
    ASSERT_EQ(text_cache_length(tf), 2);
    EXPECT_EQ(tf->cache, a);
    EXPECT_STREQ(tf->cache->next->text, "B");
    EXPECT_EQ(tf->cache->text, a_text);
}

TEST_F(TextTexFontGl, SmallLimitsHoldLimitPlusOne)
{
    // Limits 0, 1 and 2 hold 1, 2 and 3 entries; five strings are more than enough to fill each.
    for (int limit : {0, 1, 2}) {
        TexFont *tf = font("dejavu sans mono 10", limit);
        texfont_draw_string(tf, "first");
        GLuint texture = tf->cache->texture;
        for (const char *s : {"1.0 fps", "2.0 fps", "3.0 fps", "4.0 fps"})
            texfont_draw_string(tf, s);
        EXPECT_EQ(text_cache_length(tf), limit + 1) << limit;
        EXPECT_STREQ(tf->cache->text, "4.0 fps") << limit;
        // With room for one entry, each new string reuses it, so the texture made for "first"
        // lasts through all four changes. The loaded fpsFont has this limit of 0.
        if (limit == 0) {
            EXPECT_EQ(tf->cache->texture, texture) << "the meter's one entry keeps its texture";
        }
    }
}

// Reads the size of level 0, which needs the texture bound, then binds the previous one again so
// the caller's state isn't disturbed.
static void texture_size_of(GLuint texture, GLint *w, GLint *h)
{
    GLint old;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
    glBindTexture(GL_TEXTURE_2D, GLuint(old));
}

TEST_F(TextTexFontGl, TextureIsThePowerOfTwoAroundTheString)
{
    TexFont *tf = font("dejavu sans 16");
    for (const char *text : {"i", "Engine", "two\nlines", "H[2]O\tx"}) {
        texfont_draw_string(tf, text);
        const TexFontCacheEntry *e = tf->cache;
        // The floor of 1 mirrors the smallest texture there can be, for strings with no ink.
        int w = std::max(1, e->extents.rbearing - e->extents.lbearing);
        int h = std::max(1, e->extents.ascent + e->extents.descent);
        GLint tw, th;
        texture_size_of(e->texture, &tw, &th);
        // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64.
        EXPECT_EQ(tw & (tw - 1), 0) << text;
        EXPECT_EQ(th & (th - 1), 0) << text;
        EXPECT_GE(tw, w) << text;
        // Half the side must be too small, which makes this the smallest power that fits: a width
        // of 33 needs 64, as 32 falls short.
        EXPECT_LT(tw / 2, w) << text;
        EXPECT_GE(th, h) << text;
        EXPECT_LT(th / 2, h) << text;
        // These strings are far below the maximum size, so one texel stands for one pixel and the
        // covered area is the texture itself.
        EXPECT_EQ(e->covered_width, tw) << text;
        EXPECT_EQ(e->covered_height, th) << text;
    }
}

TEST_F(TextTexFontGl, StringWiderThanTheMaximumIsSampledDown)
{
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    // Large, yet within the font size limit on the test server (100 dpi).
    TexFont *tf = font("dejavu sans 180");
    ASSERT_NE(tf->font, nullptr);
    XGlyphInfo g;
    XftTextExtentsUtf8(dpy, tf->font, reinterpret_cast<const FcChar8 *>("W"), 1, &g);
    // The advance is the divisor below, so it must not be 0.
    ASSERT_GT(g.xOff, 0);
    // The division rounds down, so two more letters carry the advances past the maximum: with a
    // maximum of 16384 and an advance of 400, 40 + 2 letters make 16800.
    std::string text(size_t(max / g.xOff + 2), 'W');
    // The measures are kept in the 16-bit fields of XCharStruct, so the string must be too wide
    // for the texture but not for those.
    ASSERT_LT(text.size() * g.xOff, 32767u);

    texfont_draw_string(tf, text.c_str());
    const TexFontCacheEntry *e = tf->cache;
    int w = e->extents.rbearing - e->extents.lbearing;
    ASSERT_GT(w, max);
    GLint tw, th;
    texture_size_of(e->texture, &tw, &th);
    EXPECT_LE(tw, max);
    EXPECT_LE(th, max);
    EXPECT_GE(e->covered_width, w);
    // The covered size is in pixels of the string and the texture size in texels, so their
    // quotient is the step. It has to be whole, equal on both sides and above 1.
    EXPECT_EQ(e->covered_width % tw, 0);
    EXPECT_EQ(e->covered_width / tw, e->covered_height / th) << "one step for both sides";
    EXPECT_GT(e->covered_width / tw, 1);
}

TEST_F(TextTexFontGl, InkLandsWhereXftPutsItAroundTheOrigin)
{
    TexFont *tf = font("dejavu sans 24");
    glColor4f(1, 1, 1, 1);
    // With the pixel projection from SetUp this puts the origin of the text at column 20, with its
    // baseline at row 60.
    glTranslatef(20, 60, 0);
    texfont_draw_string(tf, "Hg");
    XGlyphInfo g;
    XftTextExtentsUtf8(dpy, tf->font, reinterpret_cast<const FcChar8 *>("Hg"), 2, &g);
    TextBox box = text_ink_box(text_read_pixels(W, H), 0, 40);
    ASSERT_FALSE(box.empty());
    // GL rows count upward from the bottom.
    EXPECT_NEAR(box.x0, 20 - g.x, 1);
    // The expected box comes from Xft's measures. With y at 18 and height at 23, the top row is 60
    // + 18 - 1 = 77 and the bottom row 60 - 5 = 55, give or take one.
    EXPECT_NEAR(box.x1, 20 - g.x + g.width - 1, 1);
    EXPECT_NEAR(box.y1, 60 + g.y - 1, 1);
    EXPECT_NEAR(box.y0, 60 - (g.height - g.y), 1);

    // Neither mirrored nor upside down: the period of "T." sits low on the right.
    glClear(GL_COLOR_BUFFER_BIT);
    texfont_draw_string(tf, "T.");
    // Just the "T" is measured: its advance marks the column where the period begins, so the scan
    // below sees the period alone.
    XftTextExtentsUtf8(dpy, tf->font, reinterpret_cast<const FcChar8 *>("T"), 1, &g);
    TextImage image = text_read_pixels(W, H);
    int lit = 0, highest = -1;
    for (int y = 0; y < H; y++)
        for (int x = 20 + g.xOff + 1; x < W; x++)
            if (image.red(x, y) > 40)
                lit++, highest = std::max(highest, y);
    EXPECT_GT(lit, 4);
    // Upside down, the period would hang from the top of the letters, well over 8 rows above the
    // baseline.
    EXPECT_LT(highest, 60 + 8);
    EXPECT_GT(image.red(20 + g.xOff / 2, 60 + 10), 128) << "the stem of the T";
}

TEST_F(TextTexFontGl, BackOfTheTextShowsOnlyWithoutCulling)
{
    TexFont *tf = font("dejavu sans 24");
    glColor4f(1, 1, 1, 1);
    for (bool cull : {true, false}) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glLoadIdentity();
        glTranslatef(200, 60, 0);
        // The negative scale turns the quad's winding around, so GL takes it for a back face, and
        // it vanishes with culling on.
        glScalef(-1, 1, 1);   // seen from behind
        texfont_draw_string(tf, "Back");
        // The draw leaves culling off whichever way it was set before, so the test sets it anew
        // ahead of each string.
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << cull;
        TextBox box = text_ink_box(text_read_pixels(W, H), 0, 40);
        EXPECT_EQ(box.empty(), cull) << "culling " << cull;
    }
    // The front is drawn either way.
    glEnable(GL_CULL_FACE);
    glLoadIdentity();
    glTranslatef(20, 60, 0);
    texfont_draw_string(tf, "Front");
    EXPECT_FALSE(text_ink_box(text_read_pixels(W, H), 0, 40).empty());
}

TEST_F(TextTexFontGl, FixedFunctionDrawPutsBackWhatItChanges)
{
    TexFont *tf = font("dejavu sans 12");
    // Columns come first in GL: this scales by 2 and 3 and shifts by 0.5. Being far from the
    // identity, it shows up a draw that merely resets the matrix.
    static const GLfloat texture_matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    // The capabilities start off in one pass and on in the other, so forcing them to a fixed value
    // afterwards would fail one of the two.
    for (int on = 0; on < 2; on++) {
        GLuint mine;
        glGenTextures(1, &mine);
        glBindTexture(GL_TEXTURE_2D, mine);
        glBlendFunc(GL_ONE, GL_ZERO);
        glFrontFace(GL_CW);
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(texture_matrix);
        glMatrixMode(GL_MODELVIEW);
        for (GLenum cap : {GL_BLEND, GL_ALPHA_TEST, GL_LIGHTING, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
            on ? glEnable(cap) : glDisable(cap);
        GLfloat modelview[16], after[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

        // The text differs between the passes, so the second one has to render a new string as
        // well, not just draw a cached one.
        texfont_draw_string(tf, on ? "state on" : "state off");

        for (GLenum cap : {GL_BLEND, GL_ALPHA_TEST, GL_LIGHTING, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
            EXPECT_EQ(glIsEnabled(cap), on ? GL_TRUE : GL_FALSE) << std::hex << cap << " on=" << on;
        GLint value;
        glGetIntegerv(GL_BLEND_SRC, &value);
        EXPECT_EQ(value, GL_SRC_ALPHA);
        glGetIntegerv(GL_BLEND_DST, &value);
        EXPECT_EQ(value, GL_ZERO);
        glGetIntegerv(GL_FRONT_FACE, &value);
        EXPECT_EQ(value, GL_CW);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        // Rendering a new string binds a texture of its own, so the caller's binding has to be put
        // back afterwards.
        EXPECT_EQ(GLuint(value), mine);
        glGetIntegerv(GL_MATRIX_MODE, &value);
        EXPECT_EQ(value, GL_MODELVIEW);
        glGetFloatv(GL_TEXTURE_MATRIX, after);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(after[i], texture_matrix[i]) << i;
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(after[i], modelview[i]) << i;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "left for the printing to restore";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &mine);
    }
}

TEST_F(TextTexFontGl, StringsWithoutInkDrawNothingAndLeaveNoError)
{
    TexFont *tf = font("dejavu sans 16");
    glColor4f(1, 1, 1, 1);
    glTranslatef(40, 60, 0);
    // Spaces, tabs and newlines leave the ink box empty. The strings still get a cache entry with
    // a texture of at least one texel, since a size of 0 would be no use for drawing.
    for (const char *text : {" ", "   ", "\t", "\n", "\n\n", " \t\n "}) {
        glClear(GL_COLOR_BUFFER_BIT);
        texfont_draw_string(tf, text);
        // The first character is shown as a number, since a tab or newline would not be readable
        // in the message.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << int(text[0]);
        ASSERT_NE(tf->cache, nullptr);
        EXPECT_STREQ(tf->cache->text, text);
        EXPECT_GE(tf->cache->covered_width, 1);
        EXPECT_GE(tf->cache->covered_height, 1);
        EXPECT_TRUE(text_ink_box(text_read_pixels(W, H), 0, 0).empty()) << int(text[0]);
    }
}

// ---------------------------------------------------------------- colormap

static int x_errors;

// Xlib's default handler ends the program on an error. This one counts it, so the test can go on
// and check the number; Xlib ignores the value returned.
static int count_x_error(Display *, XErrorEvent *)
{
    x_errors++;
    return 0;
}

// A root window whose colormap has no white to give: the string is left
// blank, and no colour the program never had is freed.
TEST(TextTexFontColormap, FullRootColormapLeavesTheStringBlank)
{
    // NOTE: kept until the program ends, as EGL and Xft keep the connection's state.
    static XvfbServer server;
    ASSERT_TRUE(server.start({"-screen", "0", "640x480x24", "-cc", "5"}));
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    int screen = DefaultScreen(dpy);
    // A colormap can be created with all its cells writable on a visual like DirectColor, but not
    // on TrueColor, where XCreateColormap fails with BadMatch.
    ASSERT_EQ(DefaultVisual(dpy, screen)->c_class, DirectColor);

    TextGl gl;
    ASSERT_TRUE(gl.open(dpy, 320, 120, TEXT_GL_COMPAT));
    text_pixel_projection(320, 120);
    glClearColor(0, 0, 0, 1);
    glColor4f(1, 1, 1, 1);
    TexFont *tf = text_font_make(dpy, "dejavu sans 24");
    XErrorHandler old = XSetErrorHandler(count_x_error);
    x_errors = 0;

    // The order matters. "Shown" is rendered while white can still be had, "Blank" after it has
    // run out, and the second "Shown" is drawn from the cache, so it keeps its ink on the full
    // colormap.
    static const struct {
        const char *text;
        bool exhausted, ink;
    } cases[] = {{"Shown", false, true}, {"Blank", true, false}, {"Shown", true, true}};
    // The default colormap always holds white; one with every cell writable
    // given to the root window holds none to share.
    Window root = RootWindow(dpy, screen);
    Colormap full = XCreateColormap(dpy, root, DefaultVisual(dpy, screen), AllocAll);
    for (const auto &c : cases) {
        if (c.exhausted)
            XSetWindowColormap(dpy, root, full);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(20, 50, 0);
        texfont_draw_string(tf, c.text);
        // X errors arrive some time after the request. Waiting for the server here makes sure that
        // those of this string are counted before the check.
        XSync(dpy, False);
        EXPECT_EQ(x_errors, 0) << c.text;
        EXPECT_STREQ(tf->cache->text, c.text);
        EXPECT_EQ(text_ink_box(text_read_pixels(320, 120), 0, 40).empty(), !c.ink)
            << c.text << (c.exhausted ? " on a full colormap" : "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.text;
    }
    XSetErrorHandler(old);
    // The root window gets its default colormap back before the full one is freed, so it isn't
    // left pointing at a freed one.
    XSetWindowColormap(dpy, root, DefaultColormap(dpy, screen));
    XFreeColormap(dpy, full);
    // Freed before the context is closed, because the font's textures belong to that context.
    texfont_free(tf);
    gl.close();
}
