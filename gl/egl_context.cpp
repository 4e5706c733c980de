// The GL context of each mode window comes from EGL; this file holds what
// every platform shares of it: the configurations asked for, the context's
// creation, its limits and destruction, the messages' prefix, and the GLX
// entry points the drawing code calls, defined here as thin wrappers over
// the platform's table (common/platform.h).
//
// Order of use: the platform chooses a configuration (egl_config_attribs),
// gl_context_attach creates the context when the mode starts, every frame
// goes through glXMakeCurrent and glXSwapBuffers, and gl_context_release
// destroys it when the mode lets the window go. The X11 windows' side is
// x11/egl_window.cpp, the Wayland surfaces' wayland/surface.cpp.
#include "gl/egl_context.h"

#include <GL/gl.h>
#include <malloc.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/harness.h"
#include "common/platform.h"
#include "common/report.h"
#include "common/utf8.h"
#include "gl/gl_enable.h"

GlContext *current_gl_context = nullptr;

// ---- configuration requirements -------------------------------------------

// One row of requirements; 0 means the attribute is left out.
struct EglConfigRequirement {
    EGLint color;     // red, green and blue each
    EGLint alpha;
    EGLint depth;
    EGLint stencil;
    EGLint samples;   // with one sample buffer
};

static const EglConfigRequirement egl_config_requirements[] = {
    {8, 8, 8, 1, 8},
    {8, 8, 8, 1, 6},
    {8, 8, 8, 1, 4},
    {8, 8, 8, 1, 2},
    {8, 8, 8, 1, 0},
    {8, 0, 8, 1, 0},
    {4, 0, 4, 1, 0},
    {2, 0, 2, 1, 0},
    {8, 8, 8, 0, 0},
    {8, 0, 8, 0, 0},
    {4, 0, 4, 0, 0},
    {2, 0, 2, 0, 0},
    {1, 0, 1, 0, 0},
};
static_assert(sizeof egl_config_requirements / sizeof egl_config_requirements[0] ==
              EGL_CONFIG_LIST_COUNT);

// The lists from here on ask for no multisampling.
enum { EGL_FIRST_SINGLE_SAMPLE_LIST = 4 };

int egl_config_first_list(int multi_sample, int force_single_sample)
{
    return multi_sample && !force_single_sample ? 0 : EGL_FIRST_SINGLE_SAMPLE_LIST;
}

int egl_config_pass_count(int prefers_glsl)
{
    return prefers_glsl ? 2 : 1;
}

int egl_config_attribs(int index, int pass, int prefers_glsl, long visual_id, EGLint *attribs)
{
    const EglConfigRequirement &req = egl_config_requirements[index];
    int n = 0;
    attribs[n++] = EGL_SURFACE_TYPE;
    attribs[n++] = EGL_WINDOW_BIT;
    attribs[n++] = EGL_COLOR_BUFFER_TYPE;
    attribs[n++] = EGL_RGB_BUFFER;
    attribs[n++] = EGL_RED_SIZE;
    attribs[n++] = req.color;
    attribs[n++] = EGL_GREEN_SIZE;
    attribs[n++] = req.color;
    attribs[n++] = EGL_BLUE_SIZE;
    attribs[n++] = req.color;
    if (req.alpha) {
        attribs[n++] = EGL_ALPHA_SIZE;
        attribs[n++] = req.alpha;
    }
    attribs[n++] = EGL_DEPTH_SIZE;
    attribs[n++] = req.depth;
    if (req.stencil) {
        attribs[n++] = EGL_STENCIL_SIZE;
        attribs[n++] = req.stencil;
    }
    if (req.samples) {
        attribs[n++] = EGL_SAMPLE_BUFFERS;
        attribs[n++] = 1;
        attribs[n++] = EGL_SAMPLES;
        attribs[n++] = req.samples;
    }
    attribs[n++] = EGL_RENDERABLE_TYPE;
    attribs[n++] = prefers_glsl && pass == 0 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES_BIT;
    if (visual_id != -1) {
        attribs[n++] = EGL_NATIVE_VISUAL_ID;
        attribs[n++] = EGLint(visual_id);
    }
    attribs[n++] = EGL_NONE;
    return n;
}

static const EGLint fixed_function_context_attribs[] = {
    EGL_CONTEXT_MAJOR_VERSION, 1, EGL_CONTEXT_MINOR_VERSION, 3, EGL_NONE,
};
static const EGLint shader_context_attribs[] = {
    EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE,
};

// NOTE: a compositor blends a buffer with alpha over what lies below, and
// the GL leaves alpha below one wherever the translucent blocks are drawn
// (on X11 the window's visual has no alpha to show). Of the configurations
// without alpha, one of 8 bits a channel: EGL lists the deeper ones first,
// and a 10-bit buffer costs a conversion on both sides (the rasteriser
// writes it, the compositor reads it back into its 8-bit output) for
// pictures that hold no more than 8 bits. An output of 10 bits shows an
// 8-bit buffer as it is.
int egl_config_pick_opaque(const EglConfigSizes *sizes, int count)
{
    int opaque = -1;
    for (int i = 0; i < count; i++) {
        if (sizes[i].alpha != 0)
            continue;
        if (sizes[i].red == 8 && sizes[i].green == 8 && sizes[i].blue == 8)
            return i;
        if (opaque < 0)
            opaque = i;
    }
    return opaque >= 0 ? opaque : count > 0 ? 0 : -1;
}

static EGLConfig opaque_config(EGLDisplay display, EGLint *attribs)
{
    for (EGLint *a = attribs; *a != EGL_NONE; a += 2)
        if (a[0] == EGL_ALPHA_SIZE)
            a[1] = 0;
    enum { MOST = 64 };
    EGLConfig configs[MOST];
    EglConfigSizes sizes[MOST];
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, MOST, &count) || count < 1)
        return nullptr;
    for (EGLint i = 0; i < count; i++) {
        sizes[i] = {};
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &sizes[i].red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &sizes[i].green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &sizes[i].blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &sizes[i].alpha);
    }
    return configs[egl_config_pick_opaque(sizes, count)];
}

EGLConfig egl_config_search(EGLDisplay display, int multi_sample, int force_single_sample,
                            int prefers_glsl, long visual_id, int opaque)
{
    int first = egl_config_first_list(multi_sample, force_single_sample);
    int passes = egl_config_pass_count(prefers_glsl);
    for (int pass = 0; pass < passes; pass++)
        for (int i = first; i < EGL_CONFIG_LIST_COUNT; i++) {
            EGLint attribs[EGL_CONFIG_ATTRIB_MAX];
            egl_config_attribs(i, pass, prefers_glsl, visual_id, attribs);
            if (opaque) {
                if (EGLConfig config = opaque_config(display, attribs))
                    return config;
                continue;
            }
            EGLConfig config = nullptr;
            EGLint count = -1;
            // NOTE: a successful call that finds nothing reports 0 and leaves
            // the output alone; only exactly one found counts.
            if (eglChooseConfig(display, attribs, &config, 1, &count) && count == 1)
                return config;
        }
    return nullptr;
}

const EGLint *egl_context_attribs(int prefers_glsl)
{
    return prefers_glsl ? shader_context_attribs : fixed_function_context_attribs;
}


EGLContext egl_context_create(EGLDisplay display, EGLConfig config, int prefers_glsl)
{
    const EGLint *attribs = egl_context_attribs(prefers_glsl);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT && attribs != fixed_function_context_attribs)
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, fixed_function_context_attribs);
    return context;
}

// ---- vendor work-around --------------------------------------------------

int gl_vendor_needs_filter(const char *vendor)
{
    return vendor && !strcmp(vendor, "Broadcom");
}

void gl_vendor_workaround(const char *vendor)
{
    if (gl_vendor_needs_filter(vendor))
        gl_enable = gl_enable_filtered;
}

// ---- drawable size -------------------------------------------------------

int gl_drawable_limit(int viewport, int renderbuffer, int texture)
{
    int limit = INT_MAX;
    for (int value : {viewport, renderbuffer, texture})
        if (value > 0 && value < limit)
            limit = value;
    return limit;
}

// The window's colour and depth buffers must be a viewport, a renderbuffer
// and, in a software rasteriser, a texture the GL can hold.
void gl_limits_query(GlContext *gl)
{
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    GLint texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // Unknown before GL 3.0 without framebuffer objects: an error, and 0 stays.
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    gl->max_width = gl_drawable_limit(viewport[0], renderbuffer, texture);
    gl->max_height = gl_drawable_limit(viewport[1], renderbuffer, texture);
}

int gl_size_within(const GlContext *gl, int width, int height)
{
    return width <= gl->max_width && height <= gl->max_height;
}


void gl_size_fitted(int width, int height, int max_width, int max_height, int *fitted_width,
                    int *fitted_height)
{
    *fitted_width = width;
    *fitted_height = height;
    if (width <= 0 || height <= 0 || max_width <= 0 || max_height <= 0 ||
        (width <= max_width && height <= max_height))
        return;
    // The dimension furthest past its limit takes the limit; the other keeps
    // the shape, rounded down.
    if ((long long)width * max_height >= (long long)height * max_width) {
        *fitted_width = max_width;
        *fitted_height = int((long long)height * max_width / width);
    } else {
        *fitted_height = max_height;
        *fitted_width = int((long long)width * max_height / height);
    }
    if (*fitted_width < 1)
        *fitted_width = 1;
    if (*fitted_height < 1)
        *fitted_height = 1;
}

void gl_context_drawing_size(const GlContext *gl, int width, int height, int *drawing_width,
                             int *drawing_height)
{
    if (!gl) {
        *drawing_width = width;
        *drawing_height = height;
        return;
    }
    gl_size_fitted(width, height, gl->max_width, gl->max_height, drawing_width, drawing_height);
}

// NOTE: buffers of a few megabytes, freed, raise the allocator's threshold
// for mapping memory of its own, so the buffers of the sizes that follow
// come from the heap; a storm of resizes leaves tens of megabytes of free
// heap pages resident at the size it ends at. Given back once the size has
// held a while: once a storm, not once a frame of it.
static void gl_memory_return_when_settled(GlContext *context, int width, int height)
{
    if (width != context->drawn_width || height != context->drawn_height) {
        context->drawn_width = width;
        context->drawn_height = height;
        context->frames_at_size = 0;
        context->resized = 1;
        return;
    }
    if (!context->resized || ++context->frames_at_size < GL_SETTLED_FRAMES)
        return;
    context->resized = 0;
    malloc_trim(0);
}

void gl_context_drawn_at(GlContext *context, int width, int height)
{
    if (!context)
        return;
    gl_memory_return_when_settled(context, width, height);
    context->too_large = 0;
    context->too_large_said = 0;
    if (gl_size_within(context, width, height)) {
        context->drawn_smaller = 0;
        return;
    }
    int drawing_width, drawing_height;
    gl_context_drawing_size(context, width, height, &drawing_width, &drawing_height);
    if (!context->drawn_smaller)
        report("window of %dx%d is larger than GL can draw (%dx%d); drawing at %dx%d\n", width,
               height, context->max_width, context->max_height, drawing_width, drawing_height);
    context->drawn_smaller = 1;
}

int gl_renderer_is_software(const char *renderer)
{
    return renderer && (!strncmp(renderer, "llvmpipe", 8) || !strncmp(renderer, "softpipe", 8));
}


int gl_context_size_note(GlContext *context, int width, int height)
{
    if (!context || gl_size_within(context, width, height))
        return 1;
    context->too_large = 1;
    return 0;
}

int gl_context_size_seen(GlContext *context, int width, int height)
{
    if (gl_context_size_note(context, width, height))
        return 1;
    if (!context->too_large_said)
        report("window of %dx%d is larger than GL can draw (%dx%d); not drawing\n", width, height,
               context->max_width, context->max_height);
    context->too_large_said = 1;
    return 0;
}

// ---- release -------------------------------------------------------------

void gl_context_destroy(GlContext *gl)
{
    // Nothing current may name what goes away: a later swap or draw finds no
    // context at all rather than a freed one. Another window's context that
    // is current stays so.
    if (eglGetCurrentContext() == gl->context)
        eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (current_gl_context == gl)
        current_gl_context = nullptr;
    eglDestroyContext(gl->display, gl->context);
    if (gl->surface != EGL_NO_SURFACE)
        eglDestroySurface(gl->display, gl->surface);
    gl->context = EGL_NO_CONTEXT;
    gl->surface = EGL_NO_SURFACE;
}

int egl_make_current(GlContext *gl)
{
    return eglMakeCurrent(gl->display, gl->surface, gl->surface, gl->context) == EGL_TRUE;
}

// ---- the mode's GL context, through the platform -------------------------

GlContext **gl_context_attach(ModeContext *ctx)
{
    return platform->gl_attach(ctx);
}

int gl_context_fits(ModeContext *ctx)
{
    return platform->gl_fits(ctx);
}

void gl_context_release(ModeContext *ctx)
{
    platform->gl_release(ctx);
}

// ---- the GLX entry points ------------------------------------------------

// A failed make-current or present is fatal; the platform says why first
// where it can (a window another client destroyed, a compositor gone).
[[noreturn]] static void gl_drawable_failure(GlContext *gl, XID drawable)
{
    platform->gl_failure(gl, drawable);
    abort();
}

extern "C" Bool glXMakeCurrent(Display *, XID drawable, GlContext *context)
{
    if (!context)
        abort();
    // Already current with what it draws in: nothing to do, which keeps a
    // frame to one make-current however many of its parts ask for one.
    if (context == current_gl_context && eglGetCurrentContext() == context->context &&
        eglGetCurrentSurface(EGL_DRAW) == context->surface)
        return True;
    if (!platform->gl_make_current(context))
        gl_drawable_failure(context, drawable);
    current_gl_context = context;
    return True;
}

extern "C" void glXSwapBuffers(Display *, XID drawable)
{
    GlContext *gl = current_gl_context;
    if (gl && !platform->gl_present(gl))
        gl_drawable_failure(gl, drawable);
}
