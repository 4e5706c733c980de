// The message writer on every kind of standard error a parent may hand the
// program: lines go out whole and at once, a line that cannot go now is
// dropped and counted instead of waited for, the next line that gets
// through says how many were lost, and the parent's file description keeps
// its flags. Each case runs in a child of its own with the kind on its
// descriptor 2, and must end within a few seconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "common/harness.h"
#include "common/message.h"
#include "common/report.h"
#include "support/compositor.h"

// This program drives no mode.
HarnessTable harness_table = {};

namespace {

namespace fs = std::filesystem;

enum Kind { PIPE, FIFO, PTY, PTY_MASTER, FILE_, DEV_NULL, CLOSED, SOCKET };

struct WriterCase {
    const char *name;
    Kind kind;
    // Before the first lines: the kind is filled until it takes no more, and
    // then `room` bytes are read out of it again.
    bool full;
    size_t room;
    // The first lines, written while it is (or is not) full; then the kind
    // is emptied and the second lines written.
    std::vector<std::string> first, second;
    // What the reader finds after the filler: all the child wrote.
    std::string expected;
};

void PrintTo(const WriterCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::string long_line(8000, 'L');

// Everything that can be read now from a non-blocking descriptor.
std::string drain(int fd)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return text;
        text.append(buffer, size_t(n));
    }
}

void fill(int fd, bool socket)
{
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string block(4096, 'f');
    // NOTE: a terminal moves what it took on to its reader's side a moment
    // later, which makes room again: filled only once a pass after a pause
    // takes nothing.
    for (size_t taken = 1; taken > 0;) {
        taken = 0;
        for (ssize_t n; (n = socket ? send(fd, block.data(), block.size(), MSG_DONTWAIT)
                                    : write(fd, block.data(), block.size())) > 0;)
            taken += size_t(n);
        // Single bytes into what a block left.
        while ((socket ? send(fd, "f", 1, MSG_DONTWAIT) : write(fd, "f", 1)) == 1)
            taken++;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fcntl(fd, F_SETFL, flags);
}

bool wait_readable(int fd, double seconds)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, int(seconds * 1000)) == 1;
}

// The child's end within the time, or false after killing it.
bool child_end(pid_t pid, double seconds, int *status)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// The child: its lines, a byte on `done` after each part, and the second
// part only once a byte comes on `go`.
[[noreturn]] void child_run(const WriterCase &c, int target, int done, int go)
{
    if (c.kind == CLOSED)
        close(2);
    else
        dup2(target, 2);
    for (const std::string &line : c.first)
        report("%s\n", line.c_str());
    if (write(done, "1", 1) != 1)
        _exit(2);
    char byte;
    if (read(go, &byte, 1) != 1)
        _exit(3);
    for (const std::string &line : c.second)
        report("%s\n", line.c_str());
    if (write(done, "2", 1) != 1)
        _exit(4);
    _exit(0);
}

class Writer : public testing::TestWithParam<WriterCase> {};

TEST_P(Writer, NeverWaitsAndCountsWhatItDrops)
{
    const WriterCase &c = GetParam();
    // The reader's end, and the end the child writes to (the parent's own
    // description, whose flags are checked afterwards).
    int reader = -1, target = -1;
    std::string dir = temp_dir();
    std::string file = dir + "/stderr";
    switch (c.kind) {
    case PIPE: {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        reader = fds[0], target = fds[1];
        break;
    }
    case FIFO:
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        reader = open(file.c_str(), O_RDONLY | O_NONBLOCK);
        target = open(file.c_str(), O_WRONLY);
        break;
    case PTY: {
        ASSERT_EQ(openpty(&reader, &target, nullptr, nullptr, nullptr), 0);
        termios raw;
        tcgetattr(target, &raw);
        cfmakeraw(&raw);
        tcsetattr(target, TCSANOW, &raw);
        break;
    }
    case PTY_MASTER: {
        // The master is written as it is, a line only when poll finds room:
        // a master has no /proc link that opens it again.
        ASSERT_EQ(openpty(&target, &reader, nullptr, nullptr, nullptr), 0);
        termios raw;
        tcgetattr(reader, &raw);
        cfmakeraw(&raw);
        tcsetattr(reader, TCSANOW, &raw);
        break;
    }
    case FILE_:
        target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The parent's lines before and after the child's: one offset.
        ASSERT_EQ(write(target, "before\n", 7), 7);
        break;
    case DEV_NULL:
    case CLOSED:
        target = open("/dev/null", O_WRONLY);
        break;
    case SOCKET: {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        reader = fds[0], target = fds[1];
        break;
    }
    }
    ASSERT_GE(target, 0);
    if (reader >= 0)
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
    int flags_before = fcntl(target, F_GETFL);
    if (c.full) {
        fill(target, c.kind == SOCKET);
        std::string out;
        while (out.size() < c.room && wait_readable(reader, 1)) {
            char buffer[4096];
            ssize_t n = read(reader, buffer, std::min(sizeof buffer, c.room - out.size()));
            if (n <= 0)
                break;
            out.append(buffer, size_t(n));
        }
    }

    int done[2], go[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        child_run(c, target, done[1], go[0]);
    close(done[1]);
    close(go[0]);

    // Each part must be over at once, whatever the reader does.
    char byte = 0;
    if (!wait_readable(done[0], 5)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the first lines waited";
    }
    EXPECT_EQ(read(done[0], &byte, 1), 1);
    std::string got;
    if (reader >= 0) {
        if (c.full) {
            // Emptied: the filler and whatever part of a line got in.
            std::string out = drain(reader);
            size_t filler = out.find_first_not_of('f');
            got += filler == std::string::npos ? "" : out.substr(filler);
        } else {
            got += drain(reader);
        }
    }
    EXPECT_EQ(write(go[1], "g", 1), 1);
    if (!wait_readable(done[0], 5)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the second lines waited";
    }
    EXPECT_EQ(read(done[0], &byte, 1), 1);
    int status = 0;
    EXPECT_TRUE(child_end(pid, 5, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    if (reader >= 0) {
        wait_readable(reader, 0.2);
        got += drain(reader);
    }
    if (c.kind == FILE_) {
        EXPECT_EQ(write(target, "after\n", 6), 6);
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        got = all.str();
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(fcntl(target, F_GETFL), flags_before) << "the parent's description changed";

    close(done[0]);
    close(go[1]);
    close(target);
    if (reader >= 0)
        close(reader);
    fs::remove_all(dir);
}

const std::string lost3 = "engine: 3 lines lost: standard error was full\n";
const std::string lost1 = "engine: 1 lines lost: standard error was full\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, Writer,
    testing::Values(
        // Every line, whole, in order.
        WriterCase{"pipe", PIPE, false, 0, {"a", "b"}, {"c"}, "engine: a\nengine: b\nengine: c\n"},
        // Nobody reads: three lines dropped, then the count before the next.
        WriterCase{"pipeFull", PIPE, true, 0, {"a", "b", "c"}, {"d"}, lost3 + "engine: d\n"},
        // Room for part of a long line: the part goes, the line counts as
        // lost, and what comes next starts on a line of its own.
        WriterCase{"pipeRoomForPartOfALine",
                   PIPE,
                   true,
                   4096,
                   {long_line},
                   {"d"},
                   ("engine: " + long_line).substr(0, 4096) + "\n" + lost1 + "engine: d\n"},
        WriterCase{"namedFifo", FIFO, false, 0, {"a"}, {"b"}, "engine: a\nengine: b\n"},
        WriterCase{"namedFifoFull", FIFO, true, 0, {"a", "b", "c"}, {"d"}, lost3 + "engine: d\n"},
        WriterCase{"terminal", PTY, false, 0, {"a"}, {"b"}, "engine: a\nengine: b\n"},
        WriterCase{"terminalMaster", PTY_MASTER, false, 0, {"a"}, {"b"}, "engine: a\nengine: b\n"},
        WriterCase{"terminalMasterFull", PTY_MASTER, true, 0, {"a", "b", "c"}, {"d"},
                   lost3 + "engine: d\n"},
        // A file is written through the parent's own offset.
        WriterCase{"regularFile",
                   FILE_,
                   false,
                   0,
                   {"a"},
                   {"b"},
                   "before\nengine: a\nengine: b\nafter\n"},
        WriterCase{"devNull", DEV_NULL, false, 0, {"a"}, {"b"}, ""},
        // Nothing to write to: nothing written, no end.
        WriterCase{"closed", CLOSED, false, 0, {"a"}, {"b"}, ""},
        WriterCase{"socket", SOCKET, false, 0, {"a"}, {"b"}, "engine: a\nengine: b\n"},
        WriterCase{"socketFull", SOCKET, true, 0, {"a", "b", "c"}, {"d"}, lost3 + "engine: d\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Lines of a text come out as lines, each counted; a text without a newline
// is a line too.
TEST(WriterLines, EachLineOfATextCounts)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fill(fds[1], false);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 2);
        const char text[] = "one\ntwo\nthree";
        message_write(text, sizeof text - 1);
        _exit(message_lines_lost() == 3 ? 0 : 1);
    }
    int status = 0;
    EXPECT_TRUE(child_end(pid, 5, &status)) << "the text waited";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
