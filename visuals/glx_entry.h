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

// Destroys the window's context and surface and clears ctx->gl_context, once
// the mode has released its GL objects. If it was current, nothing is
// current afterwards and glXSwapBuffers does nothing until the next
// glXMakeCurrent.
void gl_context_release(ModeContext *ctx);

// Whether the window, at the size ctx->window_attributes holds, is within
// what its GL context can draw (true before there is a context). NOTE:
// drawing into a larger one crashes the software rasteriser or the swap,
// so the caller skips the frame. The first call that finds the window too
// large says so; the first that finds it fitting again gives the context a
// new surface of the present size, made current, and rearms the message.
int gl_context_fits(ModeContext *ctx);

extern "C" {
Bool glXMakeCurrent(Display *dpy, XID drawable, GlContext *context);
void glXSwapBuffers(Display *dpy, XID drawable);
}
