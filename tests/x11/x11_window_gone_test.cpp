// A make-current or swap that fails is fatal, except when the window drawn
// in is gone: then the run ends as that window's DestroyNotify ends it, with
// one line and status 0. EGL is made to fail with a surface it does not know;
// the window is one the test destroyed, or one that still exists.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "adapter/zorlmode.h"
#include "support/engine_state_egl.h"
#include "common/harness.h"
#include "gl/egl_context.h"
#include "x11/egl_window.h"
#include "x11/loop.h"
#include "x11/x_error.h"

namespace {

Window simple_window(Display *dpy)
{
    Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 64, 48, 0, 0, 0);
    XSync(dpy, False);
    return window;
}

std::string gone_line(Window window)
{
    char line[80];
    snprintf(line, sizeof line, "glx: window 0x%lx was destroyed\n", window);
    return line;
}

// A context of the engine's own, drawn once, and a copy of it whose surface
// EGL does not know.
GlContext failing_copy()
{
    ModeContext *ctx = test_engine_context(64, 48);
    test_engine_settings("Honda Insight");
    zorlmode_draw(ctx->display, ctx->window, ctx);
    GlContext copy = *ctx->gl_context;
    copy.surface = reinterpret_cast<EGLSurface>(uintptr_t(0x1));
    return copy;
}

TEST(GlxEntryPointsWindowGoneDeathTest, FailureOnAGoneWindowEndsLikeItsDestroyNotify)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Display *dpy = test_engine_display();
    program_name = "glx";
    XSetErrorHandler(x_error_handler);
    static GlContext copy = failing_copy();

    Window gone = simple_window(dpy);
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    Window alive = simple_window(dpy);
    x_error_watch_windows(gone, alive);

    EXPECT_EXIT(
        {
            current_gl_context = &copy;
            glXSwapBuffers(dpy, gone);
        },
        testing::ExitedWithCode(X11_WINDOW_GONE_STATUS), gone_line(gone));
    EXPECT_EXIT(glXMakeCurrent(dpy, gone, &copy),
                testing::ExitedWithCode(X11_WINDOW_GONE_STATUS), gone_line(gone));

    // The window is there: the failure is the driver's, and fatal.
    EXPECT_EXIT(
        {
            current_gl_context = &copy;
            glXSwapBuffers(dpy, alive);
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(glXMakeCurrent(dpy, alive, &copy), testing::KilledBySignal(SIGABRT), "");
    // No display to ask: as fatal as ever.
    EXPECT_EXIT(glXMakeCurrent(nullptr, 0, &copy), testing::KilledBySignal(SIGABRT), "");
    x_error_watch_windows(None, None);
}

}  // namespace
