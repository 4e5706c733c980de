// Xft fonts on an X display, and the texture fonts' rasteriser on them.
#pragma once

#include <X11/Xft/Xft.h>

struct TexFont;
struct TexFontRasteriser;

// An open font owned by the caller (XftFontClose), or null after one line
// naming the font list text (and the setting it came from, when not null).
XftFont *xft_font_open_list(Display *dpy, int screen, const char *spec);
XftFont *xft_font_open_resource(Display *dpy, int screen, const char *spec,
                                const char *resource);

// The walk of text/font.h on Xft's fonts of the screen, without the final
// line; _for sizes the fonts for text over a picture picture_height high.
XftFont *xft_font_try_list(Display *dpy, int screen, const char *spec);
XftFont *xft_font_try_list_for(Display *dpy, int screen, const char *spec, int picture_height);

// Lays out text as texfont_layout_runs does, drawing each run with Xft when
// draw is given.
void texfont_layout(TexFont *tf, const char *text, int x, int y, XftDraw *draw,
                    XftColor *color, XCharStruct *extents);

// Texture fonts' glyphs through Xft and an X pixmap.
extern const TexFontRasteriser texfont_rasteriser_xft;
