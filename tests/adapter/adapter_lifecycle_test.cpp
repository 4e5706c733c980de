// The mode life cycle: contexts, screen slots, lazy initialisation and the
// dispatch of frames, resizes, events and frees to a recording mode that
// draws into real windows.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/zorlmode.h"
#include "support/adapter_support.h"
#include "common/harness.h"

// ------------------------------------------------------------ the recording mode

struct FixtureState {
    // Zero when a slot starts, then 100 plus the slot number once rec_init has run, so slot 1
    // holds 101. A test also writes 55 here to see whether work on slot 0 touches its neighbour.
    int marker;
    // Widens the record to sixteen ints, so neighbouring markers lie a whole record apart and a
    // wrong stride between slots would miss them.
    int filler[15];
};
// The mode's own pointer to its per-slot states. zorlmode_mi_init receives its address and fills
// it in; when the last screen goes or a variable change resets the mode, it is null again. It must
// be null before a new ModeTable first uses it, since a leftover value aborts.
static FixtureState *fixture_states;

// Each hook appends one line here in the order it runs. Tests compare the whole vector, so an
// extra, missing or misplaced call fails them.
static std::vector<std::string> calls;
static int init_sets_clear;          // init_hook asks for a clean window
static int init_writes_delay = -1;   // >= 0: init_hook sets delay to it
static int draw_writes_delay = -1;   // >= 0: draw_hook sets delay to it
static int event_answer = 1;
// Pixel (1,1) as rec_init found it. smear() paints that spot red, so black here means the window
// was cleared before the hook ran. SetUp does not reset it, so read it only after an init in the
// same test.
static unsigned long pixel_seen_at_init;

static std::string slot_of(ModeContext *ctx)
{
    return std::to_string(ctx->screen_number);
}

// zorlmode_mi_init has to come first: it provides the array, runs free_hook on any earlier state
// of this slot and zeroes the record. That is why a restart is logged as "free 0" followed by
// "init 0".
static void rec_init(ModeContext *ctx)
{
    zorlmode_mi_init(ctx, sizeof(FixtureState), (void **)&fixture_states);
    EXPECT_EQ(fixture_states[ctx->screen_number].marker, 0) << "slot state not zeroed";
    fixture_states[ctx->screen_number].marker = 100 + ctx->screen_number;
    // Sampled before anything is drawn, so the value shows only what the caller did to the window.
    pixel_seen_at_init = adapter_pixel_at(ctx->display, ctx->window, 1, 1);
    calls.push_back("init " + slot_of(ctx));
    // Asking for a clear from inside init_hook makes the first zorlmode_draw return 0 without
    // reaching draw_hook.
    if (init_sets_clear)
        ctx->clear_requested = 1;
    if (init_writes_delay >= 0)
        ctx->delay = init_writes_delay;
}

// Fills 4x4 pixels in the context's foreground, which zorlmode_init sets to white. smear() covers
// 8x8, so (1,1) tells whether the mode drew and (6,6) tells whether the window was cleared.
static void rec_draw(ModeContext *ctx)
{
    calls.push_back("draw " + slot_of(ctx));
    XFillRectangle(ctx->display, ctx->window, ctx->gc, 0, 0, 4, 4);
    if (draw_writes_delay >= 0)
        ctx->delay = draw_writes_delay;
}

// Logs the size passed in, not the real window size; tests reshape the context without resizing
// the X window.
static void rec_reshape(ModeContext *ctx, int width, int height)
{
    calls.push_back("reshape " + slot_of(ctx) + " " + std::to_string(width) + "x" +
                    std::to_string(height));
}

// Logs no slot number because the hook drops the state of the whole mode, not that of one screen.
static void rec_release(ModeContext *)
{
    calls.push_back("release");
}

static void rec_free(ModeContext *ctx)
{
    calls.push_back("free " + slot_of(ctx));
}

// The number logged is the X event type, 4 for ButtonPress. The answer comes from event_answer so
// that a test can check it is passed back unchanged.
static int rec_event(ModeContext *ctx, XEvent *event)
{
    calls.push_back("event " + slot_of(ctx) + " " + std::to_string(event->type));
    return event_answer;
}

// One bit per optional hook, combined with |; WITH_ALL is 1 + 2 + 4 + 8 = 15.
enum { WITH_RESHAPE = 1, WITH_RELEASE = 2, WITH_FREE = 4, WITH_EVENT = 8, WITH_ALL = 15 };

// init_hook and draw_hook are set in every table; a hook whose bit is absent stays null, which
// selects the adapter's fallback behaviour. Contexts keep the address of the caller's table, so
// the returned copy must stay in place until they are freed.
static ModeTable make_mode(int hooks, OptionSpec *spec = nullptr)
{
    ModeTable m;
    // The adapter's own fields, such as live_displays and state_array, have to start at zero.
    memset(&m, 0, sizeof m);
    m.mode_class = "Engine";
    m.mode_defaults = "";
    m.color_scheme = COLOR_SCHEME_RANDOM;
    m.init_hook = rec_init;
    m.draw_hook = rec_draw;
    m.reshape_hook = (hooks & WITH_RESHAPE) ? rec_reshape : nullptr;
    m.release_hook = (hooks & WITH_RELEASE) ? rec_release : nullptr;
    m.free_hook = (hooks & WITH_FREE) ? rec_free : nullptr;
    m.event_hook = (hooks & WITH_EVENT) ? rec_event : nullptr;
    m.option_spec = spec;
    return m;
}

// Inside the EXPECT macros a list of several calls needs parentheres around it, as in (Calls{"init
// 0", "draw 0"}), or the preprocessor takes its commas as argument separators.
typedef std::vector<std::string> Calls;

// Gives each test a fresh display with a delay of 20000 and one 64x48 window; those numbers return
// in the expectations below.
class AdapterLife : public testing::Test {
protected:
    Display *dpy = nullptr;
    Window win = None;

    // The recording variables are globals that outlive a test, so they go back to their defaults
    // here. An ASSERT failure on the display skips the test body, but TearDown still runs, hence
    // its null check.
    void SetUp() override
    {
        fixture_states = nullptr;
        calls.clear();
        init_sets_clear = 0;
        init_writes_delay = -1;
        draw_writes_delay = -1;
        event_answer = 1;
        dpy = adapter_open_display({"engine.delay: 20000"});
        ASSERT_NE(dpy, nullptr);
        win = adapter_make_window(dpy);
    }
    void TearDown() override
    {
        if (dpy)
            adapter_close_display(dpy);
    }

    // Paints the window's corner red so that a clear is visible.
    void smear()
    {
        // The red square is larger than rec_draw's 4x4 fill, which leaves (6,6) red unless
        // something clears the window.
        XGCValues v;
        v.foreground = 0xff0000;
        GC gc = XCreateGC(dpy, win, GCForeground, &v);
        XFillRectangle(dpy, win, gc, 0, 0, 8, 8);
        XFreeGC(dpy, gc);
        // Waits until the server has carried out the painting.
        XSync(dpy, False);
    }
};

// ------------------------------------------------------------ init

TEST_F(AdapterLife, InitFillsTheContextWithoutCallingTheMode)
{
    // Taken before zorlmode_init, because that call changes the event mask being compared further
    // down.
    XWindowAttributes before;
    XGetWindowAttributes(dpy, win, &before);
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    ASSERT_NE(ctx, nullptr);
    // Initialisation is lazy: creating a context runs no hook, and init_hook waits for the first
    // frame, event or real size change.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ctx->mode_table, &mode);
    EXPECT_EQ(ctx->display, dpy);
    EXPECT_EQ(ctx->window, win);
    EXPECT_EQ(ctx->screen_number, 0);
    EXPECT_EQ(ctx->on_root_window, 0);
    EXPECT_EQ(ctx->window_attributes.width, 64);
    EXPECT_EQ(ctx->window_attributes.height, 48);
    EXPECT_EQ(ctx->delay, 20000);
    EXPECT_EQ(ctx->depth, -1.0);
    EXPECT_EQ(ctx->black_pixel, 0x000000ul);
    EXPECT_EQ(ctx->white_pixel, 0xfffffful);
    // Both fields are bit masks with one bit per slot, not counts. Slot 0 is live, giving 1, but
    // its init_hook has not run, so the other mask is 0.
    EXPECT_EQ(mode.live_displays, 1u);
    EXPECT_EQ(mode.initialized_displays, 0u);

    XWindowAttributes after;
    XGetWindowAttributes(dpy, win, &after);
    // PointerMotionMask must be added to what this client already selected. XSelectInput replaces
    // the client's whole mask, so selecting motion alone would lose the earlier events.
    EXPECT_EQ(after.your_event_mask, before.your_event_mask | PointerMotionMask);

    XGCValues gcv;
    ASSERT_TRUE(XGetGCValues(dpy, ctx->gc, GCForeground | GCBackground, &gcv));
    EXPECT_EQ(gcv.foreground, ctx->white_pixel);
    EXPECT_EQ(gcv.background, ctx->black_pixel);

    zorlmode_free(dpy, win, ctx);
    EXPECT_EQ(mode.live_displays, 0u);
}

// One row: the settings lines to load, the context fields they should produce, and the exact text
// expected on stderr.
struct SettingsCase {
    std::vector<std::string> lines;
    int delay, cycles, count, size, use3d, delta3d, wireframe, do_fps;
    unsigned long right3d, left3d;
    const char *message;
};

// Uses no fixture, because each row needs a display opened with its own settings.
TEST(AdapterLifeSettings, SettingsReadIntoTheContext)
{
    // Unset numbers read as 0 and unset colours as white. The delay is held between 0 and
    // 100000000, so -5 gives 0 and 100000001 gives 100000000, both silently, while a word gives 0
    // and one message. Count keeps its sign, size accepts hex (0x10 is 16), and delta3d is cut
    // toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    const SettingsCase cases[] = {
        {{}, 0, 0, 0, 0, 0, 0, 0, 0, 0xffffff, 0xffffff, ""},
        {{"*delay: -5"}, 0, 0, 0, 0, 0, 0, 0, 0, 0xffffff, 0xffffff, ""},
        {{"*delay: 100000001"}, 100000000, 0, 0, 0, 0, 0, 0, 0, 0xffffff, 0xffffff, ""},
        {{"*delay: 2147483647"}, 100000000, 0, 0, 0, 0, 0, 0, 0, 0xffffff, 0xffffff, ""},
        {{"*delay: 100000000"}, 100000000, 0, 0, 0, 0, 0, 0, 0, 0xffffff, 0xffffff, ""},
        {{"*delay: fast"}, 0, 0, 0, 0, 0, 0, 0, 0, 0xffffff, 0xffffff,
         "engine: delay must be an integer, not fast.\n"},
        {{"*cycles: 7", "*count: -3", "*size: 0x10", "*use3d: yes", "*delta3d: 2.9",
          "*wireframe: on", "*doFPS: true", "*right3d: red", "*left3d: #0000ff"},
         0, 7, -3, 16, 1, 2, 1, 1, 0xff0000, 0x0000ff, ""},
        {{"*delta3d: -2.9"}, 0, 0, 0, 0, 0, -2, 0, 0, 0xffffff, 0xffffff, ""},
        // Out of int's range or not a number: held in range, never undefined.
        {{"*delta3d: 1e300"}, 0, 0, 0, 0, 0, 2147483647, 0, 0, 0xffffff, 0xffffff, ""},
        {{"*delta3d: -1e300"}, 0, 0, 0, 0, 0, -2147483647 - 1, 0, 0, 0xffffff, 0xffffff, ""},
        {{"*delta3d: nan"}, 0, 0, 0, 0, 0, 0, 0, 0, 0xffffff, 0xffffff, ""},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "no settings" : c.lines[0]);
        Display *dpy = adapter_open_display(c.lines);
        ASSERT_NE(dpy, nullptr);
        Window w = adapter_make_window(dpy);
        ModeTable mode = make_mode(0);
        // Capture surrounds only zorlmode_init, so the comparison sees nothing but what reading
        // the settings printed.
        testing::internal::CaptureStderr();
        ModeContext *ctx = zorlmode_init(dpy, w, &mode);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(ctx->delay, c.delay);
        EXPECT_EQ(ctx->cycles, c.cycles);
        EXPECT_EQ(ctx->count, c.count);
        EXPECT_EQ(ctx->size, c.size);
        EXPECT_EQ(ctx->use3d, c.use3d);
        EXPECT_EQ(ctx->delta3d, c.delta3d);
        EXPECT_EQ(ctx->wireframe, c.wireframe);
        EXPECT_EQ(ctx->do_fps, c.do_fps);
        EXPECT_EQ(ctx->right3d_pixel, c.right3d);
        EXPECT_EQ(ctx->left3d_pixel, c.left3d);
        // These two stay white in every row, including the one that sets the right and left
        // colours.
        EXPECT_EQ(ctx->both3d_pixel, 0xfffffful);
        EXPECT_EQ(ctx->none3d_pixel, 0xfffffful);
        zorlmode_free(dpy, w, ctx);
        adapter_close_display(dpy);
    }
}

TEST_F(AdapterLife, RootWindowIsNoticed)
{
    ModeTable mode = make_mode(0);
    // An ordinary window gives 0 in on_root_window; the screen's root is the case that gives 1.
    Window root = DefaultRootWindow(dpy);
    ModeContext *ctx = zorlmode_init(dpy, root, &mode);
    EXPECT_EQ(ctx->on_root_window, 1);
    zorlmode_free(dpy, root, ctx);
}

// ------------------------------------------------------------ slots

TEST_F(AdapterLife, PairGetsSlotsZeroAndOneAndFreesInOrder)
{
    Window second = adapter_make_window(dpy);
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *a = zorlmode_init(dpy, win, &mode);
    ModeContext *b = zorlmode_init(dpy, second, &mode);
    EXPECT_EQ(a->screen_number, 0);
    EXPECT_EQ(b->screen_number, 1);
    // Slots 0 and 1 are bits 1 and 2, so two live screens make 3.
    EXPECT_EQ(mode.live_displays, 3u);

    // Drawing is what initialises each slot; without it the frees below would log no "free" lines.
    zorlmode_draw(dpy, win, a);
    zorlmode_draw(dpy, second, b);
    EXPECT_EQ(mode.initialized_displays, 3u);
    // The table remembers the address of the mode's global rather than the array itself, which
    // lets the adapter set that global back to null.
    EXPECT_EQ(mode.state_array, (void **)&fixture_states);
    EXPECT_EQ(fixture_states[0].marker, 100);
    EXPECT_EQ(fixture_states[1].marker, 101);

    calls.clear();
    zorlmode_free(dpy, win, a);
    // Only slot 1's bit, value 2, is left in both masks. The state array stays, since the second
    // screen still uses it.
    EXPECT_EQ(mode.live_displays, 2u);
    EXPECT_EQ(mode.initialized_displays, 2u);
    zorlmode_free(dpy, second, b);
    // release_hook runs once, after the free_hook of the last screen.
    EXPECT_EQ(calls, (Calls{"free 0", "free 1", "release"}));
    EXPECT_EQ(mode.live_displays, 0u);
    EXPECT_EQ(mode.initialized_displays, 0u);
    EXPECT_EQ(mode.state_array, nullptr);
    EXPECT_EQ(fixture_states, nullptr);
}

// Slot 1 stays taken while slot 0 is freed, so the new context must fill the gap instead of taking
// slot 2. The mask returns to 1 + 2 = 3.
TEST_F(AdapterLife, FreedSlotIsTakenAgain)
{
    Window second = adapter_make_window(dpy);
    ModeTable mode = make_mode(WITH_FREE);
    ModeContext *a = zorlmode_init(dpy, win, &mode);
    ModeContext *b = zorlmode_init(dpy, second, &mode);
    zorlmode_free(dpy, win, a);
    ModeContext *c = zorlmode_init(dpy, win, &mode);
    EXPECT_EQ(c->screen_number, 0);
    EXPECT_EQ(mode.live_displays, 3u);
    zorlmode_free(dpy, second, b);
    zorlmode_free(dpy, win, c);
    EXPECT_EQ(mode.live_displays, 0u);
}

TEST_F(AdapterLife, EverySlotCanBeLiveAndAFreedMiddleOneIsTakenFirst)
{
    ModeTable mode = make_mode(WITH_FREE);
    std::vector<ModeContext *> screens;
    // All contexts share one window here: a slot belongs to a context, not to a window.
    for (int i = 0; i < ZORLMODE_SLOTS; i++) {
        screens.push_back(zorlmode_init(dpy, win, &mode));
        EXPECT_EQ(screens.back()->screen_number, i);
    }
    // All slot bits set; with three slots, for example, this would be 8 - 1 = 7.
    EXPECT_EQ(mode.live_displays, (1u << ZORLMODE_SLOTS) - 1);
    zorlmode_free(dpy, win, screens[5]);
    // Overwrites the freed pointer as well, so the loop below frees each live context exactly
    // once.
    screens[5] = zorlmode_init(dpy, win, &mode);
    EXPECT_EQ(screens[5]->screen_number, 5);
    for (ModeContext *ctx : screens)
        zorlmode_free(dpy, win, ctx);
    EXPECT_EQ(mode.live_displays, 0u);
}

// free_hook depends on the slot's bit in initialized_displays, not on its being live. release_hook
// runs with the last screen even though no state array was ever made.
TEST_F(AdapterLife, UninitialisedSlotsAreNotFreed)
{
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    zorlmode_free(dpy, win, ctx);
    // Only the state drop: no free_hook for a slot whose init_hook never ran.
    EXPECT_EQ(calls, (Calls{"release"}));
}

// ------------------------------------------------------------ draw

TEST_F(AdapterLife, FirstDrawClearsInitialisesAndDraws)
{
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    // Red before the first frame, so the checks below can tell a real clear from a window that was
    // black already.
    smear();
    EXPECT_EQ(zorlmode_draw(dpy, win, ctx), 20000u);
    EXPECT_EQ(calls, (Calls{"init 0", "draw 0"}));
    EXPECT_EQ(pixel_seen_at_init, 0x000000ul) << "window not cleared before init_hook";
    EXPECT_EQ(adapter_pixel_at(dpy, win, 1, 1), 0xfffffful) << "draw_hook's drawing missing";
    EXPECT_EQ(mode.initialized_displays, 1u);

    // On a running slot the frame must neither initialise nor clear: (6,6) lies outside rec_draw's
    // 4x4 square, so red there proves the old picture survived.
    smear();
    calls.clear();
    EXPECT_EQ(zorlmode_draw(dpy, win, ctx), 20000u);
    EXPECT_EQ(calls, (Calls{"draw 0"}));
    EXPECT_EQ(adapter_pixel_at(dpy, win, 6, 6), 0xff0000ul) << "second frame cleared the window";
    zorlmode_free(dpy, win, ctx);
}

// The value draw_hook writes becomes the wait returned for that frame, and then the earlier delay
// is put back. This holds even for the first frame, which also runs init_hook.
TEST_F(AdapterLife, DelayWrittenByDrawHookLastsOneFrame)
{
    ModeTable mode = make_mode(0);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    draw_writes_delay = 777;
    EXPECT_EQ(zorlmode_draw(dpy, win, ctx), 777u);
    EXPECT_EQ(ctx->delay, 20000);
    draw_writes_delay = -1;
    EXPECT_EQ(zorlmode_draw(dpy, win, ctx), 20000u);
    zorlmode_free(dpy, win, ctx);
}

// Unlike a delay written by draw_hook, the 555 written by init_hook stays in the context and is
// returned by later frames. The 0 returned here asks for the next frame without a wait.
TEST_F(AdapterLife, InitAskingForAClearSkipsTheDraw)
{
    ModeTable mode = make_mode(0);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    init_sets_clear = 1;
    init_writes_delay = 555;
    EXPECT_EQ(zorlmode_draw(dpy, win, ctx), 0u);
    EXPECT_EQ(calls, (Calls{"init 0"}));
    EXPECT_EQ(ctx->delay, 555);
    // The slot counts as initialised although nothing was drawn, so the next frame does not run
    // init_hook again.
    EXPECT_EQ(mode.initialized_displays, 1u);

    // Nothing drawn yet: the next frame clears the window and draws.
    init_sets_clear = 0;
    calls.clear();
    smear();
    EXPECT_EQ(zorlmode_draw(dpy, win, ctx), 555u);
    EXPECT_EQ(calls, (Calls{"draw 0"}));
    EXPECT_EQ(ctx->clear_requested, 0);
    EXPECT_EQ(adapter_pixel_at(dpy, win, 6, 6), 0x000000ul);
    zorlmode_free(dpy, win, ctx);
}

// The first two fields are forced into the context before the frame; the others are what that
// frame must return, call and leave behind. A corner_after of black means the window was cleared,
// red that it was not.
struct ClearCase {
    int has_drawn, erase_pending;
    unsigned expected_wait;
    Calls expected_calls;
    int clear_after;
    unsigned long corner_after;   // pixel of the smeared corner
};

// If nothing has been drawn yet, the request clears the window and the frame draws, whatever
// erase_pending says. If something has been drawn and an erase is pending, the frame is skipped,
// 33333 is returned and the request stays. With no erase pending, the request is dropped and the
// mode draws over the old picture.
TEST_F(AdapterLife, ClearRequestsOfARunningMode)
{
    const ClearCase cases[] = {
        {0, 0, 20000, {"draw 0"}, 0, 0x000000},
        {0, 1, 20000, {"draw 0"}, 0, 0x000000},
        {1, 1, 33333, {}, 1, 0xff0000},
        {1, 0, 20000, {"draw 0"}, 0, 0xff0000},
    };
    for (const ClearCase &c : cases) {
        SCOPED_TRACE("has_drawn " + std::to_string(c.has_drawn) + " erase_pending " +
                     std::to_string(c.erase_pending));
        ModeTable mode = make_mode(WITH_FREE);
        ModeContext *ctx = zorlmode_init(dpy, win, &mode);
        // Gets init_hook out of the way, so the frame under test can log only "draw 0".
        zorlmode_draw(dpy, win, ctx);
        calls.clear();
        smear();
        // Set after the real first frame, which would otherwise have changed these flags itself.
        ctx->clear_requested = 1;
        ctx->has_drawn = c.has_drawn;
        ctx->erase_pending = c.erase_pending;
        EXPECT_EQ(zorlmode_draw(dpy, win, ctx), c.expected_wait);
        EXPECT_EQ(calls, c.expected_calls);
        EXPECT_EQ(ctx->clear_requested, c.clear_after);
        EXPECT_EQ(adapter_pixel_at(dpy, win, 6, 6), c.corner_after);
        zorlmode_free(dpy, win, ctx);
        fixture_states = nullptr;
    }
}

// ------------------------------------------------------------ reshape

TEST_F(AdapterLife, ReshapeToTheSameSizeDoesNothing)
{
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    // The size the context already holds: the call returns before even the lazy initialisation.
    zorlmode_reshape(dpy, win, ctx, 64, 48);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(mode.initialized_displays, 0u);
    // A null context is accepted and ignored.
    zorlmode_reshape(dpy, win, nullptr, 10, 10);
    zorlmode_free(dpy, win, ctx);
}

TEST_F(AdapterLife, ReshapeBeforeTheFirstFrameInitialisesOnce)
{
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    // Forced to 1 to show that initialising through a reshape sets it back to 0.
    ctx->has_drawn = 1;
    zorlmode_reshape(dpy, win, ctx, 100, 50);
    // reshape_hook is not called as well, because the new size is already in window_attributes
    // when init_hook runs.
    EXPECT_EQ(calls, (Calls{"init 0"}));
    EXPECT_EQ(ctx->has_drawn, 0);
    EXPECT_EQ(ctx->window_attributes.width, 100);
    EXPECT_EQ(ctx->window_attributes.height, 50);
    calls.clear();
    zorlmode_draw(dpy, win, ctx);
    EXPECT_EQ(calls, (Calls{"draw 0"}));

    calls.clear();
    zorlmode_reshape(dpy, win, ctx, 120, 60);
    // Once the slot is running, a size change goes to reshape_hook and init_hook is left alone.
    EXPECT_EQ(calls, (Calls{"reshape 0 120x60"}));
    zorlmode_free(dpy, win, ctx);
}

// With no reshape_hook, a new size means clearing the window and running init_hook again. The
// repeated 91x41 is no change, so three calls give two inits. No "free 0" appears because this
// table has no free_hook either.
TEST_F(AdapterLife, ReshapeWithoutHookInitialisesEveryTime)
{
    ModeTable mode = make_mode(0);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    zorlmode_draw(dpy, win, ctx);
    calls.clear();
    smear();
    zorlmode_reshape(dpy, win, ctx, 90, 40);
    EXPECT_EQ(pixel_seen_at_init, 0x000000ul);
    zorlmode_reshape(dpy, win, ctx, 91, 41);
    zorlmode_reshape(dpy, win, ctx, 91, 41);
    EXPECT_EQ(calls, (Calls{"init 0", "init 0"}));
    zorlmode_free(dpy, win, ctx);
}

// With these same flags a frame would be put off, but a reshape clears at once and resets both.
// rec_reshape draws nothing, so black at (6,6) can only come from that clear.
TEST_F(AdapterLife, ReshapeHonoursAPendingClear)
{
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    zorlmode_draw(dpy, win, ctx);
    smear();
    ctx->clear_requested = 1;
    ctx->erase_pending = 1;
    zorlmode_reshape(dpy, win, ctx, 80, 30);
    EXPECT_EQ(ctx->clear_requested, 0);
    EXPECT_EQ(ctx->erase_pending, 0);
    EXPECT_EQ(adapter_pixel_at(dpy, win, 6, 6), 0x000000ul);
    zorlmode_free(dpy, win, ctx);
}

// ------------------------------------------------------------ events

static XEvent button_event(Display *dpy, Window w, unsigned button)
{
    XEvent ev;
    // XEvent is a union of all event types; zeroing it leaves no stray values in the fields not
    // set below.
    memset(&ev, 0, sizeof ev);
    ev.xbutton.type = ButtonPress;
    ev.xbutton.display = dpy;
    ev.xbutton.window = w;
    ev.xbutton.button = button;
    return ev;
}

// The keysym becomes a keycode through the server's keyboard map. The modifier state stays zero,
// so on a usual layout XK_F and XK_f give the same unshifted key press.
static XEvent key_event(Display *dpy, Window w, KeySym sym)
{
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xkey.type = KeyPress;
    ev.xkey.display = dpy;
    ev.xkey.window = w;
    ev.xkey.keycode = XKeysymToKeycode(dpy, sym);
    return ev;
}

TEST_F(AdapterLife, EventHookGetsEventsAfterLazyInit)
{
    ModeTable mode = make_mode(WITH_ALL);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    // Button 3 does nothing in a mode without an event hook, so the answer 7 below can only come
    // from rec_event.
    XEvent ev = button_event(dpy, win, 3);
    smear();
    event_answer = 7;
    EXPECT_EQ(zorlmode_event(dpy, win, ctx, &ev), 7);
    EXPECT_EQ(calls, (Calls{"init 0", "event 0 4"}));
    EXPECT_EQ(pixel_seen_at_init, 0x000000ul);
    event_answer = 0;
    EXPECT_EQ(zorlmode_event(dpy, win, ctx, &ev), 0);
    // The second event adds one entry to the two already there: the slot is running, so init_hook
    // is not repeated.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(zorlmode_event(dpy, win, nullptr, &ev), 0);
    zorlmode_free(dpy, win, ctx);
}

// f shows or hides the meter whatever the mode: the mode never sees it, and
// the harness table's meter_wanted follows it.
TEST_F(AdapterLife, MeterKeyShowsAndHidesTheMeter)
{
    for (int with_hook : {1, 0}) {
        SCOPED_TRACE(with_hook ? "mode with an event hook" : "mode without");
        ModeTable mode = make_mode(with_hook ? WITH_ALL : WITH_FREE);
        ModeContext *ctx = zorlmode_init(dpy, win, &mode);
        zorlmode_draw(dpy, win, ctx);
        int before = ctx->do_fps;
        // Three presses toggle away from the starting state, back, and away again, so the test
        // works whichever value do_fps starts with.
        const struct {
            KeySym keysym;
            int shown;
        } presses[] = {{XK_f, !before}, {XK_F, before}, {XK_f, !before}};
        for (const auto &p : presses) {
            calls.clear();
            XEvent ev = key_event(dpy, win, p.keysym);
            EXPECT_EQ(zorlmode_event(dpy, win, ctx, &ev), 1);
            // Holds for the table with an event hook too: the key is consumed before the hook
            // could see it.
            EXPECT_EQ(calls, Calls{});
            EXPECT_EQ(ctx->do_fps, p.shown);
            EXPECT_EQ(zorlmode_meter_wanted(ctx), p.shown);
        }
        // Letting go of the key must not toggle the meter again, or each press would cancel
        // itself. Only do_fps is checked, because a mode with an event hook may still be given the
        // release.
        XEvent release = key_event(dpy, win, XK_f);
        release.type = KeyRelease;
        int shown = ctx->do_fps;
        zorlmode_event(dpy, win, ctx, &release);
        EXPECT_EQ(ctx->do_fps, shown);
        zorlmode_free(dpy, win, ctx);
    }
    EXPECT_EQ(zorlmode_meter_wanted(nullptr), 0);
}

// One input event and whether a mode with no event_hook should consume it, which here also means
// restarting.
struct RestartCase {
    const char *name;
    XEvent event;
    int consumed;
};

TEST_F(AdapterLife, WithoutEventHookAdvanceKeysAndButtonOneRestart)
{
    const RestartCase cases[] = {
        {"button 1", button_event(dpy, win, 1), 1},
        {"button 3", button_event(dpy, win, 3), 0},
        {"space", key_event(dpy, win, XK_space), 1},
        {"Return", key_event(dpy, win, XK_Return), 1},
        {"Right", key_event(dpy, win, XK_Right), 1},
        {"Next", key_event(dpy, win, XK_Next), 1},
        {"a", key_event(dpy, win, XK_a), 0},
    };
    ModeTable mode = make_mode(WITH_FREE);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    // Gives the slot a state to release, so every restart below logs "free 0" before "init 0".
    zorlmode_draw(dpy, win, ctx);
    for (const RestartCase &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        XEvent ev = c.event;
        EXPECT_EQ(zorlmode_event(dpy, win, ctx, &ev), c.consumed);
        // init_hook runs at once; its mi_init releases the slot's earlier state.
        EXPECT_EQ(calls, c.consumed ? (Calls{"free 0", "init 0"}) : Calls{});
        // Still 1 after a restart: the slot is initialised again within the same call and not left
        // for the next frame.
        EXPECT_EQ(mode.initialized_displays, 1u);
    }
    zorlmode_free(dpy, win, ctx);
}

// A restart before the first frame starts the mode for good: the first frame
// then only draws.
TEST_F(AdapterLife, RestartBeforeTheFirstFrameMarksTheSlotRunning)
{
    ModeTable mode = make_mode(WITH_FREE);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    XEvent ev = button_event(dpy, win, 1);
    EXPECT_EQ(zorlmode_event(dpy, win, ctx, &ev), 1);
    // There is no "free 0" because the slot had no earlier state to release.
    EXPECT_EQ(calls, (Calls{"init 0"}));
    EXPECT_EQ(mode.initialized_displays, 1u);
    calls.clear();
    zorlmode_draw(dpy, win, ctx);
    EXPECT_EQ(calls, (Calls{"draw 0"}));
    calls.clear();
    zorlmode_free(dpy, win, ctx);
    EXPECT_EQ(calls, (Calls{"free 0"}));
}

TEST_F(AdapterLife, RestartWithAPendingClearWaitsForTheNextFrame)
{
    ModeTable mode = make_mode(WITH_FREE);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    zorlmode_draw(dpy, win, ctx);
    calls.clear();
    // A clear request on a screen that has already drawn splits the restart in two: the old state
    // is freed and the slot's bit dropped now, and init_hook runs with the next frame.
    ctx->clear_requested = 1;
    ctx->has_drawn = 1;
    XEvent ev = button_event(dpy, win, 1);
    EXPECT_EQ(zorlmode_event(dpy, win, ctx, &ev), 1);
    EXPECT_EQ(calls, (Calls{"free 0"}));
    EXPECT_EQ(mode.initialized_displays, 0u);
    calls.clear();
    zorlmode_draw(dpy, win, ctx);
    EXPECT_EQ(calls, (Calls{"init 0", "draw 0"}));
    zorlmode_free(dpy, win, ctx);
}

// ------------------------------------------------------------ state array

TEST_F(AdapterLife, MiInitFreesTheSlotsEarlierStateAndZeroesIt)
{
    ModeTable mode = make_mode(WITH_FREE);
    ModeContext *ctx = zorlmode_init(dpy, win, &mode);
    zorlmode_draw(dpy, win, ctx);
    FixtureState *array = fixture_states;
    // No context owns slot 1, yet its record can be written, since the first zorlmode_mi_init
    // makes room for all slots at once.
    fixture_states[1].marker = 55;
    calls.clear();
    // The mode re-running its own init, as an advance key does.
    rec_init(ctx);
    EXPECT_EQ(calls, (Calls{"free 0", "init 0"}));
    EXPECT_EQ(fixture_states, array) << "state array made again";
    EXPECT_EQ(fixture_states[1].marker, 55) << "the other slot was touched";
    zorlmode_free(dpy, win, ctx);
}

using AdapterLifeDeathTest = AdapterLife;

// Each case runs in a child process that must die by SIGABRT, so the damage never reaches the
// parent's tables. The first block below asks for one context more than there are slots, hence the
// <= in its loop.
TEST_F(AdapterLifeDeathTest, ProgramDefectsAbort)
{
    EXPECT_EXIT(zorlmode_init(dpy, win, nullptr), testing::KilledBySignal(SIGABRT), "");
    // Each of the following talks to the server on a connection of its own,
    // so that the dying child leaves ours alone.
    EXPECT_EXIT(
        {
            Display *d = XOpenDisplay(nullptr);
            Window w = adapter_make_window(d);
            ModeTable mode = make_mode(0);
            for (int i = 0; i <= ZORLMODE_SLOTS; i++)
                zorlmode_init(d, w, &mode);
        },
        testing::KilledBySignal(SIGABRT), "");
    // Frees one context twice; the second call finds a slot that is no longer live.
    EXPECT_EXIT(
        {
            Display *d = XOpenDisplay(nullptr);
            Window w = adapter_make_window(d);
            ModeTable mode = make_mode(WITH_FREE);
            ModeContext *ctx = zorlmode_init(d, w, &mode);
            zorlmode_free(d, w, ctx);
            zorlmode_free(d, w, ctx);
        },
        testing::KilledBySignal(SIGABRT), "");
    // A mode has one state global for its lifetime. Both pointers start null and the sizes match,
    // so the differing address alone causes the abort.
    EXPECT_EXIT(
        {
            Display *d = XOpenDisplay(nullptr);
            Window w = adapter_make_window(d);
            ModeTable mode = make_mode(0);
            ModeContext *ctx = zorlmode_init(d, w, &mode);
            static void *other_global;
            zorlmode_mi_init(ctx, 16, (void **)&fixture_states);
            zorlmode_mi_init(ctx, 16, &other_global);
        },
        testing::KilledBySignal(SIGABRT), "");
    // The global already points somewhere although this mode has made no array. Going on would
    // mean using or overwriting a pointer the adapter did not create.
    EXPECT_EXIT(
        {
            Display *d = XOpenDisplay(nullptr);
            Window w = adapter_make_window(d);
            ModeTable mode = make_mode(0);
            ModeContext *ctx = zorlmode_init(d, w, &mode);
            static void *stale_global = &stale_global;
            zorlmode_mi_init(ctx, 16, &stale_global);
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST_F(AdapterLifeDeathTest, NoRoomForTheStateArrayEndsTheProgram)
{
    // Half of SIZE_MAX for one slot cannot be multiplied by the number of slots without
    // overflowing, and the product must not wrap to a small allocation. Running out of memory ends
    // with status 1 and a message, unlike the defects above, which abort.
    EXPECT_EXIT(
        {
            Display *d = XOpenDisplay(nullptr);
            Window w = adapter_make_window(d);
            ModeTable mode = make_mode(0);
            ModeContext *ctx = zorlmode_init(d, w, &mode);
            static void *huge_global;
            zorlmode_mi_init(ctx, SIZE_MAX / 2, &huge_global);
        },
        testing::ExitedWithCode(1), "^engine: out of memory\n$");
}

// ------------------------------------------------------------ mode variables

static char *var_name;
// These variables belong to the mode, not to a screen, so reading a second window's settings can
// change them under screens already running. That is why a changed value resets those screens.
static float var_speed;
static int var_count;
static int var_flag;
static ModeVar life_vars[] = {
    {&var_name, "name", "Name", "x", VAR_STRING},
    {&var_speed, "speed", "Speed", "1", VAR_FLOAT},
    {&var_count, "level", "Level", "1", VAR_INT},
    {&var_flag, "flag", "Flag", "False", VAR_BOOL},
};
// The 4 is the length of life_vars and has to change along with it.
static OptionSpec life_spec = {0, nullptr, 4, life_vars, nullptr};

// Settings for the second window, and 1 if loading them must drop the state of the screen already
// running.
struct VarCase {
    std::vector<std::string> second;
    int resets;
};

// A second window whose settings differ resets the running screen.
TEST(AdapterLifeVars, ChangedVariableResetsRunningScreens)
{
    const std::vector<std::string> first = {"*name: abc", "*speed: 1.0", "*level: 3",
                                            "*flag: true"};
    // 1.0000005 lies within the float tolerance of about 0.00000095 around 1.0, and 1.00001 lies
    // outside it. The row with no name line falls back to the default "x", which differs from
    // "abc" and so counts as a change.
    const VarCase cases[] = {
        {first, 0},
        {{"*name: abc", "*speed: 1.0000005", "*level: 3", "*flag: true"}, 0},
        {{"*name: abd", "*speed: 1.0", "*level: 3", "*flag: true"}, 1},
        {{"*speed: 1.0", "*level: 3", "*flag: true"}, 1},
        {{"*name: abc", "*speed: 1.00001", "*level: 3", "*flag: true"}, 1},
        {{"*name: abc", "*speed: 1.0", "*level: 4", "*flag: true"}, 1},
        {{"*name: abc", "*speed: 1.0", "*level: 3", "*flag: false"}, 1},
    };
    for (const VarCase &c : cases) {
        SCOPED_TRACE(c.second.empty() ? "" : c.second[0] + " " + c.second[1]);
        fixture_states = nullptr;
        // The text is heap memory held by this global. Clearing it between rows means the next row
        // does not compare against values left by the last one.
        free(var_name);
        var_name = nullptr;
        var_speed = 0;
        var_count = 0;
        var_flag = 0;

        Display *d1 = adapter_open_display(first);
        Display *d2 = adapter_open_display(c.second);
        Window w1 = adapter_make_window(d1);
        Window w2 = adapter_make_window(d2);
        ModeTable mode = make_mode(WITH_ALL, &life_spec);

        calls.clear();
        ModeContext *a = zorlmode_init(d1, w1, &mode);
        // Variables are read while the context is created, before any hook runs, so init_hook can
        // already use them.
        EXPECT_STREQ(var_name, "abc");
        EXPECT_EQ(var_speed, 1.0f);
        EXPECT_EQ(var_count, 3);
        EXPECT_EQ(var_flag, 1);
        EXPECT_TRUE(calls.empty()) << "nothing to reset before the first frame";
        zorlmode_draw(d1, w1, a);

        calls.clear();
        // Kept to compare addresses: equal settings must leave the existing string in place, since
        // the mode may still hold the pointer.
        char *name_before = var_name;
        ModeContext *b = zorlmode_init(d2, w2, &mode);
        if (c.resets) {
            // Only slot 0 was initialised, so only it is freed. The reset drops states and not
            // contexts: both screens keep their slots, and the first would be initialised again on
            // its next frame.
            EXPECT_EQ(calls, (Calls{"free 0", "release"}));
            EXPECT_EQ(mode.initialized_displays, 0u);
            EXPECT_EQ(mode.state_array, nullptr);
            EXPECT_EQ(fixture_states, nullptr);
            EXPECT_EQ(a->screen_number, 0);
            EXPECT_EQ(b->screen_number, 1);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(mode.initialized_displays, 1u);
            EXPECT_EQ(var_name, name_before) << "unchanged text replaced";
        }
        zorlmode_free(d1, w1, a);
        zorlmode_free(d2, w2, b);
        adapter_close_display(d1);
        adapter_close_display(d2);
    }
}

// Both values are settings text, so the test covers parsing as well as comparison.
struct FloatCase {
    const char *first;
    const char *second;
    int resets;
};

// The tolerance is |old| * 2^-20 exactly; the second values are the floats
// just inside and just outside it.
TEST(AdapterLifeVars, FloatToleranceIsExact)
{
    // Floats near 1.0625 are 2^-23 apart, so the tolerance is about 8.5 steps: eight steps away
    // (1.06250107) is unchanged, nine (1.06250119) is a change. For -4 the limit is exactly eight
    // steps, and reaching it still counts as unchanged. For 0 the tolerance is 0, so even 1e-30
    // resets.
    const FloatCase cases[] = {
        {"1.06250012", "1.06250012", 0},
        {"1.06250012", "1.06250107", 0},
        {"1.06250012", "1.06250119", 1},
        {"1.06250012", "1.06249917", 0},
        {"1.06250012", "1.06249905", 1},
        {"-4", "-4.00000381", 0},
        {"-4", "-4.00000429", 1},
        {"0", "0", 0},
        {"0", "1e-30", 1},
    };
    for (const FloatCase &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        fixture_states = nullptr;
        free(var_name);
        var_name = nullptr;
        var_speed = 0;
        var_count = 0;
        var_flag = 0;
        const std::string first = std::string("*speed: ") + c.first;
        const std::string second = std::string("*speed: ") + c.second;
        Display *d1 = adapter_open_display({"*name: abc", first, "*level: 3", "*flag: true"});
        Display *d2 = adapter_open_display({"*name: abc", second, "*level: 3", "*flag: true"});
        Window w1 = adapter_make_window(d1);
        Window w2 = adapter_make_window(d2);
        ModeTable mode = make_mode(WITH_ALL, &life_spec);

        ModeContext *a = zorlmode_init(d1, w1, &mode);
        zorlmode_draw(d1, w1, a);
        calls.clear();
        ModeContext *b = zorlmode_init(d2, w2, &mode);
        EXPECT_EQ(calls, c.resets ? (Calls{"free 0", "release"}) : Calls{});
        // Within the tolerance the old value is kept, not replaced by the close one, so small
        // differences cannot add up over several windows.
        EXPECT_EQ(var_speed, c.resets ? strtof(c.second, nullptr) : strtof(c.first, nullptr));
        zorlmode_free(d1, w1, a);
        zorlmode_free(d2, w2, b);
        adapter_close_display(d1);
        adapter_close_display(d2);
    }
}

TEST(AdapterLifeVarsDeathTest, UnknownVariableTypeAborts)
{
    static int v;
    // The last field is a type code that zorlmode_init does not accept; it aborts instead of
    // writing through the pointer with a guessed type.
    static ModeVar bad_vars[] = {{&v, "v", "V", "1", 4}};
    static OptionSpec bad_spec = {0, nullptr, 1, bad_vars, nullptr};
    EXPECT_EXIT(
        {
            Display *d = adapter_open_display({});
            Window w = adapter_make_window(d);
            ModeTable mode = make_mode(0, &bad_spec);
            zorlmode_init(d, w, &mode);
        },
        testing::KilledBySignal(SIGABRT), "");
}

// ------------------------------------------------------------ through the harness table

TEST_F(AdapterLife, HarnessSlotsReachTheDispatchers)
{
    ModeTable mode = make_mode(WITH_ALL);
    // Static, as the program's own: what set-up builds lives for the process.
    static HarnessTable t;
    // zorlmode_setup fills in the function pointers called below; zeroing first leaves nothing
    // over in a table that is static.
    memset(&t, 0, sizeof t);
    zorlmode_setup(&t, &mode);
    // The mode table goes in as the third argument, and the result is the ModeContext as a void
    // pointer, which the other slots expect back unchanged.
    void *state = t.start_window(dpy, win, &mode);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(((ModeContext *)state)->mode_table, &mode);
    EXPECT_EQ(t.draw_frame(dpy, win, state), 20000u);
    t.resize_window(dpy, win, state, 70, 40);
    XEvent ev = button_event(dpy, win, 2);
    // The 1 is event_answer's default from SetUp, passed back through the table.
    EXPECT_EQ(t.handle_event(dpy, win, state, &ev), 1);
    t.free_window(dpy, win, state);
    // The whole life of one screen in order. Lazy initialisation happens in draw_frame, so the
    // later resize reaches reshape_hook instead of running init_hook.
    EXPECT_EQ(calls, (Calls{"init 0", "draw 0", "reshape 0 70x40", "event 0 4", "free 0",
                            "release"}));
    EXPECT_EQ(mode.live_displays, 0u);
}
