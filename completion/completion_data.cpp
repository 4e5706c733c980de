// engine_completion_data: run at build time, it writes what the shells'
// completion files offer, as CMake variables, from the program's own tables:
// the option rows start-up merges and the toolkit's, the catalogue's names
// to type, the layers and the power actions. The templates beside it
// (completion/*.in) take them through completion/generate.cmake.
//
// Usage: engine_completion_data FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/harness.h"
#include "common/power.h"
#include "common/startup.h"
#include "engine/catalogue.h"
#include "main/choice.h"
#include "main/table.h"
#include "wayland/settings.h"

// What an option's value is, by the setting it sets.
struct ValueKind {
    const char *variable;   // the template's list of such options
    const char *resources[2];
};
static const ValueKind value_kinds[] = {
    {"ENGINE_NAME_OPTIONS", {"engine", nullptr}},
    {"ENGINE_LAYER_OPTIONS", {"layer", nullptr}},
    {"ENGINE_POWER_OPTIONS", {"onBattery", "onPowerSaver"}},
    {"ENGINE_FILE_OPTIONS", {"snapshot", nullptr}},
    {"ENGINE_OUTPUT_OPTIONS", {"output", nullptr}},
};

struct Lists {
    std::vector<std::string> flags;
    std::vector<std::string> values;
    std::vector<std::string> kinds[sizeof value_kinds / sizeof value_kinds[0]];
};

// The words go into shell code unquoted: only these characters.
static int word_is_plain(const std::string &word)
{
    if (word.empty())
        return 0;
    for (char c : word)
        if (!(c == '-' || c == '+' || c == '_' || (c >= 'a' && c <= 'z') ||
              (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return 0;
    return 1;
}

// The setting's name: the specifier's last component.
static std::string resource_of(const char *specifier)
{
    if (!specifier)
        return std::string();
    const char *tail = specifier;
    for (const char *p = specifier; *p; p++)
        if (*p == '.' || *p == '*')
            tail = p + 1;
    return tail;
}

static int listed(const Lists &lists, const char *option)
{
    for (const std::vector<std::string> *list : {&lists.flags, &lists.values})
        for (const std::string &word : *list)
            if (word == option)
                return 1;
    return 0;
}

// The first row of a name is the one the command line takes.
static void rows_add(Lists *lists, const XrmOptionDescRec *rows, int count)
{
    for (int i = 0; i < count; i++) {
        if (!rows[i].option || listed(*lists, rows[i].option))
            continue;
        if (!option_kind_takes_value(rows[i].argKind)) {
            lists->flags.push_back(rows[i].option);
            continue;
        }
        lists->values.push_back(rows[i].option);
        std::string resource = resource_of(rows[i].specifier);
        for (size_t k = 0; k < sizeof value_kinds / sizeof value_kinds[0]; k++)
            for (const char *name : value_kinds[k].resources)
                if (name && resource == name)
                    lists->kinds[k].push_back(rows[i].option);
    }
}

static int list_write(FILE *out, const char *variable, const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words) {
        if (!word_is_plain(word)) {
            fprintf(stderr, "engine_completion_data: %s: the word \"%s\" is not plain\n",
                    variable, word.c_str());
            return 0;
        }
        text += (text.empty() ? "" : " ") + word;
    }
    if (text.empty()) {
        fprintf(stderr, "engine_completion_data: %s is empty\n", variable);
        return 0;
    }
    fprintf(out, "set(%s \"%s\")\n", variable, text.c_str());
    return 1;
}

// Options answered before the rows are read (the platform's choice, the
// usage text), checked against the code that answers them.
static int early_options_add(Lists *lists)
{
    if (!is_help_request("-help"))
        return 0;
    lists->flags.push_back("-help");
    for (const char *option : {"-x11", "-wayland"}) {
        char program[] = "engine";
        char text[16];
        snprintf(text, sizeof text, "%s", option);
        char *argv[] = {program, text, nullptr};
        int argc = 2;
        PlatformChoice choice = platform_choose(&argc, argv, nullptr, nullptr, nullptr);
        PlatformChoice wanted = strcmp(option, "-x11") == 0 ? PLATFORM_X11 : PLATFORM_WAYLAND;
        // Taken off the command line: the choice read it.
        if (argc != 1 || choice != wanted)
            return 0;
        lists->flags.push_back(option);
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: engine_completion_data FILE\n");
        return 2;
    }
    harness_table = engine_harness_table;
    harness_table.setup(&harness_table, harness_table.setup_data);

    Lists lists;
    if (!early_options_add(&lists)) {
        fprintf(stderr, "engine_completion_data: -help, -x11 or -wayland is no longer taken\n");
        return 1;
    }
    XrmOptionDescRec *rows = nullptr;
    int count = startup_options(nullptr, &rows);
    rows_add(&lists, rows, count);
    free(rows);
    rows_add(&lists, toolkit_options, TOOLKIT_OPTION_COUNT);

    std::vector<std::string> engines;
    for (const EngineType &type : engine_types) {
        char form[64];
        engine_type_form(form, sizeof form, &type);
        engines.push_back(form);
    }
    std::vector<std::string> layers(wayland_layer_names, wayland_layer_names + WAYLAND_LAYER_COUNT);
    std::vector<std::string> actions(power_action_names, power_action_names + POWER_ACTION_COUNT);

    FILE *out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "engine_completion_data: can't write %s\n", argv[1]);
        return 1;
    }
    int ok = list_write(out, "ENGINE_FLAG_OPTIONS", lists.flags) &&
             list_write(out, "ENGINE_VALUE_OPTIONS", lists.values) &&
             list_write(out, "ENGINE_NAMES", engines) && list_write(out, "ENGINE_LAYERS", layers) &&
             list_write(out, "ENGINE_POWER_ACTIONS", actions);
    for (size_t k = 0; ok && k < sizeof value_kinds / sizeof value_kinds[0]; k++)
        ok = list_write(out, value_kinds[k].variable, lists.kinds[k]);
    if (fclose(out) != 0 || !ok) {
        remove(argv[1]);
        return 1;
    }
    return 0;
}
