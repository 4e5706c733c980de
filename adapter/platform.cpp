// The platform table of the mode's windows and the GL entry points that go
// through it.
#include "adapter/platform.h"

#include "adapter/zorlmode.h"
#include "visuals/glx_entry.h"

const ModePlatform mode_platform_x11 = {
    zorlmode_x11_window_start, zorlmode_x11_window_clear, zorlmode_x11_window_end,
    gl_context_attach_x11,     gl_context_fits_x11,       gl_context_release_x11,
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
