// Each output's power as the compositor tells it
// (zwlr_output_power_manager_v1): an output whose mode is off gets no
// frames until it is on again. Without the manager, or for an output whose
// power object failed, the output counts as on, and frame callbacks alone
// decide, as for any surface.
#pragma once

#include <wayland-client.h>

#include <cstdint>

struct WaylandClient;
struct WaylandOutput;
struct WaylandSurface;

// A global of the registry: true when it is the manager, which is bound,
// and every output known so far gets its power object.
bool output_power_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                         const char *interface, uint32_t version);
// An output was bound: its power object, once the manager is there.
void output_power_output_added(WaylandClient *client, WaylandOutput *output);
// An output is going: its power object goes first, before its wl_output.
void output_power_output_gone(WaylandOutput *output);
// Lets go of every power object and of the manager.
void output_power_release(WaylandClient *client);

// True while the compositor has the output's power off.
bool output_power_is_off(const WaylandOutput *output);
// A layer surface: its output is off; a window: it is on outputs, and every
// one of them is off.
bool output_power_surface_off(const WaylandSurface *surface);
