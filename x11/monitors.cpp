// The monitors of a root window. The layout is built afresh from the
// server's list every time it changes; monitors_match tells the frame loop
// which pictures go on, so an engine survives its monitor being moved.
#include "x11/monitors.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

static bool rect_same(const MonitorRect &a, const MonitorRect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::vector<MonitorRect> monitors_cut(const std::vector<MonitorRect> &server, int width,
                                      int height)
{
    std::vector<MonitorRect> layout;
    for (const MonitorRect &m : server) {
        if (m.width <= 0 || m.height <= 0)
            continue;
        // In long: a server's 16-bit position plus its size never overflows.
        long left = std::max(0L, long(m.x));
        long top = std::max(0L, long(m.y));
        long right = std::min(long(width), long(m.x) + m.width);
        long bottom = std::min(long(height), long(m.y) + m.height);
        if (right <= left || bottom <= top)
            continue;
        MonitorRect cut = {m.name, int(left), int(top), int(right - left), int(bottom - top)};
        bool seen = false;
        for (const MonitorRect &kept : layout)
            seen = seen || rect_same(kept, cut);
        if (!seen && layout.size() < size_t(MONITORS_MAX))
            layout.push_back(cut);
    }
    return layout;
}

std::vector<MonitorRect> monitors_layout(const std::vector<MonitorRect> &server, int width,
                                         int height)
{
    std::vector<MonitorRect> layout = monitors_cut(server, width, height);
    if (layout.size() < 2)
        layout.clear();
    return layout;
}

std::vector<int> monitors_match(const std::vector<MonitorRect> &previous,
                                const std::vector<MonitorRect> &next)
{
    std::vector<int> match(next.size(), -1);
    std::vector<bool> taken(previous.size(), false);
    for (size_t n = 0; n < next.size(); n++)
        for (size_t p = 0; p < previous.size() && match[n] < 0; p++)
            if (!taken[p] && previous[p].name == next[n].name) {
                match[n] = int(p);
                taken[p] = true;
            }
    for (size_t n = 0; n < next.size(); n++)
        for (size_t p = 0; p < previous.size() && match[n] < 0; p++)
            if (!taken[p] && rect_same(previous[p], next[n])) {
                match[n] = int(p);
                taken[p] = true;
            }
    return match;
}

bool monitors_cover(const std::vector<MonitorRect> &layout, int width, int height)
{
    long long area = 0;
    for (size_t i = 0; i < layout.size(); i++) {
        const MonitorRect &a = layout[i];
        area += (long long)a.width * a.height;
        for (size_t j = i + 1; j < layout.size(); j++) {
            const MonitorRect &b = layout[j];
            if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                b.y < a.y + a.height)
                return false;
        }
    }
    // Each rectangle lies within the window, so without overlap the areas
    // add up to the window's only when nothing is left out.
    return area == (long long)width * height;
}

void monitors_watch_start(Display *dpy, Window window, MonitorsWatch *watch)
{
    *watch = MonitorsWatch{};
    watch->window = window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes))
        return;
    watch->root = attributes.root;
    int error_base = 0;
    if (!XRRQueryExtension(dpy, &watch->event_base, &error_base))
        return;
    int major = 0, minor = 0;
    if (!XRRQueryVersion(dpy, &major, &minor) || major < 1 || (major == 1 && minor < 5))
        return;
    watch->available = 1;
    // NOTE: a server that changes only its monitors (an Xvfb told so by a
    // client) sends a ConfigureNotify of the root, not one of these; the
    // loop watches the root's structure as well.
    XRRSelectInput(dpy, watch->root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                       RRResourceChangeNotifyMask);
    // Drawing on a virtual root, the real one's structure is ours to watch.
    if (watch->root != window) {
        XWindowAttributes root_attributes;
        if (XGetWindowAttributes(dpy, watch->root, &root_attributes))
            XSelectInput(dpy, watch->root, root_attributes.your_event_mask | StructureNotifyMask);
    }
}

std::vector<MonitorRect> monitors_read(Display *dpy, const MonitorsWatch *watch, int *width,
                                       int *height)
{
    std::vector<MonitorRect> layout = monitors_read_cut(dpy, watch, width, height);
    if (layout.size() < 2)
        layout.clear();
    return layout;
}

std::vector<MonitorRect> monitors_read_cut(Display *dpy, const MonitorsWatch *watch,
                                           int *width_out, int *height_out)
{
    *width_out = *height_out = 0;
    if (!watch->available)
        return {};
    Window root_back;
    int x, y;
    unsigned int width, height, border, depth;
    if (!XGetGeometry(dpy, watch->window, &root_back, &x, &y, &width, &height, &border, &depth))
        return {};
    *width_out = int(width);
    *height_out = int(height);
    // A virtual root may sit anywhere on the real one.
    int origin_x = 0, origin_y = 0;
    if (watch->window != watch->root) {
        Window child;
        XTranslateCoordinates(dpy, watch->window, watch->root, 0, 0, &origin_x, &origin_y, &child);
    }

    int count = 0;
    XRRMonitorInfo *info = XRRGetMonitors(dpy, watch->root, True, &count);
    std::vector<MonitorRect> server;
    for (int i = 0; info && i < count; i++)
        server.push_back({info[i].name, info[i].x - origin_x, info[i].y - origin_y,
                          info[i].width, info[i].height});
    if (info)
        XRRFreeMonitors(info);
    return monitors_cut(server, int(width), int(height));
}

bool monitors_event_is_change(const MonitorsWatch *watch, XEvent *event)
{
    if (!watch->available)
        return false;
    // The window drawn in goes on to its own resize as well; a virtual
    // root's real root is only ours to watch.
    if (event->type == ConfigureNotify && event->xconfigure.window == watch->root &&
        watch->root != watch->window)
        return true;
    if (event->type == watch->event_base + RRScreenChangeNotify) {
        XRRUpdateConfiguration(event);
        return true;
    }
    return event->type == watch->event_base + RRNotify;
}
