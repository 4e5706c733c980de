/* Preloaded into a program under measurement: counts heap allocations and
 * frames shown (eglSwapBuffers calls, or XShmPutImage calls of a program
 * that presents frames drawn off screen), and every BENCH_EVERY-th frame
 * (100 unless set)
 * appends one line of figures to the file named by BENCH_LOG:
 *
 *   F <frames> <monotonic ns> <user+system us, all threads> <rss kB> <allocations>
 *
 * The first swap also writes "FIRST <ns since BENCH_T0>", BENCH_T0 being the
 * wall-clock time (seconds.microseconds) the launcher noted just before exec.
 * Allocations made during swaps BENCH_TRACE_FROM .. +BENCH_TRACE_FRAMES are
 * traced: their distinct call stacks are written once at the end of that
 * window as "STACK <count>" followed by backtrace_symbols_fd lines, so that a
 * per-frame allocation can be traced to its caller.
 *
 * Nothing here allocates after start-up: figures are formatted into static
 * buffers and written with plain system calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
extern void *__libc_memalign(size_t, size_t);
extern void __libc_free(void *);

static unsigned long allocations;   /* atomically updated */
static unsigned long frames;
static int log_fd = -1;
static double t0_seconds;
static long trace_from = -1, trace_frames = 3;
static unsigned long log_every = 100;
static __thread int in_trace;

enum { TRACE_DEPTH = 24, TRACE_MAX = 512 };
struct trace {
    void *pc[TRACE_DEPTH];
    int depth;
    unsigned long count;
};
static struct trace traces[TRACE_MAX];
static int trace_count;
static volatile int tracing;
static int trace_lock;

static void note_allocation(void)
{
    __atomic_fetch_add(&allocations, 1, __ATOMIC_RELAXED);
    if (!tracing || in_trace)
        return;
    in_trace = 1;
    void *pc[TRACE_DEPTH + 2];
    int n = backtrace(pc, TRACE_DEPTH + 2);
    /* Drop this function and the interposed allocator itself. */
    void **p = pc + 2;
    n = n > 2 ? n - 2 : 0;
    while (__atomic_exchange_n(&trace_lock, 1, __ATOMIC_ACQUIRE))
        ;
    int i;
    for (i = 0; i < trace_count; i++)
        if (traces[i].depth == n && memcmp(traces[i].pc, p, sizeof(void *) * (size_t)n) == 0)
            break;
    if (i < trace_count) {
        traces[i].count++;
    } else if (trace_count < TRACE_MAX) {
        memcpy(traces[trace_count].pc, p, sizeof(void *) * (size_t)n);
        traces[trace_count].depth = n;
        traces[trace_count].count = 1;
        trace_count++;
    }
    __atomic_store_n(&trace_lock, 0, __ATOMIC_RELEASE);
    in_trace = 0;
}

void *malloc(size_t n)
{
    note_allocation();
    return __libc_malloc(n);
}

void *calloc(size_t a, size_t b)
{
    note_allocation();
    return __libc_calloc(a, b);
}

void *realloc(void *p, size_t n)
{
    note_allocation();
    return __libc_realloc(p, n);
}

void *memalign(size_t align, size_t n)
{
    note_allocation();
    return __libc_memalign(align, n);
}

void *aligned_alloc(size_t align, size_t n)
{
    note_allocation();
    return __libc_memalign(align, n);
}

int posix_memalign(void **out, size_t align, size_t n)
{
    note_allocation();
    void *p = __libc_memalign(align, n);
    if (!p)
        return 12; /* ENOMEM */
    *out = p;
    return 0;
}

void free(void *p)
{
    __libc_free(p);
}

static void log_text(const char *s, size_t n)
{
    if (log_fd >= 0 && write(log_fd, s, n) < 0) {
        /* nothing to be done about a full disk here */
    }
}

/* user+system time of every thread in microseconds, and the resident set in
 * kB from /proc. */
static void process_figures(unsigned long long *cpu_us, unsigned long long *rss_kb)
{
    static char buf[2048];
    struct rusage usage;
    *cpu_us = 0;
    *rss_kb = 0;
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        *cpu_us = (unsigned long long)usage.ru_utime.tv_sec * 1000000ULL + usage.ru_utime.tv_usec +
                  (unsigned long long)usage.ru_stime.tv_sec * 1000000ULL + usage.ru_stime.tv_usec;
    int fd = open("/proc/self/stat", O_RDONLY);
    if (fd < 0)
        return;
    ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0)
        return;
    buf[n] = 0;
    char *s = strrchr(buf, ')');
    if (!s)
        return;
    /* Field 3 follows ")"; rss is 24. */
    unsigned long long field[25] = {0};
    int index = 3;
    s++;
    while (*s && index <= 24) {
        while (*s == ' ')
            s++;
        field[index++] = strtoull(s, &s, 10);
        while (*s && *s != ' ')
            s++;
    }
    *rss_kb = field[24] * (unsigned long long)sysconf(_SC_PAGESIZE) / 1024;
}

__attribute__((constructor)) static void bench_start(void)
{
    const char *path = getenv("BENCH_LOG");
    if (path)
        log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const char *t0 = getenv("BENCH_T0");
    if (t0)
        t0_seconds = strtod(t0, NULL);
    const char *from = getenv("BENCH_TRACE_FROM");
    if (from)
        trace_from = strtol(from, NULL, 10);
    const char *count = getenv("BENCH_TRACE_FRAMES");
    if (count)
        trace_frames = strtol(count, NULL, 10);
    const char *every = getenv("BENCH_EVERY");
    if (every && strtol(every, NULL, 10) > 0)
        log_every = (unsigned long)strtol(every, NULL, 10);
    /* NOTE: the first backtrace loads the unwinder, which allocates. */
    void *pc[4];
    in_trace = 1;
    backtrace(pc, 4);
    in_trace = 0;
}

/* One frame shown: after an eglSwapBuffers, or after the XShmPutImage with
 * which a program presents a frame it drew off screen. */
static void frame_shown(void)
{
    unsigned long f = __atomic_add_fetch(&frames, 1, __ATOMIC_RELAXED);
    static char line[256];

    if (f == 1) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        double since = now.tv_sec + now.tv_nsec * 1e-9 - t0_seconds;
        int n = snprintf(line, sizeof(line), "FIRST %.0f\n", t0_seconds > 0 ? since * 1e9 : -1.0);
        log_text(line, (size_t)n);
    }
    if (trace_from >= 0) {
        if ((long)f == trace_from)
            tracing = 1;
        if ((long)f == trace_from + trace_frames) {
            tracing = 0;
            int n = snprintf(line, sizeof(line), "TRACE %ld %ld\n", trace_from, trace_frames);
            log_text(line, (size_t)n);
            for (int i = 0; i < trace_count; i++) {
                n = snprintf(line, sizeof(line), "STACK %lu\n", traces[i].count);
                log_text(line, (size_t)n);
                if (log_fd >= 0)
                    backtrace_symbols_fd(traces[i].pc, traces[i].depth, log_fd);
            }
            log_text("ENDTRACE\n", 9);
        }
    }
    if (f % log_every == 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long cpu_us, rss;
        process_figures(&cpu_us, &rss);
        int n = snprintf(line, sizeof(line), "F %lu %lld %llu %llu %lu\n", f,
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec, cpu_us, rss,
                         __atomic_load_n(&allocations, __ATOMIC_RELAXED));
        log_text(line, (size_t)n);
    }
}

#include "frame_shown.h"
