// Decorations. Where the compositor offers xdg-decoration (sway, KWin,
// phoc, cage) the toplevel asks it for server-side ones; where it offers
// none (mutter, weston) libdecor takes the toplevel over and its plugin
// draws a title bar and a frame in subsurfaces of its own, with move,
// resize and close. libdecor's objects live on the program's connection
// and its default queue, so the program's event pass serves them; its
// dispatch is called after each pass for what the plugin does besides.
#include "wayland/decoration.h"

#include <dirent.h>
#include <libdecor.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/harness.h"
#include "common/report.h"
#include "wayland/client.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"

bool decoration_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                       const char *interface, uint32_t)
{
    // libdecor's plugin draws in subsurfaces: without them it can't.
    if (strcmp(interface, wl_subcompositor_interface.name) == 0) {
        client->subsurfaces_offered = 1;
        return true;
    }
    if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) != 0)
        return false;
    if (!client->decoration_manager) {
        client->decoration_manager = static_cast<zxdg_decoration_manager_v1 *>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
        client->decoration_global_name = name;
    }
    return true;
}

bool decoration_global_remove(WaylandClient *client, uint32_t name)
{
    if (!client->decoration_manager || client->decoration_global_name != name)
        return false;
    // The decorations made with it are objects of their own, which stay.
    zxdg_decoration_manager_v1_destroy(client->decoration_manager);
    client->decoration_manager = nullptr;
    client->decoration_global_name = 0;
    return true;
}

bool decoration_plugin_present(const char *dir)
{
    DIR *d = opendir(dir);
    if (!d)
        return false;
    bool found = false;
    while (dirent *entry = readdir(d)) {
        size_t length = strlen(entry->d_name);
        if (length > 3 && strcmp(entry->d_name + length - 3, ".so") == 0) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

void decoration_ask(WaylandClient *client, WaylandSurface *s)
{
    if (!client->decoration_manager || !s->toplevel || client->fullscreen)
        return;
    // The compositor's answer (its configure) is not needed: it draws them
    // or leaves the window bare, and libdecor cannot take a toplevel that
    // is made already.
    s->decoration =
        zxdg_decoration_manager_v1_get_toplevel_decoration(client->decoration_manager, s->toplevel);
    zxdg_toplevel_decoration_v1_set_mode(s->decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

// ---- libdecor ----------------------------------------------------------------

static void libdecor_failed(libdecor *, libdecor_error, const char *message)
{
    report("libdecor: %s\n", message ? message : "(no message)");
}

static libdecor_interface libdecor_listener = {
    .error = libdecor_failed,
    .reserved0 = nullptr, .reserved1 = nullptr, .reserved2 = nullptr, .reserved3 = nullptr,
    .reserved4 = nullptr, .reserved5 = nullptr, .reserved6 = nullptr, .reserved7 = nullptr,
    .reserved8 = nullptr, .reserved9 = nullptr,
};

static void frame_configure(libdecor_frame *frame, libdecor_configuration *configuration,
                            void *data)
{
    WaylandSurface *s = static_cast<WaylandSurface *>(data);
    WaylandClient *client = &wayland_client;
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height))
        width = height = 0;
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    s->fullscreen = libdecor_configuration_get_window_state(configuration, &state) &&
                    (state & LIBDECOR_WINDOW_STATE_FULLSCREEN);
    s->pending_width = std::clamp(width, 0, 32767);
    s->pending_height = std::clamp(height, 0, 32767);
    // The size the surface takes at once (wayland_surface_configured), for
    // the frame drawn around it.
    int content_width = s->pending_width > 0 ? s->pending_width
                                             : (s->width > 0 ? s->width : client->default_width);
    int content_height = s->pending_height > 0
                             ? s->pending_height
                             : (s->height > 0 ? s->height : client->default_height);
    libdecor_state *committed =
        libdecor_state_new(std::max(content_width, 1), std::max(content_height, 1));
    libdecor_frame_commit(frame, committed, configuration);
    libdecor_state_free(committed);
    wayland_surface_configured(client, s);
}

static void frame_close(libdecor_frame *, void *)
{
    wayland_client.quit = 1;
}

// The frame's own surfaces changed: they show with the window's next commit.
static void frame_commit(libdecor_frame *, void *data)
{
    wl_surface_commit(static_cast<WaylandSurface *>(data)->surface);
}

static void frame_dismiss_popup(libdecor_frame *, const char *, void *)
{
}

static libdecor_frame_interface frame_listener = {
    .configure = frame_configure,
    .close = frame_close,
    .commit = frame_commit,
    .dismiss_popup = frame_dismiss_popup,
    .reserved0 = nullptr, .reserved1 = nullptr, .reserved2 = nullptr, .reserved3 = nullptr,
    .reserved4 = nullptr, .reserved5 = nullptr, .reserved6 = nullptr, .reserved7 = nullptr,
    .reserved8 = nullptr, .reserved9 = nullptr,
};

// libdecor once, the first time a window needs it; false (and one line)
// when there is no plugin to draw with, and the window goes bare.
static bool libdecor_start(WaylandClient *client)
{
    if (client->decor)
        return true;
    if (client->decor_missing)
        return false;
    const char *dir = getenv("LIBDECOR_PLUGIN_DIR");
    if (!dir || !dir[0])
        dir = LIBDECOR_PLUGIN_DIR_DEFAULT;
    if (!decoration_plugin_present(dir)) {
        report("no libdecor plugin in %s; the window has no decorations\n", dir);
        client->decor_missing = 1;
        return false;
    }
    client->decor = libdecor_new(client->display, &libdecor_listener);
    if (!client->decor) {
        report("can't start libdecor; the window has no decorations\n");
        client->decor_missing = 1;
        return false;
    }
    return true;
}

bool decoration_frame_create(WaylandClient *client, WaylandSurface *s)
{
    // The compositor draws them, or none are wanted.
    if (client->decoration_manager || client->fullscreen || !client->subsurfaces_offered ||
        !client->shm || !libdecor_start(client))
        return false;
    s->decor_frame = libdecor_decorate(client->decor, s->surface, &frame_listener, s);
    if (!s->decor_frame)
        return false;
    libdecor_frame_set_title(s->decor_frame, title_text);
    libdecor_frame_set_app_id(s->decor_frame, "engine");
    libdecor_frame_map(s->decor_frame);
    return true;
}

void decoration_surface_free(WaylandClient *, WaylandSurface *s)
{
    if (s->decoration)
        zxdg_toplevel_decoration_v1_destroy(s->decoration);
    s->decoration = nullptr;
    // With its frame go the xdg objects it made for the surface.
    if (s->decor_frame)
        libdecor_frame_unref(s->decor_frame);
    s->decor_frame = nullptr;
}

void decoration_dispatch(WaylandClient *client)
{
    if (client->decor)
        libdecor_dispatch(client->decor, 0);
}

void decoration_release(WaylandClient *client)
{
    if (client->decor)
        libdecor_unref(client->decor);
    client->decor = nullptr;
    if (client->decoration_manager)
        zxdg_decoration_manager_v1_destroy(client->decoration_manager);
    client->decoration_manager = nullptr;
}
