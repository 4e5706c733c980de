// Placeholder definitions until the overlays land.
#include <cstdlib>
#include "engine/overlays.h"
void overlays_load(ModeContext *, EngineState *) { abort(); }
void overlays_free(EngineState *) { abort(); }
void overlays_print(ModeContext *, EngineState *) { abort(); }
