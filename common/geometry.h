// The sizes a geometry text gives, read the same way on both platforms: a
// window takes the default size in a dimension the text leaves out, gives as
// 0, or gives beyond what a window can be.
#pragma once

// The largest width or height a window may have: X's coordinates are 16-bit
// signed, and Wayland sizes are kept within the same.
enum { GEOMETRY_SIZE_MAX = 32767 };

// What the text says of one dimension.
enum {
    GEOMETRY_SIZE_ABSENT,   // not given, or the text is no geometry
    GEOMETRY_SIZE_GIVEN,    // 1 to GEOMETRY_SIZE_MAX
    GEOMETRY_SIZE_ZERO,
    GEOMETRY_SIZE_BEYOND,   // negative, or past GEOMETRY_SIZE_MAX
};

struct GeometrySizes {
    int width_kind, height_kind;
    int width, height;   // the size to use: the one given, else the default
};

// Reads the width and height of a geometry text ("[=][W][xH][{+-}X{+-}Y]",
// as XParseGeometry takes it). Numbers are read digit by digit, so that one
// past the range is never wrapped into it.
void geometry_sizes_read(const char *text, int default_width, int default_height,
                         GeometrySizes *sizes);
