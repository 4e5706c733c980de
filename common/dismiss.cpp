// The dismiss rule on plain positions and presses.
#include "common/dismiss.h"

#include "common/settings.h"

int dismiss_setting(Display *dpy)
{
    return resource_bool(dpy, "dismiss", "Boolean");
}

void dismiss_start(DismissWatch *watch, int on)
{
    watch->on = on;
    watch->anchored = 0;
    watch->x = watch->y = 0;
}

int dismiss_press(const DismissWatch *watch)
{
    return watch->on;
}

void dismiss_anchor(DismissWatch *watch, int x, int y)
{
    watch->anchored = 1;
    watch->x = x;
    watch->y = y;
}

int dismiss_motion(DismissWatch *watch, int x, int y)
{
    if (!watch->on)
        return 0;
    if (!watch->anchored) {
        dismiss_anchor(watch, x, y);
        return 0;
    }
    // In 64 bits, and squared only when small: the positions are a
    // server's or a compositor's, and a hostile one may send any.
    long long dx = (long long)x - watch->x, dy = (long long)y - watch->y;
    long long most = DISMISS_MOTION_PIXELS;
    if (dx > most || dx < -most || dy > most || dy < -most)
        return 1;
    return dx * dx + dy * dy > most * most;
}
