// Running build/engine (or any program) as a user would, capturing its
// standard output and error and its exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct RunResult {
    int exit_status = -1;    // exit code, or -1 when killed by a signal
    int term_signal = 0;     // signal that ended it, 0 if it exited
    bool timed_out = false;  // it was killed because the time ran out
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> env;    // "NAME=value" set, or "NAME" removed
    double timeout = 30.0;           // seconds before SIGKILL
    std::vector<int> close_fds;      // standard descriptors closed in the child
    int stderr_fd = -1;              // standard error on this descriptor, not a file
    std::vector<int> keep_fds;       // descriptors the child inherits, at their numbers
};

// A started process whose output goes to temporary files.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool start(const std::vector<std::string> &argv, const RunOptions &options = {});
    // Waits up to timeout seconds; kills the process when it is still running.
    RunResult wait(double timeout);
    // Sends a signal and collects the result.
    RunResult stop(int signal_number = 15, double timeout = 10.0);
    bool running();
    std::string err_so_far() const;
    std::string out_so_far() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string out_path_, err_path_;
    RunResult finished_;
    bool done_ = false;
};

RunResult run_program(const std::vector<std::string> &argv, const RunOptions &options = {});

// build/engine, followed by the given arguments.
std::vector<std::string> engine_command(const std::vector<std::string> &args);
std::string engine_binary();

// The running test program's own file, for re-running it as a fixture; empty
// when it cannot be read.
std::string test_program_path();
