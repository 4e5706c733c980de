// A current GL context made straight with EGL, for tests that need one
// without the program's own set-up: on a mapped window, a pbuffer or no
// surface at all.
#pragma once

#include <EGL/egl.h>
#include <X11/Xlib.h>

enum class GlSurface { Window, Pbuffer, Surfaceless };
enum class GlProfile { Any, Core, Compatibility };

struct GlOptions {
    GlSurface surface = GlSurface::Window;
    int width = 64, height = 64;          // of the window or pbuffer
    EGLenum api = EGL_OPENGL_API;         // or EGL_OPENGL_ES_API (version 3)
    int major = 0, minor = 0;             // 0: the driver's default version
    GlProfile profile = GlProfile::Any;
};

class GlWindow {
public:
    GlWindow() = default;
    ~GlWindow() { close(); }
    GlWindow(const GlWindow &) = delete;
    GlWindow &operator=(const GlWindow &) = delete;

    // On a connection of its own, closed (and EGL terminated on it) by close.
    bool open(const GlOptions &options = {});
    // On the caller's connection, which close leaves open: EGL and Xft keep
    // state keyed by the Xlib pointer, so some tests never close theirs.
    bool open(Display *display, const GlOptions &options = {});
    bool make_current();
    void close();

    Display *dpy = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    EGLDisplay egl = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    int width = 0, height = 0;
    const char *failure = "";   // the step open stopped at, for messages

private:
    bool fail(const char *step);
    GlOptions options_;
    bool own_display_ = false;
};
