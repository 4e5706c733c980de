// The GL enable entry and its filtered form, on a real GL context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gl/gl_enable.h"
#include "support/gl_window.h"

// A small off-screen desktop-GL context on the test's X server.
class AdapterGlEnable : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.open({.surface = GlSurface::Pbuffer, .width = 16, .height = 16}))
            << gl.failure;
    }
    GlWindow gl;
};

static const GLenum capabilities[] = {
    GL_LINE_SMOOTH, GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE,
    GL_BLEND,       GL_TEXTURE_2D, GL_ALPHA_TEST, GL_LIGHT1, GL_POLYGON_SMOOTH,
};

TEST_F(AdapterGlEnable, EntryStartsAsPlainEnable)
{
    ASSERT_EQ(gl_enable, &glEnable);
    for (GLenum cap : capabilities) {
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
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
