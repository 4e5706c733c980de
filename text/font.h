// Opening Xft fonts from short names such as "sans-serif 18" or
// "monospace bold 18, fixed".
#pragma once

#include <X11/Xft/Xft.h>

// An open font owned by the caller (XftFontClose). Never null: when no
// alternative yields a font the program reports it and exits with status 1.
XftFont *xft_font_open_list(Display *dpy, int screen, const char *spec);
