// Settings without an X server (common/settings_without_x.cpp) and the
// Wayland platform's own: the layer names.
#include "wayland/settings.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "common/command_line.h"
#include "common/settings_without_x.h"
#include "common/startup.h"
#include "text/ftfont.h"

XrmDatabase wayland_database;

// The position in this array is the number wayland_layer_parse returns, so reordering the names
// changes what each setting means.
const char *const wayland_layer_names[WAYLAND_LAYER_COUNT] = {"background", "bottom", "top",
                                                              "overlay"};

int wayland_layer_parse(const char *text)
{
    if (!text)
        return -1;
    // The cast matters: isspace is undefined for a negative char, which a non-ASCII byte can be.
    while (isspace((unsigned char)*text))
        text++;
    // The text is const, so trailing blanks are dropped by shortening the length: " Top " is left
    // as "Top " with length 3, and matches index 2.
    size_t length = strlen(text);
    while (length > 0 && isspace((unsigned char)text[length - 1]))
        length--;
    if (length == 0)
        return -1;
    // Equal lengths are required first, so a mere prefix such as "to" does not pass for "top".
    for (int i = 0; i < WAYLAND_LAYER_COUNT; i++)
        if (strlen(wayland_layer_names[i]) == length &&
            strncasecmp(wayland_layer_names[i], text, length) == 0)
            return i;
    return -2;
}

// The settings without X (common/settings_without_x.h), then the fonts'
// resolution from them.
static Display *settings_start(void *, XrmOptionDescRec *options, int, char **defaults,
                               int *argc, char **argv)
{
    wayland_database =
        settings_without_x_start(options, defaults, argc, argv, COMMAND_LINE_WAYLAND);
    // Reads the database just built, so it has to come after the assignment above.
    ft_rasteriser_settings.dpi = ft_font_database_dpi(wayland_database);
    return nullptr;
}

void wayland_settings_start(int *argc, char **argv)
{
    const StartupSteps steps = {nullptr, settings_start, nullptr};
    startup_run(argc, argv, &steps);
}
