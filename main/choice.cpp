// The platform choice: forced by an option, else read from what the command
// line and the environment say about the session.
#include "main/choice.h"

#include <cstdlib>
#include <cstring>

#include "snapshot/snapshot.h"
#include "wayland/wayland.h"
#include "x11/platform.h"

// Takes the platform options out of the command line, picks a platform and maps it to its table
// and entry function. One pass over argv gathers what was asked for, and the findings are then
// weighed in a fixed order: snapshot, forced platform, X-only option or window variable, Wayland
// variables, then X11. argc and argv change in place, so later readers no longer see -wayland or
// -x11.
static const PlatformEntry platform_entries[] = {
    {.choice = PLATFORM_X11, .table = &x11_platform, .run = x11_main},
    {.choice = PLATFORM_WAYLAND, .table = &wayland_platform, .run = wayland_main},
    {.choice = PLATFORM_SNAPSHOT, .table = &snapshot_platform, .run = snapshot_main},
};

const PlatformEntry *platform_entry(PlatformChoice choice)
{
    for (const PlatformEntry &entry : platform_entries)
        if (entry.choice == choice)
            return &entry;
    // A choice without a row gets the first one, so X11 must stay at the top.
    return &platform_entries[0];
}

static const char *const x_only_options[] = {"-root", "-window-id", "-visual", "-install",
                                             "-display"};

// The option without its second leading dash, as start-up reads it.
static const char *option_form(const char *arg)
{
    return arg[0] == '-' && arg[1] == '-' ? arg + 1 : arg;
}

static int is_snapshot(const char *form)
{
    return strcmp(form, "-snapshot") == 0 || strncmp(form, "-snapshot=", 10) == 0;
}

static int is_set(const char *value)
{
    return value && value[0];
}

PlatformChoice platform_choose(int *argc, char **argv, const char *wayland_display,
                               const char *wayland_socket, const char *vellumbra_window)
{
    // PLATFORM_X11 is 0, so "not forced" needs a negative value.
    int forced = -1;
    int x_only = 0;
    int snapshot = 0;
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        const char *form = option_form(argv[i]);
        if (strcmp(form, "-wayland") == 0) {
            forced = PLATFORM_WAYLAND;
            continue;
        }
        if (strcmp(form, "-x11") == 0) {
            forced = PLATFORM_X11;
            continue;
        }
        if (is_snapshot(form))
            snapshot = 1;
        // "-display=:1" asks for X11 as "-display :1" does.
        size_t name_length = strcspn(form, "=");
        // Both length and text must match: "-display=:1" has name length 8 and matches "-display",
        // while "-displays" has 9 and does not.
        for (const char *option : x_only_options)
            if (strlen(option) == name_length && strncmp(form, option, name_length) == 0)
                x_only = 1;
        // kept never exceeds i, so compacting in place overwrites no argument still to be read.
        argv[kept++] = argv[i];
    }
    // After a removal the shortened list needs its own closing null; otherwise the original one
    // still stands.
    if (kept < *argc)
        argv[kept] = nullptr;
    *argc = kept;

    if (snapshot)
        return PLATFORM_SNAPSHOT;
    if (forced >= 0)
        return PlatformChoice(forced);
    if (x_only || is_set(vellumbra_window))
        return PLATFORM_X11;
    if (is_set(wayland_display) || is_set(wayland_socket))
        return PLATFORM_WAYLAND;
    return PLATFORM_X11;
}

PlatformChoice platform_choose_from_environment(int *argc, char **argv)
{
    return platform_choose(argc, argv, getenv("WAYLAND_DISPLAY"), getenv("WAYLAND_SOCKET"),
                           getenv("VELLUMBRA_WINDOW"));
}
