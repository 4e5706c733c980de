// The configuration file: found by the XDG base-directory rules, read with
// a bound and without waiting on anything that is not a regular file,
// checked line by line, and merged between the resources it goes over and
// the command line, which goes over it.
#include "common/config_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/config_check.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/utf8.h"

std::string config_file_path(const char *xdg_config_home, const char *home)
{
    // The base-directory rules: a relative path in the variable is invalid
    // and ignored, as is an empty one.
    if (xdg_config_home && xdg_config_home[0] == '/')
        return std::string(xdg_config_home) + "/engine/config";
    if (home && home[0])
        return std::string(home) + "/.config/engine/config";
    return "";
}

std::string config_file_user_path(void)
{
    return config_file_path(getenv("XDG_CONFIG_HOME"), getenv("HOME"));
}

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static int is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

int config_line_kind(const char *line, size_t length)
{
    size_t i = 0;
    while (i < length && is_blank(line[i]))
        i++;
    if (i == length || line[i] == '!')
        return CONFIG_LINE_NONE;

    // Bindings and components in turn; the name ends in a component that is
    // a name, not "?" and not a binding.
    int components = 0;
    int last_named = 0;
    int after_component = 0;
    while (i < length && !is_blank(line[i]) && line[i] != ':') {
        char c = line[i];
        if (c == '.' || c == '*') {
            after_component = 0;
            last_named = 0;
            i++;
        } else if (after_component) {
            return CONFIG_LINE_BAD;
        } else if (c == '?') {
            components++;
            after_component = 1;
            last_named = 0;
            i++;
        } else if (is_name_char(c)) {
            while (i < length && is_name_char(line[i]))
                i++;
            components++;
            after_component = 1;
            last_named = 1;
        } else {
            return CONFIG_LINE_BAD;
        }
    }
    if (!components || !last_named)
        return CONFIG_LINE_BAD;
    while (i < length && is_blank(line[i]))
        i++;
    return i < length && line[i] == ':' ? CONFIG_LINE_RESOURCE : CONFIG_LINE_BAD;
}

// Line ends as the file has them: a carriage return before a newline is
// part of the line end, and one alone (as older systems end lines) is one.
static std::string line_ends_unified(const char *text, size_t size)
{
    std::string unified;
    unified.reserve(size);
    for (size_t i = 0; i < size; i++) {
        if (text[i] != '\r')
            unified += text[i];
        else if (i + 1 >= size || text[i + 1] != '\n')
            unified += '\n';
    }
    return unified;
}

// Reports through report() unless quiet: a reload of a file that has not
// changed says nothing it said before. Counts what it takes and the lines
// it reports (all of them, quiet or not) in *counted.
static void text_parse(const char *name, const char *raw, size_t raw_size, XrmDatabase *database,
                       int quiet, ConfigFileCount *counted)
{
    std::string unified = line_ends_unified(raw, raw_size);
    const char *text = unified.data();
    size_t size = unified.size();
    std::string file = quote_text(name);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    int line_number = 1;
    for (size_t i = 0; i < size;) {
        if (bytes[i] == '\n')
            line_number++;
        if (bytes[i] == 0) {
            if (!quiet)
                report("%s:%d: holds a NUL byte; not read\n", file.c_str(), line_number);
            counted->problems++;
            return;
        }
        size_t n = utf8_valid_length(bytes + i, size - i);
        if (n == 0) {
            if (!quiet)
                report("%s:%d: not UTF-8 text; not read\n", file.c_str(), line_number);
            counted->problems++;
            return;
        }
        i += n;
    }

    int bad = 0;
    int refused = 0;
    line_number = 1;
    std::string line;
    std::string problem;
    size_t i = 0;
    while (i < size) {
        int first = line_number;
        line.clear();
        // A line that ends in an odd number of backslashes goes on in the
        // next one, the backslash and the newline left out.
        for (;;) {
            const char *end = static_cast<const char *>(memchr(text + i, '\n', size - i));
            size_t stop = end ? size_t(end - text) : size;
            size_t backslashes = 0;
            while (backslashes < stop - i && text[stop - 1 - backslashes] == '\\')
                backslashes++;
            int goes_on = end && backslashes % 2 == 1;
            line.append(text + i, stop - i - (goes_on ? 1 : 0));
            i = end ? stop + 1 : size;
            if (end)
                line_number++;
            if (!goes_on || i >= size)
                break;
        }
        switch (config_line_kind(line.data(), line.size())) {
        case CONFIG_LINE_RESOURCE:
            switch (config_setting_check(line.c_str(), &problem,
                                         !quiet && refused < CONFIG_BAD_LINES_SHOWN)) {
            case CONFIG_SETTING_UNKNOWN:
            case CONFIG_SETTING_REFUSED:
                // Left out: the setting keeps the value the layers under
                // the file give it.
                if (++refused <= CONFIG_BAD_LINES_SHOWN && !quiet)
                    report("%s:%d: %s\n", file.c_str(), first, problem.c_str());
                counted->problems++;
                break;
            default:
                XrmPutLineResource(database, line.c_str());
                counted->taken++;
                break;
            }
            break;
        case CONFIG_LINE_BAD:
            if (++bad <= CONFIG_BAD_LINES_SHOWN && !quiet)
                report("%s:%d: not a resource line: %s\n", file.c_str(), first,
                       quote_text(line, CONFIG_LINE_SHOWN_BYTES).c_str());
            counted->problems++;
            break;
        default:
            break;
        }
    }
    if (bad > CONFIG_BAD_LINES_SHOWN && !quiet)
        report("%s: %d more lines that are not resource lines\n", file.c_str(),
               bad - CONFIG_BAD_LINES_SHOWN);
    if (refused > CONFIG_BAD_LINES_SHOWN && !quiet)
        report("%s: %d more lines with settings left out\n", file.c_str(),
               refused - CONFIG_BAD_LINES_SHOWN);
}

int config_text_parse(const char *name, const char *text, size_t size, XrmDatabase *database)
{
    ConfigFileCount counted = {0, 0, 1};
    text_parse(name, text, size, database, 0, &counted);
    return counted.taken;
}

// What a read of the file found: its text, or the one line that says why
// it gives none (empty for a file that is missing, or named by no path).
struct FileRead {
    int has_text;
    std::string text;
    std::string problem;
    bool operator==(const FileRead &other) const
    {
        return has_text == other.has_text && text == other.text && problem == other.problem;
    }
};

static std::string problem_text(const char *path, const char *why)
{
    return quote_text(path) + ": " + why + "; not read\n";
}

static FileRead file_text_read(const char *path)
{
    FileRead result = {0, "", ""};
    if (!path || !path[0])
        return result;
    // NOTE: O_NONBLOCK, so that opening a FIFO with no writer does not wait;
    // anything but a regular file is then refused before a read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            result.problem = problem_text(path, strerror(errno));
        return result;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.problem = problem_text(path, "not a regular file");
        close(fd);
        return result;
    }
    // The size a file reports is not trusted (files of /proc report none):
    // the read is bounded instead, one byte past the most taken.
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.problem = problem_text(path, strerror(errno));
            break;
        }
        if (n == 0) {
            result.has_text = 1;
            break;
        }
        result.text.append(chunk, size_t(n));
        if (result.text.size() > CONFIG_FILE_BYTES_MAX) {
            result.problem = problem_text(
                path, ("longer than " + std::to_string(int(CONFIG_FILE_BYTES_MAX)) + " bytes").c_str());
            break;
        }
    }
    close(fd);
    if (!result.has_text)
        result.text.clear();
    return result;
}

static XrmDatabase file_read_database(const char *path, const FileRead &read, int quiet,
                                      ConfigFileCount *counted)
{
    if (!read.problem.empty()) {
        if (!quiet)
            report("%s", read.problem.c_str());
        counted->problems++;
    }
    counted->found = read.has_text || !read.problem.empty();
    if (!read.has_text)
        return nullptr;
    XrmDatabase database = nullptr;
    text_parse(path, read.text.data(), read.text.size(), &database, quiet, counted);
    return database;
}

XrmDatabase config_file_read(const char *path)
{
    ConfigFileCount counted = {0, 0, 0};
    return file_read_database(path, file_text_read(path), 0, &counted);
}

ConfigFileCount config_file_check(const char *path)
{
    ConfigFileCount counted = {0, 0, 0};
    if (XrmDatabase database = file_read_database(path, file_text_read(path), 0, &counted))
        XrmDestroyDatabase(database);
    return counted;
}

static Bool entry_copy(XrmDatabase *, XrmBindingList bindings, XrmQuarkList quarks,
                       XrmRepresentation *type, XrmValue *value, XPointer closure)
{
    XrmQPutResource(reinterpret_cast<XrmDatabase *>(closure), bindings, quarks, *type, value);
    return False;   // go on to the next entry
}

XrmDatabase config_database_copy(XrmDatabase database)
{
    XrmDatabase copy = nullptr;
    if (!database)
        return nullptr;
    XrmQuark empty[] = {NULLQUARK};
    XrmEnumerateDatabase(database, empty, empty, XrmEnumAllLevels, entry_copy,
                         reinterpret_cast<XPointer>(&copy));
    return copy;
}

// What a reload builds on: the resources under the file, and the command
// line over it.
static XrmDatabase layer_below;
static XrmDatabase layer_above;

// The last read, which a reload compares the file with. NOTE: made on first
// use, since a test program may start up from a static constructor, before
// this file's own would have run.
static FileRead &file_last(void)
{
    static FileRead last = {0, "", ""};
    return last;
}

// The file as it is now; what it says is said again only when it changed.
static XrmDatabase file_read_now(void)
{
    std::string path = config_file_user_path();
    FileRead read = file_text_read(path.c_str());
    int same = read == file_last();
    file_last() = read;
    ConfigFileCount counted = {0, 0, 0};
    return file_read_database(path.c_str(), read, same, &counted);
}

// Over *database: the file's entries, then the command line's.
static void layers_over(XrmDatabase *database, XrmDatabase file)
{
    if (file)
        XrmCombineDatabase(file, database, True);
    if (XrmDatabase above = config_database_copy(layer_above))
        XrmCombineDatabase(above, database, True);
}

void config_settings_start(XrmDatabase *database, XrmDatabase command_line)
{
    XrmInitialize();
    if (layer_below)
        XrmDestroyDatabase(layer_below);
    if (layer_above)
        XrmDestroyDatabase(layer_above);
    layer_below = config_database_copy(*database);
    layer_above = command_line;
    layers_over(database, file_read_now());
}

void config_settings_reload(void)
{
    XrmDatabase database = config_database_copy(layer_below);
    if (!database)
        database = XrmGetStringDatabase("");
    layers_over(&database, file_read_now());
    XrmDatabase before = resource_database_in_use();
    resource_database_use(database);
    if (before && before != database)
        XrmDestroyDatabase(before);
}
