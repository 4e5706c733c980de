/*
 * Runs programs with their output sent to temporary files, so a child that writes a lot never
 * blocks on a full pipe and its text can be read while it runs. Process::start forks and executes;
 * running and wait both collect the child and keep its outcome in finished_. done_ then records
 * that the pid has been reaped and must be neither waited for nor signalled again. The destructor
 * kills a child still running and removes the files.
 */
#include "support/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

static std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A new file of the process's own, with the tag as its suffix: the file the
// destructor removes is the one made here, so nothing is left in /tmp.
static std::string temp_path(const char *tag)
{
    std::string name = std::string("/tmp/engine-test-XXXXXX") + tag;
    // mkstemps fills in the X characters in place; the suffix length tells it where they end.
    int fd = mkstemps(name.data(), int(strlen(tag)));
    if (fd < 0)
        return "";
    close(fd);
    return name;
}

Process::~Process()
{
    if (pid_ > 0 && !done_)
        stop(SIGKILL, 5);
    if (!out_path_.empty())
        unlink(out_path_.c_str());
    if (!err_path_.empty())
        unlink(err_path_.c_str());
}

bool Process::start(const std::vector<std::string> &argv, const RunOptions &options)
{
    out_path_ = temp_path(".out");
    err_path_ = temp_path(".err");
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal only covers a parent that dies after prctl. If it died between fork and
        // that call, the parent pid has already changed and the child leaves here.
        if (getppid() != parent)
            _exit(1);
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        // Done before the closing loop, so stderr_fd need not be listed in keep_fds.
        dup2(options.stderr_fd >= 0 ? options.stderr_fd : err, 2);
        for (int fd = 3; fd < 1024; fd++)
            if (std::find(options.keep_fds.begin(), options.keep_fds.end(), fd) ==
                options.keep_fds.end())
                close(fd);
        // Clears close-on-exec, which would otherwise shut the kept descriptors at execvp.
        for (int fd : options.keep_fds)
            fcntl(fd, F_SETFD, 0);
        for (int fd : options.close_fds)
            close(fd);
        for (const auto &e : options.env) {
            // Splits at the first equals sign: "A=b=c" sets A to "b=c", and "A=" sets it to an
            // empty string.
            auto eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char *> cargv;
        for (auto &a : argv)
            cargv.push_back(const_cast<char *>(a.c_str()));
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        // A failed exec shows up as exit status 127, not as a false return from start. _exit keeps
        // the child from running the test program's exit handlers and flushing its copied buffers.
        _exit(127);
    }
    pid_ = pid;
    done_ = false;
    return true;
}

static void fill_status(RunResult *r, int status)
{
    if (WIFEXITED(status)) {
        r->exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r->exit_status = -1;
        r->term_signal = WTERMSIG(status);
    }
}

bool Process::running()
{
    if (done_ || pid_ <= 0)
        return false;
    int status;
    // This reaps the child, and the kernel hands out a status only once, so it is stored for a
    // later wait.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        fill_status(&finished_, status);
        done_ = true;
        return false;
    }
    return true;
}

RunResult Process::wait(double timeout)
{
    if (!done_ && pid_ > 0) {
        int waited_ms = 0;
        int status;
        for (;;) {
            pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                fill_status(&finished_, status);
                break;
            }
            // Checked after waitpid, so even a timeout of 0 collects a child that has already
            // ended. With 0.05, the kill comes after five sleeps of 10 ms.
            if (waited_ms >= timeout * 1000) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                fill_status(&finished_, status);
                finished_.timed_out = true;
                break;
            }
            usleep(10000);
            waited_ms += 10;
        }
        done_ = true;
    }
    RunResult r = finished_;
    r.out = read_file(out_path_);
    r.err = read_file(err_path_);
    return r;
}

RunResult Process::stop(int signal_number, double timeout)
{
    // An unreaped pid cannot be reused, so the signal cannot reach another process.
    if (!done_ && pid_ > 0 && running())
        kill(pid_, signal_number);
    return wait(timeout);
}

std::string Process::err_so_far() const
{
    return read_file(err_path_);
}

std::string Process::out_so_far() const
{
    return read_file(out_path_);
}

RunResult run_program(const std::vector<std::string> &argv, const RunOptions &options)
{
    Process p;
    if (!p.start(argv, options))
        return RunResult();
    return p.wait(options.timeout);
}

std::string engine_binary()
{
    const char *override_path = getenv("ENGINE_BINARY");
    // The environment variable wins over the compiled-in macro of the same name, unless it is
    // empty.
    return override_path && *override_path ? override_path : ENGINE_BINARY;
}

std::vector<std::string> engine_command(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {engine_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string test_program_path()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminator, so the length comes from its result.
    return n <= 0 ? "" : std::string(path, size_t(n));
}
