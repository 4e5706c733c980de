// Colour sets for modes that draw with X pixels. Every builder shrinks its
// wish when the colormap runs out, and says so when more than a few colours
// are missing.
#include "x11/colors.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xproto.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapter/random.h"
#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"
#include "x11/visual.h"
#include "x11/windows.h"

enum {
    // The count used when the ncolors setting is zero or less; a setting above COLORS_MAX_COUNT is
    // cut down to that.
    COLORS_DEFAULT_COUNT = 64,
    COLORS_MAX_COUNT = 8192,
    COLORS_QUIET_SHORTFALL = 9,   // missing this many or fewer goes unreported
};

// The steps shrink with the count, so a large wish falls fast and a small one loses little: 171
// gives 151, 64 gives 61, 11 gives 9, 3 gives 2. The result is smaller than any positive argument,
// which is what ends the callers' retry loops. A count of 2 goes straight to 0, so a single colour
// is not tried on the way down.
int colors_shrink(int wanted)
{
    if (wanted > 170)
        return wanted - 20;
    if (wanted > 100)
        return wanted - 10;
    if (wanted > 75)
        return wanted - 5;
    if (wanted > 25)
        return wanted - 3;
    if (wanted > 10)
        return wanted - 2;
    if (wanted > 2)
        return wanted - 1;
    return 0;
}

void report_color_shortfall(int wanted, int got, int writable_wanted, int writable_got)
{
    // With 64 wanted, 55 passes in silence and 54 is reported. A wish of 9 or fewer is thus not
    // reported even when nothing was had.
    if (got >= wanted - COLORS_QUIET_SHORTFALL)
        return;
    if (writable_wanted && !writable_got)
        report("wanted %d writable colors; got %d read-only colors.\n", wanted, got);
    else
        report("wanted %d%s colors; got %d.\n", wanted, writable_got ? " writable" : "", got);
}

void colour_from_hsv(int hue, double saturation, double value, unsigned short *red,
                     unsigned short *green, unsigned short *blue)
{
    // The remainder keeps the sign of hue, so a negative one is lifted back into 0 to 359: -30
    // becomes 330. Callers may therefore pass hues beyond either end of the circle.
    int h = hue % 360;
    if (h < 0)
        h += 360;
    double s = saturation < 0.0 ? 0.0 : saturation > 1.0 ? 1.0 : saturation;
    double v = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    // The circle is cut into six sectors of 60 degrees, and f is how far into its sector the hue
    // lies. p is the lowest component, q falls and t rises across the sector. Hue 90 at full
    // saturation and value is sector 1 with f 0.5, so red is q = 0.5, green 1 and blue 0, stored
    // as 32767, 65535 and 0.
    int sector = h / 60;
    double f = h / 60.0 - sector;
    double p = v * (1.0 - s);
    double q = v * (1.0 - s * f);
    double t = v * (1.0 - s * (1.0 - f));
    double r, g, b;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    *red = (unsigned short)(r * 65535);
    *green = (unsigned short)(g * 65535);
    *blue = (unsigned short)(b * 65535);
}

static void colors_set_hsv(XColor *color, int hue, double saturation, double value)
{
    colour_from_hsv(hue, saturation, value, &color->red, &color->green, &color->blue);
    // XStoreColors sets just the components flagged here, so a writable cell needs all three
    // flags.
    color->flags = DoRed | DoGreen | DoBlue;
}

// Gives back the first `count` entries by pixel alone. Read-only pixels may repeat in the list and
// must stay repeated: the server counts each allocation of a shared cell, and each takes its own
// free. A count of zero or less sends nothing.
void release_colors(Screen *screen, Colormap cmap, XColor *colors, int count)
{
    if (count <= 0)
        return;
    unsigned long *pixels = (unsigned long *)malloc(sizeof(unsigned long) * (size_t)count);
    for (int i = 0; i < count; i++)
        pixels[i] = colors[i].pixel;
    XFreeColors(DisplayOfScreen(screen), cmap, pixels, count, 0);
    free(pixels);
}

// Works in two passes: send all requests, then read all replies. If the reply at index 3 of 6 is a
// failure, entries 0 to 2 are kept, any pixels had for 4 and 5 are freed, and allocation resumes
// at index 3.
int colors_alloc_run(Display *dpy, Colormap cmap, XColor *colors, int count)
{
    if (count <= 0)
        return 0;
    // NOTE: one XAllocColor is one round trip, some 0.1 ms each, and a set is
    // tens of colours; so all the requests go out at once, and the replies
    // are read in order. Xlib's own queued requests are sent first.
    xcb_connection_t *connection = XGetXCBConnection(dpy);
    std::vector<xcb_alloc_color_cookie_t> cookies((size_t)count);
    for (int i = 0; i < count; i++)
        cookies[i] = xcb_alloc_color(connection, (xcb_colormap_t)cmap, colors[i].red,
                                     colors[i].green, colors[i].blue);

    int got = 0;
    bool failed = false;
    std::vector<unsigned long> past_failure;
    // The loop goes on after a failure because the later requests are already sent, and a pixel
    // they obtained would stay allocated if its reply were not read.
    for (int i = 0; i < count; i++) {
        xcb_generic_error_t *error = nullptr;
        xcb_alloc_color_reply_t *reply = xcb_alloc_color_reply(connection, cookies[i], &error);
        free(error);
        if (!reply) {
            failed = true;
            continue;
        }
        if (failed) {
            // The entry itself is left alone here, so it still holds the colour asked for when the
            // one-by-one pass below comes to it.
            past_failure.push_back(reply->pixel);
        } else {
            colors[i].pixel = reply->pixel;
            colors[i].red = reply->red;
            colors[i].green = reply->green;
            colors[i].blue = reply->blue;
            got++;
        }
        free(reply);
    }
    if (!failed)
        return got;

    // Those after the first failure go back, and the rest is asked for as
    // before, one by one: a failure takes Xlib's own course (an error that
    // is no shortage reaches the error handler), and a colour freed meanwhile
    // by another client can still be had.
    if (!past_failure.empty())
        XFreeColors(dpy, cmap, past_failure.data(), (int)past_failure.size(), 0);
    // got counts the successes before the first failure, so it is also the index of the entry that
    // failed, and the retry starts there.
    while (got < count && XAllocColor(dpy, cmap, &colors[got]))
        got++;
    return got;
}

// All `count` colours or none: one block of writable cells, or read-only
// colours one by one with this attempt's colours given back at the first failure.
static int colors_allocate_all(Screen *screen, Colormap cmap, XColor *colors, int count,
                               int writable)
{
    Display *dpy = DisplayOfScreen(screen);
    if (writable) {
        unsigned long *pixels = (unsigned long *)malloc(sizeof(unsigned long) * (size_t)count);
        // No planes are asked for and the cells need not be contiguous, so each pixel is a
        // separate cell. They have no defined colour until XStoreColors below fills them.
        int ok = XAllocColorCells(dpy, cmap, False, nullptr, 0, pixels, (unsigned)count);
        if (ok) {
            for (int i = 0; i < count; i++) {
                colors[i].pixel = pixels[i];
                colors[i].flags = DoRed | DoGreen | DoBlue;
            }
            XStoreColors(dpy, cmap, colors, count);
        }
        free(pixels);
        return ok;
    }
    // This overwrites the entries it obtains with the server's colours, so after a failure the
    // array no longer holds the wish. Both callers fill it afresh before each try.
    int got = colors_alloc_run(dpy, cmap, colors, count);
    if (got < count) {
        release_colors(screen, cmap, colors, got);
        return 0;
    }
    return 1;
}

// Fills the array, tries to allocate the whole of it, and on failure starts again with a smaller
// ramp, so the colours still span the full range rather than being cut off at the end. *count and
// *writable go in as the wish and come out as what was had; *count is 0 when no size worked.
void build_hue_ramp(Screen *screen, Visual *visual, Colormap cmap, int hue1, double sat1,
                    double val1, int hue2, double sat2, double val2, XColor *colors, int *count,
                    int closed, int *writable)
{
    int writable_wanted = *writable;
    if (*writable && !visual_cells_writable(screen, visual))
        *writable = 0;

    int w = *count;
    if (w <= 0) {
        *count = 0;
        return;
    }
    int first_m = -1, last_m = 0, allocated = 0;
    while (w > 0) {
        // m is the length of the way out, including the turning point. With w = 64 it is 33:
        // entries 0 to 32 are computed, and 33 to 63 copy 31 down to 1, so the last entry leads
        // back to entry 0 without repeating it.
        int m = closed ? w / 2 + 1 : w;
        if (first_m < 0)
            first_m = m;
        for (int i = 0; i < m; i++) {
            // Dividing by m rather than m - 1 stops one step short of the second colour. From hue
            // 0 to 359 in 64 steps the last hue is 353.
            int hue = (int)(hue1 + (double)(hue2 - hue1) * i / m);
            double saturation = sat1 + (sat2 - sat1) * i / m;
            double value = val1 + (val2 - val1) * i / m;
            colors_set_hsv(&colors[i], hue, saturation, value);
        }
        // A closed ramp runs out and back.
        for (int j = m; j < w; j++)
            colors[j] = colors[w - j];
        if (colors_allocate_all(screen, cmap, colors, w, *writable)) {
            allocated = 1;
            last_m = m;
            break;
        }
        w = colors_shrink(w);
        *count = w;
    }
    if (!allocated)
        *count = 0;
    if (writable_wanted && !allocated)
        return;
    // The counts compared are of distinct steps, not entries: a closed ramp of 64 that was had in
    // full compares 33 with 33.
    report_color_shortfall(first_m, last_m, writable_wanted, *writable);
}

// The random set of the random and bright schemes: how many colours it got.
static int colors_random_set(Screen *screen, Visual *visual, Colormap cmap, XColor *colors,
                             int n, int scheme, int writable_wanted, int *writable)
{
    Display *dpy = DisplayOfScreen(screen);
    if (*writable && !visual_cells_writable(screen, visual))
        *writable = 0;

    // Redraws the whole set until it passes the contrast test below; a set the test does not apply
    // to leaves after one draw.
    for (;;) {
        for (int i = 0; i < n; i++) {
            XColor *c = &colors[i];
            if (scheme == COLOR_SCHEME_BRIGHT) {
                // Any hue, with saturation from 0.30 to 0.99 and value from 0.66 to 0.99, so no
                // colour comes out grey or dark.
                int hue = (int)(random_next() % 360);
                double saturation = (random_next() % 70 + 30) / 100.0;
                double value = (random_next() % 34 + 66) / 100.0;
                colors_set_hsv(c, hue, saturation, value);
            } else {
                c->red = (unsigned short)(random_next() % 65535);
                c->green = (unsigned short)(random_next() % 65535);
                c->blue = (unsigned short)(random_next() % 65535);
                c->flags = DoRed | DoGreen | DoBlue;
            }
        }
        // A very small random set must have a dark and a light colour.
        if (scheme != COLOR_SCHEME_RANDOM || n > 4 || n < 2)
            break;
        double value[2];
        for (int i = 0; i < 2; i++) {
            unsigned short top = colors[i].red;
            if (colors[i].green > top)
                top = colors[i].green;
            if (colors[i].blue > top)
                top = colors[i].blue;
            value[i] = top / 65535.0;
        }
        // The first two colours must differ by half the range in their largest component: 60000
        // and 20000 give about 0.92 and 0.31, which passes. Bright sets have to skip this test,
        // since their values differ by 0.33 at most and the loop would not end.
        if (fabs(value[0] - value[1]) >= 0.5)
            break;
    }

    int got = 0;
    if (*writable) {
        unsigned long *pixels = (unsigned long *)malloc(sizeof(unsigned long) * (size_t)n);
        int chunk = n;
        // Takes cells in blocks, halving the block at each refusal and keeping what was had. With
        // 64 wanted and 40 free, 64 fails, 32 succeeds, 32 and 16 fail, 8 succeeds, then 8, 4, 2
        // and 1 fail and the loop ends with 40.
        while (got < n && chunk > 0) {
            if (XAllocColorCells(dpy, cmap, False, nullptr, 0, pixels + got, (unsigned)chunk)) {
                got += chunk;
                if (chunk > n - got)
                    chunk = n - got;
            } else {
                chunk /= 2;
            }
        }
        if (got > 0) {
            for (int i = 0; i < got; i++)
                colors[i].pixel = pixels[i];
            XStoreColors(dpy, cmap, colors, got);
        } else {
            *writable = 0;
        }
        free(pixels);
    }
    // Reached with *writable clear either from the start or because not one cell was had. A
    // partial read-only set is kept too, unlike in colors_allocate_all.
    if (!*writable)
        got = colors_alloc_run(dpy, cmap, colors, n);

    report_color_shortfall(n, got, writable_wanted, writable_wanted && *writable);
    return got;
}

struct ColorsLoopPoint {
    int hue;
    double saturation;
    double value;
};

// Hue difference as a fraction of the circle, the short way round.
static double colors_hue_distance(const ColorsLoopPoint *a, const ColorsLoopPoint *b)
{
    double dh = abs(a->hue - b->hue) / 360.0;
    // Hues 350 and 10 are 340 degrees apart by number, about 0.94, which becomes 0.06. The result
    // is at most 0.5.
    return dh > 0.5 ? 1.0 - dh : dh;
}

// Straight-line distance with a whole turn of hue counted as 1. It both spaces the points in
// colors_draw_loop and shares out the entries in colors_fill_loop.
static double colors_point_distance(const ColorsLoopPoint *a, const ColorsLoopPoint *b)
{
    double dh = colors_hue_distance(a, b);
    double ds = a->saturation - b->saturation;
    double dv = a->value - b->value;
    return sqrt(dh * dh + ds * ds + dv * dv);
}

// Fills `count` entries along the loop through the k points.
static void colors_fill_loop(const ColorsLoopPoint *points, int k, XColor *colors, int count)
{
    // Five is the largest k that build_random_loop picks; its points array has the same bound.
    double length[5];
    double total = 0.0;
    for (int j = 0; j < k; j++) {
        length[j] = colors_point_distance(&points[j], &points[(j + 1) % k]);
        total += length[j];
    }

    int made = 0;
    for (int j = 0; j < k && total > 0.0; j++) {
        const ColorsLoopPoint *from = &points[j];
        const ColorsLoopPoint *to = &points[(j + 1) % k];
        // Each segment gets entries in proportion to its length, rounded down, so the sum cannot
        // pass count. Lengths 0.5, 0.3 and 0.2 with 64 entries give 32, 19 and 12, which leaves
        // one over for the padding at the end.
        int c = (int)(count * length[j] / total);
        double dh = colors_hue_distance(from, to);
        // Goes up when the way up is at most half the circle: from 350 to 10 it is 20 degrees, so
        // up. Hues may then pass 360, which colour_from_hsv folds back.
        int up = ((to->hue - from->hue) % 360 + 360) % 360 <= 180;
        int direction = up ? 1 : -1;
        for (int i = 0; i < c && made < count; i++) {
            // c is at least 1 inside this loop, so the divisions are sound even when another
            // segment got no entries.
            double hue = from->hue + i * (360.0 * dh / c) * direction;
            if (hue < 0)
                hue += 360;
            colors_set_hsv(&colors[made++], (int)hue,
                           from->saturation + i * (to->saturation - from->saturation) / c,
                           from->value + i * (to->value - from->value) / c);
        }
    }
    if (made == 0) {
        // Too few colours for even one per segment: the points themselves.
        for (; made < count; made++) {
            const ColorsLoopPoint *p = &points[made % k];
            colors_set_hsv(&colors[made], p->hue, p->saturation, p->value);
        }
    }
    // Fills what the rounding left over with the last colour. At least one entry exists by now, so
    // the index before is valid.
    for (; made < count; made++)
        colors[made] = colors[made - 1];
}

static void colors_draw_point(ColorsLoopPoint *p)
{
    p->hue = (int)(random_next() % 360);
    p->saturation = random_next() / 4294967295.0;
    // Value runs from 0.2 to 1, so no point is near black, while saturation may be anything from 0
    // to 1.
    p->value = random_next() * 0.8 / 4294967295.0 + 0.2;
}

// Draws the k points of a loop; 0 when the draw limit ran out first.
static int colors_draw_loop(ColorsLoopPoint *points, int k)
{
    int draws = 0;
    for (;;) {
        for (int i = 0; i < k; i++) {
            for (;;) {
                // The count covers all points and all restarts, so it bounds both the search for a
                // distant point and the redrawing of whole loops. On 0 the points may be partly
                // unset and must not be used.
                if (draws >= COLORS_LOOP_DRAW_LIMIT)
                    return 0;
                draws++;
                colors_draw_point(&points[i]);
                if (i == 0)
                    break;
                // The last point closes the loop, so it is kept away from the first.
                const ColorsLoopPoint *other = (i == k - 1 && k > 2) ? &points[0] : &points[i - 1];
                if (colors_point_distance(&points[i], other) >= 0.2)
                    break;
            }
        }
        double saturation = 0.0, value = 0.0;
        for (int i = 0; i < k; i++) {
            saturation += points[i].saturation;
            value += points[i].value;
        }
        // The averages must reach 0.2 in saturation and 0.3 in value, or the loop would be mostly
        // grey or dark; a set that falls short is drawn again from its first point.
        if (saturation / k >= 0.2 && value / k >= 0.3)
            return 1;
    }
}

void build_random_loop(Screen *screen, Visual *visual, Colormap cmap, XColor *colors, int *count,
                       int *writable)
{
    int wanted = *count;
    if (wanted <= 0) {
        *count = 0;
        return;
    }
    int writable_wanted = *writable;

    unsigned r = random_next() % 20;
    // Of 20 equal chances, 6 give two points, 10 give three, 3 give four and 1 gives five.
    int k = r <= 5 ? 2 : r <= 15 ? 3 : r <= 18 ? 4 : 5;
    ColorsLoopPoint points[5];
    if (!colors_draw_loop(points, k)) {
        *count = colors_random_set(screen, visual, cmap, colors, wanted, COLOR_SCHEME_RANDOM,
                                   writable_wanted, writable);
        return;
    }

    if (*writable && !visual_cells_writable(screen, visual))
        *writable = 0;

    // A loop through two points is a line walked out and back, which is what a closed ramp makes.
    // That call does its own shrinking and reporting and sets *count.
    if (k == 2) {
        build_hue_ramp(screen, visual, cmap, points[0].hue, points[0].saturation,
                       points[0].value, points[1].hue, points[1].saturation, points[1].value,
                       colors, count, 1, writable);
        return;
    }

    int w = wanted;
    // The loop is laid out anew for each smaller w, so it still closes. If no size can be had, w
    // ends at 0, and so does *count.
    while (w > 0) {
        colors_fill_loop(points, k, colors, w);
        if (colors_allocate_all(screen, cmap, colors, w, *writable))
            break;
        w = colors_shrink(w);
    }
    report_color_shortfall(wanted, w, writable_wanted, writable_wanted && *writable);
    *count = w;
}

// Two entries that stand for black and white and hold no cells.
static void colors_two_colour_form(ModeContext *ctx)
{
    // A count of 2 also marks this form: colors_free gives cells back just for counts above 2, so
    // the zero pixels here are not freed as if they had been allocated.
    ctx->npixels = 2;
    ctx->pixels = (unsigned long *)calloc(2, sizeof(unsigned long));
    if (!ctx->colors)
        ctx->colors = (XColor *)calloc(2, sizeof(XColor));
    else
        memset(ctx->colors, 0, 2 * sizeof(XColor));
    ctx->writable_colors = 0;
}

void colors_allocate(ModeContext *ctx)
{
    const ModeTable *mode = ctx->mode_table;
    Screen *screen = ctx->window_attributes.screen;
    Visual *visual = ctx->window_attributes.visual;
    Colormap cmap = ctx->window_attributes.colormap;

    // colors_two_colour_form tests colors for null to choose between allocating and clearing, so
    // it must be null before the mono path.
    ctx->pixels = nullptr;
    ctx->colors = nullptr;
    if (force_mono) {
        colors_two_colour_form(ctx);
        return;
    }

    int n = resource_int(ctx->display, "ncolors", "Integer");
    if (n <= 0)
        n = COLORS_DEFAULT_COUNT;
    if (n > COLORS_MAX_COUNT)
        n = COLORS_MAX_COUNT;
    ctx->npixels = n;
    // Room for two entries even when n is 1, because colors_two_colour_form may later clear two of
    // them in this same array.
    ctx->colors = (XColor *)calloc(n < 2 ? 2 : (size_t)n, sizeof(XColor));
    ctx->writable_colors = mode->want_writable_colors;

    switch (mode->color_scheme) {
    case COLOR_SCHEME_RANDOM:
    case COLOR_SCHEME_BRIGHT:
        ctx->npixels = colors_random_set(screen, visual, cmap, ctx->colors, n, mode->color_scheme,
                                         mode->want_writable_colors, &ctx->writable_colors);
        break;
    case COLOR_SCHEME_HUE_RAMP: {
        // One saturation and one value, each from 0.66 to 0.99, serve both ends of the ramp, so
        // hue alone changes along it.
        double saturation = (random_next() % 34 + 66) / 100.0;
        double value = (random_next() % 34 + 66) / 100.0;
        int count = n;
        build_hue_ramp(screen, visual, cmap, 0, saturation, value, 359, saturation, value,
                       ctx->colors, &count, 0, &ctx->writable_colors);
        ctx->npixels = count;
        report_color_shortfall(n, count, mode->want_writable_colors, ctx->writable_colors);
        break;
    }
    case COLOR_SCHEME_SMOOTH: {
        int count = n;
        build_random_loop(screen, visual, cmap, ctx->colors, &count, &ctx->writable_colors);
        ctx->npixels = count;
        break;
    }
    default:
        abort();
    }

    // This also catches a set that got nothing, and an ncolors of 1 or 2. pixels is still null
    // here, so the two-colour form can allocate it without losing an earlier array.
    if (ctx->npixels <= 2) {
        // Too few to be worth keeping: give them back and use the two-colour form.
        release_colors(screen, cmap, ctx->colors, ctx->npixels);
        colors_two_colour_form(ctx);
        return;
    }
    ctx->pixels = (unsigned long *)malloc(sizeof(unsigned long) * (size_t)ctx->npixels);
    for (int i = 0; i < ctx->npixels; i++)
        ctx->pixels[i] = ctx->colors[i].pixel;
}

void colors_free(ModeContext *ctx)
{
    if (ctx->npixels > 2)
        release_colors(ctx->window_attributes.screen, ctx->window_attributes.colormap, ctx->colors,
                       ctx->npixels);
    free(ctx->colors);
    free(ctx->pixels);
    // With the pointers null and the count 0, a second call frees nothing.
    ctx->colors = nullptr;
    ctx->pixels = nullptr;
    ctx->npixels = 0;
}

// ---- a colour setting as a pixel ---------------------------------------------

static int setting_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Compares the last ten characters without regard to case. A null or shorter class counts as no
// background and so falls back to white.
static int class_is_background(const char *cls)
{
    size_t length = cls ? strlen(cls) : 0;
    return length >= 10 && strcasecmp(cls + length - 10, "Background") == 0;
}

unsigned long resource_pixel(Display *dpy, Colormap cmap, const char *name, const char *cls)
{
    // Without a display there is no colour to allocate.
    if (!dpy)
        return 0;

    XColor color;
    const char *failure = nullptr;
    char *text = resource_string(dpy, name, cls);
    if (text) {
        size_t length = strlen(text);
        // Trailing blanks would keep a colour name from parsing. At least one character is left,
        // so a setting of blanks alone still reaches XParseColor and is reported as unparsable.
        while (length > 1 && setting_blank(text[length - 1]))
            text[--length] = 0;
        if (!XParseColor(dpy, cmap, text, &color)) {
            failure = "can't parse color";
        } else if (!XAllocColor(dpy, cmap, &color)) {
            failure = "couldn't allocate color";
        } else {
            free(text);
            return color.pixel;
        }
    }

    int black = class_is_background(cls);
    const char *fallback = black ? "black" : "white";
    memset(&color, 0, sizeof color);
    color.red = color.green = color.blue = black ? 0 : 65535;
    color.flags = DoRed | DoGreen | DoBlue;
    // A setting that is absent falls back without a line. failure is set on both paths that get
    // here with text, so it is not null in the report.
    if (text) {
        // One line, written whole.
        report("%s %s: using %s.\n", failure, quote_text(text).c_str(), fallback);
        free(text);
    }
    // The fallback has to be allocated like any other colour, since black and white have no fixed
    // pixel in an arbitrary colormap. If this fails too, pixel 0 is returned with nothing
    // allocated.
    if (XAllocColor(dpy, cmap, &color))
        return color.pixel;
    report("couldn't allocate %s either!\n", fallback);
    return 0;
}
