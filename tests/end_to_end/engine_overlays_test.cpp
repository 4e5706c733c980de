// The engine's title and frame-rate overlays, end to end: the program runs on
// the private server and its window's pixels are read back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/windows_client.h"
#include "support/xclient.h"

namespace {

// A grey clear colour makes the black half-transparent shadow visible.
const char *const grey_background = "Engine.background: #606060";
const uint32_t grey = 0x606060;

double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Region {
    int x0, y0, x1, y1;
};

// The corners the engine itself never reaches with -no-move -no-spin in a
// 1280 x 720 window; the texts start about one font ascent from the edges.
const Region top_left = {0, 0, 340, 150};
const Region bottom_left = {0, 560, 340, 720};

bool is_yellow(uint32_t p)
{
    return ((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0 && (p & 0xff) < 0x60;
}

// Clearly darker than the grey clear colour in all three components.
bool is_shadow(uint32_t p)
{
    return ((p >> 16) & 0xff) < 0x48 && ((p >> 8) & 0xff) < 0x48 && (p & 0xff) < 0x48;
}

struct Counts {
    int yellow = 0, shadow = 0, other = 0;
};

Counts count(const Pixels &px, const Region &r)
{
    Counts c;
    for (int y = r.y0; y < r.y1 && y < px.height; y++)
        for (int x = r.x0; x < r.x1 && x < px.width; x++) {
            uint32_t p = px.at(x, y);
            if (is_yellow(p))
                c.yellow++;
            else if (is_shadow(p))
                c.shadow++;
            else if (p != grey)
                c.other++;
        }
    return c;
}

// The middle of the picture, where the crank turns.
uint64_t middle_signature(const Pixels &px)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 200; y < 500 && y < px.height; y += 3)
        for (int x = 400; x < 900 && x < px.width; x += 3)
            h = (h ^ px.at(x, y)) * 1099511628211ull;
    return h;
}

class Running {
public:
    Display *dpy = nullptr;
    Window window = 0;
    Process process;

    bool start(const std::vector<std::string> &args, const RunOptions &options = {})
    {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return false;
        std::vector<std::string> all = {"-engine", "BMW M3", "-no-move", "-no-spin", "-xrm",
                                        grey_background};
        all.insert(all.end(), args.begin(), args.end());
        if (!process.start(engine_command(all), options))
            return false;
        std::vector<Window> w = wait_for_windows_of_pid(dpy, process.pid(), 1, 30);
        if (w.empty())
            return false;
        window = w[0];
        return true;
    }

    // The most memory the program has held so far, in kB; 0 when unknown.
    long peak_kb() const
    {
        std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "VmHWM:") == 0)
                return atol(line.c_str() + 6);
        return 0;
    }

    void send_key(KeySym keysym)
    {
        XEvent e = {};
        e.xkey.type = KeyPress;
        e.xkey.display = dpy;
        e.xkey.window = window;
        e.xkey.root = DefaultRootWindow(dpy);
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(dpy, keysym);
        XSendEvent(dpy, window, False, KeyPressMask, &e);
        XFlush(dpy);
    }

    // NOTE: the shell sits at the screen's edge with a border, so the right
    // edge of a 1280-wide window lies off a 1280-wide screen and a whole-window
    // read fails; read the part that is on the screen.
    bool grab(Pixels *px)
    {
        XWindowAttributes wa;
        int rx, ry;
        Window child;
        if (!XGetWindowAttributes(dpy, window, &wa) ||
            !XTranslateCoordinates(dpy, window, wa.root, 0, 0, &rx, &ry, &child))
            return false;
        int w = std::min(wa.width, WidthOfScreen(wa.screen) - rx);
        int h = std::min(wa.height, HeightOfScreen(wa.screen) - ry);
        if (w <= 0 || h <= 0)
            return false;
        XImage *img = XGetImage(dpy, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!img)
            return false;
        px->width = w;
        px->height = h;
        px->rgb.resize(size_t(w) * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                px->rgb[size_t(y) * w + x] = uint32_t(XGetPixel(img, x, y) & 0xffffff);
        XDestroyImage(img);
        return true;
    }

    // Waits until the crank has visibly moved `changes` times, so that that
    // many more frames are known to be on the screen.
    bool wait_for_frames(int changes, Pixels *last)
    {
        uint64_t seen = 0;
        int changed = -1;
        double deadline = now_seconds() + 60;
        while (now_seconds() < deadline) {
            if (!grab(last))
                return false;
            uint64_t sig = middle_signature(*last);
            if (sig != seen) {
                seen = sig;
                if (++changed >= changes)
                    return true;
            }
            usleep(20000);
        }
        return false;
    }

    // Waits until pred holds for a grab of the window.
    template <typename Pred>
    bool wait_for(Pred pred, Pixels *px)
    {
        double deadline = now_seconds() + 60;
        while (now_seconds() < deadline) {
            if (grab(px) && pred(*px))
                return true;
            usleep(20000);
        }
        return false;
    }

    ~Running()
    {
        if (process.pid() > 0 && process.running())
            process.stop();
        if (dpy)
            XCloseDisplay(dpy);
    }
};

struct OverlayCase {
    const char *name;
    std::vector<std::string> args;
    bool top_text;      // yellow text expected at the top left
    bool bottom_text;   // yellow text expected at the bottom left
};

TEST(EngineOverlays, TextsAppearWhereTheSettingsPutThem)
{
    const OverlayCase cases[] = {
        {"neither", {}, false, false},
        {"titles", {"-titles"}, true, false},
        {"fps", {"-fps"}, false, true},
        {"fps at the top", {"-fps", "-xrm", "*fpsTop: true"}, true, false},
        {"titles and fps", {"-titles", "-fps"}, true, true},
        {"titles off, fps off", {"-no-titles", "-no-fps"}, false, false},
    };
    for (const OverlayCase &c : cases) {
        SCOPED_TRACE(c.name);
        Running run;
        ASSERT_TRUE(run.start(c.args));
        Pixels px;
        // Several frames in, the meter has had frames after its first.
        ASSERT_TRUE(run.wait_for_frames(4, &px));
        ASSERT_GE(px.width, 1200);
        ASSERT_EQ(px.height, 720);

        Counts top = count(px, top_left), bottom = count(px, bottom_left);
        if (c.top_text) {
            EXPECT_GT(top.yellow, 150);
            EXPECT_GT(top.shadow, 50) << "a darker shadow beside the text";
        } else {
            EXPECT_EQ(top.yellow, 0);
            EXPECT_EQ(top.shadow, 0);
            EXPECT_EQ(top.other, 0);
        }
        if (c.bottom_text) {
            EXPECT_GT(bottom.yellow, 150);
            EXPECT_GT(bottom.shadow, 50);
        } else {
            EXPECT_EQ(bottom.yellow, 0);
            EXPECT_EQ(bottom.shadow, 0);
            EXPECT_EQ(bottom.other, 0);
        }
        RunResult r = run.process.stop();
        EXPECT_EQ(r.err, "");
    }
}

// t and f, typed as a user types them: the title and the meter hidden and
// shown in place, in the same run, and no bell for either key.
TEST(EngineOverlays, KeysShowAndHideTheTitleAndTheMeter)
{
    Running run;
    // The meter made at the start: f hides it and shows it again.
    ASSERT_TRUE(run.start({"-fps"}));
    client::Keyboard keys{run.dpy};
    client::BellWatch bells{run.dpy};
    ASSERT_TRUE(bells.begin());
    Pixels px;
    ASSERT_TRUE(run.wait_for_frames(4, &px));
    keys.focus(run.window);
    auto title_shown = [](const Pixels &p) { return count(p, top_left).yellow > 150; };
    auto meter_shown = [](const Pixels &p) { return count(p, bottom_left).yellow > 150; };
    ASSERT_FALSE(title_shown(px));
    ASSERT_TRUE(meter_shown(px));
    const struct {
        KeySym key;
        bool title, meter;
    } steps[] = {
        {XK_t, true, true},  {XK_f, true, false}, {XK_t, false, false},
        {XK_f, false, true}, {XK_t, true, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(XKeysymToString(step.key)) + " to title " +
                     (step.title ? "on" : "off") + ", meter " + (step.meter ? "on" : "off"));
        keys.press(step.key);
        EXPECT_TRUE(run.wait_for(
            [&](const Pixels &p) {
                return title_shown(p) == step.title && meter_shown(p) == step.meter;
            },
            &px));
        // Hidden is gone, not faded: the corner is the clear colour again.
        if (!step.title) {
            EXPECT_EQ(count(px, top_left).yellow + count(px, top_left).shadow, 0);
        }
        if (!step.meter) {
            EXPECT_EQ(count(px, bottom_left).yellow + count(px, bottom_left).shadow, 0);
        }
    }
    EXPECT_EQ(bells.take(), 0);
    EXPECT_TRUE(run.process.running());
    RunResult r = run.process.stop();
    EXPECT_EQ(r.err, "");
}

// Without -fps no meter is made at the start: f makes one and shows it,
// then hides it again.
TEST(EngineOverlays, TheMeterKeyMakesAMeterWhereNoneWas)
{
    Running run;
    ASSERT_TRUE(run.start({}));
    client::Keyboard keys{run.dpy};
    client::BellWatch bells{run.dpy};
    ASSERT_TRUE(bells.begin());
    Pixels px;
    ASSERT_TRUE(run.wait_for_frames(4, &px));
    keys.focus(run.window);
    auto meter_shown = [](const Pixels &p) { return count(p, bottom_left).yellow > 150; };
    ASSERT_FALSE(meter_shown(px));
    for (bool shown : {true, false, true}) {
        SCOPED_TRACE(shown ? "meter on" : "meter off");
        keys.press(XK_f);
        EXPECT_TRUE(run.wait_for([&](const Pixels &p) { return meter_shown(p) == shown; }, &px));
    }
    EXPECT_EQ(bells.take(), 0);
    EXPECT_TRUE(run.process.running());
    RunResult r = run.process.stop();
    EXPECT_EQ(r.err, "");
}

// The title's two lines: the second one lies a line below the first, both
// within the top left, and the title does not change from frame to frame.
TEST(EngineOverlays, TitleHasTwoLinesAndStaysPut)
{
    Running run;
    ASSERT_TRUE(run.start({"-titles"}));
    Pixels a, b;
    ASSERT_TRUE(run.wait_for_frames(2, &a));
    ASSERT_TRUE(run.wait_for_frames(2, &b));
    std::vector<int> rows;
    for (int y = top_left.y0; y < top_left.y1; y++) {
        int n = 0;
        for (int x = top_left.x0; x < top_left.x1; x++) {
            n += is_yellow(a.at(x, y));
            EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
        }
        rows.push_back(n);
    }
    // Count the bands of rows that carry yellow ink.
    int bands = 0;
    bool in = false;
    for (int n : rows) {
        if (n && !in)
            bands++;
        in = n != 0;
    }
    EXPECT_EQ(bands, 2);
}

// Rows of the left edge that carry yellow ink, as bands: one per line of
// text, top down.
struct Band {
    int top, bottom;
};

std::vector<Band> yellow_bands(const Pixels &px, int height)
{
    std::vector<Band> bands;
    bool in = false;
    for (int y = 0; y < height && y < px.height; y++) {
        bool ink = false;
        for (int x = 0; x < 220 && x < px.width && !ink; x++)
            ink = is_yellow(px.at(x, y));
        if (ink && !in)
            bands.push_back({y, y});
        if (ink)
            bands.back().bottom = y;
        in = ink;
    }
    return bands;
}

// With the title shown and the meter at the top, the meter's three lines
// start below the title's two instead of over them: the title stays where it
// is alone, and the meter moves down by the title's depth.
TEST(EngineOverlays, TitleAndMeterAtTheTopKeepApart)
{
    const std::vector<std::string> meter_top = {"-fps", "-xrm", "*fpsTop: true"};
    auto bands_of = [](const std::vector<std::string> &args, size_t lines) {
        Running run;
        std::vector<Band> bands;
        if (!run.start(args))
            return bands;
        Pixels px;
        // The meter has measured once: its three lines are there.
        run.wait_for([&](const Pixels &p) { return yellow_bands(p, 330).size() == lines; }, &px);
        bands = yellow_bands(px, 330);
        run.process.stop();
        return bands;
    };
    std::vector<Band> title = bands_of({"-titles"}, 2);
    std::vector<Band> meter = bands_of(meter_top, 3);
    std::vector<std::string> both_args = meter_top;
    both_args.push_back("-titles");
    std::vector<Band> both = bands_of(both_args, 5);
    ASSERT_EQ(title.size(), 2u);
    ASSERT_EQ(meter.size(), 3u);
    ASSERT_EQ(both.size(), 5u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(both[i].top, title[i].top) << i;
        EXPECT_EQ(both[i].bottom, title[i].bottom) << i;
    }
    // The meter keeps its own line spacing and lies wholly below the title.
    int shift = both[2].top - meter[0].top;
    EXPECT_GT(both[2].top, both[1].bottom);
    EXPECT_GT(shift, title[1].bottom - meter[0].top);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(both[2 + i].top - meter[i].top, shift) << i;
    printf("[ figures  ] the meter starts %d pixels lower below the title; title rows %d-%d, "
           "meter rows %d-%d\n",
           shift, both[0].top, both[1].bottom, both[2].top, both[4].bottom);
}

// The meter's text is computed after each frame, so the first frame of the
// window has none. A delay of ten minutes keeps the first frame on the
// screen; the title shows that it has been drawn.
TEST(EngineOverlays, FirstFrameShowsNoMeterText)
{
    const char *const placements[] = {"false", "true"};
    for (const char *top : placements) {
        SCOPED_TRACE(std::string("fpsTop ") + top);
        Running run;
        ASSERT_TRUE(run.start({"-titles", "-fps", "-delay", "600000000", "-xrm",
                               std::string("*fpsTop: ") + top}));
        Pixels px;
        ASSERT_TRUE(run.wait_for([](const Pixels &p) { return count(p, top_left).yellow > 150; },
                                 &px));
        Counts bottom = count(px, bottom_left);
        EXPECT_EQ(bottom.yellow, 0);
        EXPECT_EQ(bottom.other + bottom.shadow, 0);
        if (std::string(top) == "true") {
            // Only the title is up there: its ink stays in the title's two
            // lines, whereas the meter's three lines would reach further down.
            Counts below_title = count(px, Region{0, 90, 340, 150});
            EXPECT_EQ(below_title.yellow, 0);
        }
        run.process.stop();
    }
}

int count_lines(const std::string &text, const std::string &line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        n++;
    return n;
}

struct FontFaultCase {
    const char *name;
    std::vector<std::string> args;
    std::string err;   // the whole of standard error
    bool top_text, bottom_text;
};

// A font size too large to render is refused like an unparsable entry and
// the next alternative is tried; with none left the overlay is left out. The
// program keeps drawing, and its memory stays near that of a plain run.
TEST(EngineOverlays, FontsTooLargeAreRefused)
{
    const std::string unparsable = "engine: XFT: unparsable: ";
    const std::string missing = "engine: XFT: no font can be opened for ";
    const FontFaultCase cases[] = {
        {"title 5000",
         {"-titles", "-xrm", "*titleFont: sans-serif 5000"},
         unparsable + "\"sans-serif 5000\"\n" + missing + "titleFont \"sans-serif 5000\"\n",
         false, false},
        {"title 30000, then 18",
         {"-titles", "-xrm", "*titleFont: sans-serif 30000, sans-serif 18"},
         unparsable + "\"sans-serif 30000\"\n",
         true, false},
        {"meter 5000",
         {"-fps", "-xrm", "*fpsFont: monospace bold 5000"},
         unparsable + "\"monospace bold 5000\"\n" + missing + "fpsFont \"monospace bold 5000\"\n",
         false, false},
        // The meter opens its font twice: on X, and as a texture font.
        {"meter 30000, then 18",
         {"-fps", "-xrm", "*fpsFont: monospace 30000, monospace bold 18"},
         unparsable + "\"monospace 30000\"\n" + unparsable + "\"monospace 30000\"\n",
         false, true},
    };

    long plain_kb = 0;
    {
        Running run;
        ASSERT_TRUE(run.start({"-titles", "-fps"}));
        Pixels px;
        ASSERT_TRUE(run.wait_for_frames(4, &px));
        plain_kb = run.peak_kb();
        ASSERT_GT(plain_kb, 0);
        run.process.stop();
    }

    for (const FontFaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        Running run;
        ASSERT_TRUE(run.start(c.args));
        Pixels px;
        ASSERT_TRUE(run.wait_for_frames(4, &px)) << run.process.err_so_far();
        Counts top = count(px, top_left), bottom = count(px, bottom_left);
        EXPECT_EQ(top.yellow > 150, c.top_text);
        EXPECT_EQ(bottom.yellow > 150, c.bottom_text);
        long kb = run.peak_kb();
        EXPECT_GT(kb, 0);
        EXPECT_LT(kb, plain_kb + 64 * 1024) << "plain run " << plain_kb << " kB";
        bool running = run.process.running();
        RunResult r = run.process.stop();
        EXPECT_TRUE(running) << "ended before it was stopped";
        // SIGTERM ends it in order.
        EXPECT_EQ(r.term_signal, 0);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, c.err);
    }
}

// A font configuration without a single font: the engine runs and draws;
// each overlay asked for is left out with one line per window, which a new
// engine chosen by the advance key does not repeat. (This used to end the
// program with status 1 at start-up.)
TEST(EngineOverlays, WithoutAnyFontTheEngineRunsAndLeavesTheTextsOut)
{
    struct TempFile {
        char path[32] = "/tmp/engine-nofonts-XXXXXX";
        ~TempFile() { unlink(path); }
    } conf_file;
    int fd = mkstemp(conf_file.path);
    ASSERT_GE(fd, 0);
    const char conf[] = "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    ASSERT_EQ(write(fd, conf, sizeof conf - 1), ssize_t(sizeof conf - 1));
    close(fd);
    RunOptions options;
    options.env = {std::string("FONTCONFIG_FILE=") + conf_file.path};

    const std::string title_line = "engine: XFT: no font can be opened for titleFont \"sans-serif 18\"\n";
    const std::string meter_line = "engine: XFT: no font can be opened for fpsFont \"monospace bold 18\"\n";
    const struct {
        std::vector<std::string> args;
        int windows, title_lines, meter_lines;
    } cases[] = {
        {{}, 1, 0, 0},
        {{"-titles"}, 1, 1, 0},
        {{"-fps"}, 1, 0, 1},
        {{"-titles", "-fps"}, 1, 1, 1},
        {{"-titles", "-fps", "-pair"}, 2, 2, 2},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const std::string &a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        Running run;
        ASSERT_TRUE(run.start(c.args, options)) << run.process.err_so_far();
        ASSERT_EQ(wait_for_windows_of_pid(run.dpy, run.process.pid(), size_t(c.windows), 30).size(),
                  size_t(c.windows));
        Pixels px;
        ASSERT_TRUE(run.wait_for_frames(4, &px)) << run.process.err_so_far();
        Counts top = count(px, top_left), bottom = count(px, bottom_left);
        EXPECT_EQ(top.yellow + top.shadow, 0);
        // NOTE: the second window of a pair sits over the first one's bottom.
        if (c.windows == 1) {
            EXPECT_EQ(bottom.yellow + bottom.shadow, 0);
        }

        // A new engine loads its title font again; then q ends the run, so
        // both keys are known to have been served.
        run.send_key(XK_space);
        run.send_key(XK_q);
        RunResult r = run.process.wait(30);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(count_lines(r.err, title_line), c.title_lines) << r.err;
        EXPECT_EQ(count_lines(r.err, meter_line), c.meter_lines) << r.err;
        EXPECT_EQ(r.err.size(), c.title_lines * title_line.size() + c.meter_lines * meter_line.size())
            << r.err;
    }
}

// The box around the yellow text pixels of a region; empty when none.
struct TextBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    int height() const { return empty() ? 0 : y1 - y0 + 1; }
};

// Yellow over the grey, also where small text is smoothed into it.
bool is_text_yellow(uint32_t p)
{
    int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    return r > 0x90 && g > 0x90 && b + 0x40 < std::min(r, g);
}

TextBox text_box(const Pixels &px, const Region &r)
{
    TextBox b;
    for (int y = r.y0; y < r.y1 && y < px.height; y++)
        for (int x = r.x0; x < r.x1 && x < px.width; x++)
            if (is_text_yellow(px.at(x, y))) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// A screen saver's preview: the texts shrink with the picture, stay inside
// it, keep apart, and take about the share of the height they take at
// 1280x720.
TEST(EngineOverlays, PreviewSizedWindowTextsFitAndKeepApart)
{
    int full_title_height = 0;
    {
        Running run;
        ASSERT_TRUE(run.start({"-titles"}));
        Pixels px;
        ASSERT_TRUE(run.wait_for_frames(2, &px));
        full_title_height = text_box(px, top_left).height();
        ASSERT_GT(full_title_height, 0);
    }

    Running run;
    ASSERT_TRUE(run.start({"-titles", "-fps", "-geometry", "320x240"}));
    // Left of the engine, which starts about 95 pixels in.
    const Region title_part = {0, 0, 90, 120}, meter_part = {0, 120, 90, 240};
    Pixels px;
    TextBox title, meter;
    ASSERT_TRUE(run.wait_for(
        [&](const Pixels &p) {
            title = text_box(p, title_part);
            meter = text_box(p, meter_part);
            // The meter's three lines once it has its first figures.
            return !title.empty() && meter.height() > 2 * (title.height() / 2);
        },
        &px))
        << run.process.err_so_far();
    ASSERT_EQ(px.width, 320);
    ASSERT_EQ(px.height, 240);
    SCOPED_TRACE("title " + std::to_string(title.x0) + "," + std::to_string(title.y0) + " to " +
                 std::to_string(title.x1) + "," + std::to_string(title.y1) + ", meter " +
                 std::to_string(meter.x0) + "," + std::to_string(meter.y0) + " to " +
                 std::to_string(meter.x1) + "," + std::to_string(meter.y1));
    // Inside, with a margin on every side; the title above the meter.
    EXPECT_GT(title.x0, 0);
    EXPECT_GT(title.y0, 0);
    EXPECT_LT(title.x1, 89);
    EXPECT_GT(meter.x0, 0);
    EXPECT_LT(meter.x1, 89);
    EXPECT_LT(meter.y1, 239);
    EXPECT_LT(title.y1, meter.y0);
    // A third of the size, above the 7-pixel floor: the share of the height
    // stays about the same.
    double share = double(title.height()) / 240, full_share = double(full_title_height) / 720;
    EXPECT_GT(share, 0.7 * full_share) << title.height() << " of 240, " << full_title_height
                                       << " of 720";
    EXPECT_LT(share, 1.6 * full_share) << title.height() << " of 240, " << full_title_height
                                       << " of 720";
    RunResult r = run.process.stop();
    EXPECT_EQ(r.err, "");
}

// A HiDPI desktop's Xft.dpi makes the texts larger, in proportion.
TEST(EngineOverlays, DoubledXftDpiDoublesTheTitleHeight)
{
    int heights[2] = {0, 0};
    int i = 0;
    for (const char *dpi : {"Xft.dpi: 96", "Xft.dpi: 192"}) {
        SCOPED_TRACE(dpi);
        Running run;
        ASSERT_TRUE(run.start({"-titles", "-xrm", "*titleFont: sans-serif 9", "-xrm", dpi}));
        Pixels px;
        ASSERT_TRUE(run.wait_for_frames(2, &px));
        heights[i++] = text_box(px, top_left).height();
        EXPECT_EQ(run.process.stop().err, "");
    }
    ASSERT_GT(heights[0], 0);
    // Hinting rounds each line a little: within a tenth of double.
    EXPECT_NEAR(double(heights[1]) / heights[0], 2.0, 0.2) << heights[0] << " then " << heights[1];
}

}  // namespace
