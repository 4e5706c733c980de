// The program as a user runs it: every way of naming a visual ends with a
// window drawn on an EGL context, not with a missing configuration.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run.h"
#include "support/xclient.h"

// NOTE: the shell sits at the screen's edge with a border, so a whole-window
// read would reach past the screen; a slightly smaller one stays inside.
static bool window_shows_something(Display *dpy, Window window)
{
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy, window, &wa) || wa.width < 8 || wa.height < 8)
        return false;
    XImage *image = XGetImage(dpy, window, 0, 0, unsigned(wa.width - 4), unsigned(wa.height - 4),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool found = false;
    for (int y = 0; y < image->height && !found; y++)
        for (int x = 0; x < image->width && !found; x++)
            found = (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return found;
}

struct VisualArgCase {
    std::vector<std::string> args;
};

TEST(EglProgram, RunsWithEveryKindOfVisualRequest)
{
    const VisualArgCase cases[] = {
        {{}},
        {{"-visual", "gl"}},
        {{"-visual", "default"}},
        // The hook steps aside for these; the context set-up still finds a
        // configuration.
        {{"-visual", "0x21"}},
        {{"-visual", "truecolor"}},
    };
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    for (const VisualArgCase &c : cases) {
        std::string label;
        for (const std::string &a : c.args)
            label += a + " ";
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(c.args))) << label;
        std::vector<Window> windows = wait_for_windows_of_pid(dpy, engine.pid(), 1, 20.0);
        EXPECT_EQ(windows.size(), 1u) << label << engine.err_so_far();
        // Frames reach the window through the swap: something other than
        // the black background shows up.
        bool drawn = false;
        for (int tries = 0; !windows.empty() && !drawn && tries < 200; tries++) {
            drawn = window_shows_something(dpy, windows[0]);
            if (!drawn)
                usleep(50000);
        }
        EXPECT_TRUE(drawn) << label << engine.err_so_far();
        EXPECT_TRUE(engine.running()) << label << engine.err_so_far();
        RunResult result = engine.stop();
        EXPECT_EQ(result.err.find("no matching EGL config"), std::string::npos) << label << result.err;
        EXPECT_EQ(result.err.find("egl"), std::string::npos) << label << result.err;
    }
    XCloseDisplay(dpy);
}
