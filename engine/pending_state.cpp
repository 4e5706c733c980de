// Placeholder definitions until engine state, shapes and drawing land.
#include <cstdlib>
#include "engine/draw.h"
#include "engine/shapes.h"
#include "engine/state.h"
// Ends the process on a call to any engine hook or shape function; engine_states starts null.
// state.cpp and shapes.cpp define some of the same names, so linking them too would clash.
EngineState *engine_states;
void engine_init(ModeContext *) { abort(); }
void engine_reshape(ModeContext *, int, int) { abort(); }
void engine_free(ModeContext *) { abort(); }
void draw_box(float, float, float, float, float, float) { abort(); }
// No return statement is needed, since abort() never comes back.
int draw_tube(EngineState *, int, int, int, float, float, float, float, float, float) { abort(); }
int draw_crank_web(EngineState *, float) { abort(); }
void engine_draw(ModeContext *) { abort(); }
int draw_flash(EngineState *, int, float) { abort(); }
