// Where a frame says it draws: every engine, turning and wandering, over a
// whole firing cycle (the longest flashes with it), with its title, in a wide
// and a tall window. Whatever the frame drew lies within what it reported,
// and the box through the matrices is whole pixels around the corners.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/bounds.h"
#include "engine/catalogue.h"
#include "engine/state.h"
#include "gl/damage.h"
#include "gl/egl_context.h"
#include "support/engine_state_egl.h"

namespace {

// Pixels of the draw buffer outside r that are not the clear colour.
int pixels_outside(GlRect r, int width, int height)
{
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    GLint draw_buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    glReadBuffer(GLenum(draw_buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    unsigned char background[3];
    for (int i = 0; i < 3; i++)
        background[i] = (unsigned char)std::lround(clear[i] * 255);
    int outside = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                continue;
            const unsigned char *p = &rgba[(size_t(y) * size_t(width) + x) * 4];
            outside += p[0] != background[0] || p[1] != background[1] || p[2] != background[2];
        }
    return outside;
}

struct Window {
    int width, height;
};

class EngineBounds : public testing::TestWithParam<int> {};

TEST_P(EngineBounds, AFrameDrawsOnlyWithinWhatItReports)
{
    const EngineType &et = engine_types[GetParam()];
    for (Window size : {Window{240, 135}, Window{120, 200}}) {
        SCOPED_TRACE(testing::Message() << et.name << " " << size.width << "x" << size.height);
        ModeContext *ctx = test_engine_context(size.width, size.height);
        test_engine_settings(et.name);
        move_setting = 1;
        spin_setting = 1;
        titles_setting = 1;
        int frames = 720 / et.crank_step;
        int reported = 0;
        for (int i = 0; i < frames; i++) {
            zorlmode_draw(ctx->display, ctx->window, ctx);
            GlContext *gl = ctx->gl_context;
            ASSERT_NE(gl, nullptr);
            // What the frame drew, kept for the next.
            GlRect drawn = gl->damage.last;
            reported += drawn.width < size.width || drawn.height < size.height;
            ASSERT_EQ(pixels_outside(drawn, size.width, size.height), 0) << "frame " << i;
        }
        EXPECT_GT(reported, 0) << "the frames report less than the window";
        Display *dpy = ctx->display;
        ::Window window = ctx->window;
        zorlmode_free(dpy, window, ctx);
        XDestroyWindow(dpy, window);
        XSync(dpy, False);
        titles_setting = 0;
        move_setting = 0;
        spin_setting = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, EngineBounds, testing::Range(0, int(ENGINE_TYPE_COUNT)),
                         [](const testing::TestParamInfo<int> &info) {
                             std::string name = engine_types[info.param].name;
                             for (char &c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct WindowCase {
    const char *what;
    EngineBox box;
    double w_row_z;   // the projection's w from the eye's z (-1: perspective)
    int projected;
    GlRect rect;
};

// A viewport of 100 x 50 at (10, 20): the unit cube fills it, padded by two.
const WindowCase window_cases[] = {
    {"the whole view", {{-1, -1, 0}, {1, 1, 0}, 0}, 0, 1, {8, 18, 104, 54}},
    {"its right half", {{0, -1, 0}, {1, 1, 0}, 0}, 0, 1, {58, 18, 54, 54}},
    {"its top half, turned over", {{0, -1, 0}, {1, 0, 0}, 180}, 0, 1, {58, 43, 54, 29}},
    {"a corner at the eye", {{-1, -1, 0}, {1, 1, 0}, 0}, -1, 0, {}},
};

TEST(EngineBoundsWindow, CornersThroughTheMatrices)
{
    const int viewport[4] = {10, 20, 100, 50};
    for (const WindowCase &c : window_cases) {
        SCOPED_TRACE(c.what);
        double projection[16];
        for (int i = 0; i < 16; i++)
            projection[i] = identity[i];
        if (c.w_row_z != 0) {
            // w = -z, as a perspective makes it: 0 at the eye.
            projection[11] = c.w_row_z;
            projection[15] = 0;
        }
        GlRect out{};
        ASSERT_EQ(engine_bounds_window(&c.box, 1, identity, projection, viewport, &out),
                  c.projected);
        if (c.projected) {
            EXPECT_EQ(out.x, c.rect.x);
            EXPECT_EQ(out.y, c.rect.y);
            EXPECT_EQ(out.width, c.rect.width);
            EXPECT_EQ(out.height, c.rect.height);
        }
    }
}

}   // namespace
