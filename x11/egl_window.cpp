// The X11 windows' GL contexts: the EGL display of a screen and the visual
// its configuration needs (the visual hook, before the window exists), the
// context and window surface of each window, shared by every mode context
// on it (the monitors of a root), the size guard before each frame, and
// frames drawn off screen and put on the window from shared memory where
// the rasteriser is software.
#include "x11/egl_window.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xutil.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/zorlmode.h"
#include "common/message.h"
#include "common/report.h"
#include "common/settings.h"
#include "gl/egl_context.h"
#include "gl/egl_driver.h"
#include "x11/desktop.h"
#include "x11/shm_present.h"
#include "x11/visual.h"
#include "x11/windows.h"
#include "x11/x_error.h"

X11GlWindow *x11_gl(GlContext *gl)
{
    return static_cast<X11GlWindow *>(gl->platform_window);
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
    *config = egl_config_search(display, multi_sample, force_single, prefers_glsl, visual_id, 0);
    if (*config)
        return;
    // Without Mesa's software driver no configuration is ever found: say
    // what is missing rather than what was not matched.
    std::string missing = egl_driver_missing_line();
    if (!missing.empty()) {
        report("%s", missing.c_str());
        return;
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
    shm_present_destroy(x11_gl(gl)->present);
    x11_gl(gl)->present = nullptr;
    gl_surface_create(ctx->window_attributes.screen, gl, ctx->window);
    gl_damage_whole(&gl->damage);
    glXMakeCurrent(ctx->display, ctx->window, gl);
    if (first)
        gl_draw_buffer_select();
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
    return shm_present_possible(ctx->display, x11_gl(gl)->visual, x11_gl(gl)->depth);
}

// A pbuffer and an image of width x height to draw and present the frame
// with, put on a window of window_width x window_height (scaled up where
// that is larger), unless those are there; made current. Where either
// cannot be had, the window surface for good: 1 when it is current, 0 when
// the window is too large for one yet (no frame then; the window-surface
// path makes it once the window fits).
static int gl_off_screen_follow(ModeContext *ctx, int width, int height, int window_width,
                                int window_height)
{
    GlContext *gl = ctx->gl_context;
    X11GlWindow *w = x11_gl(gl);
    if (w->present && w->present->width == width && w->present->height == height &&
        w->present->window_width == window_width && w->present->window_height == window_height) {
        glXMakeCurrent(ctx->display, ctx->window, gl);
        return 1;
    }
    // The old buffers go before the new ones are made: two of a large size
    // at once would be twice the memory, and a size no longer used is not
    // kept.
    eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current_gl_context = nullptr;
    int had_pbuffer = w->present != nullptr;
    if (had_pbuffer) {
        eglDestroySurface(gl->display, gl->surface);
        gl->surface = EGL_NO_SURFACE;
        shm_present_destroy(w->present);
        w->present = nullptr;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface pbuffer = eglCreatePbufferSurface(gl->display, gl->config, size);
    ShmPresent *present = nullptr;
    if (pbuffer != EGL_NO_SURFACE)
        present = shm_present_create(ctx->display, ctx->window, w->visual, w->depth, width, height,
                                     window_width, window_height);
    if (!present) {
        if (pbuffer != EGL_NO_SURFACE)
            eglDestroySurface(gl->display, pbuffer);
        w->present_off_screen = 0;
        if (!gl_size_within(gl, window_width, window_height)) {
            gl_context_size_seen(gl, window_width, window_height);
            return 0;
        }
        if (had_pbuffer || gl->surface == EGL_NO_SURFACE)
            gl_surface_renew(ctx);
        else
            glXMakeCurrent(ctx->display, ctx->window, gl);
        gl_draw_buffer_select();
        return 1;
    }
    if (gl->surface != EGL_NO_SURFACE)
        eglDestroySurface(gl->display, gl->surface);
    gl->surface = pbuffer;
    w->present = present;
    // The window has not shown these buffers' pixels yet.
    gl_damage_whole(&gl->damage);
    glXMakeCurrent(ctx->display, ctx->window, gl);
    gl_draw_buffer_select();
    return 1;
}

// Off screen, a window of any size is drawn: at its own size where the GL
// can draw that, else at the largest size of its shape that it can, which
// the present scales up to the window.
static int gl_off_screen_fits(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    if (!XGetGeometry(ctx->display, ctx->window, &root, &x, &y, &width, &height, &border, &depth))
        return 0;
    int drawing_width, drawing_height;
    gl_context_drawing_size(gl, int(width), int(height), &drawing_width, &drawing_height);
    if (!gl_off_screen_follow(ctx, drawing_width, drawing_height, int(width), int(height)))
        return 0;
    gl_context_drawn_at(gl, int(width), int(height));
    return 1;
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
    // Off screen a window of any size is drawn; one shared by the monitors
    // of a root, whose parts are placed at its own size, takes the checks
    // below, which sit out a size past the limits.
    if (x11_gl(gl)->present_off_screen && ctx->area_width == 0)
        return gl_off_screen_fits(ctx);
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
    if (!x11_gl(gl)->present_off_screen) {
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
    // The window's own size, as the rasteriser takes it for a window surface.
    if (x11_gl(gl)->present_off_screen &&
        !gl_off_screen_follow(ctx, int(width), int(height), int(width), int(height)))
        return 0;
    gl_context_drawn_at(gl, int(width), int(height));
    return 1;
}


// ---- context attach ------------------------------------------------------

int x11_color_parse(ModeContext *ctx, const char *text, unsigned short rgb[3])
{
    XColor color;
    memset(&color, 0, sizeof color);
    if (!XParseColor(ctx->display, ctx->window_attributes.colormap, text, &color))
        return 0;
    rgb[0] = color.red;
    rgb[1] = color.green;
    rgb[2] = color.blue;
    return 1;
}

// Every window's record alive, so that a window's second mode context
// shares the first one's: EGL gives a window one surface only.
static X11GlWindow *gl_windows;

void x11_gl_window_exposed(Display *dpy, Window window)
{
    for (X11GlWindow *w = gl_windows; w; w = w->next)
        if (w->display == dpy && w->window == window)
            gl_damage_whole(&w->gl.damage);
}

GlContext **gl_context_attach_x11(ModeContext *ctx)
{
    if (ctx->gl_context) {
        glXMakeCurrent(ctx->display, ctx->window, ctx->gl_context);
        return &ctx->gl_context;
    }
    for (X11GlWindow *shared = gl_windows; shared; shared = shared->next)
        if (shared->display == ctx->display && shared->window == ctx->window) {
            shared->users++;
            ctx->gl_context = &shared->gl;
            // No clear: the others' pictures are in the buffer.
            glXMakeCurrent(ctx->display, ctx->window, &shared->gl);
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

    X11GlWindow *w = static_cast<X11GlWindow *>(calloc(1, sizeof *w));
    if (!w)
        abort();
    GlContext *gl = &w->gl;
    gl->platform_window = w;

    int prefers_glsl = resource_bool(ctx->display, "prefersGLSL", "PrefersGLSL");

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

    gl->context = egl_context_create(gl->display, gl->config, prefers_glsl);
    if (gl->context == EGL_NO_CONTEXT) {
        egl_report(screen, "eglCreateContext failed\n");
        abort();
    }

    w->visual = vi->visual;
    w->depth = vi->depth;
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
    // NOTE: Mesa's software rasteriser crashes making a surface for a
    // window already destroyed. Our desktop window, which another client
    // may destroy at any time, is held with the server grabbed while its
    // surface is made; one gone gets none, as a window too large, and its
    // DestroyNotify, already in the queue, ends its pictures before any
    // frame.
    int grabbed = fits && x_error_window_spared(ctx->window);
    if (grabbed) {
        desktop_server_hold(ctx->display);
        if (!window_exists(ctx->display, ctx->window))
            fits = 0;
    }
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
        // before anything is drawn; the first frame says what comes of it.
        gl->surface = EGL_NO_SURFACE;
        gl_context_size_note(gl, xgwa.width, xgwa.height);
    }
    if (grabbed)
        desktop_server_release(ctx->display);
    w->present_off_screen = gl_off_screen_possible(ctx, gl);
    // The mode draws at the size the GL can (gl_context_drawing_size).
    if (ctx->area_width == 0)
        gl_context_drawing_size(gl, ctx->window_attributes.width, ctx->window_attributes.height,
                                &ctx->window_attributes.width, &ctx->window_attributes.height);
    gl_damage_whole(&gl->damage);

    while (glGetError() != GL_NO_ERROR)
        ;

    w->display = ctx->display;
    w->window = ctx->window;
    w->users = 1;
    w->next = gl_windows;
    gl_windows = w;
    ctx->gl_context = gl;
    // NOTE: a context's first drawable sets its viewport to its size. Off
    // screen, a window too large gets its buffers of the size it is drawn at
    // now, before the mode sets its viewport, which a first drawable made
    // later would undo.
    if (!fits && w->present_off_screen && ctx->area_width == 0) {
        int drawing_width, drawing_height;
        gl_context_drawing_size(gl, xgwa.width, xgwa.height, &drawing_width, &drawing_height);
        fits = gl_off_screen_follow(ctx, drawing_width, drawing_height, xgwa.width, xgwa.height);
    }
    // Not even a clear on a window too large to draw: the frame that finds
    // it so says why nothing shows.
    zorlmode_clear_color(ctx, fits);
    gl_vendor_workaround(reinterpret_cast<const char *>(glGetString(GL_VENDOR)));
    return &ctx->gl_context;
}

void gl_context_release_x11(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    if (!gl)
        return;
    X11GlWindow *w = x11_gl(gl);
    ctx->gl_context = nullptr;
    if (--w->users > 0)
        return;
    X11GlWindow **link = &gl_windows;
    while (*link && *link != w)
        link = &(*link)->next;
    if (*link)
        *link = w->next;
    // The display stays initialised: it is the screen's, shared with any
    // other window on it.
    gl_context_destroy(gl);
    shm_present_destroy(w->present);
    free(w);
}

// ---- the platform's GL entries ---------------------------------------------

int x11_gl_present(GlContext *gl)
{
    // Nothing to show of a window that has had no surface yet.
    if (gl->surface == EGL_NO_SURFACE)
        return 1;
    X11GlWindow *w = x11_gl(gl);
    if (w->present) {
        // The frame is the pbuffer's, which must be what is being drawn in.
        if (eglGetCurrentSurface(EGL_DRAW) != gl->surface)
            return 0;
        GlRect part = gl_damage_take(&gl->damage, w->present->width, w->present->height);
        if (!gl_rect_empty(part))
            shm_present_put(w->present, part.x, part.y, part.width, part.height);
        return 1;
    }
    gl_damage_take(&gl->damage, 0, 0);
    return eglSwapBuffers(gl->display, gl->surface) == EGL_TRUE;
}

// A driver may fail on a window another client destroyed before its
// DestroyNotify is read. Asking for the window then raises the X error that
// the harness's handler turns into the same end as that event.
void x11_gl_failure(GlContext *gl, unsigned long window)
{
    X11GlWindow *w = x11_gl(gl);
    if (w && w->display && window) {
        XWindowAttributes attributes;
        XGetWindowAttributes(w->display, Window(window), &attributes);
    }
}
