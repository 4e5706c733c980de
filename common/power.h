// Battery and power profile: whether the machine runs on battery (UPower's
// OnBattery) and whether the power-saver profile is on (power-profiles-
// daemon's ActiveProfile), read from the system bus and followed while the
// program runs; and the rule that turns them, with the settings onBattery
// and onPowerSaver, into a rest or a lower frame rate for the frame loop.
//
// Without a system bus, or without either service, the state stays "on AC,
// no power saver" and nothing is said: the program runs as it would without
// this watch.
#pragma once

#include <X11/Xlib.h>

// ---- the rule, on plain values ----------------------------------------------

// What a state asks of the frame loop: draw as usual, draw at a third of the
// frame rate the delay gives, or draw nothing and keep the last frame shown.
enum PowerAction { POWER_RUN, POWER_SLOW, POWER_PAUSE };
enum { POWER_SLOW_FACTOR = 3 };

struct PowerSettings {
    PowerAction on_battery;
    PowerAction on_power_saver;
};
// The defaults: slow on battery, slow on power saver.
extern const PowerSettings power_settings_default;

struct PowerState {
    int on_battery;    // UPower's OnBattery
    int power_saver;   // ActiveProfile is "power-saver"
};

struct PowerRule {
    int pause;          // draw nothing
    int slow_factor;    // 1, or POWER_SLOW_FACTOR: each frame's delay times this
    const char *reason; // "on battery", "power saver", or null when none holds
};

// "run", "slow" or "pause", in any case, with blanks around it; returns 1
// and stores the action when the text is one of them, else 0.
int power_action_parse(const char *text, PowerAction *action);
// Their names, in PowerAction's order (shell completion offers them).
enum { POWER_ACTION_COUNT = 3 };
extern const char *const power_action_names[POWER_ACTION_COUNT];
// The stronger of the two states' actions (pause over slow over run); on a
// tie, battery is the reason given.
PowerRule power_rule_for(const PowerState &state, const PowerSettings &settings);

// ---- the settings ------------------------------------------------------------

// Reads onBattery and onPowerSaver (dpy as for the settings getters: null on
// Wayland). A value that is none of run, slow and pause gets one line and
// the default.
void power_settings_read(Display *dpy);
const PowerSettings *power_settings(void);

// ---- the system bus ----------------------------------------------------------

// Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard
// socket) and asks both services for their state, without waiting for an
// answer. Returns 1 when the bus was reached; 0 (silently) when not, and
// the state stays the default.
int power_start(void);
// Closes the connection; the state goes back to the default.
void power_stop(void);

// What the frame loop waits on beside its own connection: fd (-1 when there
// is no bus) for the poll events given, and a time in microseconds from now
// by which power_dispatch must be called even if nothing came (-1: none).
// The events change as the connection has data to send: ask again before
// each wait.
struct PowerWait {
    int fd;
    short events;
    long long timeout_usecs;
};
PowerWait power_wait(void);

// Serves what the bus sent, at most POWER_DISPATCH_MOST messages a call,
// never waiting. Call it when the descriptor is ready or the time is up
// (or simply once each pass of the loop). Returns the number of messages
// served: POWER_DISPATCH_MOST means more may be waiting, and power_wait
// then says to come back at once. Compare power_rule() before and after to
// see a change. The bus going away while running ends the watch with one
// line, the state back to the default.
int power_dispatch(void);
enum { POWER_DISPATCH_MOST = 64 };
// How long a service may take to answer a question, in microseconds; then
// it is taken as absent.
enum { POWER_REPLY_USECS = 5000000 };

// The state as last heard, and the rule for it with the settings read.
PowerState power_state(void);
PowerRule power_rule(void);
