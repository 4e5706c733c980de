// The X11 start-up, up to the moment a window is chosen.
#pragma once

#include <X11/Intrinsic.h>

// Steps 1 to 13 of start-up: safe descriptors, setup, merged options and
// defaults, the toolkit, name and class, error handler, atoms, title, usage.
// Returns the toolkit's top-level widget; the application context is stored.
Widget x11_startup(int *argc, char **argv, XtAppContext *app);

// The window-manager atoms, interned once at start-up.
extern Atom wm_protocols_atom;
extern Atom wm_delete_window_atom;
extern Atom net_wm_pid_atom;
extern Atom net_wm_ping_atom;
