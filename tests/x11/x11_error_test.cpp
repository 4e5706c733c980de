// The four report lines of print_x_error for error events of known and
// unknown requests, written to a stream of the caller's choice; and the
// handler's one exception, an error saying a window drawn in is gone.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/harness.h"
#include "x11/loop.h"
#include "x11/x_error.h"

// This program drives no mode.
HarnessTable harness_table = {};

// Lets print_x_error write to a memory stream and hands back the text as a string; its return
// value goes out through result.
static std::string report_of(Display *dpy, XErrorEvent *event, int *result)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    *result = print_x_error(dpy, event, out);
    // The buffer and size are only certain to be up to date after a flush or close, so the stream
    // is closed before they are read.
    fclose(out);
    std::string text(buffer, size);
    // The memory behind open_memstream belongs to the caller, and the string has its own copy by
    // now.
    free(buffer);
    return text;
}

// Builds the whole expected report for each case and compares it exactly, including the blank line
// at its end.
TEST(XErrorReport, FourLinesNameTheRequest)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XSync(dpy, False);
    // A global that the report puts at the start of its lines; the expected text below uses the
    // same word.
    program_name = "reporter";
    // NextRequest is the serial the next request will get, so one less is the last one sent. It is
    // read once for all cases, which holds only as long as reporting an error sends no request of
    // its own.
    long current = long(NextRequest(dpy) - 1);

    struct Case {
        unsigned char error_code;
        unsigned char request_code;
        unsigned long resource;
        // The largest case, 4000000000, does not fit a signed 32-bit number; it prints as a
        // positive number where long has 64 bits.
        unsigned long serial;
        const char *error_text;
        const char *request_name;
    } cases[] = {
        {BadWindow, X_MapWindow, 0x1234abc, 17, "BadWindow (invalid Window parameter)",
         "X_MapWindow"},
        {BadAtom, X_GetProperty, 0x7f, 3, "BadAtom (invalid Atom parameter)", "X_GetProperty"},
        {BadValue, X_NoOperation, 0, 0, "BadValue (integer parameter out of range for operation)",
         "X_NoOperation"},
        // No request with these opcodes exists on the server: an empty name.
        {BadRequest, 0, 0xdead, 9, "BadRequest (invalid request code or no such operation)", ""},
        {BadRequest, 250, 0xffffffff, 4000000000ul,
         "BadRequest (invalid request code or no such operation)", ""},
    };
    for (const Case &c : cases) {
        XErrorEvent event = {};
        event.type = 0;
        event.display = dpy;
        event.resourceid = c.resource;
        event.serial = c.serial;
        event.error_code = c.error_code;
        event.request_code = c.request_code;
        int result = 0;
        std::string text = report_of(dpy, &event, &result);
        EXPECT_EQ(result, 1);
        char resource[40], serial[80];
        snprintf(resource, sizeof resource, "0x%lx", c.resource);
        // The failed request's serial comes first, then the last one sent on the connection.
        snprintf(serial, sizeof serial, "%ld / %ld", long(c.serial), current);
        std::string expected = std::string("reporter:   Failed request: ") + c.error_text + "\n" +
                               "reporter:   Major opcode:   " + std::to_string(c.request_code) +
                               " (" + c.request_name + ")\n" + "reporter:   Resource id:    " +
                               resource + "\n" + "reporter:   Serial number:  " + serial +
                               "\n\n";
        EXPECT_EQ(text, expected) << int(c.request_code);
    }
    XCloseDisplay(dpy);
}

// Makes an error event without a server. The serial is a fixed filler, as the tests using this do
// not check it.
static XErrorEvent error_event(Display *dpy, unsigned char code, unsigned char request,
                               unsigned long resource)
{
    XErrorEvent event = {};
    event.display = dpy;
    event.error_code = code;
    event.request_code = request;
    event.resourceid = resource;
    event.serial = 5;
    return event;
}

struct GoneCase {
    unsigned char error_code;
    unsigned char request_code;
    unsigned long resource;
    unsigned long gone;   // None: an ordinary error
};

// Two things must hold together: the error is BadWindow or BadDrawable, and its resource is one of
// the two watched ids. The result is that id, or None for an ordinary error. An event whose
// resource is None gives None too.
TEST(XErrorWindowGone, OnlyAMissingWatchedWindowIsItsEnd)
{
    const Window first = 0x400001, second = 0x400005;
    const GoneCase cases[] = {
        {BadWindow, X_GetWindowAttributes, first, first},
        {BadWindow, X_ClearArea, second, second},
        {BadDrawable, X_PutImage, first, first},
        {BadDrawable, X_GetGeometry, second, second},
        // Another window, or another kind of error on ours, is a real fault.
        {BadWindow, X_GetWindowAttributes, 0x400003, None},
        {BadMatch, X_ChangeWindowAttributes, first, None},
        {BadValue, X_ConfigureWindow, first, None},
        {BadColor, X_FreeColors, first, None},
        {BadWindow, X_GetWindowAttributes, None, None},
    };
    // The watched pair is kept between calls, so each later call here changes what the following
    // checks see.
    x_error_watch_windows(first, second);
    for (const GoneCase &c : cases) {
        XErrorEvent event = error_event(nullptr, c.error_code, c.request_code, c.resource);
        EXPECT_EQ(x_error_gone_window(&event), c.gone)
            << int(c.error_code) << " on 0x" << std::hex << c.resource;
    }

    // Without -pair there is no second window to watch.
    x_error_watch_windows(first, None);
    // The second window was watched a moment ago, so this also shows that a new call replaces the
    // pair and does not add to it.
    XErrorEvent event = error_event(nullptr, BadWindow, X_GetWindowAttributes, second);
    EXPECT_EQ(x_error_gone_window(&event), Window(None));
    event = error_event(nullptr, BadWindow, X_GetWindowAttributes, first);
    EXPECT_EQ(x_error_gone_window(&event), first);

    // Before the frame loop starts nothing is watched: a bad id given on the
    // command line is reported as any other error.
    x_error_watch_windows(None, None);
    // The event still names the first window, which was recognised just before; only the watch has
    // changed.
    EXPECT_EQ(x_error_gone_window(&event), Window(None));
}

TEST(XErrorWindowGoneDeathTest, HandlerEndsQuietlyForAWatchedWindowOnly)
{
    // In this style the child runs the test program anew and goes through the test up to the exit
    // statement, so the connection and the watched windows are set up again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    program_name = "reporter";
    x_error_watch_windows(0x400001, 0x400005);

    XErrorEvent gone = error_event(dpy, BadDrawable, X_PutImage, 0x400005);
    // The handler does not return, so it runs in a child process. A watched window gives its own
    // exit status and a single line in place of the report.
    EXPECT_EXIT(x_error_handler(dpy, &gone), testing::ExitedWithCode(X11_WINDOW_GONE_STATUS),
                "reporter: window 0x400005 was destroyed\n");

    XErrorEvent other = error_event(dpy, BadWindow, X_GetWindowAttributes, 0x400003);
    // An id between the two watched ones is still a stranger: the full report is printed and the
    // status is 255.
    EXPECT_EXIT(x_error_handler(dpy, &other), testing::ExitedWithCode(255),
                "X error in reporter:\nreporter:   Failed request: BadWindow");
    // The handler calls changed only their child processes. The watch set in this process has to
    // be cleared here, or later tests would inherit it.
    x_error_watch_windows(None, None);
    XCloseDisplay(dpy);
}
