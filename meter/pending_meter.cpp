// Placeholder definitions until the frame-rate meter lands.
#include <cstdlib>
#include "meter/meter.h"
// Lets callers of five meter functions link; calling any of them, even meter_create with "doFPS"
// off, aborts the process.
FpsState *meter_create(Display *, Window) { abort(); }
void meter_gl_callback(Display *, Window, FpsState *, void *) { abort(); }
void meter_draw_x11(Display *, Window, FpsState *, void *) { abort(); }
void meter_compute_text(FpsState *, unsigned, double) { abort(); }
void meter_release(FpsState *) { abort(); }
