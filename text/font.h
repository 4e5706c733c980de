// Opening Xft fonts from short names such as "sans-serif 18" or
// "monospace bold 18, fixed".
#pragma once

#include <X11/Xft/Xft.h>

#include <string>
#include <vector>

// Fonts whose size comes to more than this many pixels are refused like an
// unparsable entry. NOTE: the limit holds before any GL context exists (the
// frame-rate meter opens its X-side font first), so it is fixed rather than
// read from GL: at 256 pixels the tallest text printed, the meter's three
// lines, stays within 1024 texels, the least maximum texture size GL
// promises since 3.0, and rendering it costs tens of megabytes, not the
// gigabytes a size of thousands takes.
constexpr int XFT_FONT_MAX_PIXEL_SIZE = 256;

// An open font owned by the caller (XftFontClose), or null after one line
// naming the font list text (and the setting it came from, when not null).
XftFont *xft_font_open_list(Display *dpy, int screen, const char *spec);
XftFont *xft_font_open_resource(Display *dpy, int screen, const char *spec,
                                const char *resource);
// That one line.
void xft_font_report_missing(const char *resource, const char *spec);

// The matching walk itself: the font of the first alternative whose family is
// the one asked for, else that of the latest alternative that opened, else
// null. Unparsable alternatives, and those too large, are reported, one line
// each.
XftFont *xft_font_try_list(Display *dpy, int screen, const char *spec);
// The same for text over a picture picture_height pixels high: below
// OVERLAY_FULL_HEIGHT every font's pixel size is scaled down with it
// (overlay_pixel_size); 0 or more keeps the sizes as matched.
XftFont *xft_font_try_list_for(Display *dpy, int screen, const char *spec, int picture_height);

// Text over a picture at least this high has its full size.
constexpr int OVERLAY_FULL_HEIGHT = 720;
constexpr double OVERLAY_MIN_PIXELS = 7;
// A font's pixel size over a picture that high: times height / 720, never
// below 7 pixels (nor above the size itself).
double overlay_pixel_size(double pixel_size, int picture_height);
// Whether two picture heights give every font the same size.
bool overlay_same_scale(int height_a, int height_b);

// The pieces of that walk, shared with the FreeType fonts' own: whether a
// match is small enough to render (one that names no pixel size is left to
// the font); a pattern's family, "NULL" for none; and the matched size,
// which follows the resolution, scaled to the picture as overlay_pixel_size
// says, in the units of scale (a picture of 720 pixels at scale 2 is one of
// 360; a picture_height of 0 or less keeps the size).
bool xft_font_match_size_fits(FcPattern *match);
const char *xft_font_pattern_family(FcPattern *pattern);
void xft_font_match_size_for_picture(FcPattern *match, double scale, int picture_height);

// One alternative of a specification: trimmed as written, and its pattern
// text, empty when it is unparsable.
struct FontSpecEntry {
    std::string entry;
    std::string pattern;
};

// The alternatives of a specification (null reads as "<null>"), split at
// commas, in order; consecutive commas hold none.
std::vector<FontSpecEntry> xft_font_spec_parse(const char *spec);

// Fontconfig pattern text for one alternative, already trimmed: "sans serif-18",
// "monospace-18:style=Bold". False when the alternative is unparsable; then
// *pattern is left empty.
bool xft_font_pattern_text(const char *entry, std::string *pattern);
