// The X error report: the first protocol error is fatal, after a short
// report that names the failed request. An error that only says a window
// drawn in no longer exists is that window's end, not a failure.
#include "x11/x_error.h"

#include <cstdlib>
#include <string>

#include "common/harness.h"
#include "common/message.h"
#include "x11/loop.h"

static Window watched_windows[2];
static Window spared_window;
static int spared_lost;

void x_error_spare_window(Window window)
{
    spared_window = window;
    spared_lost = 0;
}

bool x_error_window_spared(Window window)
{
    return window != None && window == spared_window;
}

void x_error_spare_lost(void)
{
    spared_lost = spared_window != None;
}

void x_error_watch_windows(Window window1, Window window2)
{
    watched_windows[0] = window1;
    watched_windows[1] = window2;
}

Window x_error_gone_window(const XErrorEvent *event)
{
    if (event->error_code != BadWindow && event->error_code != BadDrawable)
        return None;
    Window id = Window(event->resourceid);
    if (id == None)
        return None;
    for (Window watched : watched_windows)
        if (watched == id)
            return id;
    return None;
}

int x_error_handler(Display *dpy, XErrorEvent *event)
{
    // NOTE: a window destroyed between an event pass and the next frame
    // shows up here, as a failed request on it, before its DestroyNotify.
    if (spared_window != None && Window(event->resourceid) == spared_window &&
        (event->error_code == BadWindow || event->error_code == BadDrawable))
        spared_lost = 1;
    if (spared_lost)
        return 0;
    Window gone = x_error_gone_window(event);
    if (gone != None)
        x11_window_gone(gone);
    std::string text = std::string("\nX error in ") + (program_name ? program_name : "") + ":\n" +
                       x_error_text(dpy, event);
    message_write(text.data(), text.size());
    exit(-1);
}

std::string x_error_text(Display *dpy, XErrorEvent *event)
{
    char error_text[1024];
    char request_name[1024];
    char request_code[20];

    error_text[0] = 0;
    XGetErrorText(dpy, event->error_code, error_text, sizeof error_text);
    snprintf(request_code, sizeof request_code, "%d", event->request_code);
    request_name[0] = 0;
    XGetErrorDatabaseText(dpy, "XRequest", request_code, "", request_name, sizeof request_name);

    char numbers[100];
    std::string name = program_name ? program_name : "";
    std::string text = name + ":   Failed request: " + error_text + "\n";
    snprintf(numbers, sizeof numbers, "%d", event->request_code);
    text += name + ":   Major opcode:   " + numbers + " (" + request_name + ")\n";
    snprintf(numbers, sizeof numbers, "0x%lx", event->resourceid);
    text += name + ":   Resource id:    " + numbers + "\n";
    snprintf(numbers, sizeof numbers, "%ld / %ld", long(event->serial), long(NextRequest(dpy) - 1));
    text += name + ":   Serial number:  " + numbers + "\n\n";
    return text;
}

int print_x_error(Display *dpy, XErrorEvent *event, FILE *out)
{
    fputs(x_error_text(dpy, event).c_str(), out);
    return 1;
}
