// The engine demo: one of ten real car engines, its crankshaft turning,
// pistons and rods moving in translucent blocks, a flash in each cylinder as
// it fires. To understand the rest, start with engine_mode_table at the end
// of this file: the adapter drives the demo through its hooks, engine_init
// (state.cpp) first.
#include "engine/catalogue.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "adapter/random.h"
#include "common/message.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/utf8.h"
#include "engine/draw.h"
#include "engine/input.h"
#include "engine/state.h"

// Rows are found by index: es->engine_index, the matches of engine_index_choose and the random
// pick all count from the top of this table. In the angled engines even cylinders belong to the
// first bank and odd ones to the second, so the order within firing_angle matters. A cylinder
// fires when crank_angle + firing_angle is an exact multiple of 720, so the angles here are
// multiples of the row's crank_step. The Corvette needs 15 for that: 450 / 15 is 30, while 450 /
// 12 is no whole number. Entries past the cylinder count are zero and not read by the drawing.
const EngineType engine_types[ENGINE_TYPE_COUNT] = {
    {.cylinders = 3,
     .included_angle = 0,
     .firing_angle = {0, 240, 480},
     .crank_step = 12,
     .name = "Honda Insight"},
    {.cylinders = 4,
     .included_angle = 0,
     .firing_angle = {0, 180, 540, 360},
     .crank_step = 12,
     .name = "BMW M3"},
    {.cylinders = 4,
     .included_angle = 180,
     .firing_angle = {0, 360, 180, 540},
     .crank_step = 12,
     .name = "VW Beetle"},
    {.cylinders = 5,
     .included_angle = 0,
     .firing_angle = {0, 576, 144, 432, 288},
     .crank_step = 12,
     .name = "Audi Quattro"},
    {.cylinders = 6,
     .included_angle = 0,
     .firing_angle = {0, 240, 480, 120, 600, 360},
     .crank_step = 12,
     .name = "BMW M5"},
    {.cylinders = 6,
     .included_angle = 90,
     .firing_angle = {0, 360, 480, 120, 240, 600},
     .crank_step = 12,
     .name = "Subaru XT"},
    {.cylinders = 6,
     .included_angle = 180,
     .firing_angle = {0, 360, 240, 600, 480, 120},
     .crank_step = 12,
     .name = "Porsche 911"},
    {.cylinders = 8,
     .included_angle = 90,
     .firing_angle = {0, 450, 90, 180, 270, 360, 540, 630},
     .crank_step = 15,
     .name = "Corvette Z06"},
    {.cylinders = 10,
     .included_angle = 90,
     .firing_angle = {0, 72, 432, 504, 288, 360, 144, 216, 576, 648},
     .crank_step = 12,
     .name = "Dodge Viper"},
    {.cylinders = 12,
     .included_angle = 60,
     .firing_angle = {0, 300, 240, 540, 480, 60, 120, 420, 600, 180, 360, 660},
     .crank_step = 12,
     .name = "Jaguar XKE"},
};
static_assert(sizeof engine_types / sizeof engine_types[0] == 10, "ten engines");

// Null or a block from malloc, because engine_setting_reloaded may free it and put a strdup copy
// in its place.
char *engine_setting;
int move_setting;
int spin_setting;
int titles_setting;

// Null is tested first, so strcasecmp gets a real string.
int engine_setting_is_random(const char *setting)
{
    return !setting || !*setting || strcasecmp(setting, "(none)") == 0;
}

// The text is changed where it stands, so callers pass a writable copy. Rows need no such step:
// their names hold neither character.
void engine_name_normalize(char *text)
{
    for (char *p = text; *p; p++)
        if (*p == '_' || *p == '-')
            *p = ' ';
}

// Only letter case is forgiven here. Blanks around the name or a part of a name find nothing;
// engine_index_choose handles those.
int engine_index_for_name(const char *name)
{
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++)
        if (strcasecmp(name, engine_types[i].name) == 0)
            return i;
    return -1;
}

// The angle picks the wording: 0 gives "Honda Insight" over "3 Cylinder", 180 gives "VW Beetle"
// over "Flat 4", and anything else gives "Corvette Z06" over "V8". The result is snprintf's: the
// full length wanted, even when the buffer cut the text.
int engine_title_format(char *buffer, size_t size, const EngineType *type)
{
    const char *layout = "";
    const char *suffix = "";
    if (type->included_angle == 0)
        suffix = " Cylinder";
    else if (type->included_angle == 180)
        layout = "Flat ";
    else
        layout = "V";
    return snprintf(buffer, size, "%s\n%s%d%s", type->name, layout, type->cylinders, suffix);
}

void engine_type_form(char *buffer, size_t size, const EngineType *type)
{
    size_t n = 0;
    // The test n + 1 < size keeps one byte for the terminator. With size 0 the loop does not run
    // and nothing is written at all.
    for (const char *p = type->name; *p && n + 1 < size; p++)
        buffer[n++] = *p == ' ' ? '_' : char(tolower((unsigned char)*p));
    if (size)
        buffer[n] = 0;
}

int engine_layout_format(char *buffer, size_t size, const EngineType *type)
{
    if (type->included_angle == 0)
        return snprintf(buffer, size, "inline %d", type->cylinders);
    if (type->included_angle == 180)
        return snprintf(buffer, size, "flat %d", type->cylinders);
    return snprintf(buffer, size, "V%d", type->cylinders);
}

void engine_catalogue_print(void)
{
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        // The longest name has 13 characters and the longest layout 8 ("inline 3"), so neither
        // buffer cuts a row. A longer name also has to fit the 14-wide columns to keep the list
        // aligned.
        char form[32], layout[16];
        engine_type_form(form, sizeof form, &engine_types[i]);
        engine_layout_format(layout, sizeof layout, &engine_types[i]);
        printf("%-14s %-14s %s\n", form, engine_types[i].name, layout);
    }
}

// The name a row is typed as, and read as once normalised: lower case, blanks.
static std::string engine_name_lower(const char *name)
{
    std::string text;
    // ASCII only: a byte of a longer character is never taken for a letter.
    for (const char *p = name; *p; p++)
        text += *p >= 'A' && *p <= 'Z' ? char(*p - 'A' + 'a') : *p;
    return text;
}

// Splits at blanks. Several blanks in a row give no empty words, which matters because an empty
// word would distort the distances measured against words.
static std::vector<std::string> engine_name_words(const std::string &name)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find(' ', start);
        if (end == std::string::npos)
            end = name.size();
        if (end > start)
            words.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The blanks around a typed name count for nothing.
static std::string engine_name_trimmed(const char *name)
{
    std::string text = engine_name_lower(name);
    size_t first = text.find_first_not_of(' ');
    // With nothing but blanks, first is npos, and substr would throw on it.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Tries the whole name first, then collects the rows that begin with the text or have it as a
// word. "911" finds only the Porsche and returns 6; "bmw" begins rows 1 and 4, so it returns -1
// with both in matches. The name must be normalised already, or "bmw_m3" would match nothing.
int engine_index_choose(const char *name, int *matches, int *match_count)
{
    *match_count = 0;
    int exact = engine_index_for_name(name);
    if (exact >= 0) {
        matches[(*match_count)++] = exact;
        return exact;
    }
    // An empty text would count as the beginning of every row, so a blank name leaves here with no
    // matches and is treated as unknown.
    std::string text = engine_name_trimmed(name);
    if (text.empty())
        return -1;
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        std::string row = engine_name_lower(engine_types[i].name);
        // When the text is longer than the row, compare takes the whole row and finds it unequal,
        // so no length test is needed.
        int found = row.compare(0, text.size(), text) == 0;
        for (const std::string &word : engine_name_words(row))
            found = found || word == text;
        // A row that matches both by its beginning and by a word is still added once, which keeps
        // the count within ENGINE_TYPE_COUNT.
        if (found)
            matches[(*match_count)++] = i;
    }
    return *match_count == 1 ? matches[0] : -1;
}

// Edit distance (insertions, deletions, substitutions), on bytes.
static size_t edit_distance(const std::string &a, const std::string &b)
{
    // One row of the usual table is enough: after pass i, row[j] is the distance from the first i
    // bytes of a to the first j bytes of b. It starts as the distance from nothing, which is j
    // insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // Holds the previous pass's value one column to the left, which row[j - 1] has already
        // lost by the time it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // In order: drop a byte of a, insert a byte of b, or pair the two bytes at no cost
            // when they are equal and at 1 when they differ.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// How far a typed name is from a row: from the whole name, from one of its
// words, or from as much of the name as was typed.
static size_t engine_name_distance(const std::string &text, const EngineType *type)
{
    // The smallest of the three measures counts. For "porshe" against "porsche 911" the whole name
    // is 5 away, the word "porsche" 1 and the first six letters "porsch" 2, so the distance is 1.
    std::string row = engine_name_lower(type->name);
    size_t best = edit_distance(text, row);
    for (const std::string &word : engine_name_words(row))
        best = std::min(best, edit_distance(text, word));
    // For a text as long as the row or longer, the cut would be the whole row, which is measured
    // above.
    if (text.size() < row.size())
        best = std::min(best, edit_distance(text, row.substr(0, text.size())));
    return best;
}

// "a", "a or b", "a, b or c": the forms to type.
static std::string engine_forms_text(const int *rows, int count, const char *last_joint)
{
    std::string text;
    for (int k = 0; k < count; k++) {
        char form[32];
        engine_type_form(form, sizeof form, &engine_types[rows[k]]);
        if (k > 0)
            text += k + 1 == count ? last_joint : ", ";
        text += form;
    }
    return text;
}

std::string engine_suggestion_text(const char *name)
{
    // Far longer than any name, the rest changes nothing but the cost.
    std::string text = engine_name_trimmed(name).substr(0, ENGINE_NAME_COMPARED_MAX);
    // Nothing but blanks is nearest to no name: the empty setting was meant.
    if (text.empty())
        return "(none)";
    // The distances are kept so that a second pass can gather every tie for the best, in table
    // order, up to ENGINE_SUGGESTIONS_MAX. "bmw m4" is 1 away from both BMWs and gives "bmw_m3 or
    // bmw_m5".
    size_t distances[ENGINE_TYPE_COUNT];
    size_t best = SIZE_MAX;
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        distances[i] = engine_name_distance(text, &engine_types[i]);
        best = std::min(best, distances[i]);
    }
    int nearest[ENGINE_TYPE_COUNT];
    int count = 0;
    for (int i = 0; i < ENGINE_TYPE_COUNT && count < ENGINE_SUGGESTIONS_MAX; i++)
        if (distances[i] == best)
            nearest[count++] = i;
    return engine_forms_text(nearest, count, " or ");
}

// The name is shown as it was compared, trimmed and in lower case: "BMW" gives: engine type "bmw"
// could be bmw_m3 or bmw_m5; give more of the name.
std::string engine_ambiguous_text(const char *name, const int *matches, int match_count)
{
    std::string text = engine_name_trimmed(name);
    text.resize(utf8_fit_bytes(text.data(), text.size(), ENGINE_NAME_COMPARED_MAX));
    return "engine type \"" + text + "\" could be " +
           engine_forms_text(matches, match_count, " or ") + "; give more of the name\n";
}

void engine_report_ambiguous(const char *name, const int *matches, int match_count)
{
    // The text holds what the user typed, so it goes in as an argument; as the format itself, a
    // percent sign in it would be read as a conversion.
    report("%s", engine_ambiguous_text(name, matches, match_count).c_str());
}

// Only reports, and returns: engine_select then ends the program, while engine_setting_reloaded
// goes back to the earlier setting.
void engine_report_unknown(const char *name)
{
    report("unknown engine type \"%s\"\n", quote_text(name).c_str());
    report("available models are:\n");
    // The list lines carry no program prefix: they continue the message above.
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++) {
        const EngineType *type = &engine_types[i];
        const char *layout = type->included_angle == 0     ? ""
                             : type->included_angle == 180 ? ", flat"
                                                           : ", V";
        message_printf("\t %-13s (%d cylinders%s)\n", type->name, type->cylinders, layout);
    }
    report("did you mean %s?\n", engine_suggestion_text(name).c_str());
}

// The row a normalised name chooses, or the report of why it chooses none.
static int engine_index_or_report(const char *name)
{
    int matches[ENGINE_TYPE_COUNT];
    int match_count = 0;
    int index = engine_index_choose(name, matches, &match_count);
    // A failed choice has either no match or several, since a single match would have been
    // returned as the row. The count alone therefore tells unknown from ambiguous.
    if (index < 0 && match_count > 1)
        engine_report_ambiguous(name, matches, match_count);
    else if (index < 0)
        engine_report_unknown(name);
    return index;
}

// Does not return, so callers use their pointer afterwards without a further test.
static void engine_out_of_memory(void)
{
    report("out of memory\n");
    exit(1);
}

void engine_select(EngineState *es)
{
    int index;
    if (engine_setting_is_random(engine_setting)) {
        index = (int)(random_next() % ENGINE_TYPE_COUNT);
    } else {
        // NOTE: the setting's text belongs to the adapter; the blanks go into a copy.
        char *name = strdup(engine_setting);
        if (!name)
            engine_out_of_memory();
        engine_name_normalize(name);
        index = engine_index_or_report(name);
        if (index < 0)
            exit(1);
        free(name);
    }
    es->engine_index = index;

    // The buffer is made at the first choice and written over by later ones, so a change of engine
    // allocates no new title.
    if (!es->title) {
        es->title = (char *)malloc(ENGINE_TITLE_SIZE);
        if (!es->title)
            engine_out_of_memory();
    }
    engine_title_format(es->title, ENGINE_TITLE_SIZE, &engine_types[index]);
}

unsigned engine_setting_pending;

// The engine setting as last taken from the settings, which an advance key
// may have cleared since; and the last unknown name a reload reported.
static char *engine_setting_read;
// A flag of its own is needed because null is a valid setting to have read, so engine_setting_read
// cannot show whether it was noted.
static int engine_setting_read_known;
// Null while no bad text is remembered. engine_setting_same takes null as random, so it differs
// from any named setting and the first bad name is reported.
static char *engine_setting_rejected;

// All spellings of random are one setting. Names are compared byte for byte, so "BMW M3" and
// "bmw_m3" count as different settings although they choose the same row.
static int engine_setting_same(const char *a, const char *b)
{
    if (engine_setting_is_random(a) || engine_setting_is_random(b))
        return engine_setting_is_random(a) && engine_setting_is_random(b);
    return strcmp(a, b) == 0;
}

// The caller owns the copy. Null stays null, so an unset setting survives the copying.
static char *engine_setting_copy(const char *text)
{
    char *copy = text ? strdup(text) : nullptr;
    if (text && !copy)
        engine_out_of_memory();
    return copy;
}

// Only the first call records anything; a later start could find the setting already cleared by a
// key and would lose what was read.
void engine_setting_note_start(void)
{
    if (engine_setting_read_known)
        return;
    engine_setting_read_known = 1;
    engine_setting_read = engine_setting_copy(engine_setting);
}

// Say "bmw_m3" was read before. A reload with "bmw" is ambiguous: it is reported, "bmw_m3" is put
// back and the result is 0. The same text again gives 0 silently. "porsche" then becomes the
// setting read and gives 1.
int engine_setting_reloaded(void)
{
    if (engine_setting_same(engine_setting, engine_setting_read))
        return 0;
    int usable = engine_setting_is_random(engine_setting);
    if (!usable) {
        char *name = engine_setting_copy(engine_setting);
        engine_name_normalize(name);
        int matches[ENGINE_TYPE_COUNT];
        int match_count = 0;
        // This first choice is silent, so that a bad name can be checked against the last one
        // reported before anything is printed.
        usable = engine_index_choose(name, matches, &match_count) >= 0;
        // A reload reads the settings once for each screen: the same bad
        // text is told once.
        if (!usable && !engine_setting_same(engine_setting, engine_setting_rejected)) {
            // Runs the choice again for its message alone; the index is known to be negative.
            engine_index_or_report(name);
            free(engine_setting_rejected);
            engine_setting_rejected = engine_setting_copy(engine_setting);
        }
        free(name);
    }
    if (!usable) {
        free(engine_setting);
        // A copy, not the pointer itself: the setting, the one read and the one rejected are freed
        // separately, so no two may share a block.
        engine_setting = engine_setting_copy(engine_setting_read);
        return 0;
    }
    free(engine_setting_read);
    engine_setting_read = engine_setting_copy(engine_setting);
    // Once a good setting is taken, the rejected text is forgotten, and the same bad name would be
    // reported again if it came back.
    free(engine_setting_rejected);
    engine_setting_rejected = nullptr;
    return 1;
}

// "-engine" takes its value from the next argument. The others take none and store the value in
// their row, a minus switching the variable on and a plus switching it off.
static XrmOptionDescRec engine_option_rows[] = {
    {(char *)"-engine", (char *)".engine.engine", XrmoptionSepArg, (XPointer) "(none)"},
    {(char *)"-move", (char *)".engine.move", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+move", (char *)".engine.move", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-spin", (char *)".engine.spin", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+spin", (char *)".engine.spin", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-titles", (char *)".engine.titles", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+titles", (char *)".engine.titles", XrmoptionNoArg, (XPointer) "False"},
};
// The same number is written out in engine_option_spec, so a new row means changing both; the
// check below does this for the variables.
static_assert(sizeof engine_option_rows / sizeof engine_option_rows[0] == 7, "seven options");

// The kind at the end of a row has to fit the variable it points to: VAR_STRING for the char
// pointer, VAR_BOOL for the ints. The default "(none)" makes an engine chosen at random the normal
// case.
static ModeVar engine_vars[] = {
    {&engine_setting, "engine", "Engine", "(none)", VAR_STRING},
    {&move_setting, "move", "Move", "True", VAR_BOOL},
    {&spin_setting, "spin", "Spin", "True", VAR_BOOL},
    {&titles_setting, "titles", "Titles", "False", VAR_BOOL},
};
static_assert(sizeof engine_vars / sizeof engine_vars[0] == 4, "four variables");

static OptionSpec engine_option_spec = {
    .option_count = 7,
    .option_rows = engine_option_rows,
    .var_count = 4,
    .vars = engine_vars,
    .description = nullptr,
};

// The default settings are adjacent literals that join into one string, so each line needs its own
// newline to stay a separate entry.
ModeTable engine_mode_table = {
    .mode_class = "Engine",
    .mode_defaults = "*delay:           30000        \n"
                     "*showFPS:         False        \n"
                     "*suppressRotationAnimation: True\n"
                     "*titleFont:      sans-serif 18\n",
    .want_writable_colors = 0,
    .color_scheme = COLOR_SCHEME_RANDOM,
    .init_hook = engine_init,
    .draw_hook = engine_draw,
    .reshape_hook = engine_reshape,
    .release_hook = nullptr,
    .free_hook = engine_free,
    .event_hook = engine_handle_event,
    .option_spec = &engine_option_spec,
    .state_array = nullptr,
    .live_displays = 0,
    .initialized_displays = 0,
    .reload_hook = engine_reload,
};
