// The GL enable entry and its filtered form, on a real GL context.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xlib.h>

#include "adapter/gl_enable.h"

// A small off-screen desktop-GL context on the test's X server.
class AdapterGlEnable : public testing::Test {
protected:
    // These starting values mark what has not been made yet, so TearDown can tell how far SetUp
    // came.
    Display *x = nullptr;
    EGLDisplay egl = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;

    // Each step needs the one before it, so a failed assertion leaves at once. The test body is
    // then skipped, but TearDown still runs.
    void SetUp() override
    {
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        auto get_platform_display =
            (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
        ASSERT_NE(get_platform_display, nullptr);
        egl = get_platform_display(EGL_PLATFORM_X11_KHR, x, nullptr);
        ASSERT_NE(egl, EGL_NO_DISPLAY);
        ASSERT_TRUE(eglInitialize(egl, nullptr, nullptr));
        // EGL creates OpenGL ES contexts unless told otherwise, so desktop GL has to be bound
        // before the context is created.
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        ASSERT_TRUE(eglChooseConfig(egl, want, &config, 1, &count));
        // eglChooseConfig also succeeds when nothing matches, so config may be used only if count
        // is above 0.
        ASSERT_GT(count, 0);
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        surface = eglCreatePbufferSurface(egl, config, size);
        ASSERT_NE(surface, EGL_NO_SURFACE);
        context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
        ASSERT_NE(context, EGL_NO_CONTEXT);
        ASSERT_TRUE(eglMakeCurrent(egl, surface, surface, context));
    }
    void TearDown() override
    {
        if (egl != EGL_NO_DISPLAY) {
            // EGL puts off destroying a context or surface that is still current, so both are
            // released first.
            eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context != EGL_NO_CONTEXT)
                eglDestroyContext(egl, context);
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(egl, surface);
            eglTerminate(egl);
        }
        // The EGL display was opened on this X connection, so the connection is closed last.
        if (x)
            XCloseDisplay(x);
    }
};

// Line smoothing is the one capability the filtered form drops; the others show that it passes the
// rest on.
static const GLenum capabilities[] = {
    GL_LINE_SMOOTH, GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE,
    GL_BLEND,       GL_TEXTURE_2D, GL_ALPHA_TEST, GL_LIGHT1, GL_POLYGON_SMOOTH,
};

TEST_F(AdapterGlEnable, EntryStartsAsPlainEnable)
{
    // gl_enable is a pointer that can be redirected, and it must start out at glEnable itself.
    ASSERT_EQ(gl_enable, &glEnable);
    for (GLenum cap : capabilities) {
        // Switched off first, so that finding it on can only come from the call under test.
        glDisable(cap);
        gl_enable(cap);
        EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(AdapterGlEnable, FilteredFormIgnoresOnlyLineSmoothing)
{
    for (GLenum cap : capabilities) {
        glDisable(cap);
        gl_enable_filtered(cap);
        EXPECT_EQ(glIsEnabled(cap), cap == GL_LINE_SMOOTH ? GL_FALSE : GL_TRUE) << std::hex << cap;
    }
    // A line smoothing already on is left alone.
    glEnable(GL_LINE_SMOOTH);
    gl_enable_filtered(GL_LINE_SMOOTH);
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    // GL keeps an error until it is asked for, so one query here covers all the calls above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
