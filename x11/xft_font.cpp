// Xft on an X display: fonts opened from short lists (the walk is
// text/font.cpp's), the frame-rate meter's X-side text, and the texture
// fonts' rasteriser, which renders a string through an X pixmap.
#include "x11/xft_font.h"

#include <X11/Xutil.h>

#include <cstdlib>

#include "text/font.h"
#include "text/texfont.h"

// Adapts Xft to two callback tables: the one the font list walk calls, whose untyped data pointer
// carries the display and screen, and the texture font rasteriser's at the end. The rasteriser
// opens its font through that same walk, so its metric, extents and render functions need an open
// that succeeded. Rendering draws the string into an X pixmap, reads it back as an image and
// reduces each pixel to one coverage byte.
struct XftListData {
    Display *dpy;
    int screen;
};

static FcPattern *xft_parse(void *, const char *pattern)
{
    return XftNameParse(pattern);
}

static FcPattern *xft_match(void *data, FcPattern *asked)
{
    auto *d = static_cast<XftListData *>(data);
    FcResult result;
    return XftFontMatch(d->dpy, d->screen, asked, &result);
}

// Once the open succeeds, the match belongs to the font and goes when the font is closed; if it
// fails, the match is still the caller's to destroy.
static void *xft_open_match(void *data, FcPattern *match)
{
    return XftFontOpenPattern(static_cast<XftListData *>(data)->dpy, match);
}

// The pattern is borrowed from the font, so it must not be destroyed here or used after the font
// is closed.
static FcPattern *xft_pattern_of(void *font)
{
    return static_cast<XftFont *>(font)->pattern;
}

static void xft_close_font(void *data, void *font)
{
    XftFontClose(static_cast<XftListData *>(data)->dpy, static_cast<XftFont *>(font));
}

XftFont *xft_font_try_list(Display *dpy, int screen, const char *spec)
{
    return xft_font_try_list_for(dpy, screen, spec, 0);
}

XftFont *xft_font_try_list_for(Display *dpy, int screen, const char *spec, int picture_height)
{
    // The opener points at this local, so the table is good only while the walk runs.
    XftListData data = {dpy, screen};
    const FontListOpener opener = {xft_parse, xft_match,      xft_open_match, xft_pattern_of,
                                   xft_close_font, 1.0, &data};
    return static_cast<XftFont *>(font_list_walk(spec, &opener, false, picture_height));
}

XftFont *xft_font_open_resource(Display *dpy, int screen, const char *spec, const char *resource)
{
    XftFont *font = xft_font_try_list(dpy, screen, spec);
    if (!font)
        font_report_missing(resource, spec);
    return font;
}

XftFont *xft_font_open_list(Display *dpy, int screen, const char *spec)
{
    return xft_font_open_resource(dpy, screen, spec, nullptr);
}

// Carries the Xft destination through the layout's untyped data pointer to xft_run_draw.
struct XftRunTarget {
    XftDraw *draw;
    XftColor *color;
};

static void xft_run_draw(TexFont *tf, void *data, int x, int y, const char *run, int len)
{
    auto *target = static_cast<XftRunTarget *>(data);
    XftDrawStringUtf8(target->draw, target->color, tf->font, x, y,
                      reinterpret_cast<const FcChar8 *>(run), len);
}

void texfont_layout(TexFont *tf, const char *text, int x, int y, XftDraw *draw,
                    XftColor *color, XCharStruct *extents)
{
    XftRunTarget target = {draw, color};
    // With a null draw no callback is passed, so the same layout only measures and color is not
    // used.
    texfont_layout_runs(tf, text, x, y, draw ? xft_run_draw : nullptr, &target, extents);
}

// ---- the texture fonts' rasteriser ------------------------------------------

static bool xft_open(TexFont *tf, const char *spec)
{
    // Xft's fonts need an X display.
    if (!tf->display)
        return false;
    tf->font = xft_font_try_list_for(tf->display, DefaultScreen(tf->display), spec, tf->picture_height);
    return tf->font != nullptr;
}

static void xft_close(TexFont *tf)
{
    // The font is null when the open found nothing in the list.
    if (tf->font)
        XftFontClose(tf->display, tf->font);
}

static int xft_ascent(const TexFont *tf)
{
    return tf->font->ascent;
}

static int xft_descent(const TexFont *tf)
{
    return tf->font->descent;
}

static void xft_extents(TexFont *tf, const char *utf8, int len, XGlyphInfo *extents)
{
    XftTextExtentsUtf8(tf->display, tf->font, reinterpret_cast<const FcChar8 *>(utf8), len,
                       extents);
}

// Renders text through an X pixmap.
static void xft_render(TexFont *tf, const char *text, const XCharStruct *extents, int w, int h,
                       unsigned char *coverage)
{
    Display *dpy = tf->display;
    Window root = RootWindow(dpy, 0);
    XWindowAttributes wa;
    XGetWindowAttributes(dpy, root, &wa);
    const XCharStruct &ext = *extents;

    Pixmap pixmap = XCreatePixmap(dpy, root, unsigned(w), unsigned(h), unsigned(wa.depth));
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    // A new pixmap's contents are undefined, so it is filled with black before white text goes on.
    XSetForeground(dpy, gc, BlackPixelOfScreen(wa.screen));
    XFillRectangle(dpy, pixmap, gc, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(dpy, gc);

    XRenderColor white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    XftColor color;
    // NOTE: on a full colormap there is no white to draw with; the string
    // is then left blank, and no colour that was never had is freed.
    if (XftColorAllocValue(dpy, wa.visual, wa.colormap, &white, &color)) {
        XftDraw *draw = XftDrawCreate(dpy, pixmap, wa.visual, wa.colormap);
        if (draw) {
            // The origin is shifted so that the ink starts at the pixmap's left edge: with
            // lbearing -2 and ascent 10 the text is drawn at x 2, baseline 10.
            texfont_layout(tf, text, -ext.lbearing, ext.ascent, draw, &color, nullptr);
            XftDrawDestroy(draw);
        }
        XftColorFree(dpy, wa.visual, wa.colormap, &color);
    }

    // The zero line length makes Xlib work out bytes_per_line, which then sizes the buffer.
    XImage *image = XCreateImage(dpy, wa.visual, unsigned(wa.depth), ZPixmap, 0, nullptr,
                                 unsigned(w), unsigned(h), BitmapPad(dpy), 0);
    if (image) {
        image->data = static_cast<char *>(malloc(size_t(image->bytes_per_line) * size_t(h)));
        // NOTE: without the pixels the texture stays blank rather than the
        // program stopping over a title.
        if (image->data &&
            XGetSubImage(dpy, pixmap, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap, image, 0, 0)) {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    // White on black makes one channel enough for coverage. The shifts bring its
                    // bits down to the low byte: with a red mask of 0xFF0000, 0x800000 becomes
                    // 0x80.
                    unsigned long p = XGetPixel(image, x, y) & image->red_mask;
                    coverage[size_t(y) * size_t(w) + size_t(x)] =
                        (unsigned char)((p | p >> 8 | p >> 16 | p >> 24) & 0xFF);
                }
        }
        free(image->data);
        // XDestroyImage also frees the data it finds, so the pointer is cleared to avoid a second
        // free.
        image->data = nullptr;
        XDestroyImage(image);
    }
    XFreePixmap(dpy, pixmap);
}

// The entries are positional and must keep the order of the struct's members.
const TexFontRasteriser texfont_rasteriser_xft = {
    xft_open, xft_close, xft_ascent, xft_descent, xft_extents, xft_render, nullptr,
};

