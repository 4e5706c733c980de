// Set-up: a mode's description turned into the harness table's option rows,
// default lines and dispatch slots.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/random.h"
#include "adapter/zorlmode.h"
#include "common/harness.h"
#include "engine/catalogue.h"

// ------------------------------------------------------------ fixtures

static void hook_nothing(ModeContext *) {}

// These four are the targets that the rows of fixture_engine_vars point to.
static char *fixture_engine;
static int fixture_move, fixture_spin, fixture_titles;

// Each resource path carries the mode's own name, and switches are turned off with a plus sign.
// Set-up must rewrite both: ".engine.move" becomes ".move" and "+move" becomes "-no-move".
static XrmOptionDescRec fixture_engine_rows[] = {
    {(char *)"-engine", (char *)".engine.engine", XrmoptionSepArg, (XPointer) "(none)"},
    {(char *)"-move", (char *)".engine.move", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+move", (char *)".engine.move", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-spin", (char *)".engine.spin", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+spin", (char *)".engine.spin", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-titles", (char *)".engine.titles", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+titles", (char *)".engine.titles", XrmoptionNoArg, (XPointer) "False"},
};

static ModeVar fixture_engine_vars[] = {
    {&fixture_engine, "engine", "Engine", "(none)", VAR_STRING},
    {&fixture_move, "move", "Move", "True", VAR_BOOL},
    {&fixture_spin, "spin", "Spin", "True", VAR_BOOL},
    {&fixture_titles, "titles", "Titles", "False", VAR_BOOL},
};

// The counts 7 and 4 are the lengths of the two arrays and must change with them, since neither
// array has an end marker.
static OptionSpec fixture_engine_spec = {7, fixture_engine_rows, 4, fixture_engine_vars, nullptr};

// The defaults are one string with a newline after each line. The blanks before a newline belong
// to the line and must survive the cutting.
static ModeTable fixture_engine_mode = {
    "Engine",
    "*delay:           30000        \n"
    "*showFPS:         False        \n"
    "*suppressRotationAnimation: True\n"
    "*titleFont:      sans-serif 18\n",
    0, COLOR_SCHEME_RANDOM,
    hook_nothing, hook_nothing, nullptr, nullptr, hook_nothing, nullptr,
    &fixture_engine_spec, nullptr, 0, 0, nullptr,
};

struct Row {
    const char *option;
    const char *specifier;
    XrmOptionKind kind;
    const char *value;
};

// The mode's own seven rows come first, in their order, then the row that the "*delay" default
// brings. The other three default lines bring none. The null value of "-delay" is expected because
// its value comes from the next argument.
static const Row engine_rows[] = {
    {"-engine", ".engine", XrmoptionSepArg, "(none)"},
    {"-move", ".move", XrmoptionNoArg, "True"},
    {"-no-move", ".move", XrmoptionNoArg, "False"},
    {"-spin", ".spin", XrmoptionNoArg, "True"},
    {"-no-spin", ".spin", XrmoptionNoArg, "False"},
    {"-titles", ".titles", XrmoptionNoArg, "True"},
    {"-no-titles", ".titles", XrmoptionNoArg, "False"},
    {"-delay", ".delay", XrmoptionSepArg, nullptr},
};

// The order is fixed: two colour lines made from the class name, the mode's default lines, then
// one "*name: default" line for each variable.
static const char *const engine_lines[] = {
    "Engine.background: black",
    "Engine.foreground: white",
    "*delay:           30000        ",
    "*showFPS:         False        ",
    "*suppressRotationAnimation: True",
    "*titleFont:      sans-serif 18",
    "*engine: (none)",
    "*move: True",
    "*spin: True",
    "*titles: False",
};

// Collects rows up to the one with a null option, so the table has to end with such a row. The
// texts are not copied: the result is valid only while the table's strings live.
static std::vector<Row> rows_of(const HarnessTable &t)
{
    std::vector<Row> out;
    for (const XrmOptionDescRec *r = t.option_table; r->option; r++)
        out.push_back({r->option, r->specifier, r->argKind, (const char *)r->value});
    return out;
}

// Copies the default lines up to the null pointer that must end the list.
static std::vector<std::string> lines_of(const HarnessTable &t)
{
    std::vector<std::string> out;
    for (const char **l = t.default_resources; *l; l++)
        out.push_back(*l);
    return out;
}

// Quotes real text so that a null value and the text "null" print and compare differently.
static std::string text_or_null(const char *s)
{
    return s ? std::string("\"") + s + "\"" : "null";
}

static void expect_rows(const HarnessTable &t, const Row *expected, size_t count)
{
    std::vector<Row> got = rows_of(t);
    // A wrong count leaves this helper at once, which keeps the loop from reading past the end of
    // got. It does not end the calling test.
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + expected[i].option);
        EXPECT_STREQ(got[i].option, expected[i].option);
        EXPECT_STREQ(got[i].specifier, expected[i].specifier);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(text_or_null(got[i].value), text_or_null(expected[i].value));
    }
}

// What set-up builds lives for the process, held by the program's static
// table; the tests' tables are on the stack, so their contents are kept here,
// in a list that is never destroyed.
static std::vector<HarnessTable> &setup_results = *new std::vector<HarnessTable>;

// Runs set-up on a fresh table and returns what it printed.
static std::string run_setup(HarnessTable *t, ModeTable *mode)
{
    // Clearing the table first is what lets a test tell fields that set-up filled from those it
    // left alone.
    memset(t, 0, sizeof *t);
    // Warnings begin with this name, as in "adaptertest: duplicate resource", so the expected
    // messages depend on it.
    program_name = "adaptertest";
    testing::internal::CaptureStderr();
    zorlmode_setup(t, mode);
    // Copies the struct with its pointers, so what set-up built stays reachable after the caller's
    // table goes out of scope.
    setup_results.push_back(*t);
    return testing::internal::GetCapturedStderr();
}

// ------------------------------------------------------------ the engine's description

static void check_engine_setup(ModeTable *mode)
{
    HarnessTable t;
    // The description is free of duplicates, so set-up must print nothing.
    std::string err = run_setup(&t, mode);
    EXPECT_EQ(err, "");
    EXPECT_STREQ(t.class_name, "Engine");
    EXPECT_STREQ(program_class, "Engine");
    expect_rows(t, engine_rows, sizeof engine_rows / sizeof engine_rows[0]);
    std::vector<std::string> lines = lines_of(t);
    EXPECT_EQ(lines, std::vector<std::string>(std::begin(engine_lines), std::end(engine_lines)));
    // All five slots must be filled even though several pointers in the fixture's mode are null.
    EXPECT_NE(t.start_window, nullptr);
    EXPECT_NE(t.draw_frame, nullptr);
    EXPECT_NE(t.resize_window, nullptr);
    EXPECT_NE(t.handle_event, nullptr);
    EXPECT_NE(t.free_window, nullptr);
    // Set-up fills only its own fields.
    EXPECT_EQ(t.setup, nullptr);
    EXPECT_EQ(t.meter_draw, nullptr);
    EXPECT_EQ(t.visual_hook, nullptr);
}

TEST(AdapterSetup, EngineDescriptionFixture)
{
    check_engine_setup(&fixture_engine_mode);
}

// Holds the engine's real table to the same expected rows and lines as the fixture, so a change to
// its options or defaults has to be made in engine_rows and engine_lines too.
TEST(AdapterSetup, RealEngineModeTable)
{
    check_engine_setup(&engine_mode_table);
}

// Set-up seeds the generator: from the initial table (both indices 0) to a
// stirred table whose read index runs 24 ahead.
TEST(AdapterSetup, SeedsTheRandomNumbers)
{
    // Tests that ran earlier in this process may have seeded the generator, since every set-up
    // does.
    random_restore_initial();
    uint32_t before[RANDOM_TABLE_SIZE];
    int w0, r0;
    random_state_get(before, &w0, &r0);
    ASSERT_EQ(w0, 0);
    ASSERT_EQ(r0, 0);

    HarnessTable t;
    run_setup(&t, &fixture_engine_mode);
    uint32_t after[RANDOM_TABLE_SIZE];
    int w1, r1;
    random_state_get(after, &w1, &r1);
    // This holds only until the first draw, which may overwrite entry 0 and moves the index.
    EXPECT_EQ(uint32_t(w1), after[0] % RANDOM_TABLE_SIZE);
    EXPECT_EQ(r1, (w1 + 24) % RANDOM_TABLE_SIZE);
    int changed = 0;
    // Each comparison adds 0 or 1. Asking for more than 50 of the 55 entries leaves room for a few
    // that happen to come out unchanged.
    for (int i = 0; i < RANDOM_TABLE_SIZE; i++)
        changed += after[i] != before[i];
    EXPECT_GT(changed, 50);
}

// The rows work with the resource manager's own parser.
TEST(AdapterSetup, RowsParseIntoResources)
{
    HarnessTable t;
    run_setup(&t, &fixture_engine_mode);
    // XrmParseCommand takes a row count, so the end row is counted up to but not included.
    int count = 0;
    while (t.option_table[count].option)
        count++;

    // Writable arrays, because argv holds plain char pointers that string literals may not be
    // bound to.
    char a0[] = "engine", a1[] = "-no-move", a2[] = "-delay", a3[] = "7", a4[] = "-engine",
         a5[] = "vw_beetle", a6[] = "-titles";
    char *argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
    int argc = 7;
    XrmInitialize();
    XrmDatabase db = nullptr;
    // Each recognised option is taken out of argv and argc is lowered to match, so only the
    // program name remains. The name "engine" joined to a row's specifier gives the resource:
    // "-no-move" stores "False" under "engine.move", and "-delay" takes the following "7".
    XrmParseCommand(&db, t.option_table, count, "engine", &argc, argv);
    EXPECT_EQ(argc, 1);

    struct { const char *name, *value; } expected[] = {
        {"engine.move", "False"}, {"engine.delay", "7"},
        {"engine.engine", "vw_beetle"}, {"engine.titles", "True"},
    };
    for (auto &e : expected) {
        char *type = nullptr;
        XrmValue value;
        ASSERT_TRUE(XrmGetResource(db, e.name, e.name, &type, &value)) << e.name;
        // The value points into the database, so it has to be compared before the database is
        // destroyed.
        EXPECT_STREQ((const char *)value.addr, e.value) << e.name;
    }
    XrmDestroyDatabase(db);
}

// ------------------------------------------------------------ small descriptions

struct SmallMode {
    // A description built from the few parts a test varies. The mode keeps a pointer to the spec
    // beside it, so a copied SmallMode would still point at the original's spec. The class name,
    // defaults, rows and variables are borrowed and must outlive the object.
    OptionSpec spec;
    ModeTable mode;
    SmallMode(const char *cls, const char *defaults, XrmOptionDescRec *rows, int nrows,
              ModeVar *vars, int nvars)
        : spec{nrows, rows, nvars, vars, nullptr},
          mode{cls, defaults, 0, 0, hook_nothing, hook_nothing, nullptr, nullptr, nullptr,
               nullptr, &spec, nullptr, 0, 0, nullptr}
    {
    }
};

// A defaults text and the full list of rows it must bring when the mode has none of its own.
struct GenericCase {
    const char *defaults;
    std::vector<Row> rows;
};

TEST(AdapterSetup, GenericOptionsFromDefaults)
{
    // A known resource name in the defaults brings its option: one row taking a value, or an on
    // and off pair for a switch, whether its default is True or False. The option may be named
    // differently from the resource, as "-3d" for "use3d" and "-font" for "textfont". The name
    // must match in case too, so "*Delay" brings nothing.
    const GenericCase cases[] = {
        {"*count: 5\n", {{"-count", ".count", XrmoptionSepArg, nullptr}}},
        {"*cycles: 5\n", {{"-cycles", ".cycles", XrmoptionSepArg, nullptr}}},
        {"*ncolors: 5\n", {{"-ncolors", ".ncolors", XrmoptionSepArg, nullptr}}},
        {"*size: 5\n", {{"-size", ".size", XrmoptionSepArg, nullptr}}},
        {"*textfont: fixed\n", {{"-font", ".font", XrmoptionSepArg, nullptr}}},
        {"*titleFont: fixed\n", {}},
        {"*wireframe: False\n",
         {{"-wireframe", ".wireframe", XrmoptionNoArg, "True"},
          {"-no-wireframe", ".wireframe", XrmoptionNoArg, "False"}}},
        {"*use3d: False\n",
         {{"-3d", ".use3d", XrmoptionNoArg, "True"},
          {"-no-3d", ".use3d", XrmoptionNoArg, "False"}}},
        {"*useSHM: True\n",
         {{"-shm", ".useSHM", XrmoptionNoArg, "True"},
          {"-no-shm", ".useSHM", XrmoptionNoArg, "False"}}},
        {"*Delay: 10\n", {}},
        // Table order, not the order of the text.
        {"*size: 1\n*delay: 2\n*count: 3\n",
         {{"-count", ".count", XrmoptionSepArg, nullptr},
          {"-delay", ".delay", XrmoptionSepArg, nullptr},
          {"-size", ".size", XrmoptionSepArg, nullptr}}},
        {"", {}},
    };
    for (const GenericCase &c : cases) {
        SCOPED_TRACE(c.defaults);
        SmallMode m("Small", c.defaults, nullptr, 0, nullptr, 0);
        HarnessTable t;
        run_setup(&t, &m.mode);
        expect_rows(t, c.rows.data(), c.rows.size());
    }
}

TEST(AdapterSetup, ModeRowsRewritten)
{
    // Only the part of the specifier from its last dot is kept, so ".a.b.wobble" becomes ".wobble"
    // and "small*x.speed" becomes ".speed". A leading plus sign becomes "-no-"; kind and value
    // pass through unchanged.
    XrmOptionDescRec rows[] = {
        {(char *)"+wobble", (char *)".a.b.wobble", XrmoptionNoArg, (XPointer) "False"},
        {(char *)"-speed", (char *)"small*x.speed", XrmoptionSepArg, nullptr},
        {(char *)"-x", (char *)".x", XrmoptionNoArg, (XPointer) "1"},
    };
    SmallMode m("Small", "", rows, 3, nullptr, 0);
    HarnessTable t;
    run_setup(&t, &m.mode);
    const Row expected[] = {
        {"-no-wobble", ".wobble", XrmoptionNoArg, "False"},
        {"-speed", ".speed", XrmoptionSepArg, nullptr},
        {"-x", ".x", XrmoptionNoArg, "1"},
    };
    expect_rows(t, expected, 3);
}

// A defaults text and the lines it must be cut into, without the colour and variable lines around
// them.
struct DefaultsCase {
    const char *defaults;
    std::vector<std::string> lines;
};

TEST(AdapterSetup, DefaultLinesCutAtNewlines)
{
    // A newline ends a line rather than separating two, so a final newline adds no empty line, and
    // a last line without one still counts. Two newlines in a row do give an empty line, and
    // trailing blanks stay.
    const DefaultsCase cases[] = {
        {"*a: 1\n*b: 2", {"*a: 1", "*b: 2"}},
        {"*a: 1\n*b: 2\n", {"*a: 1", "*b: 2"}},
        {"*a: 1  \n", {"*a: 1  "}},
        {"", {}},
        {"*a: 1\n\n*b: 2\n", {"*a: 1", "", "*b: 2"}},
    };
    for (const DefaultsCase &c : cases) {
        SCOPED_TRACE(c.defaults);
        static int var;
        ModeVar vars[] = {{&var, "level", "Level", "3", VAR_INT}};
        SmallMode m("Tiny", c.defaults, nullptr, 0, vars, 1);
        HarnessTable t;
        EXPECT_EQ(run_setup(&t, &m.mode), "");
        // The cut lines must stand between the two colour lines and the line of the variable.
        std::vector<std::string> expected = {"Tiny.background: black", "Tiny.foreground: white"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("*level: 3");
        EXPECT_EQ(lines_of(t), expected);
    }
}

// A defaults text, the variables added to it, and the exact warnings expected on stderr.
struct DuplicateCase {
    const char *defaults;
    std::vector<ModeVar> vars;
    std::string message;
};

static int dup_var;

TEST(AdapterSetup, DuplicateResourcesWarned)
{
    const std::string tail = "\": set in both DEFAULTS and vars[]\n";
    // Names are compared by their last part and without regard to case: "*x*size" clashes with
    // "a.size", and "Small.count" with "COUNT". The warning spells the name as the earlier line
    // has it. The colour lines take part, hence the clash on "background", and so do two variables
    // with each other. Two "delay" lines and one variable give two warnings, not three. "speedy"
    // does not clash with "speed", since whole names are compared.
    const DuplicateCase cases[] = {
        {"*Delay: 10\n", {{&dup_var, "delay", "Usecs", "5", VAR_INT}},
         "adaptertest: duplicate resource \"Delay" + tail},
        {"", {{&dup_var, "background", "Background", "red", VAR_STRING}},
         "adaptertest: duplicate resource \"background" + tail},
        {"Small.count: 3\n", {{&dup_var, "COUNT", "Count", "5", VAR_INT}},
         "adaptertest: duplicate resource \"count" + tail},
        {"*x*size: 3\n", {{&dup_var, "a.size", "Size", "5", VAR_INT}},
         "adaptertest: duplicate resource \"size" + tail},
        {"", {{&dup_var, "speed", "Speed", "1", VAR_INT}, {&dup_var, "Speed", "Speed", "2", VAR_INT}},
         "adaptertest: duplicate resource \"speed" + tail},
        {"*delay: 1\n*delay: 2\n", {{&dup_var, "delay", "Usecs", "5", VAR_INT}},
         "adaptertest: duplicate resource \"delay" + tail + "adaptertest: duplicate resource \"delay" + tail},
        {"*speedy: 1\n", {{&dup_var, "speed", "Speed", "1", VAR_INT}}, ""},
    };
    for (const DuplicateCase &c : cases) {
        SCOPED_TRACE(c.defaults);
        // The cases are const while SmallMode takes writable variables, so each run gets its own
        // copy.
        std::vector<ModeVar> vars = c.vars;
        SmallMode m("Small", c.defaults, nullptr, 0, vars.data(), int(vars.size()));
        HarnessTable t;
        EXPECT_EQ(run_setup(&t, &m.mode), c.message);
        // A warning only: every line stays.
        std::vector<std::string> lines = lines_of(t);
        // The variable's line keeps its full name as given, for example "*a.size: 5", though only
        // the last part counted in the comparison.
        EXPECT_EQ(lines.back(), std::string("*") + vars.back().resource_name + ": " +
                                    vars.back().default_text);
    }
}

// The two lookups treat case differently: the search for known options needs the exact "delay",
// while the duplicate check ignores case.
TEST(AdapterSetup, CapitalDelayGivesNoOptionButIsADuplicate)
{
    ModeVar vars[] = {{&dup_var, "delay", "Usecs", "5", VAR_INT}};
    SmallMode m("Small", "*Delay: 10\n", nullptr, 0, vars, 1);
    HarnessTable t;
    std::string err = run_setup(&t, &m.mode);
    EXPECT_NE(err.find("duplicate resource \"Delay\""), std::string::npos);
    EXPECT_TRUE(rows_of(t).empty());
}

TEST(AdapterSetup, LongestClassFitsItsColourLines)
{
    // 31 characters is the upper limit for a class name; with 32 set-up aborts, as the malformed
    // cases show.
    std::string cls(31, 'C');
    SmallMode m(cls.c_str(), "", nullptr, 0, nullptr, 0);
    HarnessTable t;
    run_setup(&t, &m.mode);
    std::vector<std::string> lines = lines_of(t);
    // Must stop the test on a wrong count, because the two lines are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], cls + ".background: black");
    EXPECT_EQ(lines[1], cls + ".foreground: white");
}

TEST(AdapterSetup, LongestDefaultTextAccepted)
{
    // 1000 characters is the longest default accepted, and 1001 aborts. The variable only borrows
    // the text, so the string has to stay alive through set-up.
    std::string text(1000, 'v');
    ModeVar vars[] = {{&dup_var, "big", "Big", text.c_str(), VAR_STRING}};
    SmallMode m("Small", "", nullptr, 0, vars, 1);
    HarnessTable t;
    run_setup(&t, &m.mode);
    EXPECT_EQ(lines_of(t).back(), "*big: " + text);
}

// ------------------------------------------------------------ malformed descriptions

using AdapterSetupDeathTest = testing::Test;

TEST(AdapterSetupDeathTest, MalformedDescriptionsAbort)
{
    static std::string long_text(1001, 'v');
    static std::string long_class(32, 'C');
    // Set-up keeps a specifier from its last dot on, and this one has no dot to start from.
    static XrmOptionDescRec undotted[] = {
        {(char *)"-x", (char *)"x", XrmoptionNoArg, (XPointer) "1"},
    };
    // A variable must have a default with some text: a null pointer and an empty string are both
    // refused.
    static ModeVar null_default[] = {{&dup_var, "a", "A", nullptr, VAR_INT}};
    static ModeVar empty_default[] = {{&dup_var, "a", "A", "", VAR_INT}};
    static ModeVar long_default[] = {{&dup_var, "a", "A", long_text.c_str(), VAR_STRING}};

    // EXPECT_EXIT runs each call in a child process, so the abort ends only the child and this
    // table is still all zero for the next case.
    HarnessTable t;
    memset(&t, 0, sizeof t);
    {
        SmallMode m("Small", "", undotted, 1, nullptr, 0);
        EXPECT_EXIT(zorlmode_setup(&t, &m.mode), testing::KilledBySignal(SIGABRT), "");
    }
    {
        SmallMode m("Small", "", nullptr, 0, null_default, 1);
        EXPECT_EXIT(zorlmode_setup(&t, &m.mode), testing::KilledBySignal(SIGABRT), "");
    }
    {
        SmallMode m("Small", "", nullptr, 0, empty_default, 1);
        EXPECT_EXIT(zorlmode_setup(&t, &m.mode), testing::KilledBySignal(SIGABRT), "");
    }
    {
        SmallMode m("Small", "", nullptr, 0, long_default, 1);
        EXPECT_EXIT(zorlmode_setup(&t, &m.mode), testing::KilledBySignal(SIGABRT), "");
    }
    {
        SmallMode m(long_class.c_str(), "", nullptr, 0, nullptr, 0);
        EXPECT_EXIT(zorlmode_setup(&t, &m.mode), testing::KilledBySignal(SIGABRT), "");
    }
    EXPECT_EXIT(zorlmode_setup(&t, nullptr), testing::KilledBySignal(SIGABRT), "");
}
