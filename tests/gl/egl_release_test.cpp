// The GL context of a window goes when the mode frees the window: its EGL
// context and surface are destroyed, and what is current afterwards is
// either another window's live context or nothing, never the freed one.
// Two windows run the real engine through the adapter, as with -pair.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GL/gl.h>

#include <ostream>
#include <string>

#include <X11/Intrinsic.h>
#include <X11/Xresource.h>

#include <vector>

#include "adapter/zorlmode.h"
#include "engine/state.h"
#include "support/engine_state_egl.h"
#include "gl/egl_context.h"
#include "meter/meter.h"
#include "text/texfont.h"
#include "x11/egl_window.h"
#include "x11/meter_x11.h"

namespace {

// What the test needs to know of a context after its record is gone.
struct Handles {
    EGLDisplay display;
    EGLContext context;
    EGLSurface surface;
};

Handles handles_of(const ModeContext *ctx)
{
    return {ctx->gl_context->display, ctx->gl_context->context, ctx->gl_context->surface};
}

bool context_alive(const Handles &h)
{
    EGLint id = 0;
    if (eglQueryContext(h.display, h.context, EGL_CONFIG_ID, &id))
        return true;
    EXPECT_EQ(eglGetError(), EGL_BAD_CONTEXT);
    return false;
}

bool surface_alive(const Handles &h)
{
    EGLint width = 0;
    if (eglQuerySurface(h.display, h.surface, EGL_WIDTH, &width))
        return true;
    EXPECT_EQ(eglGetError(), EGL_BAD_SURFACE);
    return false;
}

struct ReleaseCase {
    const char *name;
    int drawn_last;   // window (0 or 1) whose frame was drawn last
    int freed_first;  // window freed first
};

void PrintTo(const ReleaseCase &c, std::ostream *out)
{
    *out << c.name;
}

class GlContextRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P(GlContextRelease, FreeingAWindowDestroysItsContextAndLeavesNothingStale)
{
    const ReleaseCase &c = GetParam();
    ModeContext *windows[2] = {test_engine_context(320, 240), test_engine_context(200, 160)};
    ASSERT_EQ(windows[1]->screen_number, 1);
    test_engine_settings("BMW M3");
    int order[2] = {1 - c.drawn_last, c.drawn_last};
    for (int w : order)
        zorlmode_draw(windows[w]->display, windows[w]->window, windows[w]);
    for (ModeContext *ctx : windows)
        ASSERT_NE(ctx->gl_context, nullptr);

    Handles h[2] = {handles_of(windows[0]), handles_of(windows[1])};
    GlContext *records[2] = {windows[0]->gl_context, windows[1]->gl_context};
    ASSERT_EQ(current_gl_context, records[c.drawn_last]);
    ASSERT_EQ(eglGetCurrentContext(), h[c.drawn_last].context);

    int first = c.freed_first, second = 1 - c.freed_first;
    Display *dpy = windows[first]->display;
    zorlmode_free(dpy, windows[first]->window, windows[first]);
    EXPECT_FALSE(context_alive(h[first]));
    EXPECT_FALSE(surface_alive(h[first]));
    EXPECT_TRUE(context_alive(h[second]));
    EXPECT_TRUE(surface_alive(h[second]));
    // The mode released its GL objects with the freed context current; now
    // nothing is, and a swap is harmless.
    EXPECT_EQ(current_gl_context, nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);
    glXSwapBuffers(dpy, 0);

    // The other window still draws frames of its own.
    windows[second]->polygon_count = 0;
    zorlmode_draw(windows[second]->display, windows[second]->window, windows[second]);
    EXPECT_GT(windows[second]->polygon_count, 0u);
    EXPECT_EQ(current_gl_context, records[second]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    zorlmode_free(dpy, windows[second]->window, windows[second]);
    EXPECT_FALSE(context_alive(h[second]));
    EXPECT_FALSE(surface_alive(h[second]));
    EXPECT_EQ(current_gl_context, nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(engine_states, nullptr);
    glXSwapBuffers(dpy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, GlContextRelease,
    testing::Values(ReleaseCase{"currentOneFirst", 1, 1}, ReleaseCase{"otherOneFirst", 1, 0},
                    ReleaseCase{"firstDrawnLastFreedFirst", 0, 0},
                    ReleaseCase{"firstDrawnLastFreedLast", 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A window whose mode never ran has no context; freeing it leaves the one
// that is current alone.
TEST(GlContextReleaseIdle, WindowThatNeverDrewHasNothingToRelease)
{
    ModeContext *drawn = test_engine_context(320, 240);
    ModeContext *idle = test_engine_context(200, 160);
    test_engine_settings("VW Beetle");
    zorlmode_draw(drawn->display, drawn->window, drawn);
    ASSERT_EQ(idle->gl_context, nullptr);
    Handles h = handles_of(drawn);
    GlContext *record = drawn->gl_context;

    zorlmode_free(idle->display, idle->window, idle);
    EXPECT_TRUE(context_alive(h));
    EXPECT_EQ(current_gl_context, record);
    EXPECT_EQ(eglGetCurrentContext(), h.context);

    zorlmode_free(drawn->display, drawn->window, drawn);
    EXPECT_FALSE(context_alive(h));
    EXPECT_EQ(current_gl_context, nullptr);
}

// With two windows, as with -pair and -fps: each meter's text is drawn
// through a texture font whose textures live in its own window's context.
// The harness frees the meters first, while the window drawn last holds the
// current context; each meter's textures must go from its own context, and
// the other window's, which may carry the same names, must stay.
TEST(GlContextReleaseMeters, EachMeterFreesItsTexturesInItsOwnContext)
{
    ModeContext *windows[2] = {test_engine_context(320, 240), test_engine_context(200, 160)};
    test_engine_settings("BMW M3");
    Display *dpy = windows[0]->display;
    XrmDatabase db = XtDatabase(dpy);
    XrmPutLineResource(&db, "engine.doFPS: true");
    FpsState *meters[2];
    for (int w = 0; w < 2; w++) {
        meters[w] = meter_create(dpy, windows[w]->window);
        ASSERT_NE(meters[w], nullptr);
        windows[w]->do_fps = 1;
    }
    // Frames in the harness's order: both windows, then both meters.
    for (int round = 0; round < 3; round++) {
        for (ModeContext *ctx : windows)
            zorlmode_draw(ctx->display, ctx->window, ctx);
        for (int w = 0; w < 2; w++)
            meter_gl_callback(dpy, windows[w]->window, meters[w], windows[w]);
    }
    std::vector<GLuint> names[2];
    for (int w = 0; w < 2; w++) {
        ASSERT_NE(meters[w]->gl_text, nullptr);
        ASSERT_NE(meters[w]->gl_text->texture_font, nullptr);
        for (TexFontCacheEntry *e = meters[w]->gl_text->texture_font->cache; e; e = e->next)
            names[w].push_back(e->texture);
        ASSERT_FALSE(names[w].empty()) << "window " << w;
    }
    ASSERT_EQ(current_gl_context, windows[1]->gl_context);

    meter_release(meters[0]);
    ASSERT_TRUE(glXMakeCurrent(dpy, windows[0]->window, windows[0]->gl_context));
    for (GLuint name : names[0])
        EXPECT_FALSE(glIsTexture(name)) << "window 1's texture " << name << " outlived its meter";
    ASSERT_TRUE(glXMakeCurrent(dpy, windows[1]->window, windows[1]->gl_context));
    for (GLuint name : names[1])
        EXPECT_TRUE(glIsTexture(name)) << "window 2's texture " << name << " went with window 1's meter";

    meter_release(meters[1]);
    ASSERT_TRUE(glXMakeCurrent(dpy, windows[1]->window, windows[1]->gl_context));
    for (GLuint name : names[1])
        EXPECT_FALSE(glIsTexture(name)) << name;
    for (ModeContext *ctx : windows) {
        ctx->fps_state = nullptr;
        ctx->do_fps = 0;
    }
    XrmPutLineResource(&db, "engine.doFPS: false");
    for (ModeContext *ctx : windows)
        zorlmode_free(ctx->display, ctx->window, ctx);
}

// The engine's state of a window keeps a pointer to where the window's mode
// context holds its GL context; once the window is freed, and while the
// other window keeps the state array alive, that pointer is gone too.
TEST(GlContextReleaseSlot, AFreedWindowsStateNamesNoContextSlot)
{
    ModeContext *windows[2] = {test_engine_context(320, 240), test_engine_context(200, 160)};
    test_engine_settings("VW Beetle");
    for (ModeContext *ctx : windows)
        zorlmode_draw(ctx->display, ctx->window, ctx);
    ASSERT_NE(engine_states, nullptr);
    EXPECT_EQ(engine_states[0].gl_context_slot, &windows[0]->gl_context);
    EXPECT_EQ(engine_states[1].gl_context_slot, &windows[1]->gl_context);

    zorlmode_free(windows[0]->display, windows[0]->window, windows[0]);
    ASSERT_NE(engine_states, nullptr);
    EXPECT_EQ(engine_states[0].gl_context_slot, nullptr);
    EXPECT_EQ(engine_state_make_current(windows[1]), &engine_states[1]);
    zorlmode_free(windows[1]->display, windows[1]->window, windows[1]);
    EXPECT_EQ(engine_states, nullptr);
}

}  // namespace
