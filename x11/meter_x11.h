// The frame-rate meter on an X window.
#pragma once

#include <X11/Xlib.h>

struct FpsState;

// Null when "doFPS" is off.
FpsState *meter_create(Display *dpy, Window window);
// Draws the meter's text on the window with Xft.
void meter_draw_x11(Display *dpy, Window window, FpsState *meter, void *state);
