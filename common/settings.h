// Settings access: every setting is read from the platform's resource
// database (the toolkit's on X11) by a short name and class. No getter fails
// outward.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstddef>

// The getters read the platform's database (common/platform.h): the
// display's, or for a null display the platform's own, where there is one.
// A reload of the settings gives the program a database of its own, which
// they read instead from then on, with or without a display (null, the
// start: none).
void resource_database_use(XrmDatabase database);
XrmDatabase resource_database_in_use(void);

// A new heap copy (free() it), or null when absent, or when there is no
// database.
char *resource_string(Display *dpy, const char *name, const char *cls);
int resource_bool(Display *dpy, const char *name, const char *cls);
int resource_int(Display *dpy, const char *name, const char *cls);
double resource_float(Display *dpy, const char *name, const char *cls);
// (A colour setting as a pixel of a colormap is the X11 platform's:
// resource_pixel in x11/colors.h.)

// The conversions the getters make, on text already fetched. Each returns 1
// and stores the value when the text converts, else 0, and the getter then
// reports the text. A number outside the range of its type does not convert.
// resource_bool_parse leaves in shown the lower-cased text without trailing
// blanks, cut to shown_size - 1 characters: what a report quotes.
int resource_bool_parse(const char *text, int *value, char *shown, size_t shown_size);
int resource_int_parse(const char *text, int *value);
int resource_float_parse(const char *text, double *value);
// One protocol id (a window or visual id: 32 bits, no sign) in the given
// base, where 16 wants the 0x and the digits right after it, with blanks
// around it and nothing else.
int resource_id_parse(const char *text, int base, unsigned long *id);
