// Placeholder definitions until the mode adapter lands.
#include <cstdlib>
#include "adapter/colors.h"
#include "adapter/gl_enable.h"
#include "adapter/random.h"
#include "adapter/zorlmode.h"
// Gives the linker bodies for the adapter's entry points, so that code calling them can be linked
// before the real ones exist. The functions defined here call abort(), so the program stops at the
// first use of one. Their names are also defined in zorlmode.cpp, colors.cpp and random.cpp, so
// linking these definitions together with those makes duplicate symbols.
void zorlmode_setup(HarnessTable *, void *) { abort(); }
ModeContext *zorlmode_init(Display *, Window, ModeTable *) { abort(); }
unsigned int zorlmode_draw(Display *, Window, ModeContext *) { abort(); }
void zorlmode_reshape(Display *, Window, ModeContext *, int, int) { abort(); }
int zorlmode_event(Display *, Window, ModeContext *, XEvent *) { abort(); }
void zorlmode_free(Display *, Window, ModeContext *) { abort(); }
void zorlmode_mi_init(ModeContext *, size_t, void **) { abort(); }
void zorlmode_reset_screens(ModeContext *) { abort(); }
void zorlmode_release_state(ModeContext *) { abort(); }
// A variable, not a function, and usable as it stands: calls through it reach glEnable.
void (*gl_enable)(GLenum) = glEnable;
void gl_enable_filtered(GLenum) { abort(); }
uint32_t random_next(void) { abort(); }
void random_seed(void) { abort(); }
void colors_allocate(ModeContext *) { abort(); }
void release_colors(Screen *, Colormap, XColor *, int) { abort(); }
void report_color_shortfall(int, int, int, int) { abort(); }
void colour_from_hsv(int, double, double, unsigned short *, unsigned short *, unsigned short *) { abort(); }
void build_hue_ramp(Screen *, Visual *, Colormap, int, double, double, int, double, double, XColor *, int *, int, int *) { abort(); }
void build_random_loop(Screen *, Visual *, Colormap, XColor *, int *, int *) { abort(); }
