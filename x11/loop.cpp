// The frame loop: draw a frame, spend the delay it asks for in short sleeps
// while serving X events, repeat until a quit key, a close request or the
// end of a window drawn in.
#include "x11/loop.h"

#include <X11/Xutil.h>
#include <errno.h>
#include <malloc.h>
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
#include "common/signals.h"
#include "meter/meter.h"
#include "x11/client_message.h"
#include "x11/cover.h"
#include "x11/meter_x11.h"
#include "x11/monitors.h"
#include "x11/x_error.h"

static_assert(MONITORS_MAX <= int(ZORLMODE_SLOTS), "a screen slot for every monitor");

// One monitor's picture on a root: its rectangle, mode state and meter,
// and whether a window hides it.
struct LoopScreen {
    MonitorRect rect;
    void *state;
    FpsState *meter;
    int covered;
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
    // Window 1's one picture; null while it shows its monitors instead.
    void *state1, *state2;
    FpsState *meter1, *meter2;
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
    int covered1;
    LoopSight sight1, sight2;
    int woken;        // a hidden window can be seen again: draw now
    unsigned int last_wait;
    int on_root;      // window 1 is a (virtual) root, cleared when we leave
    unsigned signals; // the signals' bits taken and not yet served
    // -dismiss, in windows of our own; pointer positions in root pixels, so
    // that both windows of -pair count as one place.
    DismissWatch dismiss;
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

void harness_window_gone(Window window)
{
    client_messages_flush();
    report("window 0x%lx was destroyed\n", (unsigned long)window);
    // NOTE: no shut-down: freeing what belonged to the window would only
    // provoke errors on resources the server may have dropped with it (a
    // daemon's colormap, our own shell's window). Nor the libraries' exit
    // handlers: called from the X error handler, the GL's may wait on its
    // own locks, and they would only half tidy what the process drops.
    _exit(HARNESS_WINDOW_GONE_STATUS);
}

static int sight_hidden(const LoopSight *sight)
{
    return sight->watched && (sight->unmapped || sight->obscured);
}

// Notes what the event says of the window's being seen; a window seen again
// is drawn at once, its meter counting afresh.
static void sight_note(LoopState *loop, LoopSight *sight, FpsState *meter, XEvent *event)
{
    if (!sight->watched)
        return;
    int was_hidden = sight_hidden(sight);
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
    if (was_hidden && !sight_hidden(sight)) {
        loop->woken = 1;
        meter_restart(meter);
    }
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

static int window_is_root(Display *dpy, Window window)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, window, &attributes);
    return window == attributes.root || window == virtual_root_window(attributes.screen);
}

static void screen_free(Display *dpy, Window window, void *state, FpsState *meter)
{
    if (meter && harness_table.meter_free)
        harness_table.meter_free(meter);
    harness_table.free_window(dpy, window, state);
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

// Notes whether a picture is hidden now; one seen again is drawn at once,
// its meter counting afresh.
static void cover_note(LoopState *loop, int *covered, FpsState *meter, int now)
{
    if (*covered && !now) {
        loop->woken = 1;
        meter_restart(meter);
    }
    *covered = now;
}

static void covers_apply(LoopState *loop)
{
    const std::vector<CoverWindow> &shown = loop->cover.shown;
    for (LoopScreen &screen : loop->screens)
        cover_note(loop, &screen.covered, screen.meter, cover_hides(screen.rect, shown));
    cover_note(loop, &loop->covered1, loop->meter1,
               loop->state1 && cover_hides_all(loop->areas, shown));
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
            screen_free(dpy, window, screen.state, screen.meter);
        loop->screens.clear();
        loop->state1 = harness_table.start_window(dpy, window, harness_table.setup_data);
        loop->meter1 = meter_create(dpy, window);
        loop->covered1 = 0;
        layout_memory_return();
        return;
    }

    if (loop->state1) {
        screen_free(dpy, window, loop->state1, loop->meter1);
        loop->state1 = nullptr;
        loop->meter1 = nullptr;
    }
    std::vector<int> match = monitors_match(previous, next);
    std::vector<bool> kept(previous.size(), false);
    for (int m : match)
        if (m >= 0)
            kept[size_t(m)] = true;
    for (size_t p = 0; p < previous.size(); p++)
        if (!kept[p])
            screen_free(dpy, window, loop->screens[p].state, loop->screens[p].meter);

    std::vector<LoopScreen> screens;
    for (size_t n = 0; n < next.size(); n++) {
        LoopScreen screen;
        if (match[n] >= 0) {
            screen = loop->screens[size_t(match[n])];
        } else {
            screen.state = harness_table.start_window(dpy, window, harness_table.setup_data);
            screen.meter = meter_create(dpy, window);
            screen.covered = 0;
        }
        screen.rect = next[n];
        harness_table.place_window(dpy, window, screen.state, next[n].x, next[n].y,
                                   next[n].width, next[n].height, height);
        screens.push_back(screen);
    }
    loop->screens = screens;
    loop->gaps = !monitors_cover(next, width, height);
    layout_memory_return();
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
    if (event->xany.window == loop->window1)
        sight_note(loop, &loop->sight1, loop->meter1, event);
    else if (loop->window2 && event->xany.window == loop->window2)
        sight_note(loop, &loop->sight2, loop->meter2, event);
    if (event->type == DestroyNotify) {
        Window window = event->xdestroywindow.window;
        if (window == loop->window1 || (loop->window2 && window == loop->window2))
            harness_window_gone(window);
        return 0;
    }
    if (event->type == ConfigureNotify) {
        Window window = event->xconfigure.window;
        // A root's size, and on some servers its monitors, change with this.
        if (window == loop->window1 && (loop->watch.available || loop->cover.active))
            loop->relayout = 1;
        if (window == loop->window1 && loop->state1)
            harness_table.resize_window(dpy, loop->window1, loop->state1, event->xconfigure.width,
                                        event->xconfigure.height);
        if (loop->window2 && window == loop->window2)
            harness_table.resize_window(dpy, loop->window2, loop->state2, event->xconfigure.width,
                                        event->xconfigure.height);
        return 0;
    }
    if (event->type == ClientMessage)
        return client_message_dispatch(dpy, event);
    if (dismiss_event(loop, event))
        return 1;

    Window window = event->xany.window;
    if (window == loop->window1) {
        void *state = loop->state1 ? loop->state1 : screen_for_event(loop, event)->state;
        if (harness_table.handle_event(dpy, loop->window1, state, event))
            return 0;
    } else if (loop->window2 && window == loop->window2) {
        if (harness_table.handle_event(dpy, loop->window2, loop->state2, event))
            return 0;
    }

    if (event->type == ButtonPress)
        XBell(dpy, 0);
    else if (event->type == KeyPress)
        return key_rule(dpy, event);
    return 0;
}

// One event pass; returns 1 when an event asks us to quit.
static int events_serve(LoopState *loop)
{
    Display *dpy = loop->display;
    XtAppContext app = XtDisplayToApplicationContext(dpy);
    for (;;) {
        if (XtAppPending(app) & ~XtIMXEvent)
            XtAppProcessEvent(app, XtIMAll & ~XtIMXEvent);
        if (!XPending(dpy))
            return 0;
        XEvent event;
        XNextEvent(dpy, &event);
        if (event_dispatch(loop, &event))
            return 1;
    }
}

static long long now_usecs(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// Sleeps the slice out, taking the signals that come meanwhile: an end
// ends the sleep at once; the others wait for the frame, so a flood of them
// neither shortens the sleep nor costs more than a read of the pipe each.
static void slice_sleep(LoopState *loop, unsigned int slice)
{
    // A descriptor past what select takes (inherited ones may push it there)
    // only wakes nobody: the loop still takes the bits after the sleep.
    int fd = signals_fd() < FD_SETSIZE ? signals_fd() : -1;
    long long end = now_usecs() + slice;
    for (;;) {
        long long left = end - now_usecs();
        if (left <= 0)
            break;
        struct timeval timeout;
        timeout.tv_sec = time_t(left / 1000000);
        timeout.tv_usec = long(left % 1000000);
        fd_set readable;
        FD_ZERO(&readable);
        if (fd >= 0)
            FD_SET(fd, &readable);
        int ready =
            select(fd >= 0 ? fd + 1 : 0, fd >= 0 ? &readable : nullptr, nullptr, nullptr, &timeout);
        if (ready > 0 || (ready < 0 && errno == EINTR)) {
            loop->signals |= signals_take();
            if (loop->signals & SIGNAL_END)
                break;
        } else if (ready < 0) {
            break;
        }
    }
    // The requested length, not a measured one: the meter reads no clock.
    // A hidden window's meter counts nothing until it is seen again.
    if (loop->meter1 && !sight_hidden(&loop->sight1) && !loop->covered1)
        loop->meter1->slept_usecs += slice;
    if (loop->meter2 && !sight_hidden(&loop->sight2))
        loop->meter2->slept_usecs += slice;
    for (LoopScreen &screen : loop->screens)
        if (screen.meter && !screen.covered)
            screen.meter->slept_usecs += slice;
}

// One frame of every window that can be seen; returns the wait before the
// next one.
static unsigned int frame_draw(LoopState *loop,
                               void (*meter_draw)(Display *, Window, FpsState *, void *))
{
    Display *dpy = loop->display;
    unsigned int wait = 0;
    int drawn = 0;
    int seen = 0;
    for (const LoopScreen &screen : loop->screens)
        seen += !screen.covered;
    if (seen) {
        // The whole root is cleared and shown: a hidden monitor's part is
        // left cleared under the window that hides it.
        void *first = loop->screens[0].state;
        harness_table.clear_window(dpy, loop->window1, first, loop->gaps);
        for (LoopScreen &screen : loop->screens) {
            if (screen.covered)
                continue;
            unsigned int w = harness_table.draw_frame(dpy, loop->window1, screen.state);
            if (!drawn)
                wait = w;
            drawn = 1;
        }
        harness_table.present_window(dpy, loop->window1, first);
    } else if (loop->state1 && !sight_hidden(&loop->sight1) && !loop->covered1) {
        wait = harness_table.draw_frame(dpy, loop->window1, loop->state1);
        drawn = 1;
    }
    if (loop->window2 && !sight_hidden(&loop->sight2)) {
        unsigned int w = harness_table.draw_frame(dpy, loop->window2, loop->state2);
        if (!drawn)
            wait = w;
        drawn = 1;
    }

    for (LoopScreen &screen : loop->screens)
        if (screen.meter && !screen.covered)
            meter_draw(dpy, loop->window1, screen.meter, screen.state);
    if (loop->meter1 && !sight_hidden(&loop->sight1) && !loop->covered1)
        meter_draw(dpy, loop->window1, loop->meter1, loop->state1);
    if (loop->meter2 && !sight_hidden(&loop->sight2))
        meter_draw(dpy, loop->window2, loop->meter2, loop->state2);

    if (!drawn)   // nobody sees a thing: wait as a frame would, never spin
        return loop->last_wait ? loop->last_wait : (unsigned int)FRAME_SLICE_MAX_USECS;
    loop->last_wait = wait;
    return wait;
}

// Returns the status for main to return.
static int shut_down(LoopState *loop, int status)
{
    Display *dpy = loop->display;
    client_messages_flush();
    if (harness_table.meter_free) {
        for (LoopScreen &screen : loop->screens)
            if (screen.meter)
                harness_table.meter_free(screen.meter);
        if (loop->meter1)
            harness_table.meter_free(loop->meter1);
        if (loop->meter2)
            harness_table.meter_free(loop->meter2);
    }
    for (LoopScreen &screen : loop->screens)
        harness_table.free_window(dpy, loop->window1, screen.state);
    if (loop->state1)
        harness_table.free_window(dpy, loop->window1, loop->state1);
    if (loop->window2)
        harness_table.free_window(dpy, loop->window2, loop->state2);
    // A root outlives us: what it shows then is its background, not our
    // last frame. A window of our own goes; one given by id is its owner's.
    if (loop->on_root && !resource_bool(dpy, "dontClearRoot", "Boolean")) {
        XClearWindow(dpy, loop->window1);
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

// The bits of signals since the last pass; 1 when one asks us to end.
static int signal_end_taken(LoopState *loop)
{
    loop->signals |= signals_take();
    return (loop->signals & SIGNAL_END) != 0;
}

// Every mode state the run has: window 1's one or its monitors', and
// window 2's.
template <typename Visit> static void states_visit(LoopState *loop, Visit visit)
{
    for (LoopScreen &screen : loop->screens)
        visit(loop->window1, screen.state, &screen.meter);
    if (loop->state1)
        visit(loop->window1, loop->state1, &loop->meter1);
    if (loop->window2 && loop->state2)
        visit(loop->window2, loop->state2, &loop->meter2);
}

// Before a frame, what the signals taken since the last one asked for: a
// reload (the settings read again, each state taking what it can, a meter
// made where doFPS is now on), then a switch of every engine, as an advance
// key does. However many came, each is served once.
static void signals_serve(LoopState *loop)
{
    unsigned bits = loop->signals;
    loop->signals &= SIGNAL_END;
    Display *dpy = loop->display;
    if (bits & SIGNAL_RELOAD) {
        config_settings_reload();
        states_visit(loop, [&](Window window, void *state, FpsState **meter) {
            if (harness_table.reload_window)
                harness_table.reload_window(dpy, window, state);
            if (!*meter)
                *meter = meter_create(dpy, window);
        });
    }
    if (bits & SIGNAL_SWITCH)
        states_visit(loop, [&](Window window, void *state, FpsState **) {
            XEvent event;
            key_event_advance(&event, window);
            harness_table.handle_event(dpy, window, state, &event);
        });
}

int harness_run(Display *dpy, HarnessWindows *windows, XtAppContext app)
{
    LoopState loop = {};
    loop.display = dpy;
    loop.app = app;
    loop.window1 = windows->window1;
    loop.window2 = windows->window2;
    loop.shell = windows->shell;
    loop.shell2 = windows->shell2;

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
    // On a root, the monitors tell what each picture shows, and the
    // window manager which of them are hidden.
    loop.per_monitor =
        on_root && harness_table.place_window && !resource_bool(dpy, "span", "Boolean");
    if (on_root) {
        monitors_watch_start(dpy, loop.window1, &loop.watch);
        cover_watch_start(dpy, loop.window1, &loop.cover);
    }
    XSync(dpy, False);
    random_seed();
    loop.state1 = harness_table.start_window(dpy, loop.window1, harness_table.setup_data);
    loop.meter1 = meter_create(dpy, loop.window1);
    if (loop.window2) {
        loop.state2 = harness_table.start_window(dpy, loop.window2, harness_table.setup_data);
        loop.meter2 = meter_create(dpy, loop.window2);
    }
    if (!loop.state1)
        abort();
    if (on_root) {
        layout_update(&loop);
        cover_update(dpy, &loop.cover);
        covers_apply(&loop);
        loop.woken = 0;
    }
    void (*meter_draw)(Display *, Window, FpsState *, void *) =
        harness_table.meter_draw ? harness_table.meter_draw : meter_draw_x11;

    unsigned int remaining = 0;
    for (;;) {
        XSync(dpy, False);
        unsigned int slice = frame_slice(remaining);
        for (;;) {
            if (slice)
                slice_sleep(&loop, slice);
            if (events_serve(&loop))
                return shut_down(&loop, 0);
            if (signal_end_taken(&loop))
                return shut_down(&loop, signals_end_status());
            int changed = loop.relayout;
            if (loop.relayout)
                layout_update(&loop);
            if (cover_update(dpy, &loop.cover) || changed)
                covers_apply(&loop);
            if (loop.woken) {
                loop.woken = 0;
                remaining = 0;
                break;
            }
            remaining -= slice;
            if (remaining == 0)
                break;
            slice = frame_slice(remaining);
            XSync(dpy, False);
        }

        signals_serve(&loop);
        remaining = frame_draw(&loop, meter_draw);
    }
}
