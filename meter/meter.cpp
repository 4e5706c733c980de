// The frame-rate meter. Each window with "doFPS" on carries one FpsState:
// the harness adds its sleep slices, and after every frame the meter counts
// the frame and, at most once a second, rewrites its text of frames per
// second, load, polygons and depth. Start reading at meter_compute_text_at,
// which holds all the arithmetic and takes the clock as a value; the rest is
// the thin GL glue around it. The X side, a meter drawn with Xft on the
// window itself, is x11/meter_x11.cpp.
#include "meter/meter.h"

#include <sys/time.h>

#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "adapter/zorlmode.h"
#include "common/harness.h"
#include "common/report.h"
#include "common/settings.h"
#include "gl/glx_entry.h"
#include "text/font.h"
#include "text/texfont.h"

// A sibling demo of the family that imitates a frozen fault screen; a meter
// in its corner would give the illusion away.
const char meter_excluded_program[] = "vellumbra-faultscreen";

static const char meter_initial_text[] = "FPS: ... ";

int meter_program_excluded(const char *name)
{
    return name && strcasecmp(name, meter_excluded_program) == 0;
}

// Appends to buf at *used, never past size; *used stops at size - 1 so that
// later appends after a truncation are harmless.
static void meter_append(char *buf, size_t size, size_t *used, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

static void meter_append(char *buf, size_t size, size_t *used, const char *format, ...)
{
    if (*used >= size - 1)
        return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf + *used, size - *used, format, args);
    va_end(args);
    if (n < 0)
        return;
    *used += (size_t)n;
    if (*used > size - 1)
        *used = size - 1;
}

// Digits grouped in thousands, each form ending in one blank.
static void meter_append_grouped(char *buf, size_t size, size_t *used, unsigned long n)
{
    if (n > 999999999UL)
        meter_append(buf, size, used, "%lu,%03lu,%03lu,%03lu%s ", n / 1000000000UL,
                     (n / 1000000UL) % 1000, (n / 1000) % 1000, n % 1000, "");
    else if (n > 999999UL)
        meter_append(buf, size, used, "%lu,%03lu,%03lu%s ", n / 1000000UL, (n / 1000) % 1000,
                     n % 1000, "");
    else if (n >= 1000)
        meter_append(buf, size, used, "%lu,%03lu%s ", n / 1000, n % 1000, "");
    else
        meter_append(buf, size, used, "%lu%s ", n, "");
}

void meter_format_text(char *buf, size_t size, double fps, double load, unsigned polygons,
                       double depth)
{
    if (!buf || size == 0)
        return;
    buf[0] = 0;
    size_t used = 0;

    if (polygons) {
        meter_append(buf, size, &used, "FPS:   %.1f \nLoad:  %.1f%% ", fps, load);
        meter_append(buf, size, &used, "\nPolys: ");
        // Polygons have no billions group: the millions group takes the rest.
        unsigned long p = polygons;
        if (p > 999999UL)
            meter_append(buf, size, &used, "%lu,%03lu,%03lu%s ", p / 1000000UL, (p / 1000) % 1000,
                         p % 1000, "");
        else if (p >= 1000)
            meter_append(buf, size, &used, "%lu,%03lu%s ", p / 1000, p % 1000, "");
        else
            meter_append(buf, size, &used, "%lu%s ", p, "");
    } else {
        meter_append(buf, size, &used, "FPS:  %.1f \nLoad: %.1f%% ", fps, load);
    }

    if (depth >= 0) {   // false for NaN too
        meter_append(buf, size, &used, "\nDepth: ");
        // NOTE: converting a double beyond the range of unsigned long is
        // undefined; such a depth reads as the largest figure instead.
        unsigned long d = depth >= (double)ULONG_MAX ? ULONG_MAX : (unsigned long)depth;
        if (d >= 1000) {
            meter_append_grouped(buf, size, &used, d);
        } else {
            meter_append(buf, size, &used, "%.1f", depth);
            if (used >= 2 && buf[used - 2] == '.' && buf[used - 1] == '0') {
                used -= 2;
                buf[used] = 0;
            }
        }
    }
}

void meter_compute_text_at(FpsState *meter, unsigned polygons, double depth, FpsTime now)
{
    if (!meter)
        return;

    int n = meter->frame_count++;
    if (n >= meter->frames_per_check) {
        meter->now = now;
        if (meter->period_start.seconds == 0)
            meter->period_start = meter->now;
    }

    // Between two reads now keeps its last value, so a period ends only when
    // a read finds a new second.
    if (meter->now.seconds == meter->period_start.seconds)
        return;

    double elapsed = ((double)meter->now.seconds + (double)meter->now.microseconds * 1e-6) -
                     ((double)meter->period_start.seconds +
                      (double)meter->period_start.microseconds * 1e-6);

    if (!(elapsed > 0)) {
        // The wall clock was set back: the period measured nothing sensible.
        // Begin a new one from here and keep the text as it was.
        meter->period_start = meter->now;
        meter->frame_count = 0;
        meter->slept_usecs = 0;
        meter->frames_per_check = 0;
        return;
    }

    double fps = meter->frame_count / elapsed;
    double idle = meter->slept_usecs * 1e-6 / elapsed;

    meter->period_start = meter->now;
    meter->frame_count = 0;
    meter->slept_usecs = 0;
    meter->frames_per_check = fps >= (double)INT_MAX ? INT_MAX : (int)fps;

    double load = (1.0 - idle) * 100.0;
    if (load < 0)
        load = 0;

    meter_format_text(meter->text, sizeof(meter->text), fps, load, polygons, depth);
}

void meter_compute_text(FpsState *meter, unsigned polygons, double depth)
{
    if (!meter)
        return;
    // The clock is read only when a check is due; the counting logic ignores
    // the value otherwise.
    FpsTime now = meter->now;
    if (meter->frame_count >= meter->frames_per_check) {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        now.seconds = tv.tv_sec;
        now.microseconds = tv.tv_usec;
    }
    meter_compute_text_at(meter, polygons, depth, now);
}

FpsState *meter_new(Display *dpy, Window window)
{
    if (!resource_bool(dpy, "doFPS", "DoFPS"))
        return nullptr;
    return meter_new_shown(dpy, window);
}

FpsState *meter_new_shown(Display *dpy, Window window)
{
    if (meter_program_excluded(program_name))
        return nullptr;
    FpsState *meter = (FpsState *)calloc(1, sizeof(*meter));
    if (!meter) {
        report("out of memory for the frame-rate meter\n");
        return nullptr;
    }
    meter->display = dpy;
    meter->window = window;
    meter->solid_background = resource_bool(dpy, "fpsSolid", "FPSSolid");
    meter->x = 10;
    meter->y = resource_bool(dpy, "fpsTop", "FPSTop") ? -10 : 10;
    snprintf(meter->text, sizeof(meter->text), "%s", meter_initial_text);
    return meter;
}

static FpsState *meter_without_x(FpsState *meter)
{
    if (meter)
        meter->without_x = 1;
    return meter;
}

FpsState *meter_create_without_x(Window window)
{
    return meter_without_x(meter_new(nullptr, window));
}

FpsState *meter_create_without_x_shown(Window window)
{
    return meter_without_x(meter_new_shown(nullptr, window));
}

void meter_gl_callback(Display *dpy, Window window, FpsState *meter, void *state)
{
    (void)dpy;
    (void)window;
    ModeContext *ctx = (ModeContext *)state;
    if (!meter || !ctx)
        return;

    if (!ctx->fps_state) {
        ctx->fps_state = meter;
        // NOTE: a meter handed to a second context keeps its one attachment
        // rather than leaking the first font.
        if (!meter->gl_text) {
            FpsGlText *gl_text = (FpsGlText *)calloc(1, sizeof(*gl_text));
            if (gl_text) {
                gl_text->top = resource_bool(meter->display, "fpsTop", "FPSTop");
                // A specification that gave no X-side font gives no texture
                // font either, and has been reported once already; without
                // an X side the texture font is the first try.
                if (meter->font || meter->without_x) {
                    gl_text->texture_font = texfont_load_for(meter->display, "fpsFont",
                                                             ctx->window_attributes.height);
                    if (!gl_text->texture_font)
                        texfont_report_missing(meter->display, "fpsFont");
                }
                gl_text->gl_context = ctx->gl_context;
                meter->gl_text = gl_text;
            } else {
                report("out of memory for the frame-rate text\n");
            }
        }
    }
    // The text's size follows the picture's height.
    FpsGlText *gl_text = meter->gl_text;
    if (gl_text && gl_text->texture_font &&
        !overlay_same_scale(gl_text->texture_font->picture_height, ctx->window_attributes.height)) {
        // Its textures live in this window's context; with -pair the other
        // window's may be current.
        if (ctx->gl_context)
            glXMakeCurrent(ctx->display, ctx->window, ctx->gl_context);
        texfont_free(gl_text->texture_font);
        gl_text->texture_font =
            texfont_load_for(meter->display, "fpsFont", ctx->window_attributes.height);
    }

    meter_compute_text(meter, ctx->polygon_count, ctx->depth);
}

int meter_first_baseline(const FpsState *meter, int line_height, int lines, int window_height)
{
    int above = line_height * (lines - 1);
    int start = meter->y < 0 ? above - meter->y : window_height - meter->y;
    return start - (above + (meter->font ? meter->font->descent : 0));
}

void meter_restart(FpsState *meter)
{
    if (!meter)
        return;
    meter->period_start = FpsTime{};
    meter->now = FpsTime{};
    meter->frame_count = 0;
    meter->frames_per_check = 0;
    meter->slept_usecs = 0;
}

void meter_slept(FpsState *meter, unsigned int usecs)
{
    meter->slept_usecs += usecs;
}

void meter_release(FpsState *meter)
{
    if (!meter)
        return;
    if (meter->gl_text) {
        // With two windows the other one's context may be current: the
        // textures must go from their own.
        if (meter->gl_text->texture_font && meter->gl_text->gl_context)
            glXMakeCurrent(meter->display, meter->window, meter->gl_text->gl_context);
        if (meter->gl_text->texture_font)
            texfont_free(meter->gl_text->texture_font);
        free(meter->gl_text);
        meter->gl_text = nullptr;
    }
    if (meter->platform_release)
        meter->platform_release(meter);
    free(meter);
}
