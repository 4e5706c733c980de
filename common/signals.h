// Signals that end the program or ask it to do something, turned into bits
// that the frame loop takes between frames, so that whatever they ask for
// runs on the program's one thread and never inside a handler.
//
// The handler only sets a flag and writes one byte to a self-pipe, whose
// read end a loop can wait on beside its connection. Before the first
// signals_take (start-up, before any frame is drawn) an END ends the process
// at once with its status: nothing has been drawn that needs undoing, and a
// start-up that waits on a server would otherwise never see it.
#pragma once

// Bits that signals_take returns.
enum { SIGNAL_END = 1, SIGNAL_RELOAD = 2, SIGNAL_SWITCH = 4 };

// The first line of main: holds SIGUSR1, SIGUSR2 and the END signals until
// signals_install has its handlers in (one that comes meanwhile is served
// then), since their default action would end a process that has just been
// started; and ignores SIGPIPE for good, so a write to a pipe nobody reads
// fails with EPIPE, which the message writer counts as a line lost.
void signals_hold(void);
// SIGTERM, SIGINT, SIGHUP -> END; SIGUSR1 -> RELOAD; SIGUSR2 -> SWITCH.
// Call after the standard descriptors are safe, so the pipe is not one of
// them. Ignores SIGPIPE as signals_hold does, then lets the held signals
// in. A second call does nothing.
void signals_install(void);
// The read end of the self-pipe (non-blocking, close-on-exec), readable when
// a signal has come since the last signals_take; -1 before install.
int signals_fd(void);
// The bits raised since the last call; drains the pipe.
unsigned signals_take(void);
// The exit status for the END that arrived: 130 for SIGINT, as a shell
// reports a program interrupted from the terminal; 0 for SIGTERM and SIGHUP,
// the ordinary ways a session or a daemon is done with the program.
int signals_end_status(void);

// The status for a given signal number, as signals_end_status reports it.
int signals_status_for(int signo);
