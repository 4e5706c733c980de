// The engine's use of the heap: frames, motion and wheel events allocate
// nothing once running, and a re-initialisation releases what the one
// before it allocated.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>

#include "engine/catalogue.h"
#include "engine/draw.h"
#include "engine/input.h"
#include "engine/motion.h"
#include "engine/state.h"
#include "engine_state_egl.h"

// Every allocation of this program passes through here. Only those made on
// the thread that counts are counted, so that the GL's own worker threads
// do not; and only those the program's own code asks for, directly or
// through the C and C++ libraries: the GL driver keeps caches of its own.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

__thread int counting, in_hook;
__thread unsigned long allocated, released, elsewhere;

enum { WATCHED = 8 };
void *watched[WATCHED];
int watched_freed[WATCHED];

bool in_program(const void *pc)
{
    static Dl_info self;
    if (!self.dli_fbase)
        dladdr((const void *)&in_program, &self);
    Dl_info info;
    return dladdr(pc, &info) && info.dli_fbase == self.dli_fbase;
}

bool in_runtime(const void *pc)
{
    Dl_info info;
    if (!dladdr(pc, &info) || !info.dli_fname)
        return false;
    return strstr(info.dli_fname, "/libc.so") || strstr(info.dli_fname, "/libstdc++.so") ||
           strstr(info.dli_fname, "/libgcc_s.so");
}

// caller: the return address in whoever called the allocator.
void note_allocation(const void *caller)
{
    if (!counting || in_hook)
        return;
    in_hook = 1;
    bool ours = in_program(caller);
    if (!ours && in_runtime(caller)) {
        // Through strdup, operator new and the like: whose code asked?
        void *pc[48];
        int n = backtrace(pc, 48);
        int i = 0;
        while (i < n && in_program(pc[i]))   // this allocator
            i++;
        while (i < n && in_runtime(pc[i]))
            i++;
        ours = i < n && in_program(pc[i]);
    }
    if (ours)
        allocated++;
    else
        elsewhere++;
    in_hook = 0;
}

}  // namespace

extern "C" void *malloc(size_t size)
{
    note_allocation(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    note_allocation(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t size)
{
    note_allocation(__builtin_return_address(0));
    return __libc_realloc(p, size);
}

extern "C" void *memalign(size_t alignment, size_t size)
{
    note_allocation(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" void *aligned_alloc(size_t alignment, size_t size)
{
    note_allocation(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void **out, size_t alignment, size_t size)
{
    note_allocation(__builtin_return_address(0));
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void free(void *p)
{
    if (p && counting) {
        released++;
        for (int i = 0; i < WATCHED; i++)
            if (watched[i] == p)
                watched_freed[i] = 1;
    }
    __libc_free(p);
}

namespace {

// Allocations made by fn on this thread.
template <typename Fn> unsigned long allocations_of(Fn fn)
{
    unsigned long before = allocated;
    counting = 1;
    fn();
    counting = 0;
    return allocated - before;
}

class EngineHeap : public testing::Test {
protected:
    void SetUp() override
    {
        // The first backtrace loads the unwinder.
        void *pc[4];
        backtrace(pc, 4);
        ctx = test_engine_context(1280, 720);
        test_engine_settings("corvette_z06");
        move_setting = spin_setting = 1;
        titles_setting = 0;
    }
    void TearDown() override
    {
        zorlmode_free(ctx->display, ctx->window, ctx);
        memset(watched, 0, sizeof watched);
    }
    void frame() { zorlmode_draw(ctx->display, ctx->window, ctx); }
    EngineState *es() const { return test_engine_slot(ctx); }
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
    XEvent wheel = button(ButtonPress, 4), release = button(ButtonRelease, 1);
    engine_handle_event(ctx, &wheel);
    engine_handle_event(ctx, &release);
    for (int f = 0; f < 60; f++)
        frame();

    EngineState *state = es();
    ASSERT_NE(state->rotator, nullptr);
    ASSERT_NE(state->trackball->momentum_decay_y, 0);   // the momentum still plays
    unsigned long n = allocations_of([&] {
        for (int f = 0; f < 96; f++)
            engine_frame_render(state, 1280, 720);
    });
    EXPECT_EQ(n, 0u) << "allocations in 96 frames; the GL made " << elsewhere;

    // The motion alone, with its random draws, and the wheel.
    n = allocations_of([&] {
        double p[3];
        for (int f = 0; f < 1000; f++) {
            rotator_wander_position(state->rotator, p);
            for (int i = 0; i < 3; i++)
                rotator_step_axis(&state->rotator->spin_angle[i], &state->rotator->spin_velocity[i],
                                  &state->rotator->spin_acceleration[i],
                                  state->rotator->spin_speed[i], state->rotator->max_velocity);
            trackball_momentum_step(state->trackball);
        }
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
        watched[0] = state->rotator;
        watched[1] = state->trackball;
        watched[2] = state->title;
        memset(watched_freed, 0, sizeof watched_freed);
        test_engine_settings(name);
        unsigned long before_released = released;
        unsigned long made = allocations_of([&] { engine_init(ctx); });
        EXPECT_TRUE(watched_freed[0]) << "rotator";
        EXPECT_TRUE(watched_freed[1]) << "trackball";
        EXPECT_TRUE(watched_freed[2]) << "title";
        // The new ones were made afresh.
        EXPECT_NE(es()->rotator, nullptr);
        EXPECT_NE(es()->trackball, nullptr);
        EXPECT_NE(es()->title, nullptr);
        EXPECT_GE(made, 3u);
        EXPECT_GE(released - before_released, 3u);
        frame();
    }
}

}  // namespace
