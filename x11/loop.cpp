// The frame loop: draw a frame, spend the delay it asks for in short sleeps
// while serving X events, repeat until a quit key, a close request or the
// end of a window drawn in.
#include "x11/loop.h"

#include <X11/Xutil.h>
#include <errno.h>
#include <malloc.h>
#include <poll.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "adapter/random.h"
#include "adapter/zorlmode.h"
#include "common/config_file.h"
#include "common/dismiss.h"
#include "common/keys.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/frame_loop.h"
#include "common/signals.h"
#include "meter/meter.h"
#include "x11/client_message.h"
#include "x11/platform.h"
#include "x11/startup.h"
#include "x11/cover.h"
#include "x11/desktop.h"
#include "x11/display_power.h"
#include "x11/egl_window.h"
#include "x11/meter_x11.h"
#include "x11/monitors.h"
#include "x11/x_error.h"

static_assert(MONITORS_MAX <= int(ZORLMODE_SLOTS), "a screen slot for every monitor");

// One monitor's picture on a root: its rectangle and its view (the mode
// state, meter, and whether a window hides it).
struct LoopScreen {
    MonitorRect rect;
    FrameView view;
};

// Whether anyone can see a window of the program's own or one given by id.
struct LoopSight {
    int watched;    // never for a root
    int unmapped;
    int obscured;
};

// What the run keeps from its start to shut-down.
struct LoopState {
    Display *display;
    XtAppContext app;
    Window window1, window2;
    // Window 1's one picture (its state null while it shows its monitors
    // instead), and window 2's.
    FrameView view1, view2;
    Widget shell, shell2;
    // A root not spanned follows the server's monitors: with two or more,
    // one picture each.
    MonitorsWatch watch;
    int per_monitor;  // a picture for each monitor, not one over the root
    std::vector<LoopScreen> screens;
    int root_width, root_height;
    int relayout;     // the monitors or the root may have changed
    int gaps;         // the monitors leave parts of the root uncovered
    // On a root: the windows over it, the monitors a picture over all of
    // it shows, and whether they are all hidden.
    CoverWatch cover;
    std::vector<MonitorRect> areas;
    LoopSight sight1, sight2;
    int on_root;      // window 1 is a (virtual) root, cleared when we leave
    // On the real root: under a compositing manager window 1 is our own
    // desktop window over it instead, made and dropped as managers start
    // and stop.
    Window root;
    DesktopWatch desktop;
    int desktop_stale;   // the manager, or our desktop window, may have changed
    int desktop_said;    // another client's desktop window was said to cover the root
    // -dismiss, in windows of our own; pointer positions in root pixels, so
    // that both windows of -pair count as one place.
    DismissWatch dismiss;
    // Whether the server has the display off (DPMS or its screen saver).
    DisplayPower display_power;
    FrameLoop frames;
};

// Returns 1 for a quit key; the bell for any other key but a modifier
// alone, which is part of typing something else.
static int key_rule(Display *dpy, XEvent *event)
{
    if (is_quit_key(&event->xkey))
        return 1;
    char c = 0;
    KeySym keysym = 0;
    key_event_lookup(&event->xkey, &c, &keysym);
    if (!(keysym >= 0xFFE1 && keysym <= 0xFFEE))
        XBell(dpy, 0);
    return 0;
}

void x11_window_gone(Window window)
{
    client_messages_flush();
    report("window 0x%lx was destroyed\n", (unsigned long)window);
    // NOTE: no shut-down: freeing what belonged to the window would only
    // provoke errors on resources the server may have dropped with it (a
    // daemon's colormap, our own shell's window). Nor the libraries' exit
    // handlers: called from the X error handler, the GL's may wait on its
    // own locks, and they would only half tidy what the process drops.
    _exit(X11_WINDOW_GONE_STATUS);
}

static int sight_hidden(const LoopSight *sight)
{
    return sight->watched && (sight->unmapped || sight->obscured);
}

// Notes what the event says of the window's being seen.
static void sight_note(LoopSight *sight, FrameView *view, XEvent *event)
{
    if (!sight->watched)
        return;
    switch (event->type) {
    case UnmapNotify:
        sight->unmapped = 1;
        break;
    case MapNotify:
        sight->unmapped = 0;
        sight->obscured = 0;
        break;
    case VisibilityNotify:
        sight->obscured = event->xvisibility.state == VisibilityFullyObscured;
        break;
    case Expose:
        sight->obscured = 0;
        break;
    default:
        return;
    }
    view->hidden = sight_hidden(sight);
}

// What the server shows again after an expose or a map is the window's own
// background, not the last frame: the next present puts all of it.
static void exposed_note(LoopState *loop, XEvent *event)
{
    Window window = event->xany.window;
    if ((event->type == Expose || event->type == MapNotify) &&
        (window == loop->window1 || (loop->window2 && window == loop->window2)))
        x11_gl_window_exposed(loop->display, window);
}

// A window of our own has asked to be mapped and is taken as seen until
// the server says otherwise; a window given by id is as the server has it.
static void sight_start(Display *dpy, Window window, int own, LoopSight *sight)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, window, &attributes);
    sight->watched = 1;
    // Unviewable (mapped inside an unmapped parent): the visibility event
    // that comes when it shows says so.
    sight->unmapped = !own && attributes.map_state == IsUnmapped;
    sight->obscured = !own && attributes.map_state == IsUnviewable;
    XSelectInput(dpy, window,
                 attributes.your_event_mask | VisibilityChangeMask | StructureNotifyMask);
}

// A frame may put only what it changed: the parts the server paints again
// with the window's own background after an expose are put whole next.
static void exposures_watch(Display *dpy, Window window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, window, &attributes))
        XSelectInput(dpy, window, attributes.your_event_mask | ExposureMask);
}

static int window_is_root(Display *dpy, Window window)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, window, &attributes);
    return window == attributes.root || window == virtual_root_window(attributes.screen);
}

static void screen_free(Display *dpy, Window window, FrameView *view)
{
    if (view->meter && harness_table.meter_free)
        harness_table.meter_free(view->meter);
    harness_table.free_window(dpy, window, view->state);
    view->meter = nullptr;
    view->state = nullptr;
}

// NOTE: an engine freed leaves holes among what the others hold; without
// this, hundreds of monitor changes add up to megabytes of free heap pages
// that stay resident. Changes are rare, and the trim costs well under a frame.
static void layout_memory_return(void)
{
    malloc_trim(0);
}

// What a picture over the whole window shows: the monitors, or without
// them the window itself.
static void areas_set(LoopState *loop, const std::vector<MonitorRect> &monitors)
{
    loop->areas = monitors;
    if (!loop->areas.empty())
        return;
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    if (XGetGeometry(loop->display, loop->window1, &root, &x, &y, &width, &height, &border, &depth))
        loop->areas.push_back({0, 0, 0, int(width), int(height)});
}

static void covers_apply(LoopState *loop)
{
    const std::vector<CoverWindow> &shown = loop->cover.shown;
    for (LoopScreen &screen : loop->screens)
        screen.view.covered = cover_hides(screen.rect, shown);
    loop->view1.covered = loop->view1.state && cover_hides_all(loop->areas, shown);
    // A desktop's icons drawn in a window of their own over all of it: we
    // rest as under any other, but the user deserves to know why.
    if (loop->desktop_said)
        return;
    for (const CoverClient &c : loop->cover.clients)
        if (c.shown && c.desktop && cover_hides_all(loop->areas, {c.rect})) {
            report("the root is covered by desktop window 0x%lx; nothing will be seen\n",
                   (unsigned long)c.id);
            loop->desktop_said = 1;
            return;
        }
}

// The loop's views, in drawing order: the monitors' pictures, window 1's
// one picture, window 2's.
static void views_list(LoopState *loop)
{
    std::vector<FrameView *> &views = loop->frames.views;
    views.clear();
    for (LoopScreen &screen : loop->screens)
        views.push_back(&screen.view);
    if (loop->view1.state)
        views.push_back(&loop->view1);
    if (loop->window2)
        views.push_back(&loop->view2);
}

static FrameView view_started(Display *dpy, Window window)
{
    FrameView view = {};
    view.display = dpy;
    view.window = window;
    view.state = harness_table.start_window(dpy, window, harness_table.setup_data);
    view.meter = meter_create(dpy, window);
    return view;
}

// Follows the server's monitors: the layout is read afresh; pictures of
// monitors that stay go on (moved or resized), those of monitors gone are
// freed before new ones start, so the slots suffice.
static void layout_update(LoopState *loop)
{
    Display *dpy = loop->display;
    Window window = loop->window1;
    loop->relayout = 0;
    int width, height;
    std::vector<MonitorRect> next = monitors_read_cut(dpy, &loop->watch, &width, &height);
    areas_set(loop, next);
    if (!loop->per_monitor)
        return;
    if (next.size() < 2)
        next.clear();
    std::vector<MonitorRect> previous;
    for (const LoopScreen &screen : loop->screens)
        previous.push_back(screen.rect);
    if (next == previous && loop->root_width == width && loop->root_height == height)
        return;
    loop->root_width = width;
    loop->root_height = height;

    if (next.empty()) {
        if (loop->screens.empty())
            return;
        for (LoopScreen &screen : loop->screens)
            screen_free(dpy, window, &screen.view);
        loop->screens.clear();
        loop->view1 = view_started(dpy, window);
        views_list(loop);
        layout_memory_return();
        return;
    }

    if (loop->view1.state)
        screen_free(dpy, window, &loop->view1);
    std::vector<int> match = monitors_match(previous, next);
    std::vector<bool> kept(previous.size(), false);
    for (int m : match)
        if (m >= 0)
            kept[size_t(m)] = true;
    for (size_t p = 0; p < previous.size(); p++)
        if (!kept[p])
            screen_free(dpy, window, &loop->screens[p].view);

    std::vector<LoopScreen> screens;
    for (size_t n = 0; n < next.size(); n++) {
        LoopScreen screen;
        if (match[n] >= 0)
            screen = loop->screens[size_t(match[n])];
        else
            screen.view = view_started(dpy, window);
        screen.rect = next[n];
        harness_table.place_window(dpy, window, screen.view.state, next[n].x, next[n].y,
                                   next[n].width, next[n].height, height);
        screens.push_back(screen);
    }
    loop->screens = screens;
    loop->gaps = !monitors_cover(next, width, height);
    views_list(loop);
    layout_memory_return();
}

// Moves every picture to another window to draw in (the root or our
// desktop window): those on the old one are freed, the new one's started
// as at the start.
// NOTE: starting a picture reads its window and makes a GL surface for it,
// and Mesa's software rasteriser crashes on a window gone. Our desktop
// window, which another client may destroy at any time, is held with the
// server grabbed while a picture starts in it or takes an event (which may
// start its mode). Returns 1 when grabbed, 0 for another window, and -1
// for ours gone (its DestroyNotify already queued).
static int desktop_hold(LoopState *loop, Window window)
{
    Display *dpy = loop->display;
    if (window == None || window != loop->desktop.window)
        return 0;
    desktop_server_hold(dpy);
    if (window_exists(dpy, window))
        return 1;
    desktop_server_release(dpy);
    return -1;
}

static void desktop_release(LoopState *loop, int held)
{
    if (held == 1)
        desktop_server_release(loop->display);
}

// NOTE: a mode starts its GL on its first event or frame. In our desktop
// window, held, it is started at once by an event it takes no notice of,
// so that no later frame starts it in a window destroyed meanwhile.
static void desktop_modes_start(LoopState *loop, int held)
{
    if (held != 1)
        return;
    XEvent nudge = {};
    nudge.xproperty.type = PropertyNotify;
    nudge.xproperty.display = loop->display;
    nudge.xproperty.window = loop->window1;
    nudge.xproperty.atom = None;
    for (FrameView *view : loop->frames.views)
        if (view->window == loop->window1 && view->state)
            harness_table.handle_event(loop->display, loop->window1, view->state, &nudge);
}

static void target_move(LoopState *loop, Window to)
{
    Display *dpy = loop->display;
    // Ours already gone: the root until its DestroyNotify brings a new one.
    int held = desktop_hold(loop, to);
    if (held < 0)
        to = loop->root;
    for (LoopScreen &screen : loop->screens)
        screen_free(dpy, loop->window1, &screen.view);
    loop->screens.clear();
    if (loop->view1.state)
        screen_free(dpy, loop->window1, &loop->view1);
    layout_memory_return();
    loop->window1 = to;
    exposures_watch(dpy, to);
    // Ours alone, our desktop window is made anew when another client
    // destroys it; the root is watched as ever.
    x_error_watch_windows(to == loop->root ? to : None, loop->window2);
    cover_own_desktop(&loop->cover, to == loop->root ? None : to);
    loop->root_width = loop->root_height = 0;
    loop->view1 = view_started(dpy, to);
    views_list(loop);
    layout_update(loop);
    desktop_modes_start(loop, held);
    desktop_release(loop, held);
    cover_update(dpy, &loop->cover);
    covers_apply(loop);
}

// Draws where a compositing manager lets the picture be seen: in our own
// desktop window while one runs, on the root otherwise.
static void desktop_follow(LoopState *loop)
{
    Display *dpy = loop->display;
    loop->desktop_stale = 0;
    bool managed = desktop_managed(dpy, &loop->desktop);
    if (managed && loop->desktop.window == None) {
        Window window = desktop_window_create(dpy, &loop->desktop);
        if (window != None) {
            // What the pictures on a window destroyed under them fail to
            // free comes back before the new one is spared.
            target_move(loop, window);
            XSync(dpy, False);
            x_error_spare_window(window);
        } else if (loop->window1 != loop->root) {
            target_move(loop, loop->root);
        }
    } else if (!managed && loop->window1 != loop->root) {
        target_move(loop, loop->root);
        desktop_window_destroy(dpy, &loop->desktop);
    }
}

// The monitor an event with a position happened on; the first for others.
static LoopScreen *screen_for_event(LoopState *loop, XEvent *event)
{
    int x, y;
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
        x = event->xkey.x, y = event->xkey.y;
        break;
    case ButtonPress:
    case ButtonRelease:
        x = event->xbutton.x, y = event->xbutton.y;
        break;
    case MotionNotify:
        x = event->xmotion.x, y = event->xmotion.y;
        break;
    default:
        return &loop->screens[0];
    }
    for (LoopScreen &screen : loop->screens)
        if (x >= screen.rect.x && x < screen.rect.x + screen.rect.width && y >= screen.rect.y &&
            y < screen.rect.y + screen.rect.height)
            return &screen;
    return &loop->screens[0];
}

// NOTE: only a window of our own: a root's input is the desktop's, and a
// daemon that hands us its window watches the input there and ends us
// itself.
static void dismiss_begin(LoopState *loop, int own)
{
    Display *dpy = loop->display;
    dismiss_start(&loop->dismiss, own && dismiss_setting(dpy));
    if (!loop->dismiss.on)
        return;
    Window root, child;
    int root_x, root_y, x, y;
    unsigned int mask;
    if (XQueryPointer(dpy, loop->window1, &root, &child, &root_x, &root_y, &x, &y, &mask))
        dismiss_anchor(&loop->dismiss, root_x, root_y);
}

// 1 when an input event on one of our windows ends the run under -dismiss.
static int dismiss_event(LoopState *loop, XEvent *event)
{
    Window window = event->xany.window;
    if (!loop->dismiss.on || (window != loop->window1 && (!loop->window2 || window != loop->window2)))
        return 0;
    switch (event->type) {
    case KeyPress:
    case ButtonPress:
        return dismiss_press(&loop->dismiss);
    case MotionNotify:
        return dismiss_motion(&loop->dismiss, event->xmotion.x_root, event->xmotion.y_root);
    default:
        return 0;
    }
}

// Returns 1 when the event asks us to quit.
static int event_dispatch(LoopState *loop, XEvent *event)
{
    Display *dpy = loop->display;
    if (monitors_event_is_change(&loop->watch, event)) {
        loop->relayout = 1;
        return 0;
    }
    if (cover_event(&loop->cover, event))
        return 0;
    switch (desktop_event(dpy, &loop->desktop, event)) {
    case DESKTOP_OTHER:
        break;
    case DESKTOP_TAKEN:
        return 0;
    case DESKTOP_MANAGER:
        loop->desktop_stale = 1;
        return 0;
    case DESKTOP_DESTROYED:
        // Ours, destroyed by another client: the picture goes on in a new
        // one, as long as a compositing manager still runs.
        report("desktop window 0x%lx was destroyed; drawing in a new one\n",
               (unsigned long)event->xdestroywindow.window);
        x_error_spare_lost();
        loop->desktop_stale = 1;
        return 0;
    }
    exposed_note(loop, event);
    if (event->xany.window == loop->window1)
        sight_note(&loop->sight1, &loop->view1, event);
    else if (loop->window2 && event->xany.window == loop->window2)
        sight_note(&loop->sight2, &loop->view2, event);
    if (event->type == DestroyNotify) {
        Window window = event->xdestroywindow.window;
        if (window == loop->window1 || (loop->window2 && window == loop->window2))
            x11_window_gone(window);
        return 0;
    }
    if (event->type == ConfigureNotify) {
        Window window = event->xconfigure.window;
        // Our desktop window follows the root's size.
        if (loop->desktop.window != None && window == loop->root)
            XMoveResizeWindow(dpy, loop->desktop.window, 0, 0, unsigned(event->xconfigure.width),
                              unsigned(event->xconfigure.height));
        // A root's size, and on some servers its monitors, change with this.
        if (window == loop->window1 && (loop->watch.available || loop->cover.active))
            loop->relayout = 1;
        if (window == loop->window1 && loop->view1.state)
            harness_table.resize_window(dpy, loop->window1, loop->view1.state,
                                        event->xconfigure.width, event->xconfigure.height);
        if (loop->window2 && window == loop->window2)
            harness_table.resize_window(dpy, loop->window2, loop->view2.state,
                                        event->xconfigure.width, event->xconfigure.height);
        return 0;
    }
    if (event->type == ClientMessage)
        return client_message_dispatch(dpy, event);
    if (dismiss_event(loop, event))
        return 1;

    Window window = event->xany.window;
    if (window == loop->window1) {
        int held = desktop_hold(loop, window);
        if (held < 0)
            return 0;
        void *state = loop->view1.state ? loop->view1.state : screen_for_event(loop, event)->view.state;
        int taken = harness_table.handle_event(dpy, loop->window1, state, event);
        desktop_release(loop, held);
        if (taken)
            return 0;
    } else if (loop->window2 && window == loop->window2) {
        if (harness_table.handle_event(dpy, loop->window2, loop->view2.state, event))
            return 0;
    }

    if (event->type == ButtonPress)
        XBell(dpy, 0);
    else if (event->type == KeyPress)
        return key_rule(dpy, event);
    return 0;
}

static LoopState *loop_of(FrameLoop *frames)
{
    return static_cast<LoopState *>(frames->data);
}

// One event pass, then what it changed of the monitors and the windows
// over them; returns 1 when an event asks us to quit.
static int events_serve(FrameLoop *frames)
{
    LoopState *loop = loop_of(frames);
    Display *dpy = loop->display;
    XtAppContext app = XtDisplayToApplicationContext(dpy);
    for (;;) {
        if (XtAppPending(app) & ~XtIMXEvent)
            XtAppProcessEvent(app, XtIMAll & ~XtIMXEvent);
        if (!XPending(dpy))
            break;
        XEvent event;
        XNextEvent(dpy, &event);
        if (event_dispatch(loop, &event))
            return 1;
    }
    if (loop->desktop_stale)
        desktop_follow(loop);
    int changed = loop->relayout;
    if (loop->relayout)
        layout_update(loop);
    if (cover_update(dpy, &loop->cover) || changed)
        covers_apply(loop);
    // Asked of the server at most once a second.
    int off = display_power_off(&loop->display_power, frame_now_usecs());
    for (FrameView *view : frames->views)
        view->display_off = off;
    return 0;
}

static void display_sync(FrameLoop *frames)
{
    XSync(loop_of(frames)->display, False);
}

// A sleep on the signals (and the system bus) alone: X input that comes
// meanwhile waits for the event pass after it.
static void signals_wait(FrameLoop *frames, long long timeout_usecs)
{
    // A descriptor past what select takes (inherited ones may push it there)
    // only wakes nobody: the loop still takes the bits after the sleep.
    int fd = signals_fd() < FD_SETSIZE ? signals_fd() : -1;
    int bus = frames->wait_fd >= 0 && frames->wait_fd < FD_SETSIZE ? frames->wait_fd : -1;
    struct timeval timeout;
    timeout.tv_sec = time_t(timeout_usecs / 1000000);
    timeout.tv_usec = long(timeout_usecs % 1000000);
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    if (fd >= 0)
        FD_SET(fd, &readable);
    if (bus >= 0 && (frames->wait_events & POLLIN))
        FD_SET(bus, &readable);
    if (bus >= 0 && (frames->wait_events & POLLOUT))
        FD_SET(bus, &writable);
    int most = fd > bus ? fd : bus;
    select(most + 1, most >= 0 ? &readable : nullptr, bus >= 0 ? &writable : nullptr, nullptr,
           timeout_usecs < 0 ? nullptr : &timeout);
}

// The whole root is cleared and shown once for its monitors' pictures: a
// hidden monitor's part is left cleared under the window that hides it.
static int screens_drawing(const LoopState *loop)
{
    for (const LoopScreen &screen : loop->screens)
        if (screen.view.rest == FRAME_DRAW)
            return 1;
    return 0;
}

static void root_clear(FrameLoop *frames)
{
    LoopState *loop = loop_of(frames);
    if (screens_drawing(loop))
        harness_table.clear_window(loop->display, loop->window1, loop->screens[0].view.state,
                                   loop->gaps);
}

static void root_present(FrameLoop *frames)
{
    LoopState *loop = loop_of(frames);
    if (screens_drawing(loop))
        harness_table.present_window(loop->display, loop->window1, loop->screens[0].view.state);
}

static FpsState *view_meter_create(FrameView *view)
{
    return meter_create(view->display, view->window);
}

static FpsState *view_meter_create_shown(FrameView *view)
{
    return meter_create_shown(view->display, view->window);
}

static const FrameLoopPlatform x11_frames = {
    .flush = display_sync,
    .wait = signals_wait,
    .events_serve = events_serve,
    .frame_begin = root_clear,
    .view_begin = nullptr,
    .view_end = nullptr,
    .frame_end = root_present,
    .meter_create = view_meter_create,
    .meter_create_shown = view_meter_create_shown,
    .meter_draw = meter_draw_x11,
    .rests_on_events = 0,
};

// Returns the status for main to return.
static int shut_down(LoopState *loop, int status)
{
    Display *dpy = loop->display;
    client_messages_flush();
    if (harness_table.meter_free)
        for (FrameView *view : loop->frames.views)
            if (view->meter)
                harness_table.meter_free(view->meter);
    for (FrameView *view : loop->frames.views)
        harness_table.free_window(dpy, view->window, view->state);
    // A root outlives us: what it shows then is its background, not our
    // last frame. A window of our own goes; one given by id is its owner's.
    desktop_window_destroy(dpy, &loop->desktop);
    if (loop->on_root && !resource_bool(dpy, "dontClearRoot", "Boolean")) {
        XClearWindow(dpy, loop->root);
        XFlush(dpy);
    }
    // The toolkit frees a shell's record only when the shell is destroyed;
    // the second one is ours too.
    if (loop->shell2)
        XtDestroyWidget(loop->shell2);
    if (loop->shell)
        XtDestroyWidget(loop->shell);
    XtDestroyApplicationContext(loop->app);
    return status;
}

int x11_run(Display *dpy, X11Windows *windows, XtAppContext app)
{
    LoopState loop = {};
    loop.display = dpy;
    loop.app = app;
    loop.window1 = windows->window1;
    loop.window2 = windows->window2;
    loop.shell = windows->shell;
    loop.shell2 = windows->shell2;
    loop.frames.platform = &x11_frames;
    loop.frames.data = &loop;
    loop.frames.watch_power = 1;
    loop.frames.settings_display = dpy;

    // From here on an error saying a window drawn in is gone ends the run as
    // its DestroyNotify would; before, a bad window id is an ordinary error.
    x_error_watch_windows(loop.window1, loop.window2);
    // Nobody looks at a root through a window of its own; other windows
    // can be out of sight.
    int on_root = window_is_root(dpy, loop.window1);
    loop.on_root = on_root;
    int own = loop.shell != nullptr;
    if (!on_root)
        sight_start(dpy, loop.window1, own, &loop.sight1);
    if (loop.window2)
        sight_start(dpy, loop.window2, own, &loop.sight2);
    dismiss_begin(&loop, own);
    exposures_watch(dpy, loop.window1);
    if (loop.window2)
        exposures_watch(dpy, loop.window2);
    // On a root, the monitors tell what each picture shows, and the
    // window manager which of them are hidden.
    loop.per_monitor =
        on_root && harness_table.place_window && !resource_bool(dpy, "span", "Boolean");
    loop.root = loop.window1;
    if (on_root) {
        monitors_watch_start(dpy, loop.window1, &loop.watch);
        cover_watch_start(dpy, loop.window1, &loop.cover);
    }
    // A virtual root is some desktop's own window, seen as it is.
    XWindowAttributes root_attributes;
    XGetWindowAttributes(dpy, loop.window1, &root_attributes);
    if (on_root && root_attributes.root == loop.window1 &&
        desktop_watch_start(dpy, loop.window1, &loop.desktop) &&
        desktop_managed(dpy, &loop.desktop)) {
        Window window = desktop_window_create(dpy, &loop.desktop);
        if (window != None) {
            loop.window1 = window;
            x_error_watch_windows(None, loop.window2);
            x_error_spare_window(window);
            cover_own_desktop(&loop.cover, window);
        }
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, loop.window1, &attributes);
    display_power_start(&loop.display_power, dpy, XScreenNumberOfScreen(attributes.screen));
    XSync(dpy, False);
    random_seed();
    // Ours gone already: the root until its DestroyNotify brings a new one.
    int held = desktop_hold(&loop, loop.window1);
    if (held < 0) {
        loop.window1 = loop.root;
        x_error_watch_windows(loop.window1, loop.window2);
        cover_own_desktop(&loop.cover, None);
    }
    loop.view1 = view_started(dpy, loop.window1);
    loop.view1.hidden = sight_hidden(&loop.sight1);
    if (loop.window2) {
        loop.view2 = view_started(dpy, loop.window2);
        loop.view2.hidden = sight_hidden(&loop.sight2);
    }
    if (!loop.view1.state)
        abort();
    views_list(&loop);
    if (on_root)
        layout_update(&loop);
    desktop_modes_start(&loop, held);
    desktop_release(&loop, held);
    if (on_root) {
        cover_update(dpy, &loop.cover);
        covers_apply(&loop);
    }
    int status = frame_loop_run(&loop.frames);
    display_power_stop(&loop.display_power);
    return shut_down(&loop, status);
}

int x11_main(int argc, char **argv)
{
    XtAppContext app;
    Widget toplevel = x11_startup(&argc, argv, &app);
    Display *dpy = XtDisplay(toplevel);
    X11Windows windows;
    x11_windows_setup(dpy, toplevel, &windows);
    return x11_run(dpy, &windows, app);
}
