// What a frame changes of its window, so that a platform can read back and
// show only that part.
// Rectangles are in the GL's window pixels, from the bottom left, as
// glScissor and EGL's damage take them.
#pragma once

struct GlContext;

struct GlRect {
    int x, y, width, height;   // empty when width or height is 0 or less
};

// One window's record, kept with its context (shared by every mode context
// on the window). Whatever is not reported counts as the whole window.
struct GlDamage {
    // This frame must show the whole window: new buffers, a window cleared
    // by other means.
    int whole;
    // This frame's drawing has said where it draws, in `drawn`.
    int reported;
    GlRect drawn;
    // Where the last frame drew: the picture it left there must go.
    GlRect last;
    // The window's size when the last frame was shown: a frame of another
    // size (or the first) is shown whole.
    int shown_width, shown_height;
    GlRect shown;   // what the last present showed
};

int gl_rect_empty(GlRect r);
// The smallest rectangle holding both; an empty one adds nothing.
GlRect gl_rect_join(GlRect a, GlRect b);
// The part of r within a window width x height.
GlRect gl_rect_clip(GlRect r, int width, int height);

// The next present shows the whole window.
void gl_damage_whole(GlDamage *damage);
// The frame draws within r (the first report says the frame reports).
void gl_damage_add(GlDamage *damage, GlRect r);
// What the frame changed of a window width x height, to be shown: what it
// and the last frame drew, or the whole window for a frame that did not say
// (it may have drawn anywhere); the record then moves on to the next frame.
GlRect gl_damage_take(GlDamage *damage, int width, int height);

// The same on the current context's record, for drawing code that knows
// no platform; nothing without a current context.
void gl_damage_add_current(GlRect r);
void gl_damage_whole_current(void);
// The current context's record; null without one.
GlDamage *gl_damage_current(void);
