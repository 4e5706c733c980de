// The EGL-backed GL context of each mode window.
#pragma once

#include <EGL/egl.h>

#include "visuals/glx_entry.h"

struct GlContext {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
    EGLConfig config;
};

extern GlContext *current_gl_context;

// Program name (at most 40 characters), ": " and the local time HH:MM:SS.
const char *timestamped_prefix(void);
EGLDisplay egl_display_for_screen(Screen *screen);
void egl_config_choose(Screen *screen, EGLDisplay display, long visual_id, EGLConfig *config);
// The harness table's visual_hook.
Visual *gl_visual_pick(Screen *screen);
