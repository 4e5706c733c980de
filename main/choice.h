// The choice of the platform the program runs on, made once in main before
// either platform's start-up.
#pragma once

enum PlatformChoice { PLATFORM_X11 = 0, PLATFORM_WAYLAND = 1, PLATFORM_SNAPSHOT = 2 };

struct Platform;

// A platform the program can run on: the table it installs and its entry,
// which runs the whole program and returns main's status.
struct PlatformEntry {
    PlatformChoice choice;
    const Platform *table;
    int (*run)(int argc, char **argv);
};

// The platform of a choice.
const PlatformEntry *platform_entry(PlatformChoice choice);

// -snapshot (with one or two dashes, its file after it or after "=") draws
// one picture into a file on neither, whatever else is given. -wayland and
// -x11 (with one or two dashes) force one and are removed from argv; the
// last one given counts. Without either: X11 when an X-only option is given
// (-root, -window-id, -visual, -install, -display, also as -option=value) or
// VELLUMBRA_WINDOW is set; otherwise Wayland when WAYLAND_DISPLAY or
// WAYLAND_SOCKET is set (an empty value counts as unset); otherwise X11.
PlatformChoice platform_choose(int *argc, char **argv, const char *wayland_display,
                               const char *wayland_socket, const char *vellumbra_window);
// The same with the process's environment.
PlatformChoice platform_choose_from_environment(int *argc, char **argv);
