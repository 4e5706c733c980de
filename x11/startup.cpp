// The X11 start-up: from the bare process to a started toolkit with the
// merged options and defaults, the program's final name and class, the X
// error handler, the window-manager atoms and the title text.
#include "x11/startup.h"

#include <cstdio>
#include <cstdlib>

#include "common/settings.h"
#include "common/startup.h"
#include "x11/x_error.h"

Atom wm_protocols_atom;
Atom wm_delete_window_atom;
Atom net_wm_pid_atom;
Atom net_wm_ping_atom;

Widget harness_startup(int *argc, char **argv, XtAppContext *app)
{
    HarnessTable *table = &harness_table;

    startup_begin(*argc, argv);

    XrmOptionDescRec *options = nullptr;
    int option_count = options_merge(harness_options, table->option_table, &options);
    char **defaults = defaults_merge(harness_defaults, table->default_resources, table->class_name);

    args_strip_double_dash(*argc, argv);

    Widget toplevel = XtAppInitialize(app, program_class, options, Cardinal(option_count), argc,
                                      argv, defaults, nullptr, 0);
    Display *dpy = DisplayOfScreen(XtScreen(toplevel));

    String name = nullptr;
    String cls = nullptr;
    XtGetApplicationNameAndClass(dpy, &name, &cls);
    program_name_set(name);
    program_class = cls;

    XSetErrorHandler(x_error_handler);

    // The four requests go out together and cost one round trip, not four.
    static const char *const atom_names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PID",
                                             "_NET_WM_PING"};
    Atom atoms[4] = {None, None, None, None};
    XInternAtoms(dpy, const_cast<char **>(atom_names), 4, False, atoms);
    wm_protocols_atom = atoms[0];
    wm_delete_window_atom = atoms[1];
    net_wm_pid_atom = atoms[2];
    net_wm_ping_atom = atoms[3];

    char *title = resource_string(dpy, "title", "Title");
    title_text_build(title, program_class);
    free(title);

    // Anything the toolkit left is a help request or an unknown option.
    if (*argc > 1) {
        std::string text = usage_text(title_text, options, option_count, argv[1]);
        fputs(text.c_str(), stderr);
        exit(is_help_request(argv[1]) ? 0 : 1);
    }

    // NOTE: the toolkit keeps the fallback list and reads it again when it
    // first builds another screen's database; it must not keep freed lines.
    XtAppSetFallbackResources(*app, nullptr);
    defaults_free(defaults);
    free(options);
    return toplevel;
}
