// Any X protocol error after start-up is fatal: a four-line report, then exit 255.
#pragma once

#include <X11/Xlib.h>
#include <cstdio>

int x_error_handler(Display *dpy, XErrorEvent *event);
int print_x_error(Display *dpy, XErrorEvent *event, FILE *out);
