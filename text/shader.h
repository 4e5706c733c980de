// The optional GLSL program of the texture fonts.
#pragma once

struct TexFont;

void texfont_shaders_build(TexFont *tf);
