// NOTE: test files include <gtest/gtest.h> before this header.
// The shader build on a context whose version Mesa is told to report: the
// test program sets MESA_GL_VERSION_OVERRIDE before any context exists.
#pragma once

#include "support/text_gl.h"

#include <cstring>

#include "text/print.h"
#include "text/shader.h"

// Builds the program on a default context of the overridden version and
// prints with it, telling whether a vertex array object was made.
inline void text_shader_on_overridden_version(const char *version_prefix, bool *vertex_array)
{
    Display *dpy = text_gl_display();
    ASSERT_NE(dpy, nullptr);
    TextGl gl;
    ASSERT_TRUE(gl.open(dpy, 200, 80, TEXT_GL_COMPAT));
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(strncmp(version, version_prefix, strlen(version_prefix)), 0) << version;

    TexFont *tf = text_font_make(dpy, "dejavu sans 14", 30, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    gl_string_print(tf, 200, 80, 1, "Version");
    EXPECT_EQ(tf->shaders_tried, 1);
    EXPECT_EQ(tf->shaders_on, 1);
    EXPECT_NE(tf->vertex_buffer, 0u);
    *vertex_array = tf->use_vertex_array != 0;
    if (!tf->use_vertex_array) {
        EXPECT_EQ(tf->vertex_array, 0u);
    }
    EXPECT_FALSE(text_ink_box(text_read_pixels(200, 80), 0, 60).empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    texfont_free(tf);
}
