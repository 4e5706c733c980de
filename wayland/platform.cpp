// The Wayland platform's table (common/platform.h): a mode context's
// surface, its GL on a wl_egl_window, colours without an X server, fonts
// through FreeType at the surface's scale, and keys that carry their
// keysyms.
#define GL_GLEXT_PROTOTYPES
#include "wayland/client.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/zorlmode.h"
#include "common/color_names.h"
#include "common/keys.h"
#include "common/platform.h"
#include "common/report.h"
#include "common/settings.h"
#include "gl/egl_context.h"
#include "text/texfont.h"
#include "text/ftfont.h"
#include "wayland/settings.h"
#include "wayland/wayland.h"

// The surface a mode context draws on, as window_start noted it.
static WaylandSurface *context_surface(const ModeContext *ctx)
{
    return static_cast<WaylandSurface *>(ctx->platform_window);
}

// The window a context is handed is its surface's handle: there is no X
// window behind it, and of the window's attributes only the size is real.
static void window_start(ModeContext *ctx)
{
    WaylandSurface *s = reinterpret_cast<WaylandSurface *>(uintptr_t(ctx->window));
    ctx->platform_window = s;
    memset(&ctx->window_attributes, 0, sizeof ctx->window_attributes);
    ctx->window_attributes.width = s->buffer_width;
    ctx->window_attributes.height = s->buffer_height;
    ctx->black_pixel = 0x000000;
    ctx->white_pixel = 0xffffff;
}

// The GL clears each frame itself; there is no window background to clear.
static void window_clear(ModeContext *)
{
}

static void window_end(ModeContext *)
{
}

// A window surface on the surface's wl_egl_window, at that window's size.
static void egl_surface_create(GlContext *gl, WaylandSurface *s)
{
    gl->surface = eglCreatePlatformWindowSurface(gl->display, gl->config, s->egl_window, nullptr);
    if (gl->surface == EGL_NO_SURFACE) {
        report("eglCreatePlatformWindowSurface failed on a Wayland surface\n");
        exit(1);
    }
}

static void egl_surface_current(GlContext *gl)
{
    if (!eglMakeCurrent(gl->display, gl->surface, gl->surface, gl->context))
        abort();
    // NOTE: the run paces frames with the compositor's frame callbacks; a
    // swap that waited for them as well would stall a surface not shown.
    eglSwapInterval(gl->display, 0);
    glDrawBuffer(GL_BACK);
}

static GlContext **gl_attach(ModeContext *ctx)
{
    if (ctx->gl_context) {
        glXMakeCurrent(nullptr, ctx->window, ctx->gl_context);
        return &ctx->gl_context;
    }
    WaylandClient *client = &wayland_client;
    WaylandSurface *s = context_surface(ctx);
    GlContext *gl = static_cast<GlContext *>(calloc(1, sizeof *gl));
    if (!gl)
        abort();
    gl->platform_window = s;
    gl->display = client->egl_display;
    gl->config = client->egl_config;
    // Its real size comes with the first frame that fits (gl_fits): until
    // the GL's limits are known, no buffer of a size it cannot draw.
    s->egl_window = wl_egl_window_create(s->surface, 1, 1);
    egl_surface_create(gl, s);
    if (!eglBindAPI(EGL_OPENGL_API))
        report("eglBindAPI failed\n");
    int prefers_glsl = resource_bool(nullptr, "prefersGLSL", "PrefersGLSL");
    gl->context = egl_context_create(gl->display, gl->config, prefers_glsl);
    if (gl->context == EGL_NO_CONTEXT) {
        report("eglCreateContext failed\n");
        exit(1);
    }
    egl_surface_current(gl);
    current_gl_context = gl;
    gl_limits_query(gl);
    while (glGetError() != GL_NO_ERROR)
        ;
    // The mode draws at the size the GL can (gl_context_drawing_size).
    gl_context_drawing_size(gl, ctx->window_attributes.width, ctx->window_attributes.height,
                            &ctx->window_attributes.width, &ctx->window_attributes.height);
    // The first frame's buffer takes the window's size when the GL can draw
    // it: a compositor that lets the client choose (a 0x0 configure) sizes
    // the window by that first buffer. NOTE: the surface has taken its
    // buffers' size by now, so a surface of that size replaces it.
    int width = ctx->window_attributes.width, height = ctx->window_attributes.height;
    if (width > 0 && height > 0 && width <= gl->max_width && height <= gl->max_height) {
        eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(gl->display, gl->surface);
        wl_egl_window_resize(s->egl_window, width, height, 0, 0);
        egl_surface_create(gl, s);
        egl_surface_current(gl);
    }
    ctx->gl_context = gl;
    zorlmode_clear_color(ctx, 0);
    gl_vendor_workaround(reinterpret_cast<const char *>(glGetString(GL_VENDOR)));
    return &ctx->gl_context;
}

// What the next commit shows the buffer with: its scale, or through the
// viewport at the surface's size; and that all of it is opaque, so that the
// compositor draws nothing below it and copies it without blending.
static void surface_state_send(WaylandClient *client, WaylandSurface *s)
{
    int buffer_scale = s->viewport ? 1 : s->scale;
    if (buffer_scale != s->sent_scale &&
        wl_surface_get_version(s->surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(s->surface, buffer_scale);
    s->sent_scale = buffer_scale;
    if (s->width == s->sent_width && s->height == s->sent_height)
        return;
    s->sent_width = s->width;
    s->sent_height = s->height;
    if (s->viewport)
        wp_viewport_set_destination(s->viewport, s->width, s->height);
    wl_region *region = wl_compositor_create_region(client->compositor);
    wl_region_add(region, 0, 0, s->width, s->height);
    wl_surface_set_opaque_region(s->surface, region);
    wl_region_destroy(region);
}

// The buffer takes the size the mode draws at. Past the GL's limits that is
// smaller than the surface's pixels, and the viewport scales it up to the
// surface; a surface that has none gets one then, where the compositor
// offers them. Without, the frames are sat out.
static int gl_fits(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    if (!gl)
        return 1;
    WaylandSurface *s = context_surface(ctx);
    if (!s->egl_window)
        return 0;
    int width = s->buffer_width, height = s->buffer_height;
    int drawing_width = ctx->window_attributes.width;
    int drawing_height = ctx->window_attributes.height;
    if (width <= 0 || height <= 0 || drawing_width <= 0 || drawing_height <= 0)
        return 0;
    if (!gl_size_within(gl, drawing_width, drawing_height))
        return 0;
    int smaller = drawing_width != width || drawing_height != height;
    if (smaller && !s->viewport) {
        if (!wayland_client.viewporter)
            return gl_context_size_seen(gl, width, height);
        s->viewport = wp_viewporter_get_viewport(wayland_client.viewporter, s->surface);
        // Its destination is sent with the next commit.
        s->sent_width = s->sent_height = -1;
    }
    wl_egl_window_resize(s->egl_window, drawing_width, drawing_height, 0, 0);
    surface_state_send(&wayland_client, s);
    glXMakeCurrent(nullptr, ctx->window, gl);
    gl_context_drawn_at(gl, width, height);
    return 1;
}

static void gl_release(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    if (!gl)
        return;
    gl_context_destroy(gl);
    free(gl);
    ctx->gl_context = nullptr;
    WaylandSurface *s = context_surface(ctx);
    if (s->egl_window) {
        wl_egl_window_destroy(s->egl_window);
        s->egl_window = nullptr;
    }
}

static void window_size(ModeContext *ctx, int *width, int *height)
{
    WaylandSurface *s = context_surface(ctx);
    *width = s->buffer_width;
    *height = s->buffer_height;
}

// Whether a space-separated list names the extension, whole.
static int extension_listed(const char *list, const char *name)
{
    size_t length = strlen(name);
    for (const char *at = list; (at = strstr(at, name)) != nullptr; at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return 1;
    return 0;
}

// The display's swap that tells the compositor what changed, where it
// offers one (the KHR and EXT forms take the same arguments).
static PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swap_with_damage_of(EGLDisplay display)
{
    static EGLDisplay looked_up = EGL_NO_DISPLAY;
    static PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swap = nullptr;
    if (display == looked_up)
        return swap;
    looked_up = display;
    swap = nullptr;
    const char *extensions = eglQueryString(display, EGL_EXTENSIONS);
    static const char *const forms[][2] = {
        {"EGL_KHR_swap_buffers_with_damage", "eglSwapBuffersWithDamageKHR"},
        {"EGL_EXT_swap_buffers_with_damage", "eglSwapBuffersWithDamageEXT"},
    };
    for (const auto &form : forms)
        if (!swap && extensions && extension_listed(extensions, form[0]))
            swap = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(
                eglGetProcAddress(form[1]));
    return swap;
}

// A frame shown is a frame committed: the run waits for its callback. The
// compositor is told the part that changed, in the buffer's pixels from the
// bottom left, as EGL takes it.
//
// NOTE: Mesa's software path (22.3) offers neither extension: it copies the
// whole frame into a shared-memory buffer and damages all of it, so there
// the compositor redraws everything as before.
static int gl_present(GlContext *gl)
{
    if (gl->surface == EGL_NO_SURFACE)
        return 1;
    WaylandSurface *s = static_cast<WaylandSurface *>(gl->platform_window);
    GlRect part = gl_damage_take(&gl->damage, s ? s->buffer_width : 0, s ? s->buffer_height : 0);
    PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swap = swap_with_damage_of(gl->display);
    EGLint rect[4] = {part.x, part.y, part.width, part.height};
    int whole = !s || (part.width == s->buffer_width && part.height == s->buffer_height);
    EGLBoolean swapped = swap && !whole && !gl_rect_empty(part)
                             ? swap(gl->display, gl->surface, rect, 1)
                             : eglSwapBuffers(gl->display, gl->surface);
    if (!swapped)
        return 0;
    if (s)
        s->shown = 1;
    return 1;
}

// A compositor gone under the GL: its own line and end.
static void gl_failure(GlContext *, unsigned long)
{
    wayland_check_connection(&wayland_client);
}

// The scale of the surface whose GL context is current: the one drawing, or
// loading a font to draw with.
static double drawing_scale(void)
{
    const GlContext *gl = current_gl_context;
    const WaylandSurface *s = gl ? static_cast<const WaylandSurface *>(gl->platform_window) : nullptr;
    return s ? s->scale120 / 120.0 : 1;
}

static XrmDatabase resource_database(Display *)
{
    return wayland_database;
}

const Platform wayland_platform = {
    .window_start = window_start,
    .window_clear = window_clear,
    .window_end = window_end,
    .window_size = window_size,
    .gl_attach = gl_attach,
    .gl_fits = gl_fits,
    .gl_release = gl_release,
    .gl_make_current = egl_make_current,
    .gl_present = gl_present,
    .gl_failure = gl_failure,
    .text_rasteriser = &texfont_rasteriser_freetype,
    .drawing_scale = drawing_scale,
    .color_parse = color_name_parse_setting,
    .resource_database = resource_database,
    .key_lookup = key_event_lookup_keysym,
};
