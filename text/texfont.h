// Texture fonts: each distinct string is laid out and rendered by the
// platform's rasteriser (Xft on X11, FreeType on Wayland) into a GL texture
// and kept in a most-recently-used cache.
#pragma once

#include <GL/gl.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

struct TexFontCacheEntry {
    char *text;
    GLuint texture;
    XCharStruct extents;
    int covered_width, covered_height;
    TexFontCacheEntry *next;
};

struct TexFontRasteriser;

struct TexFont {
    Display *display;
    XftFont *font;
    int cache_size;
    TexFontCacheEntry *cache;
    int drop_shadow;
    int shaders_tried;
    int prefers_glsl;
    int shaders_on;
    int use_vertex_array;
    GLuint program;
    GLuint vertex_array;
    GLuint vertex_buffer, texcoord_buffer, index_buffer;
    GLint vertex_coord_location, vertex_tex_location;
    GLint proj_mat_location, font_color_location, tex_sampler_location;
    int picture_height;   // what the size was chosen for; 0: full size
    // Where the glyphs come from: the platform's rasteriser when this is null
    // (a font made by hand); Xft's rasteriser keeps its font in `font`, any
    // other in raster_font.
    const TexFontRasteriser *rasteriser;
    void *raster_font;
};

// How texture fonts get their glyphs: each platform's table names one
// (Xft and an X pixmap on X11, FreeType on Wayland).
struct TexFontRasteriser {
    // Opens the font list into tf, sized for its picture_height; false when
    // no alternative yields a font (unparsable ones are reported).
    bool (*open)(TexFont *tf, const char *spec);
    void (*close)(TexFont *tf);
    int (*ascent)(const TexFont *tf);
    int (*descent)(const TexFont *tf);
    // XftTextExtentsUtf8's figures for len bytes of UTF-8.
    void (*extents)(TexFont *tf, const char *utf8, int len, XGlyphInfo *extents);
    // The laid out text white on black into a w x h coverage image (one
    // byte a pixel, rows top down, black when given) whose top left is its
    // extents' (lbearing, -ascent).
    void (*render)(TexFont *tf, const char *text, const XCharStruct *extents, int w, int h,
                   unsigned char *coverage);
    // Null, or opens the font again when the size it was opened at no
    // longer holds where it draws; true when it did.
    bool (*refresh)(TexFont *tf);
};

// A new texture font for the font list the setting `resource` names, or
// null, with nothing reported but unparsable entries, when no alternative
// yields a font.
TexFont *texfont_load(Display *dpy, const char *resource);
// The same for text over a picture picture_height pixels high, its size
// scaled to it as xft_font_try_list_for says; kept in picture_height.
TexFont *texfont_load_for(Display *dpy, const char *resource, int picture_height);
// The one line saying that the setting names no font that opens; its caller
// decides how often it is said.
void texfont_report_missing(Display *dpy, const char *resource);
void texfont_free(TexFont *tf);
void texfont_draw_string(TexFont *tf, const char *text);

// The laid out runs of a text, each handed to a sink at its origin, and the
// text's extents (either may be left out).
typedef void (*TexFontRunSink)(TexFont *tf, void *data, int x, int y, const char *run, int len);
void texfont_layout_runs(TexFont *tf, const char *text, int x, int y, TexFontRunSink sink,
                         void *data, XCharStruct *extents);
// The font's ascent, whatever rasteriser it has.
int texfont_ascent(const TexFont *tf);
// Opens the font again, its cache emptied, when its rasteriser finds the
// size it has no longer holds. The font's GL context must be current.
void texfont_refresh(TexFont *tf);

// Texture size for a w x h pixel string under a maximum texture size: powers
// of two, halved together (never below 1) until both fit, with the source
// sampled every *step pixels.
void texfont_texture_size(int w, int h, int max_size, int *tex_w, int *tex_h, int *step);
