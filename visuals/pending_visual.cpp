// Placeholder definitions until visual selection lands.
#include <cstdlib>
#include "visuals/visual.h"
// Bodies for the visual-selection functions that let callers link; each one aborts the process
// when called, whatever its arguments.
Visual *choose_visual(Screen *) { abort(); }
Visual *best_visual(Screen *, int) { abort(); }
Visual *best_visual_of_class(Screen *, int) { abort(); }
int visual_depth(Screen *, Visual *) { abort(); }
int visual_cells_writable(Screen *, Visual *) { abort(); }
int screen_index(Screen *) { abort(); }
int visual_is_offered(Screen *, const char *, Visual *) { abort(); }
