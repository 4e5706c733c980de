// Colour texts without a server against XParseColor on the test's Xvfb: the
// portable parser (common/color_names.h), which the Wayland platform uses,
// takes what X takes and gives the same colour, for the numeric forms and
// for every name of the colour database file; the device-independent forms
// stay X11's own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/color_names.h"
#include "common/harness.h"

// This program drives no mode.
HarnessTable harness_table = {};

namespace {

const char *const database = "/usr/share/X11/rgb.txt";

struct Parsed {
    bool ok = false;
    unsigned short red = 0, green = 0, blue = 0;
    bool operator==(const Parsed &o) const
    {
        return ok == o.ok && (!ok || (red == o.red && green == o.green && blue == o.blue));
    }
};

std::ostream &operator<<(std::ostream &out, const Parsed &p)
{
    char text[40];
    snprintf(text, sizeof text, "%04x %04x %04x", p.red, p.green, p.blue);
    return out << (p.ok ? text : "refused");
}

Parsed x11_parse(Display *dpy, const std::string &text)
{
    XColor color = {};
    Parsed p;
    p.ok = XParseColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), text.c_str(), &color);
    p.red = color.red, p.green = color.green, p.blue = color.blue;
    return p;
}

Parsed portable_parse(const std::string &text, const char *file = database)
{
    ColorRgb rgb = {};
    Parsed p;
    p.ok = color_name_parse(text.c_str(), file, &rgb);
    p.red = rgb.red, p.green = rgb.green, p.blue = rgb.blue;
    return p;
}

class ColorNames : public testing::Test {
protected:
    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    Display *dpy = nullptr;
};

// Both platforms, row by row: the same answer, or (x11Only) a form only
// Xlib reads.
TEST_F(ColorNames, TheSameAsXParseColor)
{
    const struct {
        const char *text;
        bool x11_only;
    } cases[] = {
        // Names: any case, but blanks as the file writes them.
        {"red", false},
        {"RED", false},
        {"rED", false},
        {"Light Steel Blue", false},
        {"lightsteelblue", false},
        {"LIGHTSTEELBLUE", false},
        {"light steelblue", false},   // no such entry: refused by both
        {"lightsteel  blue", false},
        {"light_steel_blue", false},
        {"gray50", false},
        {"grey50", false},
        {"gray100", false},
        {"gray101", false},
        {"gray 50", false},
        {"DarkSlateGray", false},
        {"dark slate gray", false},
        {"navy blue", false},
        {"LightGoldenrod1", false},
        {"light goldenrod 1", false},
        {" red", false},   // a leading blank is part of the name
        {"red ", false},   // trailing blanks: the callers trim them first
        {"nosuchcolor", false},
        {"", false},
        {" ", false},
        // "#" and 3, 6, 9 or 12 digits.
        {"#abc", false},
        {"#AbC", false},
        {"#123456", false},
        {"#123456789", false},
        {"#123456789abc", false},
        {"#", false},
        {"#0", false},
        {"#abcd", false},
        {"#12345", false},
        {"#1234567890abc", false},
        {"#gggggg", false},
        {"#abc ", false},
        {" #abc", false},
        // "rgb:" in any case, 1 to 4 digits a field, scaled.
        {"rgb:ff/00/80", false},
        {"RGB:ff/00/80", false},
        {"rGb:1/2/3", false},
        {"rgb:f/0/8", false},
        {"rgb:fff/7fe/801", false},
        {"rgb:ffff/0/8", false},
        {"rgb:abc/def/123", false},
        {"rgb:7ff/0/0", false},
        {"rgb:001/1/01", false},
        {"rgb:1/2/3/", false},   // Xlib reads no further than the third slash
        {"rgb:1/2/3/4", false},
        {"rgb:1/2/3/g", false},
        {"rgb:fffff/0/8", false},
        {"rgb:1/2/", false},
        {"rgb:1//3", false},
        {"rgb:1/2/3x", false},
        {"rgb:1/2/3 4", false},
        {"rgb:+1/2/3", false},
        {"rgb:0x1/2/3", false},
        {"rgb: ff/00/80", false},
        {"rgb:ff/00/80 ", false},
        {"rgb::1/2/3", false},
        {"rgbx:1/2/3", false},
        {"rgb 1/2/3", false},
        // Device-independent spaces, converted through the screen's colour
        // characterisation: X11's own.
        {"rgbi:1/0/0.5", true},
        {"Rgbi:1/0/0", true},
        {"CIEXYZ:0.3/0.3/0.3", true},
        {"CIEuvY:0.2/0.4/0.5", true},
        {"CIExyY:0.3/0.3/0.5", true},
        {"CIELab:50/0/0", true},
        {"CIELuv:50/0/0", true},
        {"TekHVC:0/0/0", true},
        // The names the X.Org server added from CSS, which Debian's rgb.txt
        // does not have: X11's own while the file lacks them.
        {"aqua", true},
        {"crimson", true},
        {"fuchsia", true},
        {"indigo", true},
        {"lime", true},
        {"olive", true},
        {"silver", true},
        {"teal", true},
        {"rebecca purple", true},
        {"RebeccaPurple", true},
        {"WebGray", true},
        {"web grey", true},
        {"WebGreen", true},
        {"WebMaroon", true},
        {"WebPurple", true},
        {"X11Gray", true},
        {"x11 grey", true},
        {"X11Green", true},
        {"X11Maroon", true},
        {"X11Purple", true},
    };
    for (const auto &c : cases) {
        Parsed x11 = x11_parse(dpy, c.text);
        Parsed portable = portable_parse(c.text);
        if (c.x11_only) {
            EXPECT_TRUE(x11.ok) << c.text;
            EXPECT_FALSE(portable.ok) << c.text;
        } else {
            EXPECT_EQ(portable, x11) << "\"" << c.text << "\"";
        }
    }
}

// "rgb:" with fewer than three fields: Xlib reports success and leaves the
// missing channels as they were, which is no colour; refused here.
TEST_F(ColorNames, TooFewFieldsAreRefused)
{
    for (const char *text : {"rgb:1", "rgb:1/2", "rgb:"})
        EXPECT_FALSE(portable_parse(text).ok) << text;
}

std::vector<std::string> database_names()
{
    std::vector<std::string> names;
    std::ifstream in(database);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '!')
            continue;
        std::istringstream fields(line);
        int r, g, b;
        if (!(fields >> r >> g >> b))
            continue;
        std::string name;
        std::getline(fields >> std::ws, name);
        while (!name.empty() && isspace((unsigned char)name.back()))
            name.pop_back();
        names.push_back(name);
    }
    return names;
}

// Every name of the file, as written, in capitals, in small letters and run
// together: the server's answer each time.
TEST_F(ColorNames, EveryNameOfTheDatabaseAsTheServerHasIt)
{
    std::vector<std::string> names = database_names();
    ASSERT_GT(names.size(), 700u) << database;
    // Debian's own addition to the file, which the server does not have.
    const std::string file_only = "debianred";
    int agreed = 0, compared = 0;
    for (const std::string &name : names) {
        std::string upper = name, lower = name, joined;
        for (char &c : upper)
            c = char(toupper((unsigned char)c));
        for (char &c : lower)
            c = char(tolower((unsigned char)c));
        for (char c : name)
            if (c != ' ')
                joined += c;
        EXPECT_TRUE(portable_parse(name).ok) << name;
        if (lower == file_only) {
            EXPECT_FALSE(x11_parse(dpy, name).ok) << name;
            continue;
        }
        for (const std::string &text : {name, upper, lower, joined}) {
            Parsed x11 = x11_parse(dpy, text);
            Parsed portable = portable_parse(text);
            EXPECT_EQ(portable, x11) << "\"" << text << "\"";
            agreed += portable == x11;
            compared++;
        }
    }
    EXPECT_EQ(agreed, compared);
    EXPECT_GE(compared, 4 * 700);
}

// The values themselves, whatever the server says.
TEST(ColorParse, ValuesOfEachForm)
{
    const struct {
        const char *text;
        unsigned short red, green, blue;
    } cases[] = {
        {"red", 0xffff, 0, 0},
        {"Light Steel Blue", 0xb0b0, 0xc4c4, 0xdede},
        {"gray50", 0x7f7f, 0x7f7f, 0x7f7f},
        {"#abc", 0xa000, 0xb000, 0xc000},
        {"#123456", 0x1200, 0x3400, 0x5600},
        {"#123456789", 0x1230, 0x4560, 0x7890},
        {"#123456789abc", 0x1234, 0x5678, 0x9abc},
        {"rgb:ff/00/80", 0xffff, 0, 0x8080},
        {"rgb:f/0/8", 0xffff, 0, 0x8888},
        {"rgb:abc/7ff/801", 0xabca, 0x7ff7, 0x8017},
    };
    for (const auto &c : cases) {
        ColorRgb rgb = {1, 2, 3};
        ASSERT_TRUE(color_name_parse(c.text, database, &rgb)) << c.text;
        EXPECT_EQ(rgb.red, c.red) << c.text;
        EXPECT_EQ(rgb.green, c.green) << c.text;
        EXPECT_EQ(rgb.blue, c.blue) << c.text;
    }
}

// Without a database file only the numeric forms, black and white are
// known; the default files are found without being named.
TEST(ColorParse, WithoutTheDatabaseFile)
{
    const char *none = "/nonexistent/rgb.txt";
    ColorRgb rgb = {};
    EXPECT_TRUE(color_name_parse("black", none, &rgb));
    EXPECT_EQ(rgb.red + rgb.green + rgb.blue, 0);
    EXPECT_TRUE(color_name_parse("White", none, &rgb));
    EXPECT_EQ(rgb.red & rgb.green & rgb.blue, 0xffff);
    EXPECT_FALSE(color_name_parse("red", none, &rgb));
    EXPECT_TRUE(color_name_parse("#abc", none, &rgb));
    EXPECT_TRUE(color_name_parse("red", nullptr, &rgb));
    EXPECT_EQ(rgb.red, 0xffff);
}

}  // namespace
