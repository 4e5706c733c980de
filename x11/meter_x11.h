// The frame-rate meter on an X window.
#pragma once

#include <X11/Xlib.h>

struct FpsState;

// Null when "doFPS" is off.
FpsState *meter_create(Display *dpy, Window window);
// The same whatever doFPS says, for a meter the meter key asked for.
FpsState *meter_create_shown(Display *dpy, Window window);
// Draws the meter's text on the window with Xft.
void meter_draw_x11(Display *dpy, Window window, FpsState *meter, void *state);
