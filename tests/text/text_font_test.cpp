// Font specifications: the pattern text of each form, and the matching walk
// with its fallback on the fonts installed here.
#include <gtest/gtest.h>

#include "support/text_gl.h"

#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/harness.h"
#include "text/font.h"
#include "x11/xft_font.h"

struct PatternCase {
    const char *entry;
    const char *pattern;   // null: unparsable
};

static const PatternCase pattern_cases[] = {
    {"sans-serif 18", "sans serif-18"},
    {"monospace bold 18", "monospace-18:style=Bold"},
    {"Monospace Bold 18", "monospace-18:style=Bold"},
    {"monospace-bold-18", "monospace-18:style=Bold"},
    {"serif italic 14", "serif-14:style=Italic"},
    {"serif ITALIC bold 14", "serif-14:style=Bold Italic:style=Bold"},
    {"serif bold italic 14", "serif-14:style=Bold Italic:style=Bold"},
    {"serif oblique 14", "serif-14:style=Oblique"},
    {"serif oblique bold 14", "serif-14:style=Bold Oblique"},
    {"serif italic oblique 14", "serif-14:style=Italic"},
    {"serif oblique italic bold 14", "serif-14:style=Bold Italic:style=Bold Oblique"},
    {"italicserif 14", "italicserif-14"},
    {"DejaVu Sans Mono 9", "dejavu sans mono-9"},
    {"sans 10.9", "sans-10"},
    {"sans 0.5", "sans-0"},
    {"sans\t12", "sans-12"},
    {"sans  12", "sans -12"},
    {"fixed", "fixed-12"},
    {"sans 0", nullptr},
    {"sans -3", "sans -3"},   // the hyphen separates, it is not a sign
    {"sans 12pt", nullptr},
    {"sans 12 pt", nullptr},
    {"sans", nullptr},
    {"Fixed", nullptr},
    {"", nullptr},
    {"-*-helvetica-*-r-*-*-12-*", nullptr},
    {"*bad*", nullptr},
    {"sans 1e30", nullptr},
    {"sans inf", nullptr},
    {"sans nan", nullptr},
    {"sans 2147483647", nullptr},   // not exact in a float: above the int range
    {"sans 1000000", "sans-1000000"},
    // Only the family, the size and the style are pattern: fontconfig's
    // special characters in the family are escaped.
    {"sans:pixelsize=9000 18", "sans\\:pixelsize=9000-18"},
    {"back\\slash 12", "back\\\\slash-12"},
    {"sans 12\v", "sans-12"},
    {"sans 0x1p4", "sans-16"},
    // Found by font_spec_fuzz against a family not yet escaped: in the
    // pattern "\xba:0-3" the colon swallowed the size.
    {"\xba:0\n3", "\xba\\:0-3"},
};

TEST(TextFontPattern, EachFormGivesItsPatternText)
{
    for (const auto &c : pattern_cases) {
        std::string pattern = "stale";
        bool ok = font_pattern_text(c.entry, &pattern);
        if (c.pattern) {
            EXPECT_TRUE(ok) << c.entry;
            EXPECT_EQ(pattern, c.pattern) << c.entry;
        } else {
            EXPECT_FALSE(ok) << c.entry << " gave " << pattern;
            EXPECT_EQ(pattern, "") << c.entry;
        }
    }
}

// What the program hands to XftNameParse asks for a family, a size and a
// style, never for a pixel size, matrix or resolution that would change the
// size of the glyphs behind the size limit's back.
TEST(TextFontPattern, PatternTextsParseToFamilySizeAndStyleOnly)
{
    for (const auto &c : pattern_cases) {
        std::string text;
        if (!font_pattern_text(c.entry, &text))
            continue;
        FcPattern *pattern = XftNameParse(text.c_str());
        ASSERT_NE(pattern, nullptr) << c.entry;
        FcValue value;
        for (const char *object : {FC_PIXEL_SIZE, FC_MATRIX, FC_DPI, FC_SCALE})
            EXPECT_NE(FcPatternGet(pattern, object, 0, &value), FcResultMatch)
                << c.entry << " sets " << object;
        double size = -1;
        EXPECT_EQ(FcPatternGetDouble(pattern, FC_SIZE, 0, &size), FcResultMatch) << c.entry;
        FcPatternDestroy(pattern);
    }
}

static std::string unparsable(const char *entry)
{
    return std::string(program_name) + ": XFT: unparsable: \"" + entry + "\"\n";
}

class TextFontOpen : public testing::Test {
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

struct OpenCase {
    const char *spec;
    const char *family;    // family of the font returned; null: any
    double size;
    std::vector<std::string> reported;   // entries reported unparsable
};

// The tests' font configuration (tests/fonts/fonts.conf.in) holds the DejaVu
// core faces and the URW base fonts: "helvetica" is answered by Nimbus Sans,
// "courier" by Nimbus Mono PS, generic names by DejaVu.
static const OpenCase open_cases[] = {
    {"dejavu sans 12", "DejaVu Sans", 12, {}},
    {"DejaVu Serif bold 14", "DejaVu Serif", 14, {}},
    {"helvetica 12", "Nimbus Sans", 12, {}},
    {"Helvetica 12, *bad*", "Nimbus Sans", 12, {"*bad*"}},
    {"helvetica 12, dejavu serif 14", "DejaVu Serif", 14, {}},
    {"dejavu serif 14, helvetica 12", "DejaVu Serif", 14, {}},
    {"helvetica 12, courier 10", "Nimbus Mono PS", 10, {}},
    {"dejavu sans 12, , dejavu serif 10", "DejaVu Sans", 12, {}},
    {"helvetica 12, , dejavu serif 10", "DejaVu Serif", 10, {""}},
    {"helvetica 12,\t\n, courier 10", "Nimbus Mono PS", 10, {""}},
    {"  dejavu sans mono 11 \n", "DejaVu Sans Mono", 11, {}},
    {",,dejavu sans 9,,", "DejaVu Sans", 9, {}},
    {"fixed", nullptr, 12, {}},
    {"-*-helvetica-*-r-*-*-12-*, sans 10.9", nullptr, 10, {"-*-helvetica-*-r-*-*-12-*"}},
    {"Fixed, sans 12pt, sans 0, nimbus sans 8", "Nimbus Sans", 8, {"Fixed", "sans 12pt", "sans 0"}},
};

TEST_F(TextFontOpen, FamilyMatchesWinAndTheLatestOtherwiseIsKept)
{
    for (const auto &c : open_cases) {
        testing::internal::CaptureStderr();
        XftFont *font = xft_font_try_list(dpy, DefaultScreen(dpy), c.spec);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(font, nullptr) << c.spec;
        if (c.family) {
            EXPECT_EQ(family_of(font), c.family) << c.spec;
        }
        EXPECT_EQ(size_of(font), c.size) << c.spec;
        std::string expected;
        for (const auto &entry : c.reported)
            expected += unparsable(entry.c_str());
        EXPECT_EQ(err, expected) << c.spec;
        XftFontClose(dpy, font);
    }
}

TEST_F(TextFontOpen, NothingUsableGivesNoFont)
{
    static const struct {
        const char *spec;
        std::string err;
    } cases[] = {
        {"*bad*", unparsable("*bad*")},
        {"", ""},
        {",,,", ""},
        {"Fixed , -misc-fixed-*", unparsable("Fixed") + unparsable("-misc-fixed-*")},
        {nullptr, unparsable("<null>")},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        XftFont *font = xft_font_try_list(dpy, DefaultScreen(dpy), c.spec);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(font, nullptr) << (c.spec ? c.spec : "(null)");
        EXPECT_EQ(err, c.err) << (c.spec ? c.spec : "(null)");
    }
}

TEST_F(TextFontOpen, OpenListReturnsTheFont)
{
    XftFont *font = xft_font_open_list(dpy, DefaultScreen(dpy), "dejavu sans mono bold 16");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(family_of(font), "DejaVu Sans Mono");
    EXPECT_EQ(size_of(font), 16);
    FcChar8 *style = nullptr;
    ASSERT_EQ(FcPatternGetString(font->pattern, FC_STYLE, 0, &style), FcResultMatch);
    EXPECT_STREQ(reinterpret_cast<const char *>(style), "Bold");
    XftFontClose(dpy, font);
}

// With no font to be had the loader says so in one line and gives null; the
// callers leave out what needed the font (this used to end the program).
TEST_F(TextFontOpen, NoFontAtAllGivesNullWithOneLine)
{
    std::string name = program_name;
    const struct {
        const char *spec;
        const char *resource;
        std::string err;
    } cases[] = {
        {"*bad*", nullptr,
         unparsable("*bad*") + name + ": XFT: no font can be opened for \"*bad*\"\n"},
        {"Fixed", "fpsFont", unparsable("Fixed") + name + ": XFT: no font can be opened for fpsFont \"Fixed\"\n"},
        {nullptr, nullptr,
         unparsable("<null>") + name + ": XFT: no font can be opened for \"<null>\"\n"},
        {"sans 30000", "titleFont",
         unparsable("sans 30000") + name + ": XFT: no font can be opened for titleFont \"sans 30000\"\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        XftFont *font = c.resource
                            ? xft_font_open_resource(dpy, DefaultScreen(dpy), c.spec, c.resource)
                            : xft_font_open_list(dpy, DefaultScreen(dpy), c.spec);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(font, nullptr) << (c.spec ? c.spec : "(null)");
        EXPECT_EQ(err, c.err) << (c.spec ? c.spec : "(null)");
    }
}

// The resolution Xft turns point sizes into pixels with, as it computes it
// for a screen without an Xft.dpi setting.
static double screen_dpi(Display *dpy)
{
    int s = DefaultScreen(dpy);
    return DisplayHeight(dpy, s) * 25.4 / DisplayHeightMM(dpy, s);
}

// A size beyond FONT_MAX_PIXEL_SIZE pixels is refused as unparsable, and
// the next alternative is tried; the largest size within it still opens.
TEST_F(TextFontOpen, SizesBeyondTheLimitAreUnparsable)
{
    double dpi = screen_dpi(dpy);
    int largest = int(FONT_MAX_PIXEL_SIZE * 72 / dpi);
    std::string fits = "dejavu sans " + std::to_string(largest);
    std::string beyond = "dejavu sans " + std::to_string(largest + 1);
    const struct {
        std::string spec;
        double size;   // 0: no font
        std::vector<std::string> reported;
    } cases[] = {
        {fits, double(largest), {}},
        {beyond, 0, {beyond}},
        {"dejavu sans 5000", 0, {"dejavu sans 5000"}},
        {"dejavu sans 30000, dejavu serif 14", 14, {"dejavu sans 30000"}},
        {"dejavu sans 1000000, " + fits, double(largest), {"dejavu sans 1000000"}},
        // A colon in the family is part of its name, not a way around the limit.
        {"dejavu sans:pixelsize=9000 18", 18, {}},
        {"dejavu sans:matrix=90 0 0 90 18", 18, {}},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        XftFont *font = xft_font_try_list(dpy, DefaultScreen(dpy), c.spec.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        std::string expected;
        for (const auto &entry : c.reported)
            expected += unparsable(entry.c_str());
        EXPECT_EQ(err, expected) << c.spec;
        if (c.size == 0) {
            EXPECT_EQ(font, nullptr) << c.spec;
            continue;
        }
        ASSERT_NE(font, nullptr) << c.spec;
        EXPECT_EQ(size_of(font), c.size) << c.spec;
        EXPECT_LE(font->ascent + font->descent, 2 * FONT_MAX_PIXEL_SIZE) << c.spec;
        XftFontClose(dpy, font);
    }
}

struct SpecCase {
    const char *spec;
    std::vector<FontSpecEntry> entries;
};

// The list walk before any font is matched: entries split at commas and
// trimmed, each with its pattern text or none.
TEST(TextFontPattern, ListsSplitIntoTrimmedEntries)
{
    const SpecCase cases[] = {
        {"sans-serif 18", {{"sans-serif 18", "sans serif-18"}}},
        {" helvetica 12 ,*bad*", {{"helvetica 12", "helvetica-12"}, {"*bad*", ""}}},
        {",,dejavu sans 9,,", {{"dejavu sans 9", "dejavu sans-9"}}},
        {"a 1, , b 2", {{"a 1", "a-1"}, {"", ""}, {"b 2", "b-2"}}},
        {"\t\n", {{"", ""}}},
        {"", {}},
        {",", {}},
        {nullptr, {{"<null>", ""}}},
        {"fixed,Fixed", {{"fixed", "fixed-12"}, {"Fixed", ""}}},
    };
    for (const SpecCase &c : cases) {
        std::vector<FontSpecEntry> got = font_spec_parse(c.spec);
        ASSERT_EQ(got.size(), c.entries.size()) << (c.spec ? c.spec : "(null)");
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].entry, c.entries[i].entry) << c.spec << " #" << i;
            EXPECT_EQ(got[i].pattern, c.entries[i].pattern) << c.spec << " #" << i;
        }
    }
}
