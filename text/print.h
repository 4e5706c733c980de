// Printing a string at a corner of the GL view, with a drop shadow, leaving
// the GL state as it was.
#pragma once

struct TexFont;

enum { PRINT_TOP_LEFT = 1, PRINT_BOTTOM_LEFT = 2 };

void gl_string_print(TexFont *tf, int width, int height, int position, const char *text);
// The same at a corner of the picture width x height whose lower left corner
// is at x, y of the GL window (a monitor's part of a shared window).
void gl_string_print_in(TexFont *tf, int x, int y, int width, int height, int position,
                        const char *text);
// The pixels from the picture's top edge down to the bottom of the text as
// it is printed at the top left: its margin and its lines.
int gl_string_top_depth(TexFont *tf, const char *text);
void mat4_multiply(float a[16], const float b[16]);
void mat4_translate(float m[16], float x, float y);

// The drop shadow for a text colour: black under light text, white under
// dark, at half the text's alpha.
void gl_string_shadow_color(const float color[4], float shadow[4]);
