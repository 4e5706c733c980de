// The text and keysym of a key event. Events from an X server are looked up
// in its keyboard mapping; key events that a platform without X hands to the
// mode have no display and carry their keysym in keycode (with the modifier
// state in state), and their text is what that keysym types.
#pragma once

#include <X11/Xlib.h>

// Like XLookupString into a one-character buffer: *c is 0 when the key types
// nothing or more than one character. Goes through the platform's table.
void key_event_lookup(XKeyEvent *key, char *c, KeySym *keysym);
// The lookup of a key event without a display: its keysym from keycode.
void key_event_lookup_keysym(XKeyEvent *key, char *c, KeySym *keysym);

// q, Q, Control-C and Escape: the keys that end the program when the mode
// leaves them, on either platform.
int is_quit_key(XKeyEvent *key);

// The one character a keysym types with the given modifier state (Control
// turns letters and @[\]^_ into control characters), or 0.
char keysym_text(KeySym keysym, unsigned int state);

// A key event of the advance key space, made without a display (as a
// platform without X makes its key events): what a signal that switches
// every engine hands each mode state, as if the key had been pressed.
void key_event_advance(XEvent *event, Window window);
