// The frame loop: draw, wait the delay in slices while serving X events,
// repeat; orderly shut-down on a quit key or a close request.
#pragma once

#include "harness/harness.h"
#include "harness/windows.h"

// Runs until shut-down; returns 0 for main to return.
int harness_run(Display *dpy, HarnessWindows *windows, XtAppContext app);

// Tab, line feed, Return, space, the arrows, Page Up and Page Down.
int is_advance_key(XEvent *event);
