// Helpers of the engine tests: a function run in a child process with its
// standard error captured, and a look at the random numbers to come.
// NOTE: test files include <gtest/gtest.h> before this header.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "adapter/random.h"

struct ChildResult {
    int exit_status = -1;   // -1 when the child did not exit normally
    std::string err;
};

// Runs fn in a forked child; a child that returns from fn exits with 0.
template <class Fn> ChildResult run_in_child(Fn fn)
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        close(fds[1]);
        fn();
        fflush(stderr);
        _exit(0);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, (size_t)n);
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    return result;
}

// The next n numbers of the generator, which is left as it was.
inline std::vector<uint32_t> peek_random(size_t n)
{
    uint32_t table[RANDOM_TABLE_SIZE];
    int write_index, read_index;
    random_state_get(table, &write_index, &read_index);
    std::vector<uint32_t> values(n);
    for (auto &v : values)
        v = random_next();
    random_state_set(table, write_index, read_index);
    return values;
}

// A generator in a known, well-mixed state.
inline void random_known_state(uint32_t seed)
{
    random_restore_initial();
    random_seed_from(seed, 12345, 678);
}
