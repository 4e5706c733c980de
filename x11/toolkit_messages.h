// The X libraries' own messages through the program's writer
// (common/message.h): the toolkit's warnings and errors, and Xlib's report
// of a lost connection. Their texts stay the libraries' own. Xlib's other
// lines (a refused connection, a missing extension) are printed by the
// library itself and cannot be caught.
#pragma once

#include <X11/Intrinsic.h>

#include <string>

// Installs the handlers; called before the toolkit starts, so that its
// first warnings are caught too.
void toolkit_messages_route(void);
// Again on the application context, for a toolkit whose handlers are kept
// per context.
void toolkit_messages_route_app(XtAppContext app);

// A toolkit message text with its parameters put in for each %s, in turn
// (an absent one as the empty text); %% is a percent sign, and any other %
// stays as it is, so a parameter is never read as a format.
std::string toolkit_message_text(const char *text, const char *const *params, unsigned count);
