// Settings without an X server. The toolkit is not started: its option
// parsing and resource merging are done here with Xrm, in the same order
// (fallback defaults, then the user's resources, then the configuration
// file, then the command line), so that every setting reads as it would on
// X11.
#include "common/settings_without_x.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "common/command_line.h"
#include "common/config_file.h"
#include "common/geometry.h"
#include "common/harness.h"
#include "common/startup.h"

XrmDatabase settings_without_x_start(XrmOptionDescRec *options, char **defaults, int *argc,
                                     char **argv, int running)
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
    command_line_note_other_platform(running);
    return database;
}

void settings_geometry_size(const char *text, int *width, int *height)
{
    GeometrySizes sizes;
    geometry_sizes_read(text, HARNESS_DEFAULT_WIDTH, HARNESS_DEFAULT_HEIGHT, &sizes);
    *width = sizes.width;
    *height = sizes.height;
}
