// Window setup: where to draw. A window handed over by id (a screen-saver
// daemon embedding us), the root or virtual root, or one or two top-level
// shells of our own.
#include "x11/windows.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/geometry.h"
#include "common/quote.h"
#include "common/dismiss.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/startup.h"
#include "x11/colors.h"
#include "x11/startup.h"
#include "x11/visual.h"

int force_mono;

static Screen *vroot_cache_screen;
static Window vroot_cache_window;

// Set while the __SWM_VROOT search reads the root's children.
static int vroot_read_failed;

static int vroot_read_error(Display *, XErrorEvent *)
{
    vroot_read_failed = 1;
    return 0;
}

int window_id_parse(const char *text, Window *id)
{
    unsigned long n;
    if (!resource_id_parse(text, 16, &n) && !resource_id_parse(text, 10, &n))
        return 0;
    *id = n;
    return 1;
}

static int vroot_from_environment(Window *out)
{
    const char *text = getenv("VELLUMBRA_WINDOW");
    if (!text || !*text)
        return 0;
    return window_id_parse(text, out);
}

// The first child of the root that carries a __SWM_VROOT window.
static Window vroot_search(Screen *screen)
{
    Display *dpy = DisplayOfScreen(screen);
    Window root = RootWindowOfScreen(screen);
    Atom vroot_atom = XInternAtom(dpy, "__SWM_VROOT", False);

    Window found = root;
    Window root_return, parent_return, *children = nullptr;
    unsigned int nchildren = 0;
    if (!XQueryTree(dpy, root, &root_return, &parent_return, &children, &nchildren))
        return root;

    // NOTE: a child listed above may be gone by the time we read it; that is
    // no reason to end the program, so errors are trapped for the search.
    XSync(dpy, False);
    XErrorHandler previous = XSetErrorHandler(vroot_read_error);
    for (unsigned int i = 0; i < nchildren; i++) {
        Atom type;
        int format;
        unsigned long nitems, after;
        unsigned char *data = nullptr;
        vroot_read_failed = 0;
        int status = XGetWindowProperty(dpy, children[i], vroot_atom, 0, 1, False, XA_WINDOW, &type,
                                        &format, &nitems, &after, &data);
        int usable = status == Success && !vroot_read_failed && data && format == 32 && nitems >= 1;
        if (usable)
            found = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        if (usable)
            break;
    }
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (children)
        XFree(children);
    return found;
}

// Set while a virtual root is looked at.
static int vroot_check_failed;

static int vroot_check_error(Display *, XErrorEvent *)
{
    vroot_check_failed = 1;
    return 0;
}

int window_exists(Display *dpy, Window window)
{
    if (window == None)
        return 0;
    // NOTE: the id comes from another client or the environment; one that
    // names no window must not be an X error, which would end the program.
    XSync(dpy, False);
    XErrorHandler previous = XSetErrorHandler(vroot_check_error);
    vroot_check_failed = 0;
    XWindowAttributes attributes;
    Status status = XGetWindowAttributes(dpy, window, &attributes);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return status && !vroot_check_failed;
}

Window virtual_root_window(Screen *screen)
{
    if (screen == vroot_cache_screen)
        return vroot_cache_window;
    Window root = RootWindowOfScreen(screen);
    Window window;
    if (!vroot_from_environment(&window))
        window = vroot_search(screen);
    if (window != root && !window_exists(DisplayOfScreen(screen), window)) {
        report("virtual root 0x%lx is not a window; using the root\n", window);
        window = root;
    }
    vroot_cache_screen = screen;
    vroot_cache_window = window;
    return window;
}

// NOTE: the title is UTF-8, which the toolkit stores in WM_NAME byte for
// byte, as if it were Latin-1 text. WM_NAME and WM_ICON_NAME get it as
// Xutf8SetWMProperties converts it, a STRING where Latin-1 holds it and
// COMPOUND_TEXT otherwise, whatever the locale; _NET_WM_NAME and
// _NET_WM_ICON_NAME get the text itself.
static void window_title_set(Display *dpy, Window window, const char *title)
{
    XTextProperty text;
    char *list[1] = {const_cast<char *>(title)};
    if (Xutf8TextListToTextProperty(dpy, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(dpy, window, &text);
        XSetWMIconName(dpy, window, &text);
        XFree(text.value);
    }
    static const char *const names[] = {"UTF8_STRING", "_NET_WM_NAME", "_NET_WM_ICON_NAME"};
    Atom atoms[3] = {None, None, None};
    XInternAtoms(dpy, const_cast<char **>(names), 3, False, atoms);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(title);
    int length = int(strlen(title));
    XChangeProperty(dpy, window, atoms[1], atoms[0], 8, PropModeReplace, bytes, length);
    XChangeProperty(dpy, window, atoms[2], atoms[0], 8, PropModeReplace, bytes, length);
}

void show_shell_window(Display *dpy, Widget shell, const char *title)
{
    long pid = long(getpid());
    XtPopup(shell, XtGrabNone);
    XtVaSetValues(shell, XtNtitle, title, nullptr);

    Window window = XtWindow(shell);
    window_title_set(dpy, window, title);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, window, &attributes);
    XSelectInput(dpy, window,
                 attributes.your_event_mask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask);

    XChangeProperty(dpy, window, wm_protocols_atom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&wm_delete_window_atom), 1);
    XChangeProperty(dpy, window, net_wm_pid_atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
}

// The offsets of a geometry, the y one moved `away` from its edge (down from
// the top, up from the bottom); a negative offset counts from the right or
// bottom edge, and -0 is one.
static void geometry_offsets_append(int mask, int x, int y, int away, std::string *text)
{
    char part[40];
    if (mask & XValue) {
        snprintf(part, sizeof part, "%c%d", (mask & XNegative) ? '-' : '+',
                 (mask & XNegative) ? -x : x);
        *text += part;
    }
    if (mask & YValue) {
        long moved = long((mask & YNegative) ? -y : y) + away;
        snprintf(part, sizeof part, "%c%ld", (mask & YNegative) ? '-' : '+', moved);
        *text += part;
    }
}

int geometry_size_replaced(const char *text, unsigned default_width, unsigned default_height,
                           std::string *fixed)
{
    GeometrySizes sizes;
    geometry_sizes_read(text, int(default_width), int(default_height), &sizes);
    int beyond = sizes.width_kind == GEOMETRY_SIZE_BEYOND || sizes.height_kind == GEOMETRY_SIZE_BEYOND;
    int zero = sizes.width_kind == GEOMETRY_SIZE_ZERO || sizes.height_kind == GEOMETRY_SIZE_ZERO;
    if (!beyond && !zero)
        return 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    int mask = XParseGeometry(text, &x, &y, &width, &height);
    char part[40];
    fixed->clear();
    if (sizes.width_kind != GEOMETRY_SIZE_ABSENT) {
        snprintf(part, sizeof part, "%d", sizes.width);
        *fixed += part;
    }
    if (sizes.height_kind != GEOMETRY_SIZE_ABSENT) {
        snprintf(part, sizeof part, "x%d", sizes.height);
        *fixed += part;
    }
    geometry_offsets_append(mask, x, y, 0, fixed);
    return beyond ? GEOMETRY_SIZE_BEYOND : GEOMETRY_SIZE_ZERO;
}

// The geometry the shells are made with, or null when none is set. It is
// read here rather than left to the toolkit, which read its own before the
// configuration file went in. NOTE: the toolkit ends the program, with a
// message of its own, on a shell of zero width or height.
static const char *shell_geometry(Display *dpy)
{
    static int looked;
    static std::string kept;
    static int have;
    if (!looked) {
        looked = 1;
        char *text = resource_string(dpy, "geometry", "Geometry");
        std::string fixed;
        int replaced =
            geometry_size_replaced(text, HARNESS_DEFAULT_WIDTH, HARNESS_DEFAULT_HEIGHT, &fixed);
        if (replaced) {
            if (replaced == GEOMETRY_SIZE_BEYOND)
                report("geometry %s has a width or height out of range; using %s\n",
                       quote_text(text).c_str(), fixed.c_str());
            else
                report("geometry %s has a zero width or height; using %s\n",
                       quote_text(text).c_str(), fixed.c_str());
            kept = fixed;
            have = 1;
        } else if (text) {
            kept = text;
            have = 1;
        }
        free(text);
    }
    return have ? kept.c_str() : nullptr;
}

// The second window of a pair, where the geometry places the first: just
// below it (above it when the first is placed from the bottom edge), of the
// first's size, so that neither covers the other. Without a place in the
// geometry, null: the second goes to its own place.
static int pair_geometry(const char *geometry, int width, int height, int border,
                         std::string *text)
{
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    int mask = geometry ? XParseGeometry(geometry, &x, &y, &w, &h) : 0;
    if (!(mask & YValue))
        return 0;
    char size[40];
    snprintf(size, sizeof size, "%dx%d", width, height);
    *text = size;
    geometry_offsets_append(mask, x, y, height + 2 * border, text);
    return 1;
}

static Widget shell_create(Screen *screen, Widget existing, int width, int height,
                           const char *geometry)
{
    Display *dpy = DisplayOfScreen(screen);
    Visual *visual = choose_visual(screen);
    // A geometry that gives a place alone keeps the default size.
    if (width == 0)
        width = HARNESS_DEFAULT_WIDTH;
    if (height == 0)
        height = HARNESS_DEFAULT_HEIGHT;

    if (existing && visual == DefaultVisualOfScreen(screen)) {
        XtVaSetValues(existing, XtNmappedWhenManaged, False, XtNwidth, Dimension(width), XtNheight,
                      Dimension(height), XtNinput, True, nullptr);
        if (geometry)
            XtVaSetValues(existing, XtNgeometry, geometry, nullptr);
        XtRealizeWidget(existing);
        if (resource_bool(dpy, "installColormap", "InstallColormap")) {
            Colormap cmap = XCreateColormap(dpy, XtWindow(existing), DefaultVisualOfScreen(screen),
                                            AllocNone);
            XSetWindowColormap(dpy, XtWindow(existing), cmap);
        }
        return existing;
    }

    Colormap cmap = XCreateColormap(dpy, virtual_root_window(screen), visual, AllocNone);
    Pixel background = resource_pixel(dpy, cmap, "background", "Background");
    Pixel border = resource_pixel(dpy, cmap, "borderColor", "Foreground");

    Arg args[14];
    Cardinal n = 0;
    XtSetArg(args[n], XtNscreen, screen), n++;
    XtSetArg(args[n], XtNmappedWhenManaged, False), n++;
    XtSetArg(args[n], XtNvisual, visual), n++;
    XtSetArg(args[n], XtNdepth, visual_depth(screen, visual)), n++;
    XtSetArg(args[n], XtNwidth, Dimension(width)), n++;
    XtSetArg(args[n], XtNheight, Dimension(height)), n++;
    XtSetArg(args[n], XtNcolormap, cmap), n++;
    XtSetArg(args[n], XtNbackground, background), n++;
    XtSetArg(args[n], XtNborderColor, border), n++;
    XtSetArg(args[n], XtNinput, True), n++;
    if (geometry)
        XtSetArg(args[n], XtNgeometry, geometry), n++;
    if (!existing) {
        XtSetArg(args[n], XtNx, Position(0)), n++;
        XtSetArg(args[n], XtNy, Position(550)), n++;
    }
    Widget shell =
        XtAppCreateShell(program_name, program_class, applicationShellWidgetClass, dpy, args, n);
    XtRealizeWidget(shell);
    return shell;
}

Widget create_shell_window(Screen *screen, Widget existing, int width, int height)
{
    return shell_create(screen, existing, width, height, shell_geometry(DisplayOfScreen(screen)));
}

void check_window_visual(Screen *screen, Window window, Visual *visual, Colormap cmap,
                         int given_by_id)
{
    Display *dpy = DisplayOfScreen(screen);
    char *text = resource_string(dpy, "visualID", "VisualID");
    Visual *chosen = choose_visual(screen);

    char window_desc[100];
    char forcing_option[100];
    if (window == virtual_root_window(screen))
        snprintf(window_desc, sizeof window_desc, "root window");
    else
        snprintf(window_desc, sizeof window_desc, "window 0x%lx", window);
    if (given_by_id)
        snprintf(forcing_option, sizeof forcing_option, "--window-id 0x%lx", window);
    else
        snprintf(forcing_option, sizeof forcing_option, "--root");

    if (text && *text) {
        std::string name(text);
        for (char &c : name)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (name != "default" && name != "best" && chosen != visual) {
            report("ignoring `-visual %s' because of `%s'.\n", quote_text(name).c_str(),
                   forcing_option);
            report("using %s's visual 0x%lx.\n", window_desc, XVisualIDFromVisual(visual));
        }
    }
    free(text);

    if (visual == DefaultVisualOfScreen(screen) && visual_cells_writable(screen, visual) &&
        resource_bool(dpy, "installColormap", "InstallColormap")) {
        report("ignoring `-install' because of `%s'.\n", forcing_option);
        report("using %s's colormap 0x%lx.\n", window_desc, cmap);
    }

    if (harness_table.visual_check && !harness_table.visual_check(screen, window_desc, visual))
        exit(1);
}

Bool is_map_notify_for(Display *, XEvent *event, XPointer window)
{
    return event->type == MapNotify && event->xmap.event == Window(window);
}

static void window_background_clear(Display *dpy, Window window, Colormap cmap)
{
    XSetWindowBackground(dpy, window, resource_pixel(dpy, cmap, "background", "Background"));
    XClearWindow(dpy, window);
}

// The id "windowID" names, or 0 for none.
static Window given_window_id(Display *dpy)
{
    char *text = resource_string(dpy, "windowID", "WindowID");
    if (!text || !*text) {
        free(text);
        return 0;
    }
    // Window ids are 29-bit. A number beyond int, or below 0, is refused
    // with the integer message, so no other number is ever wrapped or cut
    // to some other client's window.
    int value = 0;
    if (!resource_int_parse(text, &value) || value < 0) {
        report("%s must be an integer, not %s.\n", "windowID", quote_text(text).c_str());
        value = 0;
    }
    free(text);
    return Window(unsigned(value));
}

// An InputOnly window has no pixels, colormap nor background: nothing can
// be drawn in it, and the first request for its colours would be an X
// error. The run ends as for other windows it cannot use.
static void window_drawable_check(const XWindowAttributes &attributes, const char *what,
                                  Window window)
{
    if (attributes.c_class != InputOnly)
        return;
    report("%s 0x%lx is InputOnly; it can't be drawn in\n", what, window);
    exit(1);
}

static void setup_given_window(Display *dpy, Widget toplevel, Window window, int dont_clear,
                               X11Windows *out)
{
    XtDestroyWidget(toplevel);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, window, &attributes);
    window_drawable_check(attributes, "window", window);
    check_window_visual(attributes.screen, window, attributes.visual, attributes.colormap, 1);

    long mask = attributes.your_event_mask | StructureNotifyMask | KeyPressMask;
    // Only one client may select button presses on a window: take them only
    // when no one else has.
    if (!(attributes.all_event_masks & (ButtonPressMask | ButtonReleaseMask)))
        mask |= ButtonPressMask | ButtonReleaseMask;
    XSelectInput(dpy, window, mask);

    if (!dont_clear)
        window_background_clear(dpy, window, attributes.colormap);
    out->window1 = window;
}

static void setup_root_window(Display *dpy, Widget toplevel, int dont_clear, X11Windows *out)
{
    Window window = virtual_root_window(XtScreen(toplevel));
    XtDestroyWidget(toplevel);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, window, &attributes);
    window_drawable_check(attributes, "virtual root", window);
    XSelectInput(dpy, window, attributes.your_event_mask | StructureNotifyMask);
    check_window_visual(attributes.screen, window, attributes.visual, attributes.colormap, 0);
    if (!dont_clear)
        window_background_clear(dpy, window, attributes.colormap);
    out->window1 = window;
}

int window_manager_running(Screen *screen)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(DisplayOfScreen(screen), RootWindowOfScreen(screen), &attributes))
        return 0;
    return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

// -fullscreen, before the shell is mapped: a window manager finds the state
// in the window's _NET_WM_STATE when it manages the window. Without one,
// nobody would act on it: the window takes the screen's size at its corner.
static void shell_fullscreen_prepare(Display *dpy, Widget shell)
{
    Screen *screen = XtScreen(shell);
    if (window_manager_running(screen)) {
        Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
        Atom fullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(dpy, XtWindow(shell), state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&fullscreen), 1);
    } else {
        XtVaSetValues(shell, XtNx, Position(0), XtNy, Position(0), XtNwidth,
                      Dimension(WidthOfScreen(screen)), XtNheight,
                      Dimension(HeightOfScreen(screen)), XtNborderWidth, Dimension(0), nullptr);
    }
}

// An empty cursor: a picture meant to be watched, or ended by any motion,
// has no pointer over it. Only on windows of our own.
static void pointer_hide(Display *dpy, Window window)
{
    static Cursor empty = None;
    if (empty == None) {
        static const char bits[1] = {0};
        Pixmap blank = XCreateBitmapFromData(dpy, window, bits, 1, 1);
        XColor black = {};
        empty = XCreatePixmapCursor(dpy, blank, blank, &black, &black, 0, 0);
        XFreePixmap(dpy, blank);
    }
    XDefineCursor(dpy, window, empty);
}

static void setup_new_windows(Display *dpy, Widget toplevel, int dont_clear, X11Windows *out)
{
    int fullscreen = resource_bool(dpy, "fullscreen", "Fullscreen");
    Dimension width = 0, height = 0;
    XtVaGetValues(toplevel, XtNwidth, &width, XtNheight, &height, nullptr);
    Widget shell = create_shell_window(XtScreen(toplevel), toplevel, width, height);
    if (shell != toplevel)
        XtDestroyWidget(toplevel);
    if (fullscreen)
        shell_fullscreen_prepare(dpy, shell);
    show_shell_window(dpy, shell, title_text);
    out->shell = shell;
    out->window1 = XtWindow(shell);

    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, out->window1, &attributes);

    if (resource_bool(dpy, "pair", "Boolean")) {
        std::string below;
        const char *geometry = shell_geometry(dpy);
        if (pair_geometry(geometry, attributes.width, attributes.height, attributes.border_width,
                          &below))
            geometry = below.c_str();
        Widget second = shell_create(attributes.screen, nullptr, attributes.width,
                                     attributes.height, geometry);
        if (fullscreen)
            shell_fullscreen_prepare(dpy, second);
        show_shell_window(dpy, second, title_text);
        out->shell2 = second;
        out->window2 = XtWindow(second);
    }

    if (fullscreen || dismiss_setting(dpy)) {
        pointer_hide(dpy, out->window1);
        if (out->window2)
            pointer_hide(dpy, out->window2);
    }

    if (!dont_clear) {
        Pixel background = resource_pixel(dpy, attributes.colormap, "background", "Background");
        XSetWindowBackground(dpy, out->window1, background);
        XClearWindow(dpy, out->window1);
        if (out->window2) {
            XSetWindowBackground(dpy, out->window2, background);
            XClearWindow(dpy, out->window2);
        }
    }

    // Drawing into a window not yet mapped would be lost.
    XEvent event;
    XIfEvent(dpy, &event, is_map_notify_for, XPointer(out->window1));
}

void x11_windows_setup(Display *dpy, Widget toplevel, X11Windows *out)
{
    out->window1 = 0;
    out->window2 = 0;
    out->shell = nullptr;
    out->shell2 = nullptr;

    int dont_clear = resource_bool(dpy, "dontClearRoot", "Boolean");
    force_mono = resource_bool(dpy, "mono", "Boolean") ||
                 DefaultVisualOfScreen(DefaultScreenOfDisplay(dpy))->map_entries <= 2;
    int root = resource_bool(dpy, "root", "Boolean");

    Window given = given_window_id(dpy);
    if (given)
        setup_given_window(dpy, toplevel, given, dont_clear, out);
    else if (root)
        setup_root_window(dpy, toplevel, dont_clear, out);
    else
        setup_new_windows(dpy, toplevel, dont_clear, out);
}
