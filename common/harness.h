// The harness table: what either platform's windows and frame loop drive
// (the mode, through the adapter), with the program's name and class and
// the title text. To understand the rest, start reading main/main.cpp.
//
// The platforms drive whatever mode harness_table names; the mode adapter's
// setup fills the table's mode fields.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

struct FpsState;

struct HarnessTable {
    const char *class_name;
    const char **default_resources;      // null-terminated resource lines
    XrmOptionDescRec *option_table;      // ended by a row whose option is null
    void (*setup)(HarnessTable *table, void *setup_data);
    void *setup_data;
    void *(*start_window)(Display *dpy, Window window, void *setup_data);
    unsigned int (*draw_frame)(Display *dpy, Window window, void *state);
    void (*resize_window)(Display *dpy, Window window, void *state, int width, int height);
    int (*handle_event)(Display *dpy, Window window, void *state, XEvent *event);
    void (*free_window)(Display *dpy, Window window, void *state);
    void (*meter_draw)(Display *dpy, Window window, FpsState *meter, void *state);
    void (*meter_free)(FpsState *meter);
    Visual *(*visual_hook)(Screen *screen);
    int (*visual_check)(Screen *screen, const char *window_desc, Visual *visual);
    // Several states on one window (the monitors of a root): each is placed
    // on its rectangle (window pixels, y down); every frame, clear_window
    // clears the whole window once (black where the rectangles leave gaps),
    // each state draws in its rectangle with draw_frame, and present_window
    // shows them all at once.
    void (*place_window)(Display *dpy, Window window, void *state, int x, int y, int width,
                         int height, int window_height);
    void (*present_window)(Display *dpy, Window window, void *state);
    void (*clear_window)(Display *dpy, Window window, void *state, int gaps);
    // Prints the mode's catalogue on standard output for -list; null for a
    // mode without one.
    void (*catalogue_print)(void);
    // After the settings were read again (a reload): the state takes the
    // ones that can change while it runs.
    void (*reload_window)(Display *dpy, Window window, void *state);
    // The frame loop's accounting of a meter: the time it waited, and a
    // fresh start once its window is seen again.
    void (*meter_slept)(FpsState *meter, unsigned int usecs);
    void (*meter_restart)(FpsState *meter);
    // Whether the state shows a frame-rate meter now (the meter key turns it
    // on and off): where it has none yet, its platform makes one. Null: as
    // doFPS was at the start.
    int (*meter_wanted)(void *state);
};

// The program's one table: main installs the program's (main/table.cpp)
// before start-up. A test program may define its own harness_table to drive
// a mode of its own.
extern HarnessTable harness_table;

// Printed at the start of every message.
extern const char *program_name;
extern const char *program_class;

// Usage header and the title of windows the harness creates: room for the
// longest title the fifty-character cut leaves and the whole header after it.
enum { TITLE_TEXT_SIZE = 320 };
extern char title_text[TITLE_TEXT_SIZE];
