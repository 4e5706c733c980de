// Connections with a toolkit database of the test's choosing, and plain
// windows to run a mode in.
// NOTE: test files include <gtest/gtest.h> before this header.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "support/xt_display.h"

// A new connection whose toolkit database holds the given resource lines;
// the settings getters look them up as engine.<name> / Engine.<class>.
inline Display *adapter_open_display(const std::vector<std::string> &lines,
                                     const char *display_name = nullptr)
{
    program_name = "engine";
    program_class = "Engine";
    return xt_open_display(lines, display_name);
}

inline void adapter_close_display(Display *dpy)
{
    XtCloseDisplay(dpy);
}

// A mapped top-level window with a black background, in the given colormap
// and visual (the default ones when None / null).
inline Window adapter_make_window(Display *dpy, int width = 64, int height = 48,
                                  Colormap cmap = None, Visual *visual = nullptr, int depth = 0)
{
    int screen = DefaultScreen(dpy);
    XSetWindowAttributes swa;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
    swa.background_pixel = BlackPixel(dpy, screen);
    swa.border_pixel = BlackPixel(dpy, screen);
    swa.event_mask = ExposureMask | StructureNotifyMask;
    if (cmap != None) {
        swa.colormap = cmap;
        mask |= CWColormap;
    }
    if (!visual) {
        visual = DefaultVisual(dpy, screen);
        depth = DefaultDepth(dpy, screen);
    }
    Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(width),
                             unsigned(height), 0, depth, InputOutput, visual, mask, &swa);
    XMapWindow(dpy, w);
    XEvent ev;
    do
        XWindowEvent(dpy, w, ExposureMask, &ev);
    while (ev.type != Expose);
    return w;
}

// The pixel value at (x, y) of a window.
inline unsigned long adapter_pixel_at(Display *dpy, Window w, int x, int y)
{
    XImage *image = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}
