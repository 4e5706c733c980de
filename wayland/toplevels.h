// Every client's windows, as the compositor's foreign-toplevel list
// (zwlr_foreign_toplevel_manager_v1) tells them: a background or bottom
// layer surface on an output that a fullscreen or maximized window fills
// is not drawn.
// Without the list, frame callbacks alone decide, as for any surface.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <vector>

// ---- the rule, on plain values ----------------------------------------------

// One window as the compositor last described it (at its done).
struct ToplevelSeen {
    std::vector<uint32_t> outputs;   // the outputs it is on, by their global names
    int fullscreen, activated, minimized, maximized;
    // Taken as shown: fullscreen or maximized, and activated since it
    // became so, with
    // nothing since to say it went out of sight (see toplevels_settle).
    int shown;
};

// Brings each window's `shown` up to date after a batch of changes.
//
// NOTE: the list says which outputs a window is on, not whether it is in
// sight: a compositor with workspaces goes on listing a fullscreen window
// on its output while another workspace shows there. So a fullscreen or
// maximized window is taken as shown once it is activated (the user is at it) and
// for as long as the focus stays with it or goes to a window on other
// outputs only; it is no longer taken as shown once a window sharing one
// of its outputs is activated (a switch there), or no window is (the focus
// is on something the list does not hold, such as an empty workspace).
void toplevels_settle(std::vector<ToplevelSeen> *toplevels);
// True when a window taken as shown is on the output.
bool toplevels_cover(const std::vector<ToplevelSeen> &toplevels, uint32_t output);

// ---- the compositor's side ---------------------------------------------------

struct WaylandClient;
struct WaylandOutput;

// A global of the registry: true when it is the list, which is bound when
// the surfaces are background or bottom layers, those fullscreen and
// maximized windows hide.
bool toplevels_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version);
// An output is gone: no window is on it any more.
void toplevels_output_gone(WaylandClient *client, WaylandOutput *output);
// After an event pass: marks each layer surface covered or not. One seen
// again has its meter start afresh and is drawn with the next frame; a
// surface new to an output hidden already is covered from the start.
void toplevels_apply(WaylandClient *client);
// Lets go of the list and every window on it.
void toplevels_release(WaylandClient *client);
