// The moment a snapshot shows: a frame count, or a time at the mode's delay.
#pragma once

#include <string>

// The default, about a second at the default delay of 30000 microseconds.
enum { SNAPSHOT_DEFAULT_FRAME = 30, SNAPSHOT_FRAMES_MAX = 1000000 };

// The frame to write (1 is the first drawn) for the snapshotFrame and
// snapshotAt settings' texts (null or blank: not given) and the delay in
// microseconds: a whole count of 1 to SNAPSHOT_FRAMES_MAX, or the frame
// shown that many seconds after the first at the delay. 0, with the line in
// *error, for a text that is neither, both given, or a time at a delay of 0.
int snapshot_moment_frames(const char *frame, const char *at, int delay, std::string *error);
