// The shader path on a 3.1 context: no vertex array object of its own.
#include <gtest/gtest.h>

#include <cstdlib>

// NOTE: Mesa reads the override once, when the first context is made.
static const int version_override = setenv("MESA_GL_VERSION_OVERRIDE", "3.1COMPAT", 1);

#include "support/text_shader_versions.h"

TEST(TextShaderGl31, DrawsWithoutAVertexArray)
{
    ASSERT_EQ(version_override, 0);
    bool vertex_array = true;
    text_shader_on_overridden_version("3.1", &vertex_array);
    EXPECT_FALSE(vertex_array);
}
