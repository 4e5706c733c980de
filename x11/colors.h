// Colour sets of a window: random, hue ramp, smooth loop or bright colours,
// read-only or writable, with the two-colour form on mono displays.
#pragma once

#include <X11/Xlib.h>

#include "adapter/zorlmode.h"

// The colour a setting names as a pixel of cmap; one that does not parse or
// cannot be had gets one line and black (for a class ending in
// "Background") or white. 0 without a display.
unsigned long resource_pixel(Display *dpy, Colormap cmap, const char *name, const char *cls);

// Fills npixels, pixels, colors and writable_colors of a context whose
// window_attributes are read.
void colors_allocate(ModeContext *ctx);
// Gives the context's colour set back and frees its arrays. The two-colour
// form holds no cells, so only a set of more than two colours is freed.
void colors_free(ModeContext *ctx);
void release_colors(Screen *screen, Colormap cmap, XColor *colors, int count);
// Read-only colours in order, up to the first that cannot be had: how many
// were, each with its pixel and the colour the server gave. The same as
// XAllocColor on each in turn, in one round trip when all succeed.
int colors_alloc_run(Display *dpy, Colormap cmap, XColor *colors, int count);
void report_color_shortfall(int wanted, int got, int writable_wanted, int writable_got);
void colour_from_hsv(int hue, double saturation, double value,
                     unsigned short *red, unsigned short *green, unsigned short *blue);
void build_hue_ramp(Screen *screen, Visual *visual, Colormap cmap,
                    int hue1, double sat1, double val1,
                    int hue2, double sat2, double val2,
                    XColor *colors, int *count, int closed, int *writable);
void build_random_loop(Screen *screen, Visual *visual, Colormap cmap,
                       XColor *colors, int *count, int *writable);

// The next, smaller number of colours to try after an allocation of
// `wanted` failed; 0 when it is time to give up.
int colors_shrink(int wanted);

// Draws of a point after which build_random_loop stops looking for a
// well-spread loop and makes a random set instead.
enum { COLORS_LOOP_DRAW_LIMIT = 10000 };
