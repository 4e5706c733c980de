// The writer behind every message: whole lines to standard error, never
// waiting for room (see message.h).
#include "common/message.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/harness.h"

// How descriptor 2 is written without waiting.
enum MessageWay {
    MESSAGE_NOWHERE,   // closed: nothing can go
    MESSAGE_PLAIN,     // write(): never blocks, or non-blocking already
    MESSAGE_SOCKET,    // send() with MSG_DONTWAIT
    MESSAGE_POLLED,    // write() of what poll() says there is room for
};

static unsigned long lines_lost;
// The output ends inside a line that was cut short; the next starts anew.
static int line_cut;

unsigned long message_lines_lost(void)
{
    return lines_lost;
}

static int is_pty_master(const struct stat *st)
{
    // NOTE: opening a pty master's /proc link would make a new pty.
    return S_ISCHR(st->st_mode) && major(st->st_rdev) == 5 && minor(st->st_rdev) == 2;
}

// Puts a non-blocking description of the same pipe or terminal, the
// process's own, on descriptor 2. 1 on success.
static int own_description(const struct stat *st)
{
    if (is_pty_master(st))
        return 0;
    int fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat own;
    int same = fstat(fd, &own) == 0 && own.st_dev == st->st_dev && own.st_ino == st->st_ino &&
               own.st_rdev == st->st_rdev;
    int moved = same && dup2(fd, 2) == 2;
    close(fd);
    return moved;
}

// Looked at before every message: a test, or the program itself, may have
// put something else on descriptor 2 since the last one.
static MessageWay message_way(void)
{
    struct stat st;
    if (fstat(2, &st) != 0)
        return MESSAGE_NOWHERE;
    if (S_ISSOCK(st.st_mode))
        return MESSAGE_SOCKET;
    int waits = S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(2));
    if (!waits)
        return MESSAGE_PLAIN;
    int flags = fcntl(2, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK))
        return MESSAGE_PLAIN;
    return own_description(&st) ? MESSAGE_PLAIN : MESSAGE_POLLED;
}

void message_writer_start(void)
{
    message_way();
}

// What of n bytes went at once: 0 when nothing could.
static size_t bytes_write(MessageWay way, const char *bytes, size_t n)
{
    size_t done = 0;
    while (done < n) {
        size_t chunk = n - done;
        ssize_t wrote;
        if (way == MESSAGE_SOCKET) {
            wrote = send(2, bytes + done, chunk, MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (way == MESSAGE_POLLED) {
            pollfd fd = {2, POLLOUT, 0};
            if (poll(&fd, 1, 0) != 1 || !(fd.revents & POLLOUT))
                break;
            // A pipe with room takes PIPE_BUF bytes without waiting.
            wrote = write(2, bytes + done, chunk < PIPE_BUF ? chunk : PIPE_BUF);
        } else {
            wrote = write(2, bytes + done, chunk);
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += size_t(wrote);
    }
    return done;
}

static void line_put(MessageWay way, const char *line, size_t length)
{
    std::string out;
    if (line_cut)
        out += '\n';
    if (lines_lost) {
        char note[256];
        snprintf(note, sizeof note, "%s: %lu lines lost: standard error was full\n",
                 program_name ? program_name : "engine", lines_lost);
        out += note;
    }
    size_t lead = out.size();
    out.append(line, length);

    // One write, so that a line is whole in a pipe that others write to.
    size_t done = bytes_write(way, out.data(), out.size());
    if (done == out.size()) {
        lines_lost = 0;
        line_cut = 0;
        return;
    }
    if (done > 0)
        line_cut = out[done - 1] != '\n';
    // The line is lost; so are those before it unless their count went.
    lines_lost = done >= lead ? 1 : lines_lost + 1;
}

void message_write(const char *text, size_t length)
{
    if (!text || length == 0)
        return;
    MessageWay way = message_way();
    if (way == MESSAGE_NOWHERE)
        return;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && text[end] != '\n')
            end++;
        if (end < length)
            end++;
        line_put(way, text + start, end - start);
        start = end;
    }
}

std::string message_vformat(const char *format, va_list args)
{
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (n < 0) {
        va_end(again);
        return text;
    }
    if (size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else {
        text.resize(size_t(n) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(n));
    }
    va_end(again);
    return text;
}

void message_vprintf(const char *format, va_list args)
{
    std::string text = message_vformat(format, args);
    message_write(text.data(), text.size());
}

void message_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    message_vprintf(format, args);
    va_end(args);
}
