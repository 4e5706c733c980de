// The five settings getters against a real toolkit resource database on the
// private server: conversions, messages, silent defaults, colour fallbacks,
// and bounded handling of long names, classes and values.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/settings.h"
#include "support/xvfb.h"
#include "x11/colors.h"

// This program drives no mode.
HarnessTable harness_table = {};

// A value of 154 characters, of which a message shows the first 99: "true" and 95 x. It must still
// be refused, so a good start is not enough.
static const std::string long_true_x = "true" + std::string(150, 'x');
// The message expected for this value holds 99 lower-case y, so the boolean getter folds case
// before it reports.
static const std::string long_upper = std::string(150, 'Y');
// At 204 characters this runs well past the 99 a message shows, yet it counts as true: blanks at
// the end are ignored even beyond that length.
static const std::string true_then_blanks = "TRUE" + std::string(200, ' ');
// Cut to 99 characters this would read "true" and blanks.
static const std::string true_blanks_word = "True" + std::string(95, ' ') + "x";
// Far longer than the 99 characters of a message, because the string getter must return its value
// uncut.
static const std::string long_value(5000, 'v');
// 98 bytes, then a two-byte character across the cut at 99.
static const std::string cut_in_a_character = std::string(98, 'w') + "\xc3\xa9xyz";

// Lines in resource file syntax. Blanks after the colon are skipped unless a backslash protects
// the first, so a backslash, a blank and "true" read as " true"; blanks at the end are kept. A
// leading asterisk matches under any program name, which the tests with very long names rely on.
// The strings are not const because the toolkit takes plain char pointers into them.
static std::vector<std::string> resource_lines = {
    "*b_true2: True  ",
    "*b_lead: \\ true",
    "*b_yes: YES",
    "*b_no: No",
    "*b_on: on",
    "*b_off: OFF",
    "*b_false: False",
    "*b_tab: TRUE\t",
    "*b_empty:",
    "*b_maybe: maybe",
    "*b_longx: " + long_true_x,
    "*b_upper: " + long_upper,
    "*b_blanks: " + true_then_blanks,
    "*b_cutword: " + true_blanks_word,
    "*b_utf8: " + cut_in_a_character,
    "*i_plain: 42",
    "*i_lead: \\  42",
    "*i_trail: 42 ",
    "*i_hex: 0x1A",
    "*i_HEX: 0X1a",
    "*i_neg: -5",
    "*i_abc: 42abc",
    "*i_two: 42 7",
    "*i_zz: 0xZZ",
    "*i_leadbad: \\  4x",
    "*i_0x: 0x",
    "*i_empty:",
    "*i_max: 2147483647",
    "*i_min: -2147483648",
    "*i_over: 2147483648",
    "*i_under: -2147483649",
    "*i_wraps: 4294967296",
    "*i_huge: 99999999999999999999999",
    "*i_hexmax: 0x7fffffff",
    "*i_hexover: 0x80000000",
    "*i_hexall: 0xFFFFFFFF",
    "*i_hexwide: 0x100200001",
    "*f_huge: 1e999",
    "*f_tiny: 1e-999",
    "*f_plain: 1.5",
    "*f_bad: 1.5x",
    "*f_lead: \\  2.5 ",
    "*f_neg: -0.25",
    "*f_empty:",
    "*s_plain: hello world",
    "*s_long: " + long_value,
    "*fiver: 5",
    "*fg_red: red  ",
    "*px_hex: #00ff00",
    "*bd_bad: no-such-colour",
    "*bd_blank: \\   ",
    "Settings.Exact: tight",
};

// One display connection and its resource database serve all the tests of the suite; the program
// name and class are set afresh for each test.
class Settings : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The toolkit keeps the pointer to this list instead of copying it, so both the list and
        // the strings it points into must outlive every display opened later. Changing
        // resource_lines after this loop could leave dangling pointers.
        static std::vector<char *> fallback;
        for (std::string &line : resource_lines)
            fallback.push_back(line.data());
        fallback.push_back(nullptr);

        // The order matters: the toolkit is initialised before a context is made, and the fallback
        // lines are set before the display is opened, because opening it builds the database.
        XtToolkitInitialize();
        app_ = XtCreateApplicationContext();
        XtAppSetFallbackResources(app_, fallback.data());
        // Parsing removes the options it knows from argv, so the array must be writable. The -xrm
        // value puts a command line entry into the same database, which the tests read back as
        // cmd_int.
        static char arg0[] = "settings", arg1[] = "-xrm", arg2[] = "*cmd_int: 99";
        static char *argv[] = {arg0, arg1, arg2, nullptr};
        int argc = 3;
        dpy_ = XtOpenDisplay(app_, nullptr, "settings", "Settings", nullptr, 0, &argc, argv);
    }

    void SetUp() override
    {
        // A failed connection shows up here, in each test, since the suite's set-up does not check
        // it.
        ASSERT_NE(dpy_, nullptr);
        // The getters build the full resource path from these two globals. One test points them at
        // its own local strings, so each test starts from known values.
        program_name = "settings";
        program_class = "Settings";
        cmap_ = DefaultColormap(dpy_, DefaultScreen(dpy_));
    }

    static XtAppContext app_;
    static Display *dpy_;
    Colormap cmap_ = 0;
};

XtAppContext Settings::app_;
Display *Settings::dpy_;

// Takes over the getter's copy and frees it. Null becomes "(null)", which keeps an absent resource
// apart from an empty one: absent gives "(null)", b_empty gives "".
static std::string text_of(char *text)
{
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

// The string getter trims nothing: the two blanks after "True" and the protected one before "true"
// both come back.
TEST_F(Settings, StringCopiesTheValueOrGivesNull)
{
    struct Case {
        const char *name;
        const char *cls;
        std::string expected;
    } cases[] = {
        {"s_plain", "S_plain", "hello world"},
        {"s_long", "S_long", long_value},
        {"cmd_int", "Cmd_int", "99"},
        {"b_true2", "B_true2", "True  "},
        {"b_lead", "B_lead", " true"},
        {"b_empty", "B_empty", ""},
        {"absent", "Absent", "(null)"},
        // Matched by class alone.
        {"whatever", "Exact", "tight"},
    };
    for (const Case &c : cases) {
        char *text = resource_string(dpy_, c.name, c.cls);
        EXPECT_EQ(text_of(text), c.expected) << c.name;
    }
    // Each call hands out a new copy.
    char *a = resource_string(dpy_, "s_plain", "S_plain");
    // The first copy is still held here. Had it been freed, the allocator could hand out the same
    // address again and the comparison would prove nothing.
    char *b = resource_string(dpy_, "s_plain", "S_plain");
    EXPECT_NE(a, b);
    free(a);
    free(b);
}

// Blanks or a tab at the end are accepted, but a blank in front is not: " true" is refused, unlike
// " 42" for an integer. An absent resource gives 0 in silence, while an empty one gives 0 with a
// message.
TEST_F(Settings, Booleans)
{
    std::string cut_x = long_true_x.substr(0, 99);
    std::string cut_upper(99, 'y');
    // An empty message means that standard error must stay wholly empty, not just lack the text.
    struct Case {
        const char *name;
        int expected;
        std::string message;   // after "settings: "
    } cases[] = {
        {"b_true2", 1, ""},
        {"b_lead", 0, "b_lead must be boolean, not  true.\n"},
        {"b_yes", 1, ""},
        {"b_no", 0, ""},
        {"b_on", 1, ""},
        {"b_off", 0, ""},
        {"b_false", 0, ""},
        {"b_tab", 1, ""},
        {"b_empty", 0, "b_empty must be boolean, not .\n"},
        {"b_maybe", 0, "b_maybe must be boolean, not maybe.\n"},
        {"b_longx", 0, "b_longx must be boolean, not " + cut_x + ".\n"},
        {"b_upper", 0, "b_upper must be boolean, not " + cut_upper + ".\n"},
        {"b_blanks", 1, ""},
        {"b_cutword", 0, "b_cutword must be boolean, not true" + std::string(95, ' ') + ".\n"},
        // Cut before the character that would not fit, never inside it.
        {"b_utf8", 0, "b_utf8 must be boolean, not " + std::string(98, 'w') + ".\n"},
        {"absent", 0, ""},
    };
    for (const Case &c : cases) {
        // Only one capture may be active at a time, so each one is ended before the next case
        // begins.
        testing::internal::CaptureStderr();
        int value = resource_bool(dpy_, c.name, "Boolean");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, c.expected) << c.name;
        EXPECT_EQ(err, c.message.empty() ? "" : "settings: " + c.message) << c.name;
    }
}

// A refused number and a real zero both return 0, so the message is what tells them apart. The
// wide values catch a conversion that keeps the low 32 bits: 4294967296 would become 0 and
// 0x100200001 would become 2097153. The smallest int is written as a subtraction because
// 2147483648 is no int literal.
TEST_F(Settings, Integers)
{
    struct Case {
        const char *name;
        int expected;
        const char *message;
    } cases[] = {
        {"i_plain", 42, ""},
        {"i_lead", 42, ""},
        {"i_trail", 42, ""},
        {"i_hex", 26, ""},
        {"i_HEX", 26, ""},
        {"i_neg", -5, ""},
        {"cmd_int", 99, ""},
        {"i_abc", 0, "settings: i_abc must be an integer, not 42abc.\n"},
        {"i_two", 0, "settings: i_two must be an integer, not 42 7.\n"},
        {"i_zz", 0, "settings: i_zz must be an integer, not 0xZZ.\n"},
        {"i_leadbad", 0, "settings: i_leadbad must be an integer, not   4x.\n"},
        {"i_0x", 0, "settings: i_0x must be an integer, not 0x.\n"},
        {"i_empty", 0, "settings: i_empty must be an integer, not .\n"},
        // Numbers outside the range of int are no integers either.
        {"i_max", 2147483647, ""},
        {"i_min", -2147483647 - 1, ""},
        {"i_over", 0, "settings: i_over must be an integer, not 2147483648.\n"},
        {"i_under", 0, "settings: i_under must be an integer, not -2147483649.\n"},
        {"i_wraps", 0, "settings: i_wraps must be an integer, not 4294967296.\n"},
        {"i_huge", 0, "settings: i_huge must be an integer, not 99999999999999999999999.\n"},
        {"i_hexmax", 2147483647, ""},
        {"i_hexover", 0, "settings: i_hexover must be an integer, not 0x80000000.\n"},
        {"i_hexall", 0, "settings: i_hexall must be an integer, not 0xFFFFFFFF.\n"},
        {"i_hexwide", 0, "settings: i_hexwide must be an integer, not 0x100200001.\n"},
        {"absent", 0, ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        int value = resource_int(dpy_, c.name, "Integer");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, c.expected) << c.name;
        EXPECT_EQ(err, c.message) << c.name;
    }
}

// The expected values, such as 1.5 and -0.25, are exact in binary, so they can be compared without
// a tolerance. A resource written as an integer is a valid float too.
TEST_F(Settings, Floats)
{
    struct Case {
        const char *name;
        double expected;
        const char *message;
    } cases[] = {
        {"f_plain", 1.5, ""},
        {"f_lead", 2.5, ""},
        {"f_neg", -0.25, ""},
        {"i_plain", 42.0, ""},
        {"f_bad", 0.0, "settings: f_bad must be a float, not 1.5x.\n"},
        {"f_empty", 0.0, "settings: f_empty must be a float, not .\n"},
        // Too large for a double; too small for one is only rounded to 0.
        {"f_huge", 0.0, "settings: f_huge must be a float, not 1e999.\n"},
        {"f_tiny", 0.0, ""},
        {"absent", 0.0, ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        double value = resource_float(dpy_, c.name, "Float");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, c.expected) << c.name;
        EXPECT_EQ(err, c.message) << c.name;
    }
}

// The names asked for do exist in the database, so the zeros come from the missing display alone.
// The pixel is 0 here as well, although an unset foreground on a real display gives white.
TEST_F(Settings, NullDisplayGivesSilentDefaults)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(resource_string(nullptr, "s_plain", "S_plain"), nullptr);
    EXPECT_EQ(resource_bool(nullptr, "b_yes", "Boolean"), 0);
    EXPECT_EQ(resource_int(nullptr, "i_plain", "Integer"), 0);
    EXPECT_EQ(resource_float(nullptr, "f_plain", "Float"), 0.0);
    EXPECT_EQ(resource_pixel(nullptr, 0, "fg_red", "Foreground"), 0ul);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The class picks the fallback: black when it ends in "background" in any case, white otherwise.
// "XBackground" ends so; "Backgroundx" only contains the word, and "Ground" is shorter than it. An
// unset resource falls back in silence, an unreadable colour with a message.
TEST_F(Settings, PixelsAndTheirFallbacks)
{
    struct Case {
        const char *name;
        const char *cls;
        unsigned long expected;   // TrueColor 24-bit pixel
        const char *message;
    } cases[] = {
        {"fg_red", "Foreground", 0xff0000, ""},
        {"px_hex", "Foreground", 0x00ff00, ""},
        {"background", "Background", 0x000000, ""},
        {"foreground", "Foreground", 0xffffff, ""},
        {"unset", "borderBACKGROUND", 0x000000, ""},
        {"unset", "XBackground", 0x000000, ""},
        {"unset", "Backgroundx", 0xffffff, ""},
        {"unset", "Ground", 0xffffff, ""},
        {"bd_bad", "Foreground", 0xffffff,
         "settings: can't parse color no-such-colour: using white.\n"},
        {"bd_bad", "Background", 0x000000,
         "settings: can't parse color no-such-colour: using black.\n"},
        // Only blanks: the first one stays.
        {"bd_blank", "Foreground", 0xffffff, "settings: can't parse color  : using white.\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        unsigned long pixel = resource_pixel(dpy_, cmap_, c.name, c.cls);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pixel, c.expected) << c.name << " " << c.cls;
        EXPECT_EQ(err, c.message) << c.name << " " << c.cls;
    }
}

TEST_F(Settings, LongPathsAreRefusedNotOverrun)
{
    // The full name is program_name "." name, at most 1023 characters.
    std::string fits(1017, 'p'), too_long(1018, 'p');
    program_name = fits.c_str();
    EXPECT_EQ(resource_int(dpy_, "fiver", "Fiver"), 5);
    program_name = too_long.c_str();
    EXPECT_EQ(text_of(resource_string(dpy_, "fiver", "Fiver")), "(null)");

    // The name goes back to a short one so that the next checks depend on the class only.
    program_name = "settings";
    std::string class_fits(1017, 'C'), class_too_long(1018, 'C');
    program_class = class_fits.c_str();
    EXPECT_EQ(resource_int(dpy_, "fiver", "Fiver"), 5);
    program_class = class_too_long.c_str();
    EXPECT_EQ(text_of(resource_string(dpy_, "fiver", "Fiver")), "(null)");
    // The global must not keep pointing into a local string that is destroyed when the test ends.
    program_class = "Settings";

    std::string huge_name(3000, 'r'), huge_class(3000, 'R');
    testing::internal::CaptureStderr();
    EXPECT_EQ(resource_string(dpy_, huge_name.c_str(), "Fiver"), nullptr);
    // The value "5" is no boolean and would draw a message if it were found, so the silence
    // checked below shows that the lookup was refused.
    EXPECT_EQ(resource_bool(dpy_, "fiver", huge_class.c_str()), 0);
    EXPECT_EQ(resource_int(dpy_, huge_name.c_str(), huge_class.c_str()), 0);
    EXPECT_EQ(resource_float(dpy_, huge_name.c_str(), "Float"), 0.0);
    // A refused path acts like an unset resource, so the class still picks the fallback, white.
    EXPECT_EQ(resource_pixel(dpy_, cmap_, huge_name.c_str(), "Foreground"), 0xfffffful);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A colormap with every cell taken read-write: neither the colour nor the
// fallback can be allocated.
TEST_F(Settings, PixelWhenNothingCanBeAllocated)
{
    XvfbServer server;
    // Eight bits deep with visual class 3, PseudoColor: its colormap has a limited number of cells
    // that a client can use up.
    ASSERT_TRUE(server.start({"-screen", "0", "1024x768x8", "-cc", "3"}));
    static char arg0[] = "settings";
    static char *argv[] = {arg0, nullptr};
    int argc = 1;
    Display *dpy = XtOpenDisplay(app_, server.display().c_str(), "settings", "Settings", nullptr,
                                 0, &argc, argv);
    ASSERT_NE(dpy, nullptr);
    int screen = DefaultScreen(dpy);
    Visual *visual = DefaultVisual(dpy, screen);
    ASSERT_EQ(visual->c_class, PseudoColor);
    // AllocNone leaves all cells free, which the next request needs in order to claim every one of
    // them.
    Colormap full = XCreateColormap(dpy, RootWindow(dpy, screen), visual, AllocNone);
    std::vector<unsigned long> cells(size_t(visual->map_entries));
    // Cells claimed this way are private and writable, so a later request for a shared colour
    // finds neither a match nor a free cell.
    ASSERT_TRUE(XAllocColorCells(dpy, full, False, nullptr, 0, cells.data(),
                                 unsigned(visual->map_entries)));

    // The messages follow the steps: first the colour itself, then its fallback. An unset resource
    // has no colour to try and reports the fallback alone. The pixel returned in the end is 0.
    struct Case {
        const char *name;
        const char *cls;
        const char *message;
    } cases[] = {
        {"fg_red", "Foreground",
         "settings: couldn't allocate color red: using white.\n"
         "settings: couldn't allocate white either!\n"},
        {"bd_bad", "Background",
         "settings: can't parse color no-such-colour: using black.\n"
         "settings: couldn't allocate black either!\n"},
        {"unset", "Background", "settings: couldn't allocate black either!\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        unsigned long pixel = resource_pixel(dpy, full, c.name, c.cls);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pixel, 0ul) << c.name;
        EXPECT_EQ(err, c.message) << c.name;
    }
    // Closed while the server is still in scope, so that the connection does not lose its server
    // first.
    XtCloseDisplay(dpy);
}
