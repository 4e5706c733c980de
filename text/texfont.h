// Texture fonts: each distinct string is laid out with Xft, rendered through
// an X pixmap into a GL texture and kept in a most-recently-used cache.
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
void texfont_layout(TexFont *tf, const char *text, int x, int y, XftDraw *draw,
                    XftColor *color, XCharStruct *extents);
void texfont_draw_string(TexFont *tf, const char *text);

// Texture size for a w x h pixel string under a maximum texture size: powers
// of two, halved together (never below 1) until both fit, with the source
// sampled every *step pixels.
void texfont_texture_size(int w, int h, int max_size, int *tex_w, int *tex_h, int *step);
