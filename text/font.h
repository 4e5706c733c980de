// Opening Xft fonts from short names such as "sans-serif 18" or
// "monospace bold 18, fixed".
#pragma once

#include <X11/Xft/Xft.h>

#include <string>

// An open font owned by the caller (XftFontClose). Never null: when no
// alternative yields a font the program reports it and exits with status 1.
XftFont *xft_font_open_list(Display *dpy, int screen, const char *spec);

// The same, naming in that report the setting the font name came from
// (null when there is none).
XftFont *xft_font_open_resource(Display *dpy, int screen, const char *spec,
                                const char *resource);

// The matching walk itself: the font of the first alternative whose family is
// the one asked for, else that of the latest alternative that opened, else
// null. Unparsable alternatives are reported, one line each.
XftFont *xft_font_try_list(Display *dpy, int screen, const char *spec);

// Fontconfig pattern text for one alternative, already trimmed: "sans serif-18",
// "monospace-18:style=Bold". False when the alternative is unparsable; then
// *pattern is left empty.
bool xft_font_pattern_text(const char *entry, std::string *pattern);
