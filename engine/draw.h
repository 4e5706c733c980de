// Drawing one frame of the running engine.
#pragma once

#include "adapter/zorlmode.h"

struct EngineState;

void engine_draw(ModeContext *ctx);
int draw_flash(EngineState *es, int starting, float y);

// Frames between two firings: how long one flash may last.
int engine_flash_limit(int crank_step, int cylinders);
// Compiles the lists of the spark plugs for the current viewport size; needs
// pitch, the angle tables and a current context.
void engine_plug_lists_build(EngineState *es);

// The frame's GL drawing on the current context, up to the glFlush; advances
// the crank and returns the faces drawn. width and height are the window's.
int engine_frame_render(EngineState *es, int width, int height);
