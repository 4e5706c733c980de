// Ending by a signal: the handler's bits and self-pipe in this process,
// then build/engine ended by SIGTERM, SIGINT and SIGHUP as a user, a
// session or a daemon ends it, on X11 (its own window and the root) and on
// Wayland (weston): the status the table gives, nothing on standard error,
// a root left at its background, a window gone. A signal during start-up
// and ten thousand signals in a second end it once and grow nothing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/harness.h"
#include "common/signals.h"
#include "support/compositor.h"
#include "support/run.h"
#include "support/sanitizer.h"
#include "support/xclient.h"

// This program drives no mode.
HarnessTable harness_table = {};

namespace {

struct EndCase {
    int signo;
    const char *name;
    int status;
};

// The statuses a user meets: a shell's 130 for an interrupt from the
// terminal, 0 for a session or a daemon that is done with the program.
const EndCase end_cases[] = {
    {SIGTERM, "SIGTERM", 0},
    {SIGINT, "SIGINT", 130},
    {SIGHUP, "SIGHUP", 0},
};

const uint32_t ROOT_BACKGROUND = 0x102030;

int pipe_bytes(int fd)
{
    int bytes = -1;
    ioctl(fd, FIONREAD, &bytes);
    return bytes;
}

// ---- the module in this process ---------------------------------------------

TEST(Signals, StatusTable)
{
    for (const EndCase &c : end_cases)
        EXPECT_EQ(signals_status_for(c.signo), c.status) << c.name;
}

// Runs in this process: the first take has been made, so an end is a bit
// like the others and never ends the test.
TEST(Signals, BitsPipeAndFlood)
{
    EXPECT_EQ(signals_fd(), -1);
    signals_install();
    signals_install();   // a second call changes nothing
    int fd = signals_fd();
    ASSERT_GT(fd, 2);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(signals_take(), 0u);
    EXPECT_EQ(pipe_bytes(fd), 0);

    struct Case {
        std::vector<int> raised;
        unsigned bits;
    } cases[] = {
        {{SIGTERM}, SIGNAL_END},
        {{SIGINT}, SIGNAL_END},
        {{SIGHUP}, SIGNAL_END},
        {{SIGUSR1}, SIGNAL_RELOAD},
        {{SIGUSR2}, SIGNAL_SWITCH},
        {{SIGUSR1, SIGUSR2, SIGUSR1}, SIGNAL_RELOAD | SIGNAL_SWITCH},
        {{SIGUSR2, SIGTERM}, SIGNAL_END | SIGNAL_SWITCH},
        {{}, 0},
    };
    for (const Case &c : cases) {
        for (int signo : c.raised)
            raise(signo);
        // One byte wakes a wait, however many signals came.
        EXPECT_EQ(pipe_bytes(fd), c.raised.empty() ? 0 : 1);
        EXPECT_EQ(signals_take(), c.bits);
        EXPECT_EQ(pipe_bytes(fd), 0);
        EXPECT_EQ(signals_take(), 0u);   // taken once
    }

    // The first end decides the status.
    EXPECT_EQ(signals_end_status(), 0);

    for (int i = 0; i < 10000; i++)
        raise(i % 2 ? SIGUSR1 : SIGUSR2);
    EXPECT_EQ(pipe_bytes(fd), 1);
    EXPECT_EQ(signals_take(), unsigned(SIGNAL_RELOAD | SIGNAL_SWITCH));
}

// ---- build/engine --------------------------------------------------------------

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The caught-signal mask of a process, from /proc: the handler is in place
// once the signal's bit is set.
bool catches(pid_t pid, int signo)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return mask & (1ull << (signo - 1));
        }
    return false;
}

// The program, not the test's own child before it runs the program: that
// one still has this process's handlers.
bool runs_engine(pid_t pid)
{
    std::error_code error;
    std::filesystem::path exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return !error && exe == std::filesystem::canonical(engine_binary(), error);
}

bool wait_until_catching(Process *p, int signo, double timeout = 20)
{
    double end = seconds_now() + timeout;
    while (seconds_now() < end && p->running()) {
        if (runs_engine(p->pid()) && catches(p->pid(), signo))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The frames' own buffers move the resident size by up to about a megabyte
// either way; ten thousand signals that cost even 200 bytes each would
// show above it. NOTE: not in the sanitized build, whose allocator keeps
// every freed block a while, so the size grows with each frame there; its
// leak check at the orderly end stands in.
const long FLOOD_GROWTH_KB_MAX = 2048;

long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::set<uint32_t> colours(const Pixels &pixels)
{
    std::set<uint32_t> found;
    for (uint32_t c : pixels.rgb) {
        found.insert(c);
        if (found.size() > 2)
            break;
    }
    return found;
}

// Grabs the root until it shows more than its background: a frame drawn.
bool wait_for_root_drawing(Display *dpy, Process *p, double timeout = 30)
{
    double end = seconds_now() + timeout;
    while (seconds_now() < end && p->running()) {
        Pixels pixels;
        if (grab_window(dpy, DefaultRootWindow(dpy), &pixels) && colours(pixels).size() > 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void expect_ended(const RunResult &r, const EndCase &c, const std::string &err_before)
{
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, 0) << "killed by the signal, not ended by it";
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_EQ(r.err, err_before);
}

TEST(SignalsX11, EndOwnWindow)
{
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    for (const EndCase &c : end_cases) {
        SCOPED_TRACE(c.name);
        Process p;
        ASSERT_TRUE(p.start(engine_command({"-x11"})));
        std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
        ASSERT_EQ(own.size(), 1u) << p.err_so_far();
        std::string before = p.err_so_far();
        RunResult r = p.stop(c.signo, 20);
        expect_ended(r, c, before);
        XSync(x.dpy, False);
        EXPECT_TRUE(wait_for_windows_of_pid(x.dpy, p.pid(), 1, 0).empty());
    }
}

// What the root shows once the program has gone: its background, not the
// last frame.
TEST(SignalsX11, EndOnTheRootLeavesItsBackground)
{
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    char background[16];
    snprintf(background, sizeof background, "#%06x", ROOT_BACKGROUND);
    for (const EndCase &c : end_cases) {
        SCOPED_TRACE(c.name);
        Process p;
        ASSERT_TRUE(p.start(engine_command({"-root", "-bg", background})));
        ASSERT_TRUE(wait_for_root_drawing(x.dpy, &p)) << p.err_so_far();
        std::string before = p.err_so_far();
        RunResult r = p.stop(c.signo, 20);
        expect_ended(r, c, before);
        Pixels pixels;
        ASSERT_TRUE(grab_window(x.dpy, x.root(), &pixels));
        EXPECT_EQ(colours(pixels), std::set<uint32_t>{ROOT_BACKGROUND});
    }
    // Put back for the tests that follow.
    XSetWindowBackground(x.dpy, x.root(), 0);
    XClearWindow(x.dpy, x.root());
    XSync(x.dpy, False);
}

// The moment the handler is in place: the toolkit, EGL and the first frame
// are all still to come.
TEST(SignalsX11, EndDuringStartUp)
{
    for (const EndCase &c : end_cases) {
        SCOPED_TRACE(c.name);
        Process p;
        ASSERT_TRUE(p.start(engine_command({"-x11", "-fps"})));
        ASSERT_TRUE(wait_until_catching(&p, c.signo)) << p.err_so_far();
        RunResult r = p.stop(c.signo, 20);
        expect_ended(r, c, "");
    }
}

// Signals in a flood: the loop's bits cost no memory, and ten thousand ends
// end the program once.
TEST(SignalsX11, TenThousandInASecond)
{
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-x11", "-delay", "0", "-engine", "bmw_m3"})));
    ASSERT_EQ(wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30).size(), 1u) << p.err_so_far();
    // Past the first frames' growth.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long before = resident_kb(p.pid());
    double start = seconds_now();
    for (int i = 0; i < 10000; i++)
        kill(p.pid(), i % 2 ? SIGUSR1 : SIGUSR2);
    double took = seconds_now() - start;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(p.running()) << p.err_so_far();
    long after = resident_kb(p.pid());
    if (!test_under_asan) {
        EXPECT_LT(after - before, FLOOD_GROWTH_KB_MAX)
            << before << " kB before, " << after << " kB after";
    }
    printf("[ figures  ] 10000 signals in %.3f s; resident %ld kB, then %ld kB\n", took, before,
           after);

    std::string err = p.err_so_far();
    int sent = 0;
    while (sent < 10000 && kill(p.pid(), SIGTERM) == 0)
        sent++;
    RunResult r = p.wait(20);
    expect_ended(r, end_cases[0], err);
    printf("[ figures  ] %d SIGTERM sent\n", sent);
}

// What /proc shows of a process's USR1: 2 caught (the handler is in), 1
// held (blocked, as the first line of main leaves it), 0 neither (the
// loader's time after exec, which no program can shorten), -1 gone.
int usr1_state(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return -1;
    buffer[n] = 0;
    const char *blocked = strstr(buffer, "SigBlk:");
    const char *caught = strstr(buffer, "SigCgt:");
    if (!blocked || !caught)
        return -1;
    unsigned long long bit = 1ull << (SIGUSR1 - 1);
    if (strtoull(caught + 7, nullptr, 16) & bit)
        return 2;
    return (strtoull(blocked + 7, nullptr, 16) & bit) ? 1 : 0;
}

// A signal that comes as the program is born: sent the moment the program
// shows it is running its own code (its signals held, or its handler in),
// found by reading /proc as fast as it can be read from the exec on. USR1
// and USR2 then wait until the handlers are in and are served as usual;
// the program runs on, and ends by SIGTERM as ever. Without the hold the
// first thing seen is the handler, later; so some runs must see the hold.
TEST(SignalsX11, SignalAtBirthIsHeldNotFatal)
{
    std::string binary = engine_binary();
    const int runs = 40;
    int held = 0;
    for (int i = 0; i < runs; i++) {
        int signo = i % 2 ? SIGUSR1 : SIGUSR2;
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The test's own handlers and mask are not the program's.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(binary.c_str(), binary.c_str(), "-x11", "-geometry", "64x48", "-delay", "100000",
                  (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        char byte;
        while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(fds[0]);
        int state;
        while ((state = usr1_state(pid)) == 0) {
        }
        held += state == 1;
        kill(pid, signo);
        // Into the loop: then SIGTERM ends it in order.
        double end = seconds_now() + 20;
        int status = 0;
        pid_t done = 0;
        while (seconds_now() < end && (done = waitpid(pid, &status, WNOHANG)) == 0 &&
               usr1_state(pid) != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(pid, SIGTERM);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        if (WIFSIGNALED(status))
            ADD_FAILURE() << "run " << i << " died of signal " << WTERMSIG(status);
        else
            EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << i;
    }
    EXPECT_GT(held, 0) << "the signals were never held before the handlers were in";
    printf("[ figures  ] %d of %d runs sent their signal while it was held\n", held, runs);
}

// Standard error a pipe whose reader is gone: at the start, or while the
// program runs (a reload then has a bad line to tell of). Each line is
// dropped; the program runs on and ends by SIGTERM with status 0, on
// either platform.
void stderr_reader_gone(const std::vector<std::string> &args, RunOptions options,
                        std::function<bool(Process *)> started)
{
    std::string home = temp_dir();
    std::filesystem::create_directories(home + "/engine");
    std::ofstream(home + "/engine/config") << "*titles: true\n";
    options.env.push_back("XDG_CONFIG_HOME=" + home);
    for (bool at_start : {true, false}) {
        SCOPED_TRACE(at_start ? "no reader at the start" : "the reader gone while it runs");
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        if (at_start)
            close(fds[0]);
        RunOptions run = options;
        run.stderr_fd = fds[1];
        Process p;
        std::vector<std::string> with = args;
        // A line at the start: a value the getter refuses.
        with.insert(with.end(), {"-xrm", "*fpsTop: sometimes", "-fps"});
        ASSERT_TRUE(p.start(engine_command(with), run));
        close(fds[1]);
        ASSERT_TRUE(started(&p));
        if (!at_start) {
            close(fds[0]);
            // Lines of a reload, to a pipe nobody reads now.
            std::ofstream(home + "/engine/config") << "*delay: fast\n*titels: true\n";
            kill(p.pid(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(p.pid(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::ofstream(home + "/engine/config") << "*titles: true\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(p.running());
        RunResult r = p.stop(SIGTERM, 20);
        EXPECT_EQ(r.term_signal, 0) << "killed by signal " << r.term_signal;
        EXPECT_EQ(r.exit_status, 0);
    }
    std::filesystem::remove_all(home);
}

TEST(SignalsX11, StderrWithoutAReader)
{
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    stderr_reader_gone({"-x11", "-geometry", "160x120"}, {}, [&](Process *p) {
        return wait_for_windows_of_pid(x.dpy, p->pid(), 1, 30).size() == 1;
    });
}

// ---- Wayland ----------------------------------------------------------------

TEST(SignalsWayland, StderrWithoutAReader)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c));
    stderr_reader_gone({"-wayland"}, engine_options(c), [&](Process *p) {
        if (!wait_until_catching(p, SIGUSR1))
            return false;
        // Into the loop, past the first frames.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return p->running();
    });
}

TEST(SignalsWayland, EndAWindow)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c));
    for (const EndCase &e : end_cases) {
        SCOPED_TRACE(e.name);
        Process p;
        ASSERT_TRUE(p.start(engine_command({"-wayland"}), engine_options(c)));
        ASSERT_TRUE(wait_until_catching(&p, e.signo)) << p.err_so_far();
        // Into the loop, which waits for the compositor without a timeout
        // between frames.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(p.running()) << p.err_so_far();
        std::string before = p.err_so_far();
        RunResult r = p.stop(e.signo, 20);
        expect_ended(r, e, before);
    }
}

TEST(SignalsWayland, EndDuringStartUpAndInAFlood)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c));
    for (const EndCase &e : end_cases) {
        SCOPED_TRACE(e.name);
        Process p;
        ASSERT_TRUE(p.start(engine_command({"-wayland"}), engine_options(c)));
        ASSERT_TRUE(wait_until_catching(&p, e.signo)) << p.err_so_far();
        RunResult r = p.stop(e.signo, 20);
        expect_ended(r, e, "");
    }

    Process p;
    ASSERT_TRUE(p.start(engine_command({"-wayland", "-delay", "0", "-engine", "bmw_m3"}),
                        engine_options(c)));
    ASSERT_TRUE(wait_until_catching(&p, SIGUSR1)) << p.err_so_far();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long before = resident_kb(p.pid());
    for (int i = 0; i < 10000; i++)
        kill(p.pid(), i % 2 ? SIGUSR1 : SIGUSR2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(p.running()) << p.err_so_far();
    long after = resident_kb(p.pid());
    if (!test_under_asan) {
        EXPECT_LT(after - before, FLOOD_GROWTH_KB_MAX)
            << before << " kB before, " << after << " kB after";
    }
    std::string err = p.err_so_far();
    int sent = 0;
    while (sent < 10000 && kill(p.pid(), SIGINT) == 0)
        sent++;
    RunResult r = p.wait(20);
    expect_ended(r, end_cases[1], err);
}

}  // namespace
