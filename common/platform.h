// What a platform supplies to the portable core: one table, filled by the
// platform (x11/platform.cpp, wayland/surface.cpp) and installed once by
// main before anything else runs. The core calls through it and never asks
// which platform it is on; nothing else is set per platform.
//
// The table takes no X type beyond the records of the mode's interface
// (the key event the mode's hooks receive) and the resource database that
// both platforms build with Xrm.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

struct GlContext;
struct ModeContext;
struct TexFontRasteriser;

struct Platform {
    // A mode context's window. start fills the context's window attributes
    // (at least the size), its pixels, colours and GC, and whatever input
    // the window needs; clear clears it to its background before the mode
    // draws anew; end releases what start made.
    void (*window_start)(ModeContext *ctx);
    void (*window_clear)(ModeContext *ctx);
    void (*window_end)(ModeContext *ctx);
    // The current size, in pixels, of the window the context draws in, as
    // the platform has it now (the context may not have been told yet).
    void (*window_size)(ModeContext *ctx, int *width, int *height);

    // The window's GL context. attach creates it on first use, else makes
    // it current, and returns &ctx->gl_context; fits is the size guard
    // before a frame, which leaves the context current for it; release
    // destroys it once the mode has let its GL objects go.
    GlContext **(*gl_attach)(ModeContext *ctx);
    int (*gl_fits)(ModeContext *ctx);
    void (*gl_release)(ModeContext *ctx);
    // Makes the context current with what it draws in, and shows the frame
    // drawn in it (the platform notes that a frame was shown); each returns
    // 0 when the drawable has failed.
    int (*gl_make_current)(GlContext *gl);
    int (*gl_present)(GlContext *gl);
    // Called when make-current or present has failed, before the process
    // ends: a platform whose connection can break under the GL ends it here
    // with its own line. window is the one the caller named (an X window id
    // on X11, which a window gone under the driver makes an error of).
    void (*gl_failure)(GlContext *gl, unsigned long window);

    // Text: the rasteriser texture fonts get their glyphs from, and the
    // scale of the window drawing now (the one whose context is current),
    // which fonts are sized in: 1 on X11, a whole or fractional factor on
    // Wayland.
    const TexFontRasteriser *text_rasteriser;
    double (*drawing_scale)(void);

    // A colour setting's text as red, green and blue of 0 to 65535; false
    // when the text names no colour.
    int (*color_parse)(ModeContext *ctx, const char *text, unsigned short rgb[3]);

    // The database settings are read from: the display's, or, for a null
    // display, the platform's own (null for none).
    XrmDatabase (*resource_database)(Display *dpy);
    // The text and keysym of a key event handed to the mode (see
    // common/keys.h).
    void (*key_lookup)(XKeyEvent *key, char *c, KeySym *keysym);
};

// The table in use; null until main installs one.
extern const Platform *platform;
void platform_install(const Platform *table);
