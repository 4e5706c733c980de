// Window setup: a window given by id, the (virtual) root, or one or two new
// top-level windows.
#pragma once

#include <string>

#include "common/harness.h"

// The "mono" setting, or a default visual with at most two colormap entries.
extern int force_mono;

// What window setup hands to the frame loop.
struct X11Windows {
    Window window1;
    Window window2;   // None unless -pair
    Widget shell;     // the shell the harness still holds (new-window case only)
    Widget shell2;    // the second one with -pair, else null
};

void x11_windows_setup(Display *dpy, Widget toplevel, X11Windows *out);

// The window VELLUMBRA_WINDOW names, else the first __SWM_VROOT of a child
// of the root, else the root; one that names no window is passed over, with
// a line, for the root.
Window virtual_root_window(Screen *screen);
// Whether the id names a window now (None does not), asked so that no X
// error comes of it.
int window_exists(Display *dpy, Window window);
// The id VELLUMBRA_WINDOW gives: hexadecimal with 0x or decimal, blanks
// around it and nothing else. 1 with *id set, or 0. An id beyond 32 bits is
// refused, since the protocol would cut it to some other client's window.
int window_id_parse(const char *text, Window *id);
// A geometry text with a width or height of 0, or out of range (negative or
// past GEOMETRY_SIZE_MAX), gets, for that dimension, the default size
// instead: GEOMETRY_SIZE_BEYOND (when any is out of range) or
// GEOMETRY_SIZE_ZERO with *fixed set to the new text, 0 when every size it
// gives is fine (or it gives none).
int geometry_size_replaced(const char *text, unsigned default_width, unsigned default_height,
                           std::string *fixed);
// Some client (a window manager) redirects the mapping of the root's
// children.
int window_manager_running(Screen *screen);
void show_shell_window(Display *dpy, Widget shell, const char *title);
Widget create_shell_window(Screen *screen, Widget existing, int width, int height);
void check_window_visual(Screen *screen, Window window, Visual *visual, Colormap cmap,
                         int given_by_id);
Bool is_map_notify_for(Display *dpy, XEvent *event, XPointer window);
