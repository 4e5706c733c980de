// A root under windows that hide it, end to end: a private Xvfb whose
// monitors a client of the test's own sets through RandR, a window manager
// of the test's own that keeps the EWMH lists, and the program drawing on
// the root, read back monitor by monitor.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/monitors.h"
#include "support/run.h"
#include "support/sanitizer.h"
#include "support/xvfb.h"

namespace {

double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

using Box = MonitorBox;

const Box left = {0, 0, 1280, 720};
const Box right = {1280, 0, 1280, 720};

Box grown(Box b, int by)
{
    return {b.x - by, b.y - by, b.width + 2 * by, b.height + 2 * by};
}

// Plays the part of a window manager that keeps the EWMH lists: it says
// what it supports, lists its windows bottom to top in
// _NET_CLIENT_LIST_STACKING and marks their states in _NET_WM_STATE.
//
// Its windows are shaped to nothing unless asked otherwise: the server, as
// the program does, still takes each as over what its rectangle holds, yet
// the test reads the root through it and sees whether it is drawn.
class WindowManager {
public:
    struct Open {
        Box box;
        bool fullscreen = false;
        bool hidden = false;
        bool mapped = true;
        bool listed = true;
        bool opaque = false;      // not shaped: it really hides what is under it
        bool input_only = false;
        Box frame = {0, 0, 0, 0}; // a frame of this rectangle holds it (box is then inside it)
    };

    explicit WindowManager(const std::string &display)
    {
        dpy = XOpenDisplay(display.c_str());
        if (!dpy)
            return;
        // A window gone under the test's feet is what some cases are about.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        supported = atom("_NET_SUPPORTED");
        stacking = atom("_NET_CLIENT_LIST_STACKING");
        state = atom("_NET_WM_STATE");
        fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
        hidden = atom("_NET_WM_STATE_HIDDEN");
    }
    ~WindowManager()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    Atom atom(const char *name) { return XInternAtom(dpy, name, False); }
    Window root() const { return DefaultRootWindow(dpy); }

    void announce()
    {
        Atom atoms[] = {stacking, state, fullscreen, hidden};
        XChangeProperty(dpy, root(), supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(atoms), 4);
        list();
    }

    Window open(const Open &o)
    {
        XSetWindowAttributes attributes = {};
        attributes.background_pixel = 0x00ff00;
        Window parent = root();
        Window frame = 0;
        int x = o.box.x, y = o.box.y;
        if (o.frame.width) {
            frame = XCreateWindow(dpy, root(), o.frame.x, o.frame.y, unsigned(o.frame.width),
                                  unsigned(o.frame.height), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel, &attributes);
            see_through(frame, o.opaque);
            XMapWindow(dpy, frame);
            parent = frame;
            x -= o.frame.x;
            y -= o.frame.y;
        }
        Window w = o.input_only
                       ? XCreateWindow(dpy, parent, x, y, unsigned(o.box.width),
                                       unsigned(o.box.height), 0, 0, InputOnly, CopyFromParent, 0,
                                       &attributes)
                       : XCreateWindow(dpy, parent, x, y, unsigned(o.box.width),
                                       unsigned(o.box.height), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWBackPixel, &attributes);
        if (!o.input_only)
            see_through(w, o.opaque);
        mark(w, o.fullscreen, o.hidden);
        if (o.mapped)
            XMapWindow(dpy, w);
        if (o.listed)
            stack.push_back(w);
        frames.push_back({w, frame});
        list();
        return w;
    }

    // An id of the manager's connection that no window has yet.
    Window unused_id() { return Window(xcb_generate_id(XGetXCBConnection(dpy))); }

    // A window with the id given (one of unused_id, or one whose window is
    // gone), with no frame, as open makes it; the list is written anew only
    // for a window listed.
    Window open_as(Window id, const Open &o)
    {
        xcb_connection_t *connection = XGetXCBConnection(dpy);
        const uint32_t background = 0x00ff00;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, xcb_window_t(id),
                          xcb_window_t(root()), int16_t(o.box.x), int16_t(o.box.y),
                          uint16_t(o.box.width), uint16_t(o.box.height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &background);
        xcb_flush(connection);
        see_through(id, o.opaque);
        mark(id, o.fullscreen, o.hidden);
        if (o.mapped)
            XMapWindow(dpy, id);
        frames.push_back({id, 0});
        if (o.listed) {
            if (std::find(stack.begin(), stack.end(), id) == stack.end())
                stack.push_back(id);
            list();
        }
        XSync(dpy, False);
        return id;
    }

    void mark(Window w, bool is_fullscreen, bool is_hidden = false)
    {
        std::vector<Atom> atoms;
        if (is_fullscreen)
            atoms.push_back(fullscreen);
        if (is_hidden)
            atoms.push_back(hidden);
        XChangeProperty(dpy, w, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(atoms.data()), int(atoms.size()));
        XSync(dpy, False);
    }

    void place(Window w, Box b)
    {
        XMoveResizeWindow(dpy, w, b.x, b.y, unsigned(b.width), unsigned(b.height));
        XSync(dpy, False);
    }

    // Destroyed (with its frame), then taken off the list.
    void close(Window w)
    {
        for (auto &f : frames)
            if (f.first == w) {
                XDestroyWindow(dpy, f.second ? f.second : w);
                f.first = 0;
            }
        stack.erase(std::remove(stack.begin(), stack.end(), w), stack.end());
        list();
    }

    void close_all()
    {
        std::vector<std::pair<Window, Window>> all = frames;
        for (auto &f : all)
            if (f.first)
                close(f.first);
        frames.clear();
    }

    // The list as it stands, with any extra ids a faulty manager adds.
    void list(const std::vector<Window> &extra = {})
    {
        std::vector<Window> ids = stack;
        ids.insert(ids.end(), extra.begin(), extra.end());
        XChangeProperty(dpy, root(), stacking, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(ids.data()), int(ids.size()));
        XSync(dpy, False);
    }

    Display *dpy = nullptr;
    std::vector<Window> stack;

private:
    void see_through(Window w, bool opaque)
    {
        if (!opaque)
            XShapeCombineRectangles(dpy, w, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }

    Atom supported, stacking, state, fullscreen, hidden;
    std::vector<std::pair<Window, Window>> frames;   // window, its frame or 0
};

class CoveredRoot : public testing::Test {
protected:
    void TearDown() override
    {
        if (process.pid() > 0 && process.running())
            process.stop();
        if (dpy)
            XCloseDisplay(dpy);
    }

    // A server of width x height with the given monitors (none: the one the
    // server has), and a window manager that announces its lists.
    bool serve(int width, int height, const std::vector<std::pair<const char *, Box>> &monitors,
               bool announce = true)
    {
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        if (!server.start({"-screen", "0", screen}))
            return false;
        setter = std::make_unique<MonitorSetter>(server.display());
        for (const auto &m : monitors)
            setter->set(m.first, m.second);
        wm = std::make_unique<WindowManager>(server.display());
        dpy = XOpenDisplay(server.display().c_str());
        if (!dpy || !wm->dpy)
            return false;
        if (announce)
            wm->announce();
        return true;
    }

    // The program on the root.
    bool run(const std::vector<std::string> &args = {}, const std::vector<std::string> &env = {})
    {
        std::vector<std::string> all = {"-root", "-engine", "bmw_m3"};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options;
        options.env = {"DISPLAY=" + server.display()};
        options.env.insert(options.env.end(), env.begin(), env.end());
        return process.start(engine_command(all), options);
    }

    bool start(int width, int height, const std::vector<std::pair<const char *, Box>> &monitors,
               const std::vector<std::string> &args = {}, bool announce = true)
    {
        return serve(width, height, monitors, announce) && run(args);
    }

    // A signature of the middle of a part of the root.
    unsigned long long signature(Box b)
    {
        Box m = {b.x + b.width / 4, b.y + b.height / 4, b.width / 2, b.height / 2};
        XImage *image = XGetImage(dpy, DefaultRootWindow(dpy), m.x, m.y, unsigned(m.width),
                                  unsigned(m.height), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        unsigned long long h = 1469598103934665603ull;
        for (int y = 0; y < m.height; y += 2)
            for (int x = 0; x < m.width; x += 2)
                h = (h ^ XGetPixel(image, x, y)) * 1099511628211ull;
        XDestroyImage(image);
        return h;
    }

    // True once the picture in the box has changed twice.
    bool drawn(Box b, double timeout = 20)
    {
        unsigned long long seen = signature(b);
        int changes = 0;
        double deadline = now_seconds() + timeout;
        while (now_seconds() < deadline && process.running()) {
            usleep(20000);
            unsigned long long now = signature(b);
            if (now != seen && ++changes >= 2)
                return true;
            seen = now;
        }
        return false;
    }

    // True when the picture in the box stands still for the time given,
    // after a moment for a frame under way.
    bool still(Box b, double seconds = 1.0)
    {
        usleep(200000);
        unsigned long long first = signature(b);
        double deadline = now_seconds() + seconds;
        while (now_seconds() < deadline) {
            usleep(50000);
            if (signature(b) != first)
                return false;
        }
        return process.running();
    }

    // The least of a few readings, once the last change has been followed.
    long resident_settled_kb()
    {
        usleep(500000);
        long least = 0;
        for (int i = 0; i < 5; i++) {
            long kb = resident_kb();
            if (kb > 0 && (least == 0 || kb < least))
                least = kb;
            usleep(100000);
        }
        return least;
    }

    long resident_kb()
    {
        std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "VmRSS:") == 0)
                return atol(line.c_str() + 6);
        return 0;
    }

    XvfbServer server;
    std::unique_ptr<MonitorSetter> setter;
    std::unique_ptr<WindowManager> wm;
    Display *dpy = nullptr;
    Process process;
};

using Open = WindowManager::Open;

Open fullscreen_over(Box b)
{
    Open o;
    o.box = b;
    o.fullscreen = true;
    return o;
}

Open plain_over(Box b)
{
    Open o;
    o.box = b;
    return o;
}

struct CoverCase {
    const char *name;
    std::vector<Open> windows;
    bool left_drawn, right_drawn;
};

// Each monitor of the root is drawn unless a window hides it, and drawn
// again once that window is gone.
TEST_F(CoveredRoot, EachMonitorIsDrawnUnlessAWindowHidesIt)
{
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();

    Open small_fullscreen_in_frame = fullscreen_over({1300, 20, 1240, 680});
    small_fullscreen_in_frame.frame = right;
    Open decorated = plain_over({20, 30, 1240, 670});
    decorated.frame = left;
    Open hidden = fullscreen_over(left);
    hidden.hidden = true;
    Open unmapped = fullscreen_over(left);
    unmapped.mapped = false;
    Open unlisted = fullscreen_over(left);
    unlisted.listed = false;
    Open input_only = fullscreen_over(left);
    input_only.input_only = true;
    const CoverCase cases[] = {
        {"fullscreen over the left", {fullscreen_over(left)}, false, true},
        {"a window as large as the right", {plain_over(right)}, true, false},
        {"a window larger than both", {plain_over(grown({0, 0, 2560, 720}, 8))}, false, false},
        {"one fullscreen on each", {fullscreen_over(left), fullscreen_over(right)}, false, false},
        {"fullscreen, smaller, in a frame that fills the right", {small_fullscreen_in_frame}, true,
         false},
        {"a pixel narrower than the left", {plain_over({0, 0, 1279, 720})}, true, true},
        {"fullscreen, smaller, without a frame", {fullscreen_over({0, 0, 1280, 700})}, true, true},
        {"a frame that fills the left round a window not fullscreen", {decorated}, true, true},
        {"fullscreen but hidden", {hidden}, true, true},
        {"fullscreen but unmapped", {unmapped}, true, true},
        {"fullscreen but not listed", {unlisted}, true, true},
        {"fullscreen but input only", {input_only}, true, true},
    };
    for (const CoverCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Open &o : c.windows)
            wm->open(o);
        if (c.left_drawn)
            EXPECT_TRUE(drawn(left)) << process.err_so_far();
        else
            EXPECT_TRUE(still(left)) << process.err_so_far();
        if (c.right_drawn)
            EXPECT_TRUE(drawn(right)) << process.err_so_far();
        else
            EXPECT_TRUE(still(right)) << process.err_so_far();
        wm->close_all();
        EXPECT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();
    }
    EXPECT_EQ(process.err_so_far(), "");
}

// What makes a window leave: un-fullscreened and made smaller, as a window
// manager does; minimised; unmapped; moved away.
TEST_F(CoveredRoot, DrawingResumesWhenTheWindowLeaves)
{
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();
    struct Leave {
        const char *name;
        std::function<void(WindowManager *, Window)> go;
    } leaves[] = {
        {"un-fullscreened",
         [](WindowManager *m, Window w) {
             m->mark(w, false);
             m->place(w, {100, 100, 800, 500});
         }},
        {"minimised", [](WindowManager *m, Window w) { m->mark(w, true, true); }},
        {"unmapped",
         [](WindowManager *m, Window w) {
             XUnmapWindow(m->dpy, w);
             XSync(m->dpy, False);
         }},
        {"moved to the other monitor", [](WindowManager *m, Window w) { m->place(w, right); }},
    };
    for (const Leave &leave : leaves) {
        SCOPED_TRACE(leave.name);
        Window w = wm->open(fullscreen_over(left));
        EXPECT_TRUE(still(left)) << process.err_so_far();
        leave.go(wm.get(), w);
        EXPECT_TRUE(drawn(left)) << process.err_so_far();
        wm->close_all();
    }
    EXPECT_EQ(process.err_so_far(), "");
}

// A maximized window inside its title bar and borders: the frame its
// _NET_FRAME_EXTENTS give hides the monitor it fills, whoever draws it;
// extents of a wrong type, format or size are no frame at all.
TEST_F(CoveredRoot, AMaximizedWindowsFrameExtentsHideItsMonitor)
{
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();
    Display *d = wm->dpy;
    Atom extents = wm->atom("_NET_FRAME_EXTENTS");
    Atom maximized[] = {wm->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                        wm->atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
    struct Extents {
        const char *name;
        Atom type;
        int format;
        std::vector<long> values;
        bool maximized;   // both ways
        bool hides;
    } cases[] = {
        {"maximized, its frame filling the monitor", XA_CARDINAL, 32, {4, 4, 24, 4}, true, true},
        {"not maximized, the same frame", XA_CARDINAL, 32, {4, 4, 24, 4}, false, false},
        {"maximized, a frame short of the monitor", XA_CARDINAL, 32, {4, 4, 20, 4}, true, false},
        {"three values", XA_CARDINAL, 32, {4, 4, 24}, true, false},
        {"five values", XA_CARDINAL, 32, {4, 4, 24, 4, 0}, true, false},
        {"of type ATOM", XA_ATOM, 32, {4, 4, 24, 4}, true, false},
        {"of 16 bits", XA_CARDINAL, 16, {4, 4, 24, 4}, true, false},
        {"of 8 bits", XA_CARDINAL, 8, {4, 4, 24, 4}, true, false},
        {"a side of 2^32 - 1", XA_CARDINAL, 32, {4, 4, 0xFFFFFFFFl, 4}, true, false},
        {"empty", XA_CARDINAL, 32, {}, true, false},
    };
    for (const Extents &c : cases) {
        SCOPED_TRACE(c.name);
        Window w = wm->open(plain_over({4, 24, 1272, 692}));
        XChangeProperty(d, w, wm->atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(maximized), c.maximized ? 2 : 1);
        std::vector<short> shorts(c.values.begin(), c.values.end());
        std::vector<char> bytes(c.values.begin(), c.values.end());
        const void *data = c.format == 32   ? static_cast<const void *>(c.values.data())
                           : c.format == 16 ? static_cast<const void *>(shorts.data())
                                            : static_cast<const void *>(bytes.data());
        XChangeProperty(d, w, extents, c.type, c.format, PropModeReplace,
                        static_cast<const unsigned char *>(data), int(c.values.size()));
        XSync(d, False);
        if (c.hides)
            EXPECT_TRUE(still(left)) << process.err_so_far();
        else
            EXPECT_TRUE(drawn(left)) << process.err_so_far();
        EXPECT_TRUE(drawn(right)) << process.err_so_far();
        // Right afterwards, the extents a window manager sets in the end.
        long good[] = {4, 4, 24, 4};
        XChangeProperty(d, w, extents, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(good), 4);
        XSync(d, False);
        if (c.maximized) {
            EXPECT_TRUE(still(left)) << process.err_so_far();
        }
        wm->close_all();
        EXPECT_TRUE(drawn(left)) << process.err_so_far();
    }
    EXPECT_EQ(process.err_so_far(), "");
}

// One picture over the whole root, on one monitor or spanning two, is drawn
// while any part of it shows.
TEST_F(CoveredRoot, OnePictureOverTheRootStopsOnlyWhenAllOfItIsHidden)
{
    const Box whole = {0, 0, 1280, 1024};
    ASSERT_TRUE(start(1280, 1024, {}));
    ASSERT_TRUE(drawn(whole)) << process.err_so_far();
    Window w = wm->open(fullscreen_over(whole));
    EXPECT_TRUE(still(whole)) << process.err_so_far();
    wm->close(w);
    EXPECT_TRUE(drawn(whole)) << process.err_so_far();
    EXPECT_EQ(process.err_so_far(), "");
}

TEST_F(CoveredRoot, SpanningPictureStopsOnlyWhenEveryMonitorIsHidden)
{
    // The one engine turns over the seam, in the middle of the root.
    const Box both = {0, 0, 2560, 720};
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}, {"-span", "-no-move"}));
    ASSERT_TRUE(drawn(both)) << process.err_so_far();
    wm->open(fullscreen_over(left));
    EXPECT_TRUE(drawn(both)) << process.err_so_far();
    Window on_right = wm->open(fullscreen_over(right));
    EXPECT_TRUE(still(both)) << process.err_so_far();
    wm->close(on_right);
    EXPECT_TRUE(drawn(both)) << process.err_so_far();
    EXPECT_EQ(process.err_so_far(), "");
}

// Without a window manager that keeps the list, nothing is taken as hidden.
TEST_F(CoveredRoot, WithoutTheListEverythingIsDrawn)
{
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}, {}, false));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();
    wm->list();
    wm->open(fullscreen_over(left));
    EXPECT_TRUE(drawn(left)) << process.err_so_far();
    // A window manager that starts later is followed from then on.
    wm->announce();
    EXPECT_TRUE(still(left)) << process.err_so_far();
    EXPECT_EQ(process.err_so_far(), "");
}

// A daemon's window that the program draws in as its virtual root is
// listed and fullscreen itself: it never hides the program from itself.
TEST_F(CoveredRoot, TheWindowDrawnInNeverHidesItself)
{
    ASSERT_TRUE(serve(2560, 720, {{"LEFT", left}, {"RIGHT", right}}));
    Open daemon = fullscreen_over({0, 0, 2560, 720});
    daemon.opaque = true;
    Window w = wm->open(daemon);
    char id[32];
    snprintf(id, sizeof id, "0x%lx", w);
    ASSERT_TRUE(run({}, {std::string("VELLUMBRA_WINDOW=") + id}));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();
    EXPECT_EQ(process.err_so_far(), "");
}

// Each fault ends in a defined state, with nothing on standard error.
TEST_F(CoveredRoot, FaultsOfOtherClientsEndNothing)
{
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();

    // A window destroyed before the manager takes it off the list, and ids
    // that never were windows, listed with a window that does hide.
    Window gone = wm->open(plain_over(left));
    XDestroyWindow(wm->dpy, gone);
    XSync(wm->dpy, False);
    wm->stack.erase(std::remove(wm->stack.begin(), wm->stack.end(), gone), wm->stack.end());
    wm->open(fullscreen_over(right));
    wm->list({gone, 0x3fffff0, wm->root(), 0});
    EXPECT_TRUE(drawn(left)) << process.err_so_far();
    EXPECT_TRUE(still(right)) << process.err_so_far();

    // A listed window that vanishes between the list's change and its read.
    for (int i = 0; i < 50; i++) {
        Window w = wm->open(fullscreen_over(left));
        XDestroyWindow(wm->dpy, w);
        XSync(wm->dpy, False);
    }
    EXPECT_TRUE(drawn(left)) << process.err_so_far();

    // A list that is not a list of windows.
    unsigned char junk[5] = {1, 2, 3, 4, 5};
    XChangeProperty(wm->dpy, wm->root(), wm->atom("_NET_CLIENT_LIST_STACKING"), XA_STRING, 8,
                    PropModeReplace, junk, 5);
    XSync(wm->dpy, False);
    EXPECT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();

    // A ping sent to the root: the answer goes to the root, and must not
    // come back to be answered again.
    XSelectInput(wm->dpy, wm->root(), PropertyChangeMask);
    XEvent ping = {};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = wm->root();
    ping.xclient.message_type = wm->atom("WM_PROTOCOLS");
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = long(wm->atom("_NET_WM_PING"));
    XSendEvent(wm->dpy, wm->root(), False, StructureNotifyMask | PropertyChangeMask, &ping);
    XSync(wm->dpy, False);
    usleep(500000);
    // The ping itself, and at most one answer.
    int messages = 0;
    while (XPending(wm->dpy)) {
        XEvent event;
        XNextEvent(wm->dpy, &event);
        messages += event.type == ClientMessage;
    }
    EXPECT_LE(messages, 2);
    EXPECT_TRUE(drawn(left)) << process.err_so_far();
    EXPECT_TRUE(process.running());
    EXPECT_EQ(process.err_so_far(), "");
}

struct LateCase {
    const char *name;
    bool was_a_window;   // the id had a window, gone before the new one took it
    bool list_again;     // the manager writes the list anew; else it marks the new window active
};

void PrintTo(const LateCase &c, std::ostream *out)
{
    *out << c.name;
}

class LateWindow : public CoveredRoot, public testing::WithParamInterface<LateCase> {};

// An id on the list before it is a window (the manager is late to take a
// dead window off, or the list is hostile) is read again once the manager
// says something new: the window that then takes the id and fills a monitor
// hides it.
TEST_P(LateWindow, AnIdListedBeforeItIsAWindowIsReadAgain)
{
    const LateCase &c = GetParam();
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();

    Window id = wm->unused_id();
    if (c.was_a_window) {
        // Read while it is a window, then destroyed and left on the list.
        wm->open_as(id, plain_over({100, 100, 300, 200}));
        EXPECT_TRUE(drawn(left)) << process.err_so_far();
        XDestroyWindow(wm->dpy, id);
        XSync(wm->dpy, False);
    } else {
        wm->list({id});
    }
    // The program has read the list, and the id, by the time it has drawn
    // twice more.
    EXPECT_TRUE(drawn(left)) << process.err_so_far();

    Open over_left = fullscreen_over(left);
    over_left.listed = false;
    wm->open_as(id, over_left);
    // Nothing has said so yet: the left is still drawn.
    EXPECT_TRUE(drawn(left)) << process.err_so_far();
    if (c.list_again) {
        if (std::find(wm->stack.begin(), wm->stack.end(), id) == wm->stack.end())
            wm->stack.push_back(id);
        wm->list();
    } else {
        if (!c.was_a_window)
            wm->list({id});
        Window active = id;
        XChangeProperty(wm->dpy, wm->root(), wm->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&active), 1);
        XSync(wm->dpy, False);
    }
    EXPECT_TRUE(still(left)) << process.err_so_far();
    EXPECT_TRUE(drawn(right)) << process.err_so_far();

    // And followed from then on.
    wm->mark(id, false);
    wm->place(id, {100, 100, 300, 200});
    EXPECT_TRUE(drawn(left)) << process.err_so_far();
    EXPECT_EQ(process.err_so_far(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ids, LateWindow,
    testing::Values(LateCase{"deadIdReusedThenListed", true, true},
                    LateCase{"deadIdReusedThenActive", true, false},
                    LateCase{"neverAWindowThenListed", false, true},
                    LateCase{"neverAWindowThenActive", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A thousand fullscreen and un-fullscreen changes in a second, as a window
// manager makes them (the mark, then the size), and then three thousand
// more: the last decides, the program says nothing, and its memory stays as
// it was after the first thousand.
TEST_F(CoveredRoot, AThousandChangesInASecond)
{
    ASSERT_TRUE(start(2560, 720, {{"LEFT", left}, {"RIGHT", right}}, {"-fps"}));
    ASSERT_TRUE(drawn(left) && drawn(right)) << process.err_so_far();
    const Box small = {100, 100, 800, 500};
    Window w = wm->open(plain_over(small));
    auto storm = [&]() {
        double start = now_seconds();
        for (int change = 0; change < 1000; change++) {
            bool on = change % 2 == 0;
            wm->mark(w, on);
            wm->place(w, on ? left : small);
            // Spread over the second.
            double wait = start + (change + 1) / 1000.0 - now_seconds();
            if (wait > 0)
                usleep(useconds_t(wait * 1e6));
        }
        return now_seconds() - start;
    };
    storm();
    EXPECT_TRUE(drawn(left)) << process.err_so_far();
    long before = resident_settled_kb();
    for (int i = 0; i < 3; i++)
        EXPECT_LT(storm(), 1.5);
    EXPECT_TRUE(drawn(left)) << process.err_so_far();
    long after = resident_settled_kb();
    ASSERT_GT(before, 0);
    // The GL's own mappings come and go by hundreds of kilobytes; a leak of
    // each change would show over thousands. The sanitizer's allocator
    // keeps freed memory in quarantine.
    if (!test_under_asan) {
        EXPECT_LT(after - before, 2048) << before << " kB before, " << after << " kB after";
    }
    wm->mark(w, true);
    wm->place(w, left);
    EXPECT_TRUE(still(left)) << process.err_so_far();
    EXPECT_TRUE(drawn(right)) << process.err_so_far();
    EXPECT_EQ(process.err_so_far(), "");
}

}   // namespace
