// Start-up and the command line, the pieces both platforms share: the first
// steps, option rows and default lines, the title and the usage text.
#pragma once

#include <string>

#include "common/harness.h"
#include "common/utf8.h"

// What a platform does in the start-up both share.
struct StartupSteps {
    // The platform's own option rows, listed after the harness's (null for
    // none).
    const XrmOptionDescRec *options;
    // Starts the settings from the merged option rows, the default lines and
    // the command line (taking from it what the rows name), and sets the
    // program's final name and class. Returns the display settings are read
    // through (null: the platform's own database).
    Display *(*settings_start)(void *data, XrmOptionDescRec *options, int option_count,
                               char **defaults, int *argc, char **argv);
    void *data;
};

// Start-up on either platform: the first steps, the merged option rows and
// default lines, the platform's settings, the title text, and the usage text
// for anything left on the command line, which ends the process (status 0
// for a help request, else 1). Returns the display of the settings.
Display *startup_run(int *argc, char **argv, const StartupSteps *steps);

// The first steps on either platform: safe descriptors, program_name from
// argv[0], program_class, and the mode's setup.
void startup_begin(int argc, char **argv);

// Pieces of start-up that take plain values, so tests can pin them.
void std_descriptors_make_safe(void);
void args_strip_double_dash(int argc, char **argv);
// -help or --help: the usage text ends the process with status 0.
int is_help_request(const char *arg);
std::string usage_text(const char *title, const XrmOptionDescRec *rows, int count,
                       const char *arg1);
// The title, at most TITLE_CHARACTERS_MAX characters of it, then cls and the
// version; a class too long for the buffer is cut, never the rest.
void title_text_build(const char *title, const char *cls);
enum { TITLE_CHARACTERS_MAX = 50 };

// The harness's own option rows and default lines, placed before the mode's.
enum { HARNESS_OPTION_COUNT = 20, HARNESS_DEFAULT_COUNT = 12 };
// The size of the default geometry line, "1280x720".
enum { HARNESS_DEFAULT_WIDTH = 1280, HARNESS_DEFAULT_HEIGHT = 720 };
extern XrmOptionDescRec harness_options[HARNESS_OPTION_COUNT + 1];
extern const char *harness_defaults[HARNESS_DEFAULT_COUNT + 1];

// The rows of a snapshot (-snapshot FILE and its moment), taken on every
// platform and listed last: a snapshot runs on none of the others, which
// take its moment's options with a line saying so.
enum { SNAPSHOT_OPTION_COUNT = 3 };
extern XrmOptionDescRec snapshot_options[SNAPSHOT_OPTION_COUNT + 1];

// The option rows start-up merges, as the usage text lists them: the
// harness's, the platform's (null for none), the mode's (harness_table's,
// after its setup), the snapshot's and -check-config's. Returns the number
// of rows; free() *out.
int startup_options(const XrmOptionDescRec *platform_options, XrmOptionDescRec **out);

// first's rows, then second's, then one terminating row (either may be null).
// Returns the number of rows without the terminator; free() *out.
int options_merge(const XrmOptionDescRec *first, const XrmOptionDescRec *second,
                  XrmOptionDescRec **out);
// Fresh copies of first's lines, then second's, null-terminated; a line that
// begins with "." gets cls in front. Release with defaults_free.
char **defaults_merge(const char *const *first, const char *const *second, const char *cls);
void defaults_free(char **lines);

// The line (without the program's name) for an X11 start that has no
// display to open: no -display, DISPLAY unset or empty, and then whether a
// Wayland session was there to choose instead; empty when there is one.
std::string no_display_text(const char *display, const char *wayland_display, int display_given);

// Sets program_name to at most the first 100 bytes of name, cut between
// characters.
void program_name_set(const char *name);
