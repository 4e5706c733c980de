// The mode adapter. A mode describes itself with one static ModeTable (class,
// default resource lines, option rows, typed variables, hooks);
// zorlmode_setup turns that into the harness table, and the five zorlmode_
// dispatch functions turn the harness's windows into the mode's screens.
//
// Start reading at zorlmode_setup, then zorlmode_init and zorlmode_draw.
// A window's colour set is made with the window by its platform's
// window_start (on X11 in x11/colors.cpp); the random numbers are in
// adapter/random.cpp.
#include "adapter/zorlmode.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "adapter/random.h"
#include "common/config_check.h"
#include "common/harness.h"
#include "common/keys.h"
#include "common/platform.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"
#include "gl/gl_enable.h"
#include "gl/glx_entry.h"

// ---------------------------------------------------------------------------
// Set-up: option rows and default lines from the mode's description.

// Settings the harness knows by name; a mode that mentions one in its
// defaults gets its command-line option for free.
static const char *const zorlmode_generic_options[] = {
    "-count", "-cycles", "-delay", "-ncolors", "-size", "-font", "-wireframe", "-use3d", "-useSHM",
};
enum { ZORLMODE_GENERIC_COUNT = 9 };
static_assert(sizeof zorlmode_generic_options / sizeof zorlmode_generic_options[0] ==
              ZORLMODE_GENERIC_COUNT);

// Generic settings that are flags get an on and an off form instead of an argument.
struct ZorlmodeFlagOption {
    const char *generic;
    const char *on;
    const char *off;
};
static const ZorlmodeFlagOption zorlmode_flag_options[] = {
    {"-wireframe", "-wireframe", "-no-wireframe"},
    {"-use3d", "-3d", "-no-3d"},
    {"-useSHM", "-shm", "-no-shm"},
};

enum {
    ZORLMODE_MAX_CLASS = 31,           // keeps the colour lines within their buffers
    ZORLMODE_COLOR_LINE_SIZE = 50,
    ZORLMODE_MAX_DEFAULT_TEXT = 1000,
};

static char *zorlmode_strdup(const char *text)
{
    size_t size = strlen(text) + 1;
    char *copy = (char *)malloc(size);
    memcpy(copy, text, size);
    return copy;
}

// The key of a default line: up to the first ':', then after the last '.'
// and after the last '*'.
static void zorlmode_line_key(const char *line, char *key, size_t key_size)
{
    size_t length = strcspn(line, ":");
    if (length >= key_size)
        length = key_size - 1;
    memcpy(key, line, length);
    key[length] = '\0';
    const char *tail = strrchr(key, '.');
    tail = tail ? tail + 1 : key;
    const char *star = strrchr(tail, '*');
    tail = star ? star + 1 : tail;
    memmove(key, tail, strlen(tail) + 1);
}

static const char *zorlmode_name_key(const char *name)
{
    const char *tail = strrchr(name, '.');
    tail = tail ? tail + 1 : name;
    const char *star = strrchr(tail, '*');
    return star ? star + 1 : tail;
}

static XrmOptionDescRec *zorlmode_build_options(const ModeTable *mode)
{
    const OptionSpec *spec = mode->option_spec;
    int mode_rows = spec ? spec->option_count : 0;
    // Each generic name adds at most two rows; one more for the end row.
    XrmOptionDescRec *rows =
        (XrmOptionDescRec *)calloc((size_t)mode_rows + 2 * ZORLMODE_GENERIC_COUNT + 1,
                                   sizeof(XrmOptionDescRec));
    int n = 0;

    for (int i = 0; i < mode_rows; i++) {
        const XrmOptionDescRec *from = &spec->option_rows[i];
        const char *dot = from->specifier ? strrchr(from->specifier, '.') : nullptr;
        if (!dot)
            abort();   // a malformed description is a program defect
        XrmOptionDescRec *to = &rows[n++];
        if (from->option[0] == '-') {
            to->option = from->option;
        } else {
            size_t size = strlen(from->option) + 4;   // "-no-" replaces the first character
            char *text = (char *)malloc(size);
            snprintf(text, size, "-no-%s", from->option + 1);
            to->option = text;
        }
        to->specifier = (char *)dot;
        to->argKind = from->argKind;
        to->value = from->value;
    }

    for (int g = 0; g < ZORLMODE_GENERIC_COUNT; g++) {
        const char *name = zorlmode_generic_options[g];
        if (!strstr(mode->mode_defaults, name + 1))
            continue;
        size_t size = strlen(name) + 1;
        char *specifier = (char *)malloc(size);
        snprintf(specifier, size, ".%s", name + 1);

        const ZorlmodeFlagOption *flag = nullptr;
        for (const ZorlmodeFlagOption &f : zorlmode_flag_options)
            if (strcmp(f.generic, name) == 0)
                flag = &f;
        if (flag) {
            rows[n++] = {(char *)flag->on, specifier, XrmoptionNoArg, (XPointer) "True"};
            rows[n++] = {(char *)flag->off, specifier, XrmoptionNoArg, (XPointer) "False"};
        } else {
            rows[n++] = {(char *)name, specifier, XrmoptionSepArg, nullptr};
        }
    }
    rows[n].option = nullptr;
    return rows;
}

static const char **zorlmode_build_defaults(const ModeTable *mode)
{
    const OptionSpec *spec = mode->option_spec;
    int var_count = spec ? spec->var_count : 0;

    char *text = zorlmode_strdup(mode->mode_defaults);
    int text_lines = 0;
    for (const char *p = text; *p; p++)
        if (*p == '\n')
            text_lines++;
    text_lines++;   // a last line without its newline

    const char **lines = (const char **)calloc((size_t)2 + text_lines + var_count + 1,
                                               sizeof(const char *));
    int n = 0;

    char *background = (char *)malloc(ZORLMODE_COLOR_LINE_SIZE);
    char *foreground = (char *)malloc(ZORLMODE_COLOR_LINE_SIZE);
    snprintf(background, ZORLMODE_COLOR_LINE_SIZE, "%s.background: black", mode->mode_class);
    snprintf(foreground, ZORLMODE_COLOR_LINE_SIZE, "%s.foreground: white", mode->mode_class);
    lines[n++] = background;
    lines[n++] = foreground;

    // One copy of the whole text, cut in place; a final newline adds no empty line.
    for (char *p = text; *p;) {
        lines[n++] = p;
        char *newline = strchr(p, '\n');
        if (!newline)
            break;
        *newline = '\0';
        p = newline + 1;
    }
    if (!text[0])
        free(text);   // no line holds the copy of an empty text

    for (int v = 0; v < var_count; v++) {
        const ModeVar *var = &spec->vars[v];
        if (!var->default_text || !var->default_text[0] ||
            strlen(var->default_text) > ZORLMODE_MAX_DEFAULT_TEXT)
            abort();
        size_t size = strlen(var->resource_name) + strlen(var->default_text) + 4;
        char *line = (char *)malloc(size);
        snprintf(line, size, "*%s: %s", var->resource_name, var->default_text);

        const char *var_key = zorlmode_name_key(var->resource_name);
        for (int e = 0; e < n; e++) {
            char key[1024];
            zorlmode_line_key(lines[e], key, sizeof key);
            if (strcasecmp(key, var_key) == 0)
                report("duplicate resource \"%s\": set in both DEFAULTS and vars[]\n", key);
        }
        lines[n++] = line;
    }
    lines[n] = nullptr;
    return lines;
}

// The harness's slots are untyped; these hand the values on to the typed functions.
static void *zorlmode_start_window(Display *dpy, Window window, void *setup_data)
{
    return zorlmode_init(dpy, window, (ModeTable *)setup_data);
}

static unsigned int zorlmode_draw_frame(Display *dpy, Window window, void *state)
{
    return zorlmode_draw(dpy, window, (ModeContext *)state);
}

static void zorlmode_resize_window(Display *dpy, Window window, void *state, int width,
                                   int height)
{
    zorlmode_reshape(dpy, window, (ModeContext *)state, width, height);
}

static int zorlmode_handle_event(Display *dpy, Window window, void *state, XEvent *event)
{
    return zorlmode_event(dpy, window, (ModeContext *)state, event);
}

static void zorlmode_free_window(Display *dpy, Window window, void *state)
{
    zorlmode_free(dpy, window, (ModeContext *)state);
}

static void zorlmode_place_window(Display *dpy, Window window, void *state, int x, int y,
                                  int width, int height, int window_height)
{
    zorlmode_place(dpy, window, (ModeContext *)state, x, y, width, height, window_height);
}

static void zorlmode_present_window(Display *dpy, Window window, void *state)
{
    zorlmode_present(dpy, window, (ModeContext *)state);
}

static void zorlmode_reload_window(Display *dpy, Window window, void *state)
{
    zorlmode_reload(dpy, window, (ModeContext *)state);
}

static void zorlmode_clear_window(Display *dpy, Window window, void *state, int gaps)
{
    zorlmode_clear(dpy, window, (ModeContext *)state, gaps);
}

void zorlmode_setup(HarnessTable *table, void *setup_data)
{
    ModeTable *mode = (ModeTable *)setup_data;
    if (!table || !mode || !mode->mode_class || !mode->mode_defaults)
        abort();

    random_seed();

    table->start_window = zorlmode_start_window;
    table->draw_frame = zorlmode_draw_frame;
    table->resize_window = zorlmode_resize_window;
    table->handle_event = zorlmode_handle_event;
    table->free_window = zorlmode_free_window;
    table->place_window = zorlmode_place_window;
    table->present_window = zorlmode_present_window;
    table->clear_window = zorlmode_clear_window;
    table->reload_window = zorlmode_reload_window;
    table->meter_wanted = zorlmode_meter_wanted;

    if (strlen(mode->mode_class) > ZORLMODE_MAX_CLASS)
        abort();
    program_class = mode->mode_class;

    XrmOptionDescRec *options = zorlmode_build_options(mode);
    const char **defaults = zorlmode_build_defaults(mode);

    table->class_name = program_class;
    table->default_resources = defaults;
    table->option_table = options;

    // The configuration file's check knows the variables' kinds.
    const OptionSpec *spec = mode->option_spec;
    for (int v = 0; spec && v < spec->var_count; v++) {
        const ModeVar *var = &spec->vars[v];
        static const int kinds[] = {SETTING_TEXT, SETTING_FLOAT, SETTING_INT, SETTING_BOOL};
        if (var->type >= 0 && var->type < 4)
            config_setting_add(var->resource_name, var->resource_class, kinds[var->type]);
    }
}

// ---------------------------------------------------------------------------
// Life cycle and dispatch.

int is_advance_key(XEvent *event)
{
    char c = 0;
    KeySym keysym = 0;
    key_event_lookup(&event->xkey, &c, &keysym);
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || (keysym >= 0xFF51 && keysym <= 0xFF56);
}

int is_meter_key(XEvent *event)
{
    char c = 0;
    KeySym keysym = 0;
    key_event_lookup(&event->xkey, &c, &keysym);
    return c == 'f' || c == 'F';
}

int zorlmode_meter_wanted(void *state)
{
    const ModeContext *ctx = (const ModeContext *)state;
    return ctx && ctx->do_fps;
}

// Every context handed out is kept on a list, so that one freed twice is
// caught before its memory is touched.
struct ZorlmodeWindow {
    ModeContext ctx;   // first, so a context pointer is a window pointer
    ZorlmodeWindow *next;
};
static ZorlmodeWindow *zorlmode_windows;

static unsigned zorlmode_slot_bit(const ModeContext *ctx)
{
    return 1u << ctx->screen_number;
}

static int zorlmode_slot_initialized(const ModeContext *ctx)
{
    return (ctx->mode_table->initialized_displays & zorlmode_slot_bit(ctx)) != 0;
}

static void zorlmode_start_mode(ModeContext *ctx)
{
    ctx->mode_table->init_hook(ctx);
    ctx->mode_table->initialized_displays |= zorlmode_slot_bit(ctx);
}

// Toward zero, held within int: a setting of 1e300 or nan must not be
// converted out of range.
static int zorlmode_truncate(double value)
{
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return (int)value;
}

// The mode's variables read from the settings. At a screen's start a
// changed value starts the screens anew (restart set); a reload's read
// takes every value as read and starts nothing anew.
static void zorlmode_read_vars(ModeContext *ctx, int restart)
{
    const OptionSpec *spec = ctx->mode_table->option_spec;
    if (!spec)
        return;
    for (int v = 0; v < spec->var_count; v++) {
        const ModeVar *var = &spec->vars[v];
        int changed = 0;
        switch (var->type) {
        case VAR_STRING: {
            char **slot = (char **)var->variable;
            char *text = resource_string(ctx->display, var->resource_name, var->resource_class);
            changed = (!text != !*slot) || (text && strcmp(text, *slot) != 0);
            if (changed && restart)
                zorlmode_reset_screens(ctx);
            if (changed || !restart) {
                free(*slot);
                *slot = text;
            } else {
                free(text);
            }
            break;
        }
        case VAR_FLOAT: {
            float *slot = (float *)var->variable;
            float value =
                (float)resource_float(ctx->display, var->resource_name, var->resource_class);
            // The bounds in double: in float, old +- |old| * 2^-20 rounds and
            // lets values just outside the tolerance pass as unchanged.
            double old = *slot;
            double tolerance = fabs(old) * 9.5367431640625e-07;
            changed = value < old - tolerance || value > old + tolerance;
            if (changed && restart)
                zorlmode_reset_screens(ctx);
            if (changed || !restart)
                *slot = value;
            break;
        }
        case VAR_INT:
        case VAR_BOOL: {
            int *slot = (int *)var->variable;
            int value = var->type == VAR_INT
                            ? resource_int(ctx->display, var->resource_name, var->resource_class)
                            : resource_bool(ctx->display, var->resource_name, var->resource_class);
            if (value != *slot && restart)
                zorlmode_reset_screens(ctx);
            *slot = value;
            break;
        }
        default:
            abort();
        }
    }
}

// The background setting as the GL's clear colour, in the platform's
// colour names; an absent setting is as good as black, and only a text that
// does not parse deserves a word.
void zorlmode_clear_color(ModeContext *ctx, int clear)
{
    unsigned short rgb[3] = {0, 0, 0};
    char *background = resource_string(ctx->display, "background", "Background");
    if (background && !platform->color_parse(ctx, background, rgb)) {
        report("can't parse color %s; using black.\n", quote_text(background).c_str());
        rgb[0] = rgb[1] = rgb[2] = 0;
    }
    free(background);
    glClearColor(rgb[0] / 65535.0f, rgb[1] / 65535.0f, rgb[2] / 65535.0f, 1.0f);
    if (clear)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static int zorlmode_delay_read(Display *dpy)
{
    int delay = resource_int(dpy, "delay", "Usecs");
    if (delay < 0)
        delay = 0;
    if (delay > 100000000)
        delay = 100000000;
    return delay;
}

ModeContext *zorlmode_init(Display *dpy, Window window, ModeTable *mode)
{
    if (!mode)
        abort();
    ZorlmodeWindow *holder = (ZorlmodeWindow *)calloc(1, sizeof *holder);
    ModeContext *ctx = &holder->ctx;
    ctx->mode_table = mode;
    ctx->display = dpy;
    ctx->window = window;

    int slot = 0;
    while (slot < ZORLMODE_SLOTS && (mode->live_displays & (1u << slot)))
        slot++;
    if (slot == ZORLMODE_SLOTS)
        abort();   // the harness never starts more screens than there are slots
    mode->live_displays |= 1u << slot;
    mode->initialized_displays &= ~(1u << slot);
    ctx->screen_number = slot;

    holder->next = zorlmode_windows;
    zorlmode_windows = holder;

    platform->window_start(ctx);

    ctx->delay = zorlmode_delay_read(dpy);
    ctx->cycles = resource_int(dpy, "cycles", "Int");
    ctx->count = resource_int(dpy, "count", "Int");
    ctx->size = resource_int(dpy, "size", "Int");
    ctx->use3d = resource_bool(dpy, "use3d", "Boolean");
    ctx->delta3d = zorlmode_truncate(resource_float(dpy, "delta3d", "Float"));
    ctx->wireframe = resource_bool(dpy, "wireframe", "Boolean");

    ctx->do_fps = resource_bool(dpy, "doFPS", "DoFPS");
    ctx->depth = -1.0;

    zorlmode_read_vars(ctx, 1);
    return ctx;
}

void zorlmode_reload(Display *dpy, Window window, ModeContext *ctx)
{
    (void)dpy;
    (void)window;
    if (!ctx)
        return;
    ctx->delay = zorlmode_delay_read(ctx->display);
    ctx->do_fps = resource_bool(ctx->display, "doFPS", "DoFPS");
    zorlmode_read_vars(ctx, 0);
    if (ctx->mode_table->reload_hook && zorlmode_slot_initialized(ctx))
        ctx->mode_table->reload_hook(ctx);
}

unsigned int zorlmode_draw(Display *dpy, Window window, ModeContext *ctx)
{
    (void)dpy;
    (void)window;
    int configured_delay = ctx->delay;

    if (ctx->clear_requested) {
        if (!ctx->has_drawn) {
            platform->window_clear(ctx);
            ctx->clear_requested = 0;
        } else if (ctx->erase_pending) {
            return 33333;   // let the erase finish; about a frame at 30 per second
        } else {
            ctx->clear_requested = 0;
        }
    }

    if (!zorlmode_slot_initialized(ctx)) {
        ctx->erase_pending = 0;
        ctx->clear_requested = 0;
        platform->window_clear(ctx);
        zorlmode_start_mode(ctx);
        if (ctx->clear_requested)
            return 0;
    }

    // Any client may make the window larger than the GL can draw; where the
    // platform cannot draw it smaller, the mode sits such frames out and the
    // harness goes on serving events.
    if (!gl_context_fits(ctx))
        return (unsigned int)configured_delay;

    ctx->mode_table->draw_hook(ctx);
    // The adapter shows every frame, on every window and platform: this one
    // now, or, placed on part of a shared window, with the others in
    // zorlmode_present.
    if (ctx->area_width == 0 && ctx->gl_context) {
        glFinish();
        glXSwapBuffers(ctx->display, ctx->window);
    }

    unsigned int wait = ctx->clear_requested ? 0 : (unsigned int)ctx->delay;
    ctx->delay = configured_delay;
    return wait;
}

void zorlmode_reshape(Display *dpy, Window window, ModeContext *ctx, int width, int height)
{
    (void)dpy;
    (void)window;
    if (!ctx)
        return;
    // Past the GL's limits the mode draws at the largest size of the window's
    // shape that it can, which the platform scales up to the window; a part
    // of a shared window keeps its own size.
    gl_context_size_note(ctx->gl_context, width, height);
    if (ctx->area_width == 0)
        gl_context_drawing_size(ctx->gl_context, width, height, &width, &height);
    if (width == ctx->window_attributes.width && height == ctx->window_attributes.height)
        return;
    ctx->window_attributes.width = width;
    ctx->window_attributes.height = height;

    if (ctx->clear_requested) {
        ctx->erase_pending = 0;
        ctx->clear_requested = 0;
        platform->window_clear(ctx);
    }

    if (zorlmode_slot_initialized(ctx) && ctx->mode_table->reshape_hook) {
        ctx->mode_table->reshape_hook(ctx, width, height);
        return;
    }
    ctx->has_drawn = 0;
    platform->window_clear(ctx);
    zorlmode_start_mode(ctx);
}

int zorlmode_event(Display *dpy, Window window, ModeContext *ctx, XEvent *event)
{
    (void)dpy;
    (void)window;
    if (!ctx)
        return 0;
    ModeTable *mode = ctx->mode_table;

    // The meter is the harness's, not the mode's: shown or hidden in place,
    // until a reload reads doFPS again.
    if (event->type == KeyPress && is_meter_key(event)) {
        ctx->do_fps = !ctx->do_fps;
        return 1;
    }

    if (mode->event_hook) {
        if (!zorlmode_slot_initialized(ctx)) {
            ctx->erase_pending = 0;
            ctx->clear_requested = 0;
            platform->window_clear(ctx);
            zorlmode_start_mode(ctx);
        }
        return mode->event_hook(ctx, event);
    }

    int restart = (event->type == KeyPress && is_advance_key(event)) ||
                  (event->type == ButtonPress && event->xbutton.button == Button1);
    if (!restart)
        return 0;
    if (ctx->clear_requested) {
        if (mode->free_hook)
            mode->free_hook(ctx);
        mode->initialized_displays &= ~zorlmode_slot_bit(ctx);
    } else {
        zorlmode_start_mode(ctx);
    }
    return 1;
}

void zorlmode_free(Display *dpy, Window window, ModeContext *ctx)
{
    (void)dpy;
    (void)window;
    ZorlmodeWindow **link = &zorlmode_windows;
    while (*link && &(*link)->ctx != ctx)
        link = &(*link)->next;
    if (!*link)
        abort();   // freed twice, or never made here
    ZorlmodeWindow *holder = *link;

    ModeTable *mode = ctx->mode_table;
    if (mode->free_hook && zorlmode_slot_initialized(ctx)) {
        mode->free_hook(ctx);
        mode->initialized_displays &= ~zorlmode_slot_bit(ctx);
    }
    // After the hook, which frees the mode's GL objects with it current.
    gl_context_release(ctx);

    if (!(mode->live_displays & zorlmode_slot_bit(ctx)))
        abort();
    mode->live_displays &= ~zorlmode_slot_bit(ctx);
    if (!mode->live_displays)
        zorlmode_release_state(ctx);

    *link = holder->next;
    platform->window_end(ctx);
    free(holder);
}

// The GL context of a window, from any of the contexts on it: one that has
// not drawn yet has none of its own.
static GlContext *zorlmode_window_gl(Display *dpy, Window window)
{
    for (ZorlmodeWindow *w = zorlmode_windows; w; w = w->next)
        if (w->ctx.display == dpy && w->ctx.window == window && w->ctx.gl_context)
            return w->ctx.gl_context;
    return nullptr;
}

void zorlmode_place(Display *dpy, Window window, ModeContext *ctx, int x, int y, int width,
                    int height, int window_height)
{
    if (!ctx || width <= 0 || height <= 0)
        return;
    ctx->area_x = x;
    ctx->area_y = y;
    ctx->area_width = width;
    ctx->area_height = height;
    ctx->area_window_height = window_height;
    // Not started yet: the first frame starts it at this size.
    if (!zorlmode_slot_initialized(ctx)) {
        ctx->window_attributes.width = width;
        ctx->window_attributes.height = height;
        return;
    }
    // A move alone needs no reshape: each frame sets its viewport from the area.
    zorlmode_reshape(dpy, window, ctx, width, height);
}

void zorlmode_present(Display *dpy, Window window, ModeContext *ctx)
{
    (void)ctx;
    GlContext *gl = zorlmode_window_gl(dpy, window);
    if (!gl)
        return;
    glXMakeCurrent(dpy, window, gl);
    glFinish();
    glXSwapBuffers(dpy, window);
}

// NOTE: one clear of the whole window is the rasteriser's fast path; a
// clear within a scissor is drawn as a rectangle, which for colour, depth and
// stencil of two monitors costs about as much as an engine.
void zorlmode_clear(Display *dpy, Window window, ModeContext *ctx, int gaps)
{
    (void)ctx;
    GlContext *gl = zorlmode_window_gl(dpy, window);
    if (!gl)
        return;
    glXMakeCurrent(dpy, window, gl);
    GLfloat color[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    unsigned cleared = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    bool black = color[0] == 0 && color[1] == 0 && color[2] == 0;
    if (gaps && !black) {
        glClearColor(0, 0, 0, 1);
        cleared = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(color[0], color[1], color[2], color[3]);
    if (scissor)
        gl_enable(GL_SCISSOR_TEST);
    for (ZorlmodeWindow *w = zorlmode_windows; w; w = w->next)
        if (w->ctx.display == dpy && w->ctx.window == window)
            w->ctx.area_cleared = cleared;
}

void zorlmode_release_state(ModeContext *ctx)
{
    ModeTable *mode = ctx->mode_table;
    if (mode->release_hook)
        mode->release_hook(ctx);
    if (mode->state_array) {
        free(*mode->state_array);
        *mode->state_array = nullptr;
        mode->state_array = nullptr;
    }
    mode->initialized_displays = 0;
}

void zorlmode_reset_screens(ModeContext *ctx)
{
    ModeTable *mode = ctx->mode_table;
    if (!mode->initialized_displays)
        return;
    if (mode->free_hook) {
        int own_slot = ctx->screen_number;
        for (int slot = 0; slot < ZORLMODE_SLOTS; slot++) {
            ctx->screen_number = slot;
            if (mode->initialized_displays & (1u << slot))
                mode->free_hook(ctx);
        }
        ctx->screen_number = own_slot;
    }
    zorlmode_release_state(ctx);
}

void zorlmode_mi_init(ModeContext *ctx, size_t state_size, void **state_global)
{
    ModeTable *mode = ctx->mode_table;
    if (!mode->state_array) {
        if (*state_global)
            abort();
        mode->state_array = state_global;
    } else if (mode->state_array != state_global) {
        abort();
    }

    if (!*state_global) {
        *state_global = calloc(ZORLMODE_SLOTS, state_size);
        if (!*state_global) {
            report("out of memory\n");
            exit(1);
        }
    }

    if (mode->free_hook && zorlmode_slot_initialized(ctx))
        mode->free_hook(ctx);

    memset((char *)*state_global + state_size * (size_t)ctx->screen_number, 0, state_size);
}
