// The check of the configuration file's settings: which names the program
// reads, with what kind of value, and the nearest of them to a name it does
// not read; and -check-config, the same for the file alone.
#include "common/config_check.h"

#include <X11/Xresource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/command_line.h"
#include "common/config_file.h"
#include "common/harness.h"
#include "common/message.h"
#include "common/power.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/startup.h"

struct SettingRow {
    const char *name;
    const char *cls;
    int kind;
};

// What the harness, the platforms, the meter and the text read through the
// getters, beside the option rows and default lines, which name more (with
// any text for a value). Colours and fonts take any text here: the server
// or the font library judges them.
static const SettingRow harness_settings[] = {
    {"background", "Background", SETTING_TEXT},
    {"borderColor", "Foreground", SETTING_TEXT},
    {"both3d", "Color", SETTING_TEXT},
    {"count", "Int", SETTING_INT},
    {"cycles", "Int", SETTING_INT},
    {"delay", "Usecs", SETTING_INT},
    {"delta3d", "Float", SETTING_FLOAT},
    {"dismiss", "Boolean", SETTING_BOOL},
    {"doFPS", "DoFPS", SETTING_BOOL},
    {"dontClearRoot", "Boolean", SETTING_BOOL},
    {"forceSingleSample", "ForceSingleSample", SETTING_BOOL},
    {"foreground", "Foreground", SETTING_TEXT},
    {"fpsFont", "Font", SETTING_TEXT},
    {"fpsSolid", "FPSSolid", SETTING_BOOL},
    {"fpsTop", "FPSTop", SETTING_BOOL},
    {"fullscreen", "Fullscreen", SETTING_BOOL},
    {"geometry", "Geometry", SETTING_TEXT},
    {"installColormap", "InstallColormap", SETTING_BOOL},
    {"layer", "Layer", SETTING_TEXT},
    {"left3d", "Color", SETTING_TEXT},
    {"mono", "Boolean", SETTING_BOOL},
    {"multiSample", "MultiSample", SETTING_BOOL},
    {"ncolors", "Integer", SETTING_INT},
    {"none3d", "Color", SETTING_TEXT},
    {"onBattery", "OnBattery", SETTING_POWER},
    {"onPowerSaver", "OnPowerSaver", SETTING_POWER},
    {"output", "Output", SETTING_TEXT},
    {"pair", "Boolean", SETTING_BOOL},
    {"prefersGLSL", "PrefersGLSL", SETTING_BOOL},
    {"right3d", "Color", SETTING_TEXT},
    {"root", "Boolean", SETTING_BOOL},
    {"size", "Int", SETTING_INT},
    {"span", "Boolean", SETTING_BOOL},
    {"texFontCacheSize", "Integer", SETTING_INT},
    {"texFontOmitDropShadow", "Boolean", SETTING_BOOL},
    {"title", "Title", SETTING_TEXT},
    {"titleFont", "Font", SETTING_TEXT},
    {"use3d", "Boolean", SETTING_BOOL},
    {"visualID", "VisualID", SETTING_TEXT},
    {"windowID", "WindowID", SETTING_TEXT},
    {"wireframe", "Boolean", SETTING_BOOL},
};

struct Setting {
    std::string name;
    std::string cls;
    int kind;
};

static std::vector<Setting> &settings_added(void)
{
    static std::vector<Setting> added;
    return added;
}

void config_setting_add(const char *name, const char *cls, int kind)
{
    if (!name || !name[0])
        return;
    settings_added().push_back({name, cls ? cls : "", kind});
}

// The last component of a resource name ("*delay", "Engine.delay").
static std::string name_last(const char *specifier, size_t length)
{
    std::string key(specifier, length);
    size_t blank = key.find_last_not_of(" \t");
    key.erase(blank == std::string::npos ? 0 : blank + 1);
    size_t cut = key.find_last_of(".*");
    return cut == std::string::npos ? key : key.substr(cut + 1);
}

static void rows_names(const XrmOptionDescRec *rows, std::vector<Setting> *out)
{
    for (int i = 0; rows && rows[i].option; i++)
        if (rows[i].specifier)
            out->push_back({name_last(rows[i].specifier, strlen(rows[i].specifier)), "", SETTING_TEXT});
}

static void lines_names(const char *const *lines, std::vector<Setting> *out)
{
    for (int i = 0; lines && lines[i]; i++) {
        const char *colon = strchr(lines[i], ':');
        size_t length = colon ? size_t(colon - lines[i]) : strlen(lines[i]);
        out->push_back({name_last(lines[i], length), "", SETTING_TEXT});
    }
}

// Every setting the program reads: the typed ones first, so that a name's
// first row gives its kind. Built again when the mode's rows or lines change
// (its setup fills them in).
static const std::vector<Setting> &settings_known(void)
{
    static std::vector<Setting> known;
    static const void *built_rows = &known, *built_lines = &known;
    static size_t built_added = size_t(-1);
    if (built_rows == harness_table.option_table && built_lines == harness_table.default_resources &&
        built_added == settings_added().size())
        return known;
    built_rows = harness_table.option_table;
    built_lines = harness_table.default_resources;
    built_added = settings_added().size();
    known.clear();
    for (const SettingRow &row : harness_settings)
        known.push_back({row.name, row.cls, row.kind});
    known.insert(known.end(), settings_added().begin(), settings_added().end());
    rows_names(toolkit_options, &known);
    rows_names(harness_options, &known);
    rows_names(harness_table.option_table, &known);
    rows_names(snapshot_options, &known);
    rows_names(config_check_options, &known);
    lines_names(harness_defaults, &known);
    lines_names(harness_table.default_resources, &known);
    return known;
}

// -1 when the name is no setting's name nor class.
static int setting_kind(const std::string &name)
{
    const std::vector<Setting> &known = settings_known();
    for (const Setting &s : known)
        if (s.name == name)
            return s.kind;
    for (const Setting &s : known)
        if (s.cls == name)
            return s.kind;
    return -1;
}

static char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The optimal string alignment distance (a swap of two neighbours is one
// edit), case not counting.
static size_t edit_distance(const char *a, size_t n, const char *b, size_t m)
{
    std::vector<size_t> before(m + 1), last(m + 1), row(m + 1);
    for (size_t j = 0; j <= m; j++)
        last[j] = j;
    for (size_t i = 1; i <= n; i++) {
        row[0] = i;
        for (size_t j = 1; j <= m; j++) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before.swap(last);
        last.swap(row);
    }
    return last[m];
}

std::string config_setting_nearest(const char *name, size_t length)
{
    // A name much longer than any setting's is near none of them.
    enum { NAME_COMPARED_MAX = 64 };
    if (length == 0 || length > NAME_COMPARED_MAX)
        return "";
    // Two edits for a short name, a third of a long one; never all of it.
    size_t most = std::max<size_t>(2, length / 3);
    if (most >= length)
        most = length - 1;
    std::vector<std::string> nearest;
    size_t best = most + 1;
    for (const Setting &s : settings_known()) {
        size_t d = edit_distance(name, length, s.name.data(), s.name.size());
        if (d > best)
            continue;
        if (d < best) {
            best = d;
            nearest.clear();
        }
        if (std::find(nearest.begin(), nearest.end(), s.name) == nearest.end())
            nearest.push_back(s.name);
    }
    std::sort(nearest.begin(), nearest.end());
    std::string text;
    for (size_t i = 0; i < nearest.size(); i++) {
        if (i > 0)
            text += i + 1 == nearest.size() ? " or " : ", ";
        text += nearest[i];
    }
    return text;
}

static Bool value_fetch(XrmDatabase *, XrmBindingList, XrmQuarkList, XrmRepresentation *,
                        XrmValue *value, XPointer closure)
{
    std::string *text = reinterpret_cast<std::string *>(closure);
    if (value->addr)
        text->assign(value->addr, strnlen(value->addr, value->size));
    return True;   // the one entry
}

// The value as the getters will see it, with the resource manager's own
// reading of the line (blanks, escapes).
static std::string line_value(const char *line)
{
    XrmDatabase scratch = nullptr;
    XrmPutLineResource(&scratch, line);
    std::string text;
    if (scratch) {
        XrmQuark empty[] = {NULLQUARK};
        XrmEnumerateDatabase(scratch, empty, empty, XrmEnumAllLevels, value_fetch,
                             reinterpret_cast<XPointer>(&text));
        XrmDestroyDatabase(scratch);
    }
    return text;
}

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int config_setting_check(const char *line, std::string *problem, int explain)
{
    problem->clear();
    const char *s = line;
    while (is_blank(*s))
        s++;
    const char *key = s;
    while (*s && !is_blank(*s) && *s != ':')
        s++;
    size_t key_length = size_t(s - key);

    // The first component, and whether a loose binding comes before it.
    const char *first = key;
    int loose = 0;
    while (first < key + key_length && (*first == '.' || *first == '*'))
        loose |= *first++ == '*';
    size_t first_length = strcspn(first, ".*: \t");
    if (first_length > size_t(key + key_length - first))
        first_length = size_t(key + key_length - first);
    std::string component(first, first_length);
    int last_is_first = first + first_length == key + key_length;
    // A single tight component is a program's name with no setting; a
    // first component naming another program makes the line that one's.
    if (!loose && component != "?" && component != (program_name ? program_name : "") &&
        component != (program_class ? program_class : ""))
        return CONFIG_SETTING_OTHER;
    if (!loose && last_is_first)
        return CONFIG_SETTING_OTHER;

    std::string name = name_last(key, key_length);
    int kind = setting_kind(name);
    if (kind < 0 && !explain)
        return CONFIG_SETTING_UNKNOWN;
    if (kind < 0) {
        std::string near = config_setting_nearest(name.data(), name.size());
        *problem = "no setting " + quote_text(name);
        if (!near.empty())
            *problem += " (did you mean " + near + "?)";
        return CONFIG_SETTING_UNKNOWN;
    }

    std::string value = line_value(line);
    const char *must = nullptr;
    std::string shown = value;
    if (kind == SETTING_BOOL) {
        char lowered[100];
        int b;
        if (!resource_bool_parse(value.c_str(), &b, lowered, sizeof lowered)) {
            must = "boolean";
            shown = lowered;
        }
    } else if (kind == SETTING_INT) {
        int n;
        if (!resource_int_parse(value.c_str(), &n))
            must = "an integer";
    } else if (kind == SETTING_FLOAT) {
        double x;
        if (!resource_float_parse(value.c_str(), &x))
            must = "a float";
    } else if (kind == SETTING_POWER) {
        PowerAction action;
        if (!power_action_parse(value.c_str(), &action))
            must = "run, slow or pause";
    }
    if (!must)
        return CONFIG_SETTING_TAKEN;
    if (explain)
        *problem = quote_text(name) + " must be " + must + ", not " + quote_text(shown) + "; line ignored";
    return CONFIG_SETTING_REFUSED;
}

XrmOptionDescRec config_check_options[2] = {
    {(char *)"-check-config", (char *)".checkConfig", XrmoptionNoArg, (XPointer) "True"},
    {nullptr, nullptr, XrmoptionNoArg, nullptr},
};

static int is_check_request(const char *arg)
{
    return arg && (strcmp(arg, "-check-config") == 0 || strcmp(arg, "--check-config") == 0);
}

void config_check_answer(int argc, char **argv, const HarnessTable *table)
{
    int asked = 0;
    for (int i = 1; i < argc; i++)
        asked |= is_check_request(argv[i]);
    if (!asked || !table)
        return;

    // The mode's rows tell which options take the argument after them; the
    // copy keeps what its setup makes, should start-up go on after all.
    static HarnessTable checked;
    checked = *table;
    if (checked.setup)
        checked.setup(&checked, checked.setup_data);
    XrmOptionDescRec *mode_rows = nullptr;
    options_merge(harness_options, checked.option_table, &mode_rows);
    XrmOptionDescRec *rows = nullptr;
    int count = options_merge(mode_rows, config_check_options, &rows);
    free(mode_rows);
    int found = 0;
    for (int i = 1; i < argc && !found; i++) {
        const char *arg = argv[i];
        if (arg && arg[0] == '-' && arg[1] == '-')
            arg++;
        int row = command_line_row(arg, rows, count);
        const XrmOptionDescRec *desc = row < 0                       ? nullptr
                                       : row < TOOLKIT_OPTION_COUNT ? &toolkit_options[row]
                                                                    : &rows[row - TOOLKIT_OPTION_COUNT];
        if (desc && strcmp(desc->option, "-check-config") == 0)
            found = 1;
        else if (desc && option_kind_takes_value(desc->argKind))
            i++;
    }
    free(rows);
    if (!found)
        return;

    harness_table = checked;
    std_descriptors_make_safe();
    message_writer_start();
    XrmInitialize();
    std::string name = application_name(argc, argv, getenv("RESOURCE_NAME"));
    program_name_set(name.c_str());
    program_class = checked.class_name ? checked.class_name : program_class;

    std::string path = config_file_user_path();
    if (path.empty()) {
        report("no configuration file to check: neither XDG_CONFIG_HOME nor HOME is set\n");
        exit(1);
    }
    ConfigFileCount counted = config_file_check(path.c_str());
    std::string shown = quote_text(path, 0);
    if (!counted.found) {
        printf("%s: no such file; nothing to check\n", shown.c_str());
        exit(counted.problems ? 1 : 0);
    }
    printf("%s: %d setting%s, %d problem%s\n", shown.c_str(), counted.taken,
           counted.taken == 1 ? "" : "s", counted.problems, counted.problems == 1 ? "" : "s");
    exit(counted.problems ? 1 : 0);
}
