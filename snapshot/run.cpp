// The snapshot run: start-up without X (the same settings, resources and
// configuration file as the other platforms), the file opened at once, EGL
// on Mesa's surfaceless platform, then the mode's frames through the
// harness table up to the moment asked for, drawn back to back without
// the delay between them, and the last one read back and written as a PNG.
#include "snapshot/snapshot.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/random.h"
#include "common/command_line.h"
#include "common/harness.h"
#include "common/platform.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/settings_without_x.h"
#include "common/frame_loop.h"
#include "common/startup.h"
#include "gl/egl_context.h"
#include "meter/meter.h"
#include "snapshot/moment.h"
#include "snapshot/picture.h"
#include "snapshot/png_file.h"
#include "text/ftfont.h"

static Display *settings_start(void *, XrmOptionDescRec *options, int, char **defaults,
                               int *argc, char **argv)
{
    snapshot_picture.database =
        settings_without_x_start(options, defaults, argc, argv, COMMAND_LINE_SNAPSHOT);
    ft_rasteriser_settings.dpi = ft_font_database_dpi(snapshot_picture.database);
    return nullptr;
}

// The frame the settings ask for, or 0 after saying why there is none.
static int moment_read(void)
{
    char *frame = resource_string(nullptr, "snapshotFrame", "SnapshotFrame");
    char *at = resource_string(nullptr, "snapshotAt", "SnapshotAt");
    // The delay only counts for a time: read otherwise, a bad one would be
    // reported twice, here and by the mode.
    int delay = at && at[strspn(at, " \t")] ? resource_int(nullptr, "delay", "Usecs") : 0;
    std::string error;
    int frames = snapshot_moment_frames(frame, at, delay, &error);
    if (frames <= 0)
        report("%s\n", error.c_str());
    free(frame);
    free(at);
    return frames;
}

// One configuration of a list that gives pbuffers, with 8 bits a channel
// where there is one: the picture is written with 8.
static EGLConfig config_of(EGLDisplay display, EGLint *attribs)
{
    for (EGLint *a = attribs; *a != EGL_NONE; a += 2)
        if (a[0] == EGL_SURFACE_TYPE)
            a[1] = EGL_PBUFFER_BIT;
    enum { MOST = 64 };
    EGLConfig configs[MOST];
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, MOST, &count) || count < 1)
        return nullptr;
    for (EGLint i = 0; i < count; i++) {
        EGLint red = 0, green = 0, blue = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        if (red == 8 && green == 8 && blue == 8)
            return configs[i];
    }
    return configs[0];
}

static int client_extension(const char *name)
{
    const char *all = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!all)
        return 0;
    size_t length = strlen(name);
    for (const char *p = all; (p = strstr(p, name)); p += length)
        if ((p == all || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return 1;
    return 0;
}

// EGL without a display: Mesa's surfaceless platform, drawing with its
// software rasteriser where there is no GPU.
static int egl_start(void)
{
    if (!client_extension("EGL_MESA_platform_surfaceless")) {
        report("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless) for a "
               "snapshot; Mesa's EGL (libegl-mesa0) provides it\n");
        return 0;
    }
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        report("can't initialise EGL's surfaceless platform for a snapshot; Mesa's "
               "drivers (libgl1-mesa-dri) provide it\n");
        return 0;
    }
    snapshot_picture.egl_display = display;
    int multi_sample = resource_bool(nullptr, "multiSample", "MultiSample");
    int force_single = resource_bool(nullptr, "forceSingleSample", "ForceSingleSample");
    int prefers_glsl = resource_bool(nullptr, "prefersGLSL", "PrefersGLSL");
    snapshot_picture.prefers_glsl = prefers_glsl;
    int first = egl_config_first_list(multi_sample, force_single);
    for (int pass = 0; pass < egl_config_pass_count(prefers_glsl); pass++)
        for (int i = first; i < EGL_CONFIG_LIST_COUNT; i++) {
            EGLint attribs[EGL_CONFIG_ATTRIB_MAX];
            // -1: no native visual asked for; there is none.
            egl_config_attribs(i, pass, prefers_glsl, -1, attribs);
            if (EGLConfig config = config_of(display, attribs)) {
                snapshot_picture.egl_config = config;
                return 1;
            }
        }
    report("no matching EGL config for a snapshot\n");
    return 0;
}

// The frame in the current context's buffer, as RGB rows top down.
static std::vector<unsigned char> picture_read(int width, int height)
{
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    std::vector<unsigned char> row(size_t(width) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // The GL's rows go bottom up.
    for (int y = 0; y < height / 2; y++) {
        unsigned char *top = rgb.data() + size_t(y) * row.size();
        unsigned char *bottom = rgb.data() + size_t(height - 1 - y) * row.size();
        memcpy(row.data(), top, row.size());
        memcpy(top, bottom, row.size());
        memcpy(bottom, row.data(), row.size());
    }
    return rgb;
}

enum { SNAPSHOT_FRAMES_SAT_OUT_MAX = 100 };

// Draws the frames; the status to end with, and the picture in *rgb on 0.
static int frames_draw(int frames, std::vector<unsigned char> *rgb)
{
    void *state = harness_table.start_window(nullptr, SNAPSHOT_WINDOW, harness_table.setup_data);
    if (!state)
        abort();
    FpsState *meter = meter_create_without_x(SNAPSHOT_WINDOW);
    int status = 0;
    // A frame the mode sits out (while it starts) does not count; one that
    // never presents anything is a fault, not a reason to spin.
    int drawn = 0;
    for (int tries = 0; drawn < frames; tries++) {
        if (frame_end_taken(&status))
            break;
        if (tries - drawn > SNAPSHOT_FRAMES_SAT_OUT_MAX) {
            report("the mode drew no frame for the snapshot\n");
            status = 1;
            break;
        }
        int shown = snapshot_picture.frames_shown;
        harness_table.draw_frame(nullptr, SNAPSHOT_WINDOW, state);
        if (snapshot_picture.too_large) {
            status = 1;
            break;
        }
        if (snapshot_picture.frames_shown != shown && ++drawn == frames)
            *rgb = picture_read(snapshot_picture.width, snapshot_picture.height);
        if (meter && harness_table.meter_draw)
            harness_table.meter_draw(nullptr, SNAPSHOT_WINDOW, meter, state);
    }
    // Before the context goes: the meter frees its textures there.
    if (meter && harness_table.meter_free)
        harness_table.meter_free(meter);
    harness_table.free_window(nullptr, SNAPSHOT_WINDOW, state);
    return status;
}

int snapshot_main(int argc, char **argv)
{
    platform_install(&snapshot_platform);
    const StartupSteps steps = {nullptr, settings_start, nullptr};
    startup_run(&argc, argv, &steps);

    char *path = resource_string(nullptr, "snapshot", "Snapshot");
    std::string file_name = path ? path : "";
    free(path);
    char *geometry = resource_string(nullptr, "geometry", "Geometry");
    settings_geometry_size(geometry, &snapshot_picture.width, &snapshot_picture.height);
    free(geometry);
    if (file_name.empty()) {
        report("-snapshot needs a file name\n");
        return 1;
    }
    int frames = moment_read();
    if (frames <= 0)
        return 1;

    // Before anything is drawn: a path that can't be written costs nothing.
    PngFile file;
    std::string error;
    if (!png_file_open(&file, file_name.c_str(), &error)) {
        report("can't write the snapshot to %s: %s\n", quote_text(file_name).c_str(), error.c_str());
        return 1;
    }
    if (!egl_start()) {
        png_file_abandon(&file);
        return 1;
    }
    random_seed();
    std::vector<unsigned char> rgb;
    int status = frames_draw(frames, &rgb);
    std::vector<unsigned char> png;
    if (status == 0 && !png_encode_rgb(rgb.data(), snapshot_picture.width,
                                       snapshot_picture.height, &png, &error)) {
        report("can't make the snapshot's PNG: %s\n", error.c_str());
        status = 1;
    }
    if (status != 0) {
        png_file_abandon(&file);
    } else if (!png_file_finish(&file, png, &error)) {
        report("can't write the snapshot to %s: %s\n", quote_text(file_name).c_str(), error.c_str());
        status = 1;
    }
    // NOTE: the EGL display lives until the process ends, as on the other
    // platforms: the GL's exit handlers still use it.
    eglMakeCurrent(snapshot_picture.egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return status;
}
