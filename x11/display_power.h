// Whether the X server has the display off: DPMS has the monitor in
// standby, suspended or off, or the server's own screen saver (blanking or
// its pattern, MIT-SCREEN-SAVER) is on. The frame loop draws nothing then.
// A saver of a client's window (an external saver, as a screen-saver
// daemon's) is not "off": that window is what is shown. A server without
// either extension never has the display off.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// ---- the rule, on plain values ----------------------------------------------

// What the server said: DPMS enabled and its power level (DPMSModeOn ...),
// the screen saver's state (ScreenSaverOff, ScreenSaverOn,
// ScreenSaverDisabled) and kind (ScreenSaverBlanked, ScreenSaverInternal,
// ScreenSaverExternal). has_dpms and has_saver: the server answered that
// part at all.
struct DisplayPowerReading {
    int has_dpms, dpms_enabled, dpms_level;
    int has_saver, saver_state, saver_kind;
};
bool display_power_reading_off(const DisplayPowerReading &reading);

// ---- the server's side -------------------------------------------------------

// How often the server is asked, at most: the display comes back within
// this of waking.
enum { DISPLAY_POWER_CHECK_USECS = 1000000 };

struct DisplayPower {
    Display *dpy;
    Window root;
    int has_dpms;
    int has_saver;
    XScreenSaverInfo *saver_info;
    int off;                    // the last answer
    long long checked_usecs;    // when it was asked (monotonic), -1: not yet
};

// Finds which of the extensions the server has (asking nothing of a server
// without them) for the screen's root.
void display_power_start(DisplayPower *p, Display *dpy, int screen);
void display_power_stop(DisplayPower *p);
// True while the display is off. Asks the server (a round trip for each
// extension) when the last answer is DISPLAY_POWER_CHECK_USECS old, else
// gives the last answer. now_usecs: a monotonic clock.
bool display_power_off(DisplayPower *p, long long now_usecs);
// Microseconds until display_power_off asks the server again: how long a
// loop resting for the display may wait at most (-1 when it never asks).
long long display_power_next_usecs(const DisplayPower *p, long long now_usecs);
