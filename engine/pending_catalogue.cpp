// Placeholder definitions until the catalogue, motion and input land.
#include <cstdlib>
#include "engine/catalogue.h"
#include "engine/input.h"
#include "engine/motion.h"
// Supplies zeroed data and functions that abort the process when called, enough to link a program
// but not to run an engine. It cannot be linked together with engine/motion.cpp or
// engine/input.cpp, which define functions with the same signatures.
const EngineType engine_types[ENGINE_TYPE_COUNT] = {};
char *engine_setting;
int move_setting, spin_setting, titles_setting;
ModeTable engine_mode_table;
void engine_select(EngineState *) { abort(); }
Rotator *rotator_create(double, double) { abort(); }
void rotator_step_axis(double *, double *, double *, double, double) { abort(); }
Trackball *trackball_create(void) { abort(); }
void trackball_drag(Trackball *, int, int, double, double) { abort(); }
void trackball_rotation(double, double, double, double, double[4]) { abort(); }
int engine_handle_event(ModeContext *, XEvent *) { abort(); }
void motion_apply_wander(Rotator *) { abort(); }
void motion_apply_spin(Rotator *, Trackball *) { abort(); }
