// The frame-rate meter: its text formats, its measuring period driven by a
// clock given as values, and its X-side creation and drawing on a real window.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/zorlmode.h"
#include "common/harness.h"
#include "meter/meter.h"
#include "support/xclient.h"
#include "text/texfont.h"
#include "x11/meter_x11.h"

// ---------------------------------------------------------------- text formats

struct FormatCase {
    unsigned polygons;
    double depth;
    const char *expected;
};

TEST(MeterFormat, PolygonAndDepthGrouping)
{
    const FormatCase cases[] = {
        {0, -1, "FPS:  30.0 \nLoad: 25.0% "},
        {999, -1, "FPS:   30.0 \nLoad:  25.0% \nPolys: 999 "},
        {1000, -1, "FPS:   30.0 \nLoad:  25.0% \nPolys: 1,000 "},
        {999999, -1, "FPS:   30.0 \nLoad:  25.0% \nPolys: 999,999 "},
        {1000000, -1, "FPS:   30.0 \nLoad:  25.0% \nPolys: 1,000,000 "},
        {1234567, -1, "FPS:   30.0 \nLoad:  25.0% \nPolys: 1,234,567 "},
        // No billions group for polygons: the millions group takes the rest.
        {4294967295u, -1, "FPS:   30.0 \nLoad:  25.0% \nPolys: 4294,967,295 "},
        {1, -1, "FPS:   30.0 \nLoad:  25.0% \nPolys: 1 "},
        {0, 3.0, "FPS:  30.0 \nLoad: 25.0% \nDepth: 3"},
        {0, 2.5, "FPS:  30.0 \nLoad: 25.0% \nDepth: 2.5"},
        {0, 0.0, "FPS:  30.0 \nLoad: 25.0% \nDepth: 0"},
        {0, 999.4, "FPS:  30.0 \nLoad: 25.0% \nDepth: 999.4"},
        {0, 1234, "FPS:  30.0 \nLoad: 25.0% \nDepth: 1,234 "},
        {0, 1234.9, "FPS:  30.0 \nLoad: 25.0% \nDepth: 1,234 "},
        {0, 1000, "FPS:  30.0 \nLoad: 25.0% \nDepth: 1,000 "},
        {0, 999999, "FPS:  30.0 \nLoad: 25.0% \nDepth: 999,999 "},
        {0, 1000000, "FPS:  30.0 \nLoad: 25.0% \nDepth: 1,000,000 "},
        {0, 999999999, "FPS:  30.0 \nLoad: 25.0% \nDepth: 999,999,999 "},
        {0, 1000000000, "FPS:  30.0 \nLoad: 25.0% \nDepth: 1,000,000,000 "},
        {0, 12345678901.0, "FPS:  30.0 \nLoad: 25.0% \nDepth: 12,345,678,901 "},
        {5, 2.5, "FPS:   30.0 \nLoad:  25.0% \nPolys: 5 \nDepth: 2.5"},
        {0, -0.5, "FPS:  30.0 \nLoad: 25.0% "},
        {0, NAN, "FPS:  30.0 \nLoad: 25.0% "},
    };
    for (const FormatCase &c : cases) {
        char buf[1024];
        meter_format_text(buf, sizeof(buf), 30.0, 25.0, c.polygons, c.depth);
        EXPECT_STREQ(buf, c.expected) << "polygons " << c.polygons << " depth " << c.depth;
    }
}

TEST(MeterFormat, FiguresAreRoundedToOneDecimal)
{
    char buf[1024];
    meter_format_text(buf, sizeof(buf), 59.96, 0.04, 0, -1);
    EXPECT_STREQ(buf, "FPS:  60.0 \nLoad: 0.0% ");
    meter_format_text(buf, sizeof(buf), 7.25, 100.0, 0, -1);
    EXPECT_STREQ(buf, "FPS:  7.2 \nLoad: 100.0% ");
}

TEST(MeterFormat, NeverWritesPastTheBuffer)
{
    // Absurd figures fill the 1024 bytes and are cut there.
    char big[1024 + 16];
    memset(big, 'Z', sizeof(big));
    meter_format_text(big, 1024, 1e300, 1e300, 4000000000u, 1e300);
    EXPECT_LT(strlen(big), 1024u);
    for (size_t i = 1024; i < sizeof(big); i++)
        EXPECT_EQ(big[i], 'Z') << "byte " << i;

    char small[8 + 8];
    memset(small, 'Z', sizeof(small));
    meter_format_text(small, 8, 30.0, 25.0, 1234, 2.5);
    EXPECT_STREQ(small, "FPS:   ");
    for (size_t i = 8; i < sizeof(small); i++)
        EXPECT_EQ(small[i], 'Z') << "byte " << i;
}

// ------------------------------------------------------------ measuring period

static FpsState *bare_meter()
{
    FpsState *m = (FpsState *)calloc(1, sizeof(FpsState));
    snprintf(m->text, sizeof(m->text), "FPS: ... ");
    return m;
}

static FpsTime at_usecs(int64_t usecs)
{
    return FpsTime{usecs / 1000000, usecs % 1000000};
}

// Frames every period_usecs from start, each preceded by a sleep of
// sleep_usecs; returns the time of the last frame.
static int64_t run_frames(FpsState *m, int64_t start, int frames, int64_t period_usecs,
                          unsigned sleep_usecs, unsigned polygons = 0, double depth = -1)
{
    int64_t t = start;
    for (int i = 0; i < frames; i++) {
        t = start + i * period_usecs;
        m->slept_usecs += sleep_usecs;
        meter_compute_text_at(m, polygons, depth, at_usecs(t));
    }
    return t;
}

TEST(MeterPeriod, ThirtyFramesASecondWithSleepsOfTwentyFiveMilliseconds)
{
    FpsState *m = bare_meter();
    int64_t start = 1700000000LL * 1000000 + 400000;
    run_frames(m, start, 30 * 5, 33333, 25000);
    EXPECT_STREQ(m->text, "FPS:  30.0 \nLoad: 25.0% ");
    EXPECT_EQ(m->frames_per_check, 30);
    free(m);
}

TEST(MeterPeriod, PolygonCountsOfTheModeAppear)
{
    FpsState *m = bare_meter();
    run_frames(m, 1700000000LL * 1000000, 30 * 3, 33333, 25000, 1000000, 2.5);
    EXPECT_STREQ(m->text, "FPS:   30.0 \nLoad:  25.0% \nPolys: 1,000,000 \nDepth: 2.5");
    free(m);
}

TEST(MeterPeriod, TextWaitsForTheFirstNewSecond)
{
    FpsState *m = bare_meter();
    int64_t start = 1700000000LL * 1000000 + 100000;
    // 27 frames stay within the first second (up to .966658).
    run_frames(m, start, 27, 33333, 25000);
    EXPECT_STREQ(m->text, "FPS: ... ");
    EXPECT_EQ(m->period_start.seconds, 1700000000);
    EXPECT_EQ(m->period_start.microseconds, 100000);
    EXPECT_EQ(m->frames_per_check, 0);
    // The 28th frame reads .999991: still the first second.
    m->slept_usecs += 25000;
    meter_compute_text_at(m, 0, -1, at_usecs(start + 27 * 33333));
    EXPECT_STREQ(m->text, "FPS: ... ");
    // The next one is in a new second and ends the period: 29 frames over
    // 0.933324 s, 725 ms of them asleep.
    m->slept_usecs += 25000;
    meter_compute_text_at(m, 0, -1, at_usecs(start + 28 * 33333));
    EXPECT_STREQ(m->text, "FPS:  31.1 \nLoad: 22.3% ");
    EXPECT_EQ(m->frame_count, 0);
    EXPECT_EQ(m->slept_usecs, 0u);
    EXPECT_EQ(m->frames_per_check, 31);
    free(m);
}

TEST(MeterPeriod, ClockIsLookedAtOnlyEveryFramesPerCheckFrames)
{
    FpsState *m = bare_meter();
    int64_t start = 1700000000LL * 1000000;
    int64_t last = run_frames(m, start, 30 * 4, 33333, 25000);
    ASSERT_EQ(m->frames_per_check, 30);
    std::string before = m->text;
    FpsTime kept = m->now;
    // Frames that are not due pass a time far in the future: it must be
    // ignored, and the text stays as it is.
    int due_at = m->frames_per_check - m->frame_count;
    for (int i = 0; i < due_at; i++) {
        meter_compute_text_at(m, 0, -1, at_usecs(last + 100000000));
        EXPECT_EQ(m->now.seconds, kept.seconds) << "frame " << i;
        EXPECT_EQ(before, m->text) << "frame " << i;
    }
    // The due frame reads its time.
    meter_compute_text_at(m, 0, -1, at_usecs(last + 5000000));
    EXPECT_EQ(m->now.seconds, at_usecs(last + 5000000).seconds);
    free(m);
}

// A window hidden for ten seconds draws no frames; once it shows again the
// first figures count from its first frame, not across the spell.
TEST(MeterPeriod, RestartAfterAHiddenSpellCountsFromTheNextFrame)
{
    struct Case {
        const char *what;
        bool restart;
        const char *first_text;   // the first text after the spell
    } cases[] = {
        // 20 frames from 13.4 s to the next second, .633327 s, half a
        // second of it asleep.
        {"restarted", true, "FPS:  31.6 \nLoad: 21.1% "},
        // Without: a period across the spell, of a few frames in 11 s and
        // hardly a sleep counted.
        {"not restarted", false, "FPS:  2.7 \nLoad: 93.2% "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FpsState *m = bare_meter();
        int64_t start = 1700000000LL * 1000000;
        run_frames(m, start, 30 * 3, 33333, 25000);
        std::string before = m->text;
        // Hidden until 13.4 s: the loop sleeps on, but counts none of it for
        // a hidden window.
        int64_t back = start + 13400000;
        if (c.restart)
            meter_restart(m);
        std::string first;
        for (int i = 0; i < 60 && first.empty(); i++) {
            m->slept_usecs += 25000;
            meter_compute_text_at(m, 0, -1, at_usecs(back + i * 33333));
            if (before != m->text)
                first = m->text;
        }
        EXPECT_EQ(first, c.first_text);
        free(m);
    }
}

TEST(MeterPeriod, SleepingLongerThanThePeriodReadsNoLoad)
{
    FpsState *m = bare_meter();
    run_frames(m, 1700000000LL * 1000000, 30 * 3, 33333, 60000);
    EXPECT_STREQ(m->text, "FPS:  30.0 \nLoad: 0.0% ");
    free(m);
}

TEST(MeterPeriod, NoSleepIsFullLoad)
{
    FpsState *m = bare_meter();
    run_frames(m, 1700000000LL * 1000000, 60 * 3, 16667, 0);
    EXPECT_STREQ(m->text, "FPS:  60.0 \nLoad: 100.0% ");
    free(m);
}

TEST(MeterPeriod, ClockSetBackKeepsTheTextAndStartsAgain)
{
    FpsState *m = bare_meter();
    int64_t start = 1700000000LL * 1000000;
    run_frames(m, start, 30 * 3, 33333, 25000);
    std::string before = m->text;
    // Due frames from here on read a time an hour earlier.
    int64_t back = start - 3600LL * 1000000;
    int due_at = m->frames_per_check - m->frame_count;
    for (int i = 0; i <= due_at; i++)
        meter_compute_text_at(m, 0, -1, at_usecs(back));
    EXPECT_EQ(before, m->text);
    EXPECT_EQ(m->period_start.seconds, back / 1000000);
    EXPECT_GE(m->frames_per_check, 0);
    // And it measures normally from the new start.
    run_frames(m, back + 33333, 30 * 3, 33333, 0);
    EXPECT_STREQ(m->text, "FPS:  30.0 \nLoad: 100.0% ");
    free(m);
}

TEST(MeterPeriod, NullMeterDoesNothing)
{
    meter_compute_text(nullptr, 10, 1.0);
    meter_compute_text_at(nullptr, 10, 1.0, FpsTime{5, 0});
    meter_release(nullptr);
    SUCCEED();
}

TEST(MeterPeriod, SystemClockPathRewritesAfterANewSecond)
{
    FpsState *m = bare_meter();
    meter_compute_text(m, 1234, -1);
    EXPECT_STREQ(m->text, "FPS: ... ");
    ASSERT_NE(m->period_start.seconds, 0);
    // Spin until the wall clock enters a new second; the next frame ends the
    // period.
    struct timeval tv;
    do {
        usleep(10000);
        gettimeofday(&tv, nullptr);
    } while (tv.tv_sec == m->period_start.seconds);
    meter_compute_text(m, 1234, -1);
    EXPECT_NE(strstr(m->text, "\nPolys: 1,234 "), nullptr) << m->text;
    EXPECT_EQ(strncmp(m->text, "FPS:   ", 7), 0) << m->text;
    free(m);
}

// ------------------------------------------------------------ X side

// NOTE: one toolkit display serves the whole program. Closing a display that
// drew Xft text and opening another at the same address leaves the X
// Rendering extension's per-display record stale (the fonts Xft still caches
// free their glyph sets on close, after that record was dropped), and the next
// display then sends requests with a wrong opcode.
static Display *shared_display()
{
    static Display *dpy;
    if (!dpy) {
        XtToolkitInitialize();
        XtAppContext app = XtCreateApplicationContext();
        int argc = 1;
        char arg0[] = "engine";
        char *argv[] = {arg0, nullptr};
        dpy = XtOpenDisplay(app, nullptr, "engine", "Engine", nullptr, 0, &argc, argv);
    }
    return dpy;
}

// Settings for one case: the program runs under a name of its own, and the
// lines ("doFPS: true") are put under that name, so whatever a case leaves
// out is unset for it.
struct XtSession {
    Display *dpy = nullptr;

    explicit XtSession(const std::vector<std::string> &lines, const char *name = nullptr)
    {
        static int serial;
        static char names[64][64];
        char *own = names[serial++ % 64];
        if (name)
            snprintf(own, 64, "%s", name);
        else
            snprintf(own, 64, "metertest%d", serial);
        program_name = own;
        program_class = "Engine";
        dpy = shared_display();
        if (!dpy)
            return;
        XrmDatabase db = XtDatabase(dpy);
        for (const std::string &line : lines)
            XrmPutLineResource(&db, (std::string(own) + "." + line).c_str());
    }
    ~XtSession() { program_name = "engine"; }
};

static Window make_window(Display *dpy, int width, int height)
{
    int screen = DefaultScreen(dpy);
    XSetWindowAttributes attrs;
    attrs.background_pixel = BlackPixel(dpy, screen);
    attrs.event_mask = ExposureMask | StructureNotifyMask;
    Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, width, height, 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWEventMask, &attrs);
    XMapWindow(dpy, w);
    XEvent ev;
    do
        XWindowEvent(dpy, w, ExposureMask, &ev);
    while (ev.type != Expose);
    return w;
}

TEST(MeterCreate, NoMeterWithoutDoFps)
{
    const char *lines[] = {"doFPS: false", nullptr};
    for (int i = 0; i < 2; i++) {
        XtSession s(i ? std::vector<std::string>{lines[0]} : std::vector<std::string>{});
        ASSERT_NE(s.dpy, nullptr);
        Window w = make_window(s.dpy, 100, 100);
        EXPECT_EQ(meter_create(s.dpy, w), nullptr);
        XDestroyWindow(s.dpy, w);
    }
}

TEST(MeterCreate, NoMeterForTheExcludedSibling)
{
    EXPECT_TRUE(meter_program_excluded("vellumbra-faultscreen"));
    EXPECT_TRUE(meter_program_excluded("Vellumbra-FaultScreen"));
    EXPECT_FALSE(meter_program_excluded("engine"));
    EXPECT_FALSE(meter_program_excluded("vellumbra-faultscreen2"));
    EXPECT_FALSE(meter_program_excluded(nullptr));

    XtSession s({"doFPS: true"}, "VELLUMBRA-FAULTSCREEN");
    ASSERT_NE(s.dpy, nullptr);
    Window w = make_window(s.dpy, 100, 100);
    EXPECT_EQ(meter_create(s.dpy, w), nullptr);
    XDestroyWindow(s.dpy, w);
}

// A meter whose font cannot be opened still counts but shows nothing, on X
// or on GL, after one line naming the setting. (This used to end the
// program with status 1.)
TEST(MeterCreate, UnusableFontLeavesTheTextOutWithOneLine)
{
    const struct {
        const char *font;
        const char *err;
    } cases[] = {
        {"-misc-fixed-*", "engine: XFT: unparsable: \"-misc-fixed-*\"\n"
                          "engine: XFT: no font can be opened for fpsFont \"-misc-fixed-*\"\n"},
        {"monospace 30000", "engine: XFT: unparsable: \"monospace 30000\"\n"
                            "engine: XFT: no font can be opened for fpsFont \"monospace 30000\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.font);
        XtSession s({"doFPS: true", "fpsTop: true", "fpsSolid: true",
                     std::string("fpsFont: ") + c.font},
                    "engine");
        ASSERT_NE(s.dpy, nullptr);
        Window w = make_window(s.dpy, 200, 100);
        testing::internal::CaptureStderr();
        FpsState *m = meter_create(s.dpy, w);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->font, nullptr);
        EXPECT_EQ(err, c.err);

        ModeContext ctx{};
        ctx.display = s.dpy;
        ctx.window = w;
        ctx.do_fps = 1;
        ctx.depth = -1;
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; i++) {
            meter_gl_callback(s.dpy, w, m, &ctx);
            meter_draw_x11(s.dpy, w, m, nullptr);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once, not per frame";
        ASSERT_NE(m->gl_text, nullptr);
        EXPECT_EQ(m->gl_text->texture_font, nullptr);
        EXPECT_EQ(m->frame_count, 6) << "each of the two draw paths counts its frame";

        XImage *img = XGetImage(s.dpy, w, 0, 0, 200, 100, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        int ink = 0;
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 200; x++)
                ink += (XGetPixel(img, x, y) & 0xffffff) != 0;
        XDestroyImage(img);
        EXPECT_EQ(ink, 0) << "no text and no solid background without a font";

        meter_release(m);
        XDestroyWindow(s.dpy, w);
    }
}

struct PlacementCase {
    const char *top;     // fpsTop setting, or null for unset
    bool at_top;
};

TEST(MeterCreate, FieldsAndPlacement)
{
    const PlacementCase cases[] = {{nullptr, false}, {"false", false}, {"true", true}};
    for (const PlacementCase &c : cases) {
        std::vector<std::string> lines = {"doFPS: true"};
        if (c.top)
            lines.push_back(std::string("fpsTop: ") + c.top);
        XtSession s(lines);
        ASSERT_NE(s.dpy, nullptr);
        Window w = make_window(s.dpy, 300, 200);
        FpsState *m = meter_create(s.dpy, w);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->display, s.dpy);
        EXPECT_EQ(m->window, w);
        EXPECT_EQ(m->x, 10);
        ASSERT_NE(m->font, nullptr);
        if (c.at_top)
            EXPECT_EQ(m->y, -(m->font->ascent + m->font->descent) - 10);
        else
            EXPECT_EQ(m->y, 10);
        XGlyphInfo gi;
        XftTextExtentsUtf8(s.dpy, m->font, (const FcChar8 *)"m", 1, &gi);
        EXPECT_EQ(m->em_width, gi.xOff);
        EXPECT_GT(m->em_width, 0);
        EXPECT_STREQ(m->text, "FPS: ... ");
        EXPECT_EQ(m->gl_text, nullptr);
        EXPECT_EQ(m->solid_background, 0);
        EXPECT_EQ(m->frames_per_check, 0);
        EXPECT_EQ(m->frame_count, 0);
        EXPECT_EQ(m->period_start.seconds, 0);
        EXPECT_NE(m->xft_draw, nullptr);
        EXPECT_NE(m->background_gc, nullptr);
        meter_release(m);
        XDestroyWindow(s.dpy, w);
    }
}

TEST(MeterDraw, FirstBaselineAtTopAndBottom)
{
    FpsState m{};
    XftFont font{};
    font.ascent = 14;
    font.descent = 4;
    m.font = &font;
    m.x = 10;
    int lh = 18;
    // Bottom: the last line's baseline lies descent + 10 above the edge.
    m.y = 10;
    for (int lines = 1; lines <= 4; lines++)
        EXPECT_EQ(meter_first_baseline(&m, lh, lines, 200) + (lines - 1) * lh, 200 - 4 - 10)
            << lines << " lines";
    // Top: the first baseline lies ascent + 10 below the edge.
    m.y = -(14 + 4) - 10;
    for (int lines = 1; lines <= 4; lines++)
        EXPECT_EQ(meter_first_baseline(&m, lh, lines, 200), 14 + 10) << lines << " lines";
}

static bool is_blue(uint32_t p)
{
    return (p & 0xff) > 0xe0 && ((p >> 8) & 0xff) < 0x20 && ((p >> 16) & 0xff) < 0x20;
}
static bool is_bright(uint32_t p)
{
    return ((p >> 16) & 0xff) > 0xa0 && ((p >> 8) & 0xff) > 0xa0 && (p & 0xff) > 0xa0;
}

struct DrawCase {
    bool solid;
    bool top;
};

TEST(MeterDraw, DrawsTextAndSolidRectangleOnTheWindow)
{
    const DrawCase cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const DrawCase &c : cases) {
        SCOPED_TRACE(std::string(c.solid ? "solid" : "plain") + (c.top ? " top" : " bottom"));
        std::vector<std::string> lines = {"doFPS: true", "foreground: white",
                                          "background: #0000ff"};
        lines.push_back(std::string("fpsSolid: ") + (c.solid ? "true" : "false"));
        lines.push_back(std::string("fpsTop: ") + (c.top ? "true" : "false"));
        XtSession s(lines);
        ASSERT_NE(s.dpy, nullptr);
        const int W = 400, H = 240;
        Window w = make_window(s.dpy, W, H);
        FpsState *m = meter_create(s.dpy, w);
        ASSERT_NE(m, nullptr);
        meter_draw_x11(s.dpy, w, m, nullptr);
        EXPECT_EQ(m->frame_count, 1);   // one frame counted
        XSync(s.dpy, False);

        Pixels px;
        ASSERT_TRUE(grab_window(s.dpy, w, &px));
        int d = m->font->descent, lh = m->font->ascent + d;
        int b = meter_first_baseline(m, lh, 1, H);   // "FPS: ... " is one line
        int rx0 = m->x - d, ry0 = b - lh;
        int rx1 = rx0 + 12 * m->em_width + 2 * d, ry1 = ry0 + lh + 2 * d;
        if (c.top)
            EXPECT_LT(ry1, H / 2);
        else
            EXPECT_GT(ry0, H / 2);

        int blue_in = 0, bright_in = 0, other_out = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint32_t p = px.at(x, y);
                bool inside = x >= rx0 && x < rx1 && y >= ry0 && y < ry1;
                if (inside) {
                    blue_in += is_blue(p);
                    bright_in += is_bright(p);
                } else if (p != 0) {
                    other_out++;
                }
            }
        EXPECT_EQ(other_out, 0) << "nothing is drawn outside the rectangle";
        EXPECT_GT(bright_in, 30) << "the text is there";
        if (c.solid) {
            // Corners of the rectangle are background, the text is over it.
            EXPECT_TRUE(is_blue(px.at(rx0, ry0)));
            EXPECT_TRUE(is_blue(px.at(rx1 - 1, ry1 - 1)));
            EXPECT_GT(blue_in, (rx1 - rx0) * (ry1 - ry0) / 2);
            EXPECT_EQ(px.at(rx0 - 1, ry0), 0u);
            EXPECT_EQ(px.at(rx1, ry1 - 1), 0u);
            EXPECT_EQ(px.at(rx1 - 1, ry1), 0u);
        } else {
            EXPECT_EQ(blue_in, 0);
        }
        meter_release(m);
        XDestroyWindow(s.dpy, w);
    }
}

TEST(MeterDraw, MultiLineTextLinesOneLineHeightApart)
{
    XtSession s({"doFPS: true", "foreground: white", "fpsTop: true"});
    ASSERT_NE(s.dpy, nullptr);
    const int W = 400, H = 240;
    Window w = make_window(s.dpy, W, H);
    FpsState *m = meter_create(s.dpy, w);
    ASSERT_NE(m, nullptr);
    // A meter already in a period that ends on this draw: the new text has
    // two lines.
    m->period_start = FpsTime{1, 0};
    m->now = FpsTime{1, 0};
    m->frames_per_check = 0;
    meter_draw_x11(s.dpy, w, m, nullptr);
    ASSERT_NE(strchr(m->text, '\n'), nullptr) << m->text;
    XSync(s.dpy, False);
    Pixels px;
    ASSERT_TRUE(grab_window(s.dpy, w, &px));
    int lh = m->font->ascent + m->font->descent;
    int b = m->font->ascent + 10;
    // Ink on both lines, none below the second.
    auto row_ink = [&](int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(H, y1); y++)
            for (int x = 0; x < W; x++)
                n += is_bright(px.at(x, y));
        return n;
    };
    EXPECT_GT(row_ink(b - m->font->ascent, b), 10);
    EXPECT_GT(row_ink(b + lh - m->font->ascent, b + lh), 10);
    EXPECT_EQ(row_ink(b + lh + m->font->descent + 2, H), 0);
    meter_release(m);
    XDestroyWindow(s.dpy, w);
}

TEST(MeterGl, FirstCallAttachesTheMeterOnce)
{
    const PlacementCase cases[] = {{nullptr, false}, {"true", true}};
    for (const PlacementCase &c : cases) {
        std::vector<std::string> lines = {"doFPS: true"};
        if (c.top)
            lines.push_back(std::string("fpsTop: ") + c.top);
        XtSession s(lines);
        ASSERT_NE(s.dpy, nullptr);
        Window w = make_window(s.dpy, 200, 100);
        FpsState *m = meter_create(s.dpy, w);
        ASSERT_NE(m, nullptr);

        ModeContext ctx{};
        ctx.display = s.dpy;
        ctx.window = w;
        ctx.do_fps = 1;
        ctx.polygon_count = 1234;
        ctx.depth = -1;
        meter_gl_callback(s.dpy, w, m, &ctx);
        EXPECT_EQ(ctx.fps_state, m);
        ASSERT_NE(m->gl_text, nullptr);
        EXPECT_EQ(m->gl_text->top, c.at_top ? 1 : 0);
        ASSERT_NE(m->gl_text->texture_font, nullptr);
        // The meter font keeps no more than the one string it shows.
        EXPECT_EQ(m->gl_text->texture_font->cache_size, 0);
        EXPECT_EQ(m->frame_count, 1);
        EXPECT_STREQ(m->text, "FPS: ... ");

        FpsGlText *attached = m->gl_text;
        TexFont *font = attached->texture_font;
        meter_gl_callback(s.dpy, w, m, &ctx);
        EXPECT_EQ(m->gl_text, attached);
        EXPECT_EQ(m->gl_text->texture_font, font);
        EXPECT_EQ(m->frame_count, 2);

        meter_release(m);
        XDestroyWindow(s.dpy, w);
    }
}
