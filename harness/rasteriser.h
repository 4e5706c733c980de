// How many rendering threads Mesa's software rasteriser (llvmpipe) starts.
// Left alone it starts one per CPU; for a picture of this size that buys
// almost no frame rate and costs a great deal of CPU, memory and start-up
// time, so the program asks for fewer, unless the user has chosen.
//
// Only the software rasteriser reads LP_NUM_THREADS; on a GPU nothing in the
// process reads it and nothing changes.
#pragma once

#include <cstddef>

// The thread count asked for when the user has not set LP_NUM_THREADS.
enum { RASTERISER_THREADS = 2 };

// The text to put in LP_NUM_THREADS, or null when user_value is set (any
// value, even an empty one, is the user's). It is RASTERISER_THREADS, or
// the CPU count when that is smaller, written into buffer.
const char *rasteriser_threads_value(const char *user_value, long cpus, char *buffer,
                                     size_t size);

// Sets LP_NUM_THREADS when it is unset. Must run before anything initialises
// EGL, which is when the rasteriser reads it.
void rasteriser_threads_choose(void);
