// Surfaces: an xdg-shell toplevel, or one layer surface per output. Each
// surface that the compositor has configured carries one mode context, made
// and freed through the harness table as X11 does with its windows, and one
// GL context on a wl_egl_window (the platform table's entries, in
// wayland/platform.cpp).
#define GL_GLEXT_PROTOTYPES
#include "wayland/client.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/zorlmode.h"
#include "common/color_names.h"
#include "common/harness.h"
#include "common/keys.h"
#include "common/platform.h"
#include "common/report.h"
#include "common/settings.h"
#include "gl/egl_context.h"
#include "meter/meter.h"
#include "text/texfont.h"
#include "text/ftfont.h"
#include "wayland/cursor.h"
#include "wayland/decoration.h"
#include "wayland/settings.h"
#include "wayland/wayland.h"

Window wayland_surface_window(const WaylandSurface *s)
{
    return Window(reinterpret_cast<uintptr_t>(s));
}

WaylandSurface *wayland_surface_of(WaylandClient *client, wl_surface *surface)
{
    // NOTE: looked up, not taken from the surface's data: the seat's events
    // also name libdecor's surfaces, whose data is libdecor's.
    if (!surface)
        return nullptr;
    for (WaylandSurface *s : client->surfaces)
        if (s->surface == surface)
            return s;
    return nullptr;
}

static int surface_scale(const WaylandSurface *s)
{
    if (s->output)
        return s->output->scale;
    int scale = 1;
    for (const WaylandOutput *output : s->entered)
        scale = std::max(scale, output->scale);
    return scale;
}

int wayland_scaled_size(int logical, int scale120)
{
    return int((long long)logical * scale120 / 60 + 1) / 2;
}

int wayland_preferred_scale(uint32_t given)
{
    if (given == 0)
        return 0;
    return int(std::clamp(given, 120u, 8u * 120u));
}

// Through a viewport the surface is drawn at the scale the compositor
// prefers; until it says, and without one, at its outputs' integer scale.
static void surface_scale_update(WaylandSurface *s)
{
    s->scale = surface_scale(s);
    s->scale120 = s->viewport && s->preferred_scale > 0 ? s->preferred_scale : 120 * s->scale;
}

void wayland_surface_rescale(WaylandClient *client, WaylandSurface *s)
{
    surface_scale_update(s);
    cursor_rescale(client, s);
    if (!s->configured || !s->view.state)
        return;
    int width = wayland_scaled_size(s->width, s->scale120);
    int height = wayland_scaled_size(s->height, s->scale120);
    if (width == s->buffer_width && height == s->buffer_height)
        return;
    s->buffer_width = width;
    s->buffer_height = height;
    harness_table.resize_window(nullptr, s->view.window, s->view.state, width, height);
}

// The size a configure gave, once acked: 0 in a dimension leaves it ours.
void wayland_surface_configured(WaylandClient *client, WaylandSurface *s)
{
    s->width = s->pending_width > 0 ? s->pending_width
                                    : (s->width > 0 ? s->width : client->default_width);
    s->height = s->pending_height > 0 ? s->pending_height
                                      : (s->height > 0 ? s->height : client->default_height);
    s->configured = 1;
    surface_scale_update(s);
    if (!s->view.state) {
        s->buffer_width = wayland_scaled_size(s->width, s->scale120);
        s->buffer_height = wayland_scaled_size(s->height, s->scale120);
        s->view.state = harness_table.start_window(nullptr, s->view.window, harness_table.setup_data);
        if (!s->view.state)
            abort();
        s->view.meter = meter_create_without_x(s->view.window);
        return;
    }
    wayland_surface_rescale(client, s);
}

// ---- fractional scale ------------------------------------------------------

static void fractional_preferred(void *data, wp_fractional_scale_v1 *, uint32_t scale)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    s->preferred_scale = wayland_preferred_scale(scale);
    wayland_surface_rescale(&wayland_client, s);
}

static const wp_fractional_scale_v1_listener fractional_listener = {fractional_preferred};

// ---- wl_surface ------------------------------------------------------------

static void surface_enter(void *data, wl_surface *, wl_output *wl_output)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    WaylandClient *client = &wayland_client;
    for (WaylandOutput *output : client->outputs)
        if (output->output == wl_output &&
            std::find(s->entered.begin(), s->entered.end(), output) == s->entered.end())
            s->entered.push_back(output);
    wayland_surface_rescale(client, s);
}

static void surface_leave(void *data, wl_surface *, wl_output *wl_output)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    WaylandClient *client = &wayland_client;
    s->entered.erase(std::remove_if(s->entered.begin(), s->entered.end(),
                                    [&](WaylandOutput *o) { return o->output == wl_output; }),
                     s->entered.end());
    wayland_surface_rescale(client, s);
}

static const wl_surface_listener surface_listener = {surface_enter, surface_leave};

static WaylandSurface *surface_new(WaylandClient *client)
{
    WaylandSurface *s = new WaylandSurface();
    s->view.window = wayland_surface_window(s);
    s->scale = 1;
    s->scale120 = 120;
    s->surface = wl_compositor_create_surface(client->compositor);
    wl_surface_add_listener(s->surface, &surface_listener, s);
    // A viewport only with the scales to draw at through it.
    if (client->viewporter && client->fractional_manager) {
        s->viewport = wp_viewporter_get_viewport(client->viewporter, s->surface);
        s->fractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(client->fractional_manager, s->surface);
        wp_fractional_scale_v1_add_listener(s->fractional, &fractional_listener, s);
    }
    client->surfaces.push_back(s);
    wayland_host_surface_made(client);
    return s;
}

// ---- toplevel --------------------------------------------------------------

static void xdg_surface_configure(void *data, xdg_surface *xdg, uint32_t serial)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    xdg_surface_ack_configure(xdg, serial);
    wayland_surface_configured(&wayland_client, s);
}

static const xdg_surface_listener xdg_surface_listener_ = {xdg_surface_configure};

static void toplevel_configure(void *data, xdg_toplevel *, int32_t width, int32_t height,
                               wl_array *states)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    s->fullscreen = 0;
    const uint32_t *values = static_cast<const uint32_t *>(states->data);
    for (size_t i = 0; values && i < states->size / sizeof(uint32_t); i++)
        if (values[i] == XDG_TOPLEVEL_STATE_FULLSCREEN)
            s->fullscreen = 1;
    s->pending_width = std::clamp(width, 0, 32767);
    s->pending_height = std::clamp(height, 0, 32767);
}

static void toplevel_close(void *, xdg_toplevel *)
{
    wayland_client.quit = 1;
}

// The later events are not in the version bound.
static const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close,
                                                       nullptr, nullptr};

WaylandSurface *wayland_toplevel_create(WaylandClient *client)
{
    WaylandSurface *s = surface_new(client);
    if (decoration_frame_create(client, s))
        return s;
    s->xdg = xdg_wm_base_get_xdg_surface(client->wm_base, s->surface);
    xdg_surface_add_listener(s->xdg, &xdg_surface_listener_, s);
    s->toplevel = xdg_surface_get_toplevel(s->xdg);
    xdg_toplevel_add_listener(s->toplevel, &toplevel_listener, s);
    xdg_toplevel_set_title(s->toplevel, title_text);
    xdg_toplevel_set_app_id(s->toplevel, "engine");
    if (client->fullscreen)
        xdg_toplevel_set_fullscreen(s->toplevel, nullptr);
    decoration_ask(client, s);
    wl_surface_commit(s->surface);
    return s;
}

// ---- layer surfaces --------------------------------------------------------

static void layer_configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial,
                            uint32_t width, uint32_t height)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    s->pending_width = int(std::min(width, 32767u));
    s->pending_height = int(std::min(height, 32767u));
    wayland_surface_configured(&wayland_client, s);
}

static void layer_closed(void *data, zwlr_layer_surface_v1 *)
{
    // Freed by the run, between frames: a closed may come in the middle of
    // an event pass that still holds the surface.
    static_cast<WaylandSurface *>(data)->closed = 1;
}

static const zwlr_layer_surface_v1_listener layer_listener = {layer_configure, layer_closed};

WaylandSurface *wayland_layer_create(WaylandClient *client, WaylandOutput *output)
{
    WaylandSurface *s = surface_new(client);
    s->output = output;
    output->surface = s;
    s->layer = zwlr_layer_shell_v1_get_layer_surface(client->layer_shell, s->surface,
                                                     output->output, uint32_t(client->layer),
                                                     WAYLAND_LAYER_NAMESPACE);
    zwlr_layer_surface_v1_add_listener(s->layer, &layer_listener, s);
    zwlr_layer_surface_v1_set_anchor(s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(s->layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
    // Above the windows the surface takes the keyboard, so that a screen
    // saver ends on q or Escape; below them it takes no input at all.
    int above = client->layer >= ZWLR_LAYER_SHELL_V1_LAYER_TOP;
    zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer, above ? 1 : 0);
    if (!above) {
        wl_region *region = wl_compositor_create_region(client->compositor);
        wl_surface_set_input_region(s->surface, region);
        wl_region_destroy(region);
    }
    wl_surface_commit(s->surface);
    return s;
}

void wayland_outputs_cover(WaylandClient *client)
{
    if (client->layer < 0 || !client->layer_shell || !client->started)
        return;
    for (WaylandOutput *output : client->outputs)
        if (output->done && !output->surface &&
            (client->output_filter.empty() || output->name == client->output_filter))
            wayland_layer_create(client, output);
}

void wayland_surface_destroy(WaylandClient *client, WaylandSurface *s)
{
    // Before its window's context goes: the meter frees its textures there.
    if (s->view.meter && harness_table.meter_free)
        harness_table.meter_free(s->view.meter);
    s->view.meter = nullptr;
    if (s->view.state)
        harness_table.free_window(nullptr, s->view.window, s->view.state);
    s->view.state = nullptr;
    if (s->frame)
        wl_callback_destroy(s->frame);
    if (s->egl_window)
        wl_egl_window_destroy(s->egl_window);
    if (s->layer)
        zwlr_layer_surface_v1_destroy(s->layer);
    decoration_surface_free(client, s);
    if (s->toplevel)
        xdg_toplevel_destroy(s->toplevel);
    if (s->xdg)
        xdg_surface_destroy(s->xdg);
    if (s->fractional)
        wp_fractional_scale_v1_destroy(s->fractional);
    if (s->viewport)
        wp_viewport_destroy(s->viewport);
    wl_surface_destroy(s->surface);
    if (s->output)
        s->output->surface = nullptr;
    if (client->keyboard_focus == s)
        client->keyboard_focus = nullptr;
    if (client->pointer_focus == s)
        client->pointer_focus = nullptr;
    client->surfaces.erase(std::find(client->surfaces.begin(), client->surfaces.end(), s));
    // A surface may go in the middle of the loop's wait (its output gone):
    // the loop holds no view of it after.
    if (client->frames) {
        std::vector<FrameView *> &views = client->frames->views;
        views.erase(std::remove(views.begin(), views.end(), &s->view), views.end());
    }
    wayland_host_surface_freed(client, s);
    delete s;
}

int wayland_event_dispatch(WaylandClient *, WaylandSurface *s, XEvent *event)
{
    if (harness_table.handle_event(nullptr, s->view.window, s->view.state, event))
        return 0;
    // What the mode leaves: the quit keys quit. There is no bell to ring for
    // the rest, which is dropped.
    return event->type == KeyPress && is_quit_key(&event->xkey);
}
