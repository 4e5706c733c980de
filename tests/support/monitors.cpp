/*
 * Sets and removes RandR monitors over one X connection held for the object's lifetime. Each
 * change ends in XSync, so the server has handled it before the caller goes on. Neither set nor
 * remove tests the connection, so ok() has to hold first.
 */
#include "support/monitors.h"

#include <X11/extensions/Xrandr.h>

MonitorSetter::MonitorSetter(const std::string &display)
{
    dpy_ = XOpenDisplay(display.c_str());
}

MonitorSetter::~MonitorSetter()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

void MonitorSetter::set(const char *name, MonitorBox box)
{
    Window root = DefaultRootWindow(dpy_);
    XRRScreenResources *resources = XRRGetScreenResources(dpy_, root);
    bool output = !output_taken_ && resources && resources->noutput > 0;
    XRRMonitorInfo *monitor = XRRAllocateMonitor(dpy_, output ? 1 : 0);
    monitor->name = XInternAtom(dpy_, name, False);
    monitor->x = box.x;
    monitor->y = box.y;
    monitor->width = box.width;
    monitor->height = box.height;
    // Physical size in millimetres at 4 pixels each, about 102 dpi: a width of 1280 becomes 320.
    monitor->mwidth = box.width / 4;
    monitor->mheight = box.height / 4;
    if (output) {
        monitor->outputs[0] = resources->outputs[0];
        output_taken_ = true;
    }
    XRRSetMonitor(dpy_, root, monitor);
    XSync(dpy_, False);
    XRRFreeMonitors(monitor);
    if (resources)
        XRRFreeScreenResources(resources);
}

void MonitorSetter::remove(const char *name)
{
    XRRDeleteMonitor(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, name, False));
    XSync(dpy_, False);
}
