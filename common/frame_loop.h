// The one frame loop both platforms run. It owns the timing (a frame, then
// the delay it asks for in slices of at most FRAME_SLICE_MAX_USECS with an
// event pass after each), the clock, the meters' slept time, the signals
// (end, reload, switch) and the one decision of what to draw and what to
// rest. A platform supplies only its events, a wait, and its views: the
// pictures it draws, each saying whether it can be seen and whether it can
// take a frame now.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "common/power.h"

// Frames' delays are spent in waits no longer than this, with an event pass
// after each, so input is served about 30 times a second whatever the delay.
enum { FRAME_SLICE_MAX_USECS = 33333 };

struct FpsState;
struct FrameLoop;

// Why a view is not drawn this frame; FRAME_DRAW when it is. In the order
// the decision tries them: the first that holds is the reason. Every reason
// from hidden to power saver keeps the view out of sight: its meter counts
// nothing, and it is drawn at once when the reason goes.
enum FrameRest {
    FRAME_DRAW = 0,
    FRAME_REST_NO_STATE,      // its mode has not started (no configure yet)
    FRAME_REST_HIDDEN,        // unmapped, fully obscured or closed
    FRAME_REST_COVERED,       // another client's window hides it
    FRAME_REST_DISPLAY_OFF,   // the display it is on is off
    FRAME_REST_BATTERY,       // on battery, with onBattery pause
    FRAME_REST_POWER_SAVER,   // the power-saver profile, with onPowerSaver pause
    FRAME_REST_BUSY,          // the last frame is not yet shown (a frame callback out)
};

// One picture the loop draws: a window, a monitor of a root, a surface. The
// platform owns it and keeps its flags up to date in its event pass.
struct FrameView {
    // What the harness table is handed for it: the display (null where the
    // platform has none) and the window.
    Display *display;
    Window window;
    void *state;            // the mode's, from harness_table.start_window
    FpsState *meter;        // with doFPS, else null
    int hidden;
    int covered;
    int display_off;
    int busy;
    // The loop's: the last decision, and whether the view drew this frame.
    FrameRest rest;
    int drawn;
};

struct FrameLoopPlatform {
    // Before each wait: X11 syncs, so that the loop never runs ahead of the
    // server.
    void (*flush)(FrameLoop *loop);
    // Waits up to timeout_usecs (forever when negative) for the signals'
    // descriptor and whatever else the platform watches, returning early when
    // one is readable; what it reads on the way it may serve.
    void (*wait)(FrameLoop *loop, long long timeout_usecs);
    // One event pass: serves everything pending and brings the views up to
    // date (sizes, the flags, views come and gone). Returns 1 when an event
    // asks to quit.
    int (*events_serve)(FrameLoop *loop);
    // Around a frame and each view's draw; any may be null. A frame begins
    // only when some view draws.
    void (*frame_begin)(FrameLoop *loop);
    void (*view_begin)(FrameLoop *loop, FrameView *view);
    void (*view_end)(FrameLoop *loop, FrameView *view);
    void (*frame_end)(FrameLoop *loop);
    // A meter for a view after a reload turned doFPS on (null while off),
    // and one made whatever doFPS says, where the mode asks for one shown
    // (the meter key).
    FpsState *(*meter_create)(FrameView *view);
    FpsState *(*meter_create_shown)(FrameView *view);
    // The meter's draw where the harness table names none (null: none).
    void (*meter_draw)(Display *dpy, Window window, FpsState *meter, void *state);
    // With nothing to draw: 1 to wait for the platform's events with no
    // deadline (a compositor says when a surface wants a frame), 0 to wait
    // as a frame would and look again.
    int rests_on_events;
};

struct FrameLoop {
    const FrameLoopPlatform *platform;
    void *data;                        // the platform's
    std::vector<FrameView *> views;    // in drawing order; the platform's
    // The platform's: whether the run follows the battery and the power
    // profile, and the display its settings are read through (null without
    // X).
    int watch_power;
    Display *settings_display;
    // A descriptor the platform's wait watches beside its own (-1: none),
    // for the events given: the system bus's.
    int wait_fd;
    short wait_events;
    unsigned signals;                  // the signals' bits taken, not yet served
    unsigned last_wait;                // the delay the last frame drawn asked for
    int woken;                         // a resting view can be drawn again: now
    PowerRule power;                   // what the battery and profile ask now
    const char *said;                  // the rest last said, or null
};

// The length of the next sleep while `remaining` microseconds are left.
unsigned int frame_slice(unsigned int remaining);

// What a view does this frame, where the whole run rests for loop_rest
// (FRAME_DRAW when it does not).
FrameRest frame_view_decide(const FrameView *view, FrameRest loop_rest);
// The rest the battery and the power profile ask of every view.
FrameRest frame_power_rest(const PowerRule &rule);
// The wait after a frame drawn at a slower rate: a factor of the whole
// period, the drawing (drawing_usecs) and the delay, not of the delay alone,
// so that a frame of no delay slows too.
unsigned int frame_slow_wait(unsigned int wait, long long drawing_usecs, int factor);
// What the run says of its rest: "resting: on battery", "resting: power
// saver", "resting: display off" (every view on a display that is off), a
// slower rate, or null while it draws as usual.
const char *frame_rest_text(const PowerRule &rule, const std::vector<FrameView *> &views);
// The wait after a frame: the first view drawn's delay; with none drawn, as
// the last frame drawn asked (a slice when there was none yet).
unsigned int frame_next_wait(int drawn, unsigned int wait, unsigned int last_wait);
// Notes the decision for a view; 1 when it was resting for being out of
// sight (hidden or covered) and can be drawn now: it is drawn at once, its
// meter counting afresh.
int frame_view_note(FrameView *view, FrameRest now);

// What the loop does with the signals' bits taken: FRAME_SIGNAL_END ends
// the run now; the others wait for the next frame.
enum { FRAME_SIGNAL_KEEP = 0, FRAME_SIGNAL_END = 1 };
int frame_signals_take(FrameLoop *loop, unsigned bits);

// For a run that draws its frames without the loop (a snapshot): 1 with
// *status set when an end signal has come since the last look. The loop and
// this are the only readers of the signals' pipe.
int frame_end_taken(int *status);

// Runs until a quit (returns 0) or an end signal (its status); the platform
// shuts down after.
int frame_loop_run(FrameLoop *loop);

// A monotonic clock, in microseconds.
long long frame_now_usecs(void);
