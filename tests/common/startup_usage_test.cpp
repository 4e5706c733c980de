// Start-up pieces that take plain values: the usage text and its wrapping,
// the title text, merging of option rows and default lines, the two-dash
// forms, the "=" forms and the cut program name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/command_line.h"
#include "common/harness.h"
#include "common/startup.h"
#include "support/engine_catalogue_child.h"

// This program drives no mode; start-up is not run here.
HarnessTable harness_table = {};

// The X toolkit's option record has plain char pointers for the name and the resource, and an
// XPointer for the value, so the constness of the literals is cast away here. Nothing is copied: a
// row built from a std::string, as in CounterBoundaries, is good only while that string lives, and
// the texts must not be written through.
#define ROW(option, specifier, kind, value) \
    { (char *)(option), (char *)(specifier), kind, (XPointer)(value) }

// The engine mode's rows as the mode adapter hands them over.
static XrmOptionDescRec engine_rows[] = {
    ROW("-engine", ".engine", XrmoptionSepArg, "(none)"),
    ROW("-move", ".move", XrmoptionNoArg, "True"),
    ROW("-no-move", ".move", XrmoptionNoArg, "False"),
    ROW("-spin", ".spin", XrmoptionNoArg, "True"),
    ROW("-no-spin", ".spin", XrmoptionNoArg, "False"),
    ROW("-titles", ".titles", XrmoptionNoArg, "True"),
    ROW("-no-titles", ".titles", XrmoptionNoArg, "False"),
    ROW("-delay", ".delay", XrmoptionSepArg, nullptr),
    ROW(nullptr, nullptr, XrmoptionNoArg, nullptr),
};

// Expected listing for the merged rows, in merge order. An option is shown with one dash more than
// its row has, a row that takes a separate value gets " <arg>", and rows are joined by ", " with a
// full stop after the last. The break comes after the separator, which is why wrapped lines end in
// a space.
static const char *const engine_option_lines =
    "Options include: --root, --window, --mono, --install, --noinstall, \n"
    "\t\t --visual <arg>, --window-id <arg>, --fps, --no-fps, --pair, \n"
    "\t\t --span, --no-span, --fullscreen, --layer <arg>, --output <arg>, \n"
    "\t\t --list, --version, --dismiss, --on-battery <arg>, \n"
    "\t\t --on-power-saver <arg>, --engine <arg>, --move, --no-move, \n"
    "\t\t --spin, --no-spin, --titles, --no-titles, --delay <arg>.\n";

static const char *const address_lines = "\n\t" VELLUMBRA_WEB_ADDRESS "\n\n";

// Gives the screen column reached after a line that starts at column 0, with tab stops at
// multiples of 8: a tab at column 0 goes to 8, one at 8 goes to 16, one at 13 also to 16. Other
// bytes count as one column, so it holds for ASCII text.
static int columns_with_tabs(const std::string &line)
{
    int column = 0;
    for (char c : line)
        column = (c == '\t') ? (column / 8 + 1) * 8 : column + 1;
    return column;
}

// Cuts the text at newlines and drops them. Empty lines in the middle are kept, but a final
// newline opens no extra line: "a\n\nb\n" gives "a", "", "b".
static std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // Reached with text left over only when the last line has no newline of its own.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

TEST(StartupUsage, HarnessRowsThenEngineRowsWrapIntoSixLines)
{
    XrmOptionDescRec *rows = nullptr;
    int count = options_merge(harness_options, engine_rows, &rows);
    // 20 harness rows and the 8 of engine_rows. The null row that ends a list is not counted.
    ASSERT_EQ(count, 28);

    struct Case {
        const char *arg1;
        const char *unrecognised;   // expected line, or null
    } cases[] = {
        {"-help", nullptr},
        {"--help", nullptr},
        {"-frobnicate", "Unrecognised option: -frobnicate\n"},
        {"-help-me", "Unrecognised option: -help-me\n"},
        {"-", "Unrecognised option: -\n"},
    };
    // Both spellings of help leave out the complaint, since they were asked for. The match is on
    // the whole word: "-help-me" and a lone "-" are reported. The complaint stands between the
    // address lines and the option list and repeats the argument as it was passed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg1);
        std::string expected = std::string("Engine: from the Vellumbra 4.12 distribution (14-Nov-2026)") +
                               "\n" + address_lines + (c.unrecognised ? c.unrecognised : "") +
                               engine_option_lines;
        EXPECT_EQ(usage_text("Engine: from the Vellumbra 4.12 distribution (14-Nov-2026)", rows,
                             count, c.arg1),
                  expected);
    }

    // The counter, not the real column, decides (CounterBoundaries): here
    // the third line ends at 81 columns.
    std::vector<std::string> lines = split_lines(engine_option_lines);
    ASSERT_EQ(lines.size(), 6u);
    // The counter reaches just 77 on this line: 18, then 7 for -span, 10 for -no-span, 13 for
    // -fullscreen, 14 for -layer and 15 for -output. The real column is 81 because the five added
    // dashes are not counted, while the two tabs and the space before the first option take 17
    // columns, not 18.
    EXPECT_EQ(columns_with_tabs(lines[2]), 81);
    free(rows);
}

TEST(StartupUsage, HarnessRowsAloneEndAfterThePowerOptions)
{
    XrmOptionDescRec *rows = nullptr;
    // A null second list means no mode rows, so the harness rows stand alone and the full stop
    // moves to -on-power-saver, now the last row.
    int count = options_merge(harness_options, nullptr, &rows);
    ASSERT_EQ(count, 20);
    EXPECT_EQ(usage_text("T", rows, count, "-x"),
              std::string("T\n") + address_lines + "Unrecognised option: -x\n" +
                  "Options include: --root, --window, --mono, --install, --noinstall, \n"
                  "\t\t --visual <arg>, --window-id <arg>, --fps, --no-fps, --pair, \n"
                  "\t\t --span, --no-span, --fullscreen, --layer <arg>, --output <arg>, \n"
                  "\t\t --list, --version, --dismiss, --on-battery <arg>, \n"
                  "\t\t --on-power-saver <arg>.\n");
    free(rows);
}

// The counter starts at 18 and a break comes only once it exceeds 77.
TEST(StartupUsage, CounterBoundaries)
{
    // A row adds its option's length plus 2 for ", ", or plus 8 when " <arg>" is printed too. The
    // names are built one byte apart, on either side of the limit of 77. These strings are
    // declared before the cases because the rows keep pointers into them.
    std::string o57 = "-" + std::string(56, 'a');   // 18 + 57 + 2 = 77: stays
    std::string o58 = "-" + std::string(57, 'b');   // 18 + 58 + 2 = 78: breaks
    std::string s51 = "-" + std::string(50, 'c');   // 18 + 51 + 8 = 77: stays
    std::string s52 = "-" + std::string(51, 'd');   // 18 + 52 + 8 = 78: breaks

    struct Case {
        std::vector<XrmOptionDescRec> rows;
        std::string list;
    } cases[] = {
        {{ROW(o57.c_str(), ".a", XrmoptionNoArg, "1"), ROW("-x", ".x", XrmoptionNoArg, "1")},
         // After the long row the counter is 77; "-x" makes it 81: break, then 22.
         "-" + o57 + ", \n\t\t --x.\n"},
        {{ROW(o58.c_str(), ".b", XrmoptionNoArg, "1"), ROW("-x", ".x", XrmoptionNoArg, "1")},
         // The first row already breaks; its counter becomes 78, so "-x" breaks too.
         "\n\t\t -" + o58 + ", \n\t\t --x.\n"},
        {{ROW(s51.c_str(), ".c", XrmoptionSepArg, nullptr)}, "-" + s51 + " <arg>.\n"},
        {{ROW(s52.c_str(), ".d", XrmoptionSepArg, nullptr)}, "\n\t\t -" + s52 + " <arg>.\n"},
        // 18 + 12 * 5 = 78: the twelfth "-ab" row breaks, the counter restarts at 23.
        {std::vector<XrmOptionDescRec>(13, ROW("-ab", ".ab", XrmoptionNoArg, "1")),
         "--ab, --ab, --ab, --ab, --ab, --ab, --ab, --ab, --ab, --ab, --ab, \n\t\t --ab, --ab.\n"},
    };
    // A break is put before the row that would pass the limit, even when that is the first row,
    // and the counter then restarts at 18 plus that row's own share. For "-x" that is 18 + 2 + 2 =
    // 22.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        std::string text = usage_text("T", c.rows.data(), int(c.rows.size()), "-help");
        EXPECT_EQ(text, std::string("T\n") + address_lines + "Options include: " + c.list);
    }
}

TEST(StartupTitle, TitleClassAndCuts)
{
    // The tail is built from the same macros as the program's own version and date, so a new
    // release needs no change here. The usage test above passes its title in as plain text
    // instead.
    std::string tail = std::string(": from the Vellumbra ") + VELLUMBRA_VERSION + " distribution (" +
                       VELLUMBRA_RELEASE_DATE + ")";
    std::string sixty(60, 't');
    // A null title and an empty one both leave the class alone, without ": " in front. A title of
    // 60 characters is cut to 50 before the class is added.
    struct Case {
        const char *title;
        const char *cls;
        std::string expected;
    } cases[] = {
        {nullptr, "Engine", "Engine" + tail},
        {"", "Engine", "Engine" + tail},
        {"Dashboard", "Engine", "Dashboard: Engine" + tail},
        {sixty.c_str(), "Engine", std::string(50, 't') + ": Engine" + tail},
    };
    for (const Case &c : cases) {
        // Fills the shared buffer with a visible character first, so that a missing terminator or
        // text left by the case before would show up in the comparison.
        memset(title_text, 'z', sizeof title_text);
        title_text_build(c.title, c.cls);
        EXPECT_EQ(std::string(title_text), c.expected);
    }
}

// The class is what gives way to a full buffer, between characters: the
// title and the rest stay whole.
TEST(StartupTitle, OverlongClassIsCutToTheBuffer)
{
    std::string tail = std::string(": from the Vellumbra ") + VELLUMBRA_VERSION + " distribution (" +
                       VELLUMBRA_RELEASE_DATE + ")";
    // Bytes left for the class when there is no title: the buffer, less its terminator and the
    // fixed tail. Working it out from sizeof keeps the test right if the buffer or the version
    // text changes length.
    size_t room = sizeof title_text - 1 - tail.size();
    std::string cls(600, 'C');
    title_text_build("", cls.c_str());
    EXPECT_EQ(strlen(title_text), sizeof title_text - 1);
    EXPECT_EQ(std::string(title_text), std::string(room, 'C') + tail);

    title_text_build("Some title", std::string(400, 'K').c_str());
    // "Some title: " takes 12 bytes, ten for the title and two for the separator, and they come
    // out of the class's share.
    EXPECT_EQ(std::string(title_text), "Some title: " + std::string(room - 12, 'K') + tail);

    // A class of two-byte characters is cut before the one that would not fit.
    std::string wide;
    // Builds 300 characters of two bytes each, so that the cut can fall inside a character.
    for (int i = 0; i < 300; i++)
        wide += "\xc3\xa9";
    title_text_build("", wide.c_str());
    // Rounds the room down to an even number, which is whole characters: a room of 201 would keep
    // 200 bytes, or 100 characters, and leave one byte of the buffer unused.
    EXPECT_EQ(std::string(title_text), wide.substr(0, room / 2 * 2) + tail);
}

TEST(StartupMerge, OptionRowsHarnessFirstThenModeWithTerminator)
{
    XrmOptionDescRec *rows = nullptr;
    int count = options_merge(harness_options, engine_rows, &rows);
    ASSERT_EQ(count, 28);
    const char *expected[] = {"-root", "-window", "-mono", "-install", "-noinstall",
                              "-visual", "-window-id", "-fps", "-no-fps", "-pair",
                              "-span", "-no-span", "-fullscreen", "-layer", "-output", "-list",
                              "-version", "-dismiss", "-on-battery", "-on-power-saver",
                              "-engine", "-move", "-no-move", "-spin", "-no-spin", "-titles",
                              "-no-titles", "-delay"};
    // Order matters beyond this test, since the usage text lists rows as they stand in the array.
    // A row added to the harness shifts the numbers used in the checks below.
    for (int i = 0; i < count; i++)
        EXPECT_STREQ(rows[i].option, expected[i]) << i;
    // options_merge is given no lengths, so a list has to mark its own end. forms_parse hands a
    // merged array back in as a list and depends on this null row, which lies one past the count.
    EXPECT_EQ(rows[count].option, nullptr);
    // Spot checks that whole rows were carried over, not just names. The resource can differ from
    // the option: -visual sets visualID. Rows 10 and 11, -span and -no-span, differ in the value
    // they store.
    EXPECT_STREQ(rows[5].specifier, ".visualID");
    EXPECT_EQ(rows[5].argKind, XrmoptionSepArg);
    EXPECT_STREQ(rows[9].value, "True");
    EXPECT_STREQ(rows[10].value, "True");
    EXPECT_STREQ(rows[11].value, "False");
    EXPECT_STREQ(rows[12].specifier, ".fullscreen");
    EXPECT_STREQ(rows[12].value, "True");
    EXPECT_EQ(rows[13].argKind, XrmoptionSepArg);
    EXPECT_STREQ(rows[14].specifier, ".output");
    EXPECT_STREQ(rows[15].specifier, ".list");
    EXPECT_STREQ(rows[16].specifier, ".version");
    EXPECT_STREQ(rows[17].specifier, ".dismiss");
    EXPECT_STREQ(rows[17].value, "True");
    EXPECT_STREQ(rows[18].specifier, ".onBattery");
    EXPECT_EQ(rows[18].argKind, XrmoptionSepArg);
    EXPECT_STREQ(rows[19].specifier, ".onPowerSaver");
    EXPECT_EQ(rows[19].argKind, XrmoptionSepArg);
    EXPECT_STREQ(rows[20].value, "(none)");
    free(rows);

    // A mode list holding nothing but its end row gives the same 20 rows as passing null.
    XrmOptionDescRec empty[] = {ROW(nullptr, nullptr, XrmoptionNoArg, nullptr)};
    EXPECT_EQ(options_merge(harness_options, empty, &rows), 20);
    EXPECT_EQ(rows[20].option, nullptr);
    free(rows);
}

TEST(StartupMerge, DefaultLinesGetTheClassBeforeADot)
{
    // One line of each kind: a leading dot gets the class put before it, while a loose "*" line, a
    // line that already names the class and an empty line pass through unchanged. The null ends
    // the list.
    const char *mode_lines[] = {".delay: 10", "*delay: 10", "Engine.count: 3", "", nullptr};
    char **lines = defaults_merge(harness_defaults, mode_lines, "Engine");
    ASSERT_NE(lines, nullptr);
    const char *expected[] = {
        "Engine.root:\t\tfalse",
        "*geometry:\t\t1280x720",
        "*mono:\t\tfalse",
        "*installColormap:\tfalse",
        "*doFPS:\t\tfalse",
        "*multiSample:\tfalse",
        "*visualID:\t\tdefault",
        "*windowID:\t\t",
        "*desktopGrabber:\tvellumbra-getimage %s",
        "*span:\t\tfalse",
        "*onBattery:\t\tslow",
        "*onPowerSaver:\tslow",
        "Engine.delay: 10",
        "*delay: 10",
        "Engine.count: 3",
        "",
    };
    // The merged list carries no count, so its length is found from the closing null. It must be
    // 16, 12 harness lines and 4 from the mode, before the loop below may index both arrays
    // together.
    size_t n = 0;
    while (lines[n])
        n++;
    ASSERT_EQ(n, sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < n; i++)
        EXPECT_STREQ(lines[i], expected[i]) << i;
    // Fresh copies, not the mode's own texts.
    EXPECT_NE(lines[13], mode_lines[1]);
    defaults_free(lines);

    // With no mode lines the result is the harness defaults alone, and the closing null sits right
    // after them. The other class name shows that the dotted line follows the argument.
    lines = defaults_merge(harness_defaults, nullptr, "Other");
    EXPECT_STREQ(lines[0], "Other.root:\t\tfalse");
    EXPECT_EQ(lines[HARNESS_DEFAULT_COUNT], nullptr);
    defaults_free(lines);
}

TEST(StartupArgs, TwoDashesBecomeOne)
{
    // Exactly one dash goes, and only from a leading pair: "---x" becomes "--x" and "--" becomes
    // "-", while a single dash, a trailing pair and an empty string stay as they are.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"--pair", "-pair"}, {"-pair", "-pair"},   {"--help", "-help"}, {"--", "-"},
        {"---x", "--x"},     {"-", "-"},           {"x--", "x--"},      {"", ""},
        {"--frobnicate", "-frobnicate"},
    };
    std::vector<char *> argv;
    std::string name = "--prog";
    argv.push_back(name.data());
    // The storage is filled completely before pointers are taken from it in a second loop. Growing
    // the vector can move its strings, and pointers taken along the way would then dangle.
    std::vector<std::string> storage;
    for (const Case &c : cases)
        storage.push_back(c.in);
    for (std::string &s : storage)
        argv.push_back(s.data());
    args_strip_double_dash(int(argv.size()), argv.data());
    EXPECT_STREQ(argv[0], "--prog");   // the program itself is not an option
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_STREQ(argv[i + 1], cases[i].out) << cases[i].in;
}

TEST(StartupName, CutToOneHundred)
{
    // The limit is in bytes, without the terminator: 100 stays whole and 101 loses one. An empty
    // name is accepted and gives an empty result.
    struct Case {
        size_t length, expected;
    } cases[] = {{0, 0}, {99, 99}, {100, 100}, {101, 100}, {150, 100}, {5000, 100}};
    for (const Case &c : cases) {
        std::string name(c.length, 'n');
        program_name_set(name.c_str());
        EXPECT_EQ(std::string(program_name), name.substr(0, c.expected)) << c.length;
    }
}

// A name in UTF-8 is cut before the character that would not fit in the
// hundred bytes, never inside it; a byte that starts no character is one.
TEST(StartupName, CutBetweenCharacters)
{
    // Characters of two, three and four bytes, written as bytes so that the test does not depend
    // on the encoding of the source.
    const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac", car = "\xf0\x9f\x9a\x97";
    auto times = [](const std::string &text, int n) {
        std::string out;
        for (int i = 0; i < n; i++)
            out += text;
        return out;
    };
    // 97 + 4 = 101 drops the last character, while 96 + 4 = 100 keeps it. Of 40 three-byte
    // characters 33 remain, 99 bytes, as a 34th would end at 102. The byte 0xff counts as a
    // character of one byte, so one of the two still fits after 99.
    const struct {
        std::string name, kept;
    } cases[] = {
        {std::string(99, 'n') + e_acute, std::string(99, 'n')},
        {std::string(98, 'n') + euro, std::string(98, 'n')},
        {std::string(97, 'n') + car, std::string(97, 'n')},
        {std::string(96, 'n') + car, std::string(96, 'n') + car},
        {times(e_acute, 80), times(e_acute, 50)},
        {times(car, 33), times(car, 25)},
        {times(euro, 40), times(euro, 33)},
        {std::string(99, 'n') + "\xff\xff", std::string(99, 'n') + "\xff"},
    };
    for (const auto &c : cases) {
        program_name_set(c.name.c_str());
        EXPECT_EQ(std::string(program_name), c.kept) << c.name;
    }
}

// The row the toolkit would take an argument for: the one of that name,
// else the only one it begins; the toolkit's rows come first.
TEST(CommandLine, RowForAnArgument)
{
    XrmOptionDescRec rows[] = {
        ROW("-engine", ".engine", XrmoptionSepArg, nullptr),
        ROW("-enable", ".enable", XrmoptionNoArg, "on"),
        ROW("-list", ".list", XrmoptionNoArg, "True"),
        ROW("-fps", ".doFPS", XrmoptionNoArg, "True"),
        ROW("-fpsx", ".fpsx", XrmoptionNoArg, "True"),
    };
    // "-fps" is found although "-fpsx" begins with it too, but "-fp" fits both and finds nothing.
    // "-b" begins several toolkit options. "-enginex" is longer than the name it resembles, and
    // only an argument that is a beginning of a name may stand for it.
    struct Case {
        const char *arg;
        const char *option;   // null for none
    } const cases[] = {
        {"-engine", "-engine"}, {"-eng", "-engine"}, {"-en", nullptr},   // -engine, -enable
        {"-e", nullptr},        {"-li", "-list"},    {"-fps", "-fps"},   // exact beats prefix
        {"-fp", nullptr},       {"-xrm", "-xrm"},    {"-geom", "-geometry"},
        {"-b", nullptr},        {"", nullptr},       {"-enginex", nullptr},
        {"+rv", "+rv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        // The 5 is the length of rows, which has no end row here.
        int row = command_line_row(c.arg, rows, 5);
        if (!c.option) {
            EXPECT_EQ(row, -1);
            continue;
        }
        ASSERT_GE(row, 0);
        // The result is one number over both tables: below TOOLKIT_OPTION_COUNT it indexes
        // toolkit_options, and from there on it indexes the program's rows after subtracting that
        // count.
        const XrmOptionDescRec &found = row < TOOLKIT_OPTION_COUNT
                                            ? toolkit_options[row]
                                            : rows[row - TOOLKIT_OPTION_COUNT];
        EXPECT_STREQ(found.option, c.option);
    }
    EXPECT_EQ(command_line_row(nullptr, rows, 5), -1);
    // A separate value and a resource line, as for -xrm, are both taken from the next argument.
    // The other two kinds need nothing after them: the value is fixed in the row or is the
    // option's own text.
    EXPECT_TRUE(option_kind_takes_value(XrmoptionSepArg));
    EXPECT_TRUE(option_kind_takes_value(XrmoptionResArg));
    EXPECT_FALSE(option_kind_takes_value(XrmoptionNoArg));
    EXPECT_FALSE(option_kind_takes_value(XrmoptionIsArg));
}

// What the command line set that the running platform does not use; the
// user's resource files never reach this database, and a flag counts only
// when true, a text only when not blank.
TEST(CommandLine, OtherPlatformNotes)
{
    const std::string wayland_only = "' on X11: it works on Wayland only.\n";
    const std::string x11_only = "' on Wayland: it works on X11 only.\n";
    // The notes name the option, not the resource: windowID is reported as -window-id. Their order
    // does not follow the lines: in the snapshot case layer is set first, yet -root is reported
    // first. A snapshot uses neither platform's options, so both kinds are noted, while snapshotAt
    // is in use and is not. Lines set for another program name do not count.
    struct Case {
        std::vector<const char *> lines;
        int running;
        std::vector<std::string> notes;
    } const cases[] = {
        {{"engine.layer: top"}, COMMAND_LINE_X11, {"ignoring `-layer" + wayland_only}},
        {{"engine.layer: top"}, COMMAND_LINE_WAYLAND, {}},
        {{"engine.output: \t"}, COMMAND_LINE_X11, {}},
        {{"*output: DP-1", "*root: true"}, COMMAND_LINE_X11, {"ignoring `-output" + wayland_only}},
        {{"engine.root: True", "engine.pair: on", "engine.span: off"},
         COMMAND_LINE_WAYLAND,
         {"ignoring `-root" + x11_only, "ignoring `-pair" + x11_only}},
        {{"engine.root: False", "engine.installColormap: no"}, COMMAND_LINE_WAYLAND, {}},
        {{"engine.windowID: 0x400001", "engine.visualID: best", "engine.display: :1"},
         COMMAND_LINE_WAYLAND,
         {"ignoring `-window-id" + x11_only, "ignoring `-visual" + x11_only,
          "ignoring `-display" + x11_only}},
        {{"other.layer: top"}, COMMAND_LINE_X11, {}},
        {{}, COMMAND_LINE_X11, {}},
        {{"engine.layer: top", "engine.root: true", "engine.snapshotAt: 2"},
         COMMAND_LINE_SNAPSHOT,
         {"ignoring `-root' in a snapshot: it works on X11 only.\n",
          "ignoring `-layer' in a snapshot: it works on Wayland only.\n"}},
        {{"engine.snapshotFrame: 5", "engine.snapshotAt: 1"},
         COMMAND_LINE_X11,
         {"ignoring `-snapshot-frame' on X11: it works with -snapshot only.\n",
          "ignoring `-snapshot-at' on X11: it works with -snapshot only.\n"}},
        {{"engine.snapshotAt: 1"},
         COMMAND_LINE_WAYLAND,
         {"ignoring `-snapshot-at' on Wayland: it works with -snapshot only.\n"}},
        {{"engine.snapshotFrame:  "}, COMMAND_LINE_X11, {}},
    };
    // The resource manager must be initialised before its other calls are used.
    XrmInitialize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "" : c.lines[0]);
        // Starts as null, and the first line put in creates the database. The case without lines
        // therefore passes null on, and that must give no notes.
        XrmDatabase db = nullptr;
        for (const char *line : c.lines)
            XrmPutLineResource(&db, line);
        EXPECT_EQ(other_platform_notes(db, "engine", "Engine", c.running), c.notes);
        if (db)
            XrmDestroyDatabase(db);
    }
}

// The forms a user types, as start-up hands them to the option parser: what
// the parse then sets, and what it leaves for the usage text.
struct FormsSeen {
    // A negative status means start-up goes on to the option parse. Zero or more is the exit
    // status to end with.
    int status = -1;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> left;
};

// Takes the arguments without the program name and runs the steps in order: strip the double
// dashes, rewrite the "=" forms, then let the toolkit's parser fill a database. The list is taken
// by value because argv needs writable strings that live through the whole call. The keys end with
// a null.
static FormsSeen forms_parse(std::vector<std::string> args, const char *const *keys)
{
    args.insert(args.begin(), "engine");
    // Pointers are collected only after the program name was inserted, since the insertion moves
    // the strings.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Copies the pointers before the dashes are stripped, so that an error can quote "--root=1" as
    // typed. Both arrays share the same strings, so this holds only while stripping changes the
    // pointers and not the characters.
    std::vector<char *> typed(argv);
    int argc = int(args.size());
    XrmOptionDescRec *program = nullptr;
    int program_count = options_merge(harness_options, engine_rows, &program);
    args_strip_double_dash(argc, argv.data());
    std::vector<char *> forms;
    FormsSeen seen;
    seen.status =
        command_line_forms(argc, argv.data(), typed.data(), program, program_count, &forms);
    if (seen.status < 0) {
        XrmOptionDescRec *all = nullptr;
        // Toolkit rows go first, the same order in which command_line_row numbers them.
        int all_count = options_merge(toolkit_options, program, &all);
        // The last entry of forms is left out of the count, like the null that closes argv.
        int count = int(forms.size()) - 1;
        XrmDatabase db = nullptr;
        // The parser takes out the arguments it recognises, closes the gaps and lowers count. What
        // remains after the program name in entry 0 is what the usage text would complain about.
        XrmParseCommand(&db, all, all_count, "engine", &count, forms.data());
        // Values are collected in the order of keys, not of the command line, and keys without a
        // value are skipped. Expected lists must follow that order. The text is copied because
        // value.addr points into the database destroyed below.
        for (int i = 0; keys[i]; i++) {
            std::string name = std::string("engine.") + keys[i];
            char *type = nullptr;
            XrmValue value;
            if (db && XrmGetResource(db, name.c_str(), name.c_str(), &type, &value))
                seen.values.emplace_back(keys[i], std::string(value.addr));
        }
        for (int i = 1; i < count; i++)
            seen.left.push_back(forms[size_t(i)]);
        if (db)
            XrmDestroyDatabase(db);
        free(all);
    }
    free(program);
    return seen;
}

TEST(CommandLineForms, ArgvFormsToOptionsSeen)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    static const char *const keys[] = {"engine", "delay",    "titles", "title", "geometry",
                                       "count",  "windowID", "root",   nullptr};
    // "-d=x" could be -delay, -dismiss or -display, so it is left whole, "=" included. "+rv=1" is
    // left as well, though "+rv" alone finds a row, and is not reported as "--root=1" is. After
    // "--title" the next argument loses a dash but is not split at its "=".
    struct Case {
        std::vector<std::string> args;
        Values values;
        std::vector<std::string> left;
    } const cases[] = {
        // Today's forms and the new ones set the same.
        {{"-engine", "bmw_m3"}, {{"engine", "bmw_m3"}}, {}},
        {{"--engine", "bmw_m3"}, {{"engine", "bmw_m3"}}, {}},
        {{"-engine=bmw_m3"}, {{"engine", "bmw_m3"}}, {}},
        {{"--engine=bmw_m3"}, {{"engine", "bmw_m3"}}, {}},
        {{"--eng=porsche"}, {{"engine", "porsche"}}, {}},
        {{"--delay=25", "--titles"}, {{"delay", "25"}, {"titles", "True"}}, {}},
        {{"--title=An engine"}, {{"title", "An engine"}}, {}},
        {{"-geometry=640x480+10+10"}, {{"geometry", "640x480+10+10"}}, {}},
        {{"--xrm=*count: 3"}, {{"count", "3"}}, {}},
        {{"--window-id=0x400001", "-root"}, {{"windowID", "0x400001"}, {"root", "True"}}, {}},
        // The first "=" ends the name; nothing after it is an empty value.
        {{"--engine="}, {{"engine", ""}}, {}},
        {{"--engine==x"}, {{"engine", "=x"}}, {}},
        {{"-engine=a=b"}, {{"engine", "a=b"}}, {}},
        {{"--delay="}, {{"delay", ""}}, {}},
        // Given twice: the last one wins, in any form.
        {{"--engine=vw", "-engine", "bmw"}, {{"engine", "bmw"}}, {}},
        {{"-engine", "vw", "--engine=bmw"}, {{"engine", "bmw"}}, {}},
        {{"--delay=5", "--delay=7"}, {{"delay", "7"}}, {}},
        // An option's value is never read as an option.
        {{"--title", "--root=1"}, {{"title", "-root=1"}}, {}},
        {{"-engine", "-delay=3"}, {{"engine", "-delay=3"}}, {}},
        // Names no option, or several: left for the usage text.
        {{"--=x"}, {}, {"-=x"}},
        {{"-d=x"}, {}, {"-d=x"}},
        {{"--frobnicate=1"}, {}, {"-frobnicate=1"}},
        {{"stray=1"}, {}, {"stray=1"}},
        {{"+rv=1"}, {}, {"+rv=1"}},
    };
    XrmInitialize();
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        FormsSeen seen = forms_parse(c.args, keys);
        EXPECT_EQ(seen.status, -1);
        EXPECT_EQ(seen.values, c.values);
        EXPECT_EQ(seen.left, c.left);
    }
}

// "=" given to an option that takes no value: one line naming the option and
// what was typed, and status 1; the first such argument is the one told.
TEST(CommandLineForms, ValueForAnOptionWithoutOne)
{
    // The message gives the option's full name next to the typed text, so "--no-mo=on" is
    // explained as -no-move. In that case "-list=1" is wrong too, but the first error ends the
    // run. The program name in front follows -name when it is given.
    struct Case {
        std::vector<std::string> args;
        const char *err;
    } const cases[] = {
        {{"--root=1"}, "engine: option -root takes no value: give -root, not --root=1\n"},
        {{"-root="}, "engine: option -root takes no value: give -root, not -root=\n"},
        {{"--no-fps=yes"},
         "engine: option -no-fps takes no value: give -no-fps, not --no-fps=yes\n"},
        {{"-engine=bmw", "--no-mo=on", "-list=1"},
         "engine: option -no-move takes no value: give -no-move, not --no-mo=on\n"},
        {{"--name=other", "-root=1"},
         "other: option -root takes no value: give -root, not -root=1\n"},
    };
    static const char *const keys[] = {nullptr};
    // RESOURCE_NAME can replace the program name in X programs, so a value in the tester's
    // environment could change the start of the message.
    unsetenv("RESOURCE_NAME");
    XrmInitialize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        // A child process lets the error output be captured and the status seen as an exit status.
        // _exit skips the exit handlers the child inherited from the test program. Had the "="
        // been accepted, the status -1 would arrive as 255 and fail the check.
        ChildResult child = run_in_child([&] { _exit(forms_parse(c.args, keys).status); });
        EXPECT_EQ(child.exit_status, 1);
        EXPECT_EQ(child.err, c.err);
    }
}

// An X11 start with no display to open: one line, which names both
// variables when neither session is there.
TEST(StartupDisplay, NoDisplayToOpen)
{
    const std::string neither = "neither DISPLAY nor WAYLAND_DISPLAY is set: run it in an X11 or "
                                "Wayland session (or give -display), or in a private one with "
                                "scripts/run\n";
    // An empty result means there is nothing to complain about: DISPLAY is set, or -display was
    // given and its own value will be used. An empty variable counts as unset. When just the
    // Wayland variable is set, the text names that display and suggests dropping what forced X11.
    struct Case {
        const char *display, *wayland_display;
        int given;
        std::string text;
    } const cases[] = {
        {":0", nullptr, 0, ""},
        {":0", "wayland-0", 0, ""},
        {nullptr, nullptr, 1, ""},
        {"", "", 1, ""},
        {nullptr, nullptr, 0, neither},
        {"", "", 0, neither},
        {nullptr, "wayland-1", 0,
         "DISPLAY is not set for X11: give -display, or leave out -x11 and the X11-only options "
         "to draw on Wayland display wayland-1\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(no_display_text(c.display, c.wayland_display, c.given), c.text)
            << (c.display ? c.display : "(null)");
}
