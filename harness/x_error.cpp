// The X error report: the first protocol error is fatal, after a short
// report that names the failed request.
#include "harness/x_error.h"

#include <cstdlib>

#include "harness/harness.h"

// Reports an X protocol error on stderr and ends the process: the handler writes a heading, has
// the printer add the details, then exits instead of returning to Xlib.
int x_error_handler(Display *dpy, XErrorEvent *event)
{
    fprintf(stderr, "\nX error in %s:\n", program_name);
    print_x_error(dpy, event, stderr);
    exit(-1);
}

int print_x_error(Display *dpy, XErrorEvent *event, FILE *out)
{
    char error_text[1024];
    char request_name[1024];
    char request_code[20];

    error_text[0] = 0;
    XGetErrorText(dpy, event->error_code, error_text, sizeof error_text);
    snprintf(request_code, sizeof request_code, "%d", event->request_code);
    request_name[0] = 0;
    // The database keys core requests by decimal opcode, hence the number as text; an unlisted
    // opcode gets the empty default and prints as "()".
    XGetErrorDatabaseText(dpy, "XRequest", request_code, "", request_name, sizeof request_name);

    fprintf(out, "%s:   Failed request: %s\n", program_name, error_text);
    fprintf(out, "%s:   Major opcode:   %d (%s)\n", program_name, event->request_code, request_name);
    fprintf(out, "%s:   Resource id:    0x%lx\n", program_name, event->resourceid);
    fprintf(out, "%s:   Serial number:  %ld / %ld\n\n", program_name, long(event->serial),
            long(NextRequest(dpy) - 1));
    return 1;
}
