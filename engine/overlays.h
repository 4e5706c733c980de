// Title and frame-rate overlays of the engine demo.
#pragma once

#include "adapter/zorlmode.h"

struct EngineState;

void overlays_load(ModeContext *ctx, EngineState *es);   // end of engine_init
void overlays_free(EngineState *es);                     // in engine_free
void overlays_fit(ModeContext *ctx, EngineState *es);    // in engine_reshape: sizes follow the picture
void overlays_print(ModeContext *ctx, EngineState *es);  // before glFinish
