// The text shader program: built once, its keywords chosen by version,
// every failure reported once with the font left on the fixed-function path,
// and the vertex array decision.
#include <gtest/gtest.h>

#include "support/text_gl.h"

#include <string>

#include "common/harness.h"
#include "text/print.h"
#include "text/shader.h"

// The decision takes plain numbers, so no context is opened. The answer is 1 when the version was
// readable, is at least 3.2 and the mask has the core bit: 3.1 with that bit gives 0, 3.2 gives 1,
// and 4.6 with an empty mask gives 0.
TEST(TextShaderVertexArray, OnlyCoreProfilesFromThreeTwoOn)
{
    static const struct {
        // When ok is 0 the version numbers don't count, so 4.5 with the core bit still gives 0.
        int ok, major, minor;
        GLint mask;
        int wanted;
    } cases[] = {
        {0, 4, 5, GL_CONTEXT_CORE_PROFILE_BIT, 0},   // versions unreadable
        {1, 2, 1, 0, 0},
        {1, 3, 0, GL_CONTEXT_CORE_PROFILE_BIT, 0},
        {1, 3, 1, GL_CONTEXT_CORE_PROFILE_BIT, 0},
        {1, 3, 2, GL_CONTEXT_CORE_PROFILE_BIT, 1},
        {1, 3, 3, GL_CONTEXT_CORE_PROFILE_BIT, 1},
        {1, 3, 3, GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0},
        {1, 4, 6, GL_CONTEXT_CORE_PROFILE_BIT, 1},
        {1, 4, 6, GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0},
        {1, 4, 6, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texfont_vertex_array_wanted(c.ok, c.major, c.minor, c.mask), c.wanted)
            << c.ok << " " << c.major << "." << c.minor << " mask " << c.mask;
}

// The context isn't opened in a SetUp here, because the tests need different profiles: they call
// open() with a kind first, then font().
class TextShader : public TextGlTest {
protected:
    void open(TextGlKind kind) { open_gl(W, H, kind); }
    // keep() puts the font on the fixture's fonts list, so a test that frees a font itself must
    // take it off that list first.
    TexFont *font() { return keep(text_font_make(dpy, "dejavu sans 14", 30, 1, 1)); }
    bool prints_something(TexFont *tf)
    {
        // Clearing to black first means that ink found afterwards comes from this print and not
        // from an earlier one.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        gl_string_print(tf, W, H, 1, "Shader");
        return !text_ink_box(text_read_pixels(W, H), 0, 60).empty();
    }

    enum { W = 240, H = 80 };
};

// What a successful build leaves behind. GL answers -1 for a name that isn't active in the linked
// program, so a location of 0 is good.
static void expect_built(const TexFont *tf)
{
    EXPECT_EQ(tf->shaders_tried, 1);
    EXPECT_EQ(tf->shaders_on, 1);
    EXPECT_TRUE(glIsProgram(tf->program));
    EXPECT_GE(tf->vertex_coord_location, 0);
    EXPECT_GE(tf->vertex_tex_location, 0);
    EXPECT_GE(tf->proj_mat_location, 0);
    EXPECT_GE(tf->font_color_location, 0);
    EXPECT_GE(tf->tex_sampler_location, 0);
    // The buffers are checked by name alone: a generated name isn't a buffer object until its
    // first bind, whereas glIsProgram holds as soon as the program is created.
    EXPECT_NE(tf->vertex_buffer, 0u);
    EXPECT_NE(tf->texcoord_buffer, 0u);
    EXPECT_NE(tf->index_buffer, 0u);
}

TEST_F(TextShader, CoreProfileBuildsWithAVertexArray)
{
    open(TEXT_GL_CORE33);
    TexFont *tf = font();
    testing::internal::CaptureStderr();
    // Building by hand, ahead of any print, lets the fields be checked before drawing has touched
    // them.
    texfont_shaders_build(tf);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_built(tf);
    EXPECT_EQ(tf->use_vertex_array, 1);
    EXPECT_NE(tf->vertex_array, 0u);
    EXPECT_TRUE(prints_something(tf));
    EXPECT_TRUE(glIsVertexArray(tf->vertex_array)) << "the name is used once bound";
}

TEST_F(TextShader, CompatibilityProfileBuildsWithoutAVertexArray)
{
    open(TEXT_GL_COMPAT);
    TexFont *tf = font();
    testing::internal::CaptureStderr();
    // Nothing has called the build yet, so this print has to do it, and without a word on stderr.
    EXPECT_TRUE(prints_something(tf)) << "the first print builds the program";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_built(tf);
    EXPECT_EQ(tf->use_vertex_array, 0);
    EXPECT_EQ(tf->vertex_array, 0u);

    // A second build would normally give another program name, so the name is kept to compare
    // after the next print.
    GLuint program = tf->program;
    EXPECT_TRUE(prints_something(tf));
    EXPECT_EQ(tf->program, program) << "built once";
}

// Both bodies compile and link under every version line the program may choose.
TEST_F(TextShader, BodiesCompileUnderEachVersionLine)
{
    // A core 3.3 context need not accept versions 120 and 130, so the compatibility context serves
    // for all four lines.
    open(TEXT_GL_COMPAT);
    static const char *lines[] = {"#version 120\n", "#version 130\n", "#version 150\n",
                                  "#version 300 es\n"};
    for (const char *line : lines) {
        GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        const char *bodies[2] = {texfont_vertex_shader_body, texfont_fragment_shader_body};
        GLuint program = glCreateProgram();
        for (int i = 0; i < 2; i++) {
            // GL joins the strings into one source. The version line has to come first, which is
            // why the bodies carry none of their own.
            const char *sources[2] = {line, bodies[i]};
            glShaderSource(shaders[i], 2, sources, nullptr);
            glCompileShader(shaders[i]);
            GLint ok = 0;
            glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &ok);
            char log[1000] = "";
            glGetShaderInfoLog(shaders[i], sizeof log, nullptr, log);
            EXPECT_TRUE(ok) << line << (i ? "fragment: " : "vertex: ") << log;
            glAttachShader(program, shaders[i]);
        }
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked) << line;
        // Linking may drop a declared name that nothing uses, and its location is then -1. These
        // checks thus show that both attributes and all three uniforms are really used.
        for (const char *name : {"VertexCoord", "VertexTex"})
            EXPECT_GE(glGetAttribLocation(program, name), 0) << line << name;
        for (const char *name : {"ProjMat", "FontColor", "TexSampler"})
            EXPECT_GE(glGetUniformLocation(program, name), 0) << line << name;
        // Deleting the program detaches its shaders, so the two deletes that follow free them at
        // once instead of just marking them.
        glDeleteProgram(program);
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
    }
}

// Fails to compile in either stage, so it stands in for the vertex body in one case and the
// fragment body in another.
static const char broken_body[] = "void main(void) { this is not glsl; }\n";

// place() is declared but has no definition. The shader therefore compiles, and the failure comes
// at the link.
static const char vertex_with_unresolved_call[] =
    "in vec2 VertexCoord;\nin vec2 VertexTex;\nout vec2 TexCoord;\nout vec4 Color;\n"
    "uniform mat4 ProjMat;\nuniform vec4 FontColor;\nvec4 place(vec2 v);\n"
    "void main(void) { gl_Position = ProjMat * place(VertexCoord); TexCoord = VertexTex;"
    " Color = FontColor; }\n";

// Compiles and links, but TexSampler is never read, so its location comes back as -1 and the
// program is dropped without a message.
static const char fragment_without_sampler[] =
    "in vec4 Color;\nin vec2 TexCoord;\nout vec4 FragColor;\nuniform sampler2D TexSampler;\n"
    "void main(void) { FragColor = Color; }\n";

TEST_F(TextShader, EachFailureIsReportedOnceAndLeavesTheFixedFunctionPath)
{
    open(TEXT_GL_COMPAT);
    const std::string prefix = std::string(program_name) + ": ";
    static const struct {
        const char *vertex, *fragment;
        const char *reason;   // null: silent
    } cases[] = {
        {broken_body, texfont_fragment_shader_body, "vertex shader compilation failed"},
        {texfont_vertex_shader_body, broken_body, "fragment shader compilation failed"},
        {vertex_with_unresolved_call, texfont_fragment_shader_body, "shader attachment failed"},
        {texfont_vertex_shader_body, fragment_without_sampler, nullptr},
    };
    for (const auto &c : cases) {
        // A null reason can't be made into a std::string, so the silent case gets a name of its
        // own for the messages.
        const std::string what = c.reason ? c.reason : "unused sampler";
        // A new font for each case, since shaders_tried stays at 1 after a failure and stops
        // another attempt.
        TexFont *tf = font();
        testing::internal::CaptureStderr();
        texfont_shaders_build_from(tf, c.vertex, c.fragment);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.reason) {
            std::string last = prefix + "GLSL: " + c.reason + "\n";
            // Fatal, because with a shorter text the subtraction below would wrap around and
            // substr would throw.
            ASSERT_GE(err.size(), last.size()) << what;
            EXPECT_EQ(err.substr(err.size() - last.size()), last) << what;
            // The driver's log comes first, under the program's name.
            EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << what << ": " << err;
            EXPECT_GT(err.size(), last.size()) << what << ": no log";
            // The first "GLSL: " must be the one in the last line, so the reason appears once.
            // With 100 characters in all, a last line of 50 and a prefix of 6, it's found at 56.
            EXPECT_EQ(err.find("GLSL: "), err.size() - last.size() + prefix.size()) << what;
        } else {
            EXPECT_EQ(err, "") << what;
            // The buffers are made even so.
            EXPECT_NE(tf->vertex_buffer, 0u);
            EXPECT_NE(tf->texcoord_buffer, 0u);
            EXPECT_NE(tf->index_buffer, 0u);
        }
        // The attempt is recorded even though it failed; program 0 and shaders_on 0 send later
        // prints down the fixed-function path.
        EXPECT_EQ(tf->shaders_tried, 1) << what;
        EXPECT_EQ(tf->shaders_on, 0) << what;
        EXPECT_EQ(tf->program, 0u) << what;
        EXPECT_EQ(tf->use_vertex_array, 0) << what;

        // Later prints neither try again nor stop drawing.
        testing::internal::CaptureStderr();
        // Two prints, so that one retry on the first would show up as text on stderr and a lost
        // fallback as a blank picture.
        EXPECT_TRUE(prints_something(tf)) << what;
        EXPECT_TRUE(prints_something(tf)) << what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << what;
        EXPECT_EQ(tf->shaders_on, 0) << what;
        if (!c.reason) {
            // Freeing the font releases them all the same.
            GLuint buffers[3] = {tf->vertex_buffer, tf->texcoord_buffer, tf->index_buffer};
            for (GLuint buffer : buffers) {
                glBindBuffer(GL_ARRAY_BUFFER, buffer);   // a name becomes a buffer once bound
                EXPECT_TRUE(glIsBuffer(buffer)) << buffer;
            }
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            // This font was the last one added, so pop_back takes it off the list before it is
            // freed here, and the fixture won't free it again.
            fonts.pop_back();
            texfont_free(tf);
            for (GLuint buffer : buffers)
                EXPECT_FALSE(glIsBuffer(buffer)) << buffer;
        }
    }
    // Nothing of the failed builds is left behind.
    for (GLuint name = 1; name < 64; name++) {
        // Shaders and programs share one set of names in GL, so each name is asked both ways. The
        // fonts of the first three cases are still alive, so freeing them can't be what cleared
        // their shaders.
        EXPECT_FALSE(glIsShader(name)) << name;
        EXPECT_FALSE(glIsProgram(name)) << name;
    }
}

TEST_F(TextShader, DroppedProgramOnCoreProfileStillReleasesItsVertexArray)
{
    open(TEXT_GL_CORE33);
    TexFont *tf = font();
    testing::internal::CaptureStderr();
    // The link succeeds and the unused sampler makes the build drop the program, this time on a
    // profile that needs a vertex array.
    texfont_shaders_build_from(tf, texfont_vertex_shader_body, fragment_without_sampler);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tf->shaders_tried, 1);
    EXPECT_EQ(tf->shaders_on, 0);
    EXPECT_EQ(tf->program, 0u);
    // The decision is made whatever became of the program.
    ASSERT_EQ(tf->use_vertex_array, 1);
    ASSERT_NE(tf->vertex_array, 0u);

    GLuint vertex_array = tf->vertex_array;
    // The names are copied now because the font is gone by the time they are checked.
    GLuint buffers[3] = {tf->vertex_buffer, tf->texcoord_buffer, tf->index_buffer};
    glBindVertexArray(vertex_array);   // a name becomes an object once bound
    for (GLuint buffer : buffers)
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    // Without this, a false answer after the free could mean that the object never existed rather
    // than that it was released.
    ASSERT_TRUE(glIsVertexArray(vertex_array));

    fonts.pop_back();
    texfont_free(tf);
    EXPECT_FALSE(glIsVertexArray(vertex_array));
    for (GLuint buffer : buffers)
        EXPECT_FALSE(glIsBuffer(buffer)) << buffer;
}
