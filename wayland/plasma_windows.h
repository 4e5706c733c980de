// Every client's windows as KWin lists them (org_kde_plasma_window_management):
// each window's state (fullscreen, maximized, minimized, active) and its
// geometry in the compositor's space, which places it on outputs. The same
// rule as the foreign-toplevel list's (toplevels_settle) then says which
// outputs are hidden; while the desktop is shown, none is.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <vector>

struct ToplevelSeen;
struct WaylandClient;
struct WaylandOutput;

// ---- on plain values ---------------------------------------------------------

// An output's place, by its global name.
struct OutputPlace {
    uint32_t name;
    int x, y, width, height;
};

// The outputs a window's rectangle overlaps, by their global names; none
// for an empty rectangle.
std::vector<uint32_t> plasma_window_outputs(long long x, long long y, long long width,
                                            long long height,
                                            const std::vector<OutputPlace> &outputs);
// A window's state flags as the rule reads them; other bits are ignored.
void plasma_state_read(uint32_t flags, ToplevelSeen *seen);

// ---- the compositor's side ----------------------------------------------------

// A global of the registry: true when it is the window list, which is
// bound for the background and bottom layers only.
bool plasma_windows_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                           const char *interface, uint32_t version);
// The list withdrawn: every window on it is forgotten.
bool plasma_windows_global_remove(WaylandClient *client, uint32_t name);
// After an event pass: brings the rule up to date.
void plasma_windows_settle(WaylandClient *client);
// True when a window taken as shown is on the output.
bool plasma_windows_cover(WaylandClient *client, const WaylandOutput *output);
void plasma_windows_release(WaylandClient *client);
