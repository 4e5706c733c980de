// The overlays on Wayland end to end: the title and the meter drawn at
// their corners, and at scale 2 a crisp picture with text twice as tall.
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
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/seat.h"

TEST(WaylandEngine, TitleTopLeftAndMeterBottomLeft)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    std::vector<std::string> args = {"-wayland"};
    args.insert(args.end(), overlay_args.begin(), overlay_args.end());
    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
    Shot shot;
    bool both = shot_until(c, "", &shot, [](const Shot &s) {
        return !title_box(s).empty() && !meter_box(s, 0, 0, s.w, s.h).empty();
    });
    ASSERT_TRUE(both) << engine.err_so_far();
    // Each about one font ascent (24 pixels at 96 dpi) from its corner's
    // edges: the title's first line below the top, the meter's last above
    // the bottom.
    Box title = title_box(shot), meter = meter_box(shot, 0, 0, shot.w, shot.h);
    EXPECT_GE(title.x0, 20);
    EXPECT_LE(title.x0, 40);
    EXPECT_GE(title.y0, 15);
    EXPECT_LE(title.y0, 40);
    EXPECT_GE(meter.x0, 20);
    EXPECT_LE(meter.x0, 40);
    EXPECT_GE(meter.y1, shot.h - 40);
    EXPECT_LE(meter.y1, shot.h - 10);
    // Two lines of 18 points: about two lines of 28 pixels.
    EXPECT_GE(title.height(), 40);
    EXPECT_LE(title.height(), 60);
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");

    // Without the options neither corner holds any.
    Process plain;
    ASSERT_TRUE(plain.start(engine_command({"-wayland", "-engine", "BMW M3", "-no-move", "-no-spin"}),
                            engine_options(c)));
    ASSERT_TRUE(shot_until(c, "", &shot, [](const Shot &s) { return !lit_box(s).empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(screenshot(c, "", &shot));
    EXPECT_TRUE(title_box(shot).empty());
    EXPECT_TRUE(meter_box(shot, 0, 0, shot.w, shot.h).empty());
    plain.stop(SIGTERM);
}

// t and f through a keyboard of the seat: the title and the meter shown
// where none was asked for at the start, then hidden and shown in place.
TEST(WaylandEngine, KeysShowAndHideTheTitleAndTheMeter)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(
        engine.start(engine_command({"-wayland", "-engine", "BMW M3", "-no-move", "-no-spin"}),
                     engine_options(c)));
    Shot shot;
    ASSERT_TRUE(shot_until(c, "", &shot, [](const Shot &s) { return !lit_box(s).empty(); }))
        << engine.err_so_far();
    const uint32_t key_t = 20, key_f = 33; // evdev codes
    const struct {
        uint32_t key;
        bool title, meter;
    } steps[] = {
        {key_t, true, false},  {key_f, true, true},  {key_t, false, true},
        {key_f, false, false}, {key_f, false, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.key == key_t ? "t" : "f") + " to title " +
                     (step.title ? "on" : "off") + ", meter " + (step.meter ? "on" : "off"));
        ASSERT_TRUE(type_key(c, step.key)) << "no virtual keyboard";
        EXPECT_TRUE(shot_until(c, "", &shot, [&](const Shot &s) {
            return title_box(s).empty() != step.title &&
                   meter_box(s, 0, 0, s.w, s.h).empty() != step.meter;
        })) << engine.err_so_far();
    }
    EXPECT_TRUE(engine.running());
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// At scale 2 the buffer has the output's pixels, not half of them shown
// twice as large, and the overlays' text is twice as tall as at scale 1 on
// a window of the same logical size: in full on a picture of 720 logical
// lines, and scaled down with it on one of 360.
TEST(WaylandEngine, ScaleTwoIsCrispWithTextTwiceAsTall)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    std::vector<std::string> args = {"-wayland"};
    args.insert(args.end(), overlay_args.begin(), overlay_args.end());
    struct Output {
        int width, height, scale;
    };
    const Output pairs[][2] = {
        {{1280, 720, 1}, {2560, 1440, 2}},
        {{640, 360, 1}, {1280, 720, 2}},
    };
    for (const auto &pair : pairs) {
        int heights[2] = {0, 0};
        for (int i = 0; i < 2; i++) {
            const Output &o = pair[i];
            std::string mode = std::to_string(o.width) + "x" + std::to_string(o.height);
            SCOPED_TRACE(mode + " at scale " + std::to_string(o.scale));
            ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-1", "mode", mode, "scale",
                                  std::to_string(o.scale)})
                          .exit_status,
                      0);
            Process engine;
            ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
            Shot shot;
            // A toplevel learns its output's scale once shown: its first
            // frames may still be at scale 1.
            bool crisp = shot_until(c, "", &shot, [](const Shot &s) {
                return crisp_share(s) > 100 && !title_box(s).empty() &&
                       !meter_box(s, 0, 0, s.w, s.h).empty();
            });
            EXPECT_TRUE(crisp) << "crisp share " << crisp_share(shot) << "\n" << engine.err_so_far();
            EXPECT_EQ(shot.w, o.width);
            EXPECT_EQ(shot.h, o.height);
            // The text follows the scale once the window is on the output.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            ASSERT_TRUE(screenshot(c, "", &shot));
            heights[i] = title_box(shot).height();
            EXPECT_GE(meter_box(shot, 0, 0, shot.w, shot.h).y1, shot.h - 20 * o.scale - 20);
            RunResult r = engine.stop(SIGTERM);
            EXPECT_EQ(r.err, "");
        }
        EXPECT_GE(heights[1], 2 * heights[0] - 4) << heights[0] << " then " << heights[1];
        EXPECT_LE(heights[1], 2 * heights[0] + 4) << heights[0] << " then " << heights[1];
    }
}

// Point sizes take the resolution of Xft.dpi, as on X11: at 192 dots per
// inch the title is twice as tall as at the default 96.
TEST(WaylandEngine, XftDpiSizesTheText)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    int heights[2] = {0, 0};
    const std::vector<std::string> resolutions[2] = {{}, {"-xrm", "Xft.dpi: 192"}};
    for (int i = 0; i < 2; i++) {
        std::vector<std::string> args = {"-wayland"};
        args.insert(args.end(), overlay_args.begin(), overlay_args.end());
        args.insert(args.end(), resolutions[i].begin(), resolutions[i].end());
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
        Shot shot;
        ASSERT_TRUE(shot_until(c, "", &shot, [](const Shot &s) { return !title_box(s).empty(); }))
            << engine.err_so_far();
        heights[i] = title_box(shot).height();
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_GE(heights[1], 2 * heights[0] - 4) << heights[0] << " then " << heights[1];
    EXPECT_LE(heights[1], 2 * heights[0] + 4) << heights[0] << " then " << heights[1];
}
