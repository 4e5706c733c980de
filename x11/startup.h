// Start-up and the command line, up to the moment a window is chosen.
#pragma once

#include <string>

#include "common/harness.h"
#include "common/utf8.h"

// Steps 1 to 13 of start-up: safe descriptors, setup, merged options and
// defaults, the toolkit, name and class, error handler, atoms, title, usage.
// Returns the toolkit's top-level widget; the application context is stored.
Widget harness_startup(int *argc, char **argv, XtAppContext *app);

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
enum { HARNESS_OPTION_COUNT = 12, HARNESS_DEFAULT_COUNT = 10 };
// The size of the default geometry line, "1280x720".
enum { HARNESS_DEFAULT_WIDTH = 1280, HARNESS_DEFAULT_HEIGHT = 720 };
extern XrmOptionDescRec harness_options[HARNESS_OPTION_COUNT + 1];
extern const char *harness_defaults[HARNESS_DEFAULT_COUNT + 1];

// first's rows, then second's, then one terminating row (either may be null).
// Returns the number of rows without the terminator; free() *out.
int options_merge(const XrmOptionDescRec *first, const XrmOptionDescRec *second,
                  XrmOptionDescRec **out);
// Fresh copies of first's lines, then second's, null-terminated; a line that
// begins with "." gets cls in front. Release with defaults_free.
char **defaults_merge(const char *const *first, const char *const *second, const char *cls);
void defaults_free(char **lines);

// Sets program_name to at most the first 100 bytes of name, cut between
// characters.
void program_name_set(const char *name);
