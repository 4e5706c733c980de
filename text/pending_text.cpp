// Placeholder definitions until text rendering lands.
#include <cstdlib>
#include "text/font.h"
#include "text/print.h"
#include "text/shader.h"
#include "text/texfont.h"
// Every function here ends the process with abort() when called, so a program linked with these
// definitions builds and runs until it first tries to load, measure or draw text, or to use the
// matrix helpers.
XftFont *xft_font_open_list(Display *, int, const char *) { abort(); }
TexFont *texfont_load(Display *, const char *) { abort(); }
void texfont_free(TexFont *) { abort(); }
void texfont_layout(TexFont *, const char *, int, int, XftDraw *, XftColor *, XCharStruct *) { abort(); }
void texfont_draw_string(TexFont *, const char *) { abort(); }
void gl_string_print(TexFont *, int, int, int, const char *) { abort(); }
void mat4_multiply(float[16], const float[16]) { abort(); }
void mat4_translate(float[16], float, float) { abort(); }
void texfont_shaders_build(TexFont *) { abort(); }
