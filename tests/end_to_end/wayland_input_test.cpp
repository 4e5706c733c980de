// Input and faults on Wayland end to end: keys through a virtual keyboard,
// the wheel through a virtual pointer, and a protocol error or garbage
// slipped in by a go-between.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/seat.h"
#include "support/wayland_proxy.h"

TEST(WaylandEngine, OverlayLayerQuitsOnQWithStatus0)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "overlay"}), engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_TRUE(type_key(c, 16 /* KEY_Q */)) << "no virtual keyboard";
    RunResult r = engine.wait(10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(WaylandEngine, OverlayLayerAdvanceKeyKeepsItRunning)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "top"}), engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_TRUE(type_key(c, 57 /* KEY_SPACE */)) << "no virtual keyboard";
    ASSERT_TRUE(type_key(c, 30 /* KEY_A */)) << "no virtual keyboard";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(engine.running());
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_TRUE(type_key(c, 1 /* KEY_ESC */)) << "no virtual keyboard";
    RunResult r = engine.wait(10);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// The wheel turns the model. At one frame a second, without the wander,
// the spin and the crank move the engine's outline a little from one frame
// to the next; sixty wheel steps between two frames tip it over (the
// wheel's turn applies with the spin, as on X11).
// The next screen copy that differs from `last`: the program's next frame.
// False when none came within the time given.
static bool next_frame(const Compositor &c, const Shot &last, Shot *shot, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (screenshot(c, "", shot) && shot->rgb != last.rgb)
            return true;
    }
    return false;
}

TEST(WaylandEngine, WheelTurnsTheModel)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(
        engine_command({"-wayland", "-engine", "BMW M3", "-no-move", "-delay", "1000000"}),
        engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    // Frame to frame, by the picture's own changes rather than by the clock,
    // so that a slow build still compares whole frames: the tumble alone,
    // then the frames that take the wheel's turn (the one drawn while the
    // steps arrive may be done already, so two).
    Shot shots[5];
    ASSERT_TRUE(screenshot(c, "", &shots[0]));
    ASSERT_TRUE(next_frame(c, shots[0], &shots[1], 20));
    ASSERT_TRUE(next_frame(c, shots[1], &shots[2], 20));
    long drift = std::max(outline_change(shots[0], shots[1]), outline_change(shots[1], shots[2]));
    ASSERT_TRUE(scroll_wheel(c, 60)) << "no virtual pointer";
    ASSERT_TRUE(next_frame(c, shots[2], &shots[3], 20));
    ASSERT_TRUE(next_frame(c, shots[3], &shots[4], 20));
    long turned = std::max(outline_change(shots[2], shots[3]), outline_change(shots[3], shots[4]));
    EXPECT_GT(turned, 3 * drift) << "the outline changes by " << drift << " pixels a frame";
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// Words of a message's header and arguments, as bytes on the wire.
static std::vector<unsigned char> wire(const std::vector<uint32_t> &words)
{
    std::vector<unsigned char> bytes(words.size() * 4);
    memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Bytes a broken or hostile peer might send: the same on every machine.
static std::vector<unsigned char> garbage(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(count);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// What a peer slips in between the compositor's messages in the middle of
// the run, a protocol error or bytes that are no message, ends the program
// with one line of its own and status 1, within seconds: never a wait
// without end for a message that will not come.
TEST(WaylandEngine, ProtocolErrorOrGarbageEndsWithOneLineAndStatus1)
{
    const std::string garbled = "engine: garbled message from Wayland display proxy-0\n";
    const struct Case {
        const char *name;
        std::vector<unsigned char> bytes;   // empty: a protocol error
        std::string line;
    } cases[] = {
        {"a protocol error", {}, "engine: Wayland protocol error 3 on wl_display@1\n"},
        {"garbage from a peer", garbage(64, 1), garbled},
        {"garbage from a peer, a longer run", garbage(1000, 2), garbled},
        {"a message of no length", wire({1000, 0}), garbled},
        {"a message longer than any", wire({1, 0xfff0u << 16}), garbled},
        {"a message that stops short", wire({1, 32u << 16, 1, 2}), garbled},
        {"an event the object has not", wire({1, 8u << 16 | 9}), garbled},
        {"a message shorter than its header", wire({1, 4u << 16, 1}), garbled},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Compositor c;
        ASSERT_TRUE(sway_start(&c)) << "sway did not start";
        WaylandProxy proxy;
        ASSERT_TRUE(proxy.start(c, "proxy-0"));
        RunOptions options = engine_options(c);
        options.env.push_back("WAYLAND_DISPLAY=proxy-0");
        Process engine;
        ASSERT_TRUE(engine.start(engine_command({"-wayland"}), options));
        ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
        if (k.bytes.empty())
            proxy.inject_error(3, "the test's own error");
        else
            proxy.inject(k.bytes);
        RunResult r = engine.wait(15);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, k.line);
    }
}
