// The engine catalogue, the choice of an engine, its title, the report of an
// unknown name and the mode's description.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/input.h"
#include "engine/state.h"
#include "support/engine_catalogue_child.h"
#include "common/harness.h"
#include "support/run.h"
#include "support/sanitizer.h"
#include "support/xclient.h"

// Cylinders numbered from 1 in the order they fire over one cycle from crank
// angle 0: cylinder c fires where (angle + offset) is a multiple of 720.
static std::string firing_order(const EngineType &type)
{
    // Each cylinder is listed once, since the angle takes 720 values in a row and one of them
    // completes its offset to a multiple of 720. An offset of 480 fires at angle 240, an offset of
    // 0 at angle 0. Cylinders firing at the same angle would be listed by their number.
    std::string order;
    for (int angle = 0; angle < 720; angle++)
        for (int c = 0; c < type.cylinders; c++)
            if ((angle + type.firing_angle[c]) % 720 == 0)
                order += (order.empty() ? "" : "-") + std::to_string(c + 1);
    return order;
}

// What the tests expect of one engine, written out apart from the engine's own table so that a
// slip in that table shows up as a difference.
struct CatalogueRow {
    const char *name;
    int cylinders;
    // 0 goes with the inline engines, 180 with the flat ones and an angle between with the V ones,
    // which is what the titles below say in words.
    int included_angle;
    // In degrees of crank angle; 720 must be a multiple of it, so 12 gives 60 steps a cycle and 15
    // gives 48.
    int crank_step;
    // In the form firing_order() builds: cylinder numbers from 1, joined by hyphens.
    const char *firing_order;
    const char *title;
};

// In the order of engine_types, as the tests compare the two row by row. Other tests here name
// engines by their place in it, such as 1 for the BMW M3 and 6 for the Porsche 911, so a row put
// in the middle moves those numbers too.
static const CatalogueRow catalogue_rows[] = {
    {"Honda Insight", 3, 0, 12, "1-3-2", "Honda Insight\n3 Cylinder"},
    {"BMW M3", 4, 0, 12, "1-3-4-2", "BMW M3\n4 Cylinder"},
    {"VW Beetle", 4, 180, 12, "1-4-2-3", "VW Beetle\nFlat 4"},
    {"Audi Quattro", 5, 0, 12, "1-2-4-5-3", "Audi Quattro\n5 Cylinder"},
    {"BMW M5", 6, 0, 12, "1-5-3-6-2-4", "BMW M5\n6 Cylinder"},
    {"Subaru XT", 6, 90, 12, "1-6-3-2-5-4", "Subaru XT\nV6"},
    {"Porsche 911", 6, 180, 12, "1-4-5-2-3-6", "Porsche 911\nFlat 6"},
    {"Corvette Z06", 8, 90, 15, "1-8-7-2-6-5-4-3", "Corvette Z06\nV8"},
    {"Dodge Viper", 10, 90, 12, "1-10-9-4-3-6-5-8-7-2", "Dodge Viper\nV10"},
    {"Jaguar XKE", 12, 60, 12, "1-12-9-4-5-8-11-2-3-10-7-6", "Jaguar XKE\nV12"},
};
// The loops below run to ENGINE_TYPE_COUNT and index this table with it; an engine added without
// its row here stops the build instead of being read past the end.
static_assert(sizeof catalogue_rows / sizeof catalogue_rows[0] == ENGINE_TYPE_COUNT);

TEST(EngineCatalogue, RowsGiveTheirFiringOrders)
{
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        const EngineType &type = engine_types[i];
        const CatalogueRow &row = catalogue_rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(type.name, row.name);
        EXPECT_EQ(type.cylinders, row.cylinders);
        EXPECT_EQ(type.included_angle, row.included_angle);
        EXPECT_EQ(type.crank_step, row.crank_step);
        EXPECT_EQ(firing_order(type), row.firing_order);
        // All twelve offsets are looked at, not just those in use. An unused one is 0, which read
        // as a cylinder would fire at angle 0, so users of the table must stop at type.cylinders.
        for (int c = 0; c < 12; c++) {
            if (c < type.cylinders) {
                EXPECT_GE(type.firing_angle[c], 0);
                EXPECT_LT(type.firing_angle[c], 720);
            } else {
                EXPECT_EQ(type.firing_angle[c], 0) << "unused offset " << c;
            }
        }
        // The crank advance resets to 0 at 720, so the step must meet it exactly.
        EXPECT_EQ(720 % type.crank_step, 0);
    }
}

TEST(EngineCatalogue, TitlesNameTheLayout)
{
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        char title[ENGINE_TITLE_SIZE];
        engine_title_format(title, sizeof title, &engine_types[i]);
        EXPECT_STREQ(title, catalogue_rows[i].title);
    }
}

// -list's columns: the form to type, which selects its own row once start-up
// has read it as -engine's value, and the layout in the manual's words.
TEST(EngineCatalogue, ListFormsSelectTheirOwnRowsAndNameTheLayout)
{
    // In table order, as the index into it is also the row expected back.
    struct Case {
        const char *form, *layout;
    } const cases[] = {
        {"honda_insight", "inline 3"}, {"bmw_m3", "inline 4"},    {"vw_beetle", "flat 4"},
        {"audi_quattro", "inline 5"},  {"bmw_m5", "inline 6"},    {"subaru_xt", "V6"},
        {"porsche_911", "flat 6"},     {"corvette_z06", "V8"},    {"dodge_viper", "V10"},
        {"jaguar_xke", "V12"},
    };
    static_assert(sizeof cases / sizeof cases[0] == ENGINE_TYPE_COUNT);
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        SCOPED_TRACE(engine_types[i].name);
        char form[32], layout[16];
        engine_type_form(form, sizeof form, &engine_types[i]);
        EXPECT_STREQ(form, cases[i].form);
        // The form has underscores where the table's name has blanks, so it is looked up after the
        // same normalising a typed name gets: honda_insight becomes "honda insight", which matches
        // row 0 whatever the case.
        engine_name_normalize(form);
        EXPECT_EQ(engine_index_for_name(form), i);
        engine_layout_format(layout, sizeof layout, &engine_types[i]);
        EXPECT_STREQ(layout, cases[i].layout);
    }
    // Cut to the buffer, terminated.
    char small[4];
    engine_type_form(small, sizeof small, &engine_types[0]);
    // Four bytes hold three characters of honda_insight and the terminator.
    EXPECT_STREQ(small, "hon");
}

TEST(EngineCatalogue, TitleIsBoundedByItsBuffer)
{
    char title[8];
    // No zero byte is left in the buffer, so a terminator found afterwards was put there by the
    // call.
    memset(title, 'x', sizeof title);
    int length = engine_title_format(title, sizeof title, &engine_types[0]);
    // The length is that of the whole title, as snprintf counts it, not of what fitted: 13 for the
    // name, 1 for the line break and 10 for "3 Cylinder". A result of the buffer's size or more
    // therefore means the title was cut.
    EXPECT_EQ(length, 24);   // the longest title
    // Seven characters and the terminator fill the eight bytes.
    EXPECT_STREQ(title, "Honda I");
}

TEST(EngineCatalogue, RandomSettings)
{
    // The word counts with its brackets and nothing around it, in any case. Without brackets, or
    // with a blank after them, it is taken as an engine's name.
    struct {
        const char *setting;
        int random;
    } cases[] = {
        {nullptr, 1},  {"", 1},      {"(none)", 1}, {"(NONE)", 1},  {"(None)", 1},
        {"none", 0},   {"(none) ", 0}, {"bmw m3", 0}, {" ", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine_setting_is_random(c.setting), c.random)
            << (c.setting ? c.setting : "(null)");
}

TEST(EngineCatalogue, NamesMatchWholeWithoutRegardToCase)
{
    // The strict lookup: the whole name or -1. "porsche" and "bmw m3 " with its last blank fail
    // here, though engine_index_choose() accepts both in the next test.
    struct {
        const char *setting;
        int index;
    } cases[] = {
        {"bmw_m3", 1},         {"BMW-M3", 1},        {"bmw m3", 1},      {"Honda Insight", 0},
        {"vw-beetle", 2},      {"AUDI_QUATTRO", 3},  {"bmw_m5", 4},      {"subaru xt", 5},
        {"porsche_911", 6},    {"corvette-z06", 7},  {"dodge viper", 8}, {"jaguar_XKE", 9},
        {"porsche", -1},       {"bmw m3 ", -1},      {"bmw__m3", -1},    {"bmwm3", -1},
        {"ferrari_f40", -1},   {"BMW M3 Coupe", -1},
    };
    for (const auto &c : cases) {
        char name[64];
        // Normalising writes into the text it is given, so it gets a copy and not the string
        // literal.
        snprintf(name, sizeof name, "%s", c.setting);
        engine_name_normalize(name);
        EXPECT_EQ(engine_index_for_name(name), c.index) << c.setting;
    }
}

// What a typed name chooses once normalised: the row, or the rows it could
// mean when it chooses none.
TEST(EngineCatalogue, NamesForgiveCasePrefixesAndWords)
{
    // The table below keeps pointers into these two strings, so they have to outlive it.
    static const std::string very_long(5000, 'x');
    static const std::string very_long_prefix = "porsche" + std::string(5000, ' ');
    struct {
        const char *setting;
        // The row chosen, or -1 when the name fits none or more than one; the matches tell those
        // two apart.
        int index;
        std::vector<int> matches;
    } const cases[] = {
        // Whole names, in any case.
        {"bmw_m3", 1, {1}},
        {"JAGUAR-xke", 9, {9}},
        // A prefix of one name only.
        {"porsche", 6, {6}},
        {"PORSCHE_9", 6, {6}},
        {"hon", 0, {0}},
        {"corvette", 7, {7}},
        {"v", 2, {2}},
        // A word of one name only.
        {"911", 6, {6}},
        {"Beetle", 2, {2}},
        {"m5", 4, {4}},
        {"xke", 9, {9}},
        {"z06", 7, {7}},
        // Blanks around the name count for nothing.
        {"bmw m3 ", 1, {1}},
        {"_beetle_", 2, {2}},
        {very_long_prefix.c_str(), 6, {6}},
        // Ambiguous: the rows it could mean, in table order.
        {"bmw", -1, {1, 4}},
        {"BMW_M", -1, {1, 4}},
        {"b", -1, {1, 4}},
        // Unknown: a word must be whole, the name's words in their order.
        {"beet", -1, {}},
        {"911 porsche", -1, {}},
        {"bmw__m3", -1, {}},
        {"bmwm3", -1, {}},
        {"ferrari f40", -1, {}},
        {"BMW M3 Coupe", -1, {}},
        {" ", -1, {}},
        {very_long.c_str(), -1, {}},
        {"\xff\xfe porsche", -1, {}},
        {"porsche\xff", -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.setting).substr(0, 40));
        std::string name = c.setting;
        // Done in place, one character for one, so the string's length still holds afterwards.
        engine_name_normalize(name.data());
        // Room for every row, the most that one name could match.
        int matches[ENGINE_TYPE_COUNT];
        int match_count = -1;
        // Prefixes are of the whole name, words must be complete. So "v" chooses the VW Beetle
        // alone, as Viper is a later word and not given whole, and "b" means the two BMWs but not
        // the Beetle.
        EXPECT_EQ(engine_index_choose(name.c_str(), matches, &match_count), c.index);
        // The count starts at -1, and the lower bound of 0 keeps the range valid should the call
        // leave it so.
        EXPECT_EQ(std::vector<int>(matches, matches + std::max(match_count, 0)), c.matches);
    }
}

TEST(EngineCatalogue, UnknownNamesSuggestTheNearest)
{
    static const std::string very_long(100000, 'q');
    struct {
        // Names equally near are all suggested: "bmw m4" is one character away from both bmw_m3
        // and bmw_m5. They are given in the form to type, with underscores.
        const char *name, *suggestion;
    } const cases[] = {
        {"porshe", "porsche_911"},
        {"porsche 912", "porsche_911"},
        {"beatle", "vw_beetle"},
        {"jagwar", "jaguar_xke"},
        {"vyper", "dodge_viper"},
        {"bmw m4", "bmw_m3 or bmw_m5"},
        {"subaru xt6", "subaru_xt"},
        // Far from every name: still the nearest, as the distance gives them.
        {"ferrari f40", "subaru_xt or jaguar_xke"},
        {"CORVET", "corvette_z06"},
        {"  ", "(none)"},
        {very_long.c_str(), "audi_quattro"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine_suggestion_text(c.name), c.suggestion) << c.name;
}

TEST(EngineCatalogue, AmbiguousNameIsOneLine)
{
    // Row numbers as engine_index_choose() leaves them: the BMW M3 and the BMW M5.
    int matches[] = {1, 4};
    EXPECT_EQ(engine_ambiguous_text("bmw", matches, 2),
              "engine type \"bmw\" could be bmw_m3 or bmw_m5; give more of the name\n");
    // A long name is cut, between characters.
    std::string long_name = std::string(63, 'b') + "\xc3\xa9" + std::string(100, 'b');
    // The é takes bytes 64 and 65 of the name. The text stops before both, as one of them alone
    // would not be valid UTF-8.
    EXPECT_EQ(engine_ambiguous_text(long_name.c_str(), matches, 2),
              "engine type \"" + std::string(63, 'b') +
                  "\" could be bmw_m3 or bmw_m5; give more of the name\n");
}

TEST(EngineCatalogue, NormalizeTurnsUnderscoresAndHyphensIntoBlanks)
{
    char text[] = "a_b-c__d--e f";
    engine_name_normalize(text);
    // Runs of separators keep their length, two underscores giving two blanks, which is why
    // "bmw__m3" matches no engine.
    EXPECT_STREQ(text, "a b c  d  e f");
}

// Runs engine_select() on a state of its own. The setting it reads is a global, so each test puts
// in a string from strdup() and the fixture brings back the former value.
class EngineSelect : public testing::Test {
protected:
    void SetUp() override
    {
        // Leaves the title null, so that the first engine_select() of a test has to allocate it.
        memset(&es, 0, sizeof es);
        saved_setting = engine_setting;
        // A fixed seed makes the random choices the same in every run.
        random_known_state(4242);
    }
    void TearDown() override
    {
        free(es.title);
        // Frees the string of a test that ended without doing so, by a failed ASSERT or by design,
        // but never the value found at the start. A test that frees its string itself must set the
        // pointer to null, or it would be freed again here.
        if (engine_setting != saved_setting)
            free(engine_setting);
        engine_setting = saved_setting;
    }
    EngineState es;
    char *saved_setting = nullptr;
};

TEST_F(EngineSelect, ByNameFillsIndexAndTitle)
{
    const char *names[] = {"bmw_m3", "BMW-M3", "bmw m3"};
    for (const char *name : names) {
        engine_setting = strdup(name);
        // Not a row, so that the choice of the turn before cannot pass for this one's.
        es.engine_index = -1;
        engine_select(&es);
        EXPECT_EQ(es.engine_index, 1) << name;
        ASSERT_NE(es.title, nullptr);
        EXPECT_STREQ(es.title, "BMW M3\n4 Cylinder");
        // The setting's text is the adapter's: it is left as given.
        EXPECT_STREQ(engine_setting, name);
        free(engine_setting);
        engine_setting = nullptr;
    }
}

TEST_F(EngineSelect, KeepsTheTitleBufferAcrossChoices)
{
    engine_setting = strdup("porsche_911");
    engine_select(&es);
    char *buffer = es.title;
    EXPECT_STREQ(es.title, "Porsche 911\nFlat 6");
    free(engine_setting);
    engine_setting = strdup("corvette z06");
    engine_select(&es);
    // The second title is written into the block of the first. A caller's pointer to it stays
    // good, and there is one block to free in the end.
    EXPECT_EQ(es.title, buffer);
    EXPECT_EQ(es.engine_index, 7);
    EXPECT_STREQ(es.title, "Corvette Z06\nV8");
}

TEST_F(EngineSelect, NoneChoosesFromTheNextRandomNumber)
{
    const char *settings[] = {nullptr, "", "(none)", "(NONE)"};
    for (const char *setting : settings) {
        engine_setting = setting ? strdup(setting) : nullptr;
        for (int k = 0; k < 20; k++) {
            // Looked at before the call, which draws from the same sequence and moves it on.
            uint32_t next = peek_random(1)[0];
            engine_select(&es);
            // The 10 is the number of engines, so it has to change with the table. A next number
            // ending in 3 chooses row 3, the Audi Quattro.
            EXPECT_EQ(es.engine_index, (int)(next % 10));
            EXPECT_STREQ(es.title, catalogue_rows[es.engine_index].title);
        }
        free(engine_setting);
        engine_setting = nullptr;
    }
}

TEST_F(EngineSelect, RandomChoiceReachesEveryEngineEvenly)
{
    int counts[ENGINE_TYPE_COUNT] = {};
    // Each engine is expected 500 times. The 150 allowed either way is about seven standard
    // deviations (one is about 21), so a fair choice stays well inside it.
    const int draws = 5000;
    for (int k = 0; k < draws; k++) {
        // The setting is left as SetUp found it, so this test relies on that value meaning a
        // random choice.
        engine_select(&es);
        // Both bounds end the test when they fail, as the index is used to write into counts next.
        ASSERT_GE(es.engine_index, 0);
        ASSERT_LT(es.engine_index, ENGINE_TYPE_COUNT);
        counts[es.engine_index]++;
    }
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        EXPECT_GT(counts[i], draws / 10 - 150) << engine_types[i].name;
        EXPECT_LT(counts[i], draws / 10 + 150) << engine_types[i].name;
    }
}

// Compared byte for byte: names padded to the longest, Honda Insight, and the layout given for
// flat and V engines but left out for inline ones.
static const char model_list[] = "engine: available models are:\n"
                                 "\t Honda Insight (3 cylinders)\n"
                                 "\t BMW M3        (4 cylinders)\n"
                                 "\t VW Beetle     (4 cylinders, flat)\n"
                                 "\t Audi Quattro  (5 cylinders)\n"
                                 "\t BMW M5        (6 cylinders)\n"
                                 "\t Subaru XT     (6 cylinders, V)\n"
                                 "\t Porsche 911   (6 cylinders, flat)\n"
                                 "\t Corvette Z06  (8 cylinders, V)\n"
                                 "\t Dodge Viper   (10 cylinders, V)\n"
                                 "\t Jaguar XKE    (12 cylinders, V)\n";

TEST_F(EngineSelect, UnknownNameEndsWithTheModelList)
{
    struct {
        const char *setting;
        // The name after normalising: separators have become blanks, but its capitals are kept,
        // unlike in the report of an ambiguous name.
        const char *reported;
        const char *suggested;
    } cases[] = {
        {"porshe", "porshe", "porsche_911"},
        {"ferrari_f40", "ferrari f40", "subaru_xt or jaguar_xke"},
        {"Lotus-Seven_S4", "Lotus Seven S4", "vw_beetle, porsche_911 or corvette_z06"},
        {"_", " ", "(none)"},
    };
    // Set before the child starts, which takes it over; the messages expected begin with it.
    program_name = "engine";
    for (const auto &c : cases) {
        // An unknown name ends the process, so the choice is made in a child. The setting is
        // allocated there too, and the test's own stays untouched.
        ChildResult child = run_in_child([&] {
            engine_setting = strdup(c.setting);
            engine_select(&es);
        });
        EXPECT_EQ(child.exit_status, 1) << c.setting;
        EXPECT_EQ(child.err, "engine: unknown engine type \"" + std::string(c.reported) + "\"\n" +
                                 model_list + "engine: did you mean " + c.suggested + "?\n");
    }
}

TEST_F(EngineSelect, ForgivingNamesChooseTheirEngine)
{
    const char *names[] = {"porsche", "911", "Porsche_9", " PORSCHE "};
    for (const char *name : names) {
        engine_setting = strdup(name);
        // The choice goes through the forgiving match: "porsche" alone finds nothing in
        // engine_index_for_name().
        engine_select(&es);
        EXPECT_EQ(es.engine_index, 6) << name;
        EXPECT_STREQ(es.title, "Porsche 911\nFlat 6");
        free(engine_setting);
        engine_setting = nullptr;
    }
}

TEST_F(EngineSelect, AmbiguousNameEndsWithOneLine)
{
    program_name = "engine";
    ChildResult child = run_in_child([&] {
        engine_setting = strdup("BMW");
        engine_select(&es);
    });
    EXPECT_EQ(child.exit_status, 1);
    // Typed as "BMW" but reported in small letters. No model list follows, as the line itself
    // names the rows that match.
    EXPECT_EQ(child.err,
              "engine: engine type \"bmw\" could be bmw_m3 or bmw_m5; give more of the name\n");
}

TEST_F(EngineSelect, NoMemoryForTheTitleIsReported)
{
    SKIP_UNDER_ASAN(ASAN_NEEDS_ADDRESS_SPACE);
    program_name = "engine";
    ChildResult child = run_in_child([&] {
        // Done in the child, so that the test's own process keeps its memory.
        exhaust_memory();
        // The title is still null from SetUp and must be allocated here. With a buffer from an
        // earlier choice there would be nothing to run out of.
        engine_select(&es);
    });
    EXPECT_EQ(child.exit_status, 1);
    EXPECT_EQ(child.err, "engine: out of memory\n");
}

TEST(EngineModeTable, DescribesTheMode)
{
    const ModeTable &m = engine_mode_table;
    EXPECT_STREQ(m.mode_class, "Engine");
    // The blanks before each line's end are part of the text and are compared as well.
    EXPECT_STREQ(m.mode_defaults, "*delay:           30000        \n"
                                  "*showFPS:         False        \n"
                                  "*suppressRotationAnimation: True\n"
                                  "*titleFont:      sans-serif 18\n");
    EXPECT_EQ(m.want_writable_colors, 0);
    EXPECT_EQ(m.color_scheme, COLOR_SCHEME_RANDOM);
    // The hooks are compared by address: another function doing the same would not pass.
    EXPECT_EQ(m.init_hook, &engine_init);
    EXPECT_EQ(m.draw_hook, &engine_draw);
    EXPECT_EQ(m.reshape_hook, &engine_reshape);
    EXPECT_EQ(m.release_hook, nullptr);
    EXPECT_EQ(m.free_hook, &engine_free);
    EXPECT_EQ(m.event_hook, &engine_handle_event);
    ASSERT_NE(m.option_spec, nullptr);
    EXPECT_EQ(m.option_spec->description, nullptr);
}

TEST(EngineModeTable, OptionRows)
{
    // A switch has two rows, "-" storing True and "+" storing False in the same resource. With
    // XrmoptionNoArg the row's value is what gets stored; with XrmoptionSepArg the next argument
    // is.
    struct {
        const char *option, *specifier;
        XrmOptionKind kind;
        const char *value;
    } rows[] = {
        {"-engine", ".engine.engine", XrmoptionSepArg, "(none)"},
        {"-move", ".engine.move", XrmoptionNoArg, "True"},
        {"+move", ".engine.move", XrmoptionNoArg, "False"},
        {"-spin", ".engine.spin", XrmoptionNoArg, "True"},
        {"+spin", ".engine.spin", XrmoptionNoArg, "False"},
        {"-titles", ".engine.titles", XrmoptionNoArg, "True"},
        {"+titles", ".engine.titles", XrmoptionNoArg, "False"},
    };
    const OptionSpec *spec = engine_mode_table.option_spec;
    // Ends the test on another count, since the loop below indexes both tables up to 7.
    ASSERT_EQ(spec->option_count, 7);
    for (int i = 0; i < 7; i++) {
        const XrmOptionDescRec &r = spec->option_rows[i];
        EXPECT_STREQ(r.option, rows[i].option);
        EXPECT_STREQ(r.specifier, rows[i].specifier);
        EXPECT_EQ(r.argKind, rows[i].kind);
        EXPECT_STREQ((const char *)r.value, rows[i].value);
    }
}

TEST(EngineModeTable, VariableRows)
{
    // Ties each resource to the global it fills. A row with the wrong address would set some other
    // option, which its names alone would not show.
    struct {
        void *variable;
        const char *name, *cls, *default_text;
        int type;
    } rows[] = {
        {&engine_setting, "engine", "Engine", "(none)", VAR_STRING},
        {&move_setting, "move", "Move", "True", VAR_BOOL},
        {&spin_setting, "spin", "Spin", "True", VAR_BOOL},
        {&titles_setting, "titles", "Titles", "False", VAR_BOOL},
    };
    const OptionSpec *spec = engine_mode_table.option_spec;
    ASSERT_EQ(spec->var_count, 4);
    for (int i = 0; i < 4; i++) {
        const ModeVar &v = spec->vars[i];
        EXPECT_EQ(v.variable, rows[i].variable);
        EXPECT_STREQ(v.resource_name, rows[i].name);
        EXPECT_STREQ(v.resource_class, rows[i].cls);
        EXPECT_STREQ(v.default_text, rows[i].default_text);
        EXPECT_EQ(v.type, rows[i].type);
    }
}

// The program as a user runs it.
TEST(EngineCommandLine, UnknownEngineEndsWithStatusOne)
{
    // The same report as from engine_select() in a child above, here with the option read by the
    // program's own start-up.
    RunResult r = run_program(engine_command({"-engine", "porshe"}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "engine: unknown engine type \"porshe\"\n" + std::string(model_list) +
                         "engine: did you mean porsche_911?\n");
}

// The command line, the resources and the configuration file name an engine
// alike: an ambiguous name is one line, an unknown one ends with the nearest.
TEST(EngineCommandLine, EverySourceForgivesAlike)
{
    // An array and not a pointer to a literal, because mkdtemp() writes the name it chose over the
    // X's.
    char home[] = "/tmp/engine-names-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    std::string dir = std::string(home) + "/engine";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string config = dir + "/config";
    FILE *f = fopen(config.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Another name than the command lines below use, and one with another report, so the message
    // shows which source was followed.
    fputs("*engine: porshe\n", f);
    fclose(f);
    // One text for "bmw", "BMW" and "Bmw_": the name is reported in small letters and without the
    // blank its underscore turns into.
    const std::string ambiguous =
        "engine: engine type \"bmw\" could be bmw_m3 or bmw_m5; give more of the name\n";
    const struct {
        std::vector<std::string> args;
        // Whether the file is in reach. In the row with both, the command line's name is the one
        // reported, so it goes before the file's.
        bool with_file;
        std::string err;
    } cases[] = {
        {{"--engine=bmw"}, false, ambiguous},
        {{"-xrm", "*engine: BMW"}, false, ambiguous},
        {{"-engine", "Bmw_"}, true, ambiguous},
        {{},
         true,
         "engine: unknown engine type \"porshe\"\n" + std::string(model_list) +
             "engine: did you mean porsche_911?\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunOptions options;
        // Without the file the directory is one that does not exist, which keeps the configuration
        // of whoever runs the test out of it.
        options.env = {std::string("XDG_CONFIG_HOME=") + (c.with_file ? home : "/nonexistent")};
        RunResult r = run_program(engine_command(c.args), options);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // From the inside out, as rmdir() removes empty directories only. The checks in the loop are
    // EXPECTs, so a failed one still leads here.
    unlink(config.c_str());
    rmdir(dir.c_str());
    rmdir(home);
}

TEST(EngineCommandLine, ReplacedNameIsReported)
{
    RunResult r = run_program(engine_command({"--engine", "ferrari_f40"}));
    EXPECT_EQ(r.exit_status, 1);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // output begins with the line. The model list and the suggestion after it are left to the
    // other tests.
    EXPECT_EQ(r.err.rfind("engine: unknown engine type \"ferrari f40\"\n", 0), 0u) << r.err;
}

TEST(EngineCommandLine, NoneAndEmptyNamesChooseAtRandom)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const char *values[] = {"", "(NONE)", "(none)"};
    for (const char *value : values) {
        SCOPED_TRACE(std::string("\"") + value + "\"");
        Process program;
        ASSERT_TRUE(program.start(engine_command({"-engine", value, "-no-move"})));
        std::vector<Window> found = wait_for_windows_of_pid(dpy, program.pid(), 1, 20);
        // Not an ASSERT, so that the program is still stopped and the display closed. The loop
        // below checks the count again before it uses found[0].
        EXPECT_EQ(found.size(), 1u) << program.err_so_far();
        // The choice is made by the first frame: wait until one is drawn.
        bool drawn = false;
        // At most 400 tries 25 ms apart, about ten seconds, and fewer if the program ends.
        for (int k = 0; k < 400 && !drawn && found.size() == 1 && program.running(); k++) {
            Pixels p;
            // A grab that fails counts as nothing drawn yet and is tried again; one pixel that is
            // not black is enough.
            if (grab_window(dpy, found[0], &p))
                drawn = std::any_of(p.rgb.begin(), p.rgb.end(), [](uint32_t c) { return c != 0; });
            if (!drawn)
                usleep(25000);
        }
        EXPECT_TRUE(drawn);
        // A value taken for an unknown name would have ended the program with status 1 by now.
        EXPECT_TRUE(program.running());
        RunResult r = program.stop();
        EXPECT_EQ(r.err, "");
    }
    XCloseDisplay(dpy);
}
