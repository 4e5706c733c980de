// Settings access: every setting is read from the toolkit's resource database
// by a short name and class. No getter fails outward.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstddef>

// The program's own database: one that a platform without an X server
// built, or one that a reload of the settings made. The getters read it
// whenever it is set, with or without a display; null (the start) means
// none, and then they read the toolkit's database of the display they are
// given, and every setting read without a display is absent.
void resource_database_use(XrmDatabase database);
XrmDatabase resource_database_in_use(void);

// A new heap copy (free() it), or null when absent, or when the display is
// null and no database of the program's own is in use.
char *resource_string(Display *dpy, const char *name, const char *cls);
int resource_bool(Display *dpy, const char *name, const char *cls);
int resource_int(Display *dpy, const char *name, const char *cls);
double resource_float(Display *dpy, const char *name, const char *cls);
unsigned long resource_pixel(Display *dpy, Colormap cmap, const char *name, const char *cls);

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
