// The engine's use of the heap: frames, motion and wheel events allocate
// nothing once running, and a re-initialisation releases what the one
// before it allocated.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/input.h"
#include "engine/motion.h"
#include "engine/state.h"
#include "support/engine_state_egl.h"
#include "support/heap_counter.h"
#include "support/sanitizer.h"

namespace {

// Allocations the engine's own code makes while fn runs on this thread.
template <typename Fn> unsigned long allocations_of(Fn fn)
{
    return heap_allocations_of(HeapRule::AskedByProgram, fn);
}

// Each test starts from a fresh 1280 x 720 context on the Corvette. SetUp makes no state itself,
// so a test draws a frame before it looks into es().
class EngineHeap : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_UNDER_ASAN(ASAN_REPLACES_MALLOC);
        ctx = test_engine_context(1280, 720);
        test_engine_settings("corvette_z06");
        move_setting = spin_setting = 1;
        titles_setting = 0;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip in SetUp. The skip comes before ctx is
        // assigned, so ctx is still null here and there is nothing to release.
        if (!ctx)   // skipped
            return;
        zorlmode_free(ctx->display, ctx->window, ctx);
        heap_watch_clear();
    }
    void frame() { zorlmode_draw(ctx->display, ctx->window, ctx); }
    EngineState *es() const { return test_engine_slot(ctx); }
    // The event is zeroed first, so fields not set below read as zero. The state argument carries
    // the modifier mask, such as ShiftMask.
    XEvent button(int type, unsigned int number, unsigned int state = 0)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.type = type;
        e.xbutton.display = ctx->display;
        e.xbutton.window = ctx->window;
        e.xbutton.button = number;
        e.xbutton.state = state;
        return e;
    }
    ModeContext *ctx = nullptr;
};

TEST_F(EngineHeap, RunningFramesAllocateNothing)
{
    // A whole cycle first, so that every state the GL meets has been met.
    for (int f = 0; f < 60; f++)
        frame();
    // X reports wheel turns as presses of buttons 4 to 7. The press of 4 starts the momentum that
    // the measured frames need; the one release event is reused after every press below.
    XEvent wheel = button(ButtonPress, 4), release = button(ButtonRelease, 1);
    engine_handle_event(ctx, &wheel);
    engine_handle_event(ctx, &release);
    for (int f = 0; f < 60; f++)
        frame();

    EngineState *state = es();
    ASSERT_NE(state->rotator, nullptr);
    // If the momentum had died out during the 60 frames, the count below would pass without
    // covering it, so the test stops here.
    ASSERT_NE(state->trackball->momentum_decay_y, 0);   // the momentum still plays
    // Rendering is called directly, without zorlmode_draw around it. A crank cycle takes 60 frames
    // at 12 degrees a frame or 48 at 15, so 96 frames go round at least once.
    unsigned long n = allocations_of([&] {
        for (int f = 0; f < 96; f++)
            engine_frame_render(state, 1280, 720);
    });
    EXPECT_EQ(n, 0u) << "allocations in 96 frames; the GL made " << heap_theirs();

    // The motion alone, with its random draws, and the wheel.
    n = allocations_of([&] {
        double p[3];
        for (int f = 0; f < 1000; f++) {
            // The position lands in an array on the stack and is not looked at; what counts is
            // whether computing it allocates.
            rotator_wander_position(state->rotator, p);
            for (int i = 0; i < 3; i++)
                rotator_step_axis(&state->rotator->spin_angle[i], &state->rotator->spin_velocity[i],
                                  &state->rotator->spin_acceleration[i],
                                  state->rotator->spin_speed[i], state->rotator->max_velocity);
            trackball_momentum_step(state->trackball);
        }
        // Four buttons, each with and without Shift, make eight presses. The release after each
        // one ends it before the next begins.
        for (unsigned int b = 4; b <= 7; b++)
            for (unsigned int modifiers : { 0u, (unsigned)ShiftMask }) {
                XEvent e = button(ButtonPress, b, modifiers);
                engine_handle_event(ctx, &e);
                engine_handle_event(ctx, &release);
            }
    });
    EXPECT_EQ(n, 0u);
}

TEST_F(EngineHeap, ReinitialisationReleasesThePreviousRecords)
{
    frame();
    const char *next[] = { "bmw_m3", "jaguar xke", "honda-insight", "vw_beetle" };
    for (const char *name : next) {
        SCOPED_TRACE(name);
        EngineState *state = es();
        ASSERT_NE(state->title, nullptr);
        // The addresses must be noted before engine_init, since afterwards the fields hold the new
        // records.
        heap_watch(0, state->rotator);
        heap_watch(1, state->trackball);
        heap_watch(2, state->title);
        test_engine_settings(name);
        // The release count is a running total, so the round's share is the difference from this
        // value.
        unsigned long before_released = heap_released();
        unsigned long made = allocations_of([&] { engine_init(ctx); });
        // Freeing is checked through the watches and not by comparing pointers: the allocator may
        // hand a freed address out again, so an equal pointer would prove nothing.
        EXPECT_TRUE(heap_watched_freed(0)) << "rotator";
        EXPECT_TRUE(heap_watched_freed(1)) << "trackball";
        EXPECT_TRUE(heap_watched_freed(2)) << "title";
        // The new ones were made afresh.
        EXPECT_NE(es()->rotator, nullptr);
        EXPECT_NE(es()->trackball, nullptr);
        EXPECT_NE(es()->title, nullptr);
        // Rotator, trackball and title account for three; the bound leaves room for other
        // allocations during set-up.
        EXPECT_GE(made, 3u);
        EXPECT_GE(heap_released() - before_released, 3u);
        // Drawing shows that the new records are usable, and the next round then replaces an
        // engine that has run.
        frame();
    }
}

}  // namespace
