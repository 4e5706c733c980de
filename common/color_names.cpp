/*
 * Turns a colour written as text into three 16-bit channels. color_name_parse chooses by how the
 * text starts: "#" goes to sharp_parse, "rgb:" to rgb_parse, other text with a colon is refused,
 * and the rest is looked up as a name in a database file. The colour is written only on success,
 * which color_name_parse_setting relies on when it wraps this for a settings value.
 */
#include "common/color_names.h"

#include <cstdio>
#include <cstring>
#include <string>

const char *const color_database_files[] = {
    "/usr/share/X11/rgb.txt",
    "/etc/X11/rgb.txt",
    nullptr,
};

// The ending NUL gives -1 too, which stops the digit loop in rgb_parse inside the string.
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// "#" then three equal runs of 1 to 4 digits.
static int sharp_parse(const char *digits, ColorRgb *rgb)
{
    size_t n = strlen(digits);
    if (n == 0 || n % 3 != 0 || n > 12)
        return 0;
    size_t each = n / 3;
    unsigned value[3] = {0, 0, 0};
    for (size_t i = 0; i < n; i++) {
        int d = hex_digit(digits[i]);
        if (d < 0)
            return 0;
        value[i / each] = value[i / each] * 16 + unsigned(d);
    }
    // The digits become the high bits and the rest stay zero: "#f00" has one digit a channel, so a
    // shift of 12 makes red 0xf000, not 0xffff.
    int shift = int(16 - 4 * each);
    rgb->red = (unsigned short)(value[0] << shift);
    rgb->green = (unsigned short)(value[1] << shift);
    rgb->blue = (unsigned short)(value[2] << shift);
    return 1;
}

// "R/G/B" after "rgb:": each field 1 to 4 digits, scaled to 16 bits.
static int rgb_parse(const char *fields, ColorRgb *rgb)
{
    unsigned short *out[3] = {&rgb->red, &rgb->green, &rgb->blue};
    unsigned short value[3];
    const char *p = fields;
    for (int f = 0; f < 3; f++) {
        unsigned v = 0;
        int n = 0;
        for (int d; (d = hex_digit(*p)) >= 0; p++, n++)
            v = v * 16 + unsigned(d);
        if (n < 1 || n > 4)
            return 0;
        // The largest value n digits can hold maps to 65535: "f" is 15 * 65535 / 15 = 65535, and
        // "8" is 34952, or 0x8888.
        unsigned most = (1u << (4 * n)) - 1;
        value[f] = (unsigned short)(v * 65535u / most);
        // A slash after the third field, and whatever follows it, is left
        // unread, as Xlib leaves it.
        if (f < 2 ? *p != '/' : *p != 0 && *p != '/')
            return 0;
        p++;
    }
    for (int f = 0; f < 3; f++)
        *out[f] = value[f];
    return 1;
}

// a is bounded by its length and need not end there, so it can be a prefix or a trimmed line; b
// must end exactly where a does.
static int same_name(const char *a, size_t a_length, const char *b)
{
    size_t i = 0;
    for (; i < a_length && b[i]; i++)
        if (lower(a[i]) != lower(b[i]))
            return 0;
    return i == a_length && b[i] == 0;
}

// 1 when the file could be read; *found tells whether it names the colour.
static int database_lookup(const char *path, const char *name, ColorRgb *rgb, int *found)
{
    FILE *in = fopen(path, "r");
    if (!in)
        return 0;
    *found = 0;
    char line[512];
    while (!*found && fgets(line, sizeof line, in)) {
        if (line[0] == '!')
            continue;
        int r, g, b, used = 0;
        if (sscanf(line, " %d %d %d %n", &r, &g, &b, &used) != 3 || used == 0)
            continue;
        if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
            continue;
        const char *entry = line + used;
        size_t length = strlen(entry);
        while (length > 0 && (entry[length - 1] == '\n' || entry[length - 1] == '\r' ||
                              entry[length - 1] == ' ' || entry[length - 1] == '\t'))
            length--;
        if (length > 0 && same_name(entry, length, name)) {
            // 257 spreads 0..255 over the full range, as 255 * 257 = 65535.
            rgb->red = (unsigned short)(r * 257);
            rgb->green = (unsigned short)(g * 257);
            rgb->blue = (unsigned short)(b * 257);
            *found = 1;
        }
    }
    fclose(in);
    return 1;
}

int color_name_parse(const char *text, const char *database, ColorRgb *rgb)
{
    if (!text || !text[0])
        return 0;
    if (text[0] == '#')
        return sharp_parse(text + 1, rgb);
    if (same_name(text, 4, "rgb:"))
        return rgb_parse(text + 4, rgb);
    if (strchr(text, ':'))
        return 0;

    int found = 0;
    if (database) {
        // The first file that opens decides, even when it lacks the name; the built-in black and
        // white are reached only if none could be read.
        if (database_lookup(database, text, rgb, &found))
            return found;
    } else {
        for (const char *const *path = color_database_files; *path; path++)
            if (database_lookup(*path, text, rgb, &found))
                return found;
    }
    // No file: the two colours every X server has.
    if (same_name(text, strlen(text), "black") || same_name(text, strlen(text), "white")) {
        unsigned short v = lower(text[0]) == 'w' ? 65535 : 0;
        rgb->red = rgb->green = rgb->blue = v;
        return 1;
    }
    return 0;
}

// given must not be null. Trailing blanks are cut because names must match to the end; on failure
// rgb is set to black and 0 returned.
int color_name_parse_setting(ModeContext *, const char *given, unsigned short rgb[3])
{
    std::string text = given;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    ColorRgb color = {0, 0, 0};
    int ok = color_name_parse(text.c_str(), nullptr, &color);
    rgb[0] = color.red;
    rgb[1] = color.green;
    rgb[2] = color.blue;
    return ok;
}
