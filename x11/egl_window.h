// The X11 windows' GL contexts on EGL's X11 platform: the platform table's
// GL entries, the visual hook, and the EGL display and configuration of a
// screen.
#pragma once

#include <EGL/egl.h>
#include <X11/Xlib.h>

#include "gl/egl_context.h"

struct ModeContext;
struct ShmPresent;

// What a context draws on, on X11: one record per window, shared by every
// mode context on it (the monitors of a root) and freed with the last.
struct X11GlWindow {
    GlContext gl;   // gl.platform_window points back here
    // A software rasteriser draws into a pbuffer (gl.surface), put on the
    // window from shared memory (shm_present.h), once a frame finds the
    // window fitting; until then, and whenever that cannot be had, into the
    // window surface.
    int present_off_screen;
    ShmPresent *present;
    Visual *visual;
    int depth;
    Display *display;
    Window window;
    int users;
    X11GlWindow *next;
};

// The X11 record of a context made here.
X11GlWindow *x11_gl(GlContext *gl);
// The server painted some of the window with its own background again (an
// expose, a map): its next present puts all of it.
void x11_gl_window_exposed(Display *dpy, Window window);

EGLDisplay egl_display_for_screen(Screen *screen);
void egl_config_choose(Screen *screen, EGLDisplay display, long visual_id, EGLConfig *config);
// The harness table's visual_hook.
Visual *gl_visual_pick(Screen *screen);
// The visual of this screen for a configuration's native visual id: the
// visual itself, or one like it when the id belongs to the default screen.
Visual *gl_visual_of_config_id(Screen *screen, EGLint config_visual_id);

// The platform table's GL entries (see common/platform.h).
GlContext **gl_context_attach_x11(ModeContext *ctx);
int gl_context_fits_x11(ModeContext *ctx);
void gl_context_release_x11(ModeContext *ctx);
int x11_gl_present(GlContext *gl);
void x11_gl_failure(GlContext *gl, unsigned long window);
// A colour name or number as the server parses it in the window's colormap.
int x11_color_parse(ModeContext *ctx, const char *text, unsigned short rgb[3]);
