// The frame-rate meter's X side: its Xft font, colour and GC on the window,
// and its text drawn there with Xft where no GL text shows it.
#include "x11/meter_x11.h"

#include <cstdlib>
#include <cstring>

#include "common/harness.h"
#include "common/settings.h"
#include "meter/meter.h"
#include "x11/colors.h"
#include "x11/visual.h"
#include "x11/xft_font.h"

static void meter_x11_release(FpsState *meter)
{
    if (meter->xft_draw)
        XftDrawDestroy(meter->xft_draw);
    if (meter->background_gc)
        XFreeGC(meter->display, meter->background_gc);
    if (meter->font)
        XftFontClose(meter->display, meter->font);
}

// The X side of a new meter.
static FpsState *meter_x11_side(Display *dpy, Window window, FpsState *meter)
{
    if (!meter)
        return nullptr;
    meter->platform_release = meter_x11_release;

    char *font_name = resource_string(dpy, "fpsFont", "Font");

    XWindowAttributes xgwa;
    XGetWindowAttributes(dpy, window, &xgwa);
    int screen = screen_index(xgwa.screen);   // aborts for a foreign screen
    meter->font = xft_font_open_resource(dpy, screen, font_name ? font_name : "monospace bold 18",
                                         "fpsFont");
    free(font_name);

    char *color_name = resource_string(dpy, "foreground", "Foreground");
    XftColorAllocName(dpy, xgwa.visual, xgwa.colormap, color_name ? color_name : "white",
                      &meter->foreground);
    free(color_name);

    meter->xft_draw = XftDrawCreate(dpy, window, xgwa.visual, xgwa.colormap);

    XGCValues gcv;
    gcv.foreground = resource_pixel(dpy, xgwa.colormap, "background", "Background");
    meter->background_gc = XCreateGC(dpy, window, GCForeground, &gcv);

    // NOTE: without a font the meter still counts (the harness feeds it
    // either way) but has no text to show, neither on X nor on GL. At the
    // top, its text hangs below the edge by the font's height.
    if (meter->y < 0)
        meter->y = -(meter->font ? meter->font->ascent + meter->font->descent : 0) - 10;

    if (meter->font) {
        XGlyphInfo extents;
        XftTextExtentsUtf8(dpy, meter->font, (const FcChar8 *)"m", 1, &extents);
        meter->em_width = extents.xOff;
    }
    return meter;
}

FpsState *meter_create(Display *dpy, Window window)
{
    return meter_x11_side(dpy, window, meter_new(dpy, window));
}

FpsState *meter_create_shown(Display *dpy, Window window)
{
    return meter_x11_side(dpy, window, meter_new_shown(dpy, window));
}

void meter_draw_x11(Display *dpy, Window window, FpsState *meter, void *state)
{
    (void)state;
    if (!meter)
        return;
    meter_compute_text(meter, 0, -1);

    XftFont *font = meter->font;
    if (!font)
        return;
    int lh = font->ascent + font->descent;
    int lines = 1;
    for (const char *s = meter->text; *s; s++)
        if (*s == '\n')
            lines++;

    XWindowAttributes xgwa;
    XGetWindowAttributes(dpy, window, &xgwa);

    int b = meter_first_baseline(meter, lh, lines, xgwa.height);

    if (meter->solid_background) {
        int wide = 12 * meter->em_width;
        if (wide < 0)
            wide = 0;
        XFillRectangle(dpy, window, meter->background_gc, meter->x - font->descent, b - lh,
                       (unsigned)(wide + 2 * font->descent),
                       (unsigned)(lines * lh + 2 * font->descent));
    }

    const char *line = meter->text;
    for (int i = 0;; i++) {
        const char *end = strchr(line, '\n');
        size_t len = end ? (size_t)(end - line) : strlen(line);
        if (len)
            XftDrawStringUtf8(meter->xft_draw, &meter->foreground, font, meter->x, b + i * lh,
                              (const FcChar8 *)line, (int)len);
        if (!end)
            break;
        line = end + 1;
    }
}

