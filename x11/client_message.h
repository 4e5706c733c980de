// Client messages to the program's windows: close requests, pings, and the
// report of any other message. Any client may send them, as fast as it
// likes: an unknown type is reported at most once a second, with a count of
// those left out, and costs no round trip once its name is known.
#pragma once

#include <X11/Xlib.h>

// Returns 1 when the message asks us to quit.
int client_message_dispatch(Display *dpy, XEvent *event);

// Writes the counts still owed for messages left out ("... N more like it");
// for the ends of the run.
void client_messages_flush(void);

// The limit on the lines, on plain values. A report stands for one message
// type (the type, and for WM_PROTOCOLS the protocol too); it is shown when
// its type had no line in the second before `now` (in seconds), else left
// out and counted. A type without a slot of its own, while every slot had a
// line within the second, shares one slot with every other such type.
enum { CLIENT_MESSAGE_LIMIT_SLOTS = 16, CLIENT_MESSAGE_NAME_CACHE = 32 };

struct ClientMessageLimit {
    Atom type;
    Atom protocol;
    double last_line;        // when its last line was written
    unsigned long left_out;  // since then
    int used;
};

struct ClientMessageLimits {
    ClientMessageLimit slots[CLIENT_MESSAGE_LIMIT_SLOTS];
    ClientMessageLimit shared;
};

// 1 when the line is to be written; *owed is then the count left out of
// that slot since its last line, to be written before it (0 for none).
int client_message_limit_take(ClientMessageLimits *limits, Atom type, Atom protocol, double now,
                              unsigned long *owed);
// Calls owe(count, arg) for each slot with messages left out, in slot order,
// and clears the counts.
void client_message_limits_settle(ClientMessageLimits *limits,
                                  void (*owe)(unsigned long count, void *arg), void *arg);
