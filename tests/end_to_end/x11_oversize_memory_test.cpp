// A window too large for the GL holds no buffers of its size, only of the
// size it is drawn at: a window of 32767x3000 is drawn at 16384x1500, whose
// colour, depth and shared image take about 290 MB, where the window's own
// would take 1.2 GB (its colour buffer alone 390 MB). So the engine's
// resident memory stays under 800 MB at start-up, when a daemon's window is
// that large, after the window shrinks to a size the GL draws, and when it
// grows to that size. The margin is coarse on purpose.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/xclient.h"

namespace {

// Far above what the engine needs for a small window and the buffers it
// draws the large one in, sanitized or not (the sanitized build's quarantine
// of freed memory alone may grow to 256 MB), and far below the buffers of
// the large window's own size.
const long limit_kb = 800 * 1024;
const int large_width = 32767, large_height = 3000;

// VmHWM (the peak) or VmRSS of a process, in kB; -1 when unknown.
long memory_kb(pid_t pid, const std::string &field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

bool wait_for_err(Process *p, const std::string &text)
{
    for (int i = 0; i < 3000 && p->running(); i++) {
        if (p->err_so_far().find(text) != std::string::npos)
            return true;
        usleep(10000);
    }
    return false;
}

// The engine has come round its loop since what it said last: it has read
// a message sent now.
bool wait_for_loop(Display *dpy, Window window, Process *p, const char *type)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, type, False);
    event.xclient.format = 32;
    // To whoever selects structure events: the engine, also on a window it
    // did not make.
    XSendEvent(dpy, window, False, StructureNotifyMask, &event);
    XSync(dpy, False);
    return wait_for_err(p, std::string("unknown ClientMessage ") + type + " received!");
}

// Some frames of the engine's own at the window's size.
bool wait_for_drawing(Display *dpy, Window window, Process *p, int width, int height)
{
    for (int i = 0; i < 600 && p->running(); i++) {
        XWindowAttributes wa;
        Pixels pixels;
        if (XGetWindowAttributes(dpy, window, &wa) && wa.width == width && wa.height == height &&
            grab_window(dpy, window, &pixels))
            for (uint32_t pixel : pixels.rgb)
                if (pixel != 0 && pixel != 0x336699)
                    return true;
        usleep(50000);
    }
    return false;
}

const char *too_large = "is larger than GL can draw (16384x16384); drawing at 16384x1500";

struct MemoryCase {
    const char *name;
    bool given;        // a daemon's window, made by the test, else the engine's own
    int start_width, start_height;
    int later_width, later_height;   // 0: no resize
};

void PrintTo(const MemoryCase &c, std::ostream *out)
{
    *out << c.name;
}

class OversizeMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(OversizeMemory, NoBuffersOfTheWindowsSize)
{
    const MemoryCase &c = GetParam();
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    Window w = None;
    if (c.given) {
        w = XCreateSimpleWindow(x.dpy, x.root(), 0, 0, unsigned(c.start_width),
                                unsigned(c.start_height), 0, 0, 0x336699);
        XMapWindow(x.dpy, w);
        XSync(x.dpy, False);
        char id[32];
        snprintf(id, sizeof id, "0x%lx", w);
        ASSERT_TRUE(p.start(engine_command({"-window-id", id})));
    } else {
        char geometry[40];
        snprintf(geometry, sizeof geometry, "%dx%d", c.start_width, c.start_height);
        ASSERT_TRUE(p.start(engine_command({"-geometry", geometry})));
        std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
        ASSERT_EQ(own.size(), 1u) << p.err_so_far();
        w = own[0];
    }
    bool starts_too_large = c.start_width > 16384 || c.start_height > 16384;
    // The buffers of the window's own size, had they been made, and those
    // it is drawn in.
    ASSERT_GT(long(large_width) * large_height * 12 / 1024, limit_kb);
    if (starts_too_large) {
        ASSERT_TRUE(wait_for_err(&p, too_large)) << p.err_so_far();
    } else {
        ASSERT_TRUE(wait_for_drawing(x.dpy, w, &p, c.start_width, c.start_height))
            << p.err_so_far();
    }
    ASSERT_TRUE(wait_for_loop(x.dpy, w, &p, "MEMORY_FIRST")) << p.err_so_far();
    long peak = memory_kb(p.pid(), "VmHWM");
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, limit_kb) << "peak at the start";

    if (c.later_width) {
        XResizeWindow(x.dpy, w, unsigned(c.later_width), unsigned(c.later_height));
        XSync(x.dpy, False);
        if (c.later_width > 16384 || c.later_height > 16384) {
            ASSERT_TRUE(wait_for_err(&p, too_large)) << p.err_so_far();
        } else {
            ASSERT_TRUE(wait_for_drawing(x.dpy, w, &p, c.later_width, c.later_height))
                << p.err_so_far();
        }
        ASSERT_TRUE(wait_for_loop(x.dpy, w, &p, "MEMORY_LATER")) << p.err_so_far();
        EXPECT_LT(memory_kb(p.pid(), "VmRSS"), limit_kb) << "after the resize";
        EXPECT_LT(memory_kb(p.pid(), "VmHWM"), limit_kb) << "peak after the resize";
    }
    bool running = p.running();
    RunResult r = p.stop(15, 10);
    EXPECT_TRUE(running) << "ended before it was stopped: " << r.err;
    // SIGTERM ends it in order.
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    if (c.given)
        XDestroyWindow(x.dpy, w);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OversizeMemory,
    testing::Values(
        MemoryCase{"ownAtStartUp", false, large_width, large_height, 0, 0},
        MemoryCase{"ownAtStartUpThenSmall", false, large_width, large_height, 640, 400},
        MemoryCase{"daemonsAtStartUpThenSmall", true, large_width, large_height, 640, 400},
        MemoryCase{"ownGrowingLater", false, 640, 400, large_width, large_height}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
