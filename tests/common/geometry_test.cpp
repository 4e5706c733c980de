// The sizes of a geometry text, as both platforms read them: the default in
// a dimension left out, given as 0, negative or past what a window can be,
// without wrapping a number too large for an int back into range.
#include <gtest/gtest.h>

#include "common/geometry.h"
#include "common/settings_without_x.h"

namespace {

TEST(GeometrySizes, EachDimensionGivenOrTheDefault)
{
    enum { A = GEOMETRY_SIZE_ABSENT, G = GEOMETRY_SIZE_GIVEN, Z = GEOMETRY_SIZE_ZERO,
           B = GEOMETRY_SIZE_BEYOND };
    const struct {
        const char *text;
        int width_kind, height_kind, width, height;
    } cases[] = {
        {nullptr, A, A, 1280, 720},
        {"", A, A, 1280, 720},
        {"junk", A, A, 1280, 720},
        {"640x480", G, G, 640, 480},
        {"=640x480+10-20", G, G, 640, 480},
        {"640X480", G, G, 640, 480},
        {"+50+60", A, A, 1280, 720},
        {"-0-0", A, A, 1280, 720},
        {"640", G, A, 640, 720},
        {"x300", A, G, 1280, 300},
        {"0x0", Z, Z, 1280, 720},
        {"1x0", G, Z, 1, 720},
        {"100x-0", G, Z, 100, 720},
        {"32767x32767", G, G, 32767, 32767},
        {"32768x100", B, G, 1280, 100},
        {"65536x100", B, G, 1280, 100},
        {"100x-5", G, B, 100, 720},
        {"100x+5", G, G, 100, 5},
        {"2147483648", B, A, 1280, 720},
        // An int's arithmetic would wrap these to 100.
        {"4294967396x4294967396", B, B, 1280, 720},
        {"99999999999999999999999x1", B, G, 1280, 1},
        {"0000000000000000000100x50", G, G, 100, 50},
    };
    for (const auto &c : cases) {
        GeometrySizes sizes;
        geometry_sizes_read(c.text, 1280, 720, &sizes);
        const char *shown = c.text ? c.text : "(null)";
        EXPECT_EQ(sizes.width_kind, c.width_kind) << shown;
        EXPECT_EQ(sizes.height_kind, c.height_kind) << shown;
        EXPECT_EQ(sizes.width, c.width) << shown;
        EXPECT_EQ(sizes.height, c.height) << shown;
    }
}

// The size the platforms without X (Wayland, a snapshot) take from the
// "geometry" setting: the same as on X11 for every form.
TEST(GeometrySizes, WithoutXTheSizesX11Takes)
{
    const struct {
        const char *text;
        int width, height;
    } cases[] = {
        {nullptr, 1280, 720},
        {"640x480+10+10", 640, 480},
        {"+50+60", 1280, 720},
        {"400x300+100+100", 400, 300},
        {"640", 640, 720},
        {"x300", 1280, 300},
        {"0x0", 1280, 720},
        {"0x300", 1280, 300},
        {"0x99999", 1280, 720},
        {"65536x100", 1280, 100},
        {"100x-5", 100, 720},
        {"2147483648", 1280, 720},
        {"4294967396x4294967396", 1280, 720},
        {"32767x32767", 32767, 32767},
        {"junk", 1280, 720},
    };
    for (const auto &c : cases) {
        int width = 0, height = 0;
        settings_geometry_size(c.text, &width, &height);
        EXPECT_EQ(width, c.width) << (c.text ? c.text : "(null)");
        EXPECT_EQ(height, c.height) << (c.text ? c.text : "(null)");
    }
}

}  // namespace
