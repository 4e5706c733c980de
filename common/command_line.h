// What the command line asks that needs no display or compositor: -help,
// -list, -version, an option without its value or an unknown one. Both
// platforms answer these before they connect, from the same option table,
// so that a user on a console or over ssh gets the same answers.
#pragma once

#include <X11/Xresource.h>

#include <string>
#include <vector>

// The toolkit's own options, which it takes on X11 without listing them in
// the usage text; parsed everywhere so that a command line works on both
// platforms.
enum { TOOLKIT_OPTION_COUNT = 24 };
extern XrmOptionDescRec toolkit_options[TOOLKIT_OPTION_COUNT + 1];

// The name the toolkit gives the application: -name's argument, else
// RESOURCE_NAME, else argv[0] without its directories.
std::string application_name(int argc, char **argv, const char *resource_name);

// The user's resources, as the toolkit reads them when the server holds
// none: ~/.Xdefaults, then the file XENVIRONMENT names (or
// ~/.Xdefaults-HOST), each over the one before; one that is not a regular
// file is skipped with a line.
void user_resources_merge(XrmDatabase *database);

// The row among toolkit_options and rows[0..count) that the toolkit would
// take arg for: the one of that name, else the only one it begins; -1 for
// none or several (an index past the toolkit's is rows[index -
// TOOLKIT_OPTION_COUNT]).
int command_line_row(const char *arg, const XrmOptionDescRec *rows, int count);
// Whether a row of that kind takes the argument after it.
int option_kind_takes_value(XrmOptionKind kind);

// The command line, its two-dash forms already made one-dash
// (args_strip_double_dash), as the option rows read it: "-name=value" as the
// two arguments "-name" and "value" where name is (or alone begins) an
// option that takes a value; the first "=" ends the name, so "-name==x"
// gives "=x" and "-name=" an empty value. What follows an option that takes
// a value is its value, left as it is.
// Fills *out (argv[0] first, null-terminated; its texts are argv's and the
// rows') and returns -1, or returns 1 after one line for "=" given to an
// option that takes no value, which quotes the argument as typed (typed, as
// argv was before; null: argv's).
int command_line_forms(int argc, char **argv, char *const *typed, const XrmOptionDescRec *rows,
                       int count, std::vector<char *> *out);

// The texts of -version and -list, on standard output.
std::string version_text(const char *name);

// Answers what needs no display, with argv already read with one dash: the
// usage text for -help (status 0), for an option whose value is missing
// ("option -engine needs a value") or an unknown one (status 1); -version
// and -list (status 0). Returns the status the process is to end with, or
// -1 when there was nothing to answer and start-up goes on. defaults are
// the merged default lines, rows the merged option rows that the usage text
// lists. Sets program_name as the toolkit will.
int command_line_answer(int argc, char **argv, const char *const *defaults,
                        const XrmOptionDescRec *rows, int count);

// A copy of the command line's own settings as command_line_answer parsed
// them (null before it, or for none): the layer the configuration file goes
// under.
XrmDatabase command_line_settings_copy(void);

// A text the command line itself set (found: 1), as command_line_answer
// parsed it, e.g. -display's; empty and 0 for none.
std::string command_line_text(const char *resource, const char *resource_class, int *found);

// Options that only the other platform has a use for are taken on both and
// ignored where they do nothing, with one line each: "ignoring `-layer' on
// X11: it works on Wayland only." Only what the command line itself gave
// counts, not the user's resource files. Call after command_line_answer.
// A snapshot (-snapshot), drawn on neither, notes the options of both
// ("ignoring `-layer' in a snapshot: it works on Wayland only."), and both
// note a snapshot's ("ignoring `-snapshot-at' on X11: it works with
// -snapshot only.").
enum { COMMAND_LINE_X11 = 0, COMMAND_LINE_WAYLAND = 1, COMMAND_LINE_SNAPSHOT = 2 };
void command_line_note_other_platform(int running);
// The lines (without the program's name) for a given command-line database.
std::vector<std::string> other_platform_notes(XrmDatabase command_line, const char *name,
                                              const char *cls, int running);
