// The start-up both platforms share: safe descriptors, the program's name
// and class, the mode's setup, the merged option rows and default lines,
// the title text and the usage text; the platform starts its settings in
// between (startup_run).
#include "common/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/command_line.h"
#include "common/config_check.h"
#include "common/message.h"
#include "common/quote.h"
#include "common/settings.h"
#include "common/signals.h"

#ifndef VELLUMBRA_VERSION
#define VELLUMBRA_VERSION "0"
#endif
#ifndef VELLUMBRA_RELEASE_DATE
#define VELLUMBRA_RELEASE_DATE "0"
#endif
#ifndef VELLUMBRA_WEB_ADDRESS
#define VELLUMBRA_WEB_ADDRESS ""
#endif

const char *program_name = "engine";
const char *program_class = "Engine";

char title_text[TITLE_TEXT_SIZE];

// The toolkit's option record has non-const texts; these are never written.
#define OPT(option, specifier, kind, value) \
    { (char *)(option), (char *)(specifier), kind, (XPointer)(value) }

XrmOptionDescRec harness_options[HARNESS_OPTION_COUNT + 1] = {
    OPT("-root", ".root", XrmoptionNoArg, "True"),
    OPT("-window", ".root", XrmoptionNoArg, "False"),
    OPT("-mono", ".mono", XrmoptionNoArg, "True"),
    OPT("-install", ".installColormap", XrmoptionNoArg, "True"),
    OPT("-noinstall", ".installColormap", XrmoptionNoArg, "False"),
    OPT("-visual", ".visualID", XrmoptionSepArg, nullptr),
    OPT("-window-id", ".windowID", XrmoptionSepArg, nullptr),
    OPT("-fps", ".doFPS", XrmoptionNoArg, "True"),
    OPT("-no-fps", ".doFPS", XrmoptionNoArg, "False"),
    OPT("-pair", ".pair", XrmoptionNoArg, "True"),
    OPT("-span", ".span", XrmoptionNoArg, "True"),
    OPT("-no-span", ".span", XrmoptionNoArg, "False"),
    OPT("-fullscreen", ".fullscreen", XrmoptionNoArg, "True"),
    OPT("-layer", ".layer", XrmoptionSepArg, nullptr),
    OPT("-output", ".output", XrmoptionSepArg, nullptr),
    OPT("-list", ".list", XrmoptionNoArg, "True"),
    OPT("-version", ".version", XrmoptionNoArg, "True"),
    OPT("-dismiss", ".dismiss", XrmoptionNoArg, "True"),
    OPT("-on-battery", ".onBattery", XrmoptionSepArg, nullptr),
    OPT("-on-power-saver", ".onPowerSaver", XrmoptionSepArg, nullptr),
    OPT(nullptr, nullptr, XrmoptionNoArg, nullptr),
};

XrmOptionDescRec snapshot_options[SNAPSHOT_OPTION_COUNT + 1] = {
    OPT("-snapshot", ".snapshot", XrmoptionSepArg, nullptr),
    OPT("-snapshot-frame", ".snapshotFrame", XrmoptionSepArg, nullptr),
    OPT("-snapshot-at", ".snapshotAt", XrmoptionSepArg, nullptr),
    OPT(nullptr, nullptr, XrmoptionNoArg, nullptr),
};

const char *harness_defaults[HARNESS_DEFAULT_COUNT + 1] = {
    ".root:\t\tfalse",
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
    nullptr,
};

static char program_name_buffer[101];

// Cut between characters, so that no message begins with half of one.
void program_name_set(const char *name)
{
    const char *text = name ? name : "";
    size_t bytes = utf8_fit_bytes(text, strlen(text), sizeof program_name_buffer - 1);
    snprintf(program_name_buffer, sizeof program_name_buffer, "%.*s", int(bytes), text);
    program_name = program_name_buffer;
}

// NOTE: a standard descriptor closed at start would otherwise be handed to
// the X connection, and messages or stray reads would hit the server.
void std_descriptors_make_safe(void)
{
    int fds[3];
    for (int i = 0; i < 3; i++)
        fds[i] = open("/dev/null", O_RDWR);
    for (int i = 0; i < 3; i++)
        if (fds[i] > 2)
            close(fds[i]);
}

void args_strip_double_dash(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && argv[i][0] == '-' && argv[i][1] == '-')
            argv[i]++;
}

static int option_rows_count(const XrmOptionDescRec *rows)
{
    int n = 0;
    if (rows)
        while (rows[n].option)
            n++;
    return n;
}

int options_merge(const XrmOptionDescRec *first, const XrmOptionDescRec *second,
                  XrmOptionDescRec **out)
{
    int n1 = option_rows_count(first);
    int n2 = option_rows_count(second);
    XrmOptionDescRec *rows =
        static_cast<XrmOptionDescRec *>(calloc(size_t(n1) + size_t(n2) + 1, sizeof *rows));
    if (!rows) {
        *out = nullptr;
        return 0;
    }
    for (int i = 0; i < n1; i++)
        rows[i] = first[i];
    for (int i = 0; i < n2; i++)
        rows[n1 + i] = second[i];
    // calloc left the terminating row zeroed: a null option text.
    *out = rows;
    return n1 + n2;
}

static int lines_count(const char *const *lines)
{
    int n = 0;
    if (lines)
        while (lines[n])
            n++;
    return n;
}

static char *line_copy(const char *line, const char *cls)
{
    const char *prefix = (line[0] == '.' && cls) ? cls : "";
    size_t size = strlen(prefix) + strlen(line) + 1;
    char *copy = static_cast<char *>(malloc(size));
    if (copy)
        snprintf(copy, size, "%s%s", prefix, line);
    return copy;
}

char **defaults_merge(const char *const *first, const char *const *second, const char *cls)
{
    int n1 = lines_count(first);
    int n2 = lines_count(second);
    char **lines = static_cast<char **>(calloc(size_t(n1) + size_t(n2) + 1, sizeof *lines));
    if (!lines)
        return nullptr;
    int n = 0;
    for (int i = 0; i < n1; i++)
        if (char *copy = line_copy(first[i], cls))
            lines[n++] = copy;
    for (int i = 0; i < n2; i++)
        if (char *copy = line_copy(second[i], cls))
            lines[n++] = copy;
    return lines;
}

void defaults_free(char **lines)
{
    if (!lines)
        return;
    for (int i = 0; lines[i]; i++)
        free(lines[i]);
    free(lines);
}

static const char title_tail[] =
    ": from the Vellumbra " VELLUMBRA_VERSION " distribution (" VELLUMBRA_RELEASE_DATE ")";
// The longest title (fifty characters of four bytes), its separator, a
// class of TITLE_CLASS_ROOM bytes and the rest, whole.
enum { TITLE_CLASS_ROOM = 32 };
static_assert(4 * TITLE_CHARACTERS_MAX + 2 + TITLE_CLASS_ROOM + sizeof title_tail <= TITLE_TEXT_SIZE,
              "title_text holds the longest title and the whole header");

// The title is cut between characters, and a class name too long for what
// is left is cut likewise: neither the header nor the window's name ends in
// half a character, and the header is never cut.
void title_text_build(const char *title, const char *cls)
{
    int has_title = title && title[0];
    size_t title_bytes = has_title ? utf8_prefix_bytes(title, TITLE_CHARACTERS_MAX) : 0;
    const char *class_text = cls ? cls : "";
    size_t room = TITLE_TEXT_SIZE - 1 - title_bytes - (has_title ? 2 : 0) - (sizeof title_tail - 1);
    size_t class_bytes = utf8_fit_bytes(class_text, strlen(class_text), room);
    snprintf(title_text, sizeof title_text, "%.*s%s%.*s%s", int(title_bytes),
             has_title ? title : "", has_title ? ": " : "", int(class_bytes), class_text,
             title_tail);
}

int is_help_request(const char *arg)
{
    return arg && (strcmp(arg, "-help") == 0 || strcmp(arg, "--help") == 0);
}

// The breaks follow a column counter, not the real column: the tabs of the
// continuation text are counted as the original layout counted them.
std::string usage_text(const char *title, const XrmOptionDescRec *rows, int count,
                       const char *arg1)
{
    std::string text;
    text += title ? title : "";
    text += "\n\n\t" VELLUMBRA_WEB_ADDRESS "\n\n";
    if (!is_help_request(arg1)) {
        text += "Unrecognised option: ";
        text += quote_text(arg1);
        text += "\n";
    }
    text += "Options include: ";
    int column = 18;
    for (int i = 0; i < count; i++) {
        const char *option = rows[i].option ? rows[i].option : "";
        int length = int(strlen(option));
        int takes_arg = rows[i].argKind == XrmoptionSepArg;
        column += length + (takes_arg ? 8 : 2);
        if (column > 77) {
            text += "\n\t\t ";
            column = length + (takes_arg ? 26 : 20);
        }
        text += "-";
        text += option;
        if (takes_arg)
            text += " <arg>";
        text += (i + 1 < count) ? ", " : ".\n";
    }
    return text;
}

std::string no_display_text(const char *display, const char *wayland_display, int display_given)
{
    if (display_given || (display && display[0]))
        return std::string();
    if (!wayland_display || !wayland_display[0])
        return "neither DISPLAY nor WAYLAND_DISPLAY is set: run it in an X11 or Wayland session "
               "(or give -display), or in a private one with scripts/run\n";
    // X11 was asked for inside a Wayland session that has no X server.
    return std::string("DISPLAY is not set for X11: give -display, or leave out -x11 and the "
                       "X11-only options to draw on Wayland display ") +
           wayland_display + "\n";
}

void startup_begin(int argc, char **argv)
{
    HarnessTable *table = &harness_table;

    std_descriptors_make_safe();
    // Before anything can write: no library's line may block either.
    message_writer_start();
    // After the descriptors are safe, so its pipe is none of 0, 1 and 2.
    signals_install();

    if (argc > 0 && argv[0])
        program_name = argv[0];
    program_class = table->class_name;

    if (table->setup)
        table->setup(table, table->setup_data);
}

int startup_options(const XrmOptionDescRec *platform_options, XrmOptionDescRec **out)
{
    // The harness's rows, the platform's, the mode's, then the snapshot's.
    XrmOptionDescRec *first = nullptr;
    options_merge(harness_options, platform_options, &first);
    XrmOptionDescRec *second = nullptr;
    options_merge(first, harness_table.option_table, &second);
    free(first);
    XrmOptionDescRec *third = nullptr;
    options_merge(second, snapshot_options, &third);
    free(second);
    // Last, the options main answers before start-up (config_check_answer).
    int count = options_merge(third, config_check_options, out);
    free(third);
    return count;
}

Display *startup_run(int *argc, char **argv, const StartupSteps *steps)
{
    HarnessTable *table = &harness_table;
    startup_begin(*argc, argv);

    XrmOptionDescRec *options = nullptr;
    int option_count = startup_options(steps->options, &options);
    char **defaults = defaults_merge(harness_defaults, table->default_resources, table->class_name);

    std::vector<char *> typed(argv, argv + *argc);
    args_strip_double_dash(*argc, argv);
    // NOTE: the toolkit keeps the argument list it was given for the
    // session's command, so it lives as long as the process.
    static std::vector<char *> forms;
    int answered = command_line_forms(*argc, argv, typed.data(), options, option_count, &forms);
    int form_count = int(forms.size()) - 1;
    // Before the platform reaches its display or compositor: help and the
    // rest need neither.
    if (answered < 0)
        answered = command_line_answer(form_count, forms.data(), defaults, options, option_count);
    if (answered >= 0) {
        defaults_free(defaults);
        free(options);
        exit(answered);
    }

    Display *dpy = steps->settings_start(steps->data, options, option_count, defaults, &form_count,
                                         forms.data());
    // What the settings left: never more than the caller's arguments, as
    // only an option with its value is ever split in two, and both are taken.
    for (int i = 0; i < form_count && i < *argc; i++)
        argv[i] = forms[size_t(i)];
    if (form_count < *argc)
        argv[form_count] = nullptr;
    *argc = form_count < *argc ? form_count : *argc;

    char *title = resource_string(dpy, "title", "Title");
    title_text_build(title, program_class);
    free(title);

    // Anything the platform's settings left is a help request or an unknown
    // option.
    if (*argc > 1) {
        std::string text = usage_text(title_text, options, option_count, argv[1]);
        message_write(text.data(), text.size());
        defaults_free(defaults);
        free(options);
        exit(is_help_request(argv[1]) ? 0 : 1);
    }
    defaults_free(defaults);
    free(options);
    return dpy;
}
