// -root on the desktops people run, end to end: compositing managers (picom,
// xcompmgr) that start, stop and crash beside the program, a window manager
// (openbox) that maximizes a window over it, a desktop-icons window of the
// test's own over the root, and the pointer over the program's own windows.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/monitors.h"
#include "support/run.h"
#include "support/xvfb.h"

namespace {

double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Box {
    int x, y, width, height;
};

const Box clock_box = {20, 20, 160, 160};
const Box engine_box = {400, 300, 400, 300};

class Desktop : public testing::Test {
protected:
    void TearDown() override
    {
        for (Process *p : {&engine, &manager, &clock, &wm})
            if (p->pid() > 0 && p->running())
                p->stop(9);
        if (dpy)
            XCloseDisplay(dpy);
    }

    bool serve(const char *screen = "1024x768x24")
    {
        if (!server.start({"-screen", "0", screen}))
            return false;
        dpy = XOpenDisplay(server.display().c_str());
        if (dpy)
            XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        return dpy != nullptr;
    }

    RunOptions options() const
    {
        RunOptions o;
        o.env = {"DISPLAY=" + server.display(), "VELLUMBRA_WINDOW"};
        return o;
    }

    bool start(Process &p, const std::vector<std::string> &argv)
    {
        return p.start(argv, options());
    }

    bool start_engine(const std::vector<std::string> &args = {"-root"})
    {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-engine", "bmw_m3"});
        return engine.start(engine_command(all), options());
    }

    // picom or xcompmgr, once it owns the screen's selection.
    bool start_manager(const std::vector<std::string> &argv)
    {
        if (!start(manager, argv))
            return false;
        Atom selection = XInternAtom(dpy, "_NET_WM_CM_S0", False);
        return wait_for([&] { return XGetSelectionOwner(dpy, selection) != None; });
    }

    bool start_clock()
    {
        return start(clock, {"xclock", "-geometry", "160x160+20+20", "-update", "1"}) &&
               wait_for([&] { return white_share(clock_box) > 0.5; });
    }

    template <typename Test> bool wait_for(Test test, double timeout = 20)
    {
        double deadline = now_seconds() + timeout;
        while (now_seconds() < deadline) {
            if (test())
                return true;
            usleep(50000);
        }
        return false;
    }

    XImage *grab(Box b)
    {
        return XGetImage(dpy, DefaultRootWindow(dpy), b.x, b.y, unsigned(b.width),
                         unsigned(b.height), AllPlanes, ZPixmap);
    }

    unsigned long long signature(Box b)
    {
        XImage *image = grab(b);
        if (!image)
            return 0;
        unsigned long long h = 1469598103934665603ull;
        for (int y = 0; y < b.height; y += 2)
            for (int x = 0; x < b.width; x += 2)
                h = (h ^ XGetPixel(image, x, y)) * 1099511628211ull;
        XDestroyImage(image);
        return h;
    }

    // The share of the box's pixels that are white (xclock's face).
    double white_share(Box b)
    {
        XImage *image = grab(b);
        if (!image)
            return 0;
        long white = 0, all = 0;
        for (int y = 0; y < b.height; y++)
            for (int x = 0; x < b.width; x++, all++)
                white += (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFFFF;
        XDestroyImage(image);
        return double(white) / double(all);
    }

    // True once the picture in the box has changed twice.
    bool drawn(Box b, double timeout = 20)
    {
        unsigned long long seen = signature(b);
        int changes = 0;
        double deadline = now_seconds() + timeout;
        while (now_seconds() < deadline && engine.running()) {
            usleep(20000);
            unsigned long long now = signature(b);
            if (now != seen && ++changes >= 2)
                return true;
            seen = now;
        }
        return false;
    }

    // The clock stays whole for a while as the engine draws beside it.
    bool clock_whole(double seconds = 2)
    {
        double deadline = now_seconds() + seconds;
        while (now_seconds() < deadline) {
            if (white_share(clock_box) < 0.5)
                return false;
            usleep(50000);
        }
        return true;
    }

    // The root's children that are the program's desktop windows.
    std::vector<Window> desktop_windows()
    {
        std::vector<Window> found;
        Window root_back, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_back, &parent, &children, &count))
            return found;
        Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
        Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        for (unsigned i = 0; i < count; i++) {
            XClassHint hint = {};
            bool ours = XGetClassHint(dpy, children[i], &hint) && hint.res_name &&
                        std::string(hint.res_name) == "engine";
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
            Atom got = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char *data = nullptr;
            if (ours && XGetWindowProperty(dpy, children[i], type, 0, 1, False, XA_ATOM, &got,
                                           &format, &n, &after, &data) == Success &&
                data && n == 1 && reinterpret_cast<Atom *>(data)[0] == desktop)
                found.push_back(children[i]);
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

    // The program's share of a core over the time given, from /proc.
    double cpu_share(double seconds = 2)
    {
        long start = cpu_ticks();
        double t0 = now_seconds();
        usleep(useconds_t(seconds * 1e6));
        long end = cpu_ticks();
        return double(end - start) / double(sysconf(_SC_CLK_TCK)) / (now_seconds() - t0);
    }

    long cpu_ticks()
    {
        std::ifstream stat("/proc/" + std::to_string(engine.pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; i++) {
            if (i == 14)
                utime = atol(field.c_str());
            if (i == 15) {
                stime = atol(field.c_str());
                break;
            }
        }
        return utime + stime;
    }

    XvfbServer server;
    Display *dpy = nullptr;
    Process engine, manager, clock, wm;
};

struct ManagerCase {
    const char *name;
    std::vector<std::string> argv;
};

const ManagerCase managers[] = {
    {"picom", {"picom", "--backend", "xrender", "--config", "/dev/null"}},
    {"xcompmgr", {"xcompmgr"}},
};

// Under each manager the engine is seen, and a window beside it stays whole:
// started before the program, and started after it.
TEST_F(Desktop, SeenUnderCompositingManagersWithOtherWindowsWhole)
{
    ASSERT_TRUE(serve());
    for (const ManagerCase &m : managers) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(start_manager(m.argv));
        ASSERT_TRUE(start_clock());
        ASSERT_TRUE(start_engine());
        EXPECT_TRUE(drawn(engine_box)) << engine.err_so_far();
        EXPECT_EQ(desktop_windows().size(), 1u);
        EXPECT_TRUE(clock_whole()) << white_share(clock_box);
        RunResult result = engine.stop();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(desktop_windows().empty());
        clock.stop(9);
        manager.stop(9);
    }
}

// Two monitors under a manager: both are drawn in the desktop window, as on
// the root.
TEST_F(Desktop, BothMonitorsDrawnInTheDesktopWindow)
{
    ASSERT_TRUE(serve("2048x768x24"));
    MonitorSetter monitors(server.display());
    ASSERT_TRUE(monitors.ok());
    monitors.set("LEFT", {0, 0, 1024, 768});
    monitors.set("RIGHT", {1024, 0, 1024, 768});
    ASSERT_TRUE(start_manager(managers[0].argv));
    ASSERT_TRUE(start_engine());
    const Box left_middle = {256, 192, 512, 384}, right_middle = {1280, 192, 512, 384};
    EXPECT_TRUE(drawn(left_middle)) << engine.err_so_far();
    EXPECT_TRUE(drawn(right_middle)) << engine.err_so_far();
    EXPECT_EQ(desktop_windows().size(), 1u);
    EXPECT_EQ(engine.stop().err, "");
}

// The manager starting, stopping and crashing while the program draws: the
// picture moves between the root and a desktop window of its own, and the
// run goes on without a word.
TEST_F(Desktop, FollowsTheManagerStartingAndStopping)
{
    ASSERT_TRUE(serve());
    ASSERT_TRUE(start_engine());
    ASSERT_TRUE(drawn(engine_box)) << engine.err_so_far();
    EXPECT_TRUE(desktop_windows().empty());
    for (const ManagerCase &m : managers)
        for (int signal_number : {15, 9}) {
            SCOPED_TRACE(std::string(m.name) + (signal_number == 9 ? ", killed" : ", ended"));
            ASSERT_TRUE(start_manager(m.argv));
            ASSERT_TRUE(start_clock());
            EXPECT_TRUE(wait_for([&] { return desktop_windows().size() == 1; }));
            EXPECT_TRUE(drawn(engine_box)) << engine.err_so_far();
            EXPECT_TRUE(clock_whole());
            manager.stop(signal_number);
            EXPECT_TRUE(wait_for([&] { return desktop_windows().empty(); }));
            EXPECT_TRUE(drawn(engine_box)) << engine.err_so_far();
            clock.stop(9);
        }
    ASSERT_TRUE(engine.running());
    RunResult result = engine.stop();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
}

// Another client destroys the program's desktop window: it says so and
// draws on in a new one; again as soon as the new one shows, while its
// picture is still starting, and once more.
TEST_F(Desktop, ADesktopWindowDestroyedIsMadeAgain)
{
    ASSERT_TRUE(serve());
    ASSERT_TRUE(start_manager(managers[0].argv));
    ASSERT_TRUE(start_engine());
    ASSERT_TRUE(drawn(engine_box)) << engine.err_so_far();
    std::string expected;
    std::vector<Window> gone;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        std::vector<Window> now;
        ASSERT_TRUE(wait_for([&] {
            now = desktop_windows();
            return now.size() == 1 &&
                   std::find(gone.begin(), gone.end(), now[0]) == gone.end();
        })) << engine.err_so_far();
        XDestroyWindow(dpy, now[0]);
        XSync(dpy, False);
        gone.push_back(now[0]);
        char line[128];
        snprintf(line, sizeof line,
                 "engine: desktop window 0x%lx was destroyed; drawing in a new one\n",
                 (unsigned long)now[0]);
        expected += line;
    }
    EXPECT_TRUE(wait_for([&] {
        std::vector<Window> now = desktop_windows();
        return now.size() == 1 && std::find(gone.begin(), gone.end(), now[0]) == gone.end();
    })) << engine.err_so_far();
    EXPECT_TRUE(drawn(engine_box)) << engine.err_so_far();
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    RunResult result = engine.stop();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, expected);
}

// With no window manager the program keeps its desktop window at the
// bottom itself: raised, or with a window put under it, it goes back down;
// two runs under one manager leave each other alone, as they would any
// other desktop window at the bottom.
TEST_F(Desktop, KeptAtTheBottomWithoutAWindowManager)
{
    ASSERT_TRUE(serve());
    ASSERT_TRUE(start_manager(managers[0].argv));
    ASSERT_TRUE(start_clock());
    ASSERT_TRUE(start_engine());
    ASSERT_TRUE(drawn(engine_box)) << engine.err_so_far();
    std::vector<Window> ours = desktop_windows();
    ASSERT_EQ(ours.size(), 1u);
    auto bottom = [&](Window window) {
        Window root_back, parent, *children = nullptr;
        unsigned count = 0;
        bool first = XQueryTree(dpy, DefaultRootWindow(dpy), &root_back, &parent, &children,
                                &count) &&
                     count > 0 && children[0] == window;
        if (children)
            XFree(children);
        return first;
    };
    EXPECT_TRUE(wait_for([&] { return bottom(ours[0]); }));
    // No input region: the pointer over it is over the root.
    int rectangles = -1, ordering = 0;
    XRectangle *input = XShapeGetRectangles(dpy, ours[0], ShapeInput, &rectangles, &ordering);
    if (input)
        XFree(input);
    EXPECT_EQ(rectangles, 0);
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 600, 500);
    Window root_back, child = 1;
    int root_x, root_y, x, y;
    unsigned mask;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root_back, &child, &root_x, &root_y, &x, &y, &mask);
    EXPECT_EQ(child, Window(None));
    XRaiseWindow(dpy, ours[0]);
    XSync(dpy, False);
    EXPECT_TRUE(wait_for([&] { return bottom(ours[0]); }));
    EXPECT_TRUE(clock_whole());
    Window under = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 300, 300, 50, 50, 0, 0, 0);
    XMapWindow(dpy, under);
    XLowerWindow(dpy, under);
    XSync(dpy, False);
    EXPECT_TRUE(wait_for([&] { return bottom(ours[0]); }));

    // A second run: no restacking goes on between them.
    Process second;
    std::vector<std::string> argv = engine_command({"-root", "-engine", "bmw_m3"});
    ASSERT_TRUE(second.start(argv, options()));
    ASSERT_TRUE(wait_for([&] { return desktop_windows().size() == 2; }));
    usleep(1000000);
    Display *watcher = XOpenDisplay(server.display().c_str());
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, True);
    usleep(1000000);
    int restacked = 0;
    while (XPending(watcher)) {
        XEvent event;
        XNextEvent(watcher, &event);
        restacked += event.type == ConfigureNotify;
    }
    XCloseDisplay(watcher);
    EXPECT_LE(restacked, 1);
    EXPECT_TRUE(clock_whole());
    EXPECT_EQ(second.stop().err, "");
    EXPECT_EQ(engine.stop().err, "");
}

// A virtual root or a window handed over by id is drawn in as ever, with no
// desktop window of the program's own, whatever manager runs.
TEST_F(Desktop, AVirtualRootOrAGivenWindowIsUsedAsIt)
{
    ASSERT_TRUE(serve());
    ASSERT_TRUE(start_manager(managers[0].argv));
    Window given = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1024, 768, 0, 0, 0);
    XMapWindow(dpy, given);
    XSync(dpy, False);
    char id[32];
    snprintf(id, sizeof id, "0x%lx", (unsigned long)given);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {"VELLUMBRA_WINDOW", {"-root"}, {std::string("VELLUMBRA_WINDOW=") + id}},
        {"-window-id", {"-window-id", id}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o = options();
        o.env.insert(o.env.end(), c.env.begin(), c.env.end());
        std::vector<std::string> argv = c.args;
        argv.insert(argv.end(), {"-engine", "bmw_m3"});
        ASSERT_TRUE(engine.start(engine_command(argv), o));
        EXPECT_TRUE(drawn(engine_box)) << engine.err_so_far();
        EXPECT_TRUE(desktop_windows().empty());
        RunResult result = engine.stop();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
    }
}

// openbox keeps the lists and frames; a window it maximizes hides the
// root's one monitor, and the program rests.
TEST_F(Desktop, AMaximizedWindowRestsTheMonitorItsFrameFills)
{
    ASSERT_TRUE(serve());
    ASSERT_TRUE(start(wm, {"openbox", "--config-file", "/etc/xdg/openbox/rc.xml"}));
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(wait_for([&] {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        bool there = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
                     n == 1;
        if (data)
            XFree(data);
        return there;
    }));
    ASSERT_TRUE(start_engine());
    ASSERT_TRUE(drawn(engine_box)) << engine.err_so_far();
    ASSERT_TRUE(start(clock, {"xclock", "-geometry", "160x160+20+20"}));
    ASSERT_TRUE(wait_for([&] {
        return run_program({"wmctrl", "-l"}, options()).out.find("xclock") != std::string::npos;
    }));
    EXPECT_TRUE(drawn(engine_box));
    RunResult maximize = run_program(
        {"wmctrl", "-r", "xclock", "-b", "add,maximized_vert,maximized_horz"}, options());
    ASSERT_EQ(maximize.exit_status, 0) << maximize.err;
    EXPECT_TRUE(wait_for([&] { return cpu_share(1) < 0.05; }));
    EXPECT_LT(cpu_share(2), 0.05);
    run_program({"wmctrl", "-r", "xclock", "-b", "remove,maximized_vert,maximized_horz"},
                options());
    EXPECT_TRUE(wait_for([&] { return cpu_share(1) > 0.05; }));
    ASSERT_TRUE(engine.running());
    EXPECT_EQ(engine.stop().err, "");
}

// A desktop-icons window of the test's own over the whole root: the run
// rests, and says why once.
TEST_F(Desktop, ADesktopIconsWindowOverTheRootIsSaidOnce)
{
    ASSERT_TRUE(serve());
    ASSERT_TRUE(start(wm, {"openbox", "--config-file", "/etc/xdg/openbox/rc.xml"}));
    ASSERT_TRUE(wait_for([&] {
        return run_program({"wmctrl", "-m"}, options()).exit_status == 0;
    }));
    ASSERT_TRUE(start_engine());
    ASSERT_TRUE(drawn(engine_box)) << engine.err_so_far();

    Window icons = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1024, 768, 0, 0,
                                       0x336699);
    Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(dpy, icons, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&desktop), 1);
    XMapWindow(dpy, icons);
    XSync(dpy, False);
    std::string line = "engine: the root is covered by desktop window 0x";
    EXPECT_TRUE(wait_for([&] { return engine.err_so_far().find(line) != std::string::npos; }));
    EXPECT_TRUE(wait_for([&] { return cpu_share(1) < 0.05; }));
    // Unmapped and mapped again: nothing more is said.
    XUnmapWindow(dpy, icons);
    XSync(dpy, False);
    usleep(500000);
    XMapWindow(dpy, icons);
    XSync(dpy, False);
    usleep(1000000);
    RunResult result = engine.stop();
    EXPECT_EQ(result.exit_status, 0);
    char expected[128];
    snprintf(expected, sizeof expected, "%s%lx; nothing will be seen\n", line.c_str(),
             (unsigned long)icons);
    EXPECT_EQ(result.err, expected);
}

// The pointer over the program's own fullscreen and -dismiss windows is an
// empty cursor; over a root it is the desktop's.
TEST_F(Desktop, ThePointerIsHiddenInFullscreenAndDismissWindows)
{
    ASSERT_TRUE(serve());
    int event_base = 0, error_base = 0;
    ASSERT_TRUE(XFixesQueryExtension(dpy, &event_base, &error_base));
    auto cursor_empty = [&] {
        XFixesCursorImage *image = XFixesGetCursorImage(dpy);
        if (!image)
            return false;
        bool empty = true;
        for (int i = 0; i < int(image->width) * int(image->height); i++)
            empty = empty && (image->pixels[i] & 0xFF000000ul) == 0;
        XFree(image);
        return empty;
    };
    struct Case {
        const char *name;
        std::vector<std::string> args;
        bool hidden;
    } cases[] = {
        {"fullscreen", {"-fullscreen"}, true},
        {"a window with -dismiss", {"-geometry", "800x600+0+0", "-dismiss"}, true},
        {"a plain window", {"-geometry", "800x600+0+0"}, false},
        {"the root", {"-root"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start_engine(c.args));
        ASSERT_TRUE(drawn(engine_box)) << engine.err_so_far();
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 500, 400);
        XSync(dpy, False);
        if (c.hidden)
            EXPECT_TRUE(wait_for([&] { return cursor_empty(); }, 5));
        else
            EXPECT_FALSE(wait_for([&] { return cursor_empty(); }, 1));
        engine.stop(9);
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 1000, 760);
        XSync(dpy, False);
    }
}

}   // namespace
