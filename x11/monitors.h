// The monitors of a root window: the rectangles RandR reports, made into
// the layout of pictures the frame loop draws, one engine each.
#pragma once

#include <X11/Xlib.h>

#include <vector>

// One monitor, in the pixels of the window drawn in (y down); name is the
// server's atom for it, kept to follow a monitor that moves or resizes.
struct MonitorRect {
    unsigned long name;
    int x, y, width, height;
    bool operator==(const MonitorRect &) const = default;
};

// No more pictures than the mode has screens for (ZORLMODE_SLOTS).
constexpr int MONITORS_MAX = 16;

// The server's list cut to a window of width x height: a monitor of zero
// size, or wholly outside the window, is skipped; one partly outside is cut
// to the window; a rectangle met again (a mirror) counts once, first name
// kept. At most MONITORS_MAX, in the server's order.
std::vector<MonitorRect> monitors_cut(const std::vector<MonitorRect> &server, int width,
                                      int height);
// The layout: the cut list, or, with fewer than two monitors in it, none:
// one picture over the window.
std::vector<MonitorRect> monitors_layout(const std::vector<MonitorRect> &server, int width,
                                         int height);

// For each monitor of next, the index of the one in previous whose picture
// it goes on with, or -1 for a new one: the same name first, else the same
// rectangle. Each monitor of previous goes on at most once.
std::vector<int> monitors_match(const std::vector<MonitorRect> &previous,
                                const std::vector<MonitorRect> &next);

// True when the rectangles cover the window exactly, without overlap, so
// that nothing outside them needs clearing.
bool monitors_cover(const std::vector<MonitorRect> &layout, int width, int height);

// The RandR side: whether the server has monitors (RandR 1.5), and the
// events that tell of a change.
struct MonitorsWatch {
    int available;
    int event_base;
    Window root;     // the screen's real root, which RandR reports on
    Window window;   // the window drawn in: that root or a virtual root
};

// Asks for the extension and selects its change notifications on the real
// root; without RandR 1.5, available stays 0 and nothing is selected.
void monitors_watch_start(Display *dpy, Window window, MonitorsWatch *watch);
// The layout for the window as the server has it now (empty without RandR),
// and the window's size it was cut to (0 x 0 when the window is not there).
std::vector<MonitorRect> monitors_read(Display *dpy, const MonitorsWatch *watch, int *width,
                                       int *height);
// The same, cut but without the layout's least of two: what a picture over
// the whole window shows.
std::vector<MonitorRect> monitors_read_cut(Display *dpy, const MonitorsWatch *watch, int *width,
                                           int *height);
// True for an event that may change the monitors and that nothing else
// needs: RandR's (bringing Xlib's idea of the screen's size up to date), or
// a ConfigureNotify of the real root under a virtual one.
bool monitors_event_is_change(const MonitorsWatch *watch, XEvent *event);
