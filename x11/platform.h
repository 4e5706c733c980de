// The X11 platform: its table (common/platform.h) and its entry, beside
// Wayland's (wayland/wayland.h). Start reading at x11_main in x11/loop.cpp.
#pragma once

#include "common/platform.h"

extern const Platform x11_platform;

// Start-up, window setup and the frame loop on the display the command line
// or DISPLAY names; returns main's status after an orderly quit.
int x11_main(int argc, char **argv);
