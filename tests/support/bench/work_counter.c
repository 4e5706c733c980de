/* Preloaded into a program run under callgrind with --collect-atstart=no:
 * counts frames shown (eglSwapBuffers calls, or XShmPutImage calls of a
 * program that presents frames drawn off screen), collects the instructions
 * of frames BENCH_WORK_FROM + 1 .. BENCH_WORK_FROM + BENCH_WORK_FRAMES (20
 * and 60 unless set: past the shader compiles, then one whole firing cycle
 * of a crank step of 12 degrees), dumps them and ends the program.
 *
 * Instruction counts do not follow the machine's speed or load, so two
 * builds compare to a fraction of a per cent with one run each. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

static long frames, from = 20, count = 60;

static long setting(const char *name, long fallback, long least)
{
    const char *text = getenv(name);
    long value = text ? atol(text) : fallback;
    return value >= least ? value : fallback;
}

static void frame_shown(void)
{
    if (frames == 0) {
        from = setting("BENCH_WORK_FROM", from, 1);
        count = setting("BENCH_WORK_FRAMES", count, 1);
    }
    frames++;
    if (frames == from)
        CALLGRIND_TOGGLE_COLLECT;
    if (frames == from + count) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS;
        _exit(0);
    }
}

#include "frame_shown.h"
