// The optional GLSL program of the texture fonts.
#pragma once

#include <GL/gl.h>

struct TexFont;

void texfont_shaders_build(TexFont *tf);

// The same with other shader bodies, so that every way a build can fail is
// reachable.
void texfont_shaders_build_from(TexFont *tf, const char *vertex_body, const char *fragment_body);

// Whether the shader path draws through a vertex array object of its own:
// only on 3.2 and later core profiles, where there is no default one.
// query_ok is false when the versions could not be read.
int texfont_vertex_array_wanted(int query_ok, int gl_major, int gl_minor, GLint profile_mask);

// The bodies that follow the #version line.
extern const char texfont_vertex_shader_body[];
extern const char texfont_fragment_shader_body[];
