// The one entry through which GL code enables capabilities.
#include "gl/gl_enable.h"

void (*gl_enable)(GLenum capability) = glEnable;

void gl_enable_filtered(GLenum capability)
{
    // NOTE: line smoothing is broken on this vendor's driver; everything
    // else goes through untouched.
    if (capability == GL_LINE_SMOOTH)
        return;
    glEnable(capability);
}
