// The software rasteriser's thread count (see rasteriser.h).
#include "harness/rasteriser.h"

#include <cstdlib>

// Turns a null getenv result into the text "1" and stores that in LP_NUM_THREADS; a non-null value
// leaves the environment alone.
const char *rasteriser_threads_value(const char *user_value)
{
    static_assert(RASTERISER_THREADS == 1, "the text below names the count");
    return user_value ? nullptr : "1";
}

void rasteriser_threads_choose(void)
{
    const char *value = rasteriser_threads_value(getenv("LP_NUM_THREADS"));
    if (value)
        setenv("LP_NUM_THREADS", value, 0);
}
