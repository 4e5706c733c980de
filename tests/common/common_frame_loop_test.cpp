// The one frame loop on plain values: the slices a delay is spent in, which
// views draw and which rest and why, when the loop wakes for the next frame,
// and what each signal does while views draw, rest out of sight, or wait on
// their platform. The platform here is a script of the test's own: a list of
// steps, one per event pass, each setting the views' flags or raising a
// signal, with every call the loop makes written down.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "common/frame_loop.h"
#include "common/harness.h"
#include "common/signals.h"
#include "meter/meter.h"
#include "support/system_bus.h"

namespace {

// ---- slices ----

TEST(FrameSlice, NeverLongerThanAThirtiethOfASecond)
{
    // The cases stand on either side of the cap: up to 33333 the whole remainder is one slice, and
    // from 33334 on the slice stays at 33333. The two largest values check that a count past the
    // signed range is still taken as a long delay and not as a negative one.
    struct {
        unsigned int remaining, slice;
    } cases[] = {{0, 0},          {1, 1},          {30000, 30000},     {33332, 33332},
                 {33333, 33333},  {33334, 33333},  {100000, 33333},    {66667, 33333},
                 {0x7fffffffu, 33333}, {0xffffffffu, 33333}};
    for (auto c : cases)
        EXPECT_EQ(frame_slice(c.remaining), c.slice) << c.remaining;
}

TEST(FrameSlice, DelaysSpentInSlices)
{
    // Each list is the whole delay cut up in order, so its sum is the delay: 100000 is three
    // slices of 33333 and a last one of 1. The exact multiple, 66666, must not leave an empty
    // slice behind.
    struct {
        unsigned int delay;
        std::vector<unsigned int> slices;
    } cases[] = {
        {100000, {33333, 33333, 33333, 1}},
        {30000, {30000}},
        {33333, {33333}},
        {66666, {33333, 33333}},
        {66667, {33333, 33333, 1}},
    };
    for (auto &c : cases) {
        std::vector<unsigned int> slices;
        // The loop relies on two properties of frame_slice: a slice of 0 for a remainder that
        // isn't 0 would never end it, and a slice longer than the remainder would wrap the
        // unsigned subtraction round to a huge delay.
        for (unsigned int remaining = c.delay; remaining;) {
            unsigned int slice = frame_slice(remaining);
            slices.push_back(slice);
            remaining -= slice;
        }
        EXPECT_EQ(slices, c.slices) << c.delay;
    }
}

// ---- the decision ----

TEST(FrameDecision, EachViewDrawsOrRestsForTheFirstReasonThatHolds)
{
    // Just the address counts: a view with a state that isn't null has been started. The rows with
    // several flags set fix the order of the reasons: not started, hidden, covered, display off,
    // the rest given for the whole loop, and last a frame still out. So "paused, frame out" gives
    // the power saver and not busy.
    int state = 0;
    const FrameRest run = FRAME_DRAW, battery = FRAME_REST_BATTERY, saver = FRAME_REST_POWER_SAVER;
    struct {
        const char *what;
        void *state;
        int hidden, covered, display_off, busy;
        // The first is the rest that holds for the whole loop, handed in here by hand, and the
        // second is the answer expected for the view. FRAME_DRAW as the first means that the loop
        // itself has no reason to rest.
        FrameRest loop_rest, rest;
    } cases[] = {
        {"seen and ready", &state, 0, 0, 0, 0, run, FRAME_DRAW},
        {"not started", nullptr, 0, 0, 0, 0, run, FRAME_REST_NO_STATE},
        {"not started, everything else too", nullptr, 1, 1, 1, 1, battery, FRAME_REST_NO_STATE},
        {"unmapped", &state, 1, 0, 0, 0, run, FRAME_REST_HIDDEN},
        {"unmapped and covered", &state, 1, 1, 0, 0, run, FRAME_REST_HIDDEN},
        {"under a fullscreen window", &state, 0, 1, 0, 0, run, FRAME_REST_COVERED},
        {"covered, display off", &state, 0, 1, 1, 0, run, FRAME_REST_COVERED},
        {"covered, frame out", &state, 0, 1, 0, 1, run, FRAME_REST_COVERED},
        {"display off", &state, 0, 0, 1, 0, run, FRAME_REST_DISPLAY_OFF},
        {"display off on battery", &state, 0, 0, 1, 0, battery, FRAME_REST_DISPLAY_OFF},
        {"on battery, paused", &state, 0, 0, 0, 0, battery, FRAME_REST_BATTERY},
        {"power saver, paused", &state, 0, 0, 0, 0, saver, FRAME_REST_POWER_SAVER},
        {"paused, frame out", &state, 0, 0, 0, 1, saver, FRAME_REST_POWER_SAVER},
        {"hidden on battery", &state, 1, 0, 0, 0, battery, FRAME_REST_HIDDEN},
        {"frame callback out", &state, 0, 0, 0, 1, run, FRAME_REST_BUSY},
    };
    for (auto &c : cases) {
        FrameView view = {};
        view.state = c.state;
        view.hidden = c.hidden;
        view.covered = c.covered;
        view.display_off = c.display_off;
        view.busy = c.busy;
        EXPECT_EQ(frame_view_decide(&view, c.loop_rest), c.rest) << c.what;
    }
}

TEST(FrameDecision, TheBatteryAndProfileRestEveryViewOnlyWhenPaused)
{
    // A slower rate still draws, so the rows with POWER_SLOW_FACTOR give FRAME_DRAW even though
    // they carry a reason. When paused, the reason's text picks which rest it is, and a pause
    // without a text is not taken as a rest.
    struct {
        PowerRule rule;
        FrameRest rest;
    } cases[] = {
        {{0, 1, nullptr}, FRAME_DRAW},
        {{0, POWER_SLOW_FACTOR, "on battery"}, FRAME_DRAW},
        {{0, POWER_SLOW_FACTOR, "power saver"}, FRAME_DRAW},
        {{1, 1, "on battery"}, FRAME_REST_BATTERY},
        {{1, 1, "power saver"}, FRAME_REST_POWER_SAVER},
        {{1, 1, nullptr}, FRAME_DRAW},
    };
    for (auto &c : cases)
        EXPECT_EQ(frame_power_rest(c.rule), c.rest) << c.rule.pause << " " << c.rule.reason;
}

// A third of the frame rate: the whole period, drawing and delay, three
// times as long.
TEST(FrameDecision, ASlowerRateStretchesTheWholePeriod)
{
    // The new wait is the factor times the sum of wait and drawing, less the drawing already done:
    // 3 * (30000 + 10000) - 10000 = 110000. With no wait at all, 3 * 20000 - 20000 = 40000. A
    // negative drawing time counts as 0, so -5 gives 90000, and a result too large for the type
    // stays at its maximum instead of wrapping.
    struct {
        unsigned int wait;
        long long drawing;
        int factor;
        unsigned int slow;
    } cases[] = {
        {30000, 10000, 1, 30000},  {30000, 10000, 3, 110000}, {0, 20000, 3, 40000},
        {30000, 0, 3, 90000},      {30000, -5, 3, 90000},     {0xffffffffu, 10, 3, 0xffffffffu},
    };
    for (auto &c : cases)
        EXPECT_EQ(frame_slow_wait(c.wait, c.drawing, c.factor), c.slow)
            << c.wait << " " << c.drawing << " " << c.factor;
}

TEST(FrameDecision, WhatTheRunSaysOfItsRest)
{
    int state = 0;
    FrameView on = {}, off = {}, idle = {};
    on.state = &state;
    off.state = &state;
    off.display_off = 1;
    idle.display_off = 0;   // not started: it counts for nothing
    // A pause is named before the display, so "power saver" wins even with the view's display off.
    // The display is named only when no started view could draw: adding the view that is on to the
    // one that is off gives no text. A display that is off also comes before the slower rate,
    // since nothing is drawn at that rate then.
    struct {
        PowerRule rule;
        std::vector<FrameView *> views;
        const char *text;
    } cases[] = {
        {{0, 1, nullptr}, {&on}, nullptr},
        {{0, 1, nullptr}, {}, nullptr},
        {{1, 1, "on battery"}, {&on}, "resting: on battery"},
        {{1, 1, "power saver"}, {&off}, "resting: power saver"},
        {{0, 1, nullptr}, {&off}, "resting: display off"},
        {{0, 1, nullptr}, {&off, &idle}, "resting: display off"},
        {{0, 1, nullptr}, {&off, &on}, nullptr},
        {{0, 3, "on battery"}, {&on}, "drawing at a third of the rate: on battery"},
        {{0, 3, "power saver"}, {&off}, "resting: display off"},
    };
    for (auto &c : cases) {
        const char *text = frame_rest_text(c.rule, c.views);
        EXPECT_STREQ(text, c.text) << c.rule.pause << " " << c.views.size();
    }
}

TEST(FrameDecision, AViewBackInSightWakesTheLoopAndRestartsItsMeter)
{
    // A wake is a step from hidden, covered, display off, battery or power saver to a state
    // outside those five. Busy and not started are outside them, so hidden to busy wakes, while
    // busy to drawing does not. Going from one of the five to another, such as hidden to covered,
    // is still resting and wakes nothing.
    struct {
        FrameRest was, now;
        int woken;
    } cases[] = {
        {FRAME_REST_HIDDEN, FRAME_DRAW, 1},       {FRAME_REST_COVERED, FRAME_DRAW, 1},
        {FRAME_REST_HIDDEN, FRAME_REST_BUSY, 1},  {FRAME_REST_COVERED, FRAME_REST_NO_STATE, 1},
        {FRAME_REST_HIDDEN, FRAME_REST_COVERED, 0}, {FRAME_REST_COVERED, FRAME_REST_HIDDEN, 0},
        {FRAME_REST_DISPLAY_OFF, FRAME_DRAW, 1},  {FRAME_REST_BATTERY, FRAME_DRAW, 1},
        {FRAME_REST_POWER_SAVER, FRAME_REST_BUSY, 1}, {FRAME_DRAW, FRAME_REST_BATTERY, 0},
        {FRAME_REST_DISPLAY_OFF, FRAME_REST_BATTERY, 0},
        {FRAME_DRAW, FRAME_DRAW, 0},              {FRAME_REST_BUSY, FRAME_DRAW, 0},
        {FRAME_REST_NO_STATE, FRAME_DRAW, 0},     {FRAME_DRAW, FRAME_REST_HIDDEN, 0},
    };
    for (auto &c : cases) {
        // The meter starts with values that aren't 0 so that a restart can be told from no
        // restart: woken must clear both, and otherwise both must stay as they were.
        FpsState meter = {};
        meter.slept_usecs = 12345;
        meter.frame_count = 7;
        // This test runs without the FrameLoopRun fixture, which fills the table for the tests
        // further down, so it puts in the one entry it needs by itself.
        harness_table.meter_restart = meter_restart;
        FrameView view = {};
        view.meter = &meter;
        view.rest = c.was;
        EXPECT_EQ(frame_view_note(&view, c.now), c.woken) << c.was << " -> " << c.now;
        EXPECT_EQ(view.rest, c.now);
        EXPECT_EQ(meter.slept_usecs, c.woken ? 0u : 12345u) << c.was << " -> " << c.now;
        EXPECT_EQ(meter.frame_count, c.woken ? 0 : 7) << c.was << " -> " << c.now;
    }
}

TEST(FrameDecision, TheWaitAfterAFrame)
{
    // After a drawn frame the wait is what the frame asked for, 0 and the largest value included.
    // When nothing was drawn, the wait asked for is ignored and the last one is used again, so {0,
    // 5, 100000} gives 100000. If the last one was 0 as well, one full slice takes its place, or a
    // loop with nothing to draw would spin.
    struct {
        int drawn;
        unsigned int wait, last_wait, next;
    } cases[] = {
        {1, 30000, 0, 30000},      {1, 0, 30000, 0},          {1, 0xffffffffu, 0, 0xffffffffu},
        {0, 0, 30000, 30000},      {0, 0, 0, FRAME_SLICE_MAX_USECS}, {0, 5, 100000, 100000},
    };
    for (auto &c : cases)
        EXPECT_EQ(frame_next_wait(c.drawn, c.wait, c.last_wait), c.next)
            << c.drawn << " " << c.wait << " " << c.last_wait;
}

// ---- the loop on a scripted platform ----

std::vector<std::string> calls;
// The steps events_serve runs, one per pass, each handed the loop so that it can change the views
// between frames. The list, its position and the call record are shared by the plain functions
// below, which have no fixture to reach, so SetUp has to clear all three.
std::vector<std::function<void(FrameLoop *)>> script;
size_t step;

// Drawing is recorded by window number, which tells the views apart in the expected lists. The
// delay returned is below the cap of a slice, so it is spent whole in one wait and the tests stay
// quick.
unsigned int draw_frame(Display *, Window window, void *)
{
    calls.push_back("draw " + std::to_string(window));
    return 1000;   // a short delay: one slice
}

// The event's type goes into the record next to the window, so a test can check which kind of
// event a view was given as well as which view got it.
int handle_event(Display *, Window window, void *, XEvent *event)
{
    calls.push_back("event " + std::to_string(window) + " " + std::to_string(event->type));
    return 1;
}

void reload_window(Display *, Window window, void *)
{
    calls.push_back("reload " + std::to_string(window));
}

// Left empty and out of the record, so the expected lists don't have to say when the loop flushes.
void flush(FrameLoop *)
{
}

// A wait of the time asked for; one without a deadline is over at once, as
// if an event had come.
void wait(FrameLoop *, long long timeout)
{
    // Both texts begin with "wait", which is what drawn_and_served goes by when it leaves the
    // waits out. A negative timeout is a wait without a deadline.
    calls.push_back(timeout < 0 ? "wait forever" : "wait");
    if (timeout > 0)
        usleep(useconds_t(timeout));
}

// One step of the script per pass; past its end, a quit.
int events_serve(FrameLoop *loop)
{
    if (step >= script.size())
        return 1;
    // The position moves on before the step runs, so a step may set it itself to end the run
    // early, and after a run it is the number of steps that were started.
    script[step++](loop);
    return 0;
}

// Recorded along with frame_end so that the tests can see the draws enclosed by the pair, and see
// that neither is called when no view draws.
void frame_begin(FrameLoop *)
{
    calls.push_back("begin");
}

void frame_end(FrameLoop *)
{
    calls.push_back("end");
}

// Runs the real frame_loop_run on two started views and the scripted platform. A test sets the
// views' flags and the script, runs the loop to its quit and then reads the record. The tests with
// a table of cases call SetUp again for each one, so SetUp has to undo whatever a case may have
// changed in the views, the loop and the table.
class FrameLoopRun : public testing::Test {
  protected:
    void SetUp() override
    {
        signals_install();
        // Takes whatever signal an earlier test or case left waiting, so that it isn't served in
        // the next run.
        signals_take();
        calls.clear();
        script.clear();
        step = 0;
        harness_table.draw_frame = draw_frame;
        harness_table.handle_event = handle_event;
        harness_table.reload_window = reload_window;
        // The table is shared by the whole program, so each entry is put back here, even after a
        // test that swapped its own draw_frame in. There is no meter drawing, but the counting and
        // restarting are the real functions.
        harness_table.meter_draw = nullptr;
        harness_table.meter_slept = meter_slept;
        harness_table.meter_restart = meter_restart;
        // Only the functions are set again. The platform's other fields keep their values when a
        // test calls SetUp a second time, so a case that depends on rests_on_events has to set it
        // itself.
        platform.flush = flush;
        platform.wait = wait;
        platform.events_serve = events_serve;
        platform.frame_begin = frame_begin;
        platform.frame_end = frame_end;
        for (int i = 0; i < 2; i++) {
            views[i] = {};
            // The windows are numbered 1 and 2, so views[0] is "draw 1" in the record.
            views[i].window = Window(i + 1);
            views[i].state = &states[i];
        }
        // Clearing the loop also turns watch_power off, so a run has nothing to do with the system
        // bus unless its test asks for it. The loop then holds pointers into the fixture, which is
        // why a script's step and the test itself change the same views.
        loop = {};
        loop.platform = &platform;
        loop.views = {&views[0], &views[1]};
    }

    // The calls without the waits, which depend on the slices.
    std::vector<std::string> drawn_and_served() const
    {
        std::vector<std::string> out;
        for (const std::string &c : calls)
            if (c.compare(0, 4, "wait") != 0)
                out.push_back(c);
        return out;
    }

    FrameLoopPlatform platform = {};
    FrameView views[2];
    // These are there for their addresses alone: a view pointing at one counts as started.
    int states[2];
    FrameLoop loop;
};

TEST_F(FrameLoopRun, ViewsDrawInOrderBetweenBeginAndEnd)
{
    // Two steps that change nothing give two passes with a frame each. The third pass finds the
    // script used up and quits before drawing, so the record holds exactly two frames.
    script = {[](FrameLoop *) {}, [](FrameLoop *) {}};
    EXPECT_EQ(frame_loop_run(&loop), 0);
    std::vector<std::string> frame = {"begin", "draw 1", "draw 2", "end"};
    std::vector<std::string> expected;
    for (int i = 0; i < 2; i++)
        expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(drawn_and_served(), expected);
}

TEST_F(FrameLoopRun, RestingViewsAreLeftOutAndNothingBeginsWhenAllRest)
{
    struct Case {
        const char *what;
        std::function<void(FrameView *)> set;
        std::vector<std::string> frame;
    } cases[] = {
        {"second hidden", [](FrameView *v) { v[1].hidden = 1; }, {"begin", "draw 1", "end"}},
        {"first covered", [](FrameView *v) { v[0].covered = 1; }, {"begin", "draw 2", "end"}},
        {"first busy", [](FrameView *v) { v[0].busy = 1; }, {"begin", "draw 2", "end"}},
        {"second not started", [](FrameView *v) { v[1].state = nullptr; },
         {"begin", "draw 1", "end"}},
        {"both hidden", [](FrameView *v) { v[0].hidden = v[1].hidden = 1; }, {}},
    };
    for (auto &c : cases) {
        // Called by hand so that each case starts with two views in sight, an empty record and the
        // script at its beginning. The case's own flags have to be set after it, or they would be
        // cleared again.
        SetUp();
        c.set(views);
        // One pass, one frame; the next pass quits.
        script = {[](FrameLoop *) {}};
        EXPECT_EQ(frame_loop_run(&loop), 0) << c.what;
        EXPECT_EQ(drawn_and_served(), c.frame) << c.what;
    }
}

TEST_F(FrameLoopRun, WithNothingToDrawAPlatformThatRestsOnEventsWaitsWithoutDeadline)
{
    platform.rests_on_events = 1;
    // With both views busy the first pass finds nothing to draw and waits without a deadline. The
    // second step frees views[1], which is window 2, so "draw 2" follows with no further wait in
    // between.
    views[0].busy = views[1].busy = 1;
    // Nothing to draw after the first pass; the second frees the second
    // view, and its frame comes at once.
    script = {[](FrameLoop *) {}, [](FrameLoop *l) { l->views[1]->busy = 0; }};
    EXPECT_EQ(frame_loop_run(&loop), 0);
    std::vector<std::string> expected = {"wait forever", "begin", "draw 2", "end"};
    // Checked first because the next line reads four entries from the start of the record. What
    // comes after those four is left open.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), expected);
}

TEST_F(FrameLoopRun, WithNothingToDrawAPollingPlatformWaitsAsTheLastFrameDid)
{
    // Here rests_on_events keeps its 0, which is what makes this a polling platform: it has to
    // come back after a limited time even when both views rest.
    views[0].hidden = views[1].hidden = 1;
    script = {[](FrameLoop *) {}, [](FrameLoop *) {}};
    EXPECT_EQ(frame_loop_run(&loop), 0);
    for (const std::string &c : calls)
        EXPECT_NE(c, "wait forever");
    // No frame has asked for a delay yet: a slice each time.
    EXPECT_GE(std::count(calls.begin(), calls.end(), "wait"), 2);
}

TEST_F(FrameLoopRun, AViewSeenAgainIsDrawnAtOnce)
{
    views[1].hidden = 1;
    // Takes the place of the usual drawing until the next SetUp. A delay this long makes it plain
    // whether the loop sat out the wait or was woken from it.
    harness_table.draw_frame = [](Display *, Window window, void *) -> unsigned int {
        calls.push_back("draw " + std::to_string(window));
        return 10000000;   // ten seconds: three hundred slices
    };
    // The first step leaves one view drawing and the loop at the start of a ten second wait. The
    // second runs after a slice of it and brings window 2 back, so both views draw at once. The
    // third pass quits during the wait that follows, so the run never sits through a full delay.
    script = {[](FrameLoop *) {}, [](FrameLoop *l) { l->views[1]->hidden = 0; }};
    long long start = frame_now_usecs();
    EXPECT_EQ(frame_loop_run(&loop), 0);
    long long long_delay = frame_now_usecs() - start;
    EXPECT_EQ(drawn_and_served(),
              (std::vector<std::string>{"begin", "draw 1", "end", "begin", "draw 1", "draw 2", "end"}));
    // One slice, not the ten seconds the frame asked for.
    EXPECT_LT(long_delay, 5000000);
}

TEST_F(FrameLoopRun, WhatEachSignalDoesInEachState)
{
    // The switch signal reaches the views as a key press, and this is how handle_event writes that
    // event's type down.
    std::string key = std::to_string(KeyPress);
    struct Case {
        const char *what;
        int signo;
        int rests_on_events;
        std::function<void(FrameView *)> set;
        size_t raised_at;                  // the pass that raises it
        std::vector<std::string> served;   // what comes of it, in order
    } cases[] = {
        {"reload while drawing", SIGUSR1, 0, [](FrameView *) {}, 0, {"reload 1", "reload 2"}},
        {"switch while drawing", SIGUSR2, 0, [](FrameView *) {}, 1,
         {"event 1 " + key, "event 2 " + key}},
        {"reload while all hidden", SIGUSR1, 0, [](FrameView *v) { v[0].hidden = v[1].hidden = 1; },
         1, {"reload 1", "reload 2"}},
        {"switch skips a view not started", SIGUSR2, 0, [](FrameView *v) { v[0].state = nullptr; },
         0, {"event 2 " + key}},
        {"end while drawing", SIGTERM, 0, [](FrameView *) {}, 1, {}},
        {"interrupt while drawing", SIGINT, 0, [](FrameView *) {}, 1, {}},
        {"hang-up while all hidden", SIGHUP, 0, [](FrameView *v) { v[0].hidden = v[1].hidden = 1; },
         1, {}},
        {"end while waiting on the platform", SIGHUP, 1,
         [](FrameView *v) { v[0].busy = v[1].busy = 1; }, 1, {}},
        {"interrupt while waiting on the platform", SIGINT, 1,
         [](FrameView *v) { v[0].busy = v[1].busy = 1; }, 1, {}},
        {"reload while waiting on the platform", SIGUSR1, 1,
         [](FrameView *v) { v[0].busy = v[1].busy = 1; }, 1, {"reload 1", "reload 2"}},
        {"switch while waiting on the platform", SIGUSR2, 1,
         [](FrameView *v) { v[0].busy = v[1].busy = 1; }, 1, {"event 1 " + key, "event 2 " + key}},
    };
    // The process keeps the status of its first end, so the later cases are held to that one and
    // not to their own signal. SIGTERM comes first in the table, and the SIGINT and SIGHUP cases
    // after it still expect the status for SIGTERM.
    int first_end_signo = 0;
    for (auto &c : cases) {
        SetUp();
        if (!first_end_signo && (c.signo == SIGTERM || c.signo == SIGINT || c.signo == SIGHUP))
            first_end_signo = c.signo;
        platform.rests_on_events = c.rests_on_events;
        c.set(views);
        int signo = c.signo;
        // There is one more step after the one that raises the signal, to show whether the run
        // goes on. With raised_at 1 there are 3 steps: an end stops the run with 2 of them
        // started, while a reload goes through all 3.
        script.assign(c.raised_at + 2, [](FrameLoop *) {});
        // A signal raised this way is delivered to the same thread before raise returns, so it is
        // already noted when the step is over and there is no race with the loop.
        script[c.raised_at] = [signo](FrameLoop *) { raise(signo); };
        int status = frame_loop_run(&loop);
        int ended = signo == SIGTERM || signo == SIGINT || signo == SIGHUP;
        // An end's status is the signals' (the process's first end decides
        // it); a quit's is 0.
        EXPECT_EQ(status, ended ? signals_end_status() : 0) << c.what;
        if (ended) {
            EXPECT_EQ(signals_end_status(), signals_status_for(first_end_signo)) << c.what;
        }
        // Draws, begins, ends and waits are left out, since they differ with the state the views
        // are in. What remains is what the signal itself brought about, in the order of the views.
        std::vector<std::string> served;
        for (const std::string &call : calls)
            if (call.compare(0, 6, "reload") == 0 || call.compare(0, 5, "event") == 0)
                served.push_back(call);
        EXPECT_EQ(served, c.served) << c.what;
        // An end ends the run at the pass that took it; the others are
        // served once, and the run goes on to the script's end.
        EXPECT_EQ(step, ended ? c.raised_at + 1 : script.size()) << c.what;
    }
}

TEST_F(FrameLoopRun, MetersCountTheSlicesOfViewsInSightOnly)
{
    FpsState seen = {}, hidden = {};
    views[0].meter = &seen;
    views[1].meter = &hidden;
    // This view has a meter like the other one, so a count of 0 at the end comes from its being
    // hidden and not from having nothing to count on.
    views[1].hidden = 1;
    script = {[](FrameLoop *) {}, [](FrameLoop *) {}};
    EXPECT_EQ(frame_loop_run(&loop), 0);
    // Each frame asked for 1000 microseconds: one slice each.
    EXPECT_EQ(seen.slept_usecs, 2000u);
    EXPECT_EQ(hidden.slept_usecs, 0u);
}

// Asks for no delay at all, which leaves the loop no wait in which it could serve the bus.
unsigned int draw_no_delay(Display *, Window window, void *)
{
    calls.push_back("draw " + std::to_string(window));
    return 0;
}

// Set by the script's step once the loop's power rule carries a reason. It tells a run that heard
// the battery from one that merely used up its steps.
bool heard;

// With no delay the loop never waits, and the system bus is served on each
// pass all the same: UPower's answer comes, and the slower rate is said.
TEST_F(FrameLoopRun, WithNoDelayTheSystemBusIsStillHeard)
{
    // Declared before the service that runs on it, so that it is destroyed after it.
    SystemBus bus;
    ASSERT_TRUE(system_bus_start(&bus));
    Process upower;
    ASSERT_TRUE(dbus_mock_start(&upower, bus, "upower", "{\"OnBattery\": true}"));
    // Has to be set before the loop runs, because the D-Bus library looks the system bus up by
    // this variable. Without it the run would turn to the machine's own bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
    harness_table.draw_frame = draw_no_delay;
    loop.watch_power = 1;
    heard = false;
    // Ten seconds of passes at most, a millisecond each; the first that
    // finds the battery heard ends the run.
    script.assign(10000, [](FrameLoop *l) {
        if (l->power.reason) {
            heard = true;
            // Puts the script at its end, so the next pass quits instead of going through the
            // remaining steps.
            step = script.size();
        } else {
            usleep(1000);
        }
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(frame_loop_run(&loop), 0);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    harness_table.draw_frame = draw_frame;
    EXPECT_TRUE(heard);
    // The whole of the error output is compared, so the line has to come once and with nothing
    // beside it.
    EXPECT_EQ(err, "engine: drawing at a third of the rate: on battery\n");
}

}   // namespace
