// Where a point of the engine model lands in the window when motion is off,
// and tolerant colour checks of the pixels around it.
// NOTE: test files include <gtest/gtest.h> before this header.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include "support/xclient.h"

struct PictureCamera {
    int width, height;   // the window's
};

struct PicturePoint {
    int column, row;     // row 0 at the top
};

// The fixed camera of a still engine: eye (0, 2, 30) looking at the origin,
// 40 degrees high; tall windows scaled by width / height; the engine frame
// is shifted by (-5, 0, 0). The window is at most five times as wide as tall.
inline PicturePoint picture_project(const PictureCamera &cam, double x, double y, double z)
{
    double scale = cam.width < cam.height ? double(float(cam.width) / float(cam.height)) : 1.0;
    double wx = scale * (x - 5), wy = scale * y, wz = scale * z;
    const double ex = 0, ey = 2, ez = 30;
    double fx = -ex, fy = -ey, fz = -ez;
    double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    fx /= fl, fy /= fl, fz /= fl;
    // s = f x up(0, 1, 0), u = s x f
    double sx = -fz, sy = 0, sz = fx;
    double sl = std::sqrt(sx * sx + sz * sz);
    sx /= sl, sz /= sl;
    double ux = sy * fz - sz * fy, uy = sz * fx - sx * fz, uz = sx * fy - sy * fx;
    double dx = wx - ex, dy = wy - ey, dz = wz - ez;
    double xe = sx * dx + sy * dy + sz * dz;
    double ye = ux * dx + uy * dy + uz * dz;
    double depth = fx * dx + fy * dy + fz * dz;
    double f = 1 / std::tan(20 * M_PI / 180);
    double aspect = double(cam.width) / cam.height;
    double nx = f / aspect * xe / depth, ny = f * ye / depth;
    PicturePoint p;
    p.column = int(std::lround((nx + 1) / 2 * cam.width - 0.5));
    p.row = cam.height - 1 - int(std::lround((ny + 1) / 2 * cam.height - 0.5));
    return p;
}

struct Rgb {
    int r, g, b;
};

inline Rgb rgb_of(uint32_t p)
{
    return Rgb{ int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255) };
}

// At least 5 of the 9 pixels around the point pass.
inline bool picture_mostly(const Pixels &pixels, PicturePoint at, const std::function<bool(Rgb)> &pass)
{
    int n = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int x = at.column + dx, y = at.row + dy;
            if (x >= 0 && y >= 0 && x < pixels.width && y < pixels.height && pass(rgb_of(pixels.at(x, y))))
                n++;
        }
    return n >= 5;
}

inline bool is_blue(Rgb c) { return c.b > 60 && c.b > c.r + 40 && c.b > c.g + 40; }
inline bool is_green(Rgb c) { return c.g > 60 && c.g > c.r + 40 && c.g > c.b + 40; }
inline bool is_red(Rgb c) { return c.r > 60 && c.r > c.g + 40 && c.r > c.b + 40; }
inline bool is_grey(Rgb c)
{
    return c.r > 60 && std::abs(c.r - c.g) < 30 && std::abs(c.g - c.b) < 30 && std::abs(c.r - c.b) < 30;
}
// The translucent block over black: dim yellow.
inline bool is_yellowish(Rgb c) { return c.r > 30 && c.g > 30 && c.b < c.r / 2 && c.b < c.g / 2; }
// Yellow laid over something blue.
inline bool is_yellow_over_blue(Rgb c) { return c.r > 25 && c.g > 25 && c.b > 40; }
// The flash: red well above green, no blue.
inline bool is_orange(Rgb c) { return c.r > 70 && c.g > 15 && c.r * 10 > c.g * 14 && c.b < c.r / 4; }
inline bool is_dark(Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; }

inline std::string picture_describe(const Pixels &pixels, PicturePoint at)
{
    if (at.column < 0 || at.row < 0 || at.column >= pixels.width || at.row >= pixels.height)
        return "outside";
    Rgb c = rgb_of(pixels.at(at.column, at.row));
    char text[64];
    snprintf(text, sizeof text, "(%d,%d) rgb %d %d %d", at.column, at.row, c.r, c.g, c.b);
    return text;
}
