// Windows that hide a root's monitors: the window manager's stacking list
// and each listed window's state, read again only when they change, made
// into the rectangles of the windows that are shown. The frame loop does
// not draw a monitor that one of them covers.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "x11/monitors.h"

// A window that is shown, in the pixels of the window drawn in: its own
// rectangle (border included), and that of its frame, the top-level window
// the window manager keeps it in (the same when it has none).
struct CoverWindow {
    MonitorRect rect;
    MonitorRect frame;
    int fullscreen;   // the window manager marks it fullscreen
    bool operator==(const CoverWindow &) const = default;
};

// True when a window hides all of the area: its own rectangle holds it,
// or, marked fullscreen, its frame does (the window manager fills the
// monitor around a client smaller than it). Any other frame may have
// shaped or see-through decorations, so it does not count.
bool cover_hides(const MonitorRect &area, const std::vector<CoverWindow> &windows);
// True when every area is hidden; false for none.
bool cover_hides_all(const std::vector<MonitorRect> &areas,
                     const std::vector<CoverWindow> &windows);

// What a _NET_WM_STATE list says: fullscreen, and hidden (minimised, or
// otherwise not shown though mapped).
struct CoverState {
    int fullscreen;
    int hidden;
};
// The atoms as they come on the wire, 32 bits each.
CoverState cover_state_read(const uint32_t *atoms, size_t count, Atom fullscreen, Atom hidden);

// One window of the stacking list, as last read.
struct CoverClient {
    Window id;
    int stale;       // to be read again
    // Its changes are selected: it was a window when last read. An id that
    // was none (not yet, or no longer) is selected and read again whenever
    // the list or another of the root's properties changes, since a new
    // window may have taken it since.
    int followed;
    int shown;       // viewable, drawn (InputOutput) and not hidden
    CoverWindow rect;
};

// The window manager's side of a root. Other clients' windows may be gone
// by the time the server reads a request on them: every request on them
// gets its error back, and none reaches the X error handler.
struct CoverWatch {
    int active;
    Window root;     // the screen's real root, which holds the list
    Window window;   // the window drawn in: that root or a virtual root
    // The window drawn in and its parents up to the root: never a cover.
    std::vector<Window> ours;
    Atom supported, stacking, state, fullscreen, hidden, desktop;
    int list_stale;   // the list, or the manager's support for it, may have changed
    int any_stale;
    std::vector<CoverClient> clients;
    std::vector<CoverWindow> shown;   // the result: the windows shown now
};

// No more listed windows are followed than this; a list longer than any
// desktop keeps its first ones.
constexpr unsigned long COVER_CLIENTS_MAX = 1024;

// Starts following the windows over `window` (a root or a virtual root):
// the root's properties now, the listed windows' once read.
void cover_watch_start(Display *dpy, Window window, CoverWatch *watch);
// True for an event of the watch's own, which nothing else needs; notes
// what it says needs reading again.
bool cover_event(CoverWatch *watch, const XEvent *event);
// Reads again what changed (in one round trip); true when the windows
// shown changed.
bool cover_update(Display *dpy, CoverWatch *watch);
