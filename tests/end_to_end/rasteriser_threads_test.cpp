// The software rasteriser's thread count: the program's own choice when
// LP_NUM_THREADS is unset, the user's value untouched when it is set, seen
// both in the value chosen and in the rendering threads the running
// program has.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "main/rasteriser.h"
#include "support/run.h"
#include "support/xclient.h"

TEST(RasteriserThreads, ValueChosenOnlyWhenUnset)
{
    const std::string chosen = std::to_string(int(RASTERISER_THREADS));
    const char *value = rasteriser_threads_value(nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value, chosen);
    // Any value of the user's, even one the rasteriser cannot read, is left alone.
    for (const char *user_value : {"", "0", "8", "many"}) {
        SCOPED_TRACE(std::string("LP_NUM_THREADS=") + user_value);
        EXPECT_EQ(rasteriser_threads_value(user_value), nullptr);
    }
}

// Threads of the process named by the rasteriser ("llvmpipe-0", ...).
static int rendering_threads(pid_t pid)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    int count = 0;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe-", 0) == 0)
            count++;
    }
    closedir(dir);
    return count;
}

// Waits until the window shows anything but its black background; the
// deadline guards against a hang.
static bool wait_for_drawing(Display *dpy, Window window, double timeout)
{
    for (double waited = 0; waited < timeout; waited += 0.02) {
        Pixels pixels;
        if (grab_window(dpy, window, &pixels))
            for (uint32_t rgb : pixels.rgb)
                if (rgb != 0)
                    return true;
        usleep(20000);
    }
    return false;
}

TEST(RasteriserThreads, RunningProgramHasTheChosenThreads)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    int chosen = RASTERISER_THREADS;
    struct Case {
        const char *setting;   // "LP_NUM_THREADS=..." or "LP_NUM_THREADS" to unset
        int threads;
    } cases[] = {
        {"LP_NUM_THREADS", chosen},
        {"LP_NUM_THREADS=1", 1},
        {"LP_NUM_THREADS=3", 3},
        {"LP_NUM_THREADS=0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        RunOptions options;
        options.env = {c.setting};
        Process engine;
        ASSERT_TRUE(engine.start(engine_command({"-engine", "BMW M3", "-no-move", "-no-spin"}),
                                 options));
        std::vector<Window> windows = wait_for_windows_of_pid(dpy, engine.pid(), 1, 30);
        ASSERT_EQ(windows.size(), 1u) << engine.err_so_far();
        // A drawn engine means every rendering thread has started and named
        // itself.
        ASSERT_TRUE(wait_for_drawing(dpy, windows[0], 30)) << engine.err_so_far();
        EXPECT_EQ(rendering_threads(engine.pid()), c.threads);
        RunResult r = engine.stop();
        EXPECT_EQ(r.err, "");
    }
    XCloseDisplay(dpy);
}
