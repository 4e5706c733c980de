// Small services on the current GL context: the fatal error check, the GL
// and shading-language versions, the #version line the text shaders are
// compiled with, and the shader information logs.
#define GL_GLEXT_PROTOTYPES 1
#include "gl/gl_check.h"

#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/report.h"

#ifndef GL_TEXTURE_TOO_LARGE_EXT
// Answers questions about the current GL context for the shader and drawing code. Version strings
// from the GL are parsed into numbers, and these, with the profile mask for later versions, select
// the #version line. Error checks end the process on a pending error, while shader and program
// logs are fetched through one shared helper and only reported. The queries need a current
// context.
#define GL_TEXTURE_TOO_LARGE_EXT 0x8065
#endif
#ifndef GL_TABLE_TOO_LARGE
#define GL_TABLE_TOO_LARGE 0x8031
#endif

struct GlErrorName {
    GLenum error;
    const char *text;
};

static const GlErrorName gl_error_names[] = {
    {GL_INVALID_ENUM, "invalid enum"},
    {GL_INVALID_VALUE, "invalid value"},
    {GL_INVALID_OPERATION, "invalid operation"},
    {GL_STACK_OVERFLOW, "stack overflow"},
    {GL_STACK_UNDERFLOW, "stack underflow"},
    {GL_OUT_OF_MEMORY, "out of memory"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "invalid framebuffer operation"},
    {GL_TABLE_TOO_LARGE, "table too large"},
    {GL_TEXTURE_TOO_LARGE_EXT, "texture too large"},
};
static_assert(sizeof gl_error_names / sizeof gl_error_names[0] == 9);

const char *gl_error_name(GLenum error)
{
    for (const GlErrorName &row : gl_error_names)
        if (row.error == error)
            return row.text;
    // Static because the pointer outlives the call; the next unknown error overwrites the text, so
    // it has to be used before then.
    static char unknown[100];
    snprintf(unknown, sizeof unknown, "unknown error %d", int(error));
    return unknown;
}

void gl_error_fatal_check(const char *label)
{
    // Only one error: the rest stay pending for whoever looks next.
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    report("%s error: %s\n", label, gl_error_name(error));
    exit(1);
}

static const char gl_es_prefix[] = "OpenGL ES";
static const char sl_es_prefix[] = "OpenGL ES GLSL ES";
// sizeof counts the closing NUL, which must not take part in the prefix comparison or be skipped
// over in the version text.
enum { GL_ES_PREFIX_LEN = sizeof gl_es_prefix - 1, SL_ES_PREFIX_LEN = sizeof sl_es_prefix - 1 };
static_assert(GL_ES_PREFIX_LEN == 9 && SL_ES_PREFIX_LEN == 17);

// Returns 1 only when both versions were read. The outputs start at -1, but a failure can leave
// some of them filled: if only the shading-language numbers are unreadable, gl_major and gl_minor
// are already set.
int gl_version_parse(const char *gl_version, const char *sl_version, int *gl_major,
                     int *gl_minor, int *sl_major, int *sl_minor, int *is_es)
{
    *gl_major = *gl_minor = *sl_major = *sl_minor = -1;
    *is_es = 0;
    if (!gl_version || !sl_version)
        return 0;

    const char *gl_numbers = gl_version;
    const char *sl_numbers = sl_version;
    if (!strncmp(gl_version, gl_es_prefix, GL_ES_PREFIX_LEN)) {
        // An ES version string must come with an ES shading-language string; a mixed pair is
        // refused with is_es still 0.
        if (strncmp(sl_version, sl_es_prefix, SL_ES_PREFIX_LEN))
            return 0;
        *is_es = 1;
        gl_numbers += GL_ES_PREFIX_LEN;
        sl_numbers += SL_ES_PREFIX_LEN;
    }
    // %d skips the blank left after the prefix, and text after the numbers is ignored: "OpenGL ES
    // 3.2 Mesa" gives 3 and 2.
    if (sscanf(gl_numbers, "%d.%d", gl_major, gl_minor) != 2)
        return 0;
    // The minor number is read as a whole integer, so "1.30" gives 1 and 30, not 1 and 3.
    return sscanf(sl_numbers, "%d.%d", sl_major, sl_minor) == 2;
}

int gl_version_query(int *gl_major, int *gl_minor, int *sl_major, int *sl_minor, int *is_es)
{
    return gl_version_parse(reinterpret_cast<const char *>(glGetString(GL_VERSION)),
                            reinterpret_cast<const char *>(glGetString(GL_SHADING_LANGUAGE_VERSION)),
                            gl_major, gl_minor, sl_major, sl_minor, is_es);
}

static const char version_120[] = "#version 120\n";
static const char version_130[] = "#version 130\n";
static const char version_150[] = "#version 150\n";
static const char version_300_es[] = "#version 300 es\n";

// The profile decides only for 3.2 and later; the mask is read from the
// current context when none is given, and only then.
static const char *version_line_choose(const char *gl_version, const char *sl_version,
                                       const int *profile_mask)
{
    int gl_major, gl_minor, sl_major, sl_minor, is_es;
    if (!gl_version_parse(gl_version, sl_version, &gl_major, &gl_minor, &sl_major, &sl_minor,
                          &is_es))
        return nullptr;

    int profile_test = 0;
    if (is_es) {
        // Every ES 3 minor version takes this line, with no look at the profile.
        if (gl_major == 3)
            return version_300_es;
        if (gl_major == 2 && gl_minor == 1)
            return version_120;
        profile_test = gl_major > 3;
    } else {
        if (gl_major == 2 && gl_minor == 1)
            return version_120;
        if (gl_major == 3 && (gl_minor == 0 || gl_minor == 1))
            return version_130;
        profile_test = gl_major > 3 || (gl_major == 3 && gl_minor >= 2);
    }

    if (profile_test) {
        // Stays 0 if the query fails, which then selects version_130 below.
        GLint mask = 0;
        if (profile_mask)
            mask = *profile_mask;
        else
            glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        // A 4.6 context with the core bit set gets version_150; without that bit it gets
        // version_130.
        return mask & GL_CONTEXT_CORE_PROFILE_BIT ? version_150 : version_130;
    }

    // Reached by versions that parsed but match no case, such as desktop 2.0. Strings that did not
    // parse return null earlier, without a message.
    report("Unsupported OpenGL version: GL=%d.%d, GLSL=%d.%d GLES3=%d\n", gl_major, gl_minor,
           sl_major, sl_minor, is_es ? 1 : 0);
    return nullptr;
}

const char *glsl_version_line_from(const char *gl_version, const char *sl_version,
                                   int profile_mask)
{
    // The address of the parameter is never null, so even a mask of 0 is taken as given and the
    // context is not asked.
    return version_line_choose(gl_version, sl_version, &profile_mask);
}

const char *glsl_version_line(void)
{
    return version_line_choose(reinterpret_cast<const char *>(glGetString(GL_VERSION)),
                               reinterpret_cast<const char *>(glGetString(GL_SHADING_LANGUAGE_VERSION)),
                               nullptr);
}

// The log with its own newline, or nothing when there is none.
static void info_log_print(GLint length, GLuint object,
                           void (*fetch)(GLuint, GLsizei, GLsizei *, GLchar *))
{
    if (length <= 0)
        return;
    char *log = static_cast<char *>(malloc(size_t(length)));
    if (!log)
        return;
    // Keeps the buffer a valid empty string should the fetch write nothing.
    log[0] = '\0';
    fetch(object, length, nullptr, log);
    log[length - 1] = '\0';
    // The log goes through "%s" because a percent sign in it would otherwise be read as a format.
    report("%s", log);
    free(log);
}

void shader_log_print(GLuint shader)
{
    // Stays 0 if the query fails, and the helper then prints nothing.
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    info_log_print(length, shader, glGetShaderInfoLog);
}

void program_log_print(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    info_log_print(length, program, glGetProgramInfoLog);
}
