// The one entry through which all GL code enables capabilities. It starts as
// glEnable; on one GL vendor the context set-up switches it to the filtered form.
#pragma once

#include <GL/gl.h>

extern void (*gl_enable)(GLenum capability);

// Ignores GL_LINE_SMOOTH, enables everything else.
void gl_enable_filtered(GLenum capability);
