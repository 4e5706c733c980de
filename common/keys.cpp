// Key lookups: through the platform for its events, by keysym for the keys
// of a platform without X, and the quit-key rule.
#include "common/keys.h"

#include <X11/keysym.h>

#include <cstring>

#include "common/platform.h"

char keysym_text(KeySym keysym, unsigned int state)
{
    int c;
    if (keysym >= 0x20 && keysym <= 0x7e)
        c = int(keysym);
    else if (keysym >= 0xa0 && keysym <= 0xff)
        c = int(keysym);
    else if (keysym == XK_BackSpace || keysym == XK_Tab || keysym == XK_Linefeed ||
             keysym == XK_Return || keysym == XK_Escape || keysym == XK_Delete)
        c = int(keysym & 0x7f);
    else if (keysym == XK_KP_Enter)
        c = '\r';
    else if (keysym == XK_KP_Space)
        c = ' ';
    else if (keysym == XK_KP_Tab)
        c = '\t';
    else
        return 0;
    // As Xlib does: Control makes @ to _ (and their lower-case forms) the
    // control characters 0 to 31, and the space the NUL.
    if (state & ControlMask) {
        if ((c >= '@' && c < '\177') || c == ' ')
            c &= 0x1f;
        else if (c == '2')
            c = 0;
        else if (c >= '3' && c <= '7')
            c -= '3' - '\033';
        else if (c == '8')
            c = '\177';
        else if (c == '/')
            c = '_' & 0x1f;
    }
    return char(c);
}

void key_event_lookup_keysym(XKeyEvent *key, char *c, KeySym *keysym)
{
    *keysym = KeySym(key->keycode);
    *c = keysym_text(*keysym, key->state);
}

void key_event_lookup(XKeyEvent *key, char *c, KeySym *keysym)
{
    *c = 0;
    *keysym = 0;
    platform->key_lookup(key, c, keysym);
}

int is_quit_key(XKeyEvent *key)
{
    char c = 0;
    KeySym keysym = 0;
    key_event_lookup(key, &c, &keysym);
    return c == 'q' || c == 'Q' || c == 3 || c == 27;
}

void key_event_advance(XEvent *event, Window window)
{
    memset(event, 0, sizeof *event);
    event->xkey.type = KeyPress;
    event->xkey.display = nullptr;
    event->xkey.window = window;
    event->xkey.same_screen = True;
    event->xkey.keycode = XK_space;
}
