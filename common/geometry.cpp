// A geometry text's width and height, with the default size where one is
// left out, 0 or out of range.
#include "common/geometry.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>

// The number at *p, with an optional sign where one may stand, as a kind
// and a value; *p is left after it.
static int size_field(const char **p, int sign_allowed, int *value)
{
    const char *s = *p;
    int negative = 0;
    if (sign_allowed && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        s++;
    }
    long long n = 0;
    int digits = 0;
    for (; isdigit((unsigned char)*s); s++, digits++)
        if (n <= GEOMETRY_SIZE_MAX)
            n = n * 10 + (*s - '0');
    *p = s;
    *value = 0;
    if (!digits)
        return GEOMETRY_SIZE_ABSENT;
    if (n == 0)
        return GEOMETRY_SIZE_ZERO;
    if (negative || n > GEOMETRY_SIZE_MAX)
        return GEOMETRY_SIZE_BEYOND;
    *value = int(n);
    return GEOMETRY_SIZE_GIVEN;
}

void geometry_sizes_read(const char *text, int default_width, int default_height,
                         GeometrySizes *sizes)
{
    sizes->width_kind = sizes->height_kind = GEOMETRY_SIZE_ABSENT;
    sizes->width = default_width;
    sizes->height = default_height;
    int x, y;
    unsigned int w, h;
    int mask = text ? XParseGeometry(text, &x, &y, &w, &h) : 0;
    if (!(mask & (WidthValue | HeightValue)))
        return;
    // The fields where XParseGeometry found them: the width first (no sign),
    // then "x" and the height (a sign allowed).
    const char *p = text;
    if (*p == '=')
        p++;
    int value = 0;
    if (mask & WidthValue) {
        sizes->width_kind = size_field(&p, 0, &value);
        if (sizes->width_kind == GEOMETRY_SIZE_GIVEN)
            sizes->width = value;
    }
    if ((mask & HeightValue) && (*p == 'x' || *p == 'X')) {
        p++;
        sizes->height_kind = size_field(&p, 1, &value);
        if (sizes->height_kind == GEOMETRY_SIZE_GIVEN)
            sizes->height = value;
    }
}
