// A still picture without any display: the scene drawn off screen on EGL's
// surfaceless platform (Mesa's software rasteriser, no X server, no
// compositor) and written to a PNG file. Start reading at snapshot_main in
// snapshot/run.cpp.
#pragma once

struct Platform;

// The snapshot's platform table, which snapshot_main installs.
extern const Platform snapshot_platform;

// The whole run of `engine -snapshot FILE`: start-up without X, the frames
// up to the moment asked for, the file; 0 once it is written, 1 with one
// line for anything that stops it.
int snapshot_main(int argc, char **argv);
