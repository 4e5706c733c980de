// KWin's window list on plain values: the outputs a window's geometry puts
// it on, and the state flags as the covering rule reads them, odd values
// among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wayland/plasma_windows.h"
#include "wayland/toplevels.h"

TEST(PlasmaWindows, OutputsUnderAWindow)
{
    // Two outputs side by side, and one of no size yet.
    const std::vector<OutputPlace> outputs = {
        {1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 720}, {3, 0, 0, 0, 0}};
    struct Case {
        const char *what;
        long long x, y, width, height;
        std::vector<uint32_t> on;
    } cases[] = {
        {"filling the first", 0, 0, 1280, 720, {1}},
        {"filling the second", 1280, 0, 1280, 720, {2}},
        {"across both", 640, 0, 1280, 720, {1, 2}},
        {"touching the edge only", 0, 720, 1280, 100, {}},
        {"beyond every output", 5000, 5000, 100, 100, {}},
        {"of no size", 0, 0, 0, 0, {}},
        {"from far to the left", -100000, 0, 100001, 10, {1}},
        {"of the largest size", 0, 0, 0xffffffffLL, 0xffffffffLL, {1, 2}},
        {"at the far corner", 2147483647LL, 2147483647LL, 0xffffffffLL, 0xffffffffLL, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plasma_window_outputs(c.x, c.y, c.width, c.height, outputs), c.on) << c.what;
}

TEST(PlasmaWindows, StateFlags)
{
    struct Case {
        uint32_t flags;
        int activated, minimized, maximized, fullscreen;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 1, 0, 0, 0},
        {2, 0, 1, 0, 0},
        {4, 0, 0, 1, 0},
        {8, 0, 0, 0, 1},
        // KWin's own: closeable, movable and the like, then maximized and active.
        {233216, 0, 0, 0, 0},
        {233221, 1, 0, 1, 0},
        {233222, 0, 1, 1, 0},
        // Bits no version defines are ignored.
        {0xfff00000u, 0, 0, 0, 0},
        {0xffffffffu, 1, 1, 1, 1},
    };
    for (const Case &c : cases) {
        ToplevelSeen seen{};
        plasma_state_read(c.flags, &seen);
        EXPECT_EQ(seen.activated, c.activated) << c.flags;
        EXPECT_EQ(seen.minimized, c.minimized) << c.flags;
        EXPECT_EQ(seen.maximized, c.maximized) << c.flags;
        EXPECT_EQ(seen.fullscreen, c.fullscreen) << c.flags;
    }
}
