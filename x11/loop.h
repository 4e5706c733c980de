// The frame loop: draw, wait the delay in slices while serving X events,
// repeat; orderly shut-down on a quit key or a close request, and an end of
// its own when a window drawn in is destroyed.
#pragma once

#include "common/harness.h"
#include "x11/windows.h"

// Runs until shut-down; returns 0 for main to return.
int x11_run(Display *dpy, X11Windows *windows, XtAppContext app);

// The exit status when a window drawn in is destroyed (by a screen-saver
// daemon that is done with it, or by any other client): there is nothing
// left to draw on, which is no failure of ours.
enum { X11_WINDOW_GONE_STATUS = 0 };

// Says that the window is gone and ends the process; with -pair, either
// window going ends it.
[[noreturn]] void x11_window_gone(Window window);
