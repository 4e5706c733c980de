// Colour sets on a TrueColor server and on an 8-bit PseudoColor one, with
// colormaps run out on purpose to see the sets shrink and the messages.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/random.h"
#include "adapter/zorlmode.h"
#include "x11/colors.h"
#include "support/adapter_support.h"
#include "support/xvfb.h"
#include "x11/windows.h"

// ------------------------------------------------------------ plain values

TEST(AdapterColors, ShrinkSchedule)
{
    // Each pair is a count and the next smaller one to try. The pairs sit on both sides of every
    // change of step: 20 from 171 up, 10 from 101 to 170, 5 from 76 to 100, 3 from 26 to 75, 2
    // from 11 to 25, and 1 from 3 to 10. From 2 the next count is 0, so a set of one colour is not
    // tried after two, and 0 stays 0 rather than going negative.
    const int cases[][2] = {
        {8192, 8172}, {171, 151}, {170, 160}, {101, 91}, {100, 95}, {76, 71}, {75, 72},
        {64, 61},     {26, 23},   {25, 23},   {11, 9},   {10, 9},   {3, 2},   {2, 0},
        {1, 0},       {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(colors_shrink(c[0]), c[1]) << "from " << c[0];
}

// One call of report_color_shortfall and the exact text it must print, where an empty message
// means silence.
struct ShortfallCase {
    int wanted, got, writable_wanted, writable_got;
    const char *message;
};

TEST(AdapterColors, ShortfallMessages)
{
    // A shortfall of nine is passed over and one of ten is reported: 64 - 55 = 9 prints nothing,
    // 64 - 54 = 10 prints. The row wanting 5 and getting 0 is silent for the same reason.
    // "writable" appears when either flag is set, but "read-only" only when writable cells were
    // wanted and not had.
    const ShortfallCase cases[] = {
        {64, 64, 0, 0, ""},
        {64, 55, 0, 0, ""},
        {64, 54, 0, 0, "engine: wanted 64 colors; got 54.\n"},
        {64, 40, 0, 0, "engine: wanted 64 colors; got 40.\n"},
        {64, 40, 1, 1, "engine: wanted 64 writable colors; got 40.\n"},
        {64, 40, 1, 0, "engine: wanted 64 writable colors; got 40 read-only colors.\n"},
        {64, 40, 0, 1, "engine: wanted 64 writable colors; got 40.\n"},
        {64, 0, 1, 0, "engine: wanted 64 writable colors; got 0 read-only colors.\n"},
        {5, 0, 0, 0, ""},
    };
    // The messages begin with this name, so it has to be set before the first call.
    program_name = "engine";
    for (const ShortfallCase &c : cases) {
        // The capture is taken per case, so text left from one row cannot hide a missing message
        // in the next.
        testing::internal::CaptureStderr();
        report_color_shortfall(c.wanted, c.got, c.writable_wanted, c.writable_got);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message)
            << c.wanted << " " << c.got << " " << c.writable_wanted << c.writable_got;
    }
}

// An input in degrees and fractions, with the 16-bit channels expected from it.
struct HsvCase {
    int hue;
    double s, v;
    unsigned short r, g, b;
};

TEST(AdapterColors, HsvConversion)
{
    // Hues wrap round the circle in both directions: -120 is 240, blue, and 840 is 120, green.
    // Saturation and value are clamped to 0..1, so a saturation of -1 gives white and a value of
    // -0.5 gives black. Channels are truncated, not rounded: half of 65535 is 32767.5 and comes
    // out as 32767.
    const HsvCase cases[] = {
        {0, 1, 1, 65535, 0, 0},         {60, 1, 1, 65535, 65535, 0},
        {120, 1, 1, 0, 65535, 0},       {180, 1, 1, 0, 65535, 65535},
        {240, 1, 1, 0, 0, 65535},       {300, 1, 1, 65535, 0, 65535},
        {30, 1, 1, 65535, 32767, 0},    {360, 1, 1, 65535, 0, 0},
        {-120, 1, 1, 0, 0, 65535},      {720 + 120, 1, 1, 0, 65535, 0},
        {200, 0, 0.5, 32767, 32767, 32767}, {0, 2.0, 1.5, 65535, 0, 0},
        {0, -1.0, 1, 65535, 65535, 65535},  {90, 1, -0.5, 0, 0, 0},
        {0, 0.5, 1, 65535, 32767, 32767},
    };
    for (const HsvCase &c : cases) {
        unsigned short r, g, b;
        colour_from_hsv(c.hue, c.s, c.v, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.hue << " " << c.s << " " << c.v;
        EXPECT_EQ(g, c.g) << c.hue << " " << c.s << " " << c.v;
        EXPECT_EQ(b, c.b) << c.hue << " " << c.s << " " << c.v;
    }
}

// ------------------------------------------------------------ helpers

static int x_errors;
// Counting replaces Xlib's default handler, which prints the error and ends the process. Xlib
// ignores the return value.
static int count_x_error(Display *, XErrorEvent *)
{
    x_errors++;
    return 0;
}

// The X errors that call() provokes, all of them received.
template <class Call>
static int x_errors_during(Display *dpy, Call call)
{
    // The count is shared by all tests in the file, so it starts again from zero for each call.
    x_errors = 0;
    XErrorHandler old = XSetErrorHandler(count_x_error);
    call();
    // Errors come back asynchronously, after the request that caused them was sent. The round trip
    // has to come before the old handler is put back, or a late error would reach that handler
    // instead of the count.
    XSync(dpy, False);
    XSetErrorHandler(old);
    return x_errors;
}

// Every field not set here is zero, hooks included, so a test that goes through zorlmode_init
// supplies its own init_hook and draw_hook. The other tests call colors_allocate directly and need
// none.
static ModeTable colour_mode(int scheme, int writable)
{
    ModeTable m;
    memset(&m, 0, sizeof m);
    m.mode_class = "Engine";
    m.mode_defaults = "";
    m.want_writable_colors = writable;
    m.color_scheme = scheme;
    return m;
}

// A context as zorlmode_init has it when the colour set is made.
static void context_for(ModeContext *ctx, ModeTable *mode, Display *dpy, Window w)
{
    memset(ctx, 0, sizeof *ctx);
    ctx->mode_table = mode;
    ctx->display = dpy;
    ctx->window = w;
    // The attributes bring in the window's screen, visual and colormap, so a window made in a
    // private colormap leads the colour set there and not to the default one.
    XGetWindowAttributes(dpy, w, &ctx->window_attributes);
}

// The largest channel as a fraction of full scale, which is the V of the colour in HSV terms.
static double brightest(const XColor &c)
{
    return std::max({c.red, c.green, c.blue}) / 65535.0;
}

// A seed whose first draw makes build_random_loop pick k points.
static void seed_for_points(int k)
{
    // Seeds are tried in turn until one fits. The loop has no other end, so k must be from 2 to 5;
    // a different k would search forever.
    for (uint32_t s = 1;; s++) {
        random_restore_initial();
        random_seed_from(s, 0, 0);
        uint32_t table[RANDOM_TABLE_SIZE];
        int w, r;
        // The state is saved before the trial draw and put back after it, so the caller's first
        // draw is the very number examined here. Nothing may draw between this helper and the loop
        // under test.
        random_state_get(table, &w, &r);
        unsigned v = random_next() % 20;
        // Of the twenty values, 0 to 5 mean two points, 6 to 15 three, 16 to 18 four and 19 five.
        // This mapping must agree with the one in build_random_loop, or the tests would exercise a
        // different number of points than they name.
        int points = v <= 5 ? 2 : v <= 15 ? 3 : v <= 18 ? 4 : 5;
        random_state_set(table, w, r);
        if (points == k)
            return;
    }
}

// ------------------------------------------------------------ TrueColor server

class AdapterColorsTrue : public testing::Test {
protected:
    Display *dpy = nullptr;
    Window win = None;
    // The settings take effect when the display is opened, so a test that needs other settings
    // opens another display. SetUp leaves the opening to the test for that reason.
    void open(const std::vector<std::string> &lines)
    {
        dpy = adapter_open_display(lines);
        ASSERT_NE(dpy, nullptr);
        win = adapter_make_window(dpy);
    }
    // force_mono and the random generator are global, so each test starts them from the same state
    // whatever ran before.
    void SetUp() override
    {
        force_mono = 0;
        random_restore_initial();
        random_seed_from(1, 2, 3);
    }
    void TearDown() override
    {
        // A test that closes its display itself sets dpy to nullptr, which keeps it from being
        // closed twice here.
        if (dpy)
            adapter_close_display(dpy);
        force_mono = 0;
    }
};

// The colours of one round trip are those XAllocColor gives one at a time.
TEST_F(AdapterColorsTrue, ColourRunMatchesOneByOne)
{
    open({});
    Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
    std::vector<XColor> asked(200);
    for (size_t i = 0; i < asked.size(); i++) {
        // The multipliers spread the three channels differently, and the remainder keeps them in
        // 16 bits. The remainder is taken before the subtraction: for i = 68, 68 * 977 = 66436
        // leaves 900, and blue is 65535 - 900 = 64635.
        asked[i].red = (unsigned short)(i * 331 % 65536);
        asked[i].green = (unsigned short)(i * 7919 % 65536);
        asked[i].blue = (unsigned short)(65535 - i * 977 % 65536);
        asked[i].flags = DoRed | DoGreen | DoBlue;
    }
    // Both calls overwrite the entries with the pixel and the colour the server really gave, so
    // each works on its own copy of the request.
    std::vector<XColor> run = asked, single = asked;
    ASSERT_EQ(colors_alloc_run(dpy, cmap, run.data(), int(run.size())), int(run.size()));
    for (XColor &c : single)
        ASSERT_TRUE(XAllocColor(dpy, cmap, &c));
    for (size_t i = 0; i < asked.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run[i].pixel, single[i].pixel);
        EXPECT_EQ(run[i].red, single[i].red);
        EXPECT_EQ(run[i].green, single[i].green);
        EXPECT_EQ(run[i].blue, single[i].blue);
    }
    // An empty run is allowed and reports that nothing was allocated.
    EXPECT_EQ(colors_alloc_run(dpy, cmap, run.data(), 0), 0);
}

// One ncolors resource line, or nullptr for no line at all, and the size of set it must lead to.
struct CountCase {
    const char *setting;
    int expected;
};

TEST_F(AdapterColorsTrue, NcolorsSettingAndLimits)
{
    // A missing, zero or negative setting falls back to 64, and anything above the limit is cut to
    // 8192. None of these cases prints a message, not even the cut one.
    const CountCase cases[] = {
        {nullptr, 64}, {"*ncolors: 0", 64}, {"*ncolors: -3", 64},
        {"*ncolors: 10000", 8192}, {"*ncolors: 100", 100}, {"*ncolors: 3", 3},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "none");
        std::vector<std::string> lines;
        if (c.setting)
            lines.push_back(c.setting);
        open(lines);
        ModeTable mode = colour_mode(COLOR_SCHEME_RANDOM, 0);
        ModeContext ctx;
        context_for(&ctx, &mode, dpy, win);
        testing::internal::CaptureStderr();
        colors_allocate(&ctx);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(ctx.npixels, c.expected);
        EXPECT_EQ(ctx.writable_colors, 0);
        for (int i = 0; i < ctx.npixels; i++) {
            // TrueColor 8-8-8: the pixel is the colour itself.
            unsigned long rgb = ((unsigned long)(ctx.colors[i].red >> 8) << 16) |
                                ((unsigned long)(ctx.colors[i].green >> 8) << 8) |
                                (ctx.colors[i].blue >> 8);
            ASSERT_EQ(ctx.pixels[i], ctx.colors[i].pixel) << i;
            ASSERT_EQ(ctx.pixels[i], rgb) << i;
        }
        colors_free(&ctx);
        adapter_close_display(dpy);
        // The next case opens a new display, and TearDown must not close this one again if that
        // fails.
        dpy = nullptr;
    }
}

TEST_F(AdapterColorsTrue, EveryScheme)
{
    // Each scheme is run twice, asking for read-only and then for writable colours. A TrueColor
    // visual has a fixed mapping from pixel to colour, so the second request must quietly end in
    // read-only ones at full count.
    const int schemes[] = {COLOR_SCHEME_RANDOM, COLOR_SCHEME_HUE_RAMP, COLOR_SCHEME_SMOOTH,
                           COLOR_SCHEME_BRIGHT};
    open({"*ncolors: 50"});
    for (int writable = 0; writable <= 1; writable++) {
        for (int scheme : schemes) {
            SCOPED_TRACE("scheme " + std::to_string(scheme) + " writable " +
                         std::to_string(writable));
            ModeTable mode = colour_mode(scheme, writable);
            ModeContext ctx;
            context_for(&ctx, &mode, dpy, win);
            testing::internal::CaptureStderr();
            colors_allocate(&ctx);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(ctx.npixels, 50);
            EXPECT_EQ(ctx.writable_colors, 0) << "TrueColor has no writable cells";
            // This counts changes between neighbours, not different colours overall. More than 10
            // changes among the 49 pairs rules out a set that is all one colour or mostly
            // unfilled.
            int distinct = 0;
            for (int i = 1; i < ctx.npixels; i++)
                distinct += ctx.pixels[i] != ctx.pixels[i - 1];
            EXPECT_GT(distinct, 10);
            if (scheme == COLOR_SCHEME_BRIGHT) {
                for (int i = 0; i < ctx.npixels; i++) {
                    const XColor &c = ctx.colors[i];
                    double top = brightest(c);
                    double low = std::min({c.red, c.green, c.blue}) / 65535.0;
                    EXPECT_GE(top, 0.65) << i;
                    // 1 - low / top is the saturation in HSV terms: a largest channel of 0.70 with
                    // a smallest of 0.49 gives 0.30 and passes. Pale or dark colours would fail
                    // one of the two checks.
                    EXPECT_GE(1.0 - low / top, 0.29) << i;
                }
            }
            colors_free(&ctx);
        }
    }
}

// Small random sets always have a dark and a light colour.
TEST_F(AdapterColorsTrue, ThreeRandomColoursContrast)
{
    open({"*ncolors: 3"});
    // One seed could show contrast by luck, so forty are tried. The contrast is looked for between
    // the first two entries; the third is left free.
    for (uint32_t seed = 0; seed < 40; seed++) {
        random_seed_from(seed, seed * 7, 11);
        ModeTable mode = colour_mode(COLOR_SCHEME_RANDOM, 0);
        ModeContext ctx;
        context_for(&ctx, &mode, dpy, win);
        colors_allocate(&ctx);
        ASSERT_EQ(ctx.npixels, 3);
        // The server's values are the wished ones cut to 8 bits.
        EXPECT_GE(fabs(brightest(ctx.colors[0]) - brightest(ctx.colors[1])), 0.5 - 1.0 / 128)
            << "seed " << seed;
        colors_free(&ctx);
    }
}

TEST_F(AdapterColorsTrue, MonoIsTheTwoColourFormWithoutRandomNumbers)
{
    open({});
    // Set after open and undone by TearDown, since it would turn every later colour set into the
    // two-colour form.
    force_mono = 1;
    for (int scheme = 0; scheme < 4; scheme++) {
        ModeTable mode = colour_mode(scheme, 1);
        ModeContext ctx;
        context_for(&ctx, &mode, dpy, win);
        uint32_t before[RANDOM_TABLE_SIZE], after[RANDOM_TABLE_SIZE];
        int w0, r0, w1, r1;
        // The generator is compared before and after, position and table both, because a draw made
        // here would shift the random sequence of everything that follows.
        random_state_get(before, &w0, &r0);
        colors_allocate(&ctx);
        random_state_get(after, &w1, &r1);
        EXPECT_EQ(w0, w1);
        EXPECT_EQ(0, memcmp(before, after, sizeof before));
        EXPECT_EQ(ctx.npixels, 2);
        // The arrays exist even in the two-colour form, so code that indexes pixels or colors
        // needs no special case. Both pixels are left at 0 and own no cell.
        ASSERT_NE(ctx.pixels, nullptr);
        ASSERT_NE(ctx.colors, nullptr);
        EXPECT_EQ(ctx.pixels[0], 0ul);
        EXPECT_EQ(ctx.pixels[1], 0ul);
        EXPECT_EQ(ctx.writable_colors, 0);
        EXPECT_EQ(x_errors_during(dpy, [&] { colors_free(&ctx); }), 0)
            << "freed cells it never had";
    }
}

TEST_F(AdapterColorsTrue, ClosedHueRampRunsOutAndBack)
{
    open({});
    XWindowAttributes wa;
    XGetWindowAttributes(dpy, win, &wa);
    XColor colors[10];
    memset(colors, 0, sizeof colors);
    // count goes in as the size wanted and comes back as the size obtained; writable goes in as
    // the request and comes back as the result.
    int count = 10, writable = 0;
    build_hue_ramp(wa.screen, wa.visual, wa.colormap, 0, 1.0, 1.0, 240, 1.0, 1.0, colors, &count,
                   1, &writable);
    ASSERT_EQ(count, 10);
    // m = 6 distinct colours, then entries 4, 3, 2, 1 again.
    for (int j = 6; j < 10; j++) {
        EXPECT_EQ(colors[j].pixel, colors[10 - j].pixel) << j;
        EXPECT_EQ(colors[j].red, colors[10 - j].red) << j;
    }
    EXPECT_EQ(colors[0].pixel, 0xff0000ul);
    release_colors(wa.screen, wa.colormap, colors, count);
}

TEST_F(AdapterColorsTrue, OpenHueRampHues)
{
    open({});
    XWindowAttributes wa;
    XGetWindowAttributes(dpy, win, &wa);
    XColor colors[6];
    memset(colors, 0, sizeof colors);
    int count = 6, writable = 0;
    // An open ramp divides the span by the number of entries, 360 / 6 = 60 degrees, and stops one
    // step short of the end hue. Reaching 360 would give red a second time.
    build_hue_ramp(wa.screen, wa.visual, wa.colormap, 0, 1.0, 1.0, 360, 1.0, 1.0, colors, &count,
                   0, &writable);
    ASSERT_EQ(count, 6);
    // Hues 0, 60, ... 300: the six corners of the colour wheel.
    const unsigned long expected[] = {0xff0000, 0xffff00, 0x00ff00, 0x00ffff, 0x0000ff, 0xff00ff};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(colors[i].pixel, expected[i]) << i;
    release_colors(wa.screen, wa.colormap, colors, count);
}

// A generator stuck on one value never finds a spread loop; the draws stop
// at the bound and a random set is made instead.
TEST_F(AdapterColorsTrue, RandomLoopStopsAtTheDrawBound)
{
    open({});
    XWindowAttributes wa;
    XGetWindowAttributes(dpy, win, &wa);
    uint32_t zeros[RANDOM_TABLE_SIZE] = {};
    // With a table of zeros, the sums the generator forms stay zero, so every point drawn is the
    // same and no spread can come about.
    random_state_set(zeros, 0, 24);
    std::vector<XColor> colors(20);
    int count = 20, writable = 0;
    testing::internal::CaptureStderr();
    build_random_loop(wa.screen, wa.visual, wa.colormap, colors.data(), &count, &writable);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The fallback set keeps the full count: on TrueColor, equal colours are no obstacle to
    // allocation.
    EXPECT_EQ(count, 20);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(colors[size_t(i)].pixel, 0ul) << "the zero generator's random colour";
    release_colors(wa.screen, wa.colormap, colors.data(), count);
}

// Fewer colours than points still gives colours, and real ones.
TEST_F(AdapterColorsTrue, RandomLoopWithFewerColoursThanPoints)
{
    open({});
    XWindowAttributes wa;
    XGetWindowAttributes(dpy, win, &wa);
    for (int k = 3; k <= 5; k++) {
        // Wanted counts stay below the number of points, so at least one stretch between two
        // points gets no entry of its own. Nine combinations are run in all.
        for (int wanted = 1; wanted < k; wanted++) {
            SCOPED_TRACE(std::to_string(k) + " points, " + std::to_string(wanted) + " colours");
            seed_for_points(k);
            XColor colors[8];
            // Cleared first, so that an entry the loop skipped shows up below with no flags and no
            // brightness.
            memset(colors, 0, sizeof colors);
            int count = wanted, writable = 0;
            build_random_loop(wa.screen, wa.visual, wa.colormap, colors, &count, &writable);
            ASSERT_EQ(count, wanted);
            for (int i = 0; i < count; i++) {
                // Every point has a value of at least 0.2.
                EXPECT_GE(brightest(colors[i]), 0.19) << i;
                EXPECT_EQ(colors[i].flags, DoRed | DoGreen | DoBlue);
            }
            release_colors(wa.screen, wa.colormap, colors, count);
        }
    }
}

TEST_F(AdapterColorsTrue, RandomLoopFillsEveryEntry)
{
    open({});
    XWindowAttributes wa;
    XGetWindowAttributes(dpy, win, &wa);
    for (int k = 2; k <= 5; k++) {
        SCOPED_TRACE(std::to_string(k) + " points");
        seed_for_points(k);
        // The vector starts with zeroed entries, so one that is never written counts as black and
        // brings lit below 64.
        std::vector<XColor> colors(64);
        int count = 64, writable = 0;
        build_random_loop(wa.screen, wa.visual, wa.colormap, colors.data(), &count, &writable);
        ASSERT_EQ(count, 64);
        int lit = 0;
        for (const XColor &c : colors)
            lit += brightest(c) >= 0.19;
        EXPECT_EQ(lit, 64) << "an entry left unfilled";
        release_colors(wa.screen, wa.colormap, colors.data(), count);
    }
}

// ------------------------------------------------------------ PseudoColor server

static XvfbServer *pseudo_server;

// One 8-bit server serves the whole suite, while each test opens its own connection and, in most
// cases, its own colormap. Closing the connection makes the server destroy that colormap with
// every cell held in it, so shortages do not leak from one test or case to the next.
class AdapterColorsPseudo : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pseudo_server = new XvfbServer;
        // Visual class 3 is PseudoColor, where a colormap of 256 cells can really run out.
        ASSERT_TRUE(pseudo_server->start({"-screen", "0", "1024x768x8", "-cc", "3"}));
    }
    static void TearDownTestSuite()
    {
        delete pseudo_server;
        pseudo_server = nullptr;
    }

    Display *dpy = nullptr;
    Window win = None;
    Colormap cmap = None;
    std::vector<unsigned long> hold;   // cells the test keeps so the colormap runs out

    void SetUp() override
    {
        force_mono = 0;
        random_restore_initial();
        random_seed_from(5, 6, 7);
    }
    void open(const std::vector<std::string> &lines)
    {
        dpy = adapter_open_display(lines, pseudo_server->display().c_str());
        ASSERT_NE(dpy, nullptr);
        // On another visual class the cell counts would mean nothing, so the test stops trusting
        // the server here if the class is different.
        ASSERT_EQ(DefaultVisual(dpy, DefaultScreen(dpy))->c_class, PseudoColor);
    }
    // A window in a colormap of its own with only `free_cells` cells left.
    void open_exhausted(const std::vector<std::string> &lines, int free_cells)
    {
        open(lines);
        int screen = DefaultScreen(dpy);
        cmap = XCreateColormap(dpy, RootWindow(dpy, screen), DefaultVisual(dpy, screen),
                               AllocNone);
        // The held cells are writable and private, so the set under test cannot share them as it
        // could share read-only ones. free_cells must lie between 0 and 256: 40 free means 216
        // held.
        hold.resize(size_t(256 - free_cells));
        // Asking the server for zero cells is an error, so a fully free colormap skips the
        // request.
        if (!hold.empty()) {
            ASSERT_TRUE(XAllocColorCells(dpy, cmap, False, nullptr, 0, hold.data(),
                                         unsigned(hold.size())));
        }
        win = adapter_make_window(dpy, 64, 48, cmap, DefaultVisual(dpy, screen), 8);
    }
    // How many more writable cells the colormap can give.
    int cells_left()
    {
        // The request is all or nothing, so the first size that succeeds, counting down, is the
        // number of free cells. They are given back at once and the count changes nothing. The
        // member cmap must name the colormap to probe.
        for (int n = 256; n > 0; n--) {
            std::vector<unsigned long> p(size_t(n), 0);
            if (XAllocColorCells(dpy, cmap, False, nullptr, 0, p.data(), unsigned(n))) {
                XFreeColors(dpy, cmap, p.data(), n, 0);
                return n;
            }
        }
        return 0;
    }
    void TearDown() override
    {
        if (dpy)
            adapter_close_display(dpy);
        force_mono = 0;
    }
};

// The first three fields set up the shortage; the rest is what the set must look like afterwards
// and what it must have printed.
struct ExhaustCase {
    int scheme, writable, free_cells;
    int npixels, writable_after;
    std::string message;
};

TEST_F(AdapterColorsPseudo, ShrinkingOnAnExhaustedColormap)
{
    const std::string want64 = "engine: wanted 64";
    // With 55 cells the shortfall is nine and silent; with 54 it is ten and reported. At two
    // colours or fewer the set falls to the two-colour form, so npixels is 2 even where the
    // message says 0. The 40 cells lie a whole number of steps of three below 64, 64 - 8 * 3, the
    // step ShrinkSchedule shows for counts of this size.
    const ExhaustCase cases[] = {
        {COLOR_SCHEME_RANDOM, 0, 256, 64, 0, ""},
        {COLOR_SCHEME_RANDOM, 0, 40, 40, 0, want64 + " colors; got 40.\n"},
        {COLOR_SCHEME_RANDOM, 0, 55, 55, 0, ""},
        {COLOR_SCHEME_RANDOM, 0, 54, 54, 0, want64 + " colors; got 54.\n"},
        {COLOR_SCHEME_BRIGHT, 0, 40, 40, 0, want64 + " colors; got 40.\n"},
        {COLOR_SCHEME_RANDOM, 1, 256, 64, 1, ""},
        {COLOR_SCHEME_RANDOM, 1, 40, 40, 1, want64 + " writable colors; got 40.\n"},
        {COLOR_SCHEME_RANDOM, 1, 0, 2, 0,
         want64 + " writable colors; got 0 read-only colors.\n"},
        {COLOR_SCHEME_RANDOM, 0, 0, 2, 0, want64 + " colors; got 0.\n"},
        {COLOR_SCHEME_RANDOM, 0, 2, 2, 0, want64 + " colors; got 2.\n"},
        // The ramp reports, then the set reports once more.
        {COLOR_SCHEME_HUE_RAMP, 1, 40, 40, 1,
         want64 + " writable colors; got 40.\n" + want64 + " writable colors; got 40.\n"},
        {COLOR_SCHEME_HUE_RAMP, 1, 256, 64, 1, ""},
    };
    for (const ExhaustCase &c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + " writable " +
                     std::to_string(c.writable) + " free " + std::to_string(c.free_cells));
        open_exhausted({}, c.free_cells);
        ModeTable mode = colour_mode(c.scheme, c.writable);
        ModeContext ctx;
        context_for(&ctx, &mode, dpy, win);
        testing::internal::CaptureStderr();
        colors_allocate(&ctx);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(ctx.npixels, c.npixels);
        EXPECT_EQ(ctx.writable_colors, c.writable_after);
        if (ctx.npixels > 2) {
            for (int i = 0; i < ctx.npixels; i++)
                EXPECT_EQ(ctx.pixels[i], ctx.colors[i].pixel);
        }
        if (c.writable_after) {
            // The cells hold the colours of the set.
            std::vector<XColor> stored(ctx.colors, ctx.colors + ctx.npixels);
            // XQueryColors looks up each pixel and overwrites the channels, so it works on a copy
            // and ctx.colors stays as the reference. The tolerance of 1024, about 1.6 percent of
            // full scale, allows for the server's rounding.
            XQueryColors(dpy, cmap, stored.data(), ctx.npixels);
            for (int i = 0; i < ctx.npixels; i++)
                EXPECT_LE(abs(int(stored[size_t(i)].red) - int(ctx.colors[i].red)), 1024) << i;
        }
        // The set is given back whole, and a fallen set gives its cells back at once.
        int held = ctx.npixels > 2 ? ctx.npixels : 0;
        EXPECT_EQ(cells_left(), c.free_cells - held);
        EXPECT_EQ(x_errors_during(dpy, [&] { colors_free(&ctx); }), 0);
        // Counting again after the free tells a complete release from a partial one, which would
        // cause no X error.
        EXPECT_EQ(cells_left(), c.free_cells);
        adapter_close_display(dpy);
        dpy = nullptr;
    }
}

// A run stops at the first colour the colormap cannot give, even where a
// later one could share a cell, and keeps no cell past that point.
TEST_F(AdapterColorsPseudo, ColourRunStopsAtTheFirstShortage)
{
    struct Case {
        int free_cells, count, expected;
    } cases[] = {
        {40, 40, 40},   // exactly enough
        {40, 60, 40},   // the 41st fails; the 42nd repeats the first
        {0, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " colours, " + std::to_string(c.free_cells) +
                     " cells");
        open_exhausted({}, c.free_cells);
        std::vector<XColor> colors(size_t(c.count));
        for (int i = 0; i < c.count; i++) {
            // Distinct colours up to the cells there are, then repeats of
            // those already had after one colour more.
            int k = i <= c.free_cells ? i : i - c.free_cells - 1;
            colors[size_t(i)].red = (unsigned short)(k * 1500);
            colors[size_t(i)].green = (unsigned short)(65535 - k * 1500);
            colors[size_t(i)].blue = (unsigned short)(k * 700);
            colors[size_t(i)].flags = DoRed | DoGreen | DoBlue;
        }
        int got = 0;
        auto run = [&] { got = colors_alloc_run(dpy, cmap, colors.data(), c.count); };
        EXPECT_EQ(x_errors_during(dpy, run), 0);
        EXPECT_EQ(got, c.expected);
        // A cell taken for an entry after the shortage would make this count too low, and one
        // shared by such an entry would show only after the release below.
        EXPECT_EQ(cells_left(), c.free_cells - got);
        std::vector<unsigned long> pixels;
        for (int i = 0; i < got; i++)
            pixels.push_back(colors[size_t(i)].pixel);
        // std::unique compares neighbours only, hence the sort. Every colour before the shortage
        // is different, so no two may have the same pixel.
        std::sort(pixels.begin(), pixels.end());
        EXPECT_EQ(std::unique(pixels.begin(), pixels.end()), pixels.end());
        Screen *screen = ScreenOfDisplay(dpy, DefaultScreen(dpy));
        auto release = [&] { release_colors(screen, cmap, colors.data(), got); };
        EXPECT_EQ(x_errors_during(dpy, release), 0);
        // Nothing is left held: a shared cell kept past the shortage would show.
        EXPECT_EQ(cells_left(), c.free_cells);
        adapter_close_display(dpy);
        dpy = nullptr;
    }
}

TEST_F(AdapterColorsPseudo, SmoothSchemeOnAnExhaustedColormap)
{
    for (int k = 2; k <= 5; k++) {
        SCOPED_TRACE(std::to_string(k) + " points");
        // The seed is chosen before the colormap is set up, and the number of points is the first
        // draw that colors_allocate makes for this scheme.
        seed_for_points(k);
        open_exhausted({}, 40);
        ModeTable mode = colour_mode(COLOR_SCHEME_SMOOTH, 1);
        ModeContext ctx;
        context_for(&ctx, &mode, dpy, win);
        testing::internal::CaptureStderr();
        colors_allocate(&ctx);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ctx.npixels, 40);
        EXPECT_EQ(ctx.writable_colors, 1);
        // Two points make a closed ramp, which counts its distinct half.
        EXPECT_EQ(err, k == 2 ? "engine: wanted 33 writable colors; got 21.\n"
                              : "engine: wanted 64 writable colors; got 40.\n");
        EXPECT_EQ(cells_left(), 0);
        colors_free(&ctx);
        EXPECT_EQ(cells_left(), 40);
        adapter_close_display(dpy);
        dpy = nullptr;
    }
}

// Read-only ramps and loops on a colormap with 40 cells left: equal colours
// share a cell, so a set may hold more entries than cells, but every cell it
// took is given back at free.
TEST_F(AdapterColorsPseudo, ReadOnlyRampsAndLoopsOnAnExhaustedColormap)
{
    struct Case {
        int scheme, points;
    };
    // points is 0 for the hue ramp, which needs no chosen seed.
    const Case cases[] = {
        {COLOR_SCHEME_HUE_RAMP, 0}, {COLOR_SCHEME_SMOOTH, 2}, {COLOR_SCHEME_SMOOTH, 3},
        {COLOR_SCHEME_SMOOTH, 4},   {COLOR_SCHEME_SMOOTH, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + " points " + std::to_string(c.points));
        if (c.points)
            seed_for_points(c.points);
        open_exhausted({}, 40);
        ModeTable mode = colour_mode(c.scheme, 0);
        ModeContext ctx;
        context_for(&ctx, &mode, dpy, win);
        testing::internal::CaptureStderr();
        colors_allocate(&ctx);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ctx.writable_colors, 0);
        // Sharing can only raise the count above the 40 cells, and 64 is what was asked for.
        EXPECT_GE(ctx.npixels, 40);
        EXPECT_LE(ctx.npixels, 64);
        for (int i = 0; i < ctx.npixels; i++)
            EXPECT_EQ(ctx.pixels[i], ctx.colors[i].pixel) << i;
        if (c.scheme == COLOR_SCHEME_HUE_RAMP) {
            // Forty distinct hues: the ramp says so, and the set once more.
            EXPECT_EQ(ctx.npixels, 40);
            EXPECT_EQ(err, "engine: wanted 64 colors; got 40.\n"
                           "engine: wanted 64 colors; got 40.\n");
        } else if (ctx.npixels >= 55) {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(x_errors_during(dpy, [&] { colors_free(&ctx); }), 0);
        EXPECT_EQ(cells_left(), 40);
        adapter_close_display(dpy);
        dpy = nullptr;
    }
}

TEST_F(AdapterColorsPseudo, WritableSetOnTheDefaultColormap)
{
    open({"*ncolors: 20"});
    win = adapter_make_window(dpy);
    cmap = DefaultColormap(dpy, DefaultScreen(dpy));
    ModeTable mode = colour_mode(COLOR_SCHEME_BRIGHT, 1);
    ModeContext ctx;
    context_for(&ctx, &mode, dpy, win);
    colors_allocate(&ctx);
    EXPECT_EQ(ctx.npixels, 20);
    EXPECT_EQ(ctx.writable_colors, 1);
    std::vector<XColor> stored(ctx.colors, ctx.colors + 20);
    // Reading the cells back shows that the colours were stored in the server, not just noted in
    // ctx.colors.
    XQueryColors(dpy, cmap, stored.data(), 20);
    for (int i = 0; i < 20; i++) {
        EXPECT_LE(abs(int(stored[size_t(i)].green) - int(ctx.colors[i].green)), 1024) << i;
        EXPECT_LE(abs(int(stored[size_t(i)].blue) - int(ctx.colors[i].blue)), 1024) << i;
    }
    colors_free(&ctx);
}

// The adapter's own black and white: with no cell left it takes the screen's.
TEST_F(AdapterColorsPseudo, BlackAndWhiteFallBackToTheScreensPixels)
{
    open({});
    int screen = DefaultScreen(dpy);
    // AllocAll gives every cell to this client as writable from the start, so neither a read-only
    // colour nor a writable cell can be had, and no holding of cells is needed.
    cmap = XCreateColormap(dpy, RootWindow(dpy, screen), DefaultVisual(dpy, screen), AllocAll);
    win = adapter_make_window(dpy, 64, 48, cmap, DefaultVisual(dpy, screen), 8);
    ModeTable mode = colour_mode(COLOR_SCHEME_RANDOM, 0);
    // Empty hooks let zorlmode_init run through with only the adapter's own setup.
    mode.init_hook = [](ModeContext *) {};
    mode.draw_hook = [](ModeContext *) {};
    testing::internal::CaptureStderr();
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ctx->black_pixel, BlackPixel(dpy, screen));
    EXPECT_EQ(ctx->white_pixel, WhitePixel(dpy, screen));
    // The message is searched for and not compared whole, which leaves room for other text printed
    // during init.
    EXPECT_NE(err.find("engine: wanted 64 colors; got 0.\n"), std::string::npos) << err;
    EXPECT_EQ(ctx->npixels, 2);
    XGCValues gcv;
    XGetGCValues(dpy, ctx->gc, GCForeground | GCBackground, &gcv);
    EXPECT_EQ(gcv.foreground, WhitePixel(dpy, screen));
    EXPECT_EQ(gcv.background, BlackPixel(dpy, screen));
    // The screen's black and white were not allocated by this context; releasing it must not
    // provoke an error over them.
    EXPECT_EQ(x_errors_during(dpy, [&] { zorlmode_free(dpy, win, ctx); }), 0);
}

// The whole way through zorlmode_init and zorlmode_free on the default colormap.
TEST_F(AdapterColorsPseudo, ColoursGivenBackAtFree)
{
    open({"*ncolors: 30"});
    int screen = DefaultScreen(dpy);
    cmap = DefaultColormap(dpy, screen);
    win = adapter_make_window(dpy);
    // Measured after the window exists and before zorlmode_init, so the difference comes from the
    // adapter alone.
    int before = cells_left();
    ModeTable mode = colour_mode(COLOR_SCHEME_RANDOM, 1);
    mode.init_hook = [](ModeContext *) {};
    mode.draw_hook = [](ModeContext *) {};
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    EXPECT_EQ(ctx->npixels, 30);
    EXPECT_EQ(ctx->writable_colors, 1);
    // At least 30 fewer, not exactly 30, because black and white may take cells of their own.
    EXPECT_LE(cells_left(), before - 30);
    zorlmode_free(dpy, win, ctx);
    // Black, white and the 3D colours stay; the set itself is back.
    EXPECT_GE(cells_left(), before - 2);
}
