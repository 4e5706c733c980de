// A window larger than the GL implementation can draw, at start-up or after
// any client resizes it: the engine draws at the largest size of the
// window's shape that the GL can draw, scaled up to the window, says so once
// a time, keeps serving events, and draws at the window's own size again once
// it fits. The limits are the GL's own (viewport, renderbuffer and texture
// size), read here from a context of the test's.
//
// The sizes too large are long and thin: what the GL draws of a window of
// 32767x32767 would be 16384x16384, gigabytes of buffers for a test.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "gl/egl_context.h"
#include "support/gl_window.h"
#include "support/run.h"
#include "support/xclient.h"
#include "x11/egl_window.h"

namespace {

// The largest window the GL draws, as the engine should find it.
struct Limits {
    int width = 0, height = 0;
};

Limits gl_limits()
{
    static Limits limits;
    if (limits.width)
        return limits;
    GlWindow gl;
    if (!gl.open())
        return limits;
    GLint viewport[2] = {0, 0}, renderbuffer = 0, texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    limits.width = std::min({viewport[0], renderbuffer, texture});
    limits.height = std::min({viewport[1], renderbuffer, texture});
    return limits;
}

std::string too_large_line(int width, int height)
{
    Limits limits = gl_limits();
    int drawn_width, drawn_height;
    gl_size_fitted(width, height, limits.width, limits.height, &drawn_width, &drawn_height);
    char line[200];
    snprintf(line, sizeof line,
             "engine: window of %dx%d is larger than GL can draw (%dx%d); drawing at %dx%d\n",
             width, height, limits.width, limits.height, drawn_width, drawn_height);
    return line;
}

int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

double seconds_now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

using Client = TolerantClient;

bool has_drawing(const Pixels &pixels)
{
    for (uint32_t p : pixels.rgb)
        if (p != 0)
            return true;
    return false;
}

// True once the window shows the engine running: a picture that is not
// all background, followed by a different one (the engine turns every
// frame), both of the window's present size.
bool wait_for_running_picture(Display *dpy, Window window, Process *process, int width,
                              int height, double timeout = 30)
{
    double deadline = seconds_now() + timeout;
    Pixels previous;
    while (seconds_now() < deadline && process->running()) {
        Pixels pixels;
        XWindowAttributes wa;
        if (XGetWindowAttributes(dpy, window, &wa) && wa.width == width && wa.height == height &&
            grab_window(dpy, window, &pixels) && has_drawing(pixels)) {
            if (!previous.rgb.empty() && previous.width == pixels.width &&
                previous.rgb != pixels.rgb)
                return true;
            previous = pixels;
        }
        usleep(50000);
    }
    return false;
}

bool wait_for_text(Process *process, const std::string &text, int count, double timeout = 30)
{
    double deadline = seconds_now() + timeout;
    while (seconds_now() < deadline && process->running()) {
        if (count_of(process->err_so_far(), text) >= count)
            return true;
        usleep(20000);
    }
    return count_of(process->err_so_far(), text) >= count;
}

void resize(Display *dpy, Window window, int width, int height)
{
    XResizeWindow(dpy, window, unsigned(width), unsigned(height));
    XSync(dpy, False);
}

// A window larger than the screen, its middle (where the engine turns)
// put in the middle of the screen.
void resize_centred(Display *dpy, Window window, int width, int height)
{
    int screen_width = DisplayWidth(dpy, DefaultScreen(dpy));
    int screen_height = DisplayHeight(dpy, DefaultScreen(dpy));
    XMoveResizeWindow(dpy, window, screen_width / 2 - width / 2, screen_height / 2 - height / 2,
                      unsigned(width), unsigned(height));
    XSync(dpy, False);
}

// True once the screen shows the engine running in the middle of a window
// too large for the GL, of that size: pictures that are not all background
// and change from one frame to the next.
bool wait_for_running_on_screen(Display *dpy, Window window, Process *process, int width,
                                int height, double timeout = 60)
{
    double deadline = seconds_now() + timeout;
    Pixels previous;
    while (seconds_now() < deadline && process->running()) {
        Pixels pixels;
        XWindowAttributes wa;
        if (XGetWindowAttributes(dpy, window, &wa) && wa.width == width && wa.height == height &&
            grab_window(dpy, DefaultRootWindow(dpy), &pixels) && has_drawing(pixels)) {
            if (!previous.rgb.empty() && previous.rgb != pixels.rgb)
                return true;
            previous = pixels;
        }
        usleep(50000);
    }
    return false;
}

// A close request, as a window manager sends it: answered only by a
// program still serving its events.
RunResult close_and_wait(Display *dpy, Process *process, Window window)
{
    send_close_request(dpy, window);
    return process->wait(30);
}

std::vector<Window> own_windows(Display *dpy, pid_t pid, size_t count)
{
    std::vector<Window> found = wait_for_windows_of_pid(dpy, pid, count, 30);
    if (found.size() == 2) {
        int x, y0, y1;
        Window child;
        XTranslateCoordinates(dpy, found[0], DefaultRootWindow(dpy), 0, 0, &x, &y0, &child);
        XTranslateCoordinates(dpy, found[1], DefaultRootWindow(dpy), 0, 0, &x, &y1, &child);
        if (y0 > y1)
            std::swap(found[0], found[1]);   // window 2 sits at y 550
    }
    return found;
}

struct Size {
    int width, height;
};

struct OversizeCase {
    const char *name;
    Size start;        // the -geometry given
    Size too_large;    // a size beyond the limits; 0 means the start size
};

void PrintTo(const OversizeCase &c, std::ostream *out)
{
    *out << c.name;
}

class OversizeWindow : public testing::TestWithParam<OversizeCase> {};

// Too large, fitting, too large again: one line for each time it goes past
// the GL's limits, a running picture all along, and the close request of
// the last phase still served.
TEST_P(OversizeWindow, DrawsSmallerAndSaysSoOnce)
{
    const OversizeCase &c = GetParam();
    ASSERT_GT(gl_limits().width, 0) << "no GL limits";
    Size big = c.too_large.width ? c.too_large : c.start;
    const Size small = {480, 360};
    Client x;
    ASSERT_NE(x.dpy, nullptr);

    char geometry[40];
    snprintf(geometry, sizeof geometry, "%dx%d", c.start.width, c.start.height);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-geometry", geometry})));
    std::vector<Window> own = own_windows(x.dpy, p.pid(), 1);
    ASSERT_EQ(own.size(), 1u) << p.err_so_far();
    Window w = own[0];
    std::string line = too_large_line(big.width, big.height);

    if (c.too_large.width) {
        ASSERT_TRUE(wait_for_running_picture(x.dpy, w, &p, c.start.width, c.start.height))
            << p.err_so_far();
        EXPECT_EQ(count_of(p.err_so_far(), line), 0);
    }
    resize_centred(x.dpy, w, big.width, big.height);
    ASSERT_TRUE(wait_for_text(&p, line, 1)) << p.err_so_far();
    EXPECT_TRUE(wait_for_running_on_screen(x.dpy, w, &p, big.width, big.height))
        << p.err_so_far();

    resize(x.dpy, w, small.width, small.height);
    XMoveWindow(x.dpy, w, 0, 0);
    ASSERT_TRUE(wait_for_running_picture(x.dpy, w, &p, small.width, small.height))
        << p.err_so_far();

    resize_centred(x.dpy, w, big.width, big.height);
    ASSERT_TRUE(wait_for_text(&p, line, 2)) << p.err_so_far();
    EXPECT_TRUE(wait_for_running_on_screen(x.dpy, w, &p, big.width, big.height))
        << p.err_so_far();

    RunResult r = close_and_wait(x.dpy, &p, w);
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Nothing but the two lines, one per time the window went too large.
    EXPECT_EQ(r.err, line + line);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OversizeWindow,
    testing::Values(
        // The largest width X allows a shell here, twice the GL's.
        OversizeCase{"startUpAtTheLargestWidth", {32767, 400}, {0, 0}},
        OversizeCase{"resizedToTheLargestHeight", {640, 480}, {400, 32767}},
        // Where the swap ran past a 2 GB buffer, before the GL drew smaller.
        OversizeCase{"resizedToTwentyFiveThousand", {640, 480}, {25000, 600}},
        // One direction alone is enough.
        OversizeCase{"startUpTooWideOnly", {20000, 200}, {0, 0}},
        OversizeCase{"resizedTooTallOnly", {640, 480}, {300, 20000}}),
    [](const auto &info) { return std::string(info.param.name); });

// A screen-saver daemon's window given by id, resized by the daemon.
TEST(OversizeGivenWindow, DaemonResizesThereAndBack)
{
    Client daemon;
    ASSERT_NE(daemon.dpy, nullptr);
    Window w = XCreateSimpleWindow(daemon.dpy, DefaultRootWindow(daemon.dpy), 0, 0, 400, 300, 0,
                                   0, 0x336699);
    XMapWindow(daemon.dpy, w);
    XSync(daemon.dpy, False);
    char id[32];
    snprintf(id, sizeof id, "0x%lx", w);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-window-id", id})));
    ASSERT_TRUE(wait_for_running_picture(daemon.dpy, w, &p, 400, 300)) << p.err_so_far();

    resize_centred(daemon.dpy, w, 32767, 400);
    std::string line = too_large_line(32767, 400);
    ASSERT_TRUE(wait_for_text(&p, line, 1)) << p.err_so_far();
    EXPECT_TRUE(wait_for_running_on_screen(daemon.dpy, w, &p, 32767, 400)) << p.err_so_far();
    resize(daemon.dpy, w, 400, 300);
    XMoveWindow(daemon.dpy, w, 0, 0);
    ASSERT_TRUE(wait_for_running_picture(daemon.dpy, w, &p, 400, 300)) << p.err_so_far();

    bool running = p.running();
    RunResult r = p.stop(15, 10);
    EXPECT_EQ(r.err, line);
    EXPECT_TRUE(running) << "it ended before the daemon stopped it: " << r.err;
    // SIGTERM ends it in order.
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// With -pair, the window that fits runs on while the other is too large,
// and the other is drawn smaller.
TEST(OversizePair, TheOtherWindowRunsOn)
{
    Client x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-pair", "-geometry", "400x300"})));
    std::vector<Window> own = own_windows(x.dpy, p.pid(), 2);
    ASSERT_EQ(own.size(), 2u) << p.err_so_far();

    for (int big = 0; big < 2; big++) {
        Window large = own[big], other = own[1 - big];
        resize(x.dpy, large, 32767, 300);
        std::string line = too_large_line(32767, 300);
        ASSERT_TRUE(wait_for_text(&p, line, big + 1)) << p.err_so_far();
        EXPECT_TRUE(wait_for_running_picture(x.dpy, other, &p, 400, 300))
            << "window " << 2 - big << ": " << p.err_so_far();
        resize(x.dpy, large, 400, 300);
        EXPECT_TRUE(wait_for_running_picture(x.dpy, large, &p, 400, 300))
            << "window " << big + 1 << ": " << p.err_so_far();
    }
    RunResult r = close_and_wait(x.dpy, &p, own[0]);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.term_signal, 0) << r.err;
}

// Sizes beyond the limits and within them in quick turns on both windows of
// a pair, as a client gone wild would set them: resizes land while a frame
// is under way, between a frame's check and its drawing, and twice within
// one frame. The engine lives through it and draws again at the end.
TEST(OversizeStorm, PairSurvivesSizesChangingFasterThanFrames)
{
    Client x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-pair", "-fps", "-geometry", "400x300"})));
    std::vector<Window> own = own_windows(x.dpy, p.pid(), 2);
    ASSERT_EQ(own.size(), 2u) << p.err_so_far();
    ASSERT_TRUE(wait_for_running_picture(x.dpy, own[1], &p, 400, 300)) << p.err_so_far();

    unsigned seed = 12345;   // the same storm every run
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int step = 0; step < 200 && p.running(); step++) {
        for (Window w : own) {
            bool large = next(2);
            bool wide = next(2);
            int width = large ? (wide ? 32767 : 200) : 300 + int(next(200));
            int height = large ? (wide ? 200 : 32767) : 200 + int(next(200));
            XResizeWindow(x.dpy, w, unsigned(width), unsigned(height));
        }
        XSync(x.dpy, False);
        usleep(next(20000));
    }
    for (Window w : own)
        resize(x.dpy, w, 400, 300);
    for (Window w : own)
        EXPECT_TRUE(wait_for_running_picture(x.dpy, w, &p, 400, 300)) << p.err_so_far();

    RunResult r = close_and_wait(x.dpy, &p, own[0]);
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    int lines = count_of(r.err, "\n");
    EXPECT_GT(lines, 0);
    EXPECT_EQ(count_of(r.err, "is larger than GL can draw"), lines) << r.err;
}

// The size drawn at: the window's where it fits, else the largest of its
// shape within the limits.
TEST(OversizeLimit, DrawnAtTheLargestSizeOfTheSameShape)
{
    struct Case {
        int width, height, max_width, max_height, drawn_width, drawn_height;
    } cases[] = {
        {640, 480, 16384, 16384, 640, 480},
        {16384, 16384, 16384, 16384, 16384, 16384},
        {32767, 32767, 16384, 16384, 16384, 16384},
        {32767, 400, 16384, 16384, 16384, 200},
        {400, 32767, 16384, 16384, 200, 16384},
        {32767, 399, 16384, 16384, 16384, 199},
        {30720, 17280, 16384, 16384, 16384, 9216},
        {20000, 200, 16384, 16384, 16384, 163},
        {20000, 20000, 16384, 8192, 8192, 8192},
        // Never a dimension of nothing.
        {32767, 1, 16384, 16384, 16384, 1},
        {1, 32767, 8192, 8192, 1, 8192},
        // Nothing to fit: left as it is.
        {0, 0, 16384, 16384, 0, 0},
    };
    for (const Case &c : cases) {
        int width = -1, height = -1;
        gl_size_fitted(c.width, c.height, c.max_width, c.max_height, &width, &height);
        EXPECT_EQ(width, c.drawn_width) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.drawn_height) << c.width << "x" << c.height;
    }
}

TEST(OversizeLimit, SmallestOfTheLimitsTheGlKnows)
{
    struct Case {
        int viewport, renderbuffer, texture, limit;
    } cases[] = {
        {16384, 16384, 16384, 16384},
        {16384, 8192, 16384, 8192},
        {4096, 16384, 8192, 4096},
        {16384, 16384, 2048, 2048},
        // A limit the GL does not report (0) does not count.
        {16384, 0, 16384, 16384},
        {0, 0, 8192, 8192},
        {0, 0, 0, INT_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gl_drawable_limit(c.viewport, c.renderbuffer, c.texture), c.limit)
            << c.viewport << " " << c.renderbuffer << " " << c.texture;
}

}  // namespace
