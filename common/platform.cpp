// The platform table of the mode's windows and the GL entry points that go
// through it.
#include "common/platform.h"

#include "adapter/zorlmode.h"
#include "gl/glx_entry.h"

static void x11_window_size(Display *dpy, Window window, int *width, int *height)
{
    XWindowAttributes xgwa;
    XGetWindowAttributes(dpy, window, &xgwa);
    *width = xgwa.width;
    *height = xgwa.height;
}

const ModePlatform mode_platform_x11 = {
    zorlmode_x11_window_start, zorlmode_x11_window_clear, zorlmode_x11_window_end,
    gl_context_attach_x11,     gl_context_fits_x11,       gl_context_release_x11,
    x11_window_size,
};

const ModePlatform *mode_platform = &mode_platform_x11;

GlContext **gl_context_attach(ModeContext *ctx)
{
    return mode_platform->gl_attach(ctx);
}

int gl_context_fits(ModeContext *ctx)
{
    return mode_platform->gl_fits(ctx);
}

void gl_context_release(ModeContext *ctx)
{
    mode_platform->gl_release(ctx);
}
