// -dismiss: the rule on plain positions, then build/engine ended by the
// first input as a user makes it: XTest keys, clicks and pointer moves in a
// window of its own on X11 (not on a root), sway's virtual keyboard and
// pointer on Wayland, and swayidle starting it after its timeout.
#include <gtest/gtest.h>
// NOTE: after gtest, whose names the X headers' macros would take.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/dismiss.h"
#include "support/compositor.h"
#include "support/run.h"
#include "support/seat.h"
#include "support/xclient.h"
#include "support/windows_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- plain values ----------------------------------------------------------

TEST(DismissRule, TableOfCases)
{
    struct Case {
        const char *name;
        int on;
        std::vector<std::pair<int, int>> positions;   // the pointer seen, in order
        int press_ends;
        int last_motion_ends;
    } cases[] = {
        {"off: nothing ends it", 0, {{0, 0}, {500, 500}}, 0, 0},
        {"the first position only anchors", 1, {{300, 200}}, 1, 0},
        {"10 pixels along x", 1, {{0, 0}, {10, 0}}, 1, 0},
        {"11 pixels along x", 1, {{0, 0}, {11, 0}}, 1, 1},
        {"10 pixels up", 1, {{50, 50}, {50, 40}}, 1, 0},
        {"7 and 7: 9.9 pixels", 1, {{0, 0}, {7, 7}}, 1, 0},
        {"8 and 8: 11.3 pixels", 1, {{0, 0}, {-8, -8}}, 1, 1},
        {"small moves count from the first position", 1, {{0, 0}, {4, 0}, {8, 0}, {11, 0}}, 1, 1},
        {"and back again", 1, {{0, 0}, {9, 0}, {0, 0}, {-9, 0}}, 1, 0},
        {"positions far apart do not overflow", 1, {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DismissWatch watch;
        dismiss_start(&watch, c.on);
        EXPECT_EQ(dismiss_press(&watch), c.press_ends);
        int ends = 0;
        for (const auto &[x, y] : c.positions)
            ends = dismiss_motion(&watch, x, y);
        EXPECT_EQ(ends, c.last_motion_ends);
    }
    // A new anchor (another surface's coordinates) counts afresh.
    DismissWatch watch;
    dismiss_start(&watch, 1);
    dismiss_anchor(&watch, 0, 0);
    dismiss_anchor(&watch, 900, 900);
    EXPECT_EQ(dismiss_motion(&watch, 905, 900), 0);
    EXPECT_EQ(dismiss_motion(&watch, 0, 0), 1);
}

// ---- the program, step by step --------------------------------------------

// One input the test makes, and whether the program is to end on it.
struct Step {
    enum Kind { KEY, BUTTON, WHEEL, MOVE } kind;
    int dx = 0, dy = 0;
    bool ends = false;
};

struct InputCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<Step> steps;
};

const Step key{Step::KEY, 0, 0, true}, click{Step::BUTTON, 0, 0, true},
    wheel{Step::WHEEL, 0, 0, true}, small_move{Step::MOVE, 3, 0, false},
    large_move{Step::MOVE, 20, 0, true};

// The same inputs on both platforms: with -dismiss each ends the program,
// the motion only past 10 pixels; without, none does.
std::vector<InputCase> input_cases(const std::vector<std::string> &args)
{
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = args;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    return {
        {"a key", with({"-dismiss"}), {key}},
        {"a click", with({"-dismiss"}), {click}},
        {"a wheel step", with({"-dismiss"}), {wheel}},
        {"three moves of 3 pixels, then one of 20", with({"-dismiss"}),
         {small_move, small_move, small_move, large_move}},
        {"off by default", with({}),
         {Step{Step::KEY}, Step{Step::BUTTON}, Step{Step::WHEEL}, Step{Step::MOVE, 40, 0}}},
    };
}

// Makes each step with `make` and checks the program after it: ended with
// status 0 and no message, or still running.
void steps_run(Process *engine, const InputCase &c, const std::function<void(const Step &)> &make)
{
    for (const Step &step : c.steps) {
        make(step);
        if (step.ends) {
            RunResult r = engine->wait(10);
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(engine->running()) << engine->err_so_far();
    }
    // Still running: SIGTERM ends it in order.
    RunResult r = engine->stop(SIGTERM);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// ---- X11 -------------------------------------------------------------------

// Waits until the window shows the engine on black (a root shows a weave of
// black and white before): the program is in its loop, with its input
// chosen.
bool window_drawn(Display *dpy, Window window)
{
    auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        Pixels pixels;
        if (grab_window(dpy, window, &pixels) && pixels.width > 1 && pixels.height > 1 &&
            pixels.at(0, 0) == 0 && pixels.at(1, 0) == 0 && pixels.at(0, 1) == 0)
            for (uint32_t p : pixels.rgb)
                if (p != 0)
                    return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void x11_step(Display *dpy, Window window, const Step &step)
{
    client::Keyboard keyboard{dpy};
    switch (step.kind) {
    case Step::KEY:
        keyboard.focus(window);
        keyboard.press(XK_a);
        break;
    case Step::BUTTON:
    case Step::WHEEL: {
        unsigned int button = step.kind == Step::BUTTON ? 1 : 4;
        client::XTestFakeButtonEvent(dpy, button, True, 0);
        client::XTestFakeButtonEvent(dpy, button, False, 0);
        XSync(dpy, False);
        break;
    }
    case Step::MOVE:
        XWarpPointer(dpy, None, None, 0, 0, 0, 0, step.dx, step.dy);
        XSync(dpy, False);
        break;
    }
}

TEST(DismissX11, FirstInputEndsAWindowOfItsOwn)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    for (const InputCase &c : input_cases({"-x11"})) {
        SCOPED_TRACE(c.name);
        // In the middle of where the window comes, before it does: the
        // program counts from where the pointer is at its start.
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 640, 360);
        XSync(dpy, False);
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(c.args)));
        std::vector<Window> found = wait_for_windows_of_pid(dpy, engine.pid(), 1, 30);
        ASSERT_EQ(found.size(), 1u) << engine.err_so_far();
        ASSERT_TRUE(window_drawn(dpy, found[0]));
        steps_run(&engine, c, [&](const Step &step) { x11_step(dpy, found[0], step); });
    }
    XCloseDisplay(dpy);
}

// A root's input is the desktop's: -dismiss does nothing there.
TEST(DismissX11, RootIsNotDismissed)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    Window root = DefaultRootWindow(dpy);
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, 640, 360);
    XSync(dpy, False);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-root", "-dismiss"})));
    ASSERT_TRUE(window_drawn(dpy, root)) << engine.err_so_far();
    InputCase c = {"root", {}, {Step{Step::MOVE, 40, 0}, Step{Step::BUTTON}, Step{Step::KEY}}};
    steps_run(&engine, c, [&](const Step &step) { x11_step(dpy, root, step); });
    XCloseDisplay(dpy);
}

// ---- Wayland ---------------------------------------------------------------

TEST(DismissWayland, FirstInputEndsTheOverlayOrAWindow)
{
    std::vector<InputCase> cases = input_cases({"-layer", "overlay"});
    cases.push_back({"a key in a window", {"-wayland", "-dismiss"}, {key}});
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.name);
        Compositor comp;
        ASSERT_TRUE(sway_start(&comp)) << "sway did not start";
        // The seat's pointer before the program starts, in the middle of the
        // output, so that its surface comes up under a pointer at rest.
        VirtualPointer pointer;
        ASSERT_TRUE(pointer.open(comp)) << "no virtual pointer";
        pointer.move_to(640, 360, 1280, 720);
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(c.args), engine_options(comp)));
        ASSERT_GT(lit_share_when_drawn(comp, ""), 5) << engine.err_so_far();
        steps_run(&engine, c, [&](const Step &step) {
            switch (step.kind) {
            case Step::KEY:
                ASSERT_TRUE(type_key(comp, KEY_A)) << "no virtual keyboard";
                break;
            case Step::BUTTON:
                pointer.click(BTN_LEFT);
                break;
            case Step::WHEEL:
                pointer.wheel();
                pointer.sync();
                break;
            case Step::MOVE:
                pointer.move_by(step.dx, step.dy);
                break;
            }
        });
    }
}

// ---- an idle daemon --------------------------------------------------------

std::string read_line(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The processes whose parent is pid.
std::set<pid_t> children_of(pid_t pid)
{
    std::set<pid_t> children;
    DIR *dir = opendir("/proc");
    while (dirent *entry = dir ? readdir(dir) : nullptr) {
        pid_t child = pid_t(atoi(entry->d_name));
        if (child <= 0)
            continue;
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("PPid:", 0) == 0 && atoi(line.c_str() + 5) == pid)
                children.insert(child);
    }
    if (dir)
        closedir(dir);
    return children;
}

// swayidle, without -w, starts the program after its timeout; the first key
// ends it with status 0 and nothing of it is left running. swayidle leaves
// what it starts to run on its own: this test process takes it in as its
// child (a subreaper), to see how it ended.
TEST(DismissWayland, SwayidleStartsItAndAKeyEndsIt)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    std::string pid_file = c.runtime_dir + "/engine.pid";
    std::string command =
        "echo $$ > " + pid_file + "; exec " + engine_binary() + " -layer overlay -dismiss";
    std::set<pid_t> before = children_of(getpid());
    Process idle;
    Clock::time_point started = Clock::now();
    ASSERT_TRUE(idle.start({"swayidle", "timeout", "2", command}, engine_options(c)));

    pid_t engine = 0;
    auto end = Clock::now() + std::chrono::seconds(20);
    while (!engine && Clock::now() < end && idle.running()) {
        engine = pid_t(atoi(read_line(pid_file).c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(engine, 0) << idle.err_so_far();
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 1.9)
        << "started before the timeout";
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << idle.err_so_far();
    EXPECT_EQ(children_of(getpid()).count(engine), 1u) << "not taken in by the test";

    ASSERT_TRUE(type_key(c, KEY_A)) << "no virtual keyboard";
    int status = -1;
    end = Clock::now() + std::chrono::seconds(10);
    while (waitpid(engine, &status, WNOHANG) == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(WIFEXITED(status)) << "still running, or killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(idle.running()) << idle.err_so_far();
    // Within the next timeout: only swayidle is left of what it brought,
    // and it has nothing running.
    before.insert(idle.pid());
    EXPECT_EQ(children_of(getpid()), before);
    EXPECT_TRUE(children_of(idle.pid()).empty());
    RunResult r = idle.stop(SIGTERM);
    EXPECT_EQ(r.err.find("engine:"), std::string::npos) << r.err;
}

}   // namespace
