// The user's resource files are read only when they are files: a FIFO
// there would hold the reader up for good, a directory gives nothing.
#pragma once

// 1 when path names a regular file or nothing at all (nothing is then
// read); 0, after one line, when it names something else.
int resource_file_usable(const char *path);
