// engine: a lit, running 3-D car engine, drawn with OpenGL on an EGL context.
//
// To understand everything else, start reading main(): it chooses the
// platform, installs its table (common/platform.h), which is all the
// portable core (common/, gl/, text/, adapter/, meter/, engine/) knows of
// it, and runs the platform's entry: x11_main (x11/loop.cpp),
// wayland_main (wayland/run.cpp) or, for a still picture in a file,
// snapshot_main (snapshot/run.cpp). The first two start up, make their
// windows or surfaces, and run the one frame loop (common/frame_loop.cpp),
// which drives the engine mode (engine/) through the mode adapter
// (adapter/zorlmode.cpp); a snapshot draws its frames off screen.
#include "common/config_check.h"
#include "common/platform.h"
#include "common/signals.h"
#include "main/choice.h"
#include "main/rasteriser.h"
#include "main/table.h"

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
    const PlatformEntry *entry = platform_entry(platform_choose_from_environment(&argc, argv));
    platform_install(entry->table);
    return entry->run(argc, argv);
}
