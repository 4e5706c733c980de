/*
 * Finds another program's windows by process id, then reads their properties and pixels or asks
 * them to close or unmap. wait_for_windows_of_pid polls the window tree through collect, which
 * reads process ids with window_property_longs. Xlib has one error handler for the whole process:
 * grab_window replaces it and puts the old one back, while x_errors_ignore leaves its own in
 * place.
 */
#include "support/xclient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <ctime>

std::vector<unsigned long> window_property_longs(Display *dpy, Window window, const char *name)
{
    std::vector<unsigned long> values;
    Atom atom = XInternAtom(dpy, name, False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so at most 1024 items return; an absent property also gives
    // Success, but with format 0.
    if (XGetWindowProperty(dpy, window, atom, 0, 1024, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        if (format == 32) {
            // Xlib delivers format 32 items as C longs, even where a long has 64 bits.
            auto *longs = reinterpret_cast<unsigned long *>(data);
            values.assign(longs, longs + n);
        }
        XFree(data);
    }
    return values;
}

void send_close_request(Display *dpy, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    // An empty event mask sends the event to the client that created the window, whatever it has
    // selected.
    XSendEvent(dpy, window, False, 0, &event);
    XSync(dpy, False);
}

std::string window_property_text(Display *dpy, Window window, const char *name)
{
    std::string text;
    Atom atom = XInternAtom(dpy, name, False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, window, atom, 0, 4096, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        if (format == 8)
            text.assign(reinterpret_cast<char *>(data), n);
        XFree(data);
    }
    return text;
}

// Checks the children of w and, below those that don't match, one level more, since a window
// manager may have put the program's window inside a frame. A matching window is not searched
// further.
static void collect(Display *dpy, Window w, pid_t pid, int level, std::vector<Window> *found)
{
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; i++) {
        auto pids = window_property_longs(dpy, children[i], "_NET_WM_PID");
        XWindowAttributes wa;
        if (!pids.empty() && pids[0] == static_cast<unsigned long>(pid) &&
            XGetWindowAttributes(dpy, children[i], &wa) && wa.map_state == IsViewable)
            found->push_back(children[i]);
        else if (level < 1)
            collect(dpy, children[i], pid, level + 1, found);
    }
    if (children)
        XFree(children);
}

std::vector<Window> wait_for_windows_of_pid(Display *dpy, pid_t pid, size_t count, double timeout)
{
    std::vector<Window> found;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        found.clear();
        collect(dpy, DefaultRootWindow(dpy), pid, 0, &found);
        if (found.size() >= count)
            return found;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative: from 1.9 s to 3.1 s gives 2 - 0.8 = 1.2. On
        // timeout the last pass is returned, even if short of count.
        if (now.tv_sec - start.tv_sec + (now.tv_nsec - start.tv_nsec) * 1e-9 > timeout)
            return found;
        usleep(20000);
    }
}

static int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

bool grab_window(Display *dpy, Window window, Pixels *out)
{
    XWindowAttributes wa;
    auto old = XSetErrorHandler(ignore_errors);
    bool ok = false;
    if (XGetWindowAttributes(dpy, window, &wa)) {
        // NOTE: XGetImage of a window fails when any part of it lies off the
        // screen (a 1-pixel border at 0,0 is enough), so read the visible part.
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(dpy, window, wa.root, 0, 0, &rx, &ry, &child);
        int sw = WidthOfScreen(wa.screen), sh = HeightOfScreen(wa.screen);
        // At x 1200 a window 200 wide on a 1280 screen is cut to 80 columns; one wholly past the
        // edge ends at zero or less and is not read.
        if (rx + wa.width > sw)
            wa.width = sw - rx;
        if (ry + wa.height > sh)
            wa.height = sh - ry;
        XImage *img = wa.width > 0 && wa.height > 0
                          ? XGetImage(dpy, window, 0, 0, wa.width, wa.height, AllPlanes, ZPixmap)
                          : nullptr;
        if (img) {
            out->width = wa.width;
            out->height = wa.height;
            out->rgb.resize(size_t(wa.width) * wa.height);
            for (int y = 0; y < wa.height; y++)
                for (int x = 0; x < wa.width; x++) {
                    unsigned long p = XGetPixel(img, x, y);
                    // Scales a channel of any width to 0..255: red mask 0xf800 gives shift 11 and
                    // mask 31, so a raw 16 becomes 16 * 255 / 31 = 131. A zero mask must return
                    // early, as the loop waits for a set bit.
                    auto channel = [p](unsigned long mask) -> uint32_t {
                        if (!mask)
                            return 0;
                        int shift = 0;
                        while (!(mask & 1)) {
                            mask >>= 1;
                            shift++;
                        }
                        return uint32_t(((p >> shift) & mask) * 255 / mask);
                    };
                    out->rgb[size_t(y) * wa.width + x] = channel(img->red_mask) << 16 |
                                                         channel(img->green_mask) << 8 |
                                                         channel(img->blue_mask);
                }
            XDestroyImage(img);
            ok = true;
        }
    }
    // Errors arrive asynchronously, so pending ones must be drained before the caller's handler is
    // back.
    XSync(dpy, False);
    XSetErrorHandler(old);
    return ok;
}

static int ignore_x_errors(Display *, XErrorEvent *)
{
    return 0;
}

void x_errors_ignore(void)
{
    XSetErrorHandler(ignore_x_errors);
}

void window_unmap(Display *dpy, Window window)
{
    XUnmapWindow(dpy, window);
    XSync(dpy, False);
}

TolerantClient::TolerantClient() : dpy(XOpenDisplay(nullptr))
{
    x_errors_ignore();
}

TolerantClient::~TolerantClient()
{
    if (dpy)
        XCloseDisplay(dpy);
}
