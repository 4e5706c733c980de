/*
 * Builds a current GL context step by step: an X connection, an EGL display, a config, a window or
 * pbuffer if one is asked for, then the context itself. The two open methods share one path, and
 * own_display_ records which of them supplied the connection and so how much close has to take
 * down. Each step stores its handle in the object at once, so after a failure at any point close,
 * the destructor or the next open can release what was made so far. The failed step's name is left
 * in failure.
 */
#include "support/gl_window.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xutil.h>

#include <vector>

#include "support/sanitizer.h"

#if TEST_UNDER_ASAN
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// NOTE: terminating the last EGL display unloads the GL driver, and the leak
// check at exit can then neither name the driver's own allocations nor have
// them suppressed. The sanitized build keeps every driver it loaded.
static int keep_gl_driver(struct dl_phdr_info *info, size_t, void *)
{
    // The length test keeps the pointer arithmetic inside the string and asks for at least one
    // character before the seven of "_dri.so". RTLD_NOLOAD loads nothing new; with RTLD_NODELETE
    // it marks a library already in the process as never to be unloaded. Returning 0 makes
    // dl_iterate_phdr go on to the next library.
    const char *name = info->dlpi_name;
    size_t length = strlen(name);
    if (length > 7 && strcmp(name + length - 7, "_dri.so") == 0)
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

bool GlWindow::fail(const char *step)
{
    // Only the pointer is kept, so step has to outlive its use in messages; the callers here pass
    // string literals.
    failure = step;
    return false;
}

bool GlWindow::open(const GlOptions &options)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return fail("XOpenDisplay");
    bool ok = open(display, options);
    // Set only after the call, since that open begins with close, which must still see the flag of
    // the previous connection and then resets it. It is set on failure too, so that close
    // disconnects the display opened here.
    own_display_ = true;
    return ok;
}

bool GlWindow::open(Display *display, const GlOptions &options)
{
    close();
    dpy = display;
    options_ = options;
    width = options.width;
    height = options.height;
    egl = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, dpy, nullptr);
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr))
        return fail("eglInitialize");
#if TEST_UNDER_ASAN
    dl_iterate_phdr(keep_gl_driver, nullptr);
#endif

    std::vector<EGLint> want = {EGL_RENDERABLE_TYPE,
                                options.api == EGL_OPENGL_API ? EGL_OPENGL_BIT : EGL_OPENGL_ES3_BIT,
                                EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                EGL_DEPTH_SIZE, 16};
    // EGL assumes EGL_WINDOW_BIT when no surface type is given, so a pbuffer config has to be
    // asked for explicitly.
    if (options.surface != GlSurface::Surfaceless) {
        want.push_back(EGL_SURFACE_TYPE);
        want.push_back(options.surface == GlSurface::Window ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT);
    }
    want.push_back(EGL_NONE);
    EGLConfig config;
    EGLint n = 0;
    // The call can succeed and still match nothing, hence the separate test of n.
    if (!eglChooseConfig(egl, want.data(), &config, 1, &n) || n < 1)
        return fail("eglChooseConfig");

    // The window must have the visual the config names, or EGL cannot draw to it. That visual may
    // differ from the root's in depth, in which case X refuses a window that inherits its colormap
    // or border: both are therefore set explicitly.
    if (options.surface == GlSurface::Window) {
        EGLint visual_id = 0;
        eglGetConfigAttrib(egl, config, EGL_NATIVE_VISUAL_ID, &visual_id);
        XVisualInfo tmpl;
        tmpl.visualid = VisualID(visual_id);
        int count = 0;
        XVisualInfo *vi = XGetVisualInfo(dpy, VisualIDMask, &tmpl, &count);
        if (!vi)
            return fail("XGetVisualInfo");
        Window root = RootWindow(dpy, vi->screen);
        colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
        XSetWindowAttributes swa;
        swa.colormap = colormap;
        swa.background_pixel = 0;
        swa.border_pixel = 0;
        window = XCreateWindow(dpy, root, 0, 0, unsigned(width), unsigned(height), 0, vi->depth,
                               InputOutput, vi->visual, CWColormap | CWBackPixel | CWBorderPixel,
                               &swa);
        XFree(vi);
        XMapWindow(dpy, window);
        XSync(dpy, False);
        // The platform variant takes a pointer to the Window, where eglCreateWindowSurface takes
        // its value.
        surface = eglCreatePlatformWindowSurface(egl, config, &window, nullptr);
        if (surface == EGL_NO_SURFACE)
            return fail("eglCreatePlatformWindowSurface");
    } else if (options.surface == GlSurface::Pbuffer) {
        const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(egl, config, size);
        if (surface == EGL_NO_SURFACE)
            return fail("eglCreatePbufferSurface");
    }

    // The bound API decides which kind of context eglCreateContext makes, so this has to come
    // first.
    if (!eglBindAPI(options.api))
        return fail("eglBindAPI");
    std::vector<EGLint> attributes;
    // With major 0 no version is requested and minor is ignored. Version 3.3 with the core profile
    // gives major 3, minor 3, the core bit and EGL_NONE.
    if (options.major) {
        attributes = {EGL_CONTEXT_MAJOR_VERSION, options.major, EGL_CONTEXT_MINOR_VERSION,
                      options.minor};
    }
    if (options.profile != GlProfile::Any) {
        attributes.push_back(EGL_CONTEXT_OPENGL_PROFILE_MASK);
        attributes.push_back(options.profile == GlProfile::Core
                                 ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                 : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT);
    }
    attributes.push_back(EGL_NONE);
    context = eglCreateContext(egl, config, EGL_NO_CONTEXT, attributes.data());
    if (context == EGL_NO_CONTEXT)
        return fail("eglCreateContext");
    if (!make_current())
        return fail("eglMakeCurrent");
    if (options.surface != GlSurface::Surfaceless)
        glViewport(0, 0, width, height);
    return true;
}

bool GlWindow::make_current()
{
    // Without a surface both arguments are EGL_NO_SURFACE, which works only where the driver
    // supports surfaceless contexts.
    return eglMakeCurrent(egl, surface, surface, context);
}

// Goes in reverse order of creation: the context is released before it is destroyed, the EGL
// surface goes before its window, and the connection last. Every handle is reset, so a second call
// does nothing.
void GlWindow::close()
{
    if (egl != EGL_NO_DISPLAY) {
        // Released for the API it was made with, whichever is bound now.
        EGLenum bound = eglQueryAPI();
        eglBindAPI(options_.api);
        eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglBindAPI(bound);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(egl, context);
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(egl, surface);
        // EGL hands out the same display for the same connection, so terminating it on a caller's
        // connection would also end EGL for others using it.
        if (own_display_)
            eglTerminate(egl);
    }
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
    egl = EGL_NO_DISPLAY;
    if (dpy) {
        if (window)
            XDestroyWindow(dpy, window);
        if (colormap)
            XFreeColormap(dpy, colormap);
        if (own_display_)
            XCloseDisplay(dpy);
        else
            XSync(dpy, False);
    }
    window = 0;
    colormap = 0;
    dpy = nullptr;
    own_display_ = false;
}
