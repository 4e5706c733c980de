// What the mode's life cycle needs of the platform its windows live on: the
// X11 harness's windows by default, another platform's surfaces when that
// platform installs its own table before it starts a window. The adapter and
// the GL entry points call through it and never ask which platform it is.
#pragma once

#include <X11/Xlib.h>

struct GlContext;
struct ModeContext;

struct ModePlatform {
    // Fills the context's window attributes (at least the size), its
    // pixels, colours and GC, and whatever input selection the window needs.
    void (*window_start)(ModeContext *ctx);
    // Clears the window to its background before the mode draws anew.
    void (*window_clear)(ModeContext *ctx);
    // Releases what window_start made.
    void (*window_end)(ModeContext *ctx);
    // The GL context of the window: attach, the size guard before a frame,
    // release (see visuals/glx_entry.h).
    GlContext **(*gl_attach)(ModeContext *ctx);
    int (*gl_fits)(ModeContext *ctx);
    void (*gl_release)(ModeContext *ctx);
    // The current size of a window of the platform, in pixels: the frame-rate
    // meter's, which may be another context's window than the one drawing.
    void (*window_size)(Display *dpy, Window window, int *width, int *height);
};

// The X11 windows' table.
extern const ModePlatform mode_platform_x11;
// The table in use; &mode_platform_x11 unless a platform has set its own.
extern const ModePlatform *mode_platform;
