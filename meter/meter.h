// The frame-rate meter: counts frames and slept time per window and keeps the
// text of frames per second, load and polygon count.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <cstdint>

struct TexFont;

struct FpsGlText {
    TexFont *texture_font;
    int top;
};

struct FpsTime {
    int64_t seconds;
    int64_t microseconds;
};

struct FpsState {
    Display *display;
    Window window;
    int x, y;
    int em_width;
    XftFont *font;
    int solid_background;
    char text[1024];
    FpsGlText *gl_text;
    XftColor foreground;
    XftDraw *xft_draw;
    GC background_gc;
    int frames_per_check;
    int frame_count;
    unsigned slept_usecs;
    FpsTime period_start;
    FpsTime now;
};

// Null when "doFPS" is off.
FpsState *meter_create(Display *dpy, Window window);
// The harness table's meter_draw; state is the window's ModeContext.
void meter_gl_callback(Display *dpy, Window window, FpsState *meter, void *state);
void meter_draw_x11(Display *dpy, Window window, FpsState *meter, void *state);
void meter_compute_text(FpsState *meter, unsigned polygons, double depth);
void meter_release(FpsState *meter);
