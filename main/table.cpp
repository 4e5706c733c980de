// The program's harness table: the engine mode through the mode adapter,
// on the X11 visuals where the platform is X11.
#include "main/table.h"

#include "adapter/zorlmode.h"
#include "common/harness.h"
#include "engine/catalogue.h"
#include "meter/meter.h"
#include "x11/egl_window.h"
#include "x11/visual.h"

// The mode's own entries (start_window, draw_frame and the rest) and the
// class, defaults and options are filled by the adapter's setup.
const HarnessTable engine_harness_table = {
    .class_name = nullptr,
    .default_resources = nullptr,
    .option_table = nullptr,
    .setup = zorlmode_setup,
    .setup_data = &engine_mode_table,
    .start_window = nullptr,
    .draw_frame = nullptr,
    .resize_window = nullptr,
    .handle_event = nullptr,
    .free_window = nullptr,
    .meter_draw = meter_gl_callback,
    .meter_free = meter_release,
    .visual_hook = gl_visual_pick,
    .visual_check = visual_is_offered,
    .place_window = nullptr,
    .present_window = nullptr,
    .clear_window = nullptr,
    .catalogue_print = engine_catalogue_print,
    .reload_window = nullptr,
    .meter_slept = meter_slept,
    .meter_restart = meter_restart,
    .meter_wanted = nullptr,   // filled by setup
};
