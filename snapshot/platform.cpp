// The snapshot's platform table: one "window" of the size -geometry gives,
// drawn in an EGL pbuffer of that size on the surfaceless platform, where
// the run reads the picture back once the mode has presented its frame.
#include "snapshot/snapshot.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/zorlmode.h"
#include "common/color_names.h"
#include "common/keys.h"
#include "common/platform.h"
#include "common/report.h"
#include "gl/egl_context.h"
#include "snapshot/picture.h"
#include "text/ftfont.h"
#include "text/texfont.h"

SnapshotPicture snapshot_picture;

static void window_start(ModeContext *ctx)
{
    memset(&ctx->window_attributes, 0, sizeof ctx->window_attributes);
    ctx->window_attributes.width = snapshot_picture.width;
    ctx->window_attributes.height = snapshot_picture.height;
    ctx->window_attributes.depth = 24;
    ctx->window_attributes.map_state = IsViewable;
    ctx->black_pixel = 0x000000;
    ctx->white_pixel = 0xffffff;
}

// The GL clears each frame itself; there is no window to clear.
static void window_clear(ModeContext *)
{
}

static void window_end(ModeContext *)
{
}

static void window_size(ModeContext *, int *width, int *height)
{
    *width = snapshot_picture.width;
    *height = snapshot_picture.height;
}

// A pbuffer of the picture's size; EGL_NO_SURFACE when EGL has none.
static EGLSurface pbuffer_create(int width, int height)
{
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return eglCreatePbufferSurface(snapshot_picture.egl_display, snapshot_picture.egl_config,
                                   size);
}

// Into the back buffer where the pbuffer has one, as an X11 window's frame
// is drawn; the picture is read from the same buffer.
static void draw_buffer_select(void)
{
    GLboolean double_buffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
    glDrawBuffer(double_buffered ? GL_BACK : GL_FRONT);
    glReadBuffer(double_buffered ? GL_BACK : GL_FRONT);
}

static GlContext **gl_attach(ModeContext *ctx)
{
    if (ctx->gl_context) {
        glXMakeCurrent(nullptr, ctx->window, ctx->gl_context);
        return &ctx->gl_context;
    }
    GlContext *gl = static_cast<GlContext *>(calloc(1, sizeof *gl));
    if (!gl)
        abort();
    gl->display = snapshot_picture.egl_display;
    gl->config = snapshot_picture.egl_config;
    gl->platform_window = &snapshot_picture;
    if (!eglBindAPI(EGL_OPENGL_API))
        report("eglBindAPI failed\n");
    gl->context = egl_context_create(gl->display, gl->config, snapshot_picture.prefers_glsl);
    if (gl->context == EGL_NO_CONTEXT) {
        report("eglCreateContext failed\n");
        exit(1);
    }
    // A buffer of the picture's size only once the GL's limits say it can
    // draw one: until then one pixel.
    gl->surface = pbuffer_create(1, 1);
    if (gl->surface == EGL_NO_SURFACE || !egl_make_current(gl)) {
        report("eglCreatePbufferSurface failed\n");
        exit(1);
    }
    current_gl_context = gl;
    gl_limits_query(gl);
    while (glGetError() != GL_NO_ERROR)
        ;
    int width = snapshot_picture.width, height = snapshot_picture.height;
    if (gl_size_within(gl, width, height)) {
        eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(gl->display, gl->surface);
        gl->surface = pbuffer_create(width, height);
        if (gl->surface == EGL_NO_SURFACE || !egl_make_current(gl)) {
            report("eglCreatePbufferSurface failed for %dx%d\n", width, height);
            exit(1);
        }
    } else {
        snapshot_picture.too_large = 1;
    }
    draw_buffer_select();
    ctx->gl_context = gl;
    zorlmode_clear_color(ctx, 0);
    gl_vendor_workaround(reinterpret_cast<const char *>(glGetString(GL_VENDOR)));
    return &ctx->gl_context;
}

static int gl_fits(ModeContext *ctx)
{
    GlContext *gl = ctx->gl_context;
    if (!gl)
        return 1;
    if (!gl_context_size_seen(gl, ctx->window_attributes.width, ctx->window_attributes.height))
        return 0;
    glXMakeCurrent(nullptr, ctx->window, gl);
    gl->too_large = 0;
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
}

// A pbuffer has nothing to swap to: the frame stays where it was drawn,
// for the run to read.
static int gl_present(GlContext *)
{
    snapshot_picture.frames_shown++;
    return 1;
}

// Nothing but the GL itself can fail under a pbuffer: one line and the
// status of a failed snapshot, with no picture.
static void gl_failure(GlContext *, unsigned long)
{
    report("the snapshot's GL context failed\n");
    exit(1);
}

// One pixel is one pixel: nothing here is scaled.
static double drawing_scale(void)
{
    return 1;
}

static XrmDatabase resource_database(Display *)
{
    return snapshot_picture.database;
}

const Platform snapshot_platform = {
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
