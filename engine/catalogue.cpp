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

#include "adapter/random.h"
#include "common/message.h"
#include "common/quote.h"
#include "common/report.h"
#include "engine/draw.h"
#include "engine/input.h"
#include "engine/state.h"

const EngineType engine_types[ENGINE_TYPE_COUNT] = {
    {3, 0, {0, 240, 480}, 12, "Honda Insight"},
    {4, 0, {0, 180, 540, 360}, 12, "BMW M3"},
    {4, 180, {0, 360, 180, 540}, 12, "VW Beetle"},
    {5, 0, {0, 576, 144, 432, 288}, 12, "Audi Quattro"},
    {6, 0, {0, 240, 480, 120, 600, 360}, 12, "BMW M5"},
    {6, 90, {0, 360, 480, 120, 240, 600}, 12, "Subaru XT"},
    {6, 180, {0, 360, 240, 600, 480, 120}, 12, "Porsche 911"},
    {8, 90, {0, 450, 90, 180, 270, 360, 540, 630}, 15, "Corvette Z06"},
    {10, 90, {0, 72, 432, 504, 288, 360, 144, 216, 576, 648}, 12, "Dodge Viper"},
    {12, 60, {0, 300, 240, 540, 480, 60, 120, 420, 600, 180, 360, 660}, 12, "Jaguar XKE"},
};
static_assert(sizeof engine_types / sizeof engine_types[0] == 10, "ten engines");

char *engine_setting;
int move_setting;
int spin_setting;
int titles_setting;

int engine_setting_is_random(const char *setting)
{
    return !setting || !*setting || strcasecmp(setting, "(none)") == 0;
}

void engine_name_normalize(char *text)
{
    for (char *p = text; *p; p++)
        if (*p == '_' || *p == '-')
            *p = ' ';
}

int engine_index_for_name(const char *name)
{
    for (int i = 0; i < ENGINE_TYPE_COUNT; i++)
        if (strcasecmp(name, engine_types[i].name) == 0)
            return i;
    return -1;
}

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
        char form[32], layout[16];
        engine_type_form(form, sizeof form, &engine_types[i]);
        engine_layout_format(layout, sizeof layout, &engine_types[i]);
        printf("%-14s %-14s %s\n", form, engine_types[i].name, layout);
    }
}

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
}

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
        index = engine_index_for_name(name);
        if (index < 0) {
            engine_report_unknown(name);
            exit(1);
        }
        free(name);
    }
    es->engine_index = index;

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
static int engine_setting_read_known;
static char *engine_setting_rejected;

static int engine_setting_same(const char *a, const char *b)
{
    if (engine_setting_is_random(a) || engine_setting_is_random(b))
        return engine_setting_is_random(a) && engine_setting_is_random(b);
    return strcmp(a, b) == 0;
}

static char *engine_setting_copy(const char *text)
{
    char *copy = text ? strdup(text) : nullptr;
    if (text && !copy)
        engine_out_of_memory();
    return copy;
}

void engine_setting_note_start(void)
{
    if (engine_setting_read_known)
        return;
    engine_setting_read_known = 1;
    engine_setting_read = engine_setting_copy(engine_setting);
}

int engine_setting_reloaded(void)
{
    if (engine_setting_same(engine_setting, engine_setting_read))
        return 0;
    int usable = engine_setting_is_random(engine_setting);
    if (!usable) {
        char *name = engine_setting_copy(engine_setting);
        engine_name_normalize(name);
        usable = engine_index_for_name(name) >= 0;
        // A reload reads the settings once for each screen: the same bad
        // text is told once.
        if (!usable && !engine_setting_same(engine_setting, engine_setting_rejected)) {
            engine_report_unknown(name);
            free(engine_setting_rejected);
            engine_setting_rejected = engine_setting_copy(engine_setting);
        }
        free(name);
    }
    if (!usable) {
        free(engine_setting);
        engine_setting = engine_setting_copy(engine_setting_read);
        return 0;
    }
    free(engine_setting_read);
    engine_setting_read = engine_setting_copy(engine_setting);
    free(engine_setting_rejected);
    engine_setting_rejected = nullptr;
    return 1;
}

static XrmOptionDescRec engine_option_rows[] = {
    {(char *)"-engine", (char *)".engine.engine", XrmoptionSepArg, (XPointer) "(none)"},
    {(char *)"-move", (char *)".engine.move", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+move", (char *)".engine.move", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-spin", (char *)".engine.spin", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+spin", (char *)".engine.spin", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-titles", (char *)".engine.titles", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"+titles", (char *)".engine.titles", XrmoptionNoArg, (XPointer) "False"},
};
static_assert(sizeof engine_option_rows / sizeof engine_option_rows[0] == 7, "seven options");

static ModeVar engine_vars[] = {
    {&engine_setting, "engine", "Engine", "(none)", VAR_STRING},
    {&move_setting, "move", "Move", "True", VAR_BOOL},
    {&spin_setting, "spin", "Spin", "True", VAR_BOOL},
    {&titles_setting, "titles", "Titles", "False", VAR_BOOL},
};
static_assert(sizeof engine_vars / sizeof engine_vars[0] == 4, "four variables");

static OptionSpec engine_option_spec = {
    7, engine_option_rows, 4, engine_vars, nullptr,
};

ModeTable engine_mode_table = {
    "Engine",
    "*delay:           30000        \n"
    "*showFPS:         False        \n"
    "*suppressRotationAnimation: True\n"
    "*titleFont:      sans-serif 18\n",
    0,
    COLOR_SCHEME_RANDOM,
    engine_init,
    engine_draw,
    engine_reshape,
    nullptr,
    engine_free,
    engine_handle_event,
    &engine_option_spec,
    nullptr,
    0,
    0,
    engine_reload,
};
