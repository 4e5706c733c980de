// The pointer's image over the program's surfaces, set on each enter:
// hidden where the picture is all there is to see (the top and overlay
// layers, a fullscreen window, any surface under -dismiss), the theme's
// arrow (XCURSOR_THEME, XCURSOR_SIZE, at the surface's scale) over a
// window and the lower layers.
#pragma once

#include <cstdint>

struct WaylandClient;
struct WaylandSurface;

enum CursorKind { CURSOR_HIDDEN, CURSOR_ARROW };

// The image for a surface of a layer (-1: a window), fullscreen or not,
// with -dismiss on or off.
CursorKind cursor_kind(int layer, int fullscreen, int dismiss);
// XCURSOR_SIZE's value as the theme is loaded at: 24 when unset; false for
// a value that is not a size from 1 to 512, which leaves 24.
bool cursor_size_parse(const char *text, int *size);

// The pointer entered one of our surfaces with the serial given.
void cursor_enter(WaylandClient *client, WaylandSurface *s, uint32_t serial);
// A surface's scale changed: the arrow over it is set again at the new one.
void cursor_rescale(WaylandClient *client, WaylandSurface *s);
// Lets go of the theme and the cursor's surface.
void cursor_release(WaylandClient *client);
