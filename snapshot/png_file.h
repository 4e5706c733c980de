// The picture's file: a PNG made with libpng, written where the user asked.
#pragma once

#include <string>
#include <vector>

// An 8-bit RGB picture, rows top down, as PNG bytes; false (and why in
// *error) when libpng refused it.
bool png_encode_rgb(const unsigned char *rgb, int width, int height,
                    std::vector<unsigned char> *png, std::string *error);

// A file opened for the picture before it is drawn, so that a path that
// cannot be written fails at once and no picture is drawn for nothing.
// Nothing in it is changed until png_file_finish.
struct PngFile {
    std::string path;
    int fd;
    bool created;   // there was no file: a failure removes it again
    bool regular;
};

// Opens path for writing, creating it where it is missing; false with the
// reason in *error (a directory, no permission, a missing folder...).
bool png_file_open(PngFile *file, const char *path, std::string *error);
// Replaces what the file held with the bytes and closes it; false with the
// reason in *error (a full disk...), a file of its own making then removed.
bool png_file_finish(PngFile *file, const std::vector<unsigned char> &bytes, std::string *error);
// Closes it unwritten; a file of its own making is removed.
void png_file_abandon(PngFile *file);
