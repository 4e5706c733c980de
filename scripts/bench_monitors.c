/* Plays a desktop's monitor configuration for scripts/bench_monitors: reads
 * commands from standard input and answers each with "ok" once the server
 * has it.
 *
 *   set NAME WxH+X+Y   a monitor (the first one set takes the screen's output)
 *   del NAME           removes it
 *
 * NOTE: the server forgets monitors set this way when the client that set
 * them goes, so this one stays connected until its input ends. */
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <stdio.h>
#include <string.h>

int main(void)
{
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "bench_monitors: no display\n");
        return 1;
    }
    Window root = DefaultRootWindow(dpy);
    int output_taken = 0;
    char line[256], name[64];
    while (fgets(line, sizeof line, stdin)) {
        int w, h, x, y;
        if (sscanf(line, "set %63s %dx%d+%d+%d", name, &w, &h, &x, &y) == 5) {
            XRRScreenResources *res = XRRGetScreenResources(dpy, root);
            int output = !output_taken && res && res->noutput > 0;
            XRRMonitorInfo *m = XRRAllocateMonitor(dpy, output ? 1 : 0);
            m->name = XInternAtom(dpy, name, False);
            m->x = x;
            m->y = y;
            m->width = w;
            m->height = h;
            m->mwidth = w / 4;
            m->mheight = h / 4;
            if (output) {
                m->outputs[0] = res->outputs[0];
                output_taken = 1;
            }
            XRRSetMonitor(dpy, root, m);
            XRRFreeMonitors(m);
            if (res)
                XRRFreeScreenResources(res);
        } else if (sscanf(line, "del %63s", name) == 1) {
            XRRDeleteMonitor(dpy, root, XInternAtom(dpy, name, False));
        }
        XSync(dpy, False);
        printf("ok\n");
        fflush(stdout);
    }
    XCloseDisplay(dpy);
    return 0;
}
