// Start-up and the command line, up to the moment a window is chosen.
#pragma once

#include <string>

#include "harness/harness.h"

// Steps 1 to 13 of start-up: safe descriptors, setup, merged options and
// defaults, the toolkit, name and class, error handler, atoms, title, usage.
// Returns the toolkit's top-level widget; the application context is stored.
Widget harness_startup(int *argc, char **argv, XtAppContext *app);

// Pieces of start-up that take plain values, so tests can pin them.
void std_descriptors_make_safe(void);
void args_strip_double_dash(int argc, char **argv);
std::string usage_text(const char *title, const XrmOptionDescRec *rows, int count,
                       const char *arg1);
void title_text_build(const char *title, const char *cls);
