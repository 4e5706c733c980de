// The EGL-backed GL context of each mode window: what every platform shares
// of it. What a context draws on (an X window with its visual, pbuffer and
// shared image; a Wayland surface) is the platform's own record, which the
// context points to.
#pragma once

#include <EGL/egl.h>

#include <cstddef>

#include "gl/damage.h"
#include "gl/glx_entry.h"

struct GlContext {
    EGLDisplay display;
    // What is drawn in: a window surface, or another surface of the
    // window's size that the platform presents from.
    EGLSurface surface;
    EGLContext context;
    EGLConfig config;
    // The largest window the GL can draw, from its limits, read once the
    // context exists.
    int max_width;
    int max_height;
    int too_large;         // a size beyond them was seen since the last frame drawn
    int too_large_said;    // and a frame sat out for it said so
    // A size beyond them was drawn smaller, and said so, since the last
    // frame drawn at the window's own size.
    int drawn_smaller;
    // The window's size at the last frame drawn, the frames drawn at it
    // since it changed, and whether memory is to be given back once the
    // size holds (gl_context_drawn_at).
    int drawn_width, drawn_height;
    int frames_at_size;
    int resized;
    // The platform's record of what the context draws on.
    void *platform_window;
    // What the frame being drawn changes of the window.
    GlDamage damage;
};

extern GlContext *current_gl_context;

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
// A visual_id of -1 asks for no native visual.
int egl_config_attribs(int index, int pass, int prefers_glsl, long visual_id, EGLint *attribs);
// The channel sizes of a configuration EGL matched.
struct EglConfigSizes {
    EGLint red, green, blue, alpha;
};
// Of the configurations EGL matched, with their channel sizes in its order,
// the one an opaque surface takes: the first of 8 bits a channel without
// alpha, else the first without alpha, else the first; -1 for none.
int egl_config_pick_opaque(const EglConfigSizes *sizes, int count);
// The configuration of the first requirement list and pass that matches, as
// multiSample, forceSingleSample and prefersGLSL steer them: with opaque
// false, the one configuration of the native visual visual_id (-1: any);
// with opaque true, of the list's matches with alpha asked off, the one
// egl_config_pick_opaque takes. Null for none.
EGLConfig egl_config_search(EGLDisplay display, int multi_sample, int force_single_sample,
                            int prefers_glsl, long visual_id, int opaque);
// The eglCreateContext attribute list: shader-preferring or fixed-function.
const EGLint *egl_context_attribs(int prefers_glsl);
// A context of the configuration: shader-preferring when asked and offered,
// else fixed-function; EGL_NO_CONTEXT when neither can be had.
EGLContext egl_context_create(EGLDisplay display, EGLConfig config, int prefers_glsl);
// eglMakeCurrent of the context with its surface; false when it failed.
int egl_make_current(GlContext *gl);

// The largest size the GL can draw in each direction: the smallest of the
// limits it reported (0 for one it does not know); INT_MAX without any.
int gl_drawable_limit(int viewport, int renderbuffer, int texture);
// With the context current: its max_width and max_height from the GL's limits.
void gl_limits_query(GlContext *gl);
int gl_size_within(const GlContext *gl, int width, int height);
// The largest size within max_width x max_height of the same shape as
// width x height (each at least 1), or the size itself where it is within.
void gl_size_fitted(int width, int height, int max_width, int max_height, int *fitted_width,
                    int *fitted_height);
// A frame of a window of width x height drawn at the drawing size: the
// first of a time beyond the limits says so, once. Once the size has held
// for GL_SETTLED_FRAMES frames after a change, the heap's free pages go back
// to the system.
enum { GL_SETTLED_FRAMES = 30 };
void gl_context_drawn_at(GlContext *context, int width, int height);
// Destroys the context and its surface; nothing current names them after.
// The record itself is its platform's to free.
void gl_context_destroy(GlContext *gl);

// Whether a renderer draws on the CPU: Mesa's llvmpipe or softpipe.
int gl_renderer_is_software(const char *renderer);

// True for the one GL vendor whose line smoothing must stay off.
int gl_vendor_needs_filter(const char *vendor);
// Switches gl_enable to gl_enable_filtered on that vendor; never switches back.
void gl_vendor_workaround(const char *vendor);
