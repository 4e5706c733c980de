// Fonts named by short lists such as "sans-serif 18" or
// "monospace bold 18, fixed": the parsing, the sizes and the walk along a
// list, for whichever rasteriser opens the fonts.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

// Fonts whose size comes to more than this many pixels are refused like an
// unparsable entry. NOTE: the limit holds before any GL context exists (the
// frame-rate meter opens its X-side font first), so it is fixed rather than
// read from GL: at 256 pixels the tallest text printed, the meter's three
// lines, stays within 1024 texels, the least maximum texture size GL
// promises since 3.0, and rendering it costs tens of megabytes, not the
// gigabytes a size of thousands takes.
constexpr int FONT_MAX_PIXEL_SIZE = 256;

// The walk along a font list, the same for every rasteriser: the font of
// the first alternative whose family is the one asked for, else that of the
// latest alternative that opened, else null. Unparsable alternatives, and
// those too large, are reported, one line each, unless quiet. A
// picture_height above 0 sizes the fonts for text over a picture that high
// (font_match_size_for_picture, in the opener's scale).
struct FontListOpener {
    // An alternative's pattern text parsed, and matched against the
    // rasteriser's fonts with its defaults; null for none.
    FcPattern *(*parse)(void *data, const char *pattern);
    FcPattern *(*match)(void *data, FcPattern *asked);
    // Opens a match, taking it; null (the match still the caller's) when
    // it cannot.
    void *(*open)(void *data, FcPattern *match);
    FcPattern *(*pattern_of)(void *font);
    void (*close)(void *data, void *font);
    double scale;
    void *data;
};
void *font_list_walk(const char *spec, const FontListOpener *opener, bool quiet,
                     int picture_height);

// The one line saying that no font of the list opens, naming the setting it
// came from when resource is not null.
void font_report_missing(const char *resource, const char *spec);

// Text over a picture at least this high has its full size.
constexpr int OVERLAY_FULL_HEIGHT = 720;
constexpr double OVERLAY_MIN_PIXELS = 7;
// A font's pixel size over a picture that high: times height / 720, never
// below 7 pixels (nor above the size itself).
double overlay_pixel_size(double pixel_size, int picture_height);
// Whether two picture heights give every font the same size.
bool overlay_same_scale(int height_a, int height_b);

// The pieces of that walk: whether a match is small enough to render (one that names no pixel size is left to
// the font); a pattern's family, "NULL" for none; and the matched size,
// which follows the resolution, scaled to the picture as overlay_pixel_size
// says, in the units of scale (a picture of 720 pixels at scale 2 is one of
// 360; a picture_height of 0 or less keeps the size).
bool font_match_size_fits(FcPattern *match);
const char *font_pattern_family(FcPattern *pattern);
void font_match_size_for_picture(FcPattern *match, double scale, int picture_height);

// One alternative of a specification: trimmed as written, and its pattern
// text, empty when it is unparsable.
struct FontSpecEntry {
    std::string entry;
    std::string pattern;
};

// The alternatives of a specification (null reads as "<null>"), split at
// commas, in order; consecutive commas hold none.
std::vector<FontSpecEntry> font_spec_parse(const char *spec);

// Fontconfig pattern text for one alternative, already trimmed: "sans serif-18",
// "monospace-18:style=Bold". False when the alternative is unparsable; then
// *pattern is left empty.
bool font_pattern_text(const char *entry, std::string *pattern);
