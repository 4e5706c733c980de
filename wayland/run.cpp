// The Wayland run: start-up without X, the connection and its surfaces, then
// the frame loop. The loop keeps the X11 loop's timing (a frame, then its
// delay in slices of at most FRAME_SLICE_MAX_USECS with an event pass after
// each) and draws a surface only once the compositor has called back for
// its last frame: a surface that is not shown costs no drawing.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/random.h"
#include "common/config_file.h"
#include "common/dismiss.h"
#include "common/harness.h"
#include "common/keys.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/signals.h"
#include "gl/egl_context.h"
#include "meter/meter.h"
#include "wayland/client.h"
#include "wayland/settings.h"
#include "wayland/toplevels.h"
#include "wayland/wayland.h"

static void settings_read(WaylandClient *client)
{
    char *layer = resource_string(nullptr, "layer", "Layer");
    client->layer = wayland_layer_parse(layer);
    if (client->layer == -2) {
        report("layer must be background, bottom, top or overlay, not %s.\n",
               quote_text(layer).c_str());
        client->layer = -1;
    }
    free(layer);
    char *output = resource_string(nullptr, "output", "Output");
    client->output_filter = output ? output : "";
    free(output);

    client->fullscreen = resource_bool(nullptr, "fullscreen", "Fullscreen");
    dismiss_start(&client->dismiss, dismiss_setting(nullptr));
    wayland_host_settings(client);
    char *geometry = resource_string(nullptr, "geometry", "Geometry");
    wayland_geometry_size(geometry, &client->default_width, &client->default_height);
    free(geometry);
}

// NOTE: a compositor blends a buffer with alpha over what lies below, and
// the GL leaves alpha below one wherever the translucent blocks are drawn
// (on X11 the window's visual has no alpha to show). Of the configurations
// without alpha, one of 8 bits a channel: EGL lists the deeper ones first,
// and a 10-bit buffer costs a conversion on both sides (the rasteriser
// writes it, the compositor reads it back into its 8-bit output) for
// pictures that hold no more than 8 bits. An output of 10 bits shows an
// 8-bit buffer as it is.
int wayland_config_pick(const WaylandConfigSizes *sizes, int count)
{
    int opaque = -1;
    for (int i = 0; i < count; i++) {
        if (sizes[i].alpha != 0)
            continue;
        if (sizes[i].red == 8 && sizes[i].green == 8 && sizes[i].blue == 8)
            return i;
        if (opaque < 0)
            opaque = i;
    }
    return opaque >= 0 ? opaque : count > 0 ? 0 : -1;
}

static EGLConfig opaque_config(EGLDisplay display, EGLint *attribs)
{
    for (EGLint *a = attribs; *a != EGL_NONE; a += 2)
        if (a[0] == EGL_ALPHA_SIZE)
            a[1] = 0;
    enum { MOST = 64 };
    EGLConfig configs[MOST];
    WaylandConfigSizes sizes[MOST];
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, MOST, &count) || count < 1)
        return nullptr;
    for (EGLint i = 0; i < count; i++) {
        sizes[i] = {};
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &sizes[i].red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &sizes[i].green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &sizes[i].blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &sizes[i].alpha);
    }
    return configs[wayland_config_pick(sizes, count)];
}

static void egl_start(WaylandClient *client)
{
    client->egl_display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, client->display, nullptr);
    if (client->egl_display == EGL_NO_DISPLAY ||
        !eglInitialize(client->egl_display, nullptr, nullptr)) {
        report("can't initialise EGL on Wayland display %s\n", client->display_name.c_str());
        exit(1);
    }
    int multi_sample = resource_bool(nullptr, "multiSample", "MultiSample");
    int force_single = resource_bool(nullptr, "forceSingleSample", "ForceSingleSample");
    int prefers_glsl = resource_bool(nullptr, "prefersGLSL", "PrefersGLSL");
    int first = egl_config_first_list(multi_sample, force_single);
    for (int pass = 0; pass < egl_config_pass_count(prefers_glsl); pass++)
        for (int i = first; i < EGL_CONFIG_LIST_COUNT; i++) {
            EGLint attribs[EGL_CONFIG_ATTRIB_MAX];
            // -1: no native visual asked for; Wayland has none.
            egl_config_attribs(i, pass, prefers_glsl, -1, attribs);
            EGLConfig config = opaque_config(client->egl_display, attribs);
            if (config) {
                client->egl_config = config;
                return;
            }
        }
    report("no matching EGL config on Wayland display %s\n", client->display_name.c_str());
    exit(1);
}

// What ends the run with main's status: a quit key or a close (0), or a
// signal's end.
static int quit_status;

// A reload's and a switch's bits, taken and waiting for the next frame.
static unsigned signals_pending;

// The signals since the last pass: an end quits as a quit key does; the
// others wait for the next frame.
static void signals_serve(WaylandClient *client)
{
    unsigned bits = signals_take();
    if (bits & SIGNAL_END) {
        if (!client->quit)
            quit_status = signals_end_status();
        client->quit = 1;
    }
    signals_pending |= bits & (SIGNAL_RELOAD | SIGNAL_SWITCH);
}

// Before a frame, what the signals taken since the last one asked for: a
// reload (the settings read again, each surface's state taking what it can,
// a meter made where doFPS is now on), then a switch of every engine, as an
// advance key does. However many came, each is served once.
static void signals_apply(WaylandClient *client)
{
    unsigned bits = signals_pending;
    signals_pending = 0;
    if (bits & SIGNAL_RELOAD) {
        config_settings_reload();
        for (WaylandSurface *s : client->surfaces) {
            if (!s->state)
                continue;
            if (harness_table.reload_window)
                harness_table.reload_window(nullptr, s->id, s->state);
            if (!s->meter)
                s->meter = meter_create_without_x(s->id);
        }
    }
    if (bits & SIGNAL_SWITCH)
        for (WaylandSurface *s : client->surfaces) {
            if (!s->state)
                continue;
            XEvent event;
            key_event_advance(&event, s->id);
            harness_table.handle_event(nullptr, s->id, s->state, &event);
        }
}

// A wait for the compositor or a signal (wayland_events_wait), then the
// signals that came.
static void events_wait(WaylandClient *client, long long timeout_usecs)
{
    wayland_events_wait(client, timeout_usecs);
    signals_serve(client);
    toplevels_apply(client);
}

// One slice: its whole length spent waiting for the compositor, serving
// its events as they come, as the X11 loop sleeps and then serves events.
// Returns early only when an event asks to quit.
static void slice_spend(WaylandClient *client, unsigned int slice)
{
    // The meters count the slice asked for, as the X11 loop's do.
    for (WaylandSurface *s : client->surfaces)
        if (s->meter && !s->covered)
            s->meter->slept_usecs += slice;
    long long end = wayland_now_usecs() + slice;
    for (;;) {
        long long left = end - wayland_now_usecs();
        events_wait(client, left > 0 ? left : 0);
        if (client->quit || left <= 0)
            return;
    }
}

// Surfaces the compositor has closed are freed between event passes.
static void closed_reap(WaylandClient *client)
{
    for (size_t i = 0; i < client->surfaces.size();) {
        WaylandSurface *s = client->surfaces[i];
        if (s->closed)
            wayland_surface_destroy(client, s);
        else
            i++;
    }
}

static void frame_done(void *data, wl_callback *callback, uint32_t)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    wl_callback_destroy(callback);
    if (s->frame == callback)
        s->frame = nullptr;
}

static const wl_callback_listener frame_listener = {frame_done};

// Draws every surface whose last frame the compositor has called back for;
// returns how many were drawn, and in *wait the first one's delay.
static int surfaces_draw(WaylandClient *client, unsigned int *wait)
{
    int drawn = 0;
    for (size_t i = 0; i < client->surfaces.size(); i++) {
        WaylandSurface *s = client->surfaces[i];
        if (!s->configured || !s->state || s->frame || s->closed || s->covered)
            continue;
        s->frame = wl_surface_frame(s->surface);
        wl_callback_add_listener(s->frame, &frame_listener, s);
        s->shown = 0;
        unsigned int result = harness_table.draw_frame(nullptr, s->id, s->state);
        if (s->meter && harness_table.meter_draw)
            harness_table.meter_draw(nullptr, s->id, s->meter, s->state);
        if (!drawn)
            *wait = result;
        drawn++;
        // A frame the mode sat out committed nothing: no callback will come
        // for it, and the surface is drawn again after the delay.
        if (!s->shown) {
            wl_callback_destroy(s->frame);
            s->frame = nullptr;
        }
    }
    return drawn;
}

std::string wayland_output_names(const WaylandClient *client)
{
    std::string names;
    for (const WaylandOutput *output : client->outputs) {
        if (!names.empty())
            names += ", ";
        names += output->name.empty() ? "(unnamed)" : output->name;
    }
    return names.empty() ? "none" : names;
}

static int shut_down(WaylandClient *client)
{
    while (!client->surfaces.empty())
        wayland_surface_destroy(client, client->surfaces.back());
    // NOTE: the EGL display, like the X11 path's, lives until the process
    // ends, and with it the connection it was made on: the GL's exit
    // handlers still use both.
    eglMakeCurrent(client->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    wl_display_flush(client->display);
    return quit_status;
}

int wayland_main(int argc, char **argv)
{
    wayland_settings_start(&argc, argv);
    WaylandClient *client = &wayland_client;
    settings_read(client);

    if (!wayland_connect(client))
        return 1;
    if (!client->compositor) {
        report("Wayland display %s has no compositor\n", client->display_name.c_str());
        wayland_disconnect(client);
        return 1;
    }
    wayland_host_layer(client);
    // A window goes where the compositor puts it; only a layer (asked for,
    // or a lock screen host's) is placed on an output of one's choice.
    if (!client->output_filter.empty() && client->layer < 0) {
        report("-output is only used with -layer; ignored\n");
        client->output_filter.clear();
    }
    if (client->layer >= 0 && !client->layer_shell) {
        report("-layer needs a compositor with the layer shell (zwlr_layer_shell_v1)\n");
        wayland_disconnect(client);
        return 1;
    }
    if (client->layer < 0 && !client->wm_base) {
        report("Wayland display %s has no xdg-shell for a window\n", client->display_name.c_str());
        wayland_disconnect(client);
        return 1;
    }
    egl_start(client);

    random_seed();
    client->started = 1;
    if (client->layer < 0) {
        wayland_toplevel_create(client);
    } else {
        wayland_outputs_cover(client);
        if (!client->output_filter.empty() && client->surfaces.empty())
            report("no output named %s yet; waiting for one (outputs: %s)\n",
                   quote_text(client->output_filter).c_str(),
                   quote_text(wayland_output_names(client)).c_str());
    }

    unsigned int remaining = 0;
    for (;;) {
        unsigned int slice = frame_slice(remaining);
        for (;;) {
            slice_spend(client, slice);
            closed_reap(client);
            if (client->quit)
                return shut_down(client);
            remaining -= slice;
            if (remaining == 0)
                break;
            slice = frame_slice(remaining);
        }
        unsigned int wait = 0;
        signals_apply(client);
        // Nothing to draw until the compositor says something: wait for it
        // without a timeout rather than spin.
        while (!surfaces_draw(client, &wait)) {
            events_wait(client, -1);
            closed_reap(client);
            if (client->quit)
                return shut_down(client);
            signals_apply(client);
        }
        remaining = wait;
    }
}
