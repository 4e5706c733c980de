// The command line's answers that need no display. The command line is
// parsed here with Xrm alone, with the toolkit's rows and the program's, as
// the toolkit will parse it on X11 and the Wayland start-up does: what the
// parse leaves is a help request or a fault, and -list and -version are
// read from what the command line set.
#include "common/command_line.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/config_file.h"
#include "common/harness.h"
#include "common/message.h"
#include "common/report.h"
#include "common/resource_files.h"
#include "common/settings.h"
#include "common/startup.h"

#ifndef VELLUMBRA_VERSION
// The fallback must stay a string literal, as a value given by the build must be: version_text
// joins it to its neighbours by literal concatenation.
#define VELLUMBRA_VERSION "0"
#endif
#ifndef VELLUMBRA_RELEASE_DATE
#define VELLUMBRA_RELEASE_DATE "0"
#endif

// Xrm's row type has plain char pointers, so the casts let literals stand in it. The value is read
// for XrmoptionNoArg rows; the rows that take an argument give null.
#define OPT(option, specifier, kind, value) \
    { (char *)(option), (char *)(specifier), kind, (XPointer)(value) }

// command_line_row counts these rows by TOOLKIT_OPTION_COUNT and takes any higher index for a
// program row, so the constant must change with the table. The null row at the end is outside that
// count; it stops loops that run until a null option.
XrmOptionDescRec toolkit_options[TOOLKIT_OPTION_COUNT + 1] = {
    OPT("+rv", "*reverseVideo", XrmoptionNoArg, "off"),
    OPT("+synchronous", "*synchronous", XrmoptionNoArg, "off"),
    OPT("-background", "*background", XrmoptionSepArg, nullptr),
    OPT("-bd", "*borderColor", XrmoptionSepArg, nullptr),
    OPT("-bg", "*background", XrmoptionSepArg, nullptr),
    OPT("-bordercolor", "*borderColor", XrmoptionSepArg, nullptr),
    OPT("-borderwidth", ".borderWidth", XrmoptionSepArg, nullptr),
    OPT("-bw", ".borderWidth", XrmoptionSepArg, nullptr),
    OPT("-display", ".display", XrmoptionSepArg, nullptr),
    OPT("-fg", "*foreground", XrmoptionSepArg, nullptr),
    OPT("-fn", "*font", XrmoptionSepArg, nullptr),
    OPT("-font", "*font", XrmoptionSepArg, nullptr),
    OPT("-foreground", "*foreground", XrmoptionSepArg, nullptr),
    OPT("-geometry", ".geometry", XrmoptionSepArg, nullptr),
    OPT("-iconic", ".iconic", XrmoptionNoArg, "on"),
    OPT("-name", ".name", XrmoptionSepArg, nullptr),
    OPT("-reverse", "*reverseVideo", XrmoptionNoArg, "on"),
    OPT("-rv", "*reverseVideo", XrmoptionNoArg, "on"),
    OPT("-selectionTimeout", ".selectionTimeout", XrmoptionSepArg, nullptr),
    OPT("-synchronous", "*synchronous", XrmoptionNoArg, "on"),
    OPT("-title", ".title", XrmoptionSepArg, nullptr),
    OPT("-xnllanguage", ".xnlLanguage", XrmoptionSepArg, nullptr),
    OPT("-xrm", nullptr, XrmoptionResArg, nullptr),
    OPT("-xtsessionID", ".sessionID", XrmoptionSepArg, nullptr),
    OPT(nullptr, nullptr, XrmoptionNoArg, nullptr),
};

// The result is a copy, so it outlives argv and the environment text. With neither -name nor a
// resource name, "/usr/bin/demo" gives "demo".
std::string application_name(int argc, char **argv, const char *resource_name)
{
    // The loop stops one short of the end, so a last "-name" with nothing after it falls through
    // to the other sources. Only the full spelling counts here, and the first one wins.
    for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], "-name") == 0)
            return argv[i + 1];
    if (resource_name && resource_name[0])
        return resource_name;
    // An empty argv or a null first entry gives an empty name instead of a null pointer for
    // strrchr.
    const char *name = argc > 0 && argv[0] ? argv[0] : "";
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

static void user_file_merge(const std::string &path, XrmDatabase *database)
{
    // True lets the file's entries replace those already in the database, so the order of the
    // calls in user_resources_merge is the order of precedence.
    if (resource_file_usable(path.c_str()))
        XrmCombineFileDatabase(path.c_str(), database, True);
}

void user_resources_merge(XrmDatabase *database)
{
    const char *home = getenv("HOME");
    if (home && home[0])
        user_file_merge(std::string(home) + "/.Xdefaults", database);
    // A non-empty XENVIRONMENT takes the place of the per-host file, even when the file it names
    // cannot be used.
    const char *environment = getenv("XENVIRONMENT");
    if (environment && environment[0]) {
        user_file_merge(environment, database);
    } else if (home && home[0]) {
        // One byte is held back from gethostname and stays zero, since a name cut to fit may come
        // without its terminator. If the call fails, no per-host file is read.
        char host[256] = "";
        if (gethostname(host, sizeof host - 1) == 0)
            user_file_merge(std::string(home) + "/.Xdefaults-" + host, database);
    }
}

int option_kind_takes_value(XrmOptionKind kind)
{
    // XrmoptionSkipArg belongs here although it stores nothing: Xrm steps over the argument after
    // it, and a walk over argv that did not would read that argument as an option.
    return kind == XrmoptionSepArg || kind == XrmoptionResArg || kind == XrmoptionSkipArg;
}

// As Xrm matches: the row of that very name wins, else a row the argument
// begins, when it is the only one.
int command_line_row(const char *arg, const XrmOptionDescRec *rows, int count)
{
    // An empty argument would be the beginning of every row.
    if (!arg || !arg[0])
        return -1;
    size_t length = strlen(arg);
    int found = -1;
    // Counts the rows that arg merely begins. Among the toolkit's rows "-geo" begins only
    // "-geometry", while "-fo" begins both "-font" and "-foreground" and so gives -1.
    int prefixed = 0;
    for (int i = 0; i < TOOLKIT_OPTION_COUNT + count; i++) {
        const char *option = i < TOOLKIT_OPTION_COUNT ? toolkit_options[i].option
                                                      : rows[i - TOOLKIT_OPTION_COUNT].option;
        if (!option)
            continue;
        // Returning at once lets a full name win over any longer names it begins, whatever was
        // counted before. Of two rows with the same name the toolkit's is found first.
        if (strcmp(option, arg) == 0)
            return i;
        if (strncmp(option, arg, length) == 0) {
            found = i;
            prefixed++;
        }
    }
    return prefixed == 1 ? found : -1;
}

static const XrmOptionDescRec *command_line_desc(int row, const XrmOptionDescRec *rows)
{
    // Undoes the numbering of command_line_row: with 24 toolkit rows, 23 is the last of them and
    // 24 is rows[0]. The -1 for no match becomes null.
    return row < 0                      ? nullptr
           : row < TOOLKIT_OPTION_COUNT ? &toolkit_options[row]
                                        : &rows[row - TOOLKIT_OPTION_COUNT];
}

// Walks the line once, stepping over values so that they are never read as options. "-geo=80x24"
// comes out as "-geometry" and "80x24", if no program row also begins with "-geo". The pointers in
// *out are borrowed, so argv and the rows must outlive it.
int command_line_forms(int argc, char **argv, char *const *typed, const XrmOptionDescRec *rows,
                       int count, std::vector<char *> *out)
{
    out->clear();
    if (argc > 0)
        out->push_back(argv[0]);
    int refused = -1;
    const XrmOptionDescRec *refused_desc = nullptr;
    for (int i = 1; i < argc; i++) {
        char *form = argv[i];
        // Only arguments with a leading dash are split; "+rv=x" goes through whole.
        const char *equals = form[0] == '-' ? strchr(form, '=') : nullptr;
        if (!equals || equals == form + 1) {
            // "-=x" names no option: it is left for the usage text.
            const XrmOptionDescRec *desc =
                command_line_desc(command_line_row(form, rows, count), rows);
            out->push_back(form);
            // The value is taken unread, so in "-title -a=b" the title is "-a=b". An option at the
            // very end goes out alone, and command_line_answer then reports the missing value.
            if (desc && option_kind_takes_value(desc->argKind) && i + 1 < argc)
                out->push_back(argv[++i]);
            continue;
        }
        std::string name(form, size_t(equals - form));
        const XrmOptionDescRec *desc =
            command_line_desc(command_line_row(name.c_str(), rows, count), rows);
        // Only the first refusal is kept, but the walk goes on: application_name needs the whole
        // line, as a -name may come later.
        if (desc && !option_kind_takes_value(desc->argKind) && refused < 0) {
            refused = i;
            refused_desc = desc;
        }
        // An unknown name stays in one piece, so that the usage text can be given the argument as
        // it stands.
        if (!desc || !option_kind_takes_value(desc->argKind)) {
            out->push_back(form);
            continue;
        }
        // The row's own text: an abbreviation reads as the whole option.
        out->push_back(desc->option);
        // This points into argv just past the "="; for "-name=" that is the terminator, which
        // reads as an empty value.
        out->push_back(const_cast<char *>(equals + 1));
    }
    // The closing null lets out->data() serve as an argv. It is not an argument, hence the size
    // less one below.
    out->push_back(nullptr);
    if (refused < 0)
        return -1;
    // The name the line begins with, as the rest of start-up would give it.
    std::string program =
        application_name(int(out->size()) - 1, out->data(), getenv("RESOURCE_NAME"));
    program_name_set(program.c_str());
    // The index found in argv is used on typed too, so both must hold the same arguments at the
    // same places.
    report("option %s takes no value: give %s, not %s\n", refused_desc->option,
           refused_desc->option, typed ? typed[refused] : argv[refused]);
    return 1;
}

std::string version_text(const char *name)
{
    return std::string(name ? name : "") + ": from the Vellumbra " VELLUMBRA_VERSION
                                           " distribution (" VELLUMBRA_RELEASE_DATE ")\n";
}

// Only what the command line set, for the notes on the other platform's
// options; kept for the process.
static XrmDatabase command_line_database;

// Xrm looks up a full name and class, such as "demo.title" with "Demo.Title". *found tells an
// empty value from a missing one, which the returned text alone cannot. The value's size bounds
// the read, and strnlen leaves out a terminator counted in it.
static std::string database_text(XrmDatabase database, const char *name, const char *cls,
                                 const char *resource, const char *resource_class, int *found)
{
    std::string full_name = std::string(name) + "." + resource;
    std::string full_class = std::string(cls) + "." + resource_class;
    char *type = nullptr;
    XrmValue value;
    *found = database &&
             XrmGetResource(database, full_name.c_str(), full_class.c_str(), &type, &value) &&
             value.addr;
    return *found ? std::string(value.addr, strnlen(value.addr, value.size)) : std::string();
}

// A missing value and one that is no boolean both read as false. The text put in shown is not used
// here.
static int database_true(XrmDatabase database, const char *name, const char *cls,
                         const char *resource, const char *resource_class)
{
    int found = 0;
    std::string text = database_text(database, name, cls, resource, resource_class, &found);
    int value = 0;
    char shown[8];
    return found && resource_bool_parse(text.c_str(), &value, shown, sizeof shown) && value;
}

// argv's parse into a database, on a copy: the caller's argv stays whole.
static XrmDatabase command_line_parse(XrmDatabase database, int argc, char **argv,
                                      XrmOptionDescRec *rows, int count,
                                      std::vector<char *> *left)
{
    // XrmParseCommand takes the arguments it knows out of the array it is given, so it works on
    // this copy of the pointers.
    left->assign(argv, argv + argc);
    left->push_back(nullptr);
    int left_count = argc;
    // Xrm puts program_name before the rows' specifiers, so ".geometry" is stored under that name.
    // program_name must therefore be set before the parse and be the same at lookup.
    XrmParseCommand(&database, rows, count, program_name, &left_count, left->data());
    // Cuts off the null and the places of the parsed arguments. The program's name stays first, so
    // a size above 1 means something was not understood.
    left->resize(size_t(left_count));
    return database;
}

int command_line_answer(int argc, char **argv, const char *const *defaults,
                        const XrmOptionDescRec *rows, int count)
{
    XrmInitialize();
    std::string name = application_name(argc, argv, getenv("RESOURCE_NAME"));
    program_name_set(name.c_str());

    // The merged rows are allocated here and freed on both ways out.
    XrmOptionDescRec *all = nullptr;
    int all_count = options_merge(toolkit_options, rows, &all);
    std::vector<char *> left;
    XrmDatabase command_line = command_line_parse(nullptr, argc, argv, all, all_count, &left);

    // Leftovers are answered before -version and -list are looked at: "-version" with an unknown
    // option gives the usage text and status 1.
    if (left.size() > 1) {
        // The header's title as start-up would read it, less the server's.
        XrmDatabase settings = nullptr;
        for (int i = 0; defaults && defaults[i]; i++)
            XrmPutLineResource(&settings, defaults[i]);
        // Each layer overrides the one before: default lines, the user's resources, the
        // configuration file, then the command line.
        user_resources_merge(&settings);
        // XrmCombineDatabase consumes its source, so the file's database must not be destroyed
        // here.
        if (XrmDatabase file = config_file_read(config_file_user_path().c_str()))
            XrmCombineDatabase(file, &settings, True);
        std::vector<char *> again;
        // The command line is parsed again, on top of the other layers; the first database holds
        // its settings alone. The result is assigned back because Xrm creates the database when
        // settings is still null.
        settings = command_line_parse(settings, argc, argv, all, all_count, &again);
        int found = 0;
        std::string title = database_text(settings, program_name, program_class, "title",
                                          "Title", &found);
        title_text_build(found ? title.c_str() : nullptr, program_class);

        // Only the first leftover is answered, even when there are several.
        const char *arg = left[1];
        int status = 1;
        std::string text;
        const XrmOptionDescRec *desc = command_line_desc(command_line_row(arg, rows, count), rows);
        if (is_help_request(arg)) {
            status = 0;
            text = usage_text(title_text, rows, count, arg);
        } else if (desc && option_kind_takes_value(desc->argKind)) {
            // Left over only for want of its value, as the last argument.
            report("option %s needs a value\n", desc->option);
            // The usage text as a help request shows it: the option is known.
            text = usage_text(title_text, rows, count, "-help");
        } else {
            text = usage_text(title_text, rows, count, arg);
        }
        message_write(text.data(), text.size());
        XrmDestroyDatabase(settings);
        XrmDestroyDatabase(command_line);
        free(all);
        return status;
    }
    free(all);

    int version = database_true(command_line, program_name, program_class, "version", "Version");
    int list = database_true(command_line, program_name, program_class, "list", "List");
    if (version)
        fputs(version_text(program_name).c_str(), stdout);
    if (list && harness_table.catalogue_print)
        harness_table.catalogue_print();
    // Both may be asked for at once, and then the version comes first. A -list without a
    // catalogue_print prints nothing but still ends the process.
    if (version || list) {
        XrmDestroyDatabase(command_line);
        // Output may still sit in the buffer, so a full disk may show only at the flush; ferror
        // has to come after it to turn that into status 1.
        fflush(stdout);
        return ferror(stdout) ? 1 : 0;
    }
    if (command_line_database)
        XrmDestroyDatabase(command_line_database);
    // Ownership passes to the static, which is why this path does not destroy the database. A
    // second call replaces the first one's.
    command_line_database = command_line;
    return -1;
}

std::string command_line_text(const char *resource, const char *resource_class, int *found)
{
    return database_text(command_line_database, program_name, program_class, resource,
                         resource_class, found);
}

XrmDatabase command_line_settings_copy(void)
{
    // The caller gets its own copy, since merging a database into another with Xrm destroys the
    // source, and the notes and command_line_text still need this one.
    return config_database_copy(command_line_database);
}

// works_on is compared with the running platform and also indexes works_names, so the
// COMMAND_LINE_ values and the order of both name arrays in other_platform_notes must agree.
struct OtherPlatformRow {
    const char *option;
    const char *resource;
    const char *resource_class;
    int works_on;
    int is_flag;   // counts when true, else when not empty
};

// The lookup goes by resource and class in the parsed database; the option's spelling is used only
// in the note. A resource here must match the one the option's row sets.
static const OtherPlatformRow other_platform_rows[] = {
    {"-root", "root", "Boolean", COMMAND_LINE_X11, 1},
    {"-window-id", "windowID", "WindowID", COMMAND_LINE_X11, 0},
    {"-visual", "visualID", "VisualID", COMMAND_LINE_X11, 0},
    {"-install", "installColormap", "InstallColormap", COMMAND_LINE_X11, 1},
    {"-pair", "pair", "Boolean", COMMAND_LINE_X11, 1},
    {"-span", "span", "Boolean", COMMAND_LINE_X11, 1},
    {"-display", "display", "Display", COMMAND_LINE_X11, 0},
    {"-layer", "layer", "Layer", COMMAND_LINE_WAYLAND, 0},
    {"-output", "output", "Output", COMMAND_LINE_WAYLAND, 0},
    {"-snapshot-frame", "snapshotFrame", "SnapshotFrame", COMMAND_LINE_SNAPSHOT, 0},
    {"-snapshot-at", "snapshotAt", "SnapshotAt", COMMAND_LINE_SNAPSHOT, 0},
};

std::vector<std::string> other_platform_notes(XrmDatabase command_line, const char *name,
                                              const char *cls, int running)
{
    static const char *const running_names[] = {"on X11", "on Wayland", "in a snapshot"};
    static const char *const works_names[] = {"on X11", "on Wayland", "with -snapshot"};
    std::vector<std::string> notes;
    for (const OtherPlatformRow &row : other_platform_rows) {
        if (row.works_on == running)
            continue;
        int given = 0;
        if (row.is_flag) {
            given = database_true(command_line, name, cls, row.resource, row.resource_class);
        } else {
            std::string text =
                database_text(command_line, name, cls, row.resource, row.resource_class, &given);
            // A value of blanks alone counts as not given, so "-layer=" brings no note.
            given = given && text.find_first_not_of(" \t") != std::string::npos;
        }
        // For -root on Wayland this reads "ignoring `-root' on Wayland: it works on X11 only."
        if (given)
            notes.push_back(std::string("ignoring `") + row.option + "' " +
                            running_names[running] + ": it works " +
                            works_names[row.works_on] + " only.\n");
    }
    return notes;
}

void command_line_note_other_platform(int running)
{
    for (const std::string &note :
         other_platform_notes(command_line_database, program_name, program_class, running))
        report("%s", note.c_str());
}
