// The engine's event hook: the wheel turns the model through the trackball,
// button 1 releases the held momentum, an advance key shows a random engine,
// the titles key shows or hides the titles.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/catalogue.h"
#include "engine/input.h"
#include "engine/motion.h"
#include "engine/state.h"
#include "support/engine_catalogue_child.h"

// Fixture that calls the event hook directly, with hand-built events and no GL context. The
// globals the hook works on, engine_states and engine_setting, are swapped for the fixture's own
// during each test and put back afterwards.
class EngineInput : public testing::Test {
protected:
    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        saved_states = engine_states;
        // Zeroed states with a trackball each are enough for the wheel and button paths;
        // engine_init is not run in this fixture.
        memset(states, 0, sizeof states);
        states[0].trackball = trackball_create();
        states[1].trackball = trackball_create();
        engine_states = states;
        // Zeroing also sets screen_number to 0, so events act on states[0] unless a test picks
        // another screen.
        memset(&ctx, 0, sizeof ctx);
        ctx.display = dpy;
        ctx.window = DefaultRootWindow(dpy);
        saved_setting = engine_setting;
        // A heap copy, because TearDown passes whatever engine_setting then holds to free().
        engine_setting = strdup("bmw_m3");
    }
    void TearDown() override
    {
        // Freed through the fixture's own array, not through engine_states, which a test may have
        // set to null.
        free(states[0].trackball);
        free(states[1].trackball);
        engine_states = saved_states;
        // The test's string has to go before the saved pointer is put back, or the free would hit
        // the caller's string.
        free(engine_setting);
        engine_setting = saved_setting;
        if (dpy)
            XCloseDisplay(dpy);
    }

    // Builds a button event in memory; nothing passes through the X server. The state argument is
    // the modifier mask, 0 for none.
    XEvent button(int type, unsigned int number, unsigned int state = 0)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.type = type;
        e.xbutton.display = dpy;
        e.xbutton.window = ctx.window;
        e.xbutton.button = number;
        e.xbutton.state = state;
        return e;
    }
    // Takes the keycode from the server's own keymap, so the hook can translate it back. The
    // modifier state stays 0; a test that needs Shift, Lock or Control sets it on the result.
    XEvent key(int type, KeySym keysym)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.type = type;
        e.xkey.display = dpy;
        e.xkey.window = ctx.window;
        e.xkey.keycode = XKeysymToKeycode(dpy, keysym);
        return e;
    }

    Display *dpy = nullptr;
    // One entry per screen, indexed by ctx.screen_number; two are enough to show that a screen's
    // events leave the other alone.
    EngineState states[2];
    EngineState *saved_states = nullptr;
    char *saved_setting = nullptr;
    ModeContext ctx;
};

// The press still has to return 1 although it does nothing, while the whole trackball is compared
// byte for byte with a copy taken before it.
TEST_F(EngineInput, ButtonOnePressIsConsumedAndChangesNothing)
{
    Trackball before = *states[0].trackball;
    XEvent e = button(ButtonPress, 1);
    EXPECT_EQ(engine_handle_event(&ctx, &e), 1);
    EXPECT_EQ(memcmp(&before, states[0].trackball, sizeof before), 0);
}

TEST_F(EngineInput, ButtonOneReleaseLetsTheMomentumPlay)
{
    // A wheel step comes first because it is what sets held and leaves a momentum of 10 for the
    // release to set free.
    XEvent wheel = button(ButtonPress, 5);
    ASSERT_EQ(engine_handle_event(&ctx, &wheel), 1);
    EXPECT_EQ(states[0].trackball->held, 1);

    XEvent release = button(ButtonRelease, 1);
    EXPECT_EQ(engine_handle_event(&ctx, &release), 1);
    EXPECT_EQ(states[0].trackball->held, 0);
    // The release clears only the hold; the momentum given by the wheel must survive it.
    EXPECT_EQ(states[0].trackball->momentum_y, 10);
}

TEST_F(EngineInput, WheelStepsTurnTheModel)
{
    // Orientation signs: vertical steps turn about x, horizontal about y.
    struct {
        // In each row the decay is a hundredth of the momentum and the last position is 1000, the
        // middle of the 2000 wide trackball, plus the momentum: button 4 has momentum_y -10, so
        // decay_y is -0.1 and last_y is 990. A modifier swaps the axes, making 4 act as 7, 5 as 6,
        // 6 as 5 and 7 as 4. The final row holds two modifiers at once, which swap once and do not
        // cancel out.
        unsigned int button, state;
        double momentum_x, momentum_y, decay_x, decay_y;
        double last_x, last_y;
        int sign_x, sign_y;
    } cases[] = {
        {4, 0, 0, -10, 0, -0.1, 1000, 990, 1, 0},             // up
        {5, 0, 0, 10, 0, 0.1, 1000, 1010, -1, 0},             // down
        {6, 0, -10, 0, -0.1, 0, 990, 1000, 0, 1},             // left
        {7, 0, 10, 0, 0.1, 0, 1010, 1000, 0, -1},             // right
        {4, ShiftMask, 10, 0, 0.1, 0, 1010, 1000, 0, -1},     // right
        {5, ControlMask, -10, 0, -0.1, 0, 990, 1000, 0, 1},   // left
        {6, LockMask, 0, 10, 0, 0.1, 1000, 1010, -1, 0},      // down
        {7, Button1Mask, 0, -10, 0, -0.1, 1000, 990, 1, 0},   // up
        {4, Mod1Mask | ShiftMask, 10, 0, 0.1, 0, 1010, 1000, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " state " << c.state);
        Trackball *tb = states[0].trackball;
        // Every case starts from the identity quaternion (0, 0, 0, 1), so the angle and signs
        // checked below come from a single step and do not add up over the table.
        memset(tb, 0, sizeof *tb);
        tb->orientation[3] = 1;
        // Stale values that the step must overwrite on both axes: had it added to them, or set
        // only the axis it turns, 77 or 7 would show up in the checks.
        tb->momentum_x = tb->momentum_y = 77;
        tb->momentum_decay_x = tb->momentum_decay_y = 7;

        XEvent e = button(ButtonPress, c.button, c.state);
        EXPECT_EQ(engine_handle_event(&ctx, &e), 1);
        EXPECT_EQ(tb->width, 2000);
        EXPECT_EQ(tb->height, 2000);
        EXPECT_EQ(tb->held, 1);
        EXPECT_EQ(tb->momentum_x, c.momentum_x);
        EXPECT_EQ(tb->momentum_y, c.momentum_y);
        EXPECT_EQ(tb->momentum_decay_x, c.decay_x);
        EXPECT_EQ(tb->momentum_decay_y, c.decay_y);
        EXPECT_EQ(tb->last_x, c.last_x);
        EXPECT_EQ(tb->last_y, c.last_y);
        // A turn of about 0.72 degrees about one axis.
        EXPECT_NEAR(2 * std::acos(tb->orientation[3]) * 180 / M_PI, 0.7162, 1e-4);
        // Reduces the component to 1, -1 or 0. The axis not being turned must be exactly 0, not
        // merely small.
        EXPECT_EQ(tb->orientation[0] > 0 ? 1 : tb->orientation[0] < 0 ? -1 : 0, c.sign_x);
        EXPECT_EQ(tb->orientation[1] > 0 ? 1 : tb->orientation[1] < 0 ? -1 : 0, c.sign_y);
        EXPECT_EQ(tb->orientation[2], 0);
    }
}

TEST_F(EngineInput, EventsUseTheirScreensTrackball)
{
    ctx.screen_number = 1;
    XEvent e = button(ButtonPress, 4);
    EXPECT_EQ(engine_handle_event(&ctx, &e), 1);
    EXPECT_EQ(states[1].trackball->held, 1);
    EXPECT_EQ(states[0].trackball->held, 0);
    // A w of 1 is the identity, so the first screen's model has not turned at all.
    EXPECT_EQ(states[0].trackball->orientation[3], 1);
}

// A return of 0 means not consumed. The list includes near misses: releases of wheel buttons whose
// presses are consumed, and releases of space and Return, which advance only when pressed.
TEST_F(EngineInput, OtherEventsAreLeftToTheHarness)
{
    XEvent motion;
    memset(&motion, 0, sizeof motion);
    motion.type = MotionNotify;
    motion.xmotion.display = dpy;
    XEvent events[] = {
        button(ButtonPress, 2),    button(ButtonPress, 3),   button(ButtonPress, 8),
        button(ButtonRelease, 2),  button(ButtonRelease, 4), button(ButtonRelease, 5),
        button(ButtonRelease, 7),  motion,                   key(KeyPress, XK_a),
        key(KeyPress, XK_q),       key(KeyPress, XK_Escape), key(KeyPress, XK_Home),
        key(KeyRelease, XK_space), key(KeyRelease, XK_Return),
    };
    Trackball before = *states[0].trackball;
    for (XEvent &e : events) {
        EXPECT_EQ(engine_handle_event(&ctx, &e), 0) << "event type " << e.type;
        EXPECT_STREQ(engine_setting, "bmw_m3");
    }
    // Compared once after the loop, so a change made by any of the events is caught.
    EXPECT_EQ(memcmp(&before, states[0].trackball, sizeof before), 0);
}

// t shows or hides the titles, in either case, and is consumed: no bell. Its
// release, and a control-t, are left to the harness.
TEST_F(EngineInput, TitlesKeyShowsAndHidesTheTitles)
{
    int saved = titles_setting;
    struct Case {
        int type;
        KeySym keysym;
        unsigned int state;
        int consumed, titles;
    } const cases[] = {
        {KeyPress, XK_t, 0, 1, 1},           {KeyPress, XK_t, 0, 1, 0},
        {KeyPress, XK_t, ShiftMask, 1, 1},   {KeyRelease, XK_t, 0, 0, 1},
        {KeyPress, XK_t, ControlMask, 0, 1}, {KeyPress, XK_T, LockMask, 1, 0},
    };
    // The cases run in order and each builds on the titles left by the one before: from 0 the
    // presses give 1, 0, 1, the release and control-t keep 1, and the last press under Lock gives
    // 0.
    titles_setting = 0;
    for (const Case &c : cases) {
        XEvent e = key(c.type, c.keysym);
        e.xkey.state = c.state;
        EXPECT_EQ(engine_handle_event(&ctx, &e), c.consumed) << XKeysymToString(c.keysym);
        EXPECT_EQ(titles_setting, c.titles) << XKeysymToString(c.keysym);
        EXPECT_STREQ(engine_setting, "bmw_m3");
    }
    titles_setting = saved;
}

// Both wheel and button 1 events must still be consumed when engine_states is null, without a
// trackball being reached through it.
TEST_F(EngineInput, ButtonsBeforeTheFirstFrameAreHarmless)
{
    // No screen has been initialised yet: nothing to turn.
    engine_states = nullptr;
    XEvent events[] = {button(ButtonPress, 4), button(ButtonRelease, 1), button(ButtonPress, 1)};
    for (XEvent &e : events)
        EXPECT_EQ(engine_handle_event(&ctx, &e), 1);
}

// The advance key runs the real initialisation, so it is tried in a child
// process with a toolkit display, a window and a GL context of its own.
TEST(EngineInputAdvance, AdvanceKeyShowsARandomEngine)
{
    // The child reports by printing to stderr, and the parent compares the whole transcript at the
    // end; exit status 3 means that no display could be opened.
    ChildResult child = run_in_child([] {
        XtToolkitInitialize();
        XtAppContext app = XtCreateApplicationContext();
        int argc = 1;
        char name[] = "engine";
        char *argv[] = {name, nullptr};
        Display *dpy = XtOpenDisplay(app, nullptr, "engine", "Engine", nullptr, 0, &argc, argv);
        if (!dpy)
            _exit(3);
        Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 320, 240, 0, 0, 0);
        XMapWindow(dpy, window);
        XSync(dpy, False);

        ModeContext ctx;
        memset(&ctx, 0, sizeof ctx);
        ctx.mode_table = &engine_mode_table;
        ctx.display = dpy;
        ctx.window = window;
        XGetWindowAttributes(dpy, window, &ctx.window_attributes);
        move_setting = spin_setting = 1;
        engine_setting = strdup("bmw_m3");
        // A fixed seed makes the run repeatable.
        random_known_state(31337);

        engine_init(&ctx);
        fprintf(stderr, "first %d\n", engine_states[0].engine_index);
        // Turns and holds the trackball, so that fresh=1 after the first advance key proves it was
        // reset and not merely untouched.
        XEvent wheel;
        memset(&wheel, 0, sizeof wheel);
        wheel.type = ButtonPress;
        wheel.xbutton.button = 4;
        engine_handle_event(&ctx, &wheel);

        // A key with no meaning here: it must return 0 and keep the chosen engine. The event then
        // serves as the template for the advance keys.
        XEvent other;
        memset(&other, 0, sizeof other);
        other.type = KeyPress;
        other.xkey.display = dpy;
        other.xkey.keycode = XKeysymToKeycode(dpy, XK_x);
        fprintf(stderr, "x %d %s\n", engine_handle_event(&ctx, &other),
                engine_setting ? engine_setting : "(null)");

        const KeySym advance[] = {XK_space, XK_Return, XK_Tab, XK_Left, XK_Next};
        for (KeySym keysym : advance) {
            XEvent e = other;
            e.xkey.keycode = XKeysymToKeycode(dpy, keysym);
            // The rotator takes 19 draws, the choice the 20th.
            int expected = (int)(peek_random(20)[19] % ENGINE_TYPE_COUNT);
            // The expected row has to be worked out before this call, which uses up the random
            // draws that were peeked at. Index 19 is the 20th draw, taken modulo the number of
            // engines.
            int consumed = engine_handle_event(&ctx, &e);
            const EngineState &es = engine_states[0];
            const Trackball *tb = es.trackball;
            char title[ENGINE_TITLE_SIZE];
            engine_title_format(title, sizeof title, &engine_types[es.engine_index]);
            // chosen checks the row against the predicted draw, title checks the stored title
            // against one formatted afresh, and fresh checks for a released, unturned trackball
            // and tables not yet filled.
            fprintf(stderr, "%s %d %s chosen=%d title=%d fresh=%d\n", XKeysymToString(keysym),
                    consumed, engine_setting ? engine_setting : "(null)",
                    es.engine_index == expected, es.title && strcmp(es.title, title) == 0,
                    tb && tb->held == 0 && tb->orientation[3] == 1 && es.tables_filled == 0);
        }
    });
    EXPECT_EQ(child.exit_status, 0);
    // After each advance key the engine setting reads (null): the named engine no longer applies,
    // whereas x leaves it in place. The comparison is exact, so any further output on stderr fails
    // the test too.
    EXPECT_EQ(child.err, "first 1\n"
                         "x 0 bmw_m3\n"
                         "space 1 (null) chosen=1 title=1 fresh=1\n"
                         "Return 1 (null) chosen=1 title=1 fresh=1\n"
                         "Tab 1 (null) chosen=1 title=1 fresh=1\n"
                         "Left 1 (null) chosen=1 title=1 fresh=1\n"
                         "Next 1 (null) chosen=1 title=1 fresh=1\n");
}
