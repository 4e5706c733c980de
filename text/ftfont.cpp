// FreeType fonts: a font list is matched as Xft matches it (fontconfig's
// substitutions, then Xft's own defaults with the resolution and scale
// given here), the match is opened with FreeType, and glyphs are measured
// and drawn as Xft measures and draws them, so that a text has the same
// extents on either platform.
#include "text/ftfont.h"

#include <fontconfig/fcfreetype.h>
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "common/platform.h"
#include "common/report.h"
#include "text/font.h"
#include "text/texfont.h"

// One library for every open font; made with the first, freed with the last.
static FT_Library ft_library;
static int ft_library_users;

double ft_font_dpi_parse(const char *text)
{
    if (!text)
        return FT_FONT_DEFAULT_DPI;
    // As Xft reads it: the number the text begins with, whatever follows.
    char *end;
    double dpi = strtod(text, &end);
    // NOTE: Xft takes 0 or less as it comes, and sizes the fonts 0 or
    // less; here such a resolution is no resolution.
    if (end == text || !(dpi > 0) || !std::isfinite(dpi))
        return FT_FONT_DEFAULT_DPI;
    return dpi;
}

double ft_font_database_dpi(XrmDatabase database)
{
    // As XGetDefault of "Xft", "dpi".
    char *type = nullptr;
    XrmValue value;
    if (!database || !XrmGetResource(database, "Xft.dpi", "Program.Name", &type, &value) ||
        !value.addr)
        return ft_font_dpi_parse(nullptr);
    std::string text(value.addr, strnlen(value.addr, value.size));
    return ft_font_dpi_parse(text.c_str());
}

static bool pattern_bool(FcPattern *p, const char *object, bool otherwise)
{
    FcBool value;
    return FcPatternGetBool(p, object, 0, &value) == FcResultMatch ? value != 0 : otherwise;
}

static int pattern_int(FcPattern *p, const char *object, int otherwise)
{
    int value;
    return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : otherwise;
}

// Xft's defaults for what neither the font list nor the configuration set,
// added before the match as Xft adds them.
static void defaults_add(FcPattern *p, double dpi, double scale)
{
    FcValue v;
    if (FcPatternGet(p, FC_ANTIALIAS, 0, &v) == FcResultNoMatch)
        FcPatternAddBool(p, FC_ANTIALIAS, FcTrue);
    if (FcPatternGet(p, FC_EMBOLDEN, 0, &v) == FcResultNoMatch)
        FcPatternAddBool(p, FC_EMBOLDEN, FcFalse);
    if (FcPatternGet(p, FC_HINTING, 0, &v) == FcResultNoMatch)
        FcPatternAddBool(p, FC_HINTING, FcTrue);
    if (FcPatternGet(p, FC_HINT_STYLE, 0, &v) == FcResultNoMatch)
        FcPatternAddInteger(p, FC_HINT_STYLE, FC_HINT_FULL);
    if (FcPatternGet(p, FC_AUTOHINT, 0, &v) == FcResultNoMatch)
        FcPatternAddBool(p, FC_AUTOHINT, FcFalse);
    if (FcPatternGet(p, FC_RGBA, 0, &v) == FcResultNoMatch)
        FcPatternAddInteger(p, FC_RGBA, FC_RGBA_UNKNOWN);
    if (FcPatternGet(p, FC_LCD_FILTER, 0, &v) == FcResultNoMatch)
        FcPatternAddInteger(p, FC_LCD_FILTER, FC_LCD_DEFAULT);
    if (FcPatternGet(p, FC_MINSPACE, 0, &v) == FcResultNoMatch)
        FcPatternAddBool(p, FC_MINSPACE, FcFalse);
    if (FcPatternGet(p, FC_DPI, 0, &v) == FcResultNoMatch)
        FcPatternAddDouble(p, FC_DPI, dpi);
    if (FcPatternGet(p, FC_SCALE, 0, &v) == FcResultNoMatch)
        FcPatternAddDouble(p, FC_SCALE, scale);
    FcDefaultSubstitute(p);
}

static bool face_size_set(FT_Face face, double pixels, double aspect)
{
    FT_F26Dot6 ysize = FT_F26Dot6(pixels * 64.0);
    FT_F26Dot6 xsize = FT_F26Dot6(pixels * aspect * 64.0);
    if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
        // A bitmap font: its strike nearest the size asked for.
        if (face->num_fixed_sizes < 1)
            return false;
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; i++)
            if (labs(face->available_sizes[i].y_ppem - ysize) <
                labs(face->available_sizes[best].y_ppem - ysize))
                best = i;
        return FT_Select_Size(face, best) == 0;
    }
    return FT_Set_Char_Size(face, xsize, ysize, 0, 0) == 0;
}

// Opens a match the way Xft opens one: its file and face, its pixel size,
// and load flags from its rendering settings.
static FtFont *font_open(FcPattern *match, double dpi, double scale)
{
    FcChar8 *file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file)
        return nullptr;
    int index = pattern_int(match, FC_INDEX, 0);
    double pixels = 0, aspect = 1;
    if (FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels) != FcResultMatch)
        return nullptr;
    if (FcPatternGetDouble(match, FC_ASPECT, 0, &aspect) != FcResultMatch)
        aspect = 1;

    if (!ft_library && FT_Init_FreeType(&ft_library) != 0) {
        ft_library = nullptr;
        return nullptr;
    }
    ft_library_users++;
    FT_Face face = nullptr;
    if (FT_New_Face(ft_library, reinterpret_cast<const char *>(file), index, &face) != 0)
        face = nullptr;
    if (!face || !face_size_set(face, pixels, aspect)) {
        if (face)
            FT_Done_Face(face);
        if (--ft_library_users == 0) {
            FT_Done_FreeType(ft_library);
            ft_library = nullptr;
        }
        return nullptr;
    }

    FtFont *font = new FtFont();
    font->face = face;
    font->pattern = match;
    font->dpi = dpi;
    font->scale = scale;
    font->glyphs = new std::unordered_map<FT_UInt, FtGlyph>();

    FcMatrix *m = nullptr;
    font->matrix.xx = font->matrix.yy = 0x10000;
    font->matrix.xy = font->matrix.yx = 0;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &m) == FcResultMatch && m) {
        font->matrix.xx = FT_Fixed(0x10000L * m->xx);
        font->matrix.yy = FT_Fixed(0x10000L * m->yy);
        font->matrix.xy = FT_Fixed(0x10000L * m->xy);
        font->matrix.yx = FT_Fixed(0x10000L * m->yx);
    }
    font->transform = font->matrix.xx != 0x10000 || font->matrix.xy != 0 ||
                      font->matrix.yx != 0 || font->matrix.yy != 0x10000;
    if (font->transform)
        FT_Set_Transform(face, &font->matrix, nullptr);

    bool antialias = pattern_bool(match, FC_ANTIALIAS, true);
    bool hinting = pattern_bool(match, FC_HINTING, true);
    int hint_style = pattern_int(match, FC_HINT_STYLE, FC_HINT_FULL);
    int rgba = pattern_int(match, FC_RGBA, FC_RGBA_UNKNOWN);
    FT_Int32 flags = FT_LOAD_DEFAULT;
    if (!antialias)
        flags |= FT_LOAD_MONOCHROME;
    if (!hinting || hint_style == FC_HINT_NONE)
        flags |= FT_LOAD_NO_HINTING;
    if (antialias) {
        if (FC_HINT_NONE < hint_style && hint_style < FC_HINT_FULL)
            flags |= FT_LOAD_TARGET_LIGHT;
        else if (rgba == FC_RGBA_RGB || rgba == FC_RGBA_BGR)
            flags |= FT_LOAD_TARGET_LCD;
        else if (rgba == FC_RGBA_VRGB || rgba == FC_RGBA_VBGR)
            flags |= FT_LOAD_TARGET_LCD_V;
    } else {
        flags |= FT_LOAD_TARGET_MONO;
    }
    if (pattern_bool(match, FC_VERTICAL_LAYOUT, false))
        flags |= FT_LOAD_VERTICAL_LAYOUT;
    if (pattern_bool(match, FC_AUTOHINT, false))
        flags |= FT_LOAD_FORCE_AUTOHINT;
    if (!pattern_bool(match, FC_GLOBAL_ADVANCE, true))
        flags |= FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
    if ((!pattern_bool(match, FC_EMBEDDED_BITMAP, true) && antialias) || font->transform)
        flags |= FT_LOAD_NO_BITMAP;
    font->load_flags = flags;
    // NOTE: the texture holds one channel, so subpixel orders are drawn as
    // plain grey: the extents are those of the same font either way.
    font->render_mode = antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    font->spacing = pattern_int(match, FC_SPACING, FC_PROPORTIONAL);
    font->embolden = pattern_bool(match, FC_EMBOLDEN, false);

    const FT_Size_Metrics &sm = face->size->metrics;
    font->descent = int(-(sm.descender >> 6));
    font->ascent = int(sm.ascender >> 6);
    font->height = pattern_bool(match, FC_MINSPACE, false) ? font->ascent + font->descent
                                                           : int(sm.height >> 6);
    int char_width = pattern_int(match, FC_CHAR_WIDTH, 0);
    font->max_advance_width = char_width ? char_width : int(sm.max_advance >> 6);
    return font;
}

void ft_font_close(FtFont *font)
{
    if (!font)
        return;
    FT_Done_Face(font->face);
    FcPatternDestroy(font->pattern);
    delete font->glyphs;
    delete font;
    if (--ft_library_users == 0) {
        FT_Done_FreeType(ft_library);
        ft_library = nullptr;
    }
}

struct FtListData {
    double dpi, scale;
};

static FcPattern *ft_parse(void *, const char *pattern)
{
    return FcNameParse(reinterpret_cast<const FcChar8 *>(pattern));
}

static FcPattern *ft_match(void *data, FcPattern *asked)
{
    auto *d = static_cast<FtListData *>(data);
    FcPattern *work = FcPatternDuplicate(asked);
    if (!work)
        return nullptr;
    FcConfigSubstitute(nullptr, work, FcMatchPattern);
    defaults_add(work, d->dpi, d->scale);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, work, &result);
    FcPatternDestroy(work);
    return match;
}

static void *ft_open_match(void *data, FcPattern *match)
{
    auto *d = static_cast<FtListData *>(data);
    return font_open(match, d->dpi, d->scale);
}

static FcPattern *ft_pattern_of(void *font)
{
    return static_cast<FtFont *>(font)->pattern;
}

static void ft_close_font(void *, void *font)
{
    ft_font_close(static_cast<FtFont *>(font));
}

FtFont *ft_font_try_list(const char *spec, double dpi, double scale, bool quiet, int picture_height)
{
    FtListData data = {dpi, scale};
    const FontListOpener opener = {ft_parse,      ft_match, ft_open_match, ft_pattern_of,
                                   ft_close_font, scale,    &data};
    return static_cast<FtFont *>(font_list_walk(spec, &opener, quiet, picture_height));
}

// Loads a glyph into the face's slot as Xft does, rendered; false when it
// cannot be loaded.
static bool glyph_load(FtFont *font, FT_UInt index)
{
    FT_Face face = font->face;
    FT_Error error = FT_Load_Glyph(face, index, font->load_flags);
    if (error && (font->load_flags & FT_LOAD_NO_BITMAP))
        error = FT_Load_Glyph(face, index, font->load_flags & ~FT_LOAD_NO_BITMAP);
    if (error)
        return false;
    if (font->embolden)
        FT_GlyphSlot_Embolden(face->glyph);
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(face->glyph, font->render_mode) != 0)
        return false;
    return true;
}

static const FtGlyph &glyph_of(FtFont *font, FT_UInt index)
{
    auto found = font->glyphs->find(index);
    if (found != font->glyphs->end())
        return found->second;
    FtGlyph glyph;
    memset(&glyph, 0, sizeof glyph);
    if (glyph_load(font, index)) {
        FT_GlyphSlot slot = font->face->glyph;
        glyph.loaded = true;
        glyph.metrics.width = (unsigned short)slot->bitmap.width;
        glyph.metrics.height = (unsigned short)slot->bitmap.rows;
        glyph.metrics.x = short(-slot->bitmap_left);
        glyph.metrics.y = short(slot->bitmap_top);
        if (font->spacing >= FC_MONO) {
            if (font->transform) {
                FT_Vector v = {FT_Pos(font->max_advance_width) << 16, 0};
                FT_Vector_Transform(&v, &font->matrix);
                glyph.metrics.xOff = short(v.x >> 16);
                glyph.metrics.yOff = short(-(v.y >> 16));
            } else {
                glyph.metrics.xOff = short(font->max_advance_width);
                glyph.metrics.yOff = 0;
            }
        } else {
            glyph.metrics.xOff = short((slot->advance.x + 32) >> 6);
            glyph.metrics.yOff = short(-((slot->advance.y + 32) >> 6));
        }
    }
    return font->glyphs->emplace(index, glyph).first->second;
}

// The next glyph index of a run, which *utf8 and *len then pass; false at
// its end or at a malformed sequence, which ends it.
static bool next_glyph(FtFont *font, const FcChar8 **utf8, int *len, FT_UInt *index)
{
    if (*len <= 0)
        return false;
    FcChar32 ucs4;
    int n = FcUtf8ToUcs4(*utf8, &ucs4, *len);
    if (n <= 0)
        return false;
    *utf8 += n;
    *len -= n;
    *index = FcFreeTypeCharIndex(font->face, ucs4);
    return true;
}

void ft_font_text_extents(FtFont *font, const FcChar8 *utf8, int len, XGlyphInfo *extents)
{
    memset(extents, 0, sizeof *extents);
    bool first = true;
    int x = 0, y = 0, left = 0, right = 0, top = 0, bottom = 0;
    int count = 0;
    const XGlyphInfo *only = nullptr;
    // Measured every frame: nothing here allocates once the glyphs are known.
    FT_UInt index;
    while (next_glyph(font, &utf8, &len, &index)) {
        const FtGlyph &g = glyph_of(font, index);
        if (!g.loaded)
            continue;
        const XGlyphInfo &m = g.metrics;
        int l = x - m.x, t = y - m.y;
        int r = l + m.width, b = t + m.height;
        if (first) {
            left = l, top = t, right = r, bottom = b;
            first = false;
        } else {
            left = std::min(left, l);
            top = std::min(top, t);
            right = std::max(right, r);
            bottom = std::max(bottom, b);
        }
        x += m.xOff;
        y += m.yOff;
        only = &g.metrics;
        count++;
    }
    // One glyph's extents are its own metrics.
    if (count == 1) {
        *extents = *only;
        return;
    }
    if (count == 0)
        return;
    extents->x = short(-left);
    extents->y = short(-top);
    extents->width = (unsigned short)(right - left);
    extents->height = (unsigned short)(bottom - top);
    extents->xOff = short(x);
    extents->yOff = short(y);
}

static unsigned char add_saturated(unsigned a, unsigned b)
{
    return (unsigned char)std::min(255u, a + b);
}

// a * b / 255, rounded, as the X server's compositing takes it.
static unsigned mul_un8(unsigned a, unsigned b)
{
    unsigned t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

void ft_font_draw_utf8(FtFont *font, unsigned char *pixels, int w, int h, int x, int y,
                       const FcChar8 *utf8, int len)
{
    if (w <= 0 || h <= 0)
        return;
    // The run's glyphs first add up in a mask of their own, which then goes
    // over the picture.
    std::vector<unsigned char> mask(size_t(w) * size_t(h), 0);
    bool any = false;
    FT_UInt index;
    while (next_glyph(font, &utf8, &len, &index)) {
        const FtGlyph &g = glyph_of(font, index);
        if (!g.loaded)
            continue;
        int ox = x - g.metrics.x, oy = y - g.metrics.y;
        x += g.metrics.xOff;
        y += g.metrics.yOff;
        if (!glyph_load(font, index))
            continue;
        const FT_Bitmap &bitmap = font->face->glyph->bitmap;
        for (int r = 0; r < int(bitmap.rows); r++) {
            int py = oy + r;
            if (py < 0 || py >= h)
                continue;
            const unsigned char *row = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
            for (int c = 0; c < int(bitmap.width); c++) {
                int px = ox + c;
                if (px < 0 || px >= w)
                    continue;
                unsigned value;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    value = row[c];
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    value = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                else
                    value = 0;
                unsigned char &m = mask[size_t(py) * size_t(w) + size_t(px)];
                m = add_saturated(m, value);
                any = any || value;
            }
        }
    }
    if (!any)
        return;
    for (size_t i = 0; i < mask.size(); i++)
        if (mask[i])
            pixels[i] = (unsigned char)(mask[i] + mul_un8(pixels[i], 255u - mask[i]));
}

// ---- the texture fonts' rasteriser -------------------------------------------

FtRasteriserSettings ft_rasteriser_settings = {FT_FONT_DEFAULT_DPI};

// A texture font's FreeType font, with the list it came from for when it is
// opened again at another scale.
struct FtTexFont {
    FtFont *font;
    std::string spec;
    double scale;   // the scale last asked for, whether or not a font came of it
    // The picture's height in the scale's units, which a change of scale
    // keeps.
    int picture_height;
};

static double drawing_scale(void)
{
    return std::max(1.0, platform->drawing_scale());
}

static FtFont *tex_ft(const TexFont *tf)
{
    return static_cast<FtTexFont *>(tf->raster_font)->font;
}

static bool ft_open(TexFont *tf, const char *spec)
{
    double scale = drawing_scale();
    FtFont *font = ft_font_try_list(spec, ft_rasteriser_settings.dpi, scale, false, tf->picture_height);
    if (!font)
        return false;
    tf->raster_font = new FtTexFont{font, spec, scale, int(tf->picture_height / scale)};
    return true;
}

static void ft_close(TexFont *tf)
{
    auto *f = static_cast<FtTexFont *>(tf->raster_font);
    if (!f)
        return;
    ft_font_close(f->font);
    delete f;
    tf->raster_font = nullptr;
}

static int ft_ascent(const TexFont *tf)
{
    return tex_ft(tf)->ascent;
}

static int ft_descent(const TexFont *tf)
{
    return tex_ft(tf)->descent;
}

static void ft_extents(TexFont *tf, const char *utf8, int len, XGlyphInfo *extents)
{
    ft_font_text_extents(tex_ft(tf), reinterpret_cast<const FcChar8 *>(utf8), len, extents);
}

struct CoverageTarget {
    unsigned char *pixels;
    int w, h;
};

static void coverage_run_draw(TexFont *tf, void *data, int x, int y, const char *run, int len)
{
    auto *target = static_cast<CoverageTarget *>(data);
    ft_font_draw_utf8(tex_ft(tf), target->pixels, target->w, target->h, x, y,
                      reinterpret_cast<const FcChar8 *>(run), len);
}

static void ft_render(TexFont *tf, const char *text, const XCharStruct *extents, int w, int h,
                      unsigned char *coverage)
{
    CoverageTarget target = {coverage, w, h};
    texfont_layout_runs(tf, text, -extents->lbearing, extents->ascent, coverage_run_draw, &target,
                        nullptr);
}

static bool ft_refresh(TexFont *tf)
{
    auto *f = static_cast<FtTexFont *>(tf->raster_font);
    double scale = drawing_scale();
    if (scale == f->scale)
        return false;
    f->scale = scale;
    // Its list was reported when first opened; a size that no longer fits
    // keeps the font as it was.
    FtFont *font = ft_font_try_list(f->spec.c_str(), f->font->dpi, scale, true,
                                    int(f->picture_height * scale));
    if (!font)
        return false;
    ft_font_close(f->font);
    f->font = font;
    return true;
}

const TexFontRasteriser texfont_rasteriser_freetype = {
    ft_open, ft_close, ft_ascent, ft_descent, ft_extents, ft_render, ft_refresh,
};
