// What GL drawing code needs of the GL context: the attach at mode
// initialisation and the two GLX entry points, implemented on EGL and
// exported under their GLX names. Includes no EGL or GLX header.
#pragma once

#include <X11/Xlib.h>

struct GlContext;
struct ModeContext;

// Creates the window's context on first use, else only makes it current.
// Returns the address of ctx->gl_context.
GlContext **gl_context_attach(ModeContext *ctx);

extern "C" {
Bool glXMakeCurrent(Display *dpy, XID drawable, GlContext *context);
void glXSwapBuffers(Display *dpy, XID drawable);
}
