// The mode adapter: turns a mode's static description into what the harness
// drives, keeps one ModeContext per window and the per-screen state array,
// and dispatches frames, resizes and events to the mode's hooks.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cstddef>

struct HarnessTable;
struct FpsState;
struct GlContext;
struct ModeContext;

// Screens a mode can run at once: windows, or the monitors of a root, each
// with a slot of its own in the mode's state array. The first free slot is
// taken, so slot numbers are reused as screens come and go.
enum { ZORLMODE_SLOTS = 16 };
static_assert(ZORLMODE_SLOTS <= 32, "the slot masks are 32-bit");

enum { VAR_STRING = 0, VAR_FLOAT = 1, VAR_INT = 2, VAR_BOOL = 3 };

enum {
    COLOR_SCHEME_RANDOM = 0,
    COLOR_SCHEME_HUE_RAMP = 1,
    COLOR_SCHEME_SMOOTH = 2,
    COLOR_SCHEME_BRIGHT = 3,
};

struct ModeVar {
    void *variable;              // char *, float, int or int by type
    const char *resource_name;
    const char *resource_class;
    const char *default_text;
    int type;
};

struct OptionSpec {
    int option_count;
    XrmOptionDescRec *option_rows;
    int var_count;
    ModeVar *vars;
    const char *description;
};

struct ModeTable {
    const char *mode_class;
    const char *mode_defaults;
    int want_writable_colors;
    int color_scheme;
    void (*init_hook)(ModeContext *ctx);
    void (*draw_hook)(ModeContext *ctx);
    void (*reshape_hook)(ModeContext *ctx, int width, int height);
    void (*release_hook)(ModeContext *ctx);
    void (*free_hook)(ModeContext *ctx);
    int (*event_hook)(ModeContext *ctx, XEvent *event);
    OptionSpec *option_spec;
    void **state_array;            // the adapter's: address of the mode's state-array global
    unsigned live_displays;        // the adapter's
    unsigned initialized_displays; // the adapter's
    // After a reload of the settings has put the variables' new values in
    // place, for a screen that has started: takes what can change without
    // starting the screen anew (null: the variables alone).
    void (*reload_hook)(ModeContext *ctx);
};

struct ModeContext {
    ModeTable *mode_table;
    Display *display;
    Window window;
    int on_root_window;
    int screen_number;
    int npixels;
    unsigned long *pixels;
    XColor *colors;
    int writable_colors;
    unsigned long white_pixel;
    unsigned long black_pixel;
    XWindowAttributes window_attributes;
    GC gc;
    int delay;
    int cycles;
    int count;
    int size;
    int use3d;
    unsigned long left3d_pixel;
    unsigned long right3d_pixel;
    unsigned long both3d_pixel;
    unsigned long none3d_pixel;
    int delta3d;
    int wireframe;
    int has_drawn;
    int erase_pending;
    int clear_requested;
    FpsState *fps_state;
    int do_fps;
    unsigned polygon_count;
    double depth;
    GlContext *gl_context;
    // The platform's record of the window drawn in, where it has one of its
    // own (a Wayland surface); set by its window_start.
    void *platform_window;
    // The part of the window drawn in when the window is shared with other
    // contexts (the monitors of a root): in the window's pixels, y down,
    // within a window area_window_height high. area_width 0: the whole
    // window, and window_attributes' size is the window's; otherwise that
    // size is the area's, and the frame is shown by zorlmode_present.
    int area_x, area_y, area_width, area_height;
    int area_window_height;
    // GL buffer bits zorlmode_clear has cleared over the whole window for
    // the coming frame; the mode need not clear them in its area again.
    unsigned area_cleared;
};

// The harness table's setup: setup_data is the mode's ModeTable.
void zorlmode_setup(HarnessTable *table, void *setup_data);

ModeContext *zorlmode_init(Display *dpy, Window window, ModeTable *mode);
unsigned int zorlmode_draw(Display *dpy, Window window, ModeContext *ctx);
void zorlmode_reshape(Display *dpy, Window window, ModeContext *ctx, int width, int height);
int zorlmode_event(Display *dpy, Window window, ModeContext *ctx, XEvent *event);
void zorlmode_free(Display *dpy, Window window, ModeContext *ctx);
// The settings read again in place: the delay, doFPS and the mode's
// variables, which take their new values without restarting any screen,
// then the mode's reload hook.
void zorlmode_reload(Display *dpy, Window window, ModeContext *ctx);
// Puts the context on a part of its window; from then on its frames are
// drawn there and shown by zorlmode_present.
void zorlmode_place(Display *dpy, Window window, ModeContext *ctx, int x, int y, int width,
                    int height, int window_height);
// One buffer swap for every context placed on the window; ctx is any of them.
void zorlmode_present(Display *dpy, Window window, ModeContext *ctx);
// Clears the whole window for the next frame of the contexts placed on it:
// colour to the background, depth and stencil, or, where the contexts' areas
// leave gaps, colour to black (the areas then clear their own colour unless
// the background is black too).
void zorlmode_clear(Display *dpy, Window window, ModeContext *ctx, int gaps);

// The background setting as the GL's clear colour, in the platform's colour
// names (one line for a text that names none, and black); with clear set,
// the colour and depth buffers are cleared to it too. The context current.
void zorlmode_clear_color(ModeContext *ctx, int clear);

// Tab, line feed, Return, space, the arrows, Page Up and Page Down: the keys
// that switch a mode to something new, on either platform.
int is_advance_key(XEvent *event);
// f or F: the meter key, which shows or hides the frame-rate meter of the
// window it is typed in, whatever the mode.
int is_meter_key(XEvent *event);
// The harness table's meter_wanted: the context's meter is shown.
int zorlmode_meter_wanted(void *state);

void zorlmode_mi_init(ModeContext *ctx, size_t state_size, void **state_global);
void zorlmode_reset_screens(ModeContext *ctx);
void zorlmode_release_state(ModeContext *ctx);
