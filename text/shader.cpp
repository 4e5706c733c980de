/*
 * Builds the GLSL program that draws texture fonts and records the outcome in the TexFont.
 * texfont_shaders_build hands the two bodies below to texfont_shaders_build_from, which checks the
 * versions, compiles, links, looks up the locations and then creates the buffers and perhaps a
 * vertex array. Every way out sets shaders_tried, so that callers testing it build only once,
 * while shaders_on is set only when the program links and all its locations are found. A GL
 * context must be current.
 */
#define GL_GLEXT_PROTOTYPES
#include "text/shader.h"

#include <GL/glext.h>

#include "common/report.h"
#include "gl/gl_check.h"
#include "text/texfont.h"

// One body serves old and new GLSL: __VERSION__ selects attribute and varying up to 1.20, in and
// out above. Positions arrive in pixels, and ProjMat alone takes them to clip space. The names
// must match the lookups in texfont_shaders_build_from.
const char texfont_vertex_shader_body[] =
    "#ifdef GL_ES\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "#endif\n"
    "\n"
    "#if __VERSION__ <= 120\n"
    "attribute vec2 VertexCoord;\n"
    "attribute vec2 VertexTex;\n"
    "varying vec2 TexCoord;\n"
    "varying vec4 Color;\n"
    "#else\n"
    "in vec2 VertexCoord;\n"
    "in vec2 VertexTex;\n"
    "out vec2 TexCoord;\n"
    "out vec4 Color;\n"
    "#endif\n"
    "uniform mat4 ProjMat;\n"
    "uniform vec4 FontColor;\n"
    "\n"
    "void main(void)\n"
    "{\n"
    "    gl_Position = ProjMat * vec4(VertexCoord, 0.0, 1.0);\n"
    "    TexCoord = VertexTex;\n"
    "    Color = FontColor;\n"
    "}\n";

const char texfont_fragment_shader_body[] =
    "#ifdef GL_ES\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "#endif\n"
    "\n"
    "#if __VERSION__ <= 120\n"
    "varying vec4 Color;\n"
    "varying vec2 TexCoord;\n"
    "#else\n"
    "in vec4 Color;\n"
    "in vec2 TexCoord;\n"
    "out vec4 FragColor;\n"
    "#endif\n"
    "uniform sampler2D TexSampler;\n"
    "\n"
    "void main(void)\n"
    "{\n"
    "    const float MinAlpha = 0.01;\n"
    "    const float LODBias = 0.25;\n"
    "    if (Color.a <= MinAlpha)\n"
    "        discard;\n"
    "#if __VERSION__ <= 120\n"
    "    gl_FragColor = Color * texture2D(TexSampler, TexCoord.st, LODBias).rrrr;\n"
    "#elif defined(GL_ES)\n"
    "    FragColor = Color * texture(TexSampler, TexCoord.st, LODBias).rrrg;\n"
    "#else\n"
    "    FragColor = Color * texture(TexSampler, TexCoord.st, LODBias).rrrr;\n"
    "#endif\n"
    "}\n";

int texfont_vertex_array_wanted(int query_ok, int gl_major, int gl_minor, GLint profile_mask)
{
    // Version 3.1 gives 0 whatever the mask, and 3.2 or 4.0 give 1 only with the core bit set. The
    // numbers are not looked at when the query failed.
    if (!query_ok || gl_major < 3 || (gl_major == 3 && gl_minor < 2))
        return 0;
    return (profile_mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

static void build_failed(TexFont *tf, const char *reason)
{
    // Marking the attempt as done keeps the next print from compiling and reporting again.
    report("GLSL: %s\n", reason);
    tf->shaders_tried = 1;
}

// Compiles the shader; a failure prints its log first.
static int shader_compiles(GLuint shader)
{
    // Starts as a failure, so a status query that writes nothing does not pass for success.
    GLint status = GL_FALSE;
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status)
        shader_log_print(shader);
    return status != GL_FALSE;
}

void texfont_shaders_build_from(TexFont *tf, const char *vertex_body, const char *fragment_body)
{
    // Cleared first, so that each early return leaves the font on the fixed-function path.
    tf->shaders_on = 0;
    tf->use_vertex_array = 0;
    tf->vertex_array = 0;

    int gl_major, gl_minor, sl_major, sl_minor, is_es;
    // Without usable versions the build ends quietly: only the flag is set and nothing is
    // reported.
    if (!gl_version_query(&gl_major, &gl_minor, &sl_major, &sl_minor, &is_es)) {
        tf->shaders_tried = 1;
        return;
    }
    const char *version_line = glsl_version_line();
    if (!version_line) {
        tf->shaders_tried = 1;
        return;
    }

    GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    if (!vertex) {
        tf->shaders_tried = 1;
        return;
    }
    GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    if (!fragment) {
        glDeleteShader(vertex);
        build_failed(tf, "unable to create fragment shader");
        return;
    }
    // GL joins the two strings in order, which puts the version line ahead of the body as GLSL
    // demands. The null length array means that both end in a zero byte.
    const char *vertex_sources[2] = {version_line, vertex_body};
    const char *fragment_sources[2] = {version_line, fragment_body};
    glShaderSource(vertex, 2, vertex_sources, nullptr);
    glShaderSource(fragment, 2, fragment_sources, nullptr);

    // The fragment shader is compiled only when the vertex shader succeeded, so one failure is
    // reported at most.
    const char *compile_failure = nullptr;
    if (!shader_compiles(vertex))
        compile_failure = "vertex shader compilation failed";
    else if (!shader_compiles(fragment))
        compile_failure = "fragment shader compilation failed";
    if (compile_failure) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        build_failed(tf, compile_failure);
        return;
    }

    tf->program = glCreateProgram();
    if (!tf->program) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        build_failed(tf, "shader creation failed");
        return;
    }
    glAttachShader(tf->program, vertex);
    glAttachShader(tf->program, fragment);
    glLinkProgram(tf->program);
    GLint status = GL_FALSE;
    glGetProgramiv(tf->program, GL_LINK_STATUS, &status);
    // The log belongs to the program, so it is printed before the deletion. Setting program to 0
    // keeps texfont_free from deleting the name again.
    if (!status) {
        program_log_print(tf->program);
        glDeleteProgram(tf->program);
        tf->program = 0;
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        build_failed(tf, "shader attachment failed");
        return;
    }
    // The program keeps them until it is deleted itself.
    glDeleteShader(vertex);
    glDeleteShader(fragment);

    tf->vertex_coord_location = glGetAttribLocation(tf->program, "VertexCoord");
    tf->vertex_tex_location = glGetAttribLocation(tf->program, "VertexTex");
    tf->proj_mat_location = glGetUniformLocation(tf->program, "ProjMat");
    tf->font_color_location = glGetUniformLocation(tf->program, "FontColor");
    tf->tex_sampler_location = glGetUniformLocation(tf->program, "TexSampler");
    // GL gives -1 for a name that is not active, for instance one a body declares but never uses.
    // A single missing name drops the whole program, since the drawing code relies on all five.
    if (tf->vertex_coord_location == -1 || tf->vertex_tex_location == -1 ||
        tf->proj_mat_location == -1 || tf->font_color_location == -1 ||
        tf->tex_sampler_location == -1) {
        glDeleteProgram(tf->program);
        tf->program = 0;
    } else {
        tf->shaders_on = 1;
    }

    tf->shaders_tried = 1;
    // Only names are created here; draw_quad_shader fills the buffers at each draw, and
    // texfont_free deletes them.
    glGenBuffers(1, &tf->vertex_buffer);
    glGenBuffers(1, &tf->texcoord_buffer);
    glGenBuffers(1, &tf->index_buffer);

    // The mask stays 0 below 3.2, where asking for it would raise a GL error.
    GLint profile_mask = 0;
    int ok = gl_version_query(&gl_major, &gl_minor, &sl_major, &sl_minor, &is_es);
    if (ok && (gl_major > 3 || (gl_major == 3 && gl_minor >= 2)))
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile_mask);
    if (texfont_vertex_array_wanted(ok, gl_major, gl_minor, profile_mask)) {
        tf->use_vertex_array = 1;
        glGenVertexArrays(1, &tf->vertex_array);
    }
}

void texfont_shaders_build(TexFont *tf)
{
    texfont_shaders_build_from(tf, texfont_vertex_shader_body, texfont_fragment_shader_body);
}
