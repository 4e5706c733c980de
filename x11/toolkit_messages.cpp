// The toolkit's and Xlib's messages written through the program's writer.
#include "x11/toolkit_messages.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/message.h"

// Only the template is scanned, never an inserted parameter. For example, "%s: %d%%" with the one
// parameter "box" gives "box: %d%".
std::string toolkit_message_text(const char *text, const char *const *params, unsigned count)
{
    std::string out;
    unsigned next = 0;
    for (const char *p = text ? text : ""; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            // The index is checked before the array and the array before its entry. The position
            // moves on even past the count, so each surplus %s becomes empty text.
            const char *param = next < count && params && params[next] ? params[next] : "";
            next++;
            out += param;
            // Steps over the second character of the pair; the loop's own step takes the first.
            // Looking at p[1] stays within the string, since p[0] is not the terminating null.
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

static void line_write(const char *kind, const std::string &text)
{
    // Built whole first, so that a message and its line end go out in a single write.
    std::string line = std::string(kind) + ": " + text + "\n";
    message_write(line.data(), line.size());
}

static void toolkit_warning(String text)
{
    if (text && *text)
        line_write("Warning", text);
}

// _X_NORETURN, not [[noreturn]]: the toolkit's handler types carry it.
static void toolkit_error(String text) _X_NORETURN;
static void toolkit_error(String text)
{
    // An empty error still gets its line, unlike an empty warning, because the program ends here
    // and should not do so silently.
    line_write("Error", text ? text : "");
    exit(1);
}

static std::string toolkit_message(String name, String type, String cls, String default_text,
                                   String *params, Cardinal *count)
{
    char text[1000];
    // Keeps the buffer a valid empty string should the lookup write nothing. The size passed below
    // limits the template to 999 characters and a null; parameters go in afterwards, outside that
    // limit.
    text[0] = 0;
    XtGetErrorDatabaseText(name, type, cls, default_text, text, sizeof text);
    // A null count is taken as no parameters, so any %s in the template comes out empty.
    return toolkit_message_text(text, params, count ? *count : 0);
}

static void toolkit_warning_message(String name, String type, String cls, String default_text,
                                    String *params, Cardinal *count)
{
    std::string text = toolkit_message(name, type, cls, default_text, params, count);
    if (!text.empty())
        line_write("Warning", text);
}

static void toolkit_error_message(String name, String type, String cls, String default_text,
                                  String *params, Cardinal *count) _X_NORETURN;
static void toolkit_error_message(String name, String type, String cls, String default_text,
                                  String *params, Cardinal *count)
{
    line_write("Error", toolkit_message(name, type, cls, default_text, params, count));
    exit(1);
}

// Xlib's texts for a connection that is gone, as its own handler prints
// them.
[[noreturn]] static int x_io_error(Display *dpy)
{
    // Saved first, because the ioctl and the output calls below may overwrite errno.
    int error = errno;
    // EPIPE comes from writing to a connection whose far end is closed.
    int killed = error == EPIPE;
    // A connection closed at the far end leaves EAGAIN from the last read,
    // with nothing left to read.
    if (error == EAGAIN) {
        int pending = 0;
        // Only a successful query that finds zero bytes waiting counts as a closed connection; if
        // the ioctl fails, the general message with the error number is used.
        if (ioctl(ConnectionNumber(dpy), FIONREAD, &pending) == 0 && pending == 0)
            killed = 1;
    }
    if (killed)
        message_printf("X connection to %s broken (explicit kill or server shutdown).\r\n",
                       DisplayString(dpy));
    else
        message_printf("XIO:  fatal IO error %d (%s) on X server \"%s\"\r\n"
                       "      after %lu requests (%lu known processed) with %d events remaining.\r\n",
                       error, strerror(error), DisplayString(dpy),
                       (unsigned long)(NextRequest(dpy) - 1),
                       (unsigned long)LastKnownRequestProcessed(dpy), QLength(dpy));
    exit(1);
}

// The Msg handlers get a name, type, class and parameters to look up and fill in, the plain ones a
// finished text. Both kinds are replaced, so either route ends in line_write().
void toolkit_messages_route(void)
{
    XtSetWarningMsgHandler(toolkit_warning_message);
    XtSetErrorMsgHandler(toolkit_error_message);
    XtSetWarningHandler(toolkit_warning);
    XtSetErrorHandler(toolkit_error);
    XSetIOErrorHandler(x_io_error);
}

// The I/O error handler is not set again here: Xlib keeps one for the whole process, not one per
// application context.
void toolkit_messages_route_app(XtAppContext app)
{
    XtAppSetWarningMsgHandler(app, toolkit_warning_message);
    XtAppSetErrorMsgHandler(app, toolkit_error_message);
    XtAppSetWarningHandler(app, toolkit_warning);
    XtAppSetErrorHandler(app, toolkit_error);
}
