// Drawing one frame of the running engine.
#pragma once

#include "adapter/zorlmode.h"

struct EngineState;

void engine_draw(ModeContext *ctx);
int draw_flash(EngineState *es, int starting, float y);
