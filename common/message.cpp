// The writer behind every message: whole lines to standard error, never
// waiting for room (see message.h).
#include "common/message.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/harness.h"
#include "common/utf8.h"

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

// What of the pieces went at once, in bytes: 0 when nothing could.
static size_t pieces_write(MessageWay way, iovec *pieces, int count)
{
    size_t total = 0, done = 0;
    for (int i = 0; i < count; i++)
        total += pieces[i].iov_len;
    int first = 0;
    while (done < total) {
        while (first < count && pieces[first].iov_len == 0)
            first++;
        iovec part[4];
        int n = 0;
        size_t room = way == MESSAGE_POLLED ? PIPE_BUF : total;
        for (int i = first; i < count && n < 4 && room > 0; i++) {
            part[n] = pieces[i];
            if (part[n].iov_len > room)
                part[n].iov_len = room;
            room -= part[n].iov_len;
            n++;
        }
        ssize_t wrote;
        if (way == MESSAGE_SOCKET) {
            msghdr message = {};
            message.msg_iov = part;
            message.msg_iovlen = size_t(n);
            wrote = sendmsg(2, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        } else {
            if (way == MESSAGE_POLLED) {
                // A pipe with room takes PIPE_BUF bytes without waiting.
                pollfd fd = {2, POLLOUT, 0};
                if (poll(&fd, 1, 0) != 1 || !(fd.revents & POLLOUT))
                    break;
            }
            wrote = writev(2, part, n);
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += size_t(wrote);
        for (size_t left = size_t(wrote); left > 0 && first < count; first++) {
            size_t take = left < pieces[first].iov_len ? left : pieces[first].iov_len;
            pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + take;
            pieces[first].iov_len -= take;
            left -= take;
            if (pieces[first].iov_len > 0)
                break;
        }
    }
    return done;
}

const char *message_name(void)
{
    return program_name ? program_name : "engine";
}

size_t message_name_bytes(void)
{
    const char *name = message_name();
    return utf8_fit_bytes(name, strnlen(name, MESSAGE_NAME_MAX + 4), MESSAGE_NAME_MAX);
}

// The EGL diagnostics' prefix.
enum { PREFIX_NAME_MAX = 40 };

// Room for 40 characters of name, ": ", "HH:MM:SS" and the NUL, with slack.
static char prefix_buffer[64];

// The name is cut between characters.
void timestamped_prefix_format(char *buffer, size_t size, const char *name,
                               int hour, int minute, int second)
{
    const char *text = name ? name : "";
    size_t bytes = utf8_fit_bytes(text, strnlen(text, PREFIX_NAME_MAX + 4), PREFIX_NAME_MAX);
    snprintf(buffer, size, "%.*s: %02d:%02d:%02d", int(bytes), text, hour, minute, second);
}

const char *timestamped_prefix(void)
{
    time_t now = time(nullptr);
    struct tm local;
    memset(&local, 0, sizeof local);
    localtime_r(&now, &local);
    timestamped_prefix_format(prefix_buffer, sizeof prefix_buffer, program_name,
                              local.tm_hour, local.tm_min, local.tm_sec);
    return prefix_buffer;
}

static void line_put(MessageWay way, const char *line, size_t length)
{
    char note[256];
    int note_length = 0;
    if (lines_lost)
        note_length = snprintf(note, sizeof note, "%.*s: %lu lines lost: standard error was full\n",
                               int(message_name_bytes()), message_name(), lines_lost);
    if (note_length < 0 || size_t(note_length) >= sizeof note)
        note_length = 0;
    // One write, so that a line is whole in a pipe that others write to.
    char newline[] = "\n";
    size_t cut = line_cut ? 1 : 0;
    size_t lead = cut + size_t(note_length);
    iovec pieces[3] = {
        {newline, cut},
        {note, size_t(note_length)},
        {const_cast<char *>(line), length},
    };
    size_t done = pieces_write(way, pieces, 3);
    if (done == lead + length) {
        lines_lost = 0;
        line_cut = 0;
        return;
    }
    if (done > 0) {
        size_t k = done - 1;   // the last byte that went
        char last = k < cut ? '\n' : k < lead ? note[k - cut] : line[k - lead];
        line_cut = last != '\n';
    }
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

void message_vprintf_after(const char *prefix, const char *format, va_list args)
{
    char line[1024];
    int lead = snprintf(line, sizeof line, "%s", prefix ? prefix : "");
    if (lead < 0)
        return;
    if (size_t(lead) >= sizeof line)
        lead = int(utf8_fit_bytes(line, sizeof line - 1, sizeof line / 2));
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(line + lead, sizeof line - size_t(lead), format, args);
    if (n < 0) {
        va_end(again);
        return;
    }
    size_t length = size_t(lead) + size_t(n);
    if (length < sizeof line) {
        message_write(line, length);
    } else if (char *whole = static_cast<char *>(malloc(length + 1))) {
        memcpy(whole, line, size_t(lead));
        vsnprintf(whole + lead, size_t(n) + 1, format, again);
        message_write(whole, length);
        free(whole);
    } else {
        size_t cut = utf8_fit_bytes(line, sizeof line - 1, sizeof line - 2);
        line[cut] = '\n';
        message_write(line, cut + 1);
    }
    va_end(again);
}

void message_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    message_vprintf_after("", format, args);
    va_end(args);
}
