// The GL context of each mode window comes from EGL on the X11 platform; the
// GLX entry points the drawing code calls are defined here on top of it.
//
// Order of use: gl_visual_pick chooses the window's visual before the window
// exists, gl_context_attach creates the context when the mode starts, every
// frame goes through glXMakeCurrent and glXSwapBuffers, and
// gl_context_release destroys it when the mode lets the window go.
#include "gl/egl_context.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "gl/gl_enable.h"
#include "common/message.h"
#include "common/report.h"
#include "common/utf8.h"
#include "adapter/zorlmode.h"
#include "common/harness.h"
#include "common/settings.h"
#include "x11/shm_present.h"
#include "x11/visual.h"

GlContext *current_gl_context = nullptr;
unsigned long gl_swap_count;

// ---- message prefix ----------------------------------------------------

enum { PREFIX_NAME_MAX = 40 };

// Room for 40 characters of name, ": ", "HH:MM:SS" and the NUL, with slack.
static char prefix_buffer[64];

// The name is cut between characters.
void timestamped_prefix_format(char *buffer, size_t size, const char *name,
                               int hour, int minute, int second)
{
    const char *text = name ? name : "";
    size_t bytes = utf8_fit_bytes(text, strnlen(text, PREFIX_NAME_MAX + 4), PREFIX_NAME_MAX);
    snprintf(buffer, size, "%.*s: %02d:%02d:%02d", int(bytes), text, hour, minute, second);
}

const char *timestamped_prefix(void)
{
    time_t now = time(nullptr);
    struct tm local;
    memset(&local, 0, sizeof local);
    localtime_r(&now, &local);
    timestamped_prefix_format(prefix_buffer, sizeof prefix_buffer, program_name,
                              local.tm_hour, local.tm_min, local.tm_sec);
    return prefix_buffer;
}

static void egl_report(Screen *screen, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

static void egl_report(Screen *screen, const char *format, ...)
{
    char prefix[128];
    snprintf(prefix, sizeof prefix, "%s: %d: ", timestamped_prefix(), screen_index(screen));
    va_list args;
    va_start(args, format);
    message_vprintf_after(prefix, format, args);
    va_end(args);
}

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

const EGLint *egl_context_attribs(int prefers_glsl)
{
    return prefers_glsl ? shader_context_attribs : fixed_function_context_attribs;
}

// ---- display and configuration ------------------------------------------

EGLDisplay egl_display_for_screen(Screen *screen)
{
    Display *dpy = DisplayOfScreen(screen);
    EGLAttrib attribs[] = {EGL_PLATFORM_X11_SCREEN_KHR, EGLAttrib(screen_index(screen)), EGL_NONE};
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, dpy, attribs);
    if (display == EGL_NO_DISPLAY)
        display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, dpy, nullptr);
    return display;
}

void egl_config_choose(Screen *screen, EGLDisplay display, long visual_id, EGLConfig *config)
{
    Display *dpy = DisplayOfScreen(screen);
    *config = nullptr;

    int multi_sample = resource_bool(dpy, "multiSample", "MultiSample");
    int force_single = resource_bool(dpy, "forceSingleSample", "ForceSingleSample");
    int prefers_glsl = resource_bool(dpy, "prefersGLSL", "PrefersGLSL");
    int first = egl_config_first_list(multi_sample, force_single);
    int passes = egl_config_pass_count(prefers_glsl);

    for (int pass = 0; pass < passes; pass++) {
        for (int i = first; i < EGL_CONFIG_LIST_COUNT; i++) {
            EGLint attribs[EGL_CONFIG_ATTRIB_MAX];
            egl_config_attribs(i, pass, prefers_glsl, visual_id, attribs);
            EGLint count = -1;
            // NOTE: a successful call that finds nothing reports 0 and leaves
            // the output alone; only exactly one found counts.
            if (eglChooseConfig(display, attribs, config, 1, &count) && count == 1)
                return;
            *config = nullptr;
        }
    }
    // Visual ids are 32-bit, so "any visual" (-1) shows as 0xffffffff.
    egl_report(screen, "no matching EGL config for X11 visual 0x%lx\n",
               (unsigned long)uint32_t(visual_id));
}

// ---- the visual hook -----------------------------------------------------

static int visual_request_is_generic(char *value)
{
    if (!value || !*value)
        return 1;
    for (char *s = value; *s; s++)
        if (*s >= 'A' && *s <= 'Z')
            *s = char(*s - 'A' + 'a');
    static const char *const generic[] = {"gl", "best", "color", "default"};
    for (const char *name : generic)
        if (!strcmp(value, name))
            return 1;
    return 0;
}

// The first visual on screen matching the template's masked fields, or null.
static Visual *visual_matching(Screen *screen, long mask, XVisualInfo *vi_template)
{
    int count = 0;
    vi_template->screen = screen_index(screen);
    XVisualInfo *list = XGetVisualInfo(DisplayOfScreen(screen), mask | VisualScreenMask,
                                       vi_template, &count);
    Visual *visual = list && count > 0 ? list[0].visual : nullptr;
    if (list)
        XFree(list);
    return visual;
}

// The configuration's visual lives on another screen: take one like it here.
static Visual *visual_substitute(Screen *screen, EGLint config_visual_id)
{
    Display *dpy = DisplayOfScreen(screen);
    int number = screen_index(screen);
    Visual *root_visual = DefaultVisualOfScreen(screen);

    if (number == DefaultScreen(dpy)) {
        egl_report(screen, "EGL: no X11 visual 0x%x\n", unsigned(config_visual_id));
        return root_visual;
    }
    Screen *default_screen = DefaultScreenOfDisplay(dpy);
    XVisualInfo want;
    memset(&want, 0, sizeof want);
    want.visualid = VisualID(config_visual_id);
    Visual *there = visual_matching(default_screen, VisualIDMask, &want);
    if (!there) {
        egl_report(screen, "EGL: no X11 visual 0x%x\n", unsigned(config_visual_id));
        return root_visual;
    }

    memset(&want, 0, sizeof want);
    want.c_class = there->c_class;
    want.depth = visual_depth(default_screen, there);
    Visual *here = visual_matching(screen, VisualDepthMask | VisualClassMask, &want);
    if (!here)
        here = visual_matching(screen, VisualClassMask, &want);
    if (!here)
        here = root_visual;

    egl_report(screen, "EGL: swapped visual %d:0x%x to %d:0x%lx\n", DefaultScreen(dpy),
               unsigned(config_visual_id), number, (unsigned long)XVisualIDFromVisual(here));
    return here;
}

Visual *gl_visual_pick(Screen *screen)
{
    Display *dpy = DisplayOfScreen(screen);
    char *request = resource_string(dpy, "visualID", "VisualID");
    if (!visual_request_is_generic(request)) {
        free(request);
        return nullptr;
    }
    free(request);

    EGLDisplay display = egl_display_for_screen(screen);
    if (display == EGL_NO_DISPLAY) {
        egl_report(screen, "eglGetPlatformDisplay failed (1)\n");
        return DefaultVisualOfScreen(screen);
    }
    if (!eglInitialize(display, nullptr, nullptr))
        return DefaultVisualOfScreen(screen);

    EGLConfig config;
    egl_config_choose(screen, display, -1, &config);
    if (!config)
        abort();

    EGLint config_visual_id = 0;
    if (!eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &config_visual_id)) {
        egl_report(screen, "EGL: no native visual ID\n");
        abort();
    }

    return gl_visual_of_config_id(screen, config_visual_id);
}

Visual *gl_visual_of_config_id(Screen *screen, EGLint config_visual_id)
{
    XVisualInfo want;
    memset(&want, 0, sizeof want);
    want.visualid = VisualID(config_visual_id);
    Visual *visual = visual_matching(screen, VisualIDMask, &want);
    if (visual)
        return visual;
    return visual_substitute(screen, config_visual_id);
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

static int gl_size_within(const GlContext *gl, int width, int height)
{
    return width <= gl->max_width && height <= gl->max_height;
}

static void gl_surface_create(Screen *screen, GlContext *gl, Window window)
{
    gl->surface = eglCreatePlatformWindowSurface(gl->display, gl->config, &window, nullptr);
    if (gl->surface == EGL_NO_SURFACE) {
        EGLint visual_id = 0;
        eglGetConfigAttrib(gl->display, gl->config, EGL_NATIVE_VISUAL_ID, &visual_id);
        egl_report(screen, "eglCreatePlatformWindowSurface failed: window 0x%lx visual 0x%x\n",
                   (unsigned long)window, unsigned(visual_id));
        abort();
    }
}

// With a surface current: draw into the back buffer where there is one.
static void gl_draw_buffer_select(void)
{
    GLboolean double_buffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
    glDrawBuffer(double_buffered ? GL_BACK : GL_FRONT);
}

// A new window surface in place of what the context drew in until now (a
// window surface, a pbuffer, or nothing yet), made current; the context,
// with its lists and textures, stays.
//
// NOTE: the software rasteriser reads a window's size again only after a
// swap, and a swap of the buffers it made for a window too large is one of
// the crashes avoided here; a fresh surface reads it anew.
static void gl_surface_renew(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current_gl_context = nullptr;
    // A window too large from the start has had no surface yet.
    int first = gl->surface == EGL_NO_SURFACE;
    if (!first)
        eglDestroySurface(gl->display, gl->surface);
    shm_present_destroy(gl->present);
    gl->present = nullptr;
    gl_surface_create(ctx->window_attributes.screen, gl, ctx->window);
    glXMakeCurrent(ctx->display, ctx->window, gl);
    if (first)
        gl_draw_buffer_select();
}

int gl_renderer_is_software(const char *renderer)
{
    return renderer && (!strncmp(renderer, "llvmpipe", 8) || !strncmp(renderer, "softpipe", 8));
}

// Whether frames of this context can be drawn off screen and put on the
// window from shared memory: a software rasteriser (a GPU's own swap is
// already cheap), a configuration that gives pbuffers, and a window the
// server can take the image for.
static int gl_off_screen_possible(ModeContext *ctx, GlContext *gl)
{
    EGLint surface_types = 0;
    if (!gl_renderer_is_software(reinterpret_cast<const char *>(glGetString(GL_RENDERER))) ||
        !eglGetConfigAttrib(gl->display, gl->config, EGL_SURFACE_TYPE, &surface_types) ||
        !(surface_types & EGL_PBUFFER_BIT))
        return 0;
    return shm_present_possible(ctx->display, gl->visual, gl->depth);
}

// A pbuffer and an image of width x height to draw and present the frame
// with, unless those of that size are there; made current. Where either
// cannot be had, the window surface for good.
static void gl_off_screen_follow(ModeContext *ctx, int width, int height)
{
    GlContext *gl = ctx->gl_context;
    if (gl->present && gl->present->width == width && gl->present->height == height) {
        glXMakeCurrent(ctx->display, ctx->window, gl);
        return;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface pbuffer = eglCreatePbufferSurface(gl->display, gl->config, size);
    ShmPresent *present = nullptr;
    if (pbuffer != EGL_NO_SURFACE)
        present = shm_present_create(ctx->display, ctx->window, gl->visual, gl->depth, width,
                                     height);
    if (!present) {
        if (pbuffer != EGL_NO_SURFACE)
            eglDestroySurface(gl->display, pbuffer);
        gl->present_off_screen = 0;
        if (gl->present || gl->surface == EGL_NO_SURFACE)
            gl_surface_renew(ctx);
        else
            glXMakeCurrent(ctx->display, ctx->window, gl);
        gl_draw_buffer_select();
        return;
    }
    // The old buffers go before the new ones are drawn in.
    eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current_gl_context = nullptr;
    if (gl->surface != EGL_NO_SURFACE)
        eglDestroySurface(gl->display, gl->surface);
    shm_present_destroy(gl->present);
    gl->surface = pbuffer;
    gl->present = present;
    glXMakeCurrent(ctx->display, ctx->window, gl);
    gl_draw_buffer_select();
}

int gl_context_size_seen(GlContext *context, int width, int height)
{
    if (!context || gl_size_within(context, width, height))
        return 1;
    if (!context->too_large)
        report("window of %dx%d is larger than GL can draw (%dx%d); not drawing\n", width, height,
               context->max_width, context->max_height);
    context->too_large = 1;
    return 0;
}

// Looks through the queued events without taking any.
struct GlPendingSizes {
    GlContext *context;
    Window window;
    int fits;
};

static Bool gl_pending_size_seen(Display *, XEvent *event, XPointer arg)
{
    GlPendingSizes *pending = reinterpret_cast<GlPendingSizes *>(arg);
    if (event->type == ConfigureNotify && event->xconfigure.window == pending->window &&
        !gl_context_size_seen(pending->context, event->xconfigure.width, event->xconfigure.height))
        pending->fits = 0;
    return False;
}

int gl_context_fits_x11(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    if (!gl)
        return 1;
    if (!gl_context_size_seen(gl, ctx->window_attributes.width, ctx->window_attributes.height))
        return 0;

    // NOTE: the rasteriser reads the window's size at the first drawing
    // after a swap (or on a new surface) and keeps it for the frame. Make it
    // read now: a clear of nothing. Every size the window has had since is
    // then either one already seen, through a ConfigureNotify or here, or in
    // an event that the round trip below brings into the queue. After any
    // size too large the surface is made anew, so the rasteriser's read is
    // again the latest; but only once the server, too, says the window
    // fits, since a new surface takes buffers of the window's size. Off
    // screen, the buffers are sized after the checks instead.
    Window root;
    int x, y;
    unsigned int width = unsigned(ctx->window_attributes.width);
    unsigned int height = unsigned(ctx->window_attributes.height);
    unsigned int border, depth;
    if (!gl->present_off_screen) {
        if (gl->too_large) {
            if (XGetGeometry(ctx->display, ctx->window, &root, &x, &y, &width, &height, &border,
                             &depth) &&
                !gl_context_size_seen(gl, int(width), int(height)))
                return 0;
            gl_surface_renew(ctx);
        } else {
            glXMakeCurrent(ctx->display, ctx->window, gl);
        }
        glClear(0);
    }

    int fits = 1;
    if (XGetGeometry(ctx->display, ctx->window, &root, &x, &y, &width, &height, &border, &depth))
        fits = gl_context_size_seen(gl, int(width), int(height));
    GlPendingSizes pending = {gl, ctx->window, 1};
    XEvent unused;
    XCheckIfEvent(ctx->display, &unused, gl_pending_size_seen, reinterpret_cast<XPointer>(&pending));
    if (!fits || !pending.fits)
        return 0;
    gl->too_large = 0;
    // The window's own size, as the rasteriser takes it for a window surface.
    if (gl->present_off_screen)
        gl_off_screen_follow(ctx, int(width), int(height));
    return 1;
}

// ---- context attach ------------------------------------------------------

static void clear_color_from_background(ModeContext *ctx, int clear)
{
    XColor color;
    memset(&color, 0, sizeof color);
    char *background = resource_string(ctx->display, "background", "Background");
    // An absent setting is as good as black; only a text that does not
    // parse deserves a word.
    if (background &&
        !XParseColor(ctx->display, ctx->window_attributes.colormap, background, &color)) {
        report("can't parse color %s; using black.\n", background);
        memset(&color, 0, sizeof color);
    }
    free(background);
    glClearColor(color.red / 65535.0f, color.green / 65535.0f, color.blue / 65535.0f, 1.0f);
    if (clear)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Every context alive, so that a window's second mode context shares the
// first one's: EGL gives a window one surface only.
static GlContext *gl_contexts;

GlContext **gl_context_attach_x11(ModeContext *ctx)
{
    if (ctx->gl_context) {
        glXMakeCurrent(ctx->display, ctx->window, ctx->gl_context);
        return &ctx->gl_context;
    }
    for (GlContext *shared = gl_contexts; shared; shared = shared->next)
        if (shared->x_display == ctx->display && shared->window == ctx->window) {
            shared->users++;
            ctx->gl_context = shared;
            // No clear: the others' pictures are in the buffer.
            glXMakeCurrent(ctx->display, ctx->window, shared);
            return &ctx->gl_context;
        }

    Screen *screen = ctx->window_attributes.screen;
    XWindowAttributes xgwa;
    memset(&xgwa, 0, sizeof xgwa);
    XGetWindowAttributes(ctx->display, ctx->window, &xgwa);
    XVisualInfo want;
    memset(&want, 0, sizeof want);
    want.visualid = XVisualIDFromVisual(xgwa.visual);
    want.screen = screen_index(screen);
    int count = 0;
    XVisualInfo *vi = XGetVisualInfo(ctx->display, VisualIDMask | VisualScreenMask, &want, &count);
    if (!vi || count < 1)
        abort();

    GlContext *gl = static_cast<GlContext *>(calloc(1, sizeof *gl));
    if (!gl)
        abort();

    int prefers_glsl = resource_bool(ctx->display, "prefersGLSL", "PrefersGLSL");
    const EGLint *context_attribs = egl_context_attribs(prefers_glsl);

    gl->display = egl_display_for_screen(screen);
    if (gl->display == EGL_NO_DISPLAY) {
        egl_report(screen, "eglGetPlatformDisplay failed (2)\n");
        abort();
    }
    // NOTE: the visual hook has usually initialised this display already, but
    // not when an explicit visual made it step aside; initialising twice is
    // harmless. A failure shows up as no matching configuration below.
    eglInitialize(gl->display, nullptr, nullptr);

    egl_config_choose(screen, gl->display, long(vi->visualid), &gl->config);
    if (!gl->config)
        exit(1);

    if (!eglBindAPI(EGL_OPENGL_API))
        egl_report(screen, "eglBindAPI failed\n");

    gl->context = eglCreateContext(gl->display, gl->config, EGL_NO_CONTEXT, context_attribs);
    if (gl->context == EGL_NO_CONTEXT && context_attribs != fixed_function_context_attribs)
        gl->context = eglCreateContext(gl->display, gl->config, EGL_NO_CONTEXT,
                                       fixed_function_context_attribs);
    if (gl->context == EGL_NO_CONTEXT) {
        egl_report(screen, "eglCreateContext failed\n");
        abort();
    }

    gl->visual = vi->visual;
    gl->depth = vi->depth;
    XFree(vi);

    // NOTE: the first make-current with a window surface gives it buffers
    // of the window's size: 1.6 GB for a window of 20000x20000, which the
    // GL cannot draw anyway. So the limits are read with no surface, where
    // EGL allows that, and a window beyond them gets its surface when it
    // fits (gl_context_fits); until then the context is current without one.
    int surfaceless = eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, gl->context);
    if (surfaceless)
        gl_limits_query(gl);
    int fits = !surfaceless || gl_size_within(gl, xgwa.width, xgwa.height);
    if (fits) {
        gl_surface_create(screen, gl, ctx->window);
        if (!eglMakeCurrent(gl->display, gl->surface, gl->surface, gl->context))
            abort();
        gl_draw_buffer_select();
        if (!surfaceless)
            gl_limits_query(gl);
        fits = gl_size_within(gl, xgwa.width, xgwa.height);
    } else {
        // Marked too large, so that the surface is made, once it fits,
        // before anything is drawn.
        gl->surface = EGL_NO_SURFACE;
        gl_context_size_seen(gl, xgwa.width, xgwa.height);
    }
    gl->present_off_screen = gl_off_screen_possible(ctx, gl);

    while (glGetError() != GL_NO_ERROR)
        ;

    gl->x_display = ctx->display;
    gl->window = ctx->window;
    gl->users = 1;
    gl->next = gl_contexts;
    gl_contexts = gl;
    ctx->gl_context = gl;
    // Not even a clear on a window too large to draw: the frame that finds
    // it so says why nothing shows.
    clear_color_from_background(ctx, fits);
    gl_vendor_workaround(reinterpret_cast<const char *>(glGetString(GL_VENDOR)));
    return &ctx->gl_context;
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
    shm_present_destroy(gl->present);
    free(gl);
}

void gl_context_release_x11(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    if (!gl)
        return;
    ctx->gl_context = nullptr;
    if (--gl->users > 0)
        return;
    GlContext **link = &gl_contexts;
    while (*link && *link != gl)
        link = &(*link)->next;
    if (*link)
        *link = gl->next;
    // The display stays initialised: it is the screen's, shared with any
    // other window on it.
    gl_context_destroy(gl);
}

// ---- the GLX entry points ------------------------------------------------

// A failed make-current or swap is fatal, unless the window drawn in is gone:
// a driver may fail on a window another client destroyed before its
// DestroyNotify is read. Asking for the window then raises the X error that
// the harness's handler turns into the same end as that event.
void (*gl_drawable_failure_hook)(void);

[[noreturn]] static void egl_drawable_failure(Display *dpy, XID drawable)
{
    if (gl_drawable_failure_hook)
        gl_drawable_failure_hook();
    if (dpy && drawable) {
        XWindowAttributes attributes;
        XGetWindowAttributes(dpy, drawable, &attributes);
    }
    abort();
}

extern "C" Bool glXMakeCurrent(Display *dpy, XID drawable, GlContext *context)
{
    if (!context)
        abort();
    if (!eglMakeCurrent(context->display, context->surface, context->surface, context->context))
        egl_drawable_failure(dpy, drawable);
    current_gl_context = context;
    return True;
}

extern "C" void glXSwapBuffers(Display *dpy, XID drawable)
{
    GlContext *gl = current_gl_context;
    // Nothing to show of a window that has had no surface yet.
    if (!gl || gl->surface == EGL_NO_SURFACE)
        return;
    if (gl->present) {
        // The frame is the pbuffer's, which must be what is being drawn in.
        if (eglGetCurrentSurface(EGL_DRAW) != gl->surface)
            egl_drawable_failure(dpy, drawable);
        shm_present_put(gl->present);
    } else if (!eglSwapBuffers(gl->display, gl->surface)) {
        egl_drawable_failure(dpy, drawable);
    }
    gl_swap_count++;
}
