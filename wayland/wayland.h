// The Wayland platform: the same mode, settings and life cycle as on X11,
// on an xdg-shell toplevel or on one layer surface per output. Start
// reading at wayland_main in wayland/run.cpp.
#pragma once

struct Platform;

// The Wayland platform's table (wayland/platform.cpp), which main installs
// before wayland_main.
extern const Platform wayland_platform;

// Start-up, surfaces and the frame loop on the display WAYLAND_DISPLAY (or
// WAYLAND_SOCKET) names; returns main's status after an orderly quit.
int wayland_main(int argc, char **argv);
