// Settings without an X server: the same option rows, default lines and
// -xrm resources as the X11 start-up, in a resource database built with Xrm
// alone, which the settings getters read when they have no display.
#pragma once

#include <X11/Xresource.h>

// The database the start-up built, which the platform's table hands the
// settings getters; null before.
extern XrmDatabase wayland_database;

// Start-up without X: safe descriptors, the mode's setup, merged rows and
// lines, the database (defaults, the user's resource files, the command
// line), the program's name and class, the title text, and the usage text
// for what is left on the command line (which ends the process).
void wayland_settings_start(int *argc, char **argv);

// The layer a setting names: 0 to 3 for background, bottom, top and overlay
// (any case, blanks around), -1 for none (absent or empty), -2 for a text
// that names no layer.
int wayland_layer_parse(const char *text);
// The layers' names, in that order (shell completion offers them).
enum { WAYLAND_LAYER_COUNT = 4 };
extern const char *const wayland_layer_names[WAYLAND_LAYER_COUNT];
