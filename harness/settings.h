// Settings access: every setting is read from the toolkit's resource database
// by a short name and class. No getter fails outward.
#pragma once

#include <X11/Xlib.h>

// A new heap copy (free() it), or null when absent or the display is null.
char *resource_string(Display *dpy, const char *name, const char *cls);
int resource_bool(Display *dpy, const char *name, const char *cls);
int resource_int(Display *dpy, const char *name, const char *cls);
double resource_float(Display *dpy, const char *name, const char *cls);
unsigned long resource_pixel(Display *dpy, Colormap cmap, const char *name, const char *cls);
