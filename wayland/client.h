// The Wayland platform's records, shared by its files: the connection with
// its globals (client.cpp), the surfaces each with one mode context
// (surface.cpp), and the run (run.cpp).
#pragma once

#include <EGL/egl.h>
#include <X11/Xlib.h>
#include <wayland-client.h>
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/dismiss.h"
#include "common/frame_loop.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

struct FpsState;
struct zwlr_output_power_manager_v1;
struct zwlr_output_power_v1;
struct WaylandCursor;
struct WaylandPlasmaWindows;
struct WaylandSurface;
struct WaylandToplevels;
struct libdecor;
struct libdecor_frame;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;

// The namespace of every layer surface, whatever the program's name, for
// compositors' rules to match.
#define WAYLAND_LAYER_NAMESPACE "engine"

struct WaylandOutput {
    wl_output *output;
    uint32_t global_name;
    std::string name;   // the compositor's name for it (version 4), else empty
    int scale;
    int done;           // its first description is complete
    // Where it lies in the compositor's space, in surface coordinates, as
    // its position and current mode over its scale tell it.
    int x, y, mode_width, mode_height;
    WaylandSurface *surface;   // its layer surface, if any
    zwlr_output_power_v1 *power;   // its power mode, where the compositor tells it
    int power_off;                 // the compositor has its power off
};

struct WaylandSurface {
    // What the frame loop draws: the mode's state and meter, handed the
    // surface's handle as its window (wayland_surface_window), and whether
    // a fullscreen window covers it.
    FrameView view;
    wl_surface *surface;
    xdg_surface *xdg;
    xdg_toplevel *toplevel;
    zwlr_layer_surface_v1 *layer;
    // A toplevel's decorations: asked of the compositor, or libdecor's
    // frame, which then holds the xdg objects (xdg and toplevel stay null).
    zxdg_toplevel_decoration_v1 *decoration;
    libdecor_frame *decor_frame;
    int fullscreen;          // a toplevel the compositor made fullscreen
    WaylandOutput *output;   // a layer surface's output
    std::vector<WaylandOutput *> entered;   // outputs a toplevel is on
    wl_egl_window *egl_window;
    int width, height;       // in surface coordinates
    int pending_width, pending_height;
    int scale;               // the integer scale of its outputs
    // With the compositor's fractional scales: the surface's viewport,
    // which shows any buffer at the surface's size, and the scale the
    // compositor prefers for it, in 120ths (0 until it says).
    wp_viewport *viewport;
    wp_fractional_scale_v1 *fractional;
    int preferred_scale;
    int scale120;            // the scale it is drawn at, in 120ths
    // What the surface was last given: buffer scale, opaque region and
    // viewport size.
    int sent_scale, sent_width, sent_height;
    int configured;          // a configure has been acked
    int buffer_width, buffer_height;   // the size the mode was last given
    wl_callback *frame;      // asked for with the last frame drawn
    int shown;               // the frame drawn last was presented
    int closed;              // the compositor will not show it again
};

struct WaylandClient {
    wl_display *display;
    std::string display_name;
    wl_registry *registry;
    wl_compositor *compositor;
    xdg_wm_base *wm_base;
    zwlr_layer_shell_v1 *layer_shell;
    wp_viewporter *viewporter;
    wp_fractional_scale_manager_v1 *fractional_manager;
    wl_shm *shm;
    zxdg_decoration_manager_v1 *decoration_manager;
    uint32_t decoration_global_name;
    libdecor *decor;           // started for the first window it decorates
    int decor_missing;         // it can't be: windows go bare
    int subsurfaces_offered;   // wl_subcompositor, which libdecor draws with
    wl_seat *seat;
    wl_keyboard *keyboard;
    wl_pointer *pointer;
    xkb_context *xkb;
    xkb_keymap *keymap;
    xkb_state *key_state;
    WaylandSurface *keyboard_focus;
    WaylandSurface *pointer_focus;
    std::vector<WaylandOutput *> outputs;
    std::vector<WaylandSurface *> surfaces;
    WaylandToplevels *toplevels;   // every client's windows, where the compositor lists them
    FrameLoop *frames;             // the loop drawing the surfaces' views, once it runs
    zwlr_output_power_manager_v1 *output_power_manager;   // outputs' power, where offered
    // A descriptor the wait watches beside the connection and the signals'
    // (-1: none), for these events: the frame loop's (the system bus).
    int wait_fd;
    short wait_events;
    WaylandPlasmaWindows *plasma_windows;   // the same from KWin's list
    WaylandCursor *cursor;     // the pointer's image over our surfaces
    EGLDisplay egl_display;
    EGLConfig egl_config;

    // Settings.
    int layer;                 // -1: a toplevel window
    std::string output_filter; // -output: only this output
    int fullscreen;
    int default_width, default_height;
    DismissWatch dismiss;      // -dismiss; positions in the pointer's surface

    int started;               // surfaces may be made: EGL and the platform are ready
    // Until the first round trips and the first configure are done: the
    // time (frame_now_usecs) the compositor has to answer by; 0 after.
    long long startup_deadline;
    int quit;                  // a quit key or the window's close
    // Bytes read that serve nothing of ours are most often events for the
    // GL's own queue, or the start of a message still on its way; they may
    // also be bytes the client library can make no message of, and waits
    // for the rest of without end. A round trip asked for then tells which:
    // its answer comes, or bytes come and it never does.
    int unserved;              // a read since the last answer served nothing of ours
    wl_callback *probe;        // the round trip asked for, until its answer
    long long probe_due;       // when its answer is due (frame_now_usecs)
    long long probe_next;      // the earliest time for the next
    int probe_reads;           // reads since it was asked that did not answer it
    int dropped;               // the last surface went without the compositor's closed
};

extern WaylandClient wayland_client;

// client.cpp: connection, globals, outputs and input.
int wayland_connect(WaylandClient *client);
void wayland_input_release(WaylandClient *client);
// Frees every surface, output and global, and closes the connection.
void wayland_disconnect(WaylandClient *client);
// Ends the process with one line when the connection has failed.
void wayland_check_connection(WaylandClient *client);
// The end for a connection that failed, with the line for how: a protocol
// error, what came making no message, or the connection's end (none when
// the host let us go, wayland_host_let_go).
[[noreturn]] void wayland_connection_lost(WaylandClient *client);
// Waits up to timeout_usecs for the compositor, a signal or wait_fd (forever
// when negative) and serves what came from the compositor; returns once something
// came or the time is up.
// Before the compositor has answered the start-up, a wait ends with one line
// and exit status 1 at the deadline; after it, bytes that make no message
// end it with one line and status 1 within WAYLAND_ANSWER_SECONDS.
void wayland_events_wait(WaylandClient *client, long long timeout_usecs);
enum { WAYLAND_STARTUP_SECONDS = 10, WAYLAND_ANSWER_SECONDS = 5 };

// host.cpp: what hosts other than a desktop expect (a lock screen's nested
// compositor, an idle daemon's start).
// The settings the host's environment gives: the output it names.
void wayland_host_settings(WaylandClient *client);
// A layer when none is asked for and the compositor has only the layer
// shell to show surfaces with.
void wayland_host_layer(WaylandClient *client);
// Notes each surface made and each surface freed, for wayland_host_let_go.
void wayland_host_surface_made(WaylandClient *client);
void wayland_host_surface_freed(WaylandClient *client, const WaylandSurface *s);
// True when the connection ends with no surface of ours open (every one
// closed by the compositor, or none made yet since the start): the host is
// done with us, which is no failure.
int wayland_host_let_go(const WaylandClient *client);

// surface.cpp: surfaces, each with its mode context and GL.
// The window the mode is handed for a surface: the surface's own handle,
// which the platform's entries take back from the mode context.
Window wayland_surface_window(const WaylandSurface *s);
WaylandSurface *wayland_surface_of(WaylandClient *client, wl_surface *surface);
WaylandSurface *wayland_toplevel_create(WaylandClient *client);
// A configure acked: the surface takes its size (and its mode context the
// first time).
void wayland_surface_configured(WaylandClient *client, WaylandSurface *s);
WaylandSurface *wayland_layer_create(WaylandClient *client, WaylandOutput *output);
void wayland_surface_destroy(WaylandClient *client, WaylandSurface *s);
// Layer surfaces for every described output that the settings take and that
// has none yet.
void wayland_outputs_cover(WaylandClient *client);
// The scale a surface should be drawn at now, and the mode's size for it.
void wayland_surface_rescale(WaylandClient *client, WaylandSurface *s);
// A buffer's side for a surface's side at a scale in 120ths, rounded half
// away from zero as the fractional-scale protocol rounds it.
int wayland_scaled_size(int logical, int scale120);
// A preferred scale from the compositor, in 120ths, as the surfaces take
// it: 0 (no preference: the outputs' integer scale holds) for 0, else
// within 1 to 8, as the integer scales are.
int wayland_preferred_scale(uint32_t given);

// run.cpp: the outputs' names as -output takes them, for the line that says
// none matched: "HEADLESS-1, HEADLESS-2", "(unnamed)" for one without a
// name, "none" when there are none.
std::string wayland_output_names(const WaylandClient *client);

// Hands the mode an input event for the surface; returns 1 when it asks to quit.
int wayland_event_dispatch(WaylandClient *client, WaylandSurface *s, XEvent *event);

