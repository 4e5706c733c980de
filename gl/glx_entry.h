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
// software rasteriser or the swap. A window past them is drawn at the
// largest size of its shape the GL can draw (gl_context_drawing_size), the
// size the mode is given, and the platform scales the picture up to the
// window; the first frame of such a spell says so. Where a platform cannot
// scale (a window surface takes the window's size), the window is too large
// from the first size beyond the limits seen for it until a frame finds it
// fitting, and the frames are sat out, said once per spell.

// Notes a size the window has taken (a ConfigureNotify); returns whether it
// fits, and says once that frames are sat out when it does not. True
// without a context.
int gl_context_size_seen(GlContext *context, int width, int height);

// The size a window of width x height is drawn at with this context: the
// largest the GL can draw of its shape, scaled up to the window by the
// platform. A null context leaves the size alone.
void gl_context_drawing_size(const GlContext *gl, int width, int height, int *drawing_width,
                             int *drawing_height);
// Notes a size the window has had (too_large where it is beyond the
// limits), silently; true when it is within them.
int gl_context_size_note(GlContext *context, int width, int height);
// Whether the frame may be drawn: the context can draw the window now, at
// the size the platform has and every ConfigureNotify still queued gives;
// the context is then current and has taken the drawing size for the
// frame. The first frame after a spell too large gets a new surface. True
// before there is a context.
int gl_context_fits(ModeContext *ctx);

extern "C" {
Bool glXMakeCurrent(Display *dpy, XID drawable, GlContext *context);
void glXSwapBuffers(Display *dpy, XID drawable);
}
