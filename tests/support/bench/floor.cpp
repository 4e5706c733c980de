// The floor the engine is measured against: a window of the same size whose
// every frame is only a clear and an EGL swap, with the same sync per frame
// the harness does. Runs until killed, or for argv[3] frames (-1: no limit).
// With "triangle" as argv[4] each frame also draws one small triangle: the
// least drawing there is, which shows what the rasteriser costs in memory as
// soon as anything at all is drawn. It draws with the rasteriser threads the
// program would choose (LP_NUM_THREADS, unless set, as the program sets it).
//
//   bench_floor [width height [frames [triangle]]]
#include <EGL/egl.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/rasteriser.h"

int main(int argc, char **argv)
{
    int width = argc > 2 ? atoi(argv[1]) : 1280;
    int height = argc > 2 ? atoi(argv[2]) : 720;
    long limit = argc > 3 ? atol(argv[3]) : -1;
    bool triangle = argc > 4 && strcmp(argv[4], "triangle") == 0;
    rasteriser_threads_choose();

    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "bench_floor: no display\n");
        return 1;
    }
    EGLDisplay egl = eglGetDisplay((EGLNativeDisplayType)dpy);
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) {
        fprintf(stderr, "bench_floor: no EGL\n");
        return 1;
    }
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                            EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (!eglChooseConfig(egl, attrs, &config, 1, &n) || n < 1) {
        fprintf(stderr, "bench_floor: no EGL configuration\n");
        return 1;
    }
    EGLint visual_id = 0;
    eglGetConfigAttrib(egl, config, EGL_NATIVE_VISUAL_ID, &visual_id);
    XVisualInfo want{};
    want.visualid = (VisualID)visual_id;
    int count = 0;
    XVisualInfo *vi = XGetVisualInfo(dpy, VisualIDMask, &want, &count);
    if (!vi) {
        fprintf(stderr, "bench_floor: no visual\n");
        return 1;
    }
    Window root = DefaultRootWindow(dpy);
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
    swa.background_pixel = 0;
    swa.border_pixel = 0;
    Window w = XCreateWindow(dpy, root, 0, 0, width, height, 0, vi->depth, InputOutput,
                             vi->visual, CWColormap | CWBackPixel | CWBorderPixel, &swa);
    XStoreName(dpy, w, "bench floor");
    XMapWindow(dpy, w);
    XSync(dpy, False);

    EGLSurface surface = eglCreateWindowSurface(egl, config, (EGLNativeWindowType)w, nullptr);
    EGLContext ctx = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
    if (surface == EGL_NO_SURFACE || ctx == EGL_NO_CONTEXT ||
        !eglMakeCurrent(egl, surface, surface, ctx)) {
        fprintf(stderr, "bench_floor: no context\n");
        return 1;
    }
    glViewport(0, 0, width, height);
    for (long f = 0; limit < 0 || f < limit; f++) {
        glClearColor(0, 0, (f & 255) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (triangle) {
            glBegin(GL_TRIANGLES);
            glColor3f(1, 1, 0);
            glVertex2f(-0.1f, -0.1f);
            glVertex2f(0.1f, -0.1f);
            glVertex2f(0, 0.1f);
            glEnd();
        }
        eglSwapBuffers(egl, surface);
        XSync(dpy, False);
    }
    return 0;
}
