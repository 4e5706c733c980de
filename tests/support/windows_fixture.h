// A small mode of the tests' own, driven by the real start-up, window setup
// and frame loop. A test re-runs its own program as "fixture" with
// WINDOWS_FIXTURE set; the constructor below then runs the harness with this
// table instead of the tests, and every hook records what it was called
// with on standard error, one "fixture-log:" line each.
//
// Controls, all through the environment:
//   FIXTURE_DELAY       what draw_frame returns (default 30000)
//   FIXTURE_CONSUME     comma-separated key names handle_event consumes;
//                       "button" consumes clicks
//   FIXTURE_LOG_FRAMES  how many frames per window are logged (default 6)
//   FIXTURE_NULL_STATE  start_window returns null
//
// At shut-down each shell the harness made logs "shell-destroyed 0x..."
// when the harness destroys it.
//
// F12 is always consumed: it logs "sentinel N slept S" after a sync, so a
// test knows every earlier event has been served.
//
// NOTE: include <gtest/gtest.h> before this header.
#pragma once

#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <limits.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/zorlmode.h"
#include "common/harness.h"
#include "common/startup.h"
#include "meter/meter.h"
#include "x11/loop.h"
#include "x11/startup.h"
#include "x11/visual.h"
#include "x11/windows.h"

namespace fixture {

struct WindowState {
    Window window;
    int frames;
    GC gc;
    FpsState *meter;   // known after its first draw
};

inline int log_frames()
{
    const char *text = getenv("FIXTURE_LOG_FRAMES");
    return text ? atoi(text) : 6;
}

inline void log(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void log(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fprintf(stderr, "fixture-log: %s\n", line);
    fflush(stderr);
}

inline int consumes(const char *name)
{
    const char *list = getenv("FIXTURE_CONSUME");
    if (!list || !name)
        return 0;
    std::string all = std::string(",") + list + ",";
    return all.find(std::string(",") + name + ",") != std::string::npos;
}

inline void setup(HarnessTable *table, void *)
{
    static const char *defaults[] = {nullptr};
    static XrmOptionDescRec options[] = {{nullptr, nullptr, XrmoptionNoArg, nullptr}};
    table->class_name = "Fixture";
    table->default_resources = defaults;
    table->option_table = options;
    program_class = "Fixture";
}

inline void *start_window(Display *dpy, Window window, void *)
{
    log("start 0x%lx", window);
    if (getenv("FIXTURE_NULL_STATE"))
        return nullptr;
    WindowState *state = static_cast<WindowState *>(calloc(1, sizeof(WindowState)));
    state->window = window;
    XGCValues values;
    values.foreground = WhitePixelOfScreen(DefaultScreenOfDisplay(dpy));
    state->gc = XCreateGC(dpy, window, GCForeground, &values);
    return state;
}

inline unsigned int draw_frame(Display *dpy, Window window, void *opaque)
{
    WindowState *state = static_cast<WindowState *>(opaque);
    if (state->frames == 0) {
        XWindowAttributes attributes;
        XGetWindowAttributes(dpy, window, &attributes);
        log("first-frame 0x%lx mapped=%d", window, attributes.map_state != IsUnmapped);
    }
    if (state->frames < log_frames())
        log("draw 0x%lx", window);
    state->frames++;
    // A corner only, so tests can still see the background elsewhere.
    XFillRectangle(dpy, window, state->gc, 0, 0, 16, 16);
    const char *delay = getenv("FIXTURE_DELAY");
    return delay ? unsigned(strtoul(delay, nullptr, 0)) : 30000;
}

inline void resize_window(Display *, Window window, void *, int width, int height)
{
    log("resize 0x%lx %dx%d", window, width, height);
}

inline int handle_event(Display *dpy, Window window, void *opaque, XEvent *event)
{
    WindowState *state = static_cast<WindowState *>(opaque);
    static int sentinels;
    if (event->type == KeyPress) {
        char c = 0;
        KeySym keysym = 0;
        XLookupString(&event->xkey, &c, 1, &keysym, nullptr);
        const char *name = XKeysymToString(keysym);
        if (keysym == XK_F12) {
            XSync(dpy, False);
            if (state->meter)
                log("sentinel %d slept %u", ++sentinels, state->meter->slept_usecs);
            else
                log("sentinel %d slept -", ++sentinels);
            return 1;
        }
        int consumed = consumes(name);
        log("key %s window 0x%lx advance=%d consumed=%d", name ? name : "(none)", window,
            is_advance_key(event), consumed);
        return consumed;
    }
    if (event->type == ButtonPress) {
        int consumed = consumes("button");
        log("button %u window 0x%lx consumed=%d", event->xbutton.button, window, consumed);
        return consumed;
    }
    return 0;
}

inline void free_window(Display *dpy, Window window, void *opaque)
{
    WindowState *state = static_cast<WindowState *>(opaque);
    log("free 0x%lx", window);
    XFreeGC(dpy, state->gc);
    free(state);
}

inline void meter_draw(Display *, Window window, FpsState *meter, void *opaque)
{
    WindowState *state = static_cast<WindowState *>(opaque);
    state->meter = meter;
    if (state->frames <= log_frames())
        log("meter 0x%lx slept %u", window, meter->slept_usecs);
    meter->slept_usecs = 0;
}

inline void meter_free(FpsState *meter)
{
    log("meter-free 0x%lx", meter->window);
    meter_release(meter);
}

inline void shell_destroyed(Widget, XtPointer window, XtPointer)
{
    log("shell-destroyed 0x%lx", (unsigned long)window);
}

__attribute__((constructor)) inline void entry(int argc, char **argv, char **)
{
    if (!getenv("WINDOWS_FIXTURE"))
        return;
    XtAppContext app;
    Widget toplevel = x11_startup(&argc, argv, &app);
    Display *dpy = XtDisplay(toplevel);
    X11Windows windows;
    x11_windows_setup(dpy, toplevel, &windows);
    log("windows 0x%lx 0x%lx", windows.window1, windows.window2);
    // Shells of the harness's own, so that a test sees each one destroyed.
    for (Window window : {windows.window1, windows.window2}) {
        Widget shell = window ? XtWindowToWidget(dpy, window) : nullptr;
        if (shell)
            XtAddCallback(shell, XtNdestroyCallback, shell_destroyed, XtPointer(window));
    }
    int status = x11_run(dpy, &windows, app);
    log("exit %d", status);
    _exit(status);
}

}  // namespace fixture

HarnessTable harness_table = {
    .class_name = nullptr,
    .default_resources = nullptr,
    .option_table = nullptr,
    .setup = fixture::setup,
    .setup_data = nullptr,
    .start_window = fixture::start_window,
    .draw_frame = fixture::draw_frame,
    .resize_window = fixture::resize_window,
    .handle_event = fixture::handle_event,
    .free_window = fixture::free_window,
    .meter_draw = fixture::meter_draw,
    .meter_free = fixture::meter_free,
    .visual_hook = nullptr,
    .visual_check = visual_is_offered,
    .place_window = nullptr,   // the fixture draws whole windows only
    .present_window = nullptr,
    .clear_window = nullptr,
    .catalogue_print = nullptr,   // no catalogue
    .reload_window = nullptr,
    .meter_slept = meter_slept,
    .meter_restart = meter_restart,
    .meter_wanted = nullptr,
};
