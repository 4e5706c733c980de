// The user's configuration file, $XDG_CONFIG_HOME/engine/config: resource
// lines, the ones -xrm takes, read over the built-in defaults and the user's
// and the server's resources and under -xrm and the command line, so the
// command line wins. Both platforms read it at start-up; a reload reads it
// again over the same layers.
#pragma once

#include <X11/Xresource.h>

#include <cstddef>
#include <string>

// A file longer than this is no configuration file: it is not read.
enum { CONFIG_FILE_BYTES_MAX = 256 * 1024 };
// The lines that do not parse that are named one by one; one more line
// counts the rest.
enum { CONFIG_BAD_LINES_SHOWN = 10 };
// What a report quotes of a line that is no resource line, in bytes.
enum { CONFIG_LINE_SHOWN_BYTES = 60 };

// $XDG_CONFIG_HOME/engine/config, or $HOME/.config/engine/config when the
// variable is unset, empty or not an absolute path; empty when neither
// gives a path.
std::string config_file_path(const char *xdg_config_home, const char *home);
// The same for this process's environment.
std::string config_file_user_path(void);

// Whether a line (continuations joined, no newline) is a resource line:
// blanks, a name of components joined by "." or "*" ("?" for any one
// component), blanks, ":" and any value. Blank lines and "!" comments are
// none, and no fault either: CONFIG_LINE_NONE.
enum { CONFIG_LINE_RESOURCE, CONFIG_LINE_NONE, CONFIG_LINE_BAD };
int config_line_kind(const char *line, size_t length);

// Puts the resource lines of a file's text into *database (made when null)
// and reports every other line, and every line that names no setting of the
// program's or gives one a value it can't take (common/config_check.h),
// which it leaves out; with the file's name and the line's number
// (at most CONFIG_BAD_LINES_SHOWN, then one line for the rest). A text that
// is not UTF-8, or holds a NUL byte, is reported once and gives nothing.
// Returns the number of resource lines taken.
int config_text_parse(const char *name, const char *text, size_t size, XrmDatabase *database);

// The file's resources, or null. A missing file gives null silently; one
// that is not a regular file (a directory, a FIFO, a device: never waited
// on), cannot be read or is too long gives one line and null.
XrmDatabase config_file_read(const char *path);

// What a read of the file found: the resource lines it took, the problems
// it reported (lines left out, or the file's own), and whether there was a
// file at all.
struct ConfigFileCount {
    int taken;
    int problems;
    int found;
};
// Reads the file and reports as config_file_read does, keeping nothing.
ConfigFileCount config_file_check(const char *path);

// A new database holding every entry of the given one (null for none).
XrmDatabase config_database_copy(XrmDatabase database);

// Start-up: puts the file's resources over *database (the defaults and the
// user's and the server's resources; made when null) and then command_line's
// over them, so that each command-line entry keeps its value. Keeps a copy
// of *database as it was and command_line itself (the caller gives it up)
// for reloads.
void config_settings_start(XrmDatabase *database, XrmDatabase command_line);

// A reload: a new database from the layers kept at start-up and the file as
// it is now, which the settings getters read from then on
// (resource_database_use); the database they read before, when it was one of
// the program's own, is destroyed.
void config_settings_reload(void);
