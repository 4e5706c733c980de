// The software rasteriser's thread count (see rasteriser.h).
#include "harness/rasteriser.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

const char *rasteriser_threads_value(const char *user_value, long cpus, char *buffer,
                                     size_t size)
{
    if (user_value)
        return nullptr;
    long threads = RASTERISER_THREADS;
    // An unknown count (-1) leaves the choice as it is.
    if (cpus > 0 && cpus < threads)
        threads = cpus;
    snprintf(buffer, size, "%ld", threads);
    return buffer;
}

void rasteriser_threads_choose(void)
{
    char buffer[24];
    const char *value = rasteriser_threads_value(getenv("LP_NUM_THREADS"),
                                                 sysconf(_SC_NPROCESSORS_ONLN), buffer,
                                                 sizeof buffer);
    if (value)
        setenv("LP_NUM_THREADS", value, 0);
}
