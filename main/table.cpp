// The program's harness table: the engine mode through the mode adapter,
// on the X11 visuals where the platform is X11.
#include "main/table.h"

#include "adapter/zorlmode.h"
#include "common/harness.h"
#include "engine/catalogue.h"
#include "meter/meter.h"
#include "x11/egl_window.h"
#include "x11/visual.h"

const HarnessTable engine_harness_table = {
    nullptr,                 // class_name, filled by setup
    nullptr,                 // default_resources
    nullptr,                 // option_table
    zorlmode_setup,
    &engine_mode_table,
    nullptr,                 // start_window
    nullptr,                 // draw_frame
    nullptr,                 // resize_window
    nullptr,                 // handle_event
    nullptr,                 // free_window
    meter_gl_callback,
    meter_release,
    gl_visual_pick,
    visual_is_offered,
    nullptr,                 // place_window, filled by setup
    nullptr,                 // present_window
    nullptr,                 // clear_window
    engine_catalogue_print,
    nullptr,                 // reload_window
};
