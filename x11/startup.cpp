// The X11 start-up: from the bare process to a started toolkit with the
// merged options and defaults, the program's final name and class, the X
// error handler, the window-manager atoms and the title text.
#include "x11/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/command_line.h"
#include "common/config_file.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/startup.h"
#include "x11/toolkit_messages.h"
#include "x11/user_resources.h"
#include "x11/x_error.h"

Atom wm_protocols_atom;
Atom wm_delete_window_atom;
Atom net_wm_pid_atom;
Atom net_wm_ping_atom;

struct X11Startup {
    XtAppContext *app;
    Widget toplevel;
};

// The toolkit started with the merged rows and lines, which take their part
// of the command line; then the program's final name and class, the
// configuration file, the X error handler and the window-manager atoms.
static Display *x11_settings_start(void *data, XrmOptionDescRec *options, int option_count,
                                   char **defaults, int *argc, char **argv)
{
    X11Startup *x11 = static_cast<X11Startup *>(data);
    // The toolkit would say only "Can't open display: " with an empty name.
    int display_given = 0;
    std::string display = command_line_text("display", "Display", &display_given);
    std::string no_display = no_display_text(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"),
                                             display_given && !display.empty());
    if (!no_display.empty()) {
        report("%s", no_display.c_str());
        exit(1);
    }
    toolkit_messages_route();
    user_resources_guard();
    x11->toplevel = XtAppInitialize(x11->app, program_class, options, Cardinal(option_count), argc,
                                    argv, defaults, nullptr, 0);
    toolkit_messages_route_app(*x11->app);
    Display *dpy = DisplayOfScreen(XtScreen(x11->toplevel));
    // NOTE: the toolkit keeps the fallback list and reads it again when it
    // first builds another screen's database; it must not keep the lines,
    // which the start-up frees.
    XtAppSetFallbackResources(*x11->app, nullptr);

    String name = nullptr;
    String cls = nullptr;
    XtGetApplicationNameAndClass(dpy, &name, &cls);
    program_name_set(name);
    program_class = cls;

    // The configuration file goes under the command line, which the toolkit
    // has already merged: the command line's entries are put back over it.
    XrmDatabase toolkit_database = XtDatabase(dpy);
    config_settings_start(&toolkit_database, command_line_settings_copy());

    XSetErrorHandler(x_error_handler);
    command_line_note_other_platform(COMMAND_LINE_X11);

    // The four requests go out together and cost one round trip, not four.
    static const char *const atom_names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PID",
                                             "_NET_WM_PING"};
    Atom atoms[4] = {None, None, None, None};
    XInternAtoms(dpy, const_cast<char **>(atom_names), 4, False, atoms);
    wm_protocols_atom = atoms[0];
    wm_delete_window_atom = atoms[1];
    net_wm_pid_atom = atoms[2];
    net_wm_ping_atom = atoms[3];
    return dpy;
}

Widget x11_startup(int *argc, char **argv, XtAppContext *app)
{
    X11Startup x11 = {app, nullptr};
    const StartupSteps steps = {nullptr, x11_settings_start, &x11};
    startup_run(argc, argv, &steps);
    return x11.toplevel;
}
