// Window setup through the real start-up, driven with the fixture mode: a
// given window, the root or a virtual root, and new windows, on servers with
// TrueColor and PseudoColor defaults. The end of the file runs the engine
// itself for the cases a user meets first.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11/windows.h"
#include "support/windows_fixture.h"
#include "support/windows_client.h"
#include "support/xclient.h"
#include "support/xvfb.h"

using namespace client;

namespace {

// Runs a child program against an X server and checks from a second X connection which window it
// chose and how it treated it. Most tests take the same path: create windows or properties and
// sync them, start the child, wait for its first-frame line, compare its log with the attributes,
// properties and pixels the server reports, then send a close request and expect status 0. The
// wait matters because the child sets itself up in its own time, so state read earlier could be
// half finished. Suites that draw on a root or need another default visual share one private
// server for all their cases, so their tests remove the windows they made.
const long ALL_INPUT = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;

// The window belongs to the test's own connection, not to the child, and sits at 10,10 on the
// default root with no border. The closing XSync makes the server handle the requests before the
// id is passed on; without it a child on another connection could ask about a window that does not
// exist yet.
Window make_window(Display *dpy, int width, int height, unsigned long background)
{
    Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, width, height, 0, 0,
                                        background);
    XMapWindow(dpy, window);
    XClearWindow(dpy, window);
    XSync(dpy, False);
    return window;
}

// One pixel of a 24-bit TrueColor window, which may reach off the screen.
uint32_t pixel_at(Display *dpy, Window window, int x, int y)
{
    XImage *image = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap);
    // 0xdeadbeef has bits set above the low 24, while a real result is masked to 0xffffff, so a
    // failed read can't equal an expected colour by accident.
    if (!image)
        return 0xdeadbeef;
    uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

// Takes the pixel at half the width and height, rounded down: 100,100 in a 200x200 window, 320,240
// on a 640x480 root. A failed or empty grab gives the same out-of-range 0xdeadbeef as pixel_at, so
// the comparison in the caller fails.
uint32_t centre_pixel(Display *dpy, Window window)
{
    Pixels pixels;
    if (!grab_window(dpy, window, &pixels) || pixels.width == 0)
        return 0xdeadbeef;
    return pixels.at(pixels.width / 2, pixels.height / 2);
}

// Ends the fixture as a window manager would, and expects an orderly exit.
void close_fixture(Display *dpy, Process *process, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(dpy, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(atom(dpy, "WM_DELETE_WINDOW"));
    // The event goes out with StructureNotifyMask, so the server delivers it to clients that
    // selected that mask on the window. With an empty mask it would go to the window's creator,
    // which for a given window is this test and not the fixture. The same call therefore serves
    // new windows, given windows and roots.
    XSendEvent(dpy, window, False, StructureNotifyMask, &event);
    XSync(dpy, False);
    // Waiting for the exit comes before the log check, since the "free" line is written during
    // shut-down. Callers that look for other shut-down lines rely on this too and read the log
    // only after this function returns.
    RunResult result = process->wait(30);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(has_line(log_lines(result.err), "free " + hex(window))) << result.err;
}

std::string expected_title()
{
    return "Fixture: from the Vellumbra " VELLUMBRA_VERSION " distribution (" VELLUMBRA_RELEASE_DATE
           ")";
}

// The ASSERT lines guard the [0] accesses below them. A fatal failure here leaves only this
// helper, not the test that called it, so the caller goes on and still closes its child.
void expect_own_window_properties(Display *dpy, Window window, pid_t pid)
{
    auto protocols = window_property_longs(dpy, window, "WM_PROTOCOLS");
    ASSERT_EQ(protocols.size(), 1u);
    EXPECT_EQ(protocols[0], atom(dpy, "WM_DELETE_WINDOW"));
    auto pids = window_property_longs(dpy, window, "_NET_WM_PID");
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_EQ(pids[0], static_cast<unsigned long>(pid));
    EXPECT_EQ(window_property_text(dpy, window, "WM_NAME"), expected_title());
}

// Used for windows the child draws in but did not make: a given window, the root or a virtual
// root. Setting WM_PROTOCOLS or _NET_WM_PID on those would claim another client's window.
void expect_no_window_properties(Display *dpy, Window window)
{
    EXPECT_TRUE(window_property_longs(dpy, window, "WM_PROTOCOLS").empty());
    EXPECT_TRUE(window_property_longs(dpy, window, "_NET_WM_PID").empty());
}

// The next event of the given type, served as it comes; false when none
// comes before the deadline (a guard against hangs, not a measurement).
bool next_event_of_type(Display *dpy, int type, XEvent *out, double timeout = 30)
{
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // Events of other types are taken off the queue and dropped, so a caller can't look for
        // them afterwards. Two calls in a row for the same type give the first and the second such
        // event in order of arrival. The deadline is looked at only once the queue is empty.
        while (XPending(dpy)) {
            XNextEvent(dpy, out);
            if (out->type == type)
                return true;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and the sum still comes out right: from 5 s
        // 900000000 ns to 6 s 100000000 ns it is 1 + (-0.8) = 0.2 seconds.
        if (now.tv_sec - start.tv_sec + (now.tv_nsec - start.tv_nsec) * 1e-9 > timeout)
            return false;
        usleep(10000);
    }
}

// ---- New windows ----

TEST(NewWindow, DefaultGeometryPropertiesTitleAndMasks)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 1u);
    Window w = windows[0];
    auto lines = log_lines(p.err_so_far());
    EXPECT_TRUE(has_line(lines, "start " + hex(w)));
    // Drawing starts only once the window is on the screen.
    EXPECT_TRUE(has_line(lines, "first-frame " + hex(w) + " mapped=1"));

    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy, w, &wa));
    EXPECT_EQ(wa.width, 1280);
    EXPECT_EQ(wa.height, 720);
    // all_event_masks joins the selections of all clients. This connection has selected nothing on
    // the window, so the bits found here come from the other side. Masking first lets the child
    // select more than these without failing the test.
    EXPECT_EQ(wa.all_event_masks & (ALL_INPUT | StructureNotifyMask), ALL_INPUT | StructureNotifyMask);
    expect_own_window_properties(x.dpy, w, p.pid());
    auto found = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 10);
    // The window is also looked up by process id, which ties the id printed in the log to a window
    // that other clients can find on the server.
    EXPECT_NE(std::find(found.begin(), found.end(), w), found.end());
    EXPECT_EQ(messages(p.err_so_far()), "");
    close_fixture(x.dpy, &p, w);
}

TEST(NewWindow, PairSitsBelowWithTheSameSizeTitleAndBackground)
{
    Connection x;
    Process p;
    // The background is a colour other than black or white, so the pixel checks below can't pass
    // on a default background.
    ASSERT_TRUE(start_fixture(&p, {"--pair", "-xrm", "*background: #336699"}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 2u);
    Window w1 = windows[0], w2 = windows[1];

    Window root;
    int x1, y1, x2, y2;
    unsigned int width1, height1, width2, height2, border, depth;
    ASSERT_TRUE(XGetGeometry(x.dpy, w1, &root, &x1, &y1, &width1, &height1, &border, &depth));
    ASSERT_TRUE(XGetGeometry(x.dpy, w2, &root, &x2, &y2, &width2, &height2, &border, &depth));
    EXPECT_EQ(width1, 1280u);
    EXPECT_EQ(height1, 720u);
    EXPECT_EQ(width2, width1);
    EXPECT_EQ(height2, height1);
    EXPECT_EQ(x2, 0);
    // At y 550 and 720 high, the second window ends at 1270. Reading it at y 100 lands on screen
    // row 650.
    EXPECT_EQ(y2, 550);
    expect_own_window_properties(x.dpy, w1, p.pid());
    expect_own_window_properties(x.dpy, w2, p.pid());
    // The first-frame wait above may have been satisfied by window 1 alone. This one makes sure
    // window 2 has been drawn as well before its pixels are read.
    ASSERT_TRUE(wait_for_log(&p, "draw " + hex(w2)));
    // The second reaches below the screen; read both near their tops.
    EXPECT_EQ(pixel_at(x.dpy, w1, 640, 100), 0x336699u);
    // The server need not keep the contents of a covered window, so the second is brought to the
    // top before it is read, and the sync makes sure the raise has been handled.
    XRaiseWindow(x.dpy, w2);
    XSync(x.dpy, False);
    EXPECT_EQ(pixel_at(x.dpy, w2, 640, 100), 0x336699u);

    // Both are drawn every frame, window 1 first.
    ASSERT_TRUE(wait_for_count(&p, "draw " + hex(w2), 3)) << p.err_so_far();
    std::vector<std::string> draws;
    for (const auto &line : log_lines(p.err_so_far()))
        if (line.compare(0, 5, "draw ") == 0)
            draws.push_back(line);
    ASSERT_GE(draws.size(), 4u);
    // The log may be read between the two draws of a frame, leaving a last line without its
    // partner. The bound i + 1 < size leaves that line out: with 7 lines, i takes 0, 2 and 4, and
    // the seventh is not compared.
    for (size_t i = 0; i + 1 < draws.size(); i += 2) {
        EXPECT_EQ(draws[i], "draw " + hex(w1));
        EXPECT_EQ(draws[i + 1], "draw " + hex(w2));
    }

    // A resize reaches only its own window's resize hook.
    Keyboard keys{x.dpy};
    int sentinels = 0;
    // The two windows get different sizes, 400x300 and 500x350, so each resize line in the log
    // shows which request caused it.
    XResizeWindow(x.dpy, w2, 400, 300);
    XSync(x.dpy, False);
    keys.focus(w2);
    // The resize has been synced to the server before the sentinel is asked for, so the sentinel
    // comes behind it. Without this wait the EXPECT_FALSE checks below could pass merely because
    // the log was read too early.
    ASSERT_TRUE(keys.sentinel(&p, &sentinels));
    XResizeWindow(x.dpy, w1, 500, 350);
    XSync(x.dpy, False);
    ASSERT_TRUE(keys.sentinel(&p, &sentinels));
    auto lines = log_lines(p.err_so_far());
    EXPECT_TRUE(has_line(lines, "resize " + hex(w2) + " 400x300"));
    EXPECT_FALSE(has_line(lines, "resize " + hex(w1) + " 400x300"));
    EXPECT_TRUE(has_line(lines, "resize " + hex(w1) + " 500x350"));
    EXPECT_FALSE(has_line(lines, "resize " + hex(w2) + " 500x350"));
    close_fixture(x.dpy, &p, w1);
    // The close request named only window 1, yet window 2 must be freed in the same shut-down.
    EXPECT_TRUE(has_line(log_lines(p.err_so_far()), "free " + hex(w2)));
}

// Every shell the harness made is destroyed at shut-down, the second of a
// pair too: the toolkit frees a shell's record only then.
TEST(NewWindow, ShutDownDestroysEveryShellItMade)
{
    for (bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "single");
        Connection x;
        Process p;
        ASSERT_TRUE(start_fixture(&p, pair ? std::vector<std::string>{"-pair"}
                                           : std::vector<std::string>{}));
        ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
        auto windows = fixture_windows(&p);
        ASSERT_EQ(windows.size(), pair ? 2u : 1u);
        close_fixture(x.dpy, &p, windows[0]);
        auto lines = log_lines(p.err_so_far());
        // The count must be exactly 1: 0 would mean a shell left behind, 2 one destroyed twice. It
        // is read after close_fixture because these lines belong to shut-down.
        for (Window w : windows)
            EXPECT_EQ(count_lines(lines, "shell-destroyed " + hex(w)), 1) << p.err_so_far();
    }
}

// One setting and the colours both windows must show under it. The two colours are separate
// because the windows get their backgrounds in different ways, and they differ in the dontClear
// case: white for the first, black for the second.
struct NewClearCase {
    const char *name;
    std::vector<std::string> args;
    uint32_t first, second;   // the windows' backgrounds
};

class NewWindowBackground : public testing::TestWithParam<NewClearCase> {};

// The child always gets -pair here, with the case's options after it. Each window is raised before
// it is read, since the two may overlap and the covered one's pixels need not exist on the server.
TEST_P(NewWindowBackground, ClearedToTheSettingUnlessDontClearRoot)
{
    const NewClearCase &c = GetParam();
    Connection x;
    Process p;
    std::vector<std::string> args = {"-pair"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(start_fixture(&p, args));
    ASSERT_TRUE(wait_for_log(&p, "draw ")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 2u);
    XRaiseWindow(x.dpy, windows[0]);
    XSync(x.dpy, False);
    EXPECT_EQ(pixel_at(x.dpy, windows[0], 640, 100), c.first);
    XRaiseWindow(x.dpy, windows[1]);
    XSync(x.dpy, False);
    EXPECT_EQ(pixel_at(x.dpy, windows[1], 640, 100), c.second);
    close_fixture(x.dpy, &p, windows[0]);
}

// The first window is the toolkit's own shell, made with the toolkit's
// default background (white); only the harness clears it to the setting.
// The second is made with the setting's pixel in the first place.
INSTANTIATE_TEST_SUITE_P(
    Settings, NewWindowBackground,
    testing::Values(NewClearCase{"cleared", {}, 0x000000, 0x000000},
                    NewClearCase{"dontClear", {"-xrm", "*dontClearRoot: true"}, 0xffffff, 0x000000},
                    NewClearCase{"dontClearOff", {"-xrm", "*dontClearRoot: no"}, 0x000000, 0x000000}),
    [](const auto &info) { return std::string(info.param.name); });

// With a window manager that maps windows only when it chooses, drawing
// waits for the first window to be mapped, never for the second.
TEST(NewWindow, DrawingWaitsForTheFirstWindowToBeMapped)
{
    XvfbServer server;
    ASSERT_TRUE(server.start({"-screen", "0", "1280x1024x24"}));
    Connection wm(server.display());
    ASSERT_NE(wm.dpy, nullptr);
    // With SubstructureRedirectMask on the root, another client's XMapWindow turns into a
    // MapRequest for this connection and the window stays unmapped. It must be selected and synced
    // before the child starts, or the child's first map could go through unnoticed. A server of
    // its own keeps this from holding up windows of other tests.
    XSelectInput(wm.dpy, wm.root(), SubstructureRedirectMask);
    XSync(wm.dpy, False);

    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-pair"}, {}, server.display()));
    XEvent event;
    // MapRequests come in the order the child mapped its windows, so the first one names window 1.
    // The log can't supply the ids at this point, because the line that lists them is written only
    // after the wait being tested.
    ASSERT_TRUE(next_event_of_type(wm.dpy, MapRequest, &event)) << p.err_so_far();
    Window w1 = event.xmaprequest.window;
    ASSERT_TRUE(next_event_of_type(wm.dpy, MapRequest, &event)) << p.err_so_far();
    Window w2 = event.xmaprequest.window;

    // Both asked to be mapped, neither is: window setup has not finished.
    EXPECT_FALSE(wait_for_log(&p, "windows ", 1.0)) << p.err_so_far();

    // The client that holds the redirect can map windows itself without being redirected, so this
    // really puts window 1 on the screen.
    XMapWindow(wm.dpy, w1);
    XSync(wm.dpy, False);
    ASSERT_TRUE(wait_for_log(&p, "first-frame " + hex(w2))) << p.err_so_far();
    auto lines = log_lines(p.err_so_far());
    EXPECT_TRUE(has_line(lines, "windows " + hex(w1) + " " + hex(w2)));
    EXPECT_TRUE(has_line(lines, "first-frame " + hex(w1) + " mapped=1"));
    // Window 2 gets its first frame while still unmapped: mapped=0 shows that the wait was for
    // window 1 alone.
    EXPECT_TRUE(has_line(lines, "first-frame " + hex(w2) + " mapped=0"));

    XMapWindow(wm.dpy, w2);
    XSync(wm.dpy, False);
    close_fixture(wm.dpy, &p, w1);
}

TEST(NewWindow, GeometrySettingSizesBothWindows)
{
    Connection x;
    Process p;
    // A size without a position. Both windows must take 300x200 in place of the 1280x720 they have
    // when nothing is set.
    ASSERT_TRUE(start_fixture(&p, {"-geometry", "300x200", "-pair"}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 2u);
    for (Window w : windows) {
        XWindowAttributes wa;
        ASSERT_TRUE(XGetWindowAttributes(x.dpy, w, &wa));
        EXPECT_EQ(wa.width, 300);
        EXPECT_EQ(wa.height, 200);
    }
    close_fixture(x.dpy, &p, windows[0]);
}

// ---- The windowID setting ----

struct WindowIdCase {
    std::vector<std::string> args;
    const char *message;   // expected messages; every case makes a new window
};

class WindowIdNotUsed : public testing::TestWithParam<WindowIdCase> {};

// The properties check shows that the window is the child's own, since a window taken from the
// setting would carry none. The messages are compared as a whole: zero and an empty text mean "no
// window given" and stay silent, while a text that is not one number is quoted back in full.
TEST_P(WindowIdNotUsed, FallsBackToANewWindow)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, GetParam().args));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 1u);
    expect_own_window_properties(x.dpy, windows[0], p.pid());
    EXPECT_EQ(messages(p.err_so_far()), GetParam().message);
    close_fixture(x.dpy, &p, windows[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Values, WindowIdNotUsed,
    testing::Values(WindowIdCase{{"-window-id", "0"}, ""},
                    WindowIdCase{{"-window-id", "0x0"}, ""},
                    WindowIdCase{{"-window-id", ""}, ""},
                    WindowIdCase{{"-window-id", "12abc"},
                                 "fixture: windowID must be an integer, not 12abc.\n"},
                    WindowIdCase{{"-window-id", "0x21 0x22"},
                                 "fixture: windowID must be an integer, not 0x21 0x22.\n"},
                    WindowIdCase{{"-window-id", "window"},
                                 "fixture: windowID must be an integer, not window.\n"}));

// The same window id passed in different spellings and with options that compete with it. In each
// case the given window has to win: over -root, and over --pair, which must not bring a second
// window.
struct GivenCase {
    const char *name;
    bool decimal;
    std::vector<std::string> extra;
};

class GivenWindow : public testing::TestWithParam<GivenCase> {};

TEST_P(GivenWindow, DrawsIntoItWithoutClaimingIt)
{
    const GivenCase &c = GetParam();
    Connection x;
    // Blue, so that the later check for black proves the child cleared the window and did not just
    // find it black.
    Window given = make_window(x.dpy, 400, 300, 0x0000ff);
    std::vector<std::string> args = {"-window-id",
                                     c.decimal ? std::to_string(given) : hex(given)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Process p;
    ASSERT_TRUE(start_fixture(&p, args));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto lines = log_lines(p.err_so_far());
    // The 0x0 in second place means that there is no second window, in the case that passes --pair
    // as well.
    EXPECT_TRUE(has_line(lines, "windows " + hex(given) + " 0x0"));
    EXPECT_TRUE(has_line(lines, "start " + hex(given)));
    expect_no_window_properties(x.dpy, given);

    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy, given, &wa));
    // The test selects no events on this window itself, so the bits reported here must have been
    // selected by the child.
    EXPECT_EQ(wa.all_event_masks & (StructureNotifyMask | KeyPressMask | ButtonPressMask |
                                    ButtonReleaseMask),
              StructureNotifyMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask);
    // The default background is black, and the window is cleared to it.
    EXPECT_EQ(centre_pixel(x.dpy, given), 0x000000u);
    EXPECT_EQ(messages(p.err_so_far()), "");
    close_fixture(x.dpy, &p, given);
    XDestroyWindow(x.dpy, given);
}

INSTANTIATE_TEST_SUITE_P(Forms, GivenWindow,
                         testing::Values(GivenCase{"hex", false, {}},
                                         GivenCase{"decimal", true, {}},
                                         GivenCase{"winsOverRoot", false, {"-root"}},
                                         GivenCase{"doubleDash", false, {"--root", "--pair"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// X lets one client at a time select ButtonPressMask on a window and answers a second one with
// BadAccess. The child has to give up the button events and carry on with the keys and structure
// events, without disturbing the selection that was there first.
TEST(GivenWindowMasks, AnotherClientsButtonSelectionIsLeftAlone)
{
    Connection x;
    Window given = make_window(x.dpy, 200, 200, 0);
    // Only one client may select button presses; this one is ours.
    XSelectInput(x.dpy, given, ButtonPressMask);
    // The selection must be in force at the server before the child starts; otherwise the child
    // could get the button events first and the test's own request would be the one refused.
    XSync(x.dpy, False);
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-window-id", hex(given)}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy, given, &wa));
    EXPECT_EQ(wa.all_event_masks & (StructureNotifyMask | KeyPressMask),
              StructureNotifyMask | KeyPressMask);
    // Releases are given up along with presses. This client selected only presses, so a release
    // bit here could come only from the child.
    EXPECT_EQ(wa.all_event_masks & ButtonReleaseMask, 0);
    EXPECT_EQ(wa.your_event_mask, ButtonPressMask);
    // Keys still reach the fixture.
    Keyboard keys{x.dpy};
    keys.focus(given);
    int sentinels = 0;
    EXPECT_TRUE(keys.sentinel(&p, &sentinels)) << p.err_so_far();
    close_fixture(x.dpy, &p, given);
    XDestroyWindow(x.dpy, given);
}

struct ClearCase {
    const char *name;
    std::vector<std::string> args;
    uint32_t centre;
};

class GivenWindowBackground : public testing::TestWithParam<ClearCase> {};

// The window starts out blue, a colour that no cleared case expects. Red or green at the centre
// therefore means it was cleared to the setting, and blue in the dontClear case means that its old
// contents were left in place.
TEST_P(GivenWindowBackground, ClearedUnlessDontClearRoot)
{
    Connection x;
    Window given = make_window(x.dpy, 200, 200, 0x0000ff);
    std::vector<std::string> args = {"-window-id", hex(given)};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Process p;
    ASSERT_TRUE(start_fixture(&p, args));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    EXPECT_EQ(centre_pixel(x.dpy, given), GetParam().centre);
    close_fixture(x.dpy, &p, given);
    XDestroyWindow(x.dpy, given);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GivenWindowBackground,
    testing::Values(ClearCase{"background", {"-xrm", "*background: red"}, 0xff0000},
                    ClearCase{"dontClear", {"-xrm", "*background: red", "-xrm", "*dontClearRoot: true"},
                              0x0000ff},
                    ClearCase{"dontClearFalse",
                              {"-xrm", "*background: #00ff00", "-xrm", "*dontClearRoot: off"},
                              0x00ff00}),
    [](const auto &info) { return std::string(info.param.name); });

// A window id that is well formed but names nothing, with the resource id the report must show.
// The hexadecimal and the decimal case are the same number, 0x7ffff0 = 8388592, and the report
// shows it in hexadecimal for both.
struct BogusCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char *resource;
};

class BogusWindow : public testing::TestWithParam<BogusCase> {};

TEST_P(BogusWindow, EndsWithTheXErrorReport)
{
    const BogusCase &c = GetParam();
    Process p;
    ASSERT_TRUE(start_fixture(&p, c.args, c.env));
    RunResult r = p.wait(30);
    // Status 255 with no terminating signal: the error report ends the run through an ordinary
    // exit, not through an abort or a crash.
    EXPECT_EQ(r.exit_status, 255) << r.err;
    EXPECT_EQ(r.term_signal, 0);
    std::string err = messages(r.err);
    // rfind with position 0 can match only at the start of the text, so this asks whether err
    // begins with the report, leading blank line included.
    EXPECT_EQ(err.rfind("\nX error in fixture:\n", 0), 0u) << err;
    EXPECT_NE(err.find("fixture:   Failed request: BadWindow (invalid Window parameter)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("fixture:   Major opcode:   3 (X_GetWindowAttributes)\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find(std::string("fixture:   Resource id:    ") + c.resource + "\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(has_line(log_lines(r.err), "first-frame")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Ids, BogusWindow,
    testing::Values(BogusCase{"staleHex", {"-window-id", "0x7ffff0"}, {}, "0x7ffff0"},
                    BogusCase{"staleDecimal", {"-window-id", "8388592"}, {}, "0x7ffff0"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The root and virtual roots, on a server of their own ----

class RootWindow : public testing::Test {
protected:
    // Shared by all cases of a suite. The suites derived from this class run the same set-up and
    // tear-down, so each starts a new server, and the pointer is null again between them.
    static XvfbServer *server;
    static void SetUpTestSuite()
    {
        server = new XvfbServer;
        ASSERT_TRUE(server->start({"-screen", "0", "640x480x24"}));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // Runs the fixture with -root; returns the window it drew on.
    Window run_root(Display *dpy, std::vector<std::string> env, std::vector<std::string> args = {},
                    std::string *err = nullptr)
    {
        // -root goes in front of the case's options. The vector is a copy, so the caller's list
        // keeps its contents.
        args.insert(args.begin(), "-root");
        Process p;
        // A failure gives 0, which is no window id, so the caller's comparison with the expected
        // window fails as well and no later check is mistaken for a success.
        if (!start_fixture(&p, args, env, server->display()))
            return 0;
        if (!wait_for_log(&p, "first-frame")) {
            ADD_FAILURE() << p.err_so_far();
            return 0;
        }
        auto windows = fixture_windows(&p);
        if (err)
            *err = p.err_so_far();
        // Keys need the focus, and a virtual root may be anywhere: the close
        // request reaches whichever window was chosen.
        if (!windows.empty())
            close_fixture(dpy, &p, windows[0]);
        return windows.empty() ? 0 : windows[0];
    }
};

XvfbServer *RootWindow::server;

TEST_F(RootWindow, PlainRootWhenNoVirtualRoot)
{
    Connection x(server->display());
    std::string err;
    Window drawn = run_root(x.dpy, {"VELLUMBRA_WINDOW"}, {"-xrm", "*background: #00ff00"}, &err);
    EXPECT_EQ(drawn, x.root());
    // Read after the child has exited: what was painted on the root stays there until something
    // else paints over it. The centre of this 640x480 screen is 320,240.
    EXPECT_EQ(centre_pixel(x.dpy, x.root()), 0x00ff00u);
    expect_no_window_properties(x.dpy, x.root());
    EXPECT_EQ(messages(err), "");
}

TEST_F(RootWindow, DontClearRootLeavesTheRootAlone)
{
    Connection x(server->display());
    // Setting the background changes only what later clears will paint, so XClearWindow has to
    // follow to put the colour on the screen. The child is told to use green, which makes an
    // unwanted clear easy to see.
    XSetWindowBackground(x.dpy, x.root(), 0x123456);
    XClearWindow(x.dpy, x.root());
    XSync(x.dpy, False);
    Window drawn = run_root(x.dpy, {"VELLUMBRA_WINDOW"},
                            {"-xrm", "*background: #00ff00", "-xrm", "*dontClearRoot: True"});
    EXPECT_EQ(drawn, x.root());
    EXPECT_EQ(centre_pixel(x.dpy, x.root()), 0x123456u);
}

TEST_F(RootWindow, VirtualRootFromTheFirstMarkedChild)
{
    Connection x(server->display());
    Atom vroot = atom(x.dpy, "__SWM_VROOT");
    // New windows are stacked on top, and XQueryTree lists children from bottom to top, so the
    // order of creation here is the order in which a search meets them. The unmarked and wrongly
    // marked windows come before marked, and marked_later after it, so the search has to pass over
    // three and stop at the fourth.
    Window plain = make_window(x.dpy, 50, 50, 0);
    Window wrong_type = make_window(x.dpy, 50, 50, 0);
    Window empty = make_window(x.dpy, 50, 50, 0);
    Window marked = make_window(x.dpy, 50, 50, 0);
    Window marked_later = make_window(x.dpy, 50, 50, 0);
    Window target = make_window(x.dpy, 100, 100, 0);
    Window other_target = make_window(x.dpy, 100, 100, 0);
    // Xlib takes property data of format 32 as an array of long, even where a long has 64 bits, so
    // the id is held in a long and not in a 32-bit integer.
    long value = long(other_target);
    // A value of the wrong type, or no value at all, marks nothing.
    XChangeProperty(x.dpy, wrong_type, vroot, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&value), 1);
    XChangeProperty(x.dpy, empty, vroot, XA_WINDOW, 32, PropModeReplace, nullptr, 0);
    // The variable can be used again at once because XChangeProperty has already copied the
    // earlier value into its request.
    value = long(target);
    XChangeProperty(x.dpy, marked, vroot, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&value), 1);
    value = long(other_target);
    XChangeProperty(x.dpy, marked_later, vroot, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&value), 1);
    XSync(x.dpy, False);

    std::string err;
    EXPECT_EQ(run_root(x.dpy, {"VELLUMBRA_WINDOW"}, {}, &err), target);
    EXPECT_EQ(messages(err), "");
    // The environment, when it names a window, comes before the search.
    EXPECT_EQ(run_root(x.dpy, {"VELLUMBRA_WINDOW=" + hex(other_target)}), other_target);
    // A text with junk after the id is no id: the search runs.
    EXPECT_EQ(run_root(x.dpy, {"VELLUMBRA_WINDOW=" + hex(other_target) + " word"}), target);

    // The server is shared with the other tests of this suite. A marked child left behind would be
    // found by their searches and would replace the root they expect.
    for (Window w : {plain, wrong_type, empty, marked, marked_later, target, other_target})
        XDestroyWindow(x.dpy, w);
    XSync(x.dpy, False);
}

struct EnvironmentCase {
    const char *name;
    const char *format;   // %s is the target id; null means the plain root
    bool names_target;
};

class RootFromEnvironment : public RootWindow,
                            public testing::WithParamInterface<EnvironmentCase> {};

// The target is a real window, so a text that is taken shows up as drawing on it, and one that is
// refused falls back to the plain root without a message. The case text is a pattern: %h becomes
// the target's id in hexadecimal and %d in decimal, so that the surrounding blanks and junk can be
// written in the table before the id is known.
TEST_P(RootFromEnvironment, TakesTheIdOnlyWhenItIsOneNumber)
{
    const EnvironmentCase &c = GetParam();
    Connection x(server->display());
    Window target = make_window(x.dpy, 80, 80, 0);
    std::string text = c.format;
    size_t at = text.find("%h");
    if (at != std::string::npos)
        text.replace(at, 2, hex(target));
    at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(target));
    std::string err;
    Window drawn = run_root(x.dpy, {"VELLUMBRA_WINDOW=" + text}, {}, &err);
    EXPECT_EQ(drawn, c.names_target ? target : x.root()) << "VELLUMBRA_WINDOW=" << text;
    EXPECT_EQ(messages(err), "");
    // Checked whether or not the target was chosen: even as a virtual root it is another client's
    // window and gets no properties.
    expect_no_window_properties(x.dpy, target);
    XDestroyWindow(x.dpy, target);
    XSync(x.dpy, False);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RootFromEnvironment,
    testing::Values(EnvironmentCase{"hex", "%h", true},
                    EnvironmentCase{"decimal", "%d", true},
                    EnvironmentCase{"blanks", "  %h  ", true},
                    EnvironmentCase{"decimalBlanks", " %d ", true},
                    EnvironmentCase{"hexWord", "%h word", false},
                    EnvironmentCase{"decimalWord", "%d word", false},
                    EnvironmentCase{"hexJunk", "%hz", false},
                    EnvironmentCase{"twoIds", "%d %d", false},
                    EnvironmentCase{"noNumber", "screen", false},
                    EnvironmentCase{"empty", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A virtual root that names no window, from the environment or from a
// child's __SWM_VROOT (which any client can set), is passed over with one
// line, and the real root is drawn on.
struct BogusRootCase {
    const char *name;
    const char *environment;   // VELLUMBRA_WINDOW, or null for none
    // NONE puts no property on the child at all, while ZERO puts one there whose value is 0. Both
    // give the same number in the test, so the difference lies in whether the property is set.
    enum { NONE, STALE, ZERO, PIXMAP } marked;   // what a child's __SWM_VROOT names
    const char *shown;         // the id in the line; null: the stale or pixmap id
};

// GoogleTest finds this through the argument's type when it prints a parameter. Without it the
// struct would be shown as raw bytes, pointers included.
void PrintTo(const BogusRootCase &c, std::ostream *out)
{
    *out << c.name;
}

class RootPastBogusVirtualRoot : public RootWindow,
                                 public testing::WithParamInterface<BogusRootCase> {};

TEST_P(RootPastBogusVirtualRoot, OneLineAndTheRealRoot)
{
    const BogusRootCase &c = GetParam();
    Connection x(server->display());
    Window child = make_window(x.dpy, 60, 60, 0);
    // An id that exists on the server but is not a window. Its depth of 24 matches the screen this
    // suite starts.
    Pixmap pixmap = XCreatePixmap(x.dpy, x.root(), 8, 8, 24);
    // An id that was a window and is one no longer.
    Window gone = make_window(x.dpy, 10, 10, 0);
    XDestroyWindow(x.dpy, gone);
    // The chain gives 0 for both ZERO and NONE. For NONE the value is not used, since the property
    // is not set and these cases spell out the id they expect in shown.
    long value = c.marked == BogusRootCase::STALE    ? long(gone)
                 : c.marked == BogusRootCase::PIXMAP ? long(pixmap)
                                                     : 0;
    if (c.marked != BogusRootCase::NONE)
        XChangeProperty(x.dpy, child, atom(x.dpy, "__SWM_VROOT"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
    XSync(x.dpy, False);

    // The bare name without a value is the entry for cases in which the environment names no
    // virtual root. It is replaced below when the case has a text.
    std::vector<std::string> env = {"VELLUMBRA_WINDOW"};
    if (c.environment)
        env = {std::string("VELLUMBRA_WINDOW=") + c.environment};
    std::string err;
    Window drawn = run_root(x.dpy, env, {"-xrm", "*background: #00ff00"}, &err);
    EXPECT_EQ(drawn, x.root());
    // The point 320,400 is well clear of the child window, which covers only 10 to 70 in both
    // directions, so the pixel belongs to the root itself.
    EXPECT_EQ(pixel_at(x.dpy, x.root(), 320, 400), 0x00ff00u);
    // The ids of the destroyed window and the pixmap are known only while the test runs, so those
    // cases leave shown null and the expected text is built from the value put in the property.
    std::string shown = c.shown ? c.shown : hex(Window(value));
    EXPECT_EQ(messages(err), "fixture: virtual root " + shown + " is not a window; using the root\n");

    XDestroyWindow(x.dpy, child);
    XFreePixmap(x.dpy, pixmap);
    XSync(x.dpy, False);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, RootPastBogusVirtualRoot,
    testing::Values(
        // A stale id in the environment, in either form.
        BogusRootCase{"environmentStaleHex", "0x7ffff0", BogusRootCase::NONE, "0x7ffff0"},
        BogusRootCase{"environmentStaleDecimal", "8388592", BogusRootCase::NONE, "0x7ffff0"},
        // Zero is no window either.
        BogusRootCase{"environmentZero", "0", BogusRootCase::NONE, "0x0"},
        // The environment wins over a good-looking property, and is not
        // passed over for it.
        BogusRootCase{"environmentBeforeProperty", "0x7ffff0", BogusRootCase::STALE, "0x7ffff0"},
        BogusRootCase{"propertyNamesAGoneWindow", nullptr, BogusRootCase::STALE, nullptr},
        BogusRootCase{"propertyNamesZero", nullptr, BogusRootCase::ZERO, "0x0"},
        BogusRootCase{"propertyNamesAPixmap", nullptr, BogusRootCase::PIXMAP, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// The parser behind VELLUMBRA_WINDOW on its own: one id within the 32 bits
// the protocol carries, hexadecimal with 0x or decimal, blanks around it,
// no sign.
TEST(WindowIdParse, TakesOneIdThatFits)
{
    // Each refused text has a close neighbour that is taken. 0xffffffff is the largest id and
    // 0x100000000 the first one too wide. 0x100200001 is listed because cutting it to 32 bits
    // would leave 0x200001, a believable id of some other window.
    const struct {
        const char *text;
        bool taken;
        unsigned long id;
    } cases[] = {
        {"0x200001", true, 0x200001},     {"2097153", true, 0x200001},
        {" 0x200001 ", true, 0x200001},   {"\t2097153\n", true, 0x200001},
        {"0xffffffff", true, 0xffffffff}, {"4294967295", true, 0xffffffff},
        {"0x0", true, 0},                 {"0", true, 0},
        {"0x100000000", false, 0},        {"4294967296", false, 0},
        {"0x100200001", false, 0},        {"99999999999999999999999", false, 0},
        {"-1", false, 0},                 {"0x-1", false, 0},
        {" - 1", false, 0},               {"0X12", false, 0},
        {"0x", false, 0},                 {"", false, 0},
        {"12 word", false, 0},            {"0x12z", false, 0},
        // The digits come right after the 0x, or the blanks, and nothing
        // in them may be a sign or another 0x.
        {"+12", false, 0},                {"0x+12", false, 0},
        {"0x0x12", false, 0},             {"0x 12", false, 0},
        {"-2147483648", false, 0},        {"0x-80000000", false, 0},
    };
    for (const auto &c : cases) {
        // A value that appears in no case. If it is still there after a refusal, the parser left
        // the caller's variable untouched; callers can then keep a default in it.
        Window id = 777;
        EXPECT_EQ(window_id_parse(c.text, &id) != 0, c.taken) << c.text;
        EXPECT_EQ(id, c.taken ? c.id : 777ul) << c.text;
    }
}

// ---- Visual and colormap conflicts, on an 8-bit PseudoColor server ----

class Conflicts : public testing::Test {
protected:
    static XvfbServer *server;
    static void SetUpTestSuite()
    {
        server = new XvfbServer;
        // Class 3 makes PseudoColor the default visual, so a request for TrueColor or a gray
        // visual really differs from the root's, and asking for pseudocolor does not.
        ASSERT_TRUE(server->start({"-screen", "0", "640x480x8", "-cc", "3"}));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
};

XvfbServer *Conflicts::server;

// Options that ask for a visual or a colormap while the window is already fixed, with the
// complaint expected for each. An empty list of lines means that nothing may be printed. The
// placeholders are there because window, visual and colormap ids differ from run to run.
struct ConflictCase {
    const char *name;
    std::vector<std::string> args;   // "%w" becomes the given window's id
    std::vector<const char *> lines; // %o forcing option, %d description, %v visual, %c colormap
};

class VisualConflict : public Conflicts, public testing::WithParamInterface<ConflictCase> {};

TEST_P(VisualConflict, ReportsIgnoredOptionsAndKeepsTheWindowsOwn)
{
    const ConflictCase &c = GetParam();
    Connection x(server->display());
    // Made in every case, including those that use -root, so the presence of another window must
    // not affect them. by_id records whether its id was actually passed, which then decides the
    // window and the wording expected.
    Window given = make_window(x.dpy, 100, 100, 0);
    std::vector<std::string> args;
    bool by_id = false;
    for (std::string a : c.args) {
        if (a == "%w") {
            a = hex(given);
            by_id = true;
        }
        args.push_back(a);
    }
    Process p;
    ASSERT_TRUE(start_fixture(&p, args, {"VELLUMBRA_WINDOW"}, server->display()));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    Window drawn = by_id ? given : x.root();
    XWindowAttributes wa;
    // The expected visual and colormap ids come from the server's own record of the window, not
    // from the child's output.
    ASSERT_TRUE(XGetWindowAttributes(x.dpy, drawn, &wa));

    std::string want;
    for (std::string line : c.lines) {
        // Replaces the first occurrence of a key and leaves a line without it alone, so each line
        // can go through all four calls. With a given window 0x200001, "because of `%o'" becomes
        // "because of `--window-id 0x200001'".
        auto put = [&line](const std::string &key, const std::string &value) {
            size_t at = line.find(key);
            if (at != std::string::npos)
                line.replace(at, key.size(), value);
        };
        put("%o", by_id ? "--window-id " + hex(given) : "--root");
        put("%d", by_id ? "window " + hex(given) : "root window");
        put("%v", hex(XVisualIDFromVisual(wa.visual)));
        put("%c", hex(wa.colormap));
        want += "fixture: " + line + "\n";
    }
    // Compares the whole text, so order counts as well: both lines about the visual come before
    // those about the colormap, and an extra line fails the case.
    EXPECT_EQ(messages(p.err_so_far()), want);
    EXPECT_TRUE(has_line(log_lines(p.err_so_far()), "start " + hex(drawn)));
    close_fixture(x.dpy, &p, drawn);
    XDestroyWindow(x.dpy, given);
}

INSTANTIATE_TEST_SUITE_P(
    Options, VisualConflict,
    testing::Values(
        ConflictCase{"rootTrueColor",
                     {"-root", "-visual", "truecolor"},
                     {"ignoring `-visual truecolor' because of `%o'.", "using %d's visual %v."}},
        ConflictCase{"rootTrueColorCapitals",
                     {"-root", "-visual", "TrueColor"},
                     {"ignoring `-visual truecolor' because of `%o'.", "using %d's visual %v."}},
        ConflictCase{"rootDefault", {"-root", "-visual", "default"}, {}},
        ConflictCase{"rootBest", {"-root", "-visual", "BEST"}, {}},
        ConflictCase{"rootSameVisual", {"-root", "-visual", "pseudocolor"}, {}},
        ConflictCase{"rootInstall",
                     {"-root", "-install"},
                     {"ignoring `-install' because of `%o'.", "using %d's colormap %c."}},
        ConflictCase{"rootNoInstall", {"-root", "-install", "-noinstall"}, {}},
        ConflictCase{"givenBoth",
                     {"-window-id", "%w", "-visual", "staticgray", "-install"},
                     {"ignoring `-visual staticgray' because of `%o'.", "using %d's visual %v.",
                      "ignoring `-install' because of `%o'.", "using %d's colormap %c."}},
        ConflictCase{"givenGray",
                     {"-window-id", "%w", "-visual", "gray"},
                     {"ignoring `-visual gray' because of `%o'.", "using %d's visual %v."}}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart of the rootInstall case above: -install with -root is reported on the
// PseudoColor server but must stay silent here, where the root's visual is TrueColor.
TEST(TrueColorRoot, NeitherInstallNorBestIsAConflict)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-root", "-install", "-visual", "best"}, {"VELLUMBRA_WINDOW"}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    // "best" differs from the root's visual here (a deeper one exists) but
    // never counts as a conflict.
    EXPECT_EQ(messages(p.err_so_far()), "");
    close_fixture(x.dpy, &p, x.root());
}

// Nothing is in conflict when the child makes its own windows, so the requested visual is used and
// no message appears, although it differs from the server's default.
TEST_F(Conflicts, NewWindowsUseTheChosenVisual)
{
    Connection x(server->display());
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-visual", "truecolor", "-pair"}, {}, server->display()));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 2u);
    for (Window w : windows) {
        XWindowAttributes wa;
        ASSERT_TRUE(XGetWindowAttributes(x.dpy, w, &wa));
        EXPECT_EQ(wa.visual->c_class, TrueColor);
        // A colormap belongs to one visual, and the default one belongs to the PseudoColor default
        // here. A TrueColor window can't be created with it, so it must have another.
        EXPECT_NE(wa.colormap, DefaultColormap(x.dpy, 0));
        expect_own_window_properties(x.dpy, w, p.pid());
    }
    Window root;
    int wx, wy;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(x.dpy, windows[1], &root, &wx, &wy, &width, &height, &border, &depth));
    EXPECT_EQ(wx, 0);
    // This screen is only 480 high, so the second window lies entirely below it. Its place does
    // not depend on the size of the screen, and the server reports it all the same.
    EXPECT_EQ(wy, 550);
    EXPECT_EQ(messages(p.err_so_far()), "");
    close_fixture(x.dpy, &p, windows[0]);
}

// ---- The engine itself ----

TEST(EngineWindows, StaleWindowIdIsReportedAsAnXError)
{
    // Unlike the fixture tests, this compares standard error directly, without messages(), so the
    // report has to be the very first thing the engine writes.
    RunResult r = run_program(engine_command({"-window-id", "0x7ffff0"}));
    EXPECT_EQ(r.exit_status, 255) << r.err;
    EXPECT_EQ(r.err.rfind("\nX error in engine:\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("engine:   Failed request: BadWindow (invalid Window parameter)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("engine:   Resource id:    0x7ffff0\n"), std::string::npos) << r.err;
}

TEST(EngineWindows, WindowIdZeroMakesAWindowOfItsOwn)
{
    Connection x;
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-window-id", "0"})));
    // The engine is not asked for its window ids here; the test finds the window on the server by
    // the process id and, by asserting a count of 1, also rules out a second one.
    auto found = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
    ASSERT_EQ(found.size(), 1u) << p.err_so_far();
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy, found[0], &wa));
    EXPECT_EQ(wa.width, 1280);
    EXPECT_EQ(wa.height, 720);
    send_close_request(x.dpy, found[0]);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// Bad ids given in two ways at once: args sets the window to draw in, and environment the virtual
// root. Where args is empty only the environment is bad and message is null, since that route
// reports nothing.
struct JunkIdCase {
    const char *name;
    std::vector<std::string> args;
    const char *environment;   // VELLUMBRA_WINDOW
    const char *message;       // expected on standard error, or null
};

class EngineJunkIds : public testing::TestWithParam<JunkIdCase> {};

// Ids that are no number, or a number with something after it, are not
// taken: the engine makes a window of its own, and a ping is answered to
// the plain root.
TEST_P(EngineJunkIds, AreNotTakenAndNeverCrash)
{
    const JunkIdCase &c = GetParam();
    Connection x, listener;
    // A sent ClientMessage reaches clients whose selection on the target window shares a bit with
    // the sender's mask, so the listener needs a selection on the root to see the answer. It is
    // synced before the engine starts, so that no answer can go by unseen.
    XSelectInput(listener.dpy, listener.root(), PropertyChangeMask);
    XSync(listener.dpy, False);
    Process p;
    RunOptions options;
    options.env = {std::string("VELLUMBRA_WINDOW=") + c.environment};
    ASSERT_TRUE(p.start(engine_command(c.args), options));
    auto found = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
    ASSERT_EQ(found.size(), 1u) << p.err_so_far();

    // The ping makes the engine look for its virtual root.
    send_client_message(x.dpy, found[0], atom(x.dpy, "WM_PROTOCOLS"),
                        long(atom(x.dpy, "_NET_WM_PING")), 77);
    XEvent answer;
    // The listener also receives a PropertyNotify for each property changed on the root;
    // next_event_of_type drops those on the way to the answer.
    ASSERT_TRUE(next_event_of_type(listener.dpy, ClientMessage, &answer)) << p.err_so_far();
    // An answer to _NET_WM_PING is the same message with its window field set to the root. The
    // root here shows that the environment text was not taken as an id, and the 77 that comes back
    // shows that this is the answer to our ping.
    EXPECT_EQ(answer.xclient.window, listener.root());
    EXPECT_EQ(answer.xclient.data.l[1], 77);

    send_client_message(x.dpy, found[0], atom(x.dpy, "WM_PROTOCOLS"),
                        long(atom(x.dpy, "WM_DELETE_WINDOW")));
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.term_signal, 0);
    if (c.message) {
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A junk text taken as a number would most likely name no window and end in an X error, so its
    // absence is checked apart from the exit status.
    EXPECT_EQ(r.err.find("X error"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EngineJunkIds,
    testing::Values(
        JunkIdCase{"wordAfterNumber", {"-window-id", "12abc"}, "0x12 word",
                   "engine: windowID must be an integer, not 12abc.\n"},
        JunkIdCase{"twoNumbers", {"-xrm", "*windowID: 0x21 0x22"}, "33 34",
                   "engine: windowID must be an integer, not 0x21 0x22.\n"},
        JunkIdCase{"bareHexPrefix", {"--window-id", "0x"}, "0x",
                   "engine: windowID must be an integer, not 0x.\n"},
        JunkIdCase{"words", {"-window-id", "window"}, "window",
                   "engine: windowID must be an integer, not window.\n"},
        JunkIdCase{"blanksOnly", {"-window-id", "  "}, "  ",
                   "engine: windowID must be an integer, not   .\n"},
        JunkIdCase{"hexJunk", {}, "0x7ffff0z", nullptr},
        // Ids wider than the protocol carries would be cut to some other
        // client's window (here 0x200001); they are no ids at all.
        JunkIdCase{"hexBeyondInt", {"-window-id", "0x100200001"}, "0x100200001",
                   "engine: windowID must be an integer, not 0x100200001.\n"},
        JunkIdCase{"decimalBeyondInt", {"-window-id", "4297064449"}, "4297064449",
                   "engine: windowID must be an integer, not 4297064449.\n"},
        JunkIdCase{"hexOverflow", {"-window-id", "0x10000000000000000"}, "0x10000000000000000",
                   "engine: windowID must be an integer, not 0x10000000000000000.\n"},
        JunkIdCase{"negativeEnvironment", {}, "-1", nullptr},
        // Nor is a number below 0 an id, wrapped around to 0x80000000 or
        // 0xffffffff; nor one with a sign or a second 0x in it.
        JunkIdCase{"negative", {"-window-id", "-2147483648"}, "-2147483648",
                   "engine: windowID must be an integer, not -2147483648.\n"},
        JunkIdCase{"minusOne", {"-window-id", "-1"}, "+8388592",
                   "engine: windowID must be an integer, not -1.\n"},
        JunkIdCase{"secondHexPrefix", {}, "0x0x7ffff0", nullptr},
        JunkIdCase{"signAfterHexPrefix", {}, "0x+7ffff0", nullptr},
        JunkIdCase{"blankAfterHexPrefix", {}, "0x 7ffff0", nullptr},
        JunkIdCase{"decimalOverflow", {"-xrm", "*windowID: 18446744073709551617"},
                   "18446744073709551617",
                   "engine: windowID must be an integer, not 18446744073709551617.\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The engine itself past a virtual root that is no window: one line, and
// an engine drawn on the real root.
TEST(EngineWindows, BogusVirtualRootFromTheEnvironmentGivesTheRealRoot)
{
    Connection x;
    RunOptions options;
    options.env = {"VELLUMBRA_WINDOW=0x7ffff0"};
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-root", "-no-move", "-bg", "#203040"}), options));
    // The root cleared to the background, and an engine on it.
    bool cleared = false, drawn = false;
    // Up to 300 tries with a pause of 50 ms, so about 15 seconds plus the time for the grabs. The
    // loop ends early once both signs are seen or the engine has stopped, and the checks below
    // tell these outcomes apart.
    for (int i = 0; i < 300 && !(cleared && drawn) && p.running(); i++) {
        Pixels pixels;
        if (grab_window(x.dpy, x.root(), &pixels) && pixels.width > 0) {
            cleared = pixels.at(0, 0) == 0x203040u;
            // Set back for each grab, so clearing and drawing have to be seen in the same picture.
            // Only colours other than the background, black and white count as drawing.
            drawn = false;
            for (uint32_t pixel : pixels.rgb)
                drawn = drawn || (pixel != 0x203040u && pixel != 0 && pixel != 0xffffff);
        }
        usleep(50000);
    }
    EXPECT_TRUE(cleared && drawn) << p.err_so_far();
    EXPECT_TRUE(p.running()) << p.err_so_far();
    // The engine has no window of its own to receive a close request, so it is stopped directly.
    // The comparison is with its whole error output, which allows the one line and nothing more.
    RunResult r = p.stop();
    EXPECT_EQ(r.err, "engine: virtual root 0x7ffff0 is not a window; using the root\n");
}

// The ways an InputOnly window can reach the engine. The second case also passes -root, and its
// message still speaks of a window and not of a virtual root, so windowID takes precedence there.
struct InputOnlyCase {
    const char *name;
    std::vector<std::string> args;   // %w: the window's id
    const char *environment;         // VELLUMBRA_WINDOW, %w for the id; null for none
    const char *message;             // %w: the id in hexadecimal
};

class EngineInputOnly : public testing::TestWithParam<InputOnlyCase> {};

// An InputOnly window given to draw in, by id or as the virtual root, has no
// pixels: one line says so, and the run ends with status 1, not an X error.
TEST_P(EngineInputOnly, EndsWithOneLineAndStatus1)
{
    const InputOnlyCase &c = GetParam();
    Connection x;
    XSetWindowAttributes unused = {};
    // An InputOnly window must have border width 0 and depth 0, or the server refuses it with
    // BadMatch. The value mask is 0, so the attribute struct is not read.
    Window w = XCreateWindow(x.dpy, x.root(), 0, 0, 640, 480, 0, 0, InputOnly, CopyFromParent, 0,
                             &unused);
    XMapWindow(x.dpy, w);
    XSync(x.dpy, False);
    // Takes its argument by value and puts the id in place of the first %w, so the same helper
    // fills in options, environment and expected message, and a text such as -root passes through
    // unchanged.
    auto put = [&](std::string text) {
        size_t at = text.find("%w");
        if (at != std::string::npos)
            text.replace(at, 2, hex(w));
        return text;
    };
    std::vector<std::string> args;
    for (const std::string &a : c.args)
        args.push_back(put(a));
    RunOptions options;
    if (c.environment)
        options.env = {"VELLUMBRA_WINDOW=" + put(c.environment)};
    Process p;
    ASSERT_TRUE(p.start(engine_command(args), options));
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.term_signal, 0);
    // An exact comparison: the one line must be all the engine writes, with no X error report
    // before or after it.
    EXPECT_EQ(r.err, put(c.message));
    XWindowAttributes attributes;
    // The window belongs to the test, so it must still exist after the engine has turned it down
    // and ended.
    EXPECT_TRUE(XGetWindowAttributes(x.dpy, w, &attributes));
    XDestroyWindow(x.dpy, w);
    XSync(x.dpy, False);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EngineInputOnly,
    testing::Values(
        InputOnlyCase{"byId", {"-window-id", "%w"}, nullptr,
                      "engine: window %w is InputOnly; it can't be drawn in\n"},
        InputOnlyCase{"byIdInAnotherForm", {"-xrm", "*windowID: %w", "-root"}, nullptr,
                      "engine: window %w is InputOnly; it can't be drawn in\n"},
        InputOnlyCase{"asTheVirtualRoot", {"-root"}, "%w",
                      "engine: virtual root %w is InputOnly; it can't be drawn in\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
