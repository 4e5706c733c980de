// Hosts other than a desktop. A lock screen that shows a live background
// runs us as a client of a compositor of its own: it hands over the
// connection in WAYLAND_SOCKET, offers the layer shell but no xdg-shell and
// no seat, may name the one output it wants drawn, and when it unlocks it
// closes our surfaces and then the connection, or the connection alone when
// there was no surface to close.
#include <cstdlib>

#include "wayland/client.h"

// The output a lock screen's plugin host names for a client that is to draw
// on that one. NOTE: over the output setting: the host starts one client per
// output with the name of its output, while the setting may come from a
// resource file written for the desktop.
void wayland_host_settings(WaylandClient *client)
{
    const char *name = getenv("SWAYLOCK_PLUGIN_OUTPUT_NAME");
    if (name && name[0])
        client->output_filter = name;
}

// NOTE: the background layer: such a host puts its own lock indicator over
// whatever its clients show, as it does with a wallpaper program, the usual
// client there; and with no seat, the keyboard the upper layers take means
// nothing.
void wayland_host_layer(WaylandClient *client)
{
    if (client->layer < 0 && !client->wm_base && client->layer_shell)
        client->layer = ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
}

void wayland_host_surface_made(WaylandClient *client)
{
    client->dropped = 0;
}

// Whether the last surface to go went without the compositor's closed (its
// output unplugged, say): that leaves us with less than we were given.
void wayland_host_surface_freed(WaylandClient *client, const WaylandSurface *s)
{
    if (client->surfaces.empty())
        client->dropped = !s->closed;
}

// Closed surfaces wait for the run to free them: the connection may end
// before it has. A run that holds no surface at all (the output it is to
// draw on never came) has nothing the end takes either.
int wayland_host_let_go(const WaylandClient *client)
{
    if (!client->started)
        return 0;
    for (const WaylandSurface *s : client->surfaces)
        if (!s->closed)
            return 0;
    return !client->dropped;
}
