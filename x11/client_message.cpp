// Client messages: the window manager's close request and ping, and a line
// for anything else, limited so that a client sending thousands of them
// neither floods standard error nor holds up the frame loop.
#include "x11/client_message.h"

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/frame_loop.h"
#include "common/harness.h"
#include "common/quote.h"
#include "common/report.h"
#include "x11/startup.h"
#include "x11/windows.h"

// ---- the limit -------------------------------------------------------------

// A slot that is free, or whose type has been quiet for a second with
// nothing owed, can be given to another type.
static int client_message_slot_idle(const ClientMessageLimit *slot, double now)
{
    return !slot->used || (now - slot->last_line >= 1.0 && slot->left_out == 0);
}

static int client_message_slot_take(ClientMessageLimit *slot, double now, unsigned long *owed)
{
    if (slot->used && now - slot->last_line < 1.0) {
        slot->left_out++;
        *owed = 0;
        return 0;
    }
    *owed = slot->left_out;
    slot->left_out = 0;
    slot->last_line = now;
    slot->used = 1;
    return 1;
}

int client_message_limit_take(ClientMessageLimits *limits, Atom type, Atom protocol, double now,
                              unsigned long *owed)
{
    ClientMessageLimit *idle = nullptr;
    for (ClientMessageLimit &slot : limits->slots) {
        if (slot.used && slot.type == type && slot.protocol == protocol)
            return client_message_slot_take(&slot, now, owed);
        if (!idle && client_message_slot_idle(&slot, now))
            idle = &slot;
    }
    if (!idle)
        return client_message_slot_take(&limits->shared, now, owed);
    memset(idle, 0, sizeof *idle);
    idle->type = type;
    idle->protocol = protocol;
    return client_message_slot_take(idle, now, owed);
}

void client_message_limits_settle(ClientMessageLimits *limits,
                                  void (*owe)(unsigned long count, void *arg), void *arg)
{
    for (ClientMessageLimit &slot : limits->slots)
        if (slot.left_out) {
            owe(slot.left_out, arg);
            slot.left_out = 0;
        }
    if (limits->shared.left_out) {
        owe(limits->shared.left_out, arg);
        limits->shared.left_out = 0;
    }
}

static ClientMessageLimits client_message_limits;

static void client_message_owed_report(unsigned long count, void *)
{
    report("... %lu more like it\n", count);
}

void client_messages_flush(void)
{
    client_message_limits_settle(&client_message_limits, client_message_owed_report, nullptr);
}

// ---- atom names --------------------------------------------------------------

// Atoms live as long as the server, so a name once read stays right.
struct AtomNameEntry {
    Atom atom;
    char *name;
};
static AtomNameEntry atom_names[CLIENT_MESSAGE_NAME_CACHE];
static unsigned atom_names_next;

static int atom_name_failed;

static int atom_name_error(Display *, XErrorEvent *)
{
    atom_name_failed = 1;
    return 0;
}

// The atom's name, or null; the text belongs to the cache. NOTE: client
// messages come from any client; a bogus atom in one must not be an X
// error, which would end the program. Such an atom is not remembered: some
// client may yet make it.
static const char *atom_name(Display *dpy, Atom atom)
{
    if (atom == None)
        return nullptr;
    for (const AtomNameEntry &entry : atom_names)
        if (entry.name && entry.atom == atom)
            return entry.name;

    XSync(dpy, False);
    XErrorHandler previous = XSetErrorHandler(atom_name_error);
    atom_name_failed = 0;
    char *name = XGetAtomName(dpy, atom);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (atom_name_failed || !name) {
        if (name)
            XFree(name);
        return nullptr;
    }

    AtomNameEntry &entry = atom_names[atom_names_next++ % CLIENT_MESSAGE_NAME_CACHE];
    free(entry.name);
    entry.atom = atom;
    entry.name = strdup(name);
    XFree(name);
    return entry.name;
}

// ---- dispatch ----------------------------------------------------------------

// The frame loop's clock, in seconds.
static double monotonic_seconds(void)
{
    return double(frame_now_usecs()) * 1e-6;
}

static void client_message_unknown(Display *dpy, Atom type, Atom protocol, int with_protocol)
{
    unsigned long owed = 0;
    if (!client_message_limit_take(&client_message_limits, type, with_protocol ? protocol : None,
                                   monotonic_seconds(), &owed))
        return;
    if (owed)
        report("... %lu more like it\n", owed);
    const char *type_name = atom_name(dpy, type);
    if (!with_protocol) {
        report("unknown ClientMessage %s received!\n",
               type_name ? quote_text(type_name).c_str() : "(null)");
        return;
    }
    // Both names are in the cache now; a second lookup may replace the first.
    std::string shown = type_name ? quote_text(type_name) : "(null)";
    const char *protocol_name = atom_name(dpy, protocol);
    report("unknown ClientMessage %s[%s] received!\n", shown.c_str(),
           protocol_name ? quote_text(protocol_name).c_str() : "(null)");
}

int client_message_dispatch(Display *dpy, XEvent *event)
{
    XClientMessageEvent *message = &event->xclient;
    if (message->message_type != wm_protocols_atom) {
        client_message_unknown(dpy, message->message_type, None, 0);
        return 0;
    }

    Atom protocol = Atom(message->data.l[0]);
    if (protocol == wm_delete_window_atom)
        return 1;
    if (protocol == net_wm_ping_atom) {
        Window vroot = virtual_root_window(DefaultScreenOfDisplay(dpy));
        XEvent answer = *event;
        answer.xclient.window = vroot;
        if (!XSendEvent(dpy, vroot, False, PropertyChangeMask, &answer))
            report("WM_PONG failed\n");
        return 0;
    }
    client_message_unknown(dpy, message->message_type, protocol, 1);
    return 0;
}
