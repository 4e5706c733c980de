// The one picture a snapshot draws, shared by its run and its platform
// table.
#pragma once

#include <EGL/egl.h>
#include <X11/Xresource.h>

struct SnapshotPicture {
    int width, height;           // from -geometry
    EGLDisplay egl_display;
    EGLConfig egl_config;
    int prefers_glsl;
    XrmDatabase database;        // the settings start-up built
    int frames_shown;            // frames the mode has presented
    int too_large;               // the GL cannot draw the size asked for
};

extern SnapshotPicture snapshot_picture;

// The id the mode knows the picture's "window" by.
enum { SNAPSHOT_WINDOW = 1 };
