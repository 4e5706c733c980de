// GL error checks, version queries and shader information logs.
#pragma once

#include <GL/gl.h>

const char *gl_error_name(GLenum error);
// Ends the program with status 1 when a GL error is pending.
void gl_error_fatal_check(const char *label);
int gl_version_query(int *gl_major, int *gl_minor, int *sl_major, int *sl_minor, int *is_es);
// Null when the versions cannot be read or are unsupported.
const char *glsl_version_line(void);
void shader_log_print(GLuint shader);
void program_log_print(GLuint program);

// The same readings from plain texts: GL_VERSION, GL_SHADING_LANGUAGE_VERSION
// (either may be null) and the GL_CONTEXT_PROFILE_MASK value.
int gl_version_parse(const char *gl_version, const char *sl_version, int *gl_major,
                     int *gl_minor, int *sl_major, int *sl_minor, int *is_es);
const char *glsl_version_line_from(const char *gl_version, const char *sl_version,
                                   int profile_mask);
