// A window nobody can see is not drawn, end to end: the program's window is
// unmapped or covered by a window of the test's own, its CPU time is read
// from /proc, and drawing must come back once the window shows again.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/xclient.h"

namespace {

double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// User and system time of the process so far, in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    unsigned long utime = 0, stime = 0;
    // After the name: state, then fields 4 to 13, then utime and stime.
    if (sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
               &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

uint64_t middle_signature(const Pixels &px)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 200; y < 500 && y < px.height; y += 3)
        for (int x = 400; x < 900 && x < px.width; x += 3)
            h = (h ^ px.at(x, y)) * 1099511628211ull;
    return h;
}

enum class Hide { unmap, cover };

struct Case {
    const char *name;
    bool given_window;   // -window-id of a window the test made
    Hide hide;
};

class HiddenWindow : public testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        if (process.pid() > 0 && process.running())
            process.stop();
        if (dpy)
            XCloseDisplay(dpy);
    }

    // Waits for `changes` new pictures in the middle of the window.
    bool wait_for_frames(int changes)
    {
        uint64_t seen = 0;
        int changed = -1;
        double deadline = now_seconds() + 60;
        while (now_seconds() < deadline) {
            Pixels px;
            if (grab_window(dpy, window, &px)) {
                uint64_t sig = middle_signature(px);
                if (sig != seen) {
                    seen = sig;
                    if (++changed >= changes)
                        return true;
                }
            }
            usleep(20000);
        }
        return false;
    }

    Display *dpy = nullptr;
    Window window = 0;
    Process process;
};

TEST_P(HiddenWindow, DrawsNothingWhileHiddenAndGoesOnWhenSeenAgain)
{
    const Case &c = GetParam();
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    std::vector<std::string> args = {"-engine", "bmw_m3", "-no-move", "-fps"};
    if (c.given_window) {
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1280, 720, 0, 0, 0);
        XMapWindow(dpy, window);
        XSync(dpy, False);
        char id[32];
        snprintf(id, sizeof id, "0x%lx", window);
        args.insert(args.end(), {"-window-id", id});
    }
    ASSERT_TRUE(process.start(engine_command(args)));
    if (!c.given_window) {
        std::vector<Window> w = wait_for_windows_of_pid(dpy, process.pid(), 1, 30);
        ASSERT_EQ(w.size(), 1u) << process.err_so_far();
        window = w[0];
    }
    ASSERT_TRUE(wait_for_frames(3)) << process.err_so_far();

    Window cover = 0;
    if (c.hide == Hide::unmap) {
        XUnmapWindow(dpy, window);
    } else {
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        cover = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1400, 800, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                              &attributes);
        XMapRaised(dpy, cover);
    }
    XSync(dpy, False);
    // The frame under way when the window went is not counted.
    usleep(300000);
    double cpu_start = cpu_seconds(process.pid());
    double wall_start = now_seconds();
    sleep(3);
    double share = (cpu_seconds(process.pid()) - cpu_start) / (now_seconds() - wall_start);
    ASSERT_GE(cpu_start, 0);
    // Drawing takes tens of percent of a core here; serving events a little.
    EXPECT_LT(share, 0.05) << "CPU share while hidden";

    if (c.hide == Hide::unmap)
        XMapWindow(dpy, window);
    else
        XDestroyWindow(dpy, cover);
    XSync(dpy, False);
    EXPECT_TRUE(wait_for_frames(3)) << process.err_so_far();
    EXPECT_TRUE(process.running());
    EXPECT_EQ(process.err_so_far(), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, HiddenWindow,
                         testing::Values(Case{"OwnUnmapped", false, Hide::unmap},
                                         Case{"OwnCovered", false, Hide::cover},
                                         Case{"GivenUnmapped", true, Hide::unmap},
                                         Case{"GivenCovered", true, Hide::cover}),
                         [](const auto &info) { return std::string(info.param.name); });

}   // namespace
