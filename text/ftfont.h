// Fonts through fontconfig and FreeType alone, for a platform without an X
// server: the same font lists (text/font.cpp), matching, sizes and glyph
// metrics as the Xft fonts of x11/xft_font.cpp, given the resolution that
// Xft would read from its Xft.dpi setting, and a scale that multiplies every
// size.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xresource.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unordered_map>

// What a glyph adds to a run, as Xft measures it; loaded is false for a
// glyph FreeType could not load, which a run leaves out.
struct FtGlyph {
    XGlyphInfo metrics;
    bool loaded;
};

struct FtFont {
    FT_Face face;
    FcPattern *pattern;   // the match the face was opened from
    int ascent, descent, height, max_advance_width;
    FT_Int32 load_flags;
    FT_Render_Mode render_mode;
    int spacing;
    bool embolden;
    bool transform;
    FT_Matrix matrix;
    double dpi, scale;   // what it was asked with
    std::unordered_map<FT_UInt, FtGlyph> *glyphs;   // measured so far
};

// Resolution when no Xft.dpi setting gives one.
constexpr double FT_FONT_DEFAULT_DPI = 96.0;

// The resolution an Xft.dpi setting's text gives, read as Xft reads it
// (the number it begins with); the default for none, or for one not above 0.
double ft_font_dpi_parse(const char *text);
// The resolution a resource database gives: its Xft.dpi, looked up as Xft
// looks it up on X11, else the default.
double ft_font_database_dpi(XrmDatabase database);

// The font list walk of text/font.h, with the same messages, at the
// given resolution and scale: the font of the first alternative whose family
// is the one asked for, else that of the latest alternative that opened,
// else null.
// With quiet set, nothing is reported (the list was reported when first
// opened). A picture_height above 0 sizes the fonts for text over a picture
// that high, in the font's pixels, as xft_font_try_list_for does (in the
// scale's units: a picture of 720 pixels at scale 2 is one of 360).
FtFont *ft_font_try_list(const char *spec, double dpi, double scale, bool quiet = false,
                         int picture_height = 0);
void ft_font_close(FtFont *font);

// XftTextExtentsUtf8's figures for a run (len bytes of UTF-8; a malformed
// sequence ends it).
void ft_font_text_extents(FtFont *font, const FcChar8 *utf8, int len, XGlyphInfo *extents);

// Draws a run white over a w x h coverage image (one byte a pixel, rows
// top down), its origin (the start of the baseline) at x, y: the run's
// glyphs add up within it, and the run goes over what is there, as Xft's
// runs go over a pixmap.
void ft_font_draw_utf8(FtFont *font, unsigned char *pixels, int w, int h, int x, int y,
                       const FcChar8 *utf8, int len);

struct TexFontRasteriser;

// The texture fonts' rasteriser on these fonts (text/texfont.h), at the
// resolution the start-up sets here and at the platform's drawing scale
// (the scale of the window whose GL context is current), which fonts are
// opened at and follow when it changes.
struct FtRasteriserSettings {
    double dpi;
};
extern FtRasteriserSettings ft_rasteriser_settings;
extern const TexFontRasteriser texfont_rasteriser_freetype;
