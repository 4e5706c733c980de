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

// NOTE: drawing into a window larger than the GL's limits crashes the
// software rasteriser or the swap. A window is too large from the first size
// beyond them seen for it until a frame finds it fitting; the first size
// beyond them is reported, once per such spell.

// Notes a size the window has taken (a ConfigureNotify); returns whether it
// fits. True without a context.
int gl_context_size_seen(GlContext *context, int width, int height);

// Whether the frame may be drawn: the window fits now, at the size
// ctx->window_attributes holds, on the server and in every ConfigureNotify
// still queued; the context is then current and has taken the window's size
// for the frame. The first frame after a spell too large gets a new surface.
// True before there is a context.
int gl_context_fits(ModeContext *ctx);

extern "C" {
Bool glXMakeCurrent(Display *dpy, XID drawable, GlContext *context);
void glXSwapBuffers(Display *dpy, XID drawable);
}
