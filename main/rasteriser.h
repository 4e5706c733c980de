// How many rendering threads Mesa's software rasteriser (llvmpipe) starts.
// Left alone it starts one per CPU. The GL waits for them at every flush, so
// for a picture of many small triangles each extra thread buys a little
// frame rate for a great deal of CPU time. Even one costs more than it buys
// at the usual delay: handing each frame's triangles to another core adds
// about 6% to the CPU time of a frame and shortens its period by under 3%. So the program asks for none, drawing in its own thread,
// unless the user has chosen.
//
// Only the software rasteriser reads LP_NUM_THREADS; on a GPU nothing in the
// process reads it and nothing changes.
#pragma once

#include <cstddef>

// The thread count asked for when the user has not set LP_NUM_THREADS: the
// one place to change it (the manual page names it too).
enum { RASTERISER_THREADS = 0 };

// The text to put in LP_NUM_THREADS, or null when user_value is set (any
// value, even an empty one, is the user's).
const char *rasteriser_threads_value(const char *user_value);

// Sets LP_NUM_THREADS when it is unset. Must run before anything initialises
// EGL, which is when the rasteriser reads it.
void rasteriser_threads_choose(void);
