// The engine mode's event hook: wheel turns the model, advance keys switch engines.
#pragma once

#include "adapter/zorlmode.h"

int engine_handle_event(ModeContext *ctx, XEvent *event);

struct Trackball;

// One step of the wheel, button 4 to 7, with the event's modifier state:
// turns the orientation by 10 pixels of a 2000 x 2000 area and stores the
// momentum, held until the next release of button 1.
void trackball_wheel_step(Trackball *tb, unsigned int button, unsigned int modifiers);
