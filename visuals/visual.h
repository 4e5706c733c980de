// Visual selection and small visual queries.
#pragma once

#include <X11/Xlib.h>

Visual *choose_visual(Screen *screen);   // never null
Visual *best_visual(Screen *screen, int color_only);
Visual *best_visual_of_class(Screen *screen, int visual_class);
int visual_depth(Screen *screen, Visual *visual);
int visual_cells_writable(Screen *screen, Visual *visual);
int screen_index(Screen *screen);
// The harness table's visual_check.
int visual_is_offered(Screen *screen, const char *window_desc, Visual *visual);
