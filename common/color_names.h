// Colour texts as an X server reads them, without one: the names of the X
// colour database file that Debian's x11-common installs (rgb.txt), and the
// numeric forms "#RGB" and "rgb:R/G/B". What the text means depends on the
// text and the file alone.
//
// Only the X11 platform has the device-independent forms ("rgbi:",
// "CIEXYZ:", "CIEuvY:", "CIExyY:", "CIELab:", "CIELuv:", "TekHVC:"), which
// Xlib converts through the screen's colour characterisation, and names that
// only a server's own database or a client-side Xcms database knows.
#pragma once

struct ColorRgb {
    unsigned short red, green, blue;   // 0 to 65535
};

// The database files tried, in turn, when none is named; ends with null.
extern const char *const color_database_files[];

// 1 with *rgb set when the text is a colour, else 0. The forms, as XParseColor
// takes them:
// - "#" and 3, 6, 9 or 12 hexadecimal digits, each third the red, green
//   and blue, shifted to the high bits ("#abc" is a000 b000 c000);
// - "rgb:" (in any case) and three fields of 1 to 4 hexadecimal digits
//   between slashes, each scaled to 16 bits ("rgb:f/80/abc" is ffff 8080
//   abca); a slash after the third field ends what is read;
// - a name of the database file, in any case but otherwise exactly as it is
//   written there ("Light Steel Blue", "LightSteelBlue", "gray50").
// A null database means the first of color_database_files that can be read.
// Without a readable file, "black" and "white" are still known.
int color_name_parse(const char *text, const char *database, ColorRgb *rgb);

struct ModeContext;
// The platform table's colour entry for a platform without an X server: a
// colour setting's text as X reads it, trailing blanks not counting, as
// red, green and blue of 0 to 65535; false when it names no colour.
int color_name_parse_setting(ModeContext *ctx, const char *text, unsigned short rgb[3]);
