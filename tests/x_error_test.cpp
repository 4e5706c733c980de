// The four report lines of print_x_error for error events of known and
// unknown requests, written to a stream of the caller's choice.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/harness.h"
#include "harness/x_error.h"

// This program drives no mode.
HarnessTable harness_table = {};

// Runs print_x_error against an in-memory stream and returns the text it wrote, handing its return
// value back through result.
static std::string report_of(Display *dpy, XErrorEvent *event, int *result)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    *result = print_x_error(dpy, event, out);
    // The stream has to be closed before buffer and size are read: open_memstream brings them up
    // to date only on a flush or close. The buffer then belongs to this function, hence the free
    // after the copy.
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

TEST(XErrorReport, FourLinesNameTheRequest)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XSync(dpy, False);
    program_name = "reporter";
    // NextRequest is the serial the next request will get, so one less is the last request sent.
    // It is read once, before the loop, and all five cases expect this same number, so a report
    // that sent requests of its own and printed the new count would fail.
    long current = long(NextRequest(dpy) - 1);

    struct Case {
        unsigned char error_code;
        unsigned char request_code;
        unsigned long resource;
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
        // The event's serial comes first, then the connection's: the first case gives "17 / "
        // followed by current.
        snprintf(serial, sizeof serial, "%ld / %ld", long(c.serial), current);
        // X_MapWindow is opcode 8, so the first case expects "Major opcode:   8 (X_MapWindow)".
        // The text ends in two newlines, so the report closes with an empty line.
        std::string expected = std::string("reporter:   Failed request: ") + c.error_text + "\n" +
                               "reporter:   Major opcode:   " + std::to_string(c.request_code) +
                               " (" + c.request_name + ")\n" + "reporter:   Resource id:    " +
                               resource + "\n" + "reporter:   Serial number:  " + serial +
                               "\n\n";
        EXPECT_EQ(text, expected) << int(c.request_code);
    }
    XCloseDisplay(dpy);
}
