// A window's title bar and frame: the compositor's own where it offers
// them (xdg-decoration), else drawn by libdecor with its plugin. A
// fullscreen window and the layer surfaces have none.
#pragma once

#include <wayland-client.h>

#include <cstdint>

struct WaylandClient;
struct WaylandSurface;

// A global of the registry: true when it is the decoration manager.
bool decoration_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                       const char *interface, uint32_t version);
// A global withdrawn: true when it was the decoration manager. A window
// asked for already keeps what it was given.
bool decoration_global_remove(WaylandClient *client, uint32_t name);
// The plugin directory libdecor reads: LIBDECOR_PLUGIN_DIR, else its own;
// whether a plugin is there to draw with.
bool decoration_plugin_present(const char *dir);
// Decorates a toplevel about to be made, through libdecor where the
// compositor offers no decorations but the subsurfaces and shared memory
// libdecor draws them with. Returns true when libdecor has
// made the surface's xdg objects and configures it; false when the caller
// makes them (and then calls decoration_ask before the first commit).
bool decoration_frame_create(WaylandClient *client, WaylandSurface *s);
// Asks the compositor to draw a plain toplevel's decorations, where it can.
void decoration_ask(WaylandClient *client, WaylandSurface *s);
// Lets go of a surface's decorations, before the surface itself.
void decoration_surface_free(WaylandClient *client, WaylandSurface *s);
// What libdecor's plugin has to do with the events just read, without
// waiting.
void decoration_dispatch(WaylandClient *client);
// Lets go of the manager and of libdecor, once no surface is left.
void decoration_release(WaylandClient *client);
