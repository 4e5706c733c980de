// The shader path on a 3.3 compatibility context: no vertex array object
// of its own, since the default one is there.
#include <gtest/gtest.h>

#include <cstdlib>

// NOTE: Mesa reads the override once, when the first context is made.
static const int version_override = setenv("MESA_GL_VERSION_OVERRIDE", "3.3COMPAT", 1);

#include "support/text_shader_versions.h"

TEST(TextShaderGl33Compat, DrawsWithoutAVertexArray)
{
    ASSERT_EQ(version_override, 0);
    bool vertex_array = true;
    text_shader_on_overridden_version("3.3 (Compatibility Profile)", &vertex_array);
    EXPECT_FALSE(vertex_array);
}
