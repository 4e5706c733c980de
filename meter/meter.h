// The frame-rate meter: counts frames and slept time per window and keeps the
// text of frames per second, load and polygon count.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <cstddef>
#include <cstdint>

struct TexFont;
struct GlContext;

struct FpsGlText {
    TexFont *texture_font;
    int top;
    // The context of the window the meter was attached to, where the font's
    // textures live; the meters are freed before the windows' contexts.
    GlContext *gl_context;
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
    // No X side: a meter of a platform without X, shown through its texture
    // font alone.
    int without_x;
    // Frees what the platform made for the meter (its X side), or null.
    void (*platform_release)(FpsState *meter);
};

// A new meter of the window, counting from nothing, with the settings read
// through dpy (null: the platform's own database); a platform adds its side.
// Null when "doFPS" is off, or for the one program that shows none.
FpsState *meter_new(Display *dpy, Window window);
// The same whatever doFPS says, for a meter the meter key asked for.
FpsState *meter_new_shown(Display *dpy, Window window);
// A meter without an X side (an X11 meter is x11/meter_x11.h's): it counts
// and keeps its text as any meter does, and has no X-side font, colour or
// GC; its text shows through meter_gl_callback's texture font. Null when
// "doFPS" is off.
FpsState *meter_create_without_x(Window window);
FpsState *meter_create_without_x_shown(Window window);
// The harness table's meter_draw; state is the window's ModeContext.
void meter_gl_callback(Display *dpy, Window window, FpsState *meter, void *state);
void meter_compute_text(FpsState *meter, unsigned polygons, double depth);
void meter_release(FpsState *meter);
// Forgets the period under way: after a spell without frames (a hidden
// window) the next figures count from the next frame, not across the spell.
void meter_restart(FpsState *meter);
// Adds a wait of the frame loop's to the time slept.
void meter_slept(FpsState *meter, unsigned int usecs);

// The arithmetic of meter_compute_text with the time of day given as a value;
// `now` is only looked at on frames where a clock read is due.
void meter_compute_text_at(FpsState *meter, unsigned polygons, double depth, FpsTime now);
// The meter text for the given figures, bounded by size; a negative (or NaN)
// depth adds no depth line.
void meter_format_text(char *buf, size_t size, double fps, double load, unsigned polygons,
                       double depth);
// Baseline of the first of `lines` lines in a window of the given height.
int meter_first_baseline(const FpsState *meter, int line_height, int lines, int window_height);
// The one sibling program for which meter_create makes no meter.
extern const char meter_excluded_program[];
int meter_program_excluded(const char *name);
