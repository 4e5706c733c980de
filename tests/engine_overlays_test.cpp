// The engine's title and frame-rate overlays, end to end: the program runs on
// the private server and its window's pixels are read back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run.h"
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

    bool start(const std::vector<std::string> &args)
    {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return false;
        std::vector<std::string> all = {"-engine", "BMW M3", "-no-move", "-no-spin", "-xrm",
                                        grey_background};
        all.insert(all.end(), args.begin(), args.end());
        if (!process.start(engine_command(all)))
            return false;
        std::vector<Window> w = wait_for_windows_of_pid(dpy, process.pid(), 1, 30);
        if (w.empty())
            return false;
        window = w[0];
        return true;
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

}  // namespace
