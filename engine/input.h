// The engine mode's event hook: wheel turns the model, advance keys switch engines.
#pragma once

#include "adapter/zorlmode.h"

int engine_handle_event(ModeContext *ctx, XEvent *event);
