// The display's power as the X server tells it, asked at most once a
// second: DPMS has no events to tell of a change, and a question a second
// costs the server next to nothing.
#include "x11/display_power.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

bool display_power_reading_off(const DisplayPowerReading &r)
{
    if (r.has_dpms && r.dpms_enabled && r.dpms_level != DPMSModeOn)
        return true;
    return r.has_saver && r.saver_state == ScreenSaverOn && r.saver_kind != ScreenSaverExternal;
}

void display_power_start(DisplayPower *p, Display *dpy, int screen)
{
    *p = DisplayPower{};
    p->dpy = dpy;
    p->root = RootWindow(dpy, screen);
    p->checked_usecs = -1;
    int event_base = 0, error_base = 0;
    // NOTE: each query asks the server first; calling into an extension it
    // lacks would have Xlib print a line of its own.
    p->has_dpms = DPMSQueryExtension(dpy, &event_base, &error_base) && DPMSCapable(dpy);
    if (XScreenSaverQueryExtension(dpy, &event_base, &error_base))
        p->saver_info = XScreenSaverAllocInfo();
    p->has_saver = p->saver_info != nullptr;
}

void display_power_stop(DisplayPower *p)
{
    if (p->saver_info)
        XFree(p->saver_info);
    *p = DisplayPower{};
}

bool display_power_off(DisplayPower *p, long long now_usecs)
{
    if (!p->has_dpms && !p->has_saver)
        return false;
    if (p->checked_usecs >= 0 && now_usecs - p->checked_usecs < DISPLAY_POWER_CHECK_USECS)
        return p->off;
    DisplayPowerReading reading = {};
    if (p->has_dpms) {
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        if (DPMSInfo(p->dpy, &level, &enabled)) {
            reading.has_dpms = 1;
            reading.dpms_enabled = enabled;
            reading.dpms_level = level;
        }
    }
    if (p->has_saver && XScreenSaverQueryInfo(p->dpy, p->root, p->saver_info)) {
        reading.has_saver = 1;
        reading.saver_state = p->saver_info->state;
        reading.saver_kind = p->saver_info->kind;
    }
    p->off = display_power_reading_off(reading);
    p->checked_usecs = now_usecs;
    return p->off;
}

long long display_power_next_usecs(const DisplayPower *p, long long now_usecs)
{
    if (!p->has_dpms && !p->has_saver)
        return -1;
    if (p->checked_usecs < 0)
        return 0;
    long long left = p->checked_usecs + DISPLAY_POWER_CHECK_USECS - now_usecs;
    return left > 0 ? left : 0;
}
