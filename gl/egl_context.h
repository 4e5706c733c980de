// The EGL-backed GL context of each mode window.
#pragma once

#include <EGL/egl.h>

#include <cstddef>

#include "gl/glx_entry.h"

struct ShmPresent;

struct GlContext {
    EGLDisplay display;
    // What is drawn in: the window surface, or a pbuffer of the window's
    // size while present is set.
    EGLSurface surface;
    EGLContext context;
    EGLConfig config;
    // The largest window the GL can draw, from its limits, read once the
    // context exists.
    int max_width;
    int max_height;
    int too_large;   // a size beyond them was seen since the last frame drawn
    // A software rasteriser draws into a pbuffer, put on the window from
    // shared memory (shm_present.h), once a frame finds the window fitting;
    // until then, and whenever that cannot be had, into the window surface.
    int present_off_screen;
    ShmPresent *present;
    Visual *visual;
    int depth;
    // The window's one context and surface serve every mode context on it
    // (the monitors of a root): kept on a list by window, freed with the last.
    Display *x_display;
    Window window;
    int users;
    GlContext *next;
};

extern GlContext *current_gl_context;

// Program name (at most 40 characters), ": " and the local time HH:MM:SS.
const char *timestamped_prefix(void);
EGLDisplay egl_display_for_screen(Screen *screen);
void egl_config_choose(Screen *screen, EGLDisplay display, long visual_id, EGLConfig *config);
// The harness table's visual_hook.
Visual *gl_visual_pick(Screen *screen);

// The pieces above, as functions of plain values.

// The visual of this screen for a configuration's native visual id: the
// visual itself, or one like it when the id belongs to the default screen.
Visual *gl_visual_of_config_id(Screen *screen, EGLint config_visual_id);

// The prefix text for a given name and time of day, into buffer.
void timestamped_prefix_format(char *buffer, size_t size, const char *name,
                               int hour, int minute, int second);

enum {
    EGL_CONFIG_LIST_COUNT = 13,
    // Longest configuration attribute array, EGL_NONE included.
    EGL_CONFIG_ATTRIB_MAX = 25,
};

// First requirement list tried, and how many renderable-type passes there are.
int egl_config_first_list(int multi_sample, int force_single_sample);
int egl_config_pass_count(int prefers_glsl);
// Fills attribs (room for EGL_CONFIG_ATTRIB_MAX) with requirement list `index`
// for pass `pass`; returns the number of values written, EGL_NONE included.
int egl_config_attribs(int index, int pass, int prefers_glsl, long visual_id, EGLint *attribs);
// The eglCreateContext attribute list: shader-preferring or fixed-function.
const EGLint *egl_context_attribs(int prefers_glsl);

// The largest size the GL can draw in each direction: the smallest of the
// limits it reported (0 for one it does not know); INT_MAX without any.
int gl_drawable_limit(int viewport, int renderbuffer, int texture);
// With the context current: its max_width and max_height from the GL's limits.
void gl_limits_query(GlContext *gl);
// Frees the context and what it draws in; nothing current names it after.
void gl_context_destroy(GlContext *gl);

// Whether a renderer draws on the CPU: Mesa's llvmpipe or softpipe.
int gl_renderer_is_software(const char *renderer);

// True for the one GL vendor whose line smoothing must stay off.
int gl_vendor_needs_filter(const char *vendor);
// Switches gl_enable to gl_enable_filtered on that vendor; never switches back.
void gl_vendor_workaround(const char *vendor);
