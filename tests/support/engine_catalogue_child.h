// Helpers of the engine tests: a function run in a child process with its
// standard error captured, a look at the random numbers to come, and a
// child left without memory.
// NOTE: test files include <gtest/gtest.h> before this header.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Leaves the child process with no memory to allocate.
inline void exhaust_memory()
{
    long pages = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld", &pages) != 1)
        _exit(99);
    fclose(f);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (1 << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(99);
    // Each block keeps the one before, so that no allocation is unused.
    // Below 1 KiB every size class is asked for: blocks freed before the
    // fork wait in per-size caches that no other size takes.
    void **chain = nullptr;
    for (int got = 1; got;) {
        got = 0;
        for (size_t size = 1 << 20; size >= sizeof(void *); size = size > 1024 ? size / 2 : size - 8)
            while (void **block = (void **)malloc(size)) {
                *block = chain;
                chain = block;
                got = 1;
            }
    }
    static void **volatile kept;
    kept = chain;
    (void)kept;
}
