// engine: a lit, running 3-D car engine, drawn with OpenGL on an EGL context.
//
// To understand everything else, start reading main(): it chooses the
// platform and installs its table (common/platform.h), which is all the
// portable core (common/, gl/, text/, adapter/, meter/, engine/) knows of
// it. On X11: start-up (x11/startup.cpp, over common/startup.cpp), window
// setup (x11/windows.cpp), then the frame loop (x11/loop.cpp), which drives
// the engine mode (engine/) through the mode adapter (adapter/zorlmode.cpp).
// On Wayland the same mode runs through wayland/ (start at wayland_main in
// wayland/run.cpp).
#include "common/config_check.h"
#include "common/platform.h"
#include "common/signals.h"
#include "main/choice.h"
#include "main/rasteriser.h"
#include "main/table.h"
#include "wayland/wayland.h"
#include "x11/loop.h"
#include "x11/platform.h"
#include "x11/startup.h"
#include "x11/windows.h"

#if defined(__SANITIZE_ADDRESS__)
// NOTE: only in the sanitized build, no library is unloaded before exit. A
// library that leaks and is then unloaded (Mesa's driver, when it finds no
// configuration on an 8-bit server) would leave a leak report that names no
// module, which no suppression can match. Exported, so that every dlclose
// of the process comes here.
extern "C" int dlclose(void *)
{
    return 0;
}
#endif

int main(int argc, char **argv)
{
    signals_hold();
    config_check_answer(argc, argv, &engine_harness_table);
    // Before the visual hook initialises EGL.
    rasteriser_threads_choose();

    // The mode and the one platform table of the run, before anything reads
    // them.
    harness_table = engine_harness_table;
    if (platform_choose_from_environment(&argc, argv) == PLATFORM_WAYLAND) {
        platform_install(&wayland_platform);
        return wayland_main(argc, argv);
    }
    platform_install(&x11_platform);

    XtAppContext app;
    Widget toplevel = harness_startup(&argc, argv, &app);
    Display *dpy = XtDisplay(toplevel);

    HarnessWindows windows;
    harness_windows_setup(dpy, toplevel, &windows);
    return harness_run(dpy, &windows, app);
}
