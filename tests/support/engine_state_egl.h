// For tests that draw shapes and read pixels without the program's own
// set-up (a window with a current context: support/gl_window.h).
// NOTE: test files include <gtest/gtest.h> before this header.
#pragma once

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <vector>

#include "support/gl_window.h"
#include "support/xt_display.h"

// Pixels of the back buffer as 0xRRGGBB, row 0 at the bottom.
inline std::vector<unsigned> test_gl_read(int width, int height)
{
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<unsigned> out(size_t(width) * height);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = (unsigned(rgba[i * 4]) << 16) | (unsigned(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
    return out;
}

struct TestPoint {
    float x, y, z;
};

// What the GL would draw for what `draw` issues, caught in feedback mode:
// polygons (a quad counts as the two triangles the GL makes of it) and
// their vertices back in model coordinates. Model space within 20 units of
// the origin is captured unclipped.
struct TestFeedback {
    int polygons = 0;
    std::vector<TestPoint> vertices;
};

template <typename Draw> TestFeedback test_gl_feedback(Draw draw)
{
    static std::vector<GLfloat> buffer(1 << 23);
    const float extent = 20, pixels = 400;
    TestFeedback out;

    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glViewport(0, 0, (GLsizei)pixels, (GLsizei)pixels);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-extent, extent, -extent, extent, -extent, extent);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    int n = glRenderMode(GL_RENDER);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();

    if (n < 0) {
        out.polygons = -1;
        return out;
    }
    auto point = [&](int i) {
        float scale = 2 * extent / pixels;
        return TestPoint{ buffer[i] * scale - extent, buffer[i + 1] * scale - extent,
                          extent * (1 - 2 * buffer[i + 2]) };
    };
    for (int i = 0; i < n;) {
        int token = (int)buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            int count = (int)buffer[i++];
            for (int v = 0; v < count; v++, i += 3)
                out.vertices.push_back(point(i));
            out.polygons++;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 6;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            out.polygons = -1;
            return out;
        }
    }
    return out;
}

#include <cstdlib>

#include "engine/state.h"

// A zero-filled state with the angle tables and the given viewport size, as
// the shapes see it after initialisation.
inline EngineState *test_engine_state(int viewport_width, int viewport_height)
{
    auto *es = static_cast<EngineState *>(calloc(1, sizeof(EngineState)));
    engine_angle_tables_fill(es);
    es->viewport_width = viewport_width;
    es->viewport_height = viewport_height;
    es->pin_length = 1.5f;
    return es;
}

#include <X11/Intrinsic.h>

#include <cstring>

#include "adapter/zorlmode.h"
#include "engine/catalogue.h"

// A connection whose toolkit database the settings getters can read; it
// stays open for the life of the test program (EGL keeps state on it).
inline Display *test_engine_display()
{
    static Display *dpy = xt_open_display({});
    return dpy;
}

// A mapped window of the default visual and the adapter's mode context for
// it; the first one open takes screen slot 0, the second slot 1.
inline ModeContext *test_engine_context(int width, int height)
{
    Display *dpy = test_engine_display();
    int screen = DefaultScreen(dpy);
    XSetWindowAttributes swa;
    memset(&swa, 0, sizeof swa);
    swa.background_pixel = BlackPixel(dpy, screen);
    swa.event_mask = StructureNotifyMask;
    Window window = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(width),
                                  unsigned(height), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWEventMask, &swa);
    XMapWindow(dpy, window);
    XEvent ev;
    do
        XWindowEvent(dpy, window, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    return zorlmode_init(dpy, window, &engine_mode_table);
}

// Shows the named engine with motion off from the next initialisation on
// (after zorlmode_init, which reads these from the settings).
inline void test_engine_settings(const char *name)
{
    free(engine_setting);
    engine_setting = name ? strdup(name) : nullptr;
    move_setting = 0;
    spin_setting = 0;
    titles_setting = 0;
}

inline EngineState *test_engine_slot(const ModeContext *ctx)
{
    return &engine_states[ctx->screen_number];
}
