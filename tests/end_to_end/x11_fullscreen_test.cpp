// -fullscreen on X11, as build/engine does it for a user: under a window
// manager (a small one of the test's own, which reads the state a window is
// mapped with), the window asks for _NET_WM_STATE_FULLSCREEN before it is
// mapped; without a window manager it takes the screen's size at its corner.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"
#include "support/xclient.h"
#include "support/xvfb.h"

namespace {

// Both the size the test server's screen is started with and the size a fullscreen window must
// reach. It differs from the 320x200 and 1280x720 used below, so neither of those can pass for the
// screen's size.
const int SCREEN_WIDTH = 800, SCREEN_HEIGHT = 600;

// A virtual X server and the test's own connection to it. The destructor body runs before the
// members are destroyed, so the connection is closed while xvfb still exists.
struct Server {
    XvfbServer xvfb;
    Display *dpy = nullptr;
    // False if either step fails. dpy is then still null, which the destructor checks before
    // closing.
    bool start()
    {
        char screen[32];
        snprintf(screen, sizeof screen, "%dx%dx24", SCREEN_WIDTH, SCREEN_HEIGHT);
        if (!xvfb.start({"-screen", "0", screen}))
            return false;
        dpy = XOpenDisplay(xvfb.display().c_str());
        return dpy != nullptr;
    }
    ~Server()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    RunOptions options() const
    {
        RunOptions o;
        // Points the engine at this server instead of the display the test itself runs under.
        o.env = {"DISPLAY=" + xvfb.display(), "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
        return o;
    }
};

struct Placed {
    int x, y, width, height, border;
};

// Position on the root window, with the size excluding the border. XGetGeometry gives x and y
// relative to the parent, so the translation overwrites them with root coordinates of the window's
// inner corner: a top-level window at +40+30 with a border of 2 gives 42, 32.
Placed placed(Display *dpy, Window window)
{
    Window root, child;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(dpy, window, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(dpy, window, root, 0, 0, &x, &y, &child);
    return {x, y, int(width), int(height), int(border)};
}

// Waits for the next MapRequest and discards other events on the way. XPending is polled because
// XNextEvent alone would block past the deadline. Events behind the one returned stay queued, so a
// pair's second request is left for the next call.
bool next_map_request(Display *dpy, XEvent *event, double seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(dpy)) {
            XNextEvent(dpy, event);
            if (event->type == MapRequest)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Case {
    const char *name;
    std::vector<std::string> args;
    size_t windows;
    bool fullscreen;
};

const Case cases[] = {
    {"plain", {}, 1, false},
    {"fullscreen", {"-fullscreen"}, 1, true},
    {"fullscreenTwoDashes", {"--fullscreen"}, 1, true},
    {"fullscreenResource", {"-xrm", "*fullscreen: true"}, 1, true},
    {"fullscreenPair", {"-fullscreen", "-pair"}, 2, true},
};

}  // namespace

TEST(Fullscreen, WithoutAWindowManagerTheWindowTakesTheScreen)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        ASSERT_TRUE(server.start());
        std::vector<std::string> args = c.args;
        // Asks for a small window off the corner, so the fullscreen cases must override an
        // explicit geometry while the plain case keeps its 320x200.
        args.push_back("-geometry");
        args.push_back("320x200+40+30");
        Process p;
        ASSERT_TRUE(p.start(engine_command(args), server.options()));
        std::vector<Window> own = wait_for_windows_of_pid(server.dpy, p.pid(), c.windows, 30);
        ASSERT_EQ(own.size(), c.windows) << p.err_so_far();
        for (Window w : own) {
            Placed at = placed(server.dpy, w);
            if (c.fullscreen) {
                EXPECT_EQ(at.x, 0);
                EXPECT_EQ(at.y, 0);
                EXPECT_EQ(at.width, SCREEN_WIDTH);
                EXPECT_EQ(at.height, SCREEN_HEIGHT);
                EXPECT_EQ(at.border, 0);
            } else {
                EXPECT_EQ(at.width, 320);
                EXPECT_EQ(at.height, 200);
            }
            // Nobody reads the state without a window manager.
            EXPECT_TRUE(window_property_longs(server.dpy, w, "_NET_WM_STATE").empty());
        }
        // One request, to the first window, has to end the whole process, in the pair case too.
        send_close_request(server.dpy, own[0]);
        RunResult r = p.wait(30);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Fullscreen, AWindowManagerFindsTheStateWhenAskedToMap)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        ASSERT_TRUE(server.start());
        Display *wm = server.dpy;
        // Selecting this on the root makes the test the window manager: other clients' map calls
        // arrive as MapRequest events and the windows stay unmapped. The sync makes sure it is in
        // force before the engine starts.
        XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
        XSync(wm, False);
        Atom fullscreen = XInternAtom(wm, "_NET_WM_STATE_FULLSCREEN", False);

        Process p;
        ASSERT_TRUE(p.start(engine_command(c.args), server.options()));
        std::vector<Window> requested;
        for (size_t i = 0; i < c.windows; i++) {
            XEvent event;
            ASSERT_TRUE(next_map_request(wm, &event)) << p.err_so_far();
            Window w = event.xmaprequest.window;
            requested.push_back(w);
            // What the window is mapped with, before the window manager acts.
            std::vector<unsigned long> state = window_property_longs(wm, w, "_NET_WM_STATE");
            // The whole list is compared, so a further state beside fullscreen would fail too.
            if (c.fullscreen)
                EXPECT_EQ(state, std::vector<unsigned long>{fullscreen});
            else
                EXPECT_TRUE(state.empty());
            // The size is the window manager's to give.
            Placed at = placed(wm, w);
            // No geometry is passed here. 1280x720 exceeds the 800x600 screen, so a window the
            // engine had fitted to the screen itself would show.
            EXPECT_EQ(at.width, 1280);
            EXPECT_EQ(at.height, 720);
            // The redirecting client's own map call is not redirected, so this really maps the
            // window.
            XMapWindow(wm, w);
            XSync(wm, False);
        }
        ASSERT_EQ(wait_for_windows_of_pid(wm, p.pid(), c.windows, 30).size(), c.windows)
            << p.err_so_far();
        send_close_request(wm, requested[0]);
        RunResult r = p.wait(30);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}
