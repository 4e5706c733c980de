// The signal handler and its self-pipe. Everything the handler touches is a
// volatile sig_atomic_t or a system call that is safe in a handler (write,
// _exit); it allocates nothing, so a flood of signals costs one byte in the
// pipe at most, however many arrive between two takes.
#include "common/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

static int pipe_read = -1;
static int pipe_write = -1;

static volatile sig_atomic_t end_raised;
static volatile sig_atomic_t end_signo;
static volatile sig_atomic_t reload_raised;
static volatile sig_atomic_t switch_raised;
// A byte is in the pipe that no take has drained yet.
static volatile sig_atomic_t byte_pending;
// A loop takes the bits: from then on an END waits for it.
static volatile sig_atomic_t loop_taking;

int signals_status_for(int signo)
{
    return signo == SIGINT ? 130 : 0;
}

static void signal_note(int signo)
{
    int saved_errno = errno;
    switch (signo) {
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
        // The first END decides the status; later ones change nothing.
        if (!end_signo)
            end_signo = signo;
        end_raised = 1;
        if (!loop_taking)
            _exit(signals_status_for(end_signo));
        break;
    case SIGUSR1:
        reload_raised = 1;
        break;
    case SIGUSR2:
        switch_raised = 1;
        break;
    default:
        break;
    }
    if (!byte_pending && pipe_write >= 0) {
        byte_pending = 1;
        char byte = 1;
        // A full pipe (it never is: one byte at most) or a closed one loses
        // only the wake-up; the flag above is what counts.
        ssize_t written = write(pipe_write, &byte, 1);
        (void)written;
    }
    errno = saved_errno;
}

static const int signos[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2};

static void signals_set(sigset_t *set)
{
    sigemptyset(set);
    for (int signo : signos)
        sigaddset(set, signo);
}

static void pipe_ignore(void)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void signals_hold(void)
{
    pipe_ignore();
    sigset_t held;
    signals_set(&held);
    sigprocmask(SIG_BLOCK, &held, nullptr);
}

void signals_install(void)
{
    static int installed;
    if (installed)
        return;
    installed = 1;

    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        pipe_read = fds[0];
        pipe_write = fds[1];
    }

    pipe_ignore();
    struct sigaction action = {};
    action.sa_handler = signal_note;
    // NOTE: SA_RESTART, so a signal never fails a read or write inside the
    // X or Wayland libraries or the GL; the loops' waits (select, poll) end
    // early whatever the flag, which is what wakes them.
    action.sa_flags = SA_RESTART;
    signals_set(&action.sa_mask);
    for (int signo : signos)
        sigaction(signo, &action, nullptr);
    // A signal held since signals_hold is served here, by the handler.
    sigset_t held;
    signals_set(&held);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

int signals_fd(void)
{
    return pipe_read;
}

unsigned signals_take(void)
{
    loop_taking = 1;
    // Cleared before the drain: a signal after this point writes a new byte,
    // so a wait that follows wakes for it.
    byte_pending = 0;
    if (pipe_read >= 0) {
        char buffer[64];
        while (read(pipe_read, buffer, sizeof buffer) > 0) {
        }
    }
    unsigned bits = 0;
    if (end_raised) {
        end_raised = 0;
        bits |= SIGNAL_END;
    }
    if (reload_raised) {
        reload_raised = 0;
        bits |= SIGNAL_RELOAD;
    }
    if (switch_raised) {
        switch_raised = 0;
        bits |= SIGNAL_SWITCH;
    }
    return bits;
}

int signals_end_status(void)
{
    return signals_status_for(end_signo);
}
