// Any X protocol error after start-up is fatal: a four-line report, then
// exit 255; except one saying a window drawn in is gone. Requests on other
// clients' windows, which may be gone by the time the server reads them,
// take their errors back through xcb and never come here (x11/cover.cpp).
#pragma once

#include <X11/Xlib.h>
#include <cstdio>
#include <string>

int x_error_handler(Display *dpy, XErrorEvent *event);

// The windows the frame loop draws in (None for none). A BadWindow or
// BadDrawable naming one of them ends the process as that window's
// destruction does, instead of the report.
void x_error_watch_windows(Window window1, Window window2);
// A window of our own that another client may destroy, which we then
// replace (the desktop window): errors naming it are dropped, since its
// DestroyNotify follows, and so are all errors after it, until the next
// window is spared: what was being made on the window when it went (a GC,
// a pixmap) was never made, and freeing it fails too.
void x_error_spare_window(Window window);
// Whether the window is the one spared.
bool x_error_window_spared(Window window);
// The spared window is gone (its DestroyNotify came first).
void x_error_spare_lost(void);
// The watched window an error event says is gone, or None.
Window x_error_gone_window(const XErrorEvent *event);
// The four report lines after "X error in".
std::string x_error_text(Display *dpy, XErrorEvent *event);
int print_x_error(Display *dpy, XErrorEvent *event, FILE *out);
