// GL diagnostics: error names, the fatal check, the version strings and the
// #version line for every kind of context, and the shader information logs,
// on plain texts and on real Mesa contexts.
#include <gtest/gtest.h>

// Exercises the GL diagnostics in two layers. Tables of plain strings and codes pin down error
// naming, version parsing and the choice of shading-language line without needing a context, and
// tests on live contexts then check that the querying and printing functions agree with GL itself.
// The live tests mostly share a fixture that opens a desktop context and empties its error flags,
// since a leftover error would end the fatal check. Output is compared as exact stderr text. The
// macro must come before the GL headers, which declare the post-1.1 entry points such as
// glCreateShader only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "gl/gl_check.h"
#include "support/gl_window.h"

// ---------------------------------------------------------------- a context

// A surfaceless context of the given API made straight with EGL, so these
// checks do not depend on the window set-up. The connection stays open for
// the program's life (EGL keeps state on it).
static bool make_context(GlWindow *gl, EGLenum api)
{
    // Opened on the first call and shared by later ones. If that open fails, the null is kept too,
    // so each later call returns false without reaching open().
    static Display *dpy = XOpenDisplay(nullptr);
    return dpy && gl->open(dpy, {.surface = GlSurface::Surfaceless, .api = api,
                                 .major = api == EGL_OPENGL_API ? 0 : 3});
}

// Every test gets a new GlWindow, so a GL error or object left by one test is not carried into the
// next through the fixture.
class GlCheck : public testing::Test {
protected:
    void SetUp() override
    {
        // The threadsafe style starts the test program afresh for each death test, so the child
        // runs SetUp itself and has its own X connection and context instead of sharing forked
        // copies of the parent's.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(make_context(&gl, EGL_OPENGL_API)) << gl.failure;
        // glGetError hands back one recorded error per call and clears it, so a single call might
        // leave others pending.
        while (glGetError() != GL_NO_ERROR)
            ;
    }
    GlWindow gl;
};

// ---------------------------------------------------------------- error names

struct NameCase {
    GLenum error;
    const char *text;
};

TEST(GlErrorName, KnownAndUnknownErrors)
{
    // Unknown codes are named in decimal: 0x0507 is 5 * 256 + 7 = 1287. It and 0x8066 lie just
    // past known codes, which catches a range test that reaches too far. Zero, the no-error value,
    // has no name of its own either.
    const NameCase cases[] = {
        {0x0500, "invalid enum"},
        {0x0501, "invalid value"},
        {0x0502, "invalid operation"},
        {0x0503, "stack overflow"},
        {0x0504, "stack underflow"},
        {0x0505, "out of memory"},
        {0x0506, "invalid framebuffer operation"},
        {0x8031, "table too large"},
        {0x8065, "texture too large"},
        {0x0507, "unknown error 1287"},
        {0x0000, "unknown error 0"},
        {0x8066, "unknown error 32870"},
        {0x7fffffff, "unknown error 2147483647"},
    };
    for (const NameCase &c : cases)
        EXPECT_STREQ(gl_error_name(c.error), c.text) << std::hex << c.error;
}

// ---------------------------------------------------------------- fatal check

TEST_F(GlCheck, NoPendingErrorReturnsQuietly)
{
    testing::internal::CaptureStderr();
    gl_error_fatal_check("texture font binding");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GlCheck, PendingErrorEndsWithItsLabelAndStatusOne)
{
    // The block runs in a child process, so the exit does not end the test program. The pattern is
    // anchored at both ends, so any other output on stderr, before or after the message, fails the
    // test too.
    EXPECT_EXIT(
        {
            glEnable(0x7777);   // not a capability
            gl_error_fatal_check("texture font print");
        },
        testing::ExitedWithCode(1), "^engine: texture font print error: invalid enum\n$");
}

TEST_F(GlCheck, FormattedLabelAndAnotherError)
{
    EXPECT_EXIT(
        {
            glPopMatrix();   // nothing pushed
            gl_error_fatal_check("texture font sans 18 (64 x 32)");
        },
        testing::ExitedWithCode(1),
        "^engine: texture font sans 18 \\(64 x 32\\) error: stack underflow\n$");
}

// ---------------------------------------------------------------- version strings

struct ParseCase {
    const char *gl, *sl;
    // Expected results; -1 marks a number that was not reached or could not be read.
    int ok, gl_major, gl_minor, sl_major, sl_minor, is_es;
};

TEST(GlVersionParse, DesktopAndEsStrings)
{
    // Minor numbers are whole integers, not fractions: "4.50" gives 4 and 50, and "1.00" gives 1
    // and 0. Reading stops at the first failure and keeps what it had: "4" leaves a GL major of 4,
    // and the shading-language numbers stay -1 although "4.60" is well formed.
    const ParseCase cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "4.50", 1, 4, 5, 4, 50, 0},
        {"4.6.0 NVIDIA 535.54", "4.60 NVIDIA", 1, 4, 6, 4, 60, 0},
        {"2.1 Mesa 10.0", "1.20", 1, 2, 1, 1, 20, 0},
        {"  3.3", "  3.30", 1, 3, 3, 3, 30, 0},
        {"OpenGL ES 3.2 Mesa 22.3.6", "OpenGL ES GLSL ES 3.20", 1, 3, 2, 3, 20, 1},
        {"OpenGL ES 2.0", "OpenGL ES GLSL ES 1.00", 1, 2, 0, 1, 0, 1},
        {"OpenGL ES-CM 1.1", "OpenGL ES GLSL ES 1.00", 0, -1, -1, -1, -1, 1},
        // An ES version whose shading-language text lacks its prefix fails early.
        {"OpenGL ES 3.0", "3.00", 0, -1, -1, -1, -1, 0},
        {"OpenGL ES 3.0", "OpenGL ES 3.00", 0, -1, -1, -1, -1, 0},
        {"4.6", "x", 0, 4, 6, -1, -1, 0},
        {"4.6", "4", 0, 4, 6, 4, -1, 0},
        {"version 4.6", "4.60", 0, -1, -1, -1, -1, 0},
        {"4", "4.60", 0, 4, -1, -1, -1, 0},
        {"", "4.60", 0, -1, -1, -1, -1, 0},
        {nullptr, "4.60", 0, -1, -1, -1, -1, 0},
        {"4.6", nullptr, 0, -1, -1, -1, -1, 0},
    };
    for (const ParseCase &c : cases) {
        // No row expects 99, so a result the parser leaves unwritten shows up as a mismatch, on
        // the failing rows as well.
        int gl_major = 99, gl_minor = 99, sl_major = 99, sl_minor = 99, is_es = 99;
        std::string label = std::string(c.gl ? c.gl : "(null)") + " / " + (c.sl ? c.sl : "(null)");
        EXPECT_EQ(gl_version_parse(c.gl, c.sl, &gl_major, &gl_minor, &sl_major, &sl_minor, &is_es),
                  c.ok)
            << label;
        EXPECT_EQ(gl_major, c.gl_major) << label;
        EXPECT_EQ(gl_minor, c.gl_minor) << label;
        EXPECT_EQ(sl_major, c.sl_major) << label;
        EXPECT_EQ(sl_minor, c.sl_minor) << label;
        EXPECT_EQ(is_es, c.is_es) << label;
    }
}

struct LineCase {
    const char *gl, *sl;
    // Bits as GL_CONTEXT_PROFILE_MASK reports them: 1 for core, 2 for compatibility, 0 for
    // neither.
    int profile_mask;
    const char *line;      // null: none
    // The whole of stderr for the call; empty means it must stay silent.
    const char *message;
};

TEST(GlslVersionLine, EveryKindOfContext)
{
    const int core = 0x1, compat = 0x2;
    // ES matters to the line only at major 3, where the mask is ignored; ES 4.0 follows the
    // desktop rule. From 3.2 on, the core bit picks 150 and its absence 130, and core wins when
    // both bits are set. Of the 2.x versions only 2.1 is accepted: 2.0 and 2.2 are both refused.
    // Messages print the parsed integers, so "1.00" appears as 1.0 but "1.10" as 1.10.
    const LineCase cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "OpenGL ES GLSL ES 3.20", compat, "#version 300 es\n", ""},
        {"OpenGL ES 3.0", "OpenGL ES GLSL ES 3.00", core, "#version 300 es\n", ""},
        {"OpenGL ES 3.1", "OpenGL ES GLSL ES 3.10", 0, "#version 300 es\n", ""},
        {"OpenGL ES 2.1", "OpenGL ES GLSL ES 1.20", 0, "#version 120\n", ""},
        {"OpenGL ES 4.0", "OpenGL ES GLSL ES 4.00", core, "#version 150\n", ""},
        {"OpenGL ES 4.0", "OpenGL ES GLSL ES 4.00", 0, "#version 130\n", ""},
        {"OpenGL ES 2.0", "OpenGL ES GLSL ES 1.00", core, nullptr,
         "engine: Unsupported OpenGL version: GL=2.0, GLSL=1.0 GLES3=1\n"},
        {"OpenGL ES 1.1", "OpenGL ES GLSL ES 1.00", 0, nullptr,
         "engine: Unsupported OpenGL version: GL=1.1, GLSL=1.0 GLES3=1\n"},
        {"2.1 Mesa", "1.20", core, "#version 120\n", ""},
        {"3.0 Mesa", "1.30", core, "#version 130\n", ""},
        // 3.1 decides without the profile.
        {"3.1 Mesa", "1.40", core, "#version 130\n", ""},
        {"3.2 Core", "1.50", core, "#version 150\n", ""},
        {"3.2", "1.50", compat, "#version 130\n", ""},
        {"3.3 (Core Profile) Mesa", "3.30", core, "#version 150\n", ""},
        {"3.3", "3.30", core | compat, "#version 150\n", ""},
        {"4.6 (Compatibility Profile)", "4.60", compat, "#version 130\n", ""},
        {"4.6 (Core Profile)", "4.60", core, "#version 150\n", ""},
        {"4.5", "4.50", 0, "#version 130\n", ""},
        {"2.0", "1.10", core, nullptr, "engine: Unsupported OpenGL version: GL=2.0, GLSL=1.10 GLES3=0\n"},
        {"2.2", "1.20", 0, nullptr, "engine: Unsupported OpenGL version: GL=2.2, GLSL=1.20 GLES3=0\n"},
        {"1.5", "1.00", 0, nullptr, "engine: Unsupported OpenGL version: GL=1.5, GLSL=1.0 GLES3=0\n"},
        // Texts that do not parse give no line and no message.
        {"OpenGL ES 3.0", "3.00", 0, nullptr, ""},
        {"junk", "4.60", core, nullptr, ""},
        {nullptr, nullptr, core, nullptr, ""},
    };
    for (const LineCase &c : cases) {
        // The mask belongs in the label because some version texts appear in rows that differ in
        // little else.
        std::string label = std::string(c.gl ? c.gl : "(null)") + " / " + (c.sl ? c.sl : "(null)") +
                            " / " + std::to_string(c.profile_mask);
        testing::internal::CaptureStderr();
        const char *line = glsl_version_line_from(c.gl, c.sl, c.profile_mask);
        // Ends the capture before the checks; gtest allows only one stderr capture at a time, and
        // the next row starts another.
        std::string err = testing::internal::GetCapturedStderr();
        if (c.line) {
            EXPECT_STREQ(line, c.line) << label;
        } else {
            EXPECT_EQ(line, nullptr) << label;
        }
        EXPECT_EQ(err, c.message) << label;
    }
}

// ---------------------------------------------------------------- real contexts

TEST_F(GlCheck, MesaDesktopContextGivesALine)
{
    int gl_major, gl_minor, sl_major, sl_minor, is_es;
    ASSERT_TRUE(gl_version_query(&gl_major, &gl_minor, &sl_major, &sl_minor, &is_es));
    EXPECT_EQ(is_es, 0);
    GLint major = 0, minor = 0;
    // These integer queries exist from GL 3.0 on. An older context would leave the zeros in place
    // and fail the comparisons below, so the test relies on Mesa giving at least 3.0.
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_EQ(gl_major, major);
    EXPECT_EQ(gl_minor, minor);
    EXPECT_GE(sl_major, 1);

    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    // The expected line comes from the function the table above covers, fed with this context's
    // own strings and mask, so the test holds for whichever desktop version Mesa offers.
    const char *expected = glsl_version_line_from(
        reinterpret_cast<const char *>(glGetString(GL_VERSION)),
        reinterpret_cast<const char *>(glGetString(GL_SHADING_LANGUAGE_VERSION)), mask);
    // EXPECT_STREQ accepts two null pointers as equal, so without this check a context that yields
    // no line would pass.
    ASSERT_NE(expected, nullptr);
    testing::internal::CaptureStderr();
    const char *line = glsl_version_line();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(line, expected);
    // Covers the queries made in this test as well as those inside the functions under test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlCheckEs, MesaEsContextGivesTheEsLine)
{
    // Opens its own window instead of using the fixture, whose SetUp makes a desktop context.
    GlWindow gl;
    ASSERT_TRUE(make_context(&gl, EGL_OPENGL_ES_API)) << gl.failure;
    int gl_major, gl_minor, sl_major, sl_minor, is_es;
    ASSERT_TRUE(gl_version_query(&gl_major, &gl_minor, &sl_major, &sl_minor, &is_es))
        << glGetString(GL_VERSION);
    EXPECT_EQ(is_es, 1);
    EXPECT_EQ(gl_major, 3);
    EXPECT_STREQ(glsl_version_line(), "#version 300 es\n");
    // The bound API is per-thread EGL state that outlasts this test, so desktop GL is put back for
    // whatever runs next.
    eglBindAPI(EGL_OPENGL_API);
}

// ---------------------------------------------------------------- information logs

TEST_F(GlCheck, ShaderWithoutALogPrintsNothing)
{
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    ASSERT_NE(shader, 0u);
    // Starts at -1 so that the 0 expected below must have been written by the query. The shader
    // was never compiled, hence it has no log.
    GLint length = -1;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    ASSERT_EQ(length, 0);
    testing::internal::CaptureStderr();
    shader_log_print(shader);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    glDeleteShader(shader);
}

TEST_F(GlCheck, FailedCompilePrintsItsLog)
{
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char *source = "#version 120\nvoid main() { gl_FragColor = undefined_thing; }\n";
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // Starts as the opposite of the expected value, so a query that wrote nothing would fail the
    // assertion.
    GLint status = GL_TRUE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    ASSERT_EQ(status, GL_FALSE);
    char log[4096] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    // With an empty log the comparison below would no longer show that the log text is printed.
    ASSERT_NE(log[0], '\0');

    testing::internal::CaptureStderr();
    shader_log_print(shader);
    std::string err = testing::internal::GetCapturedStderr();
    // Exact equality: the prefix appears once, and nothing, not even a newline, is added after the
    // driver's text.
    EXPECT_EQ(err, std::string("engine: ") + log);
    EXPECT_NE(err.find("undefined_thing"), std::string::npos) << err;
    glDeleteShader(shader);
}

TEST_F(GlCheck, ProgramLogsEmptyAndFailedLink)
{
    GLuint program = glCreateProgram();
    testing::internal::CaptureStderr();
    // A program never linked has no log, so not even the prefix may be printed.
    program_log_print(program);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Compiles, but the function it calls is nowhere defined.
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const char *source = "#version 120\nvec4 missing_part(void);\n"
                         "void main() { gl_Position = missing_part(); }\n";
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    ASSERT_EQ(status, GL_TRUE);
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The compile check left status at GL_TRUE, so GL_FALSE here can only come from the link
    // query.
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    ASSERT_EQ(status, GL_FALSE);
    char log[4096] = "";
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    ASSERT_NE(log[0], '\0');

    testing::internal::CaptureStderr();
    program_log_print(program);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("engine: ") + log);
    // The shader is still attached, so this only marks it for deletion; GL frees it when deleting
    // the program detaches it.
    glDeleteShader(shader);
    glDeleteProgram(program);
}
