// Damage: what each frame draws, joined with what the last one drew (see
// damage.h).
#include "gl/damage.h"

#include "gl/egl_context.h"

// Keeps the record of which part of a window a present has to show. Drawing code adds rectangles
// during a frame, and they are joined into one bounding box. gl_damage_take ends the frame: it
// returns that box joined with the last frame's and clipped to the window, or the whole window,
// and then clears the record for the next frame.
int gl_rect_empty(GlRect r)
{
    return r.width <= 0 || r.height <= 0;
}

GlRect gl_rect_join(GlRect a, GlRect b)
{
    if (gl_rect_empty(a))
        return b;
    if (gl_rect_empty(b))
        return a;
    int x0 = a.x < b.x ? a.x : b.x;
    int y0 = a.y < b.y ? a.y : b.y;
    int x1 = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
    int y1 = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
    // Joining {0, 0, 10, 10} with {20, 5, 10, 10} gives {0, 0, 30, 15}: the gap between them is
    // covered too.
    return GlRect{x0, y0, x1 - x0, y1 - y0};
}

GlRect gl_rect_clip(GlRect r, int width, int height)
{
    if (gl_rect_empty(r) || width <= 0 || height <= 0)
        return GlRect{0, 0, 0, 0};
    // In long arithmetic: a rectangle may come from far outside the window.
    long x0 = r.x > 0 ? r.x : 0;
    long y0 = r.y > 0 ? r.y : 0;
    long x1 = long(r.x) + r.width < width ? long(r.x) + r.width : width;
    long y1 = long(r.y) + r.height < height ? long(r.y) + r.height : height;
    if (x1 <= x0 || y1 <= y0)
        return GlRect{0, 0, 0, 0};
    return GlRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

void gl_damage_whole(GlDamage *damage)
{
    damage->whole = 1;
}

void gl_damage_add(GlDamage *damage, GlRect r)
{
    // An empty r still counts as a report, so a frame that drew nothing is shown as only what the
    // last one drew.
    if (!damage->reported) {
        damage->reported = 1;
        damage->drawn = GlRect{0, 0, 0, 0};
    }
    damage->drawn = gl_rect_join(damage->drawn, r);
}

GlRect gl_damage_take(GlDamage *damage, int width, int height)
{
    GlRect all = {0, 0, width, height};
    GlRect shown = all;
    // Compared before the stored size is overwritten below; the other order would never see a
    // resize.
    int resized = width != damage->shown_width || height != damage->shown_height;
    damage->shown_width = width;
    damage->shown_height = height;
    if (!damage->whole && damage->reported && !resized)
        shown = gl_rect_clip(gl_rect_join(damage->drawn, damage->last), width, height);
    // A frame that did not say where it drew may have drawn anywhere.
    damage->last = damage->reported ? damage->drawn : all;
    damage->whole = 0;
    damage->reported = 0;
    damage->drawn = GlRect{0, 0, 0, 0};
    damage->shown = shown;
    return shown;
}

void gl_damage_add_current(GlRect r)
{
    if (current_gl_context)
        gl_damage_add(&current_gl_context->damage, r);
}

void gl_damage_whole_current(void)
{
    if (current_gl_context)
        gl_damage_whole(&current_gl_context->damage);
}

GlDamage *gl_damage_current(void)
{
    return current_gl_context ? &current_gl_context->damage : nullptr;
}
