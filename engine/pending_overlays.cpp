// Placeholder definitions until the overlays land: drawing without overlays.
#include "engine/overlays.h"
void overlays_load(ModeContext *, EngineState *) {}
void overlays_free(EngineState *) {}
void overlays_print(ModeContext *, EngineState *) {}
