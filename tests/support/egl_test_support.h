// Mode contexts for real windows on displays opened with xt_open_display.
// NOTE: test files include <gtest/gtest.h> before this header.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/zorlmode.h"
#include "support/xt_display.h"

// A mode context for a new window with the given visual (the default one
// when null), filled the way the adapter fills it for the GL set-up.
inline void egl_test_window_context(Display *dpy, ModeContext *ctx, Visual *visual = nullptr,
                                    int screen = -1, int width = 64, int height = 48)
{
    if (screen < 0)
        screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    int depth = DefaultDepth(dpy, screen);
    Colormap cmap = DefaultColormap(dpy, screen);
    if (visual && visual != DefaultVisual(dpy, screen)) {
        XVisualInfo want;
        memset(&want, 0, sizeof want);
        want.visualid = XVisualIDFromVisual(visual);
        int count = 0;
        XVisualInfo *vi = XGetVisualInfo(dpy, VisualIDMask, &want, &count);
        if (vi) {
            depth = vi->depth;
            XFree(vi);
        }
        cmap = XCreateColormap(dpy, root, visual, AllocNone);
    } else {
        visual = DefaultVisual(dpy, screen);
    }
    XSetWindowAttributes swa;
    memset(&swa, 0, sizeof swa);
    swa.colormap = cmap;
    swa.background_pixel = 0;
    swa.border_pixel = 0;
    Window window = XCreateWindow(dpy, root, 0, 0, unsigned(width), unsigned(height), 0, depth,
                                  InputOutput, visual, CWColormap | CWBackPixel | CWBorderPixel,
                                  &swa);
    XMapWindow(dpy, window);
    XSync(dpy, False);
    memset(ctx, 0, sizeof *ctx);
    ctx->display = dpy;
    ctx->window = window;
    ctx->screen_number = screen;
    XGetWindowAttributes(dpy, window, &ctx->window_attributes);
}
