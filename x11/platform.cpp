// The X11 platform's table: the mode's windows on an X server (with their
// pixels: black, white, the colour set and the 3-D colours), their GL
// contexts (egl_window.cpp), Xft text, the toolkit's resource database and
// the server's keyboard mapping. main installs it before the X11 start-up.
#include "x11/platform.h"

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <cstring>

#include "adapter/zorlmode.h"
#include "common/keys.h"
#include "common/platform.h"
#include "gl/egl_context.h"
#include "x11/colors.h"
#include "x11/egl_window.h"
#include "x11/xft_font.h"

// A pixel of black or white in the window's colormap; on a colormap with no
// room left, the screen's own pixel is the best there is.
static unsigned long x11_alloc_gray(ModeContext *ctx, unsigned short level)
{
    XColor color;
    memset(&color, 0, sizeof color);
    color.red = color.green = color.blue = level;
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(ctx->display, ctx->window_attributes.colormap, &color))
        return color.pixel;
    Screen *screen = ctx->window_attributes.screen;
    return level ? WhitePixelOfScreen(screen) : BlackPixelOfScreen(screen);
}

static void x11_window_start(ModeContext *ctx)
{
    Display *dpy = ctx->display;
    Window window = ctx->window;
    XGetWindowAttributes(dpy, window, &ctx->window_attributes);
    XSelectInput(dpy, window, ctx->window_attributes.your_event_mask | PointerMotionMask);

    ctx->black_pixel = x11_alloc_gray(ctx, 0);
    ctx->white_pixel = x11_alloc_gray(ctx, 65535);

    colors_allocate(ctx);

    XGCValues gcv;
    gcv.foreground = ctx->white_pixel;
    gcv.background = ctx->black_pixel;
    ctx->gc = XCreateGC(dpy, window, GCForeground | GCBackground, &gcv);

    ctx->on_root_window = window == RootWindowOfScreen(ctx->window_attributes.screen);

    Colormap cmap = ctx->window_attributes.colormap;
    ctx->right3d_pixel = resource_pixel(dpy, cmap, "right3d", "Color");
    ctx->left3d_pixel = resource_pixel(dpy, cmap, "left3d", "Color");
    ctx->both3d_pixel = resource_pixel(dpy, cmap, "both3d", "Color");
    ctx->none3d_pixel = resource_pixel(dpy, cmap, "none3d", "Color");
}

// A context placed on part of the window clears only that part: the others
// on it keep theirs.
static void x11_window_clear(ModeContext *ctx)
{
    // What the window showed of the last frames is gone with it.
    if (ctx->gl_context)
        gl_damage_whole(&ctx->gl_context->damage);
    if (ctx->area_width > 0)
        XClearArea(ctx->display, ctx->window, ctx->area_x, ctx->area_y,
                   unsigned(ctx->area_width), unsigned(ctx->area_height), False);
    else
        XClearWindow(ctx->display, ctx->window);
}

static void x11_window_end(ModeContext *ctx)
{
    XFreeGC(ctx->display, ctx->gc);
    colors_free(ctx);
}

static void x11_window_size(ModeContext *ctx, int *width, int *height)
{
    XWindowAttributes xgwa;
    memset(&xgwa, 0, sizeof xgwa);
    XGetWindowAttributes(ctx->display, ctx->window, &xgwa);
    *width = xgwa.width;
    *height = xgwa.height;
}

static double x11_drawing_scale(void)
{
    return 1;
}

static XrmDatabase x11_resource_database(Display *dpy)
{
    return dpy ? XtDatabase(dpy) : nullptr;
}

// Events from the server are looked up in its keyboard mapping; a key made
// without a display (a test's) carries its keysym.
static void x11_key_lookup(XKeyEvent *key, char *c, KeySym *keysym)
{
    if (key->display)
        XLookupString(key, c, 1, keysym, nullptr);
    else
        key_event_lookup_keysym(key, c, keysym);
}

const Platform x11_platform = {
    .window_start = x11_window_start,
    .window_clear = x11_window_clear,
    .window_end = x11_window_end,
    .window_size = x11_window_size,
    .gl_attach = gl_context_attach_x11,
    .gl_fits = gl_context_fits_x11,
    .gl_release = gl_context_release_x11,
    .gl_make_current = egl_make_current,
    .gl_present = x11_gl_present,
    .gl_failure = x11_gl_failure,
    .text_rasteriser = &texfont_rasteriser_xft,
    .drawing_scale = x11_drawing_scale,
    .color_parse = x11_color_parse,
    .resource_database = x11_resource_database,
    .key_lookup = x11_key_lookup,
};
