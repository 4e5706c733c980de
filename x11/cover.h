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
// the window manager keeps it in, or the one its _NET_FRAME_EXTENTS give
// (the same when it has none).
struct CoverWindow {
    MonitorRect rect;
    MonitorRect frame;
    int fullscreen;   // the window manager marks it fullscreen
    int maximized;    // or maximized both ways
    bool operator==(const CoverWindow &) const = default;
};

// True when a window hides all of the area: its own rectangle holds it,
// or, marked fullscreen or maximized, its frame does (the window manager
// fills the monitor around a client smaller than it, with its title bar
// and borders). Any other frame may have shaped or see-through
// decorations, so it does not count.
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
// Whether the list marks the window maximized both ways.
int cover_maximized_read(const uint32_t *atoms, size_t count, Atom vertical, Atom horizontal);

// The largest side of a frame taken from _NET_FRAME_EXTENTS; more is no
// frame any window manager draws.
constexpr uint32_t COVER_EXTENT_MAX = 4096;
// The frame _NET_FRAME_EXTENTS gives around the window's rectangle: the
// property's type, format and values as they came (left, right, top,
// bottom). False, with *frame left alone, unless it is four CARDINALs of
// 32 bits, each at most COVER_EXTENT_MAX.
bool cover_extents_frame(Atom type, int format, const uint32_t *values, size_t count,
                         const MonitorRect &rect, MonitorRect *frame);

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
    int desktop;     // of the desktop type (a desktop's icons, say)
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
    // Our own desktop window, drawn in instead of the root: listed windows
    // below it hide nothing of it.
    Window own_desktop;
    Atom supported, stacking, state, fullscreen, hidden, desktop;
    Atom maximized_vert, maximized_horz, frame_extents, window_type, type_desktop;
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
// Sets our own desktop window (None for none); the list is read again.
void cover_own_desktop(CoverWatch *watch, Window window);
// Whether a _NET_WM_WINDOW_TYPE list (32-bit atoms) names the desktop type.
int cover_type_desktop(const uint32_t *atoms, size_t count, Atom desktop);
// True for an event of the watch's own, which nothing else needs; notes
// what it says needs reading again.
bool cover_event(CoverWatch *watch, const XEvent *event);
// Reads again what changed (in one round trip); true when the windows
// shown changed.
bool cover_update(Display *dpy, CoverWatch *watch);
