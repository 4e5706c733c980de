// Placeholder definitions until the EGL context and GL diagnostics land.
#include <cstdlib>
#include "visuals/egl_context.h"
#include "visuals/gl_check.h"
// Defines the current-context pointer, null at start, and gives the functions declared in the EGL,
// GLX-entry and GL-check headers bodies that satisfy the linker. Each body only calls abort, so a
// call ends the process at once and returns no value.
GlContext *current_gl_context;
const char *timestamped_prefix(void) { abort(); }
EGLDisplay egl_display_for_screen(Screen *) { abort(); }
void egl_config_choose(Screen *, EGLDisplay, long, EGLConfig *) { abort(); }
Visual *gl_visual_pick(Screen *) { abort(); }
GlContext **gl_context_attach(ModeContext *) { abort(); }
extern "C" Bool glXMakeCurrent(Display *, XID, GlContext *) { abort(); }
extern "C" void glXSwapBuffers(Display *, XID) { abort(); }
const char *gl_error_name(GLenum) { abort(); }
void gl_error_fatal_check(const char *) { abort(); }
int gl_version_query(int *, int *, int *, int *, int *) { abort(); }
const char *glsl_version_line(void) { abort(); }
void shader_log_print(GLuint) { abort(); }
void program_log_print(GLuint) { abort(); }
