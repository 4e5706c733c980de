// The window the engine draws in is destroyed while it runs: a daemon's
// window given by id or as the virtual root, or one of the engine's own
// windows destroyed by another client. The engine ends at once with one
// line and status 0; it neither spins on with nothing to draw on nor dies
// through the X error report.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/xclient.h"

namespace {

const uint32_t DAEMON_BACKGROUND = 0x336699;

// Long enough for any frame under load; a program that spins on never
// ends within it.
const double END_GUARD_SECONDS = 10;

using Client = TolerantClient;

std::string hex(unsigned long id)
{
    char text[32];
    snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

double seconds_now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// A window such as a screen-saver daemon hands over: mapped, with a
// background of its own.
Window daemon_window(Display *dpy, Window parent, int x, int y)
{
    Window window = XCreateSimpleWindow(dpy, parent, x, y, 320, 240, 0, 0, DAEMON_BACKGROUND);
    XMapWindow(dpy, window);
    XSync(dpy, False);
    return window;
}

// True once the window shows something the engine drew: a pixel that is
// neither black nor the daemon's background.
bool wait_for_drawing(Display *dpy, Window window, Process *process, double timeout = 30)
{
    double deadline = seconds_now() + timeout;
    while (seconds_now() < deadline && process->running()) {
        Pixels pixels;
        if (grab_window(dpy, window, &pixels))
            for (uint32_t p : pixels.rgb)
                if (p != 0 && p != DAEMON_BACKGROUND)
                    return true;
        usleep(50000);
    }
    return false;
}

// The engine's windows, window 1 first (window 2 sits at y 550).
std::vector<Window> own_windows(Display *dpy, pid_t pid, size_t count)
{
    std::vector<Window> found = wait_for_windows_of_pid(dpy, pid, count, 30);
    if (found.size() == 2) {
        int x, ay, by;
        Window child;
        XTranslateCoordinates(dpy, found[0], DefaultRootWindow(dpy), 0, 0, &x, &ay, &child);
        XTranslateCoordinates(dpy, found[1], DefaultRootWindow(dpy), 0, 0, &x, &by, &child);
        if (ay > by)
            std::swap(found[0], found[1]);
    }
    return found;
}

enum Where { GIVEN_BY_ID, VIRTUAL_ROOT, GIVEN_INSIDE_A_FRAME, OWN_WINDOW, PAIR_FIRST, PAIR_SECOND };

struct DestroyCase {
    const char *name;
    Where where;
    std::vector<std::string> args;
};

void PrintTo(const DestroyCase &c, std::ostream *out)
{
    *out << c.name;
}

class WindowDestroyed : public testing::TestWithParam<DestroyCase> {};

TEST_P(WindowDestroyed, EndsAtOnceWithOneLineAndStatusZero)
{
    const DestroyCase &c = GetParam();
    Client daemon;
    ASSERT_NE(daemon.dpy, nullptr);

    std::vector<std::string> args = c.args;
    RunOptions options;
    Window drawn = None;      // the window the engine draws in
    Window destroyed = None;  // the one the test destroys
    Window frame = None;
    switch (c.where) {
    case GIVEN_BY_ID:
        drawn = destroyed = daemon_window(daemon.dpy, daemon.root(), 10, 10);
        args.insert(args.end(), {"-window-id", hex(drawn)});
        break;
    case GIVEN_INSIDE_A_FRAME:
        // The daemon destroys its own top-level window, taking the given
        // child with it.
        frame = daemon_window(daemon.dpy, daemon.root(), 10, 10);
        drawn = daemon_window(daemon.dpy, frame, 0, 0);
        destroyed = frame;
        args.insert(args.end(), {"-window-id", hex(drawn)});
        break;
    case VIRTUAL_ROOT:
        drawn = destroyed = daemon_window(daemon.dpy, daemon.root(), 10, 10);
        options.env = {"VELLUMBRA_WINDOW=" + hex(drawn)};
        args.push_back("-root");
        break;
    default:
        break;
    }

    Process p;
    ASSERT_TRUE(p.start(engine_command(args), options));
    if (drawn == None) {
        size_t count = c.where == OWN_WINDOW ? 1 : 2;
        std::vector<Window> own = own_windows(daemon.dpy, p.pid(), count);
        ASSERT_EQ(own.size(), count) << p.err_so_far();
        drawn = destroyed = c.where == PAIR_SECOND ? own[1] : own[0];
    }
    ASSERT_TRUE(wait_for_drawing(daemon.dpy, drawn, &p)) << p.err_so_far();

    std::string before = p.err_so_far();
    double start = seconds_now();
    XDestroyWindow(daemon.dpy, destroyed);
    XSync(daemon.dpy, False);
    RunResult r = p.wait(END_GUARD_SECONDS);
    double took = seconds_now() - start;

    EXPECT_FALSE(r.timed_out) << "still running " << END_GUARD_SECONDS << " s after the window went";
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Exactly one line, naming the window drawn in.
    EXPECT_EQ(r.err, before + "engine: window " + hex(drawn) + " was destroyed\n");
    printf("[ figures  ] %s: ended %.3f s after the destruction\n", c.name, took);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowDestroyed,
    testing::Values(DestroyCase{"givenById", GIVEN_BY_ID, {}},
                    // The meter asks for the window's size every frame.
                    DestroyCase{"givenByIdWithMeter", GIVEN_BY_ID, {"-fps"}},
                    // Back-to-back frames: the destruction lands mid-frame
                    // more often than between event passes.
                    DestroyCase{"givenByIdBackToBack", GIVEN_BY_ID, {"-fps", "-delay", "0"}},
                    DestroyCase{"givenInsideAFrame", GIVEN_INSIDE_A_FRAME, {}},
                    DestroyCase{"virtualRoot", VIRTUAL_ROOT, {}},
                    DestroyCase{"virtualRootWithMeter", VIRTUAL_ROOT, {"-fps"}},
                    DestroyCase{"ownWindow", OWN_WINDOW, {}},
                    DestroyCase{"ownWindowWithMeter", OWN_WINDOW, {"-fps"}},
                    DestroyCase{"pairFirst", PAIR_FIRST, {"-pair"}},
                    DestroyCase{"pairSecond", PAIR_SECOND, {"-pair", "-fps"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The ordinary end is untouched: a close request from the window manager
// still runs the whole shut-down and exits 0, and says nothing.
TEST(WindowNotDestroyed, CloseRequestStillQuitsQuietly)
{
    Client wm;
    ASSERT_NE(wm.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({})));
    std::vector<Window> own = own_windows(wm.dpy, p.pid(), 1);
    ASSERT_EQ(own.size(), 1u) << p.err_so_far();
    ASSERT_TRUE(wait_for_drawing(wm.dpy, own[0], &p)) << p.err_so_far();
    std::string before = p.err_so_far();

    send_close_request(wm.dpy, own[0]);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.err, before);
}

}  // namespace
