// The dismiss rule (-dismiss, resource "dismiss"): a screen saver that an
// idle daemon starts goes away on the user's first touch of a key, a button
// or the pointer. Both platforms' loops feed it the input their windows get,
// in plain values.
#pragma once

#include <X11/Xlib.h>

// A pointer that moves this far from where it was first seen, in the
// window's pixels (on Wayland its surface's), has been moved on purpose: a
// mouse on a desk that is knocked, or an optical sensor's jitter, moves it
// a pixel or two.
enum { DISMISS_MOTION_PIXELS = 10 };

struct DismissWatch {
    int on;          // the setting, for a window the rule applies to
    int anchored;    // the pointer has been seen
    int x, y;        // where it was first seen
};

// The setting, read once: False when unset.
int dismiss_setting(Display *dpy);
void dismiss_start(DismissWatch *watch, int on);
// A key or a button (the wheel's too) was pressed: 1 when that ends the run.
int dismiss_press(const DismissWatch *watch);
// The pointer is at x, y: 1 when it is now more than DISMISS_MOTION_PIXELS
// from where it was first seen. The first position seen only anchors.
int dismiss_motion(DismissWatch *watch, int x, int y);
// The pointer was seen at x, y in a window of other coordinates (it entered
// another surface): the distance counts from here.
void dismiss_anchor(DismissWatch *watch, int x, int y);
