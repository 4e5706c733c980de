// Memory after storms of resizes: the buffers of every size a window had
// are given back, and the heap pages they leave free go back to the system
// once the size holds, so the engine's resident memory at the size it
// started at is about what it was before (without: 20 MB more after a storm
// or three). Coarse on purpose: a few megabytes either way are the GL's
// own mappings coming and going.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/sanitizer.h"
#include "support/xclient.h"

namespace {

long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return 0;
}

// The least of a few readings, once the size has held for well over the
// frames after which memory is given back.
long resident_settled_kb(pid_t pid)
{
    sleep(3);
    long least = 0;
    for (int i = 0; i < 5; i++) {
        long kb = resident_kb(pid);
        if (kb > 0 && (least == 0 || kb < least))
            least = kb;
        usleep(200000);
    }
    return least;
}

// Sizes from 200x150 to 2000x1150 in turn, as a window manager's resizes,
// maximisations and returns bring them, each seen by the engine.
void storm(Display *dpy, Window window, unsigned *seed)
{
    for (int i = 0; i < 1500; i++) {
        *seed = *seed * 1103515245u + 12345u;
        XResizeWindow(dpy, window, 200 + (*seed >> 8) % 1800, 150 + (*seed >> 16) % 1000);
        XSync(dpy, False);
        usleep(2000);
    }
    XResizeWindow(dpy, window, 1280, 720);
    XSync(dpy, False);
}

TEST(ResizeMemory, ThreeStormsEndWhereTheyStarted)
{
    if (test_under_asan)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-geometry", "1280x720"})));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
    ASSERT_EQ(own.size(), 1u) << p.err_so_far();
    long before = resident_settled_kb(p.pid());
    ASSERT_GT(before, 0);
    unsigned seed = 7;   // the same storms every run
    for (int i = 0; i < 3; i++)
        storm(x.dpy, own[0], &seed);
    long after = resident_settled_kb(p.pid());
    EXPECT_LT(after - before, 8 * 1024) << before << " kB before, " << after << " kB after";
    EXPECT_TRUE(p.running()) << p.err_so_far();
    send_close_request(x.dpy, own[0]);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
