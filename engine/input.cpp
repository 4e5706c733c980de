// The engine mode's event hook: the wheel turns the model through the
// trackball, an advance key shows another engine chosen at random, the
// titles key shows or hides the titles.
#include "engine/input.h"

#include <cstdlib>

#include "common/keys.h"
#include "engine/catalogue.h"
#include "engine/motion.h"
#include "engine/state.h"

// Indexed by button - 4, for buttons 4 to 7.
static const int wheel_up_or_left[4] = {1, 0, 1, 0};
static const int wheel_horizontal[4] = {0, 0, 1, 1};

void trackball_wheel_step(Trackball *tb, unsigned int button, unsigned int modifiers)
{
    if (button < 4 || button > 7)
        return;
    int up_or_left = wheel_up_or_left[button - 4];
    int horizontal = wheel_horizontal[button - 4];
    if (modifiers != 0) {
        up_or_left = !up_or_left;
        horizontal = !horizontal;
    }

    double delta = up_or_left ? -10 : 10;
    double decay = up_or_left ? -0.1 : 0.1;
    double target = up_or_left ? 990 : 1010;

    tb->width = tb->height = 2000;
    tb->last_x = tb->last_y = 1000;
    // The momentum plays only after the next release of button 1.
    tb->held = 1;
    if (horizontal) {
        tb->momentum_x = delta;
        tb->momentum_decay_x = decay;
        tb->momentum_y = tb->momentum_decay_y = 0;
        trackball_drag(tb, 2000, 2000, target, 1000);
    } else {
        tb->momentum_y = delta;
        tb->momentum_decay_y = decay;
        tb->momentum_x = tb->momentum_decay_x = 0;
        trackball_drag(tb, 2000, 2000, 1000, target);
    }
}

// The screen's trackball, or null before the screen's first initialisation.
static Trackball *screen_trackball(ModeContext *ctx)
{
    if (!engine_states || ctx->screen_number < 0 || ctx->screen_number >= ZORLMODE_SLOTS)
        return nullptr;
    return engine_states[ctx->screen_number].trackball;
}

// t or T: the titles key, which shows or hides the titles in place.
static int is_titles_key(XEvent *event)
{
    char c = 0;
    KeySym keysym = 0;
    key_event_lookup(&event->xkey, &c, &keysym);
    return c == 't' || c == 'T';
}

int engine_handle_event(ModeContext *ctx, XEvent *event)
{
    if (event->type == KeyPress && is_titles_key(event)) {
        // Every window's, as the setting is; a reload reads it again.
        titles_setting = !titles_setting;
        return 1;
    }
    if (event->type == ButtonPress && event->xbutton.button == Button1)
        return 1;
    if (event->type == ButtonRelease && event->xbutton.button == Button1) {
        Trackball *tb = screen_trackball(ctx);
        if (tb)
            tb->held = 0;
        return 1;
    }
    if (event->type == ButtonPress && event->xbutton.button >= 4 && event->xbutton.button <= 7) {
        Trackball *tb = screen_trackball(ctx);
        if (tb)
            trackball_wheel_step(tb, event->xbutton.button, event->xbutton.state);
        return 1;
    }
    if (event->type == KeyPress && is_advance_key(event)) {
        // After a reload that named another engine, the next change is to
        // that one; any other is to one at random. The adapter stores a
        // heap copy of the setting here and frees only what it replaces;
        // clearing the slot is ours to free.
        unsigned slot = 1u << ctx->screen_number;
        if (engine_setting_pending & slot) {
            engine_setting_pending &= ~slot;
        } else {
            free(engine_setting);
            engine_setting = nullptr;
        }
        engine_init(ctx);
        return 1;
    }
    return 0;
}
