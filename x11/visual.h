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

// What a lower-cased "visualID" text asks for, decided without a display.
enum {
    VISUAL_UNRECOGNIZED, VISUAL_DEFAULT, VISUAL_BEST, VISUAL_MONO, VISUAL_GRAY,
    VISUAL_COLOR, VISUAL_GL, VISUAL_CLASS, VISUAL_ID
};
struct VisualRequest {
    int kind;
    int visual_class;    // VISUAL_CLASS: the X class number
    unsigned long id;    // VISUAL_ID: decimal, or hexadecimal with 0x; 32 bits
};
// 1 with *request filled, or 0 for a text that names no visual (then kind
// is VISUAL_UNRECOGNIZED).
int visual_name_parse(const char *name, VisualRequest *request);
