// Placeholder definitions until window setup and the frame loop land.
#include <cstdlib>
#include "harness/loop.h"
#include "harness/windows.h"
// The variable starts at zero and can be used, while calling any function here aborts the process.
// main() calls harness_windows_setup before harness_run, so with these definitions it stops at the
// former.
int force_mono;
void harness_windows_setup(Display *, Widget, HarnessWindows *) { abort(); }
Window virtual_root_window(Screen *) { abort(); }
void show_shell_window(Display *, Widget, const char *) { abort(); }
Widget create_shell_window(Screen *, Widget, int, int) { abort(); }
void check_window_visual(Screen *, Window, Visual *, Colormap, int) { abort(); }
Bool is_map_notify_for(Display *, XEvent *, XPointer) { abort(); }
int harness_run(Display *, HarnessWindows *, XtAppContext) { abort(); }
int is_advance_key(XEvent *) { abort(); }
