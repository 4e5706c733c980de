// The frame loop: draw a frame, spend the delay it asks for in short sleeps
// while serving X events, repeat until a quit key, a close request or the
// end of a window drawn in.
#include "harness/loop.h"

#include <X11/Xutil.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "adapter/random.h"
#include "harness/client_message.h"
#include "harness/keys.h"
#include "harness/report.h"
#include "harness/x_error.h"
#include "meter/meter.h"

// What the run keeps from its start to shut-down.
struct LoopState {
    Display *display;
    XtAppContext app;
    Window window1, window2;
    void *state1, *state2;
    FpsState *meter1, *meter2;
    Widget shell, shell2;
};

unsigned int frame_slice(unsigned int remaining)
{
    const unsigned int most = FRAME_SLICE_MAX_USECS;
    return remaining <= most ? remaining : most;
}

int is_advance_key(XEvent *event)
{
    char c = 0;
    KeySym keysym = 0;
    key_event_lookup(&event->xkey, &c, &keysym);
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || (keysym >= 0xFF51 && keysym <= 0xFF56);
}

// Returns 1 for a quit key.
static int key_rule(Display *dpy, XEvent *event)
{
    char c = 0;
    KeySym keysym = 0;
    XLookupString(&event->xkey, &c, 1, &keysym, nullptr);
    if (c == 'q' || c == 'Q' || c == 3 || c == 27)
        return 1;
    // Modifier keys alone are part of typing something else.
    if (!(keysym >= 0xFFE1 && keysym <= 0xFFEE))
        XBell(dpy, 0);
    return 0;
}

void harness_window_gone(Window window)
{
    client_messages_flush();
    report("window 0x%lx was destroyed\n", (unsigned long)window);
    fflush(stderr);
    // NOTE: no shut-down: freeing what belonged to the window would only
    // provoke errors on resources the server may have dropped with it (a
    // daemon's colormap, our own shell's window). Nor the libraries' exit
    // handlers: called from the X error handler, the GL's may wait on its
    // own locks, and they would only half tidy what the process drops.
    _exit(HARNESS_WINDOW_GONE_STATUS);
}

// Returns 1 when the event asks us to quit.
static int event_dispatch(LoopState *loop, XEvent *event)
{
    Display *dpy = loop->display;
    if (event->type == DestroyNotify) {
        Window window = event->xdestroywindow.window;
        if (window == loop->window1 || (loop->window2 && window == loop->window2))
            harness_window_gone(window);
        return 0;
    }
    if (event->type == ConfigureNotify) {
        Window window = event->xconfigure.window;
        if (window == loop->window1)
            harness_table.resize_window(dpy, loop->window1, loop->state1, event->xconfigure.width,
                                        event->xconfigure.height);
        if (loop->window2 && window == loop->window2)
            harness_table.resize_window(dpy, loop->window2, loop->state2, event->xconfigure.width,
                                        event->xconfigure.height);
        return 0;
    }
    if (event->type == ClientMessage)
        return client_message_dispatch(dpy, event);

    Window window = event->xany.window;
    if (window == loop->window1) {
        if (harness_table.handle_event(dpy, loop->window1, loop->state1, event))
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

static void slice_sleep(LoopState *loop, unsigned int slice)
{
    struct timeval timeout;
    timeout.tv_sec = 0;
    timeout.tv_usec = long(slice);
    select(0, nullptr, nullptr, nullptr, &timeout);
    // The requested length, not a measured one: the meter reads no clock.
    if (loop->meter1)
        loop->meter1->slept_usecs += slice;
    if (loop->meter2)
        loop->meter2->slept_usecs += slice;
}

static int shut_down(LoopState *loop)
{
    Display *dpy = loop->display;
    client_messages_flush();
    if (harness_table.meter_free) {
        if (loop->meter1)
            harness_table.meter_free(loop->meter1);
        if (loop->meter2)
            harness_table.meter_free(loop->meter2);
    }
    harness_table.free_window(dpy, loop->window1, loop->state1);
    if (loop->window2)
        harness_table.free_window(dpy, loop->window2, loop->state2);
    // The toolkit frees a shell's record only when the shell is destroyed;
    // the second one is ours too.
    if (loop->shell2)
        XtDestroyWidget(loop->shell2);
    if (loop->shell)
        XtDestroyWidget(loop->shell);
    XtDestroyApplicationContext(loop->app);
    return 0;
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
                return shut_down(&loop);
            remaining -= slice;
            if (remaining == 0)
                break;
            slice = frame_slice(remaining);
            XSync(dpy, False);
        }

        remaining = harness_table.draw_frame(dpy, loop.window1, loop.state1);
        if (loop.window2)
            harness_table.draw_frame(dpy, loop.window2, loop.state2);
        if (loop.meter1)
            meter_draw(dpy, loop.window1, loop.meter1, loop.state1);
        if (loop.meter2)
            meter_draw(dpy, loop.window2, loop.meter2, loop.state2);
    }
}
