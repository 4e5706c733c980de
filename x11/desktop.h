// A desktop window of the program's own for -root under a compositing
// manager: such a manager paints its own picture of the screen over the
// root, so what is drawn there is never seen (or, drawn by a manager that
// paints on the root, is drawn over every other window). The window is of
// the desktop type, below and on every desktop, sized to the root, at the
// bottom of the stack and with an empty input shape, so that clicks still
// reach the root. The manager's selection is followed, so the program moves
// between the root and its window as managers start and stop.
#pragma once

#include <X11/Xlib.h>

struct DesktopWatch {
    int active;          // the selection is followed
    Window root;
    Atom selection;      // _NET_WM_CM_S<screen>
    int fixes_event;     // XFixes' first event code
    Window window;       // our desktop window, or None
    int lowering;        // no window manager: we keep it at the bottom ourselves
    // The background, read once: a bad colour is said once, however many
    // windows are made.
    int background_read;
    unsigned long background;
};

// What an event means to the watch.
enum DesktopEvent {
    DESKTOP_OTHER,       // not the watch's
    DESKTOP_TAKEN,       // the watch's own, nothing more to do
    DESKTOP_MANAGER,     // the selection's owner may have changed
    DESKTOP_DESTROYED,   // our desktop window was destroyed by another client
};

// Follows the compositing manager's selection of the root's screen; false
// (and inactive) without XFixes.
bool desktop_watch_start(Display *dpy, Window root, DesktopWatch *watch);
// Whether a compositing manager owns the selection now.
bool desktop_managed(Display *dpy, const DesktopWatch *watch);
// Makes, maps and lowers the desktop window; None when the server refuses.
Window desktop_window_create(Display *dpy, DesktopWatch *watch);
// Destroys our desktop window, if any.
void desktop_window_destroy(Display *dpy, DesktopWatch *watch);
// The server held while a picture starts in our desktop window, so that no
// other client destroys it meanwhile; nested, only the outermost release
// lets it go.
void desktop_server_hold(Display *dpy);
void desktop_server_release(Display *dpy);
// Takes the watch's events: the selection's, and the stacking changes that
// could put a window under ours when no window manager keeps it below.
DesktopEvent desktop_event(Display *dpy, DesktopWatch *watch, const XEvent *event);
