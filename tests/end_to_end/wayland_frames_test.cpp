// Frames on Wayland end to end: the size a 0x0 configure leaves, the GL's
// size limit, resizes by configure, and a window not shown costing nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"

static const char floating_config[] = "for_window [app_id=\"engine\"] floating enable\n";

// A floating window's first configure is 0x0: the size is the client's,
// from -geometry, and its first buffer already has it.
TEST(WaylandEngine, ZeroConfigureLeavesTheGeometrySize)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_config)) << "sway did not start";
    std::vector<std::string> args = {"-wayland", "-geometry", "640x480"};
    args.insert(args.end(), overlay_args.begin(), overlay_args.end());
    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
    Shot shot;
    bool drawn = shot_until(c, "", &shot, [](const Shot &s) {
        Box w = window_box(s);
        return !w.empty() && !title_box(s, w.x0, w.y0).empty() &&
               !meter_box(s, w.x0, w.y0, w.x1 + 1, w.y1 + 1).empty();
    });
    ASSERT_TRUE(drawn) << engine.err_so_far();
    Box w = window_box(shot);
    EXPECT_EQ(w.x1 - w.x0 + 1, 640);
    EXPECT_EQ(w.y1 - w.y0 + 1, 480);
    Box title = title_box(shot, w.x0, w.y0);
    Box meter = meter_box(shot, w.x0, w.y0, w.x1 + 1, w.y1 + 1);
    EXPECT_LE(title.y0 - w.y0, 40);
    EXPECT_LE(title.x0 - w.x0, 40);
    EXPECT_LE(w.y1 - meter.y1, 40);
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// A window larger than the GL can draw is drawn at the largest size of its
// shape that the GL can draw, which the viewport scales up to the window,
// and said so once. Long and thin, so that what is drawn stays small.
TEST(WaylandEngine, WindowBeyondTheGlLimitsIsDrawnSmaller)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_config)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland", "-geometry", "30000x600"}),
                             engine_options(c)));
    const std::string said = "engine: window of 30000x600 is larger than GL can draw (";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.err_so_far().find(said) == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    // The window is on the output, drawn: its middle, where the engine
    // turns, shows it.
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("); drawing at 16384x327\n"), std::string::npos) << r.err;
}

// A window or layer surface follows the size its configures give: the
// meter stays at the bottom of the output as its mode changes.
TEST(WaylandEngine, ResizeFollowsTheConfigure)
{
    const std::vector<std::string> kinds[] = {{"-wayland"}, {"-layer", "background"}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.back());
        Compositor c;
        ASSERT_TRUE(sway_start(&c)) << "sway did not start";
        std::vector<std::string> args = kind;
        args.insert(args.end(), overlay_args.begin(), overlay_args.end());
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
        for (const char *mode : {"1280x720", "800x600", "1024x768"}) {
            SCOPED_TRACE(mode);
            ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-1", "mode", mode}).exit_status, 0);
            Shot shot;
            bool placed = shot_until(c, "", &shot, [](const Shot &s) {
                Box meter = meter_box(s, 0, 0, s.w, s.h);
                return !meter.empty() && meter.y1 >= s.h - 40 && meter.y1 <= s.h - 10 &&
                       !title_box(s).empty();
            });
            EXPECT_TRUE(placed) << shot.w << "x" << shot.h << " meter bottom at "
                                << meter_box(shot, 0, 0, shot.w, shot.h).y1 << "\n"
                                << engine.err_so_far();
            EXPECT_EQ(std::to_string(shot.w) + "x" + std::to_string(shot.h), mode);
        }
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.err, "");
    }
}

// The process's processor time so far, in clock ticks.
static long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// A window the compositor does not show gets no frame callbacks, and costs
// no drawing: its processor time stands still (coarsely: under a tenth of a
// second in three) until it is shown again.
TEST(WaylandEngine, HiddenWindowCostsNoDrawing)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland"}), engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_EQ(swaymsg(c, {"[app_id=engine]", "move", "scratchpad"}).exit_status, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(lit_share(c, ""), 0);
    long before = cpu_ticks(engine.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long hidden = cpu_ticks(engine.pid()) - before;
    EXPECT_LT(hidden, sysconf(_SC_CLK_TCK) / 10) << hidden << " ticks while hidden";
    ASSERT_EQ(swaymsg(c, {"[app_id=engine]", "scratchpad", "show"}).exit_status, 0);
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}
