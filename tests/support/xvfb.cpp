/*
 * Starts an Xvfb child process, learns its display number through a pipe, and later ends and reaps
 * it. start() stops an earlier server first and sets pid_ and display_ only once a number has
 * arrived, so after a failed start stop() has nothing to do. A pid_ of zero or less means no
 * server.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

bool XvfbServer::start(const std::vector<std::string> &args)
{
    stop();
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                     "-noreset"};
    bool has_screen = false, has_saver = false;
    for (const auto &a : args) {
        if (a == "-screen")
            has_screen = true;
        if (a == "-s")
            has_saver = true;
    }
    // The server's own screen saver never starts by itself (Xvfb's starts
    // after ten minutes without input, and the program rests while it is
    // on); xset s activate still starts it.
    if (!has_saver) {
        argv.push_back("-s");
        argv.push_back("0");
    }
    if (!has_screen) {
        argv.push_back("-screen");
        argv.push_back("0");
        argv.push_back("1280x1024x24");
    }
    argv.insert(argv.end(), args.begin(), args.end());

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // NOTE: a test program that crashes must not leave its server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal will come; a changed parent id is
        // what shows it.
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char *> cargv;
        for (auto &a : argv)
            cargv.push_back(const_cast<char *>(a.c_str()));
        cargv.push_back(nullptr);
        execvp("Xvfb", cargv.data());
        _exit(127);
    }
    // With the parent's copy closed, read returns 0 if the child exits without writing, rather
    // than waiting out the deadline.
    close(fds[1]);
    std::string number;
    struct pollfd p = {fds[0], POLLIN, 0};
    time_t deadline = time(nullptr) + 30;
    while (time(nullptr) < deadline) {
        // The half-second limit lets the loop recheck the deadline while the server is silent.
        if (poll(&p, 1, 500) <= 0)
            continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    // A reply of 7 and a newline becomes ":7".
    display_ = ":" + number;
    return true;
}

void XvfbServer::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Allows 100 waits of 20 ms, about 2 s, before SIGKILL; waitpid also reaps the child, so no
    // zombie remains.
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
