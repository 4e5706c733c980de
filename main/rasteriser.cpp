// The software rasteriser's thread count (see rasteriser.h).
#include "main/rasteriser.h"

#include <cstdio>
#include <cstdlib>

// Formats RASTERISER_THREADS into a static buffer, so the text outlives the call until setenv
// copies it; a value from the user yields null instead.
const char *rasteriser_threads_value(const char *user_value)
{
    static char text[16];
    if (user_value)
        return nullptr;
    snprintf(text, sizeof text, "%d", int(RASTERISER_THREADS));
    return text;
}

void rasteriser_threads_choose(void)
{
    const char *value = rasteriser_threads_value(getenv("LP_NUM_THREADS"));
    if (value)
        setenv("LP_NUM_THREADS", value, 0);
}
