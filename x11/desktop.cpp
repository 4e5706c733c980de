// The desktop window under a compositing manager, and the manager's
// selection followed through XFixes.
#include "x11/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/settings.h"
#include "x11/windows.h"

bool desktop_watch_start(Display *dpy, Window root, DesktopWatch *watch)
{
    *watch = DesktopWatch{};
    watch->root = root;
    int error_base = 0;
    if (!XFixesQueryExtension(dpy, &watch->fixes_event, &error_base))
        return false;
    int major = 0, minor = 0;
    if (!XFixesQueryVersion(dpy, &major, &minor) || major < 1)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, root, &attributes))
        return false;
    char name[32];
    snprintf(name, sizeof name, "_NET_WM_CM_S%d", XScreenNumberOfScreen(attributes.screen));
    watch->selection = XInternAtom(dpy, name, False);
    // A manager that ends in any way (released, its window destroyed, its
    // connection closed or broken) tells as one that starts.
    XFixesSelectSelectionInput(dpy, root, watch->selection,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    watch->active = 1;
    return true;
}

bool desktop_managed(Display *dpy, const DesktopWatch *watch)
{
    return watch->active && XGetSelectionOwner(dpy, watch->selection) != None;
}

static void atoms_set(Display *dpy, Window window, const char *property,
                      const char *const *names, int count)
{
    Atom atoms[8];
    for (int i = 0; i < count && i < 8; i++)
        atoms[i] = XInternAtom(dpy, names[i], False);
    XChangeProperty(dpy, window, XInternAtom(dpy, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(atoms), count);
}

// The background setting's colour, black when it names none: a bad one
// was said already, when the root was cleared to it.
static unsigned long background_pixel(Display *dpy, const XWindowAttributes &root)
{
    unsigned long pixel = BlackPixelOfScreen(root.screen);
    char *text = resource_string(dpy, "background", "Background");
    if (text) {
        std::string name = text;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        XColor color;
        if (XParseColor(dpy, root.colormap, name.c_str(), &color) &&
            XAllocColor(dpy, root.colormap, &color))
            pixel = color.pixel;
    }
    free(text);
    return pixel;
}

Window desktop_window_create(Display *dpy, DesktopWatch *watch)
{
    XWindowAttributes root;
    if (!XGetWindowAttributes(dpy, watch->root, &root))
        return None;
    if (!watch->background_read) {
        watch->background = background_pixel(dpy, root);
        watch->background_read = 1;
    }
    XSetWindowAttributes set = {};
    set.background_pixel = watch->background;
    set.border_pixel = 0;
    set.colormap = root.colormap;
    set.event_mask = StructureNotifyMask;
    Window window = XCreateWindow(dpy, watch->root, 0, 0, unsigned(root.width),
                                  unsigned(root.height), 0, root.depth, InputOutput, root.visual,
                                  CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &set);
    static const char *const type[] = {"_NET_WM_WINDOW_TYPE_DESKTOP"};
    atoms_set(dpy, window, "_NET_WM_WINDOW_TYPE", type, 1);
    static const char *const state[] = {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY",
                                        "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    atoms_set(dpy, window, "_NET_WM_STATE", state, 4);
    // On every desktop.
    long all = 0xFFFFFFFF;
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&all), 1);
    XClassHint hint = {const_cast<char *>("engine"), const_cast<char *>("Engine")};
    XSetClassHint(dpy, window, &hint);
    XStoreName(dpy, window, "engine");
    // No input region: clicks and the pointer go through to the root and
    // whatever draws the desktop's menus there.
    // Input shapes came with SHAPE 1.1; without them the window takes the
    // clicks, and the desktop's root menus are lost.
    int shape_event = 0, shape_error = 0, shape_major = 0, shape_minor = 0;
    if (XShapeQueryExtension(dpy, &shape_event, &shape_error) &&
        XShapeQueryVersion(dpy, &shape_major, &shape_minor) &&
        (shape_major > 1 || (shape_major == 1 && shape_minor >= 1)))
        XShapeCombineRectangles(dpy, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // Without a window manager nobody reads the hints: we keep it at the
    // bottom ourselves, from the root's stacking changes. With one, it does,
    // and we leave the stacking to it.
    watch->lowering = !window_manager_running(root.screen);
    if (watch->lowering)
        XSelectInput(dpy, watch->root, root.your_event_mask | SubstructureNotifyMask);
    XMapWindow(dpy, window);
    XLowerWindow(dpy, window);
    watch->window = window;
    return window;
}

static int server_held;

void desktop_server_hold(Display *dpy)
{
    if (server_held++ == 0)
        XGrabServer(dpy);
}

void desktop_server_release(Display *dpy)
{
    if (server_held > 0 && --server_held == 0) {
        XUngrabServer(dpy);
        XFlush(dpy);
    }
}

void desktop_window_destroy(Display *dpy, DesktopWatch *watch)
{
    if (watch->window == None)
        return;
    XDestroyWindow(dpy, watch->window);
    watch->window = None;
    if (watch->lowering) {
        XWindowAttributes root;
        if (XGetWindowAttributes(dpy, watch->root, &root))
            XSelectInput(dpy, watch->root, root.your_event_mask & ~SubstructureNotifyMask);
        watch->lowering = 0;
    }
}

// Whether another client's window is of the desktop type. Asked through
// xcb, so that a window already gone brings no error to the handler.
static bool window_is_desktop(Display *dpy, Window window)
{
    xcb_connection_t *connection = XGetXCBConnection(dpy);
    xcb_intern_atom_cookie_t atoms[2] = {
        xcb_intern_atom(connection, 0, 19, "_NET_WM_WINDOW_TYPE"),
        xcb_intern_atom(connection, 0, 27, "_NET_WM_WINDOW_TYPE_DESKTOP")};
    xcb_atom_t ids[2] = {XCB_NONE, XCB_NONE};
    for (int i = 0; i < 2; i++) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, atoms[i], nullptr);
        if (reply)
            ids[i] = reply->atom;
        free(reply);
    }
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, xcb_window_t(window), ids[0], XCB_ATOM_ATOM, 0, 16),
        &error);
    free(error);
    bool desktop = false;
    if (reply && reply->format == 32) {
        const uint32_t *values = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; i++)
            desktop = desktop || (ids[1] != XCB_NONE && values[i] == ids[1]);
    }
    free(reply);
    return desktop;
}

DesktopEvent desktop_event(Display *dpy, DesktopWatch *watch, const XEvent *event)
{
    if (!watch->active)
        return DESKTOP_OTHER;
    if (event->type == watch->fixes_event + XFixesSelectionNotify) {
        const XFixesSelectionNotifyEvent *notify =
            reinterpret_cast<const XFixesSelectionNotifyEvent *>(event);
        return notify->selection == watch->selection ? DESKTOP_MANAGER : DESKTOP_TAKEN;
    }
    if (watch->window != None && event->type == DestroyNotify &&
        event->xdestroywindow.event == watch->window &&
        event->xdestroywindow.window == watch->window) {
        watch->window = None;
        return DESKTOP_DESTROYED;
    }
    // The rest comes with the root's substructure, selected only while we
    // keep our window at the bottom ourselves.
    if (!watch->lowering || event->xany.window != watch->root)
        return DESKTOP_OTHER;
    // Only a change that leaves a window below ours is answered, and our
    // lowering leaves none. Another desktop window (a second run of ours,
    // a desktop's icons) that keeps itself at the bottom is left there, so
    // that no two clients go on lowering each other for ever. A window
    // newly mapped is always on top.
    bool below = false;
    Window other = None;
    switch (event->type) {
    case ConfigureNotify:
        // The root's own: its size, for the loop.
        if (event->xconfigure.window == watch->root)
            return DESKTOP_OTHER;
        if (event->xconfigure.window == watch->window) {
            below = event->xconfigure.above != None;
        } else {
            below = event->xconfigure.above == None;
            other = event->xconfigure.window;
        }
        break;
    case CirculateNotify:
        below = event->xcirculate.window != watch->window && event->xcirculate.place == PlaceOnBottom;
        other = event->xcirculate.window;
        break;
    case MapNotify:
    case UnmapNotify:
    case CreateNotify:
    case DestroyNotify:
    case ReparentNotify:
    case GravityNotify:
        return DESKTOP_TAKEN;
    default:
        return DESKTOP_OTHER;
    }
    if (below && watch->window != None && (other == None || !window_is_desktop(dpy, other)))
        XLowerWindow(dpy, watch->window);
    return DESKTOP_TAKEN;
}
