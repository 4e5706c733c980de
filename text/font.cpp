// Text rendering: fonts named by short specifications (this file: their
// parsing, sizes and the one walk along a font list that every rasteriser's
// fonts open through), strings rendered into cached GL textures
// (texfont.cpp), their optional GLSL program (shader.cpp) and the printing
// of a string at a corner of the GL view (print.cpp). Start reading at
// gl_string_print, which drives the rest. The rasterisers themselves are the
// platforms': Xft on X11 (x11/xft_font.cpp), FreeType on Wayland.
#include "text/font.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/quote.h"
#include "common/report.h"

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool font_pattern_text(const char *entry, std::string *pattern)
{
    pattern->clear();
    if (entry[0] == '*' || entry[0] == '-')
        return false;   // an X logical font description
    std::string work = strcmp(entry, "fixed") == 0 ? "fixed 12" : entry;
    for (char &c : work) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '-')
            c = ' ';
    }

    size_t last = std::string::npos;
    for (size_t i = 0; i < work.size(); i++)
        if (is_blank(work[i]))
            last = i;
    if (last == std::string::npos)
        return false;

    // strtof reads what %f reads, and tells a number too large for a float.
    const char *size_text = work.c_str() + last + 1;
    char *end;
    errno = 0;
    float size = strtof(size_text, &end);
    if (end == size_text || (errno == ERANGE && std::isinf(size)))
        return false;
    while (isspace(static_cast<unsigned char>(*end)))
        end++;
    if (*end)
        return false;
    // NOTE: the size is truncated to an int, so anything beyond that range
    // (or inf, nan) cannot name a font.
    if (!(size > 0) || !(size < 2147483648.0f))
        return false;
    work.resize(last);

    // All three words are found before any cut, since a cut at one of them
    // would hide the words after it.
    size_t bold = work.find(" bold");
    size_t italic = work.find(" italic");
    size_t oblique = work.find(" oblique");
    size_t family_end = work.size();
    for (size_t at : {bold, italic, oblique})
        if (at != std::string::npos && at < family_end)
            family_end = at;
    work.resize(family_end);
    // The family is a name, not more pattern: a colon in it would start
    // properties (a pixel size, a matrix) that no size limit sees.
    std::string family;
    for (char c : work) {
        if (c == '\\' || c == ':')
            family += '\\';
        family += c;
    }

    bool b = bold != std::string::npos;
    bool i = italic != std::string::npos;
    bool o = oblique != std::string::npos;
    const char *suffix = "";
    if (b && i && o)
        suffix = ":style=Bold Italic:style=Bold Oblique";
    else if (b && i)
        suffix = ":style=Bold Italic:style=Bold";
    else if (b && o)
        suffix = ":style=Bold Oblique";
    else if (i)
        suffix = ":style=Italic";
    else if (o)
        suffix = ":style=Oblique";
    else if (b)
        suffix = ":style=Bold";

    // The family plus 80 bytes holds the size and the longest suffix.
    std::string text(family.size() + 80, '\0');
    int n = snprintf(text.data(), text.size(), "%s-%d%s", family.c_str(), int(size), suffix);
    if (n < 0 || size_t(n) >= text.size())
        return false;
    text.resize(size_t(n));
    *pattern = std::move(text);
    return true;
}

const char *font_pattern_family(FcPattern *pattern)
{
    FcChar8 *family = nullptr;
    if (!pattern || FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return "NULL";
    return reinterpret_cast<const char *>(family);
}

std::vector<FontSpecEntry> font_spec_parse(const char *spec)
{
    std::string list = spec ? spec : "<null>";
    std::vector<FontSpecEntry> entries;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma == pos) {   // consecutive commas hold no entry
            pos++;
            continue;
        }
        size_t start = pos, end = comma;
        pos = comma + 1;
        while (start < end && is_blank(list[start]))
            start++;
        while (end > start && is_blank(list[end - 1]))
            end--;
        FontSpecEntry entry;
        entry.entry = list.substr(start, end - start);
        font_pattern_text(entry.entry.c_str(), &entry.pattern);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool font_match_size_fits(FcPattern *match)
{
    double pixels = 0;
    if (FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels) != FcResultMatch)
        return true;
    return pixels <= FONT_MAX_PIXEL_SIZE;
}

double overlay_pixel_size(double pixel_size, int picture_height)
{
    if (picture_height <= 0 || picture_height >= OVERLAY_FULL_HEIGHT)
        return pixel_size;
    double scaled = pixel_size * picture_height / OVERLAY_FULL_HEIGHT;
    if (scaled < OVERLAY_MIN_PIXELS)
        scaled = OVERLAY_MIN_PIXELS;
    return scaled < pixel_size ? scaled : pixel_size;
}

static int overlay_scale_key(int height)
{
    return height <= 0 || height >= OVERLAY_FULL_HEIGHT ? OVERLAY_FULL_HEIGHT : height;
}

bool overlay_same_scale(int height_a, int height_b)
{
    return overlay_scale_key(height_a) == overlay_scale_key(height_b);
}

void font_match_size_for_picture(FcPattern *match, double scale, int picture_height)
{
    double pixels = 0;
    if (picture_height <= 0 ||
        FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels) != FcResultMatch)
        return;
    double scaled = overlay_pixel_size(pixels / scale, int(picture_height / scale)) * scale;
    if (scaled == pixels)
        return;
    FcPatternDel(match, FC_PIXEL_SIZE);
    FcPatternAddDouble(match, FC_PIXEL_SIZE, scaled);
}

void *font_list_walk(const char *spec, const FontListOpener *opener, bool quiet,
                     int picture_height)
{
    void *fallback = nullptr;
    for (const FontSpecEntry &entry : font_spec_parse(spec)) {
        if (entry.pattern.empty()) {
            if (!quiet)
                report("XFT: unparsable: \"%s\"\n", quote_text(entry.entry).c_str());
            continue;
        }
        FcPattern *asked = opener->parse(opener->data, entry.pattern.c_str());
        if (!asked)
            continue;
        FcPattern *match = opener->match(opener->data, asked);
        // NOTE: the size is known in pixels only once matched (it depends on
        // the resolution); a font too large is refused before it opens,
        // since rendering it would take the X server's memory and ours.
        if (match && !font_match_size_fits(match)) {
            if (!quiet)
                report("XFT: unparsable: \"%s\"\n", quote_text(entry.entry).c_str());
            FcPatternDestroy(match);
            FcPatternDestroy(asked);
            continue;
        }
        if (match)
            font_match_size_for_picture(match, opener->scale, picture_height);
        void *font = match ? opener->open(opener->data, match) : nullptr;
        if (!font) {
            if (match)
                FcPatternDestroy(match);
            FcPatternDestroy(asked);
            continue;
        }
        bool same = strcasecmp(font_pattern_family(asked),
                               font_pattern_family(opener->pattern_of(font))) == 0;
        FcPatternDestroy(asked);
        if (fallback)
            opener->close(opener->data, fallback);
        if (same)
            return font;
        fallback = font;
    }
    return fallback;
}

void font_report_missing(const char *resource, const char *spec)
{
    if (resource)
        report("XFT: no font can be opened for %s \"%s\"\n", resource,
               spec ? quote_text(spec).c_str() : "<null>");
    else
        report("XFT: no font can be opened for \"%s\"\n", spec ? quote_text(spec).c_str() : "<null>");
}
