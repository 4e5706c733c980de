// Settings without an X server, for the platforms that have none (Wayland,
// a snapshot): the same option rows, default lines and -xrm resources as the
// X11 start-up, in a resource database built with Xrm alone, which the
// settings getters read when they have no display.
#pragma once

#include <X11/Xresource.h>

// The settings as the toolkit would start them: the default lines, the
// user's resource files, the configuration file, then the command line
// (taking from argv what the rows name), and the program's name as the
// toolkit would give it. Notes the options that only another platform uses
// (running: COMMAND_LINE_X11, ... of common/command_line.h). Returns the
// database.
XrmDatabase settings_without_x_start(XrmOptionDescRec *options, char **defaults, int *argc,
                                     char **argv, int running);

// The "geometry" setting's size, with 1280x720 for what it leaves out or
// gives as 0 or out of range, as on X11 (common/geometry.h).
void settings_geometry_size(const char *text, int *width, int *height);
