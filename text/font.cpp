// Text rendering: fonts named by short specifications (this file), strings
// rendered into cached GL textures (texfont.cpp), their optional GLSL program
// (shader.cpp) and the printing of a string at a corner of the GL view
// (print.cpp). Start reading at gl_string_print, which drives the rest.
#include "text/font.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "harness/report.h"

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool xft_font_pattern_text(const char *entry, std::string *pattern)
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

    float size;
    char extra;
    if (sscanf(work.c_str() + last + 1, " %f %c", &size, &extra) != 1)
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
    std::string text(work.size() + 80, '\0');
    int n = snprintf(text.data(), text.size(), "%s-%d%s", work.c_str(), int(size), suffix);
    if (n < 0 || size_t(n) >= text.size())
        return false;
    text.resize(size_t(n));
    *pattern = std::move(text);
    return true;
}

static const char *pattern_family(FcPattern *pattern)
{
    FcChar8 *family = nullptr;
    if (!pattern || FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return "NULL";
    return reinterpret_cast<const char *>(family);
}

XftFont *xft_font_try_list(Display *dpy, int screen, const char *spec)
{
    std::string list = spec ? spec : "<null>";
    XftFont *fallback = nullptr;

    size_t pos = 0;
    while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma == pos) {   // consecutive commas hold no entry
            pos++;
            continue;
        }
        std::string entry = list.substr(pos, comma - pos);
        pos = comma + 1;

        size_t start = 0, end = entry.size();
        while (start < end && is_blank(entry[start]))
            start++;
        while (end > start && is_blank(entry[end - 1]))
            end--;
        entry = entry.substr(start, end - start);

        std::string text;
        if (!xft_font_pattern_text(entry.c_str(), &text)) {
            report("XFT: unparsable: \"%s\"\n", entry.c_str());
            continue;
        }

        FcPattern *asked = XftNameParse(text.c_str());
        if (!asked)
            continue;
        FcResult result;
        FcPattern *match = XftFontMatch(dpy, screen, asked, &result);
        XftFont *font = match ? XftFontOpenPattern(dpy, match) : nullptr;
        if (!font) {
            if (match)
                FcPatternDestroy(match);
            FcPatternDestroy(asked);
            continue;
        }

        bool same = strcasecmp(pattern_family(asked), pattern_family(font->pattern)) == 0;
        FcPatternDestroy(asked);
        if (fallback)
            XftFontClose(dpy, fallback);
        if (same)
            return font;
        fallback = font;
    }
    return fallback;
}

XftFont *xft_font_open_resource(Display *dpy, int screen, const char *spec, const char *resource)
{
    XftFont *font = xft_font_try_list(dpy, screen, spec);
    if (font)
        return font;
    // Nothing can be drawn without a font, so this is the end of the run.
    if (resource)
        report("XFT: no font can be opened for %s \"%s\"\n", resource, spec ? spec : "<null>");
    else
        report("XFT: no font can be opened for \"%s\"\n", spec ? spec : "<null>");
    exit(1);
}

XftFont *xft_font_open_list(Display *dpy, int screen, const char *spec)
{
    return xft_font_open_resource(dpy, screen, spec, nullptr);
}
