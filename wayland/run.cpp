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
#include "common/settings_without_x.h"
#include "common/signals.h"
#include "gl/egl_context.h"
#include "gl/egl_driver.h"
#include "meter/meter.h"
#include "wayland/client.h"
#include "wayland/output_power.h"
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
    settings_geometry_size(geometry, &client->default_width, &client->default_height);
    free(geometry);
}

// Without Mesa's software driver neither step can succeed: the line that
// names it says what to do, where EGL's own would not.
static void egl_driver_check(void)
{
    std::string missing = egl_driver_missing_line();
    if (!missing.empty()) {
        report("%s", missing.c_str());
        exit(1);
    }
}

static void egl_start(WaylandClient *client)
{
    client->egl_display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, client->display, nullptr);
    if (client->egl_display == EGL_NO_DISPLAY ||
        !eglInitialize(client->egl_display, nullptr, nullptr)) {
        egl_driver_check();
        report("can't initialise EGL on Wayland display %s\n", client->display_name.c_str());
        exit(1);
    }
    int multi_sample = resource_bool(nullptr, "multiSample", "MultiSample");
    int force_single = resource_bool(nullptr, "forceSingleSample", "ForceSingleSample");
    int prefers_glsl = resource_bool(nullptr, "prefersGLSL", "PrefersGLSL");
    // -1: no native visual asked for; Wayland has none.
    client->egl_config =
        egl_config_search(client->egl_display, multi_sample, force_single, prefers_glsl, -1, 1);
    if (client->egl_config)
        return;
    egl_driver_check();
    report("no matching EGL config on Wayland display %s\n", client->display_name.c_str());
    exit(1);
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

static WaylandClient *client_of(FrameLoop *loop)
{
    return static_cast<WaylandClient *>(loop->data);
}

// The loop's views are the surfaces, each taking a frame once configured
// and once the compositor has called back for its last one.
static void views_update(WaylandClient *client, FrameLoop *loop)
{
    loop->views.clear();
    for (WaylandSurface *s : client->surfaces) {
        s->view.hidden = s->closed;
        s->view.display_off = output_power_surface_off(s);
        s->view.busy = !s->configured || s->frame != nullptr;
        loop->views.push_back(&s->view);
    }
}

// A wait for the compositor or a signal, serving what the compositor sends
// as it comes.
static void events_wait(FrameLoop *loop, long long timeout_usecs)
{
    WaylandClient *client = client_of(loop);
    client->wait_fd = loop->wait_fd;
    client->wait_events = loop->wait_events;
    wayland_events_wait(client, timeout_usecs);
    client->wait_fd = -1;
}

// What came without waiting, then the surfaces closed, the windows over
// them and what the loop draws.
static int events_serve(FrameLoop *loop)
{
    WaylandClient *client = client_of(loop);
    wayland_events_wait(client, 0);
    closed_reap(client);
    toplevels_apply(client);
    views_update(client, loop);
    return client->quit;
}

static void display_flush(FrameLoop *)
{
}

// Each frame asks for the compositor's call back before it is drawn.
static void frame_ask(FrameLoop *, FrameView *view)
{
    WaylandSurface *s = reinterpret_cast<WaylandSurface *>(uintptr_t(view->window));
    s->frame = wl_surface_frame(s->surface);
    wl_callback_add_listener(s->frame, &frame_listener, s);
    s->shown = 0;
}

// A frame the mode sat out committed nothing: no callback will come for
// it, and the surface is drawn again after the delay.
static void frame_unasked(FrameLoop *, FrameView *view)
{
    WaylandSurface *s = reinterpret_cast<WaylandSurface *>(uintptr_t(view->window));
    if (!s->shown) {
        wl_callback_destroy(s->frame);
        s->frame = nullptr;
    }
    view->busy = s->frame != nullptr;
}

static FpsState *view_meter_create(FrameView *view)
{
    return meter_create_without_x(view->window);
}

static FpsState *view_meter_create_shown(FrameView *view)
{
    return meter_create_without_x_shown(view->window);
}

static const FrameLoopPlatform wayland_frames = {
    .flush = display_flush,
    .wait = events_wait,
    .events_serve = events_serve,
    .frame_begin = nullptr,
    .view_begin = frame_ask,
    .view_end = frame_unasked,
    .frame_end = nullptr,
    .meter_create = view_meter_create,
    .meter_create_shown = view_meter_create_shown,
    .meter_draw = nullptr,
    .rests_on_events = 1,
};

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

static int shut_down(WaylandClient *client, int status)
{
    while (!client->surfaces.empty())
        wayland_surface_destroy(client, client->surfaces.back());
    // NOTE: the EGL display, like the X11 path's, lives until the process
    // ends, and with it the connection it was made on: the GL's exit
    // handlers still use both.
    eglMakeCurrent(client->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    wl_display_flush(client->display);
    return status;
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

    FrameLoop loop = {};
    loop.platform = &wayland_frames;
    loop.data = client;
    loop.watch_power = 1;
    client->frames = &loop;
    views_update(client, &loop);
    int status = frame_loop_run(&loop);
    client->frames = nullptr;
    return shut_down(client, status);
}
