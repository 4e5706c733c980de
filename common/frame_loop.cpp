// The frame loop: draw a frame of every view that can take one, spend the
// delay it asks for in short waits with an event pass after each, serve the
// signals, repeat until a quit or an end.
#include "common/frame_loop.h"

#include <time.h>

#include <climits>
#include <cstring>

#include "common/config_file.h"
#include "common/harness.h"
#include "common/keys.h"
#include "common/power.h"
#include "common/report.h"
#include "common/signals.h"

long long frame_now_usecs(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

unsigned int frame_slice(unsigned int remaining)
{
    const unsigned int most = FRAME_SLICE_MAX_USECS;
    return remaining <= most ? remaining : most;
}

// Every reason to rest, in one place: the first that holds is the one.
FrameRest frame_view_decide(const FrameView *view, FrameRest loop_rest)
{
    if (!view->state)
        return FRAME_REST_NO_STATE;
    if (view->hidden)
        return FRAME_REST_HIDDEN;
    if (view->covered)
        return FRAME_REST_COVERED;
    if (view->display_off)
        return FRAME_REST_DISPLAY_OFF;
    if (loop_rest != FRAME_DRAW)
        return loop_rest;
    if (view->busy)
        return FRAME_REST_BUSY;
    return FRAME_DRAW;
}

FrameRest frame_power_rest(const PowerRule &rule)
{
    if (!rule.pause || !rule.reason)
        return FRAME_DRAW;
    return strcmp(rule.reason, "on battery") == 0 ? FRAME_REST_BATTERY : FRAME_REST_POWER_SAVER;
}

unsigned int frame_slow_wait(unsigned int wait, long long drawing_usecs, int factor)
{
    if (factor <= 1)
        return wait;
    if (drawing_usecs < 0)
        drawing_usecs = 0;
    long long period = ((long long)wait + drawing_usecs) * factor - drawing_usecs;
    return period > (long long)UINT_MAX ? UINT_MAX : (unsigned int)period;
}

const char *frame_rest_text(const PowerRule &rule, const std::vector<FrameView *> &views)
{
    if (rule.pause && rule.reason)
        return strcmp(rule.reason, "on battery") == 0 ? "resting: on battery"
                                                      : "resting: power saver";
    int started = 0, off = 0;
    for (const FrameView *view : views)
        if (view->state) {
            started++;
            off += view->display_off != 0;
        }
    if (started && off == started)
        return "resting: display off";
    if (rule.slow_factor > 1 && rule.reason)
        return strcmp(rule.reason, "on battery") == 0 ? "drawing at a third of the rate: on battery"
                                                      : "drawing at a third of the rate: power saver";
    return nullptr;
}

unsigned int frame_next_wait(int drawn, unsigned int wait, unsigned int last_wait)
{
    if (drawn)
        return wait;
    // Nobody sees a thing: wait as a frame would, never spin.
    return last_wait ? last_wait : (unsigned int)FRAME_SLICE_MAX_USECS;
}

static int out_of_sight(FrameRest rest)
{
    return rest >= FRAME_REST_HIDDEN && rest <= FRAME_REST_POWER_SAVER;
}

int frame_view_note(FrameView *view, FrameRest now)
{
    FrameRest was = view->rest;
    view->rest = now;
    if (!out_of_sight(was) || out_of_sight(now))
        return 0;
    if (view->meter && harness_table.meter_restart)
        harness_table.meter_restart(view->meter);
    return 1;
}

int frame_signals_take(FrameLoop *loop, unsigned bits)
{
    loop->signals |= bits;
    return (loop->signals & SIGNAL_END) ? FRAME_SIGNAL_END : FRAME_SIGNAL_KEEP;
}

static FrameRest view_decide(const FrameLoop *loop, const FrameView *view)
{
    return frame_view_decide(view, frame_power_rest(loop->power));
}

// The rest the run is in, said once when it changes, never per frame.
static void rest_say(FrameLoop *loop)
{
    const char *text = frame_rest_text(loop->power, loop->views);
    if (text == loop->said)
        return;
    if (text)
        report("%s\n", text);
    else
        report("drawing again\n");
    loop->said = text;
}

int frame_end_taken(int *status)
{
    if (!(signals_take() & SIGNAL_END))
        return 0;
    *status = signals_end_status();
    return 1;
}

// After an event pass: a view back in sight ends the wait, to be drawn now.
static void views_note(FrameLoop *loop)
{
    for (FrameView *view : loop->views)
        if (frame_view_note(view, view_decide(loop, view)))
            loop->woken = 1;
    rest_say(loop);
}

// What the system bus said, served without waiting.
static void power_serve(FrameLoop *loop)
{
    if (!loop->watch_power)
        return;
    power_dispatch();
    loop->power = power_rule();
}

// The platform's wait, watching the system bus beside its own, then what
// the bus said.
static void loop_wait(FrameLoop *loop, long long timeout_usecs)
{
    if (!loop->watch_power) {
        loop->platform->wait(loop, timeout_usecs);
        return;
    }
    PowerWait bus = power_wait();
    loop->wait_fd = bus.fd;
    loop->wait_events = bus.events;
    if (bus.timeout_usecs >= 0 && (timeout_usecs < 0 || bus.timeout_usecs < timeout_usecs))
        timeout_usecs = bus.timeout_usecs;
    loop->platform->wait(loop, timeout_usecs);
    power_serve(loop);
}

// One slice spent waiting, taking the signals that come meanwhile: an end
// ends the wait at once; the others wait for the frame, so a flood of them
// neither shortens the wait nor costs more than a read of the pipe each.
static void slice_spend(FrameLoop *loop, unsigned int slice)
{
    long long end = frame_now_usecs() + slice;
    for (;;) {
        long long left = end - frame_now_usecs();
        if (left <= 0)
            break;
        loop_wait(loop, left);
        if (frame_signals_take(loop, signals_take()) == FRAME_SIGNAL_END)
            break;
    }
    // The requested length, not a measured one: the meter reads no clock.
    // A meter out of sight counts nothing until it is seen again.
    if (harness_table.meter_slept)
        for (FrameView *view : loop->views)
            if (view->meter && !out_of_sight(view_decide(loop, view)))
                harness_table.meter_slept(view->meter, slice);
}

// Every view with a state: its window and state.
template <typename Visit> static void states_visit(FrameLoop *loop, Visit visit)
{
    for (FrameView *view : loop->views)
        if (view->state)
            visit(view);
}

// A meter where the mode now shows one and the view has none (the meter
// key, where doFPS made none).
static void meters_follow(FrameLoop *loop)
{
    if (!harness_table.meter_wanted || !loop->platform->meter_create_shown)
        return;
    states_visit(loop, [&](FrameView *view) {
        if (!view->meter && harness_table.meter_wanted(view->state))
            view->meter = loop->platform->meter_create_shown(view);
    });
}

// Before a frame, what the signals taken since the last one asked for: a
// reload (the settings read again, each state taking what it can, a meter
// made where doFPS is now on), then a switch of every engine, as an advance
// key does. However many came, each is served once.
static void signals_serve(FrameLoop *loop)
{
    unsigned bits = loop->signals;
    loop->signals &= SIGNAL_END;
    if (bits & SIGNAL_RELOAD) {
        config_settings_reload();
        if (loop->watch_power) {
            power_settings_read(loop->settings_display);
            loop->power = power_rule();
        }
        states_visit(loop, [&](FrameView *view) {
            if (harness_table.reload_window)
                harness_table.reload_window(view->display, view->window, view->state);
            if (!view->meter && loop->platform->meter_create)
                view->meter = loop->platform->meter_create(view);
        });
    }
    if (bits & SIGNAL_SWITCH)
        states_visit(loop, [&](FrameView *view) {
            XEvent event;
            key_event_advance(&event, view->window);
            harness_table.handle_event(view->display, view->window, view->state, &event);
        });
}

// One frame of every view that can take one, in order; returns how many
// were drawn, and in *wait the first one's delay. The meters' texts follow
// the frames that print them.
static int frame_draw(FrameLoop *loop, unsigned int *wait)
{
    const FrameLoopPlatform *platform = loop->platform;
    int drawing = 0;
    for (FrameView *view : loop->views) {
        frame_view_note(view, view_decide(loop, view));
        view->drawn = 0;
        drawing += view->rest == FRAME_DRAW;
    }
    if (!drawing)
        return 0;
    if (platform->frame_begin)
        platform->frame_begin(loop);
    int drawn = 0;
    for (FrameView *view : loop->views) {
        if (view->rest != FRAME_DRAW)
            continue;
        if (platform->view_begin)
            platform->view_begin(loop, view);
        unsigned int result = harness_table.draw_frame(view->display, view->window, view->state);
        if (platform->view_end)
            platform->view_end(loop, view);
        view->drawn = 1;
        if (!drawn)
            *wait = result;
        drawn++;
    }
    if (platform->frame_end)
        platform->frame_end(loop);
    void (*meter_draw)(Display *, Window, FpsState *, void *) =
        harness_table.meter_draw ? harness_table.meter_draw : platform->meter_draw;
    if (meter_draw)
        for (FrameView *view : loop->views)
            if (view->drawn && view->meter)
                meter_draw(view->display, view->window, view->meter, view->state);
    return drawn;
}

static int loop_run(FrameLoop *loop)
{
    const FrameLoopPlatform *platform = loop->platform;
    unsigned int remaining = 0;
    for (;;) {
        platform->flush(loop);
        unsigned int slice = frame_slice(remaining);
        for (;;) {
            // NOTE: with no delay there is no wait, and the bus would
            // never be heard.
            if (slice)
                slice_spend(loop, slice);
            else
                power_serve(loop);
            if (platform->events_serve(loop))
                return 0;
            meters_follow(loop);
            if (frame_signals_take(loop, signals_take()) == FRAME_SIGNAL_END)
                return signals_end_status();
            views_note(loop);
            if (loop->woken) {
                loop->woken = 0;
                remaining = 0;
                break;
            }
            remaining -= slice;
            if (remaining == 0)
                break;
            slice = frame_slice(remaining);
            platform->flush(loop);
        }

        signals_serve(loop);
        unsigned int wait = 0;
        // The clock only at a slower rate, which stretches the whole period.
        int slow = loop->power.slow_factor;
        long long start = slow > 1 ? frame_now_usecs() : 0;
        int drawn = frame_draw(loop, &wait);
        if (drawn && slow > 1)
            wait = frame_slow_wait(wait, frame_now_usecs() - start, slow);
        // Nothing can take a frame until the platform says so: wait for it
        // without a deadline rather than spin.
        while (!drawn && platform->rests_on_events) {
            loop_wait(loop, -1);
            if (platform->events_serve(loop))
                return 0;
            meters_follow(loop);
            if (frame_signals_take(loop, signals_take()) == FRAME_SIGNAL_END)
                return signals_end_status();
            signals_serve(loop);
            drawn = frame_draw(loop, &wait);
        }
        remaining = frame_next_wait(drawn, wait, loop->last_wait);
        if (drawn)
            loop->last_wait = wait;
    }
}

int frame_loop_run(FrameLoop *loop)
{
    loop->wait_fd = -1;
    loop->power = PowerRule{0, 1, nullptr};
    if (loop->watch_power) {
        power_settings_read(loop->settings_display);
        power_start();
        loop->power = power_rule();
    }
    int status = loop_run(loop);
    if (loop->watch_power)
        power_stop();
    return status;
}
