// Placeholder definitions until start-up, settings and the X error report land.
#include <cstdlib>
#include "harness/harness.h"
#include "harness/settings.h"
#include "harness/startup.h"
#include "harness/x_error.h"
// Lets code that names start-up, settings and X error symbols link: the variables can be read, but
// calling any function here ends the process through abort(). harness/startup.cpp and
// harness/settings.cpp define many of the same external names, so linking either beside these
// definitions gives duplicate symbols.
const char *program_name = "engine";
const char *program_class = "Engine";
// Zero-initialised as globals, so all four equal None until something assigns them.
Atom wm_protocols_atom, wm_delete_window_atom, net_wm_pid_atom, net_wm_ping_atom;
char title_text[255];
Widget harness_startup(int *, char **, XtAppContext *) { abort(); }
void std_descriptors_make_safe(void) { abort(); }
void args_strip_double_dash(int, char **) { abort(); }
std::string usage_text(const char *, const XrmOptionDescRec *, int, const char *) { abort(); }
void title_text_build(const char *, const char *) { abort(); }
char *resource_string(Display *, const char *, const char *) { abort(); }
int resource_bool(Display *, const char *, const char *) { abort(); }
int resource_int(Display *, const char *, const char *) { abort(); }
double resource_float(Display *, const char *, const char *) { abort(); }
unsigned long resource_pixel(Display *, Colormap, const char *, const char *) { abort(); }
int x_error_handler(Display *, XErrorEvent *) { abort(); }
int print_x_error(Display *, XErrorEvent *, FILE *) { abort(); }
