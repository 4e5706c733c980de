// Settings without an X server. The toolkit is not started: its option
// parsing and resource merging are done here with Xrm, in the same order
// (fallback defaults, then the user's resources, then the configuration
// file, then the command line), so that every setting reads as it would on
// X11.
#include "wayland/settings.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/config_file.h"
#include "common/command_line.h"
#include "common/harness.h"
#include "common/settings.h"
#include "common/startup.h"
#include "wayland/ftfont.h"

XrmDatabase wayland_database;

int wayland_layer_parse(const char *text)
{
    if (!text)
        return -1;
    while (isspace((unsigned char)*text))
        text++;
    size_t length = strlen(text);
    while (length > 0 && isspace((unsigned char)text[length - 1]))
        length--;
    if (length == 0)
        return -1;
    static const char *const names[] = {"background", "bottom", "top", "overlay"};
    for (int i = 0; i < 4; i++)
        if (strlen(names[i]) == length && strncasecmp(names[i], text, length) == 0)
            return i;
    return -2;
}

void wayland_geometry_size(const char *text, int *width, int *height)
{
    *width = HARNESS_DEFAULT_WIDTH;
    *height = HARNESS_DEFAULT_HEIGHT;
    if (!text)
        return;
    int x, y;
    unsigned int w = 0, h = 0;
    int mask = XParseGeometry(text, &x, &y, &w, &h);
    if ((mask & WidthValue) && w > 0 && w <= 32767)
        *width = int(w);
    if ((mask & HeightValue) && h > 0 && h <= 32767)
        *height = int(h);
}

double wayland_xft_dpi(XrmDatabase database)
{
    // Looked up as Xft looks it up on X11 (XGetDefault of "Xft", "dpi").
    char *type = nullptr;
    XrmValue value;
    if (!database || !XrmGetResource(database, "Xft.dpi", "Program.Name", &type, &value) ||
        !value.addr)
        return ft_font_dpi_parse(nullptr);
    std::string text(value.addr, strnlen(value.addr, value.size));
    return ft_font_dpi_parse(text.c_str());
}

// The settings as the toolkit would start them: the default lines, the
// user's resource files, the configuration file, then the command line, in a
// database built with Xrm alone; the program's name as the toolkit would
// give it.
static Display *settings_start(void *, XrmOptionDescRec *options, int,
                               char **defaults, int *argc, char **argv)
{
    XrmInitialize();
    XrmDatabase database = nullptr;
    for (int i = 0; defaults && defaults[i]; i++)
        XrmPutLineResource(&database, defaults[i]);
    user_resources_merge(&database);

    std::string name = application_name(*argc, argv, getenv("RESOURCE_NAME"));
    program_name_set(name.c_str());

    // One table, as the toolkit parses its own options and the program's
    // together: an argument of one is never read as an option of the other.
    XrmOptionDescRec *all = nullptr;
    int all_count = options_merge(toolkit_options, options, &all);
    XrmDatabase command_line = nullptr;
    XrmParseCommand(&command_line, all, all_count, program_name, argc, argv);
    free(all);
    // The configuration file goes between the user's resources and the
    // command line.
    config_settings_start(&database, command_line);
    wayland_database = database;
    ft_rasteriser_settings.dpi = wayland_xft_dpi(database);
    command_line_note_other_platform(COMMAND_LINE_WAYLAND);
    return nullptr;
}

void wayland_settings_start(int *argc, char **argv)
{
    const StartupSteps steps = {nullptr, settings_start, nullptr};
    startup_run(argc, argv, &steps);
}
