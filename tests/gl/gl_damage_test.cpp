// The damage record from frame to frame: what a frame clears and what its
// present shows, from what it and the frame before said they drew.
#include <gtest/gtest.h>

#include <vector>

#include "gl/damage.h"

namespace {

bool same(GlRect a, GlRect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string text(GlRect r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
           "x" + std::to_string(r.height);
}

TEST(GlRect, JoinAndClip)
{
    struct Case {
        GlRect a, b, joined;
    } joins[] = {
        {{0, 0, 10, 10}, {20, 5, 5, 10}, {0, 0, 25, 15}},
        {{0, 0, 0, 10}, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {{3, 4, 5, 6}, {9, 9, -1, 5}, {3, 4, 5, 6}},
    };
    for (const Case &c : joins)
        EXPECT_TRUE(same(gl_rect_join(c.a, c.b), c.joined)) << text(gl_rect_join(c.a, c.b));

    struct Clip {
        GlRect r, clipped;
    } clips[] = {
        {{-5, -5, 20, 20}, {0, 0, 15, 15}},
        {{90, 40, 50, 50}, {90, 40, 10, 10}},
        {{200, 0, 10, 10}, {0, 0, 0, 0}},
        {{-2000000000, -2000000000, 2000000000, 2000000000}, {0, 0, 0, 0}},
        {{-1000000000, 10, 2000000000, 5}, {0, 10, 100, 5}},
    };
    for (const Clip &c : clips)
        EXPECT_TRUE(same(gl_rect_clip(c.r, 100, 50), c.clipped)) << text(gl_rect_clip(c.r, 100, 50));
}

// Frames of a window 100 x 50: each says where it draws (or does not), and
// what its present shows follows.
struct Frame {
    const char *what;
    bool whole;                  // new buffers, or the window cleared
    std::vector<GlRect> drawn;   // what the frame reports; none: it does not
    GlRect shown;
};

const GlRect all = {0, 0, 100, 50};

const Frame frames[] = {
    {"the first frame", false, {{10, 10, 20, 20}}, all},
    {"the model moves", false, {{15, 10, 20, 20}}, {10, 10, 25, 20}},
    {"a text too", false, {{15, 12, 20, 20}, {0, 40, 30, 10}}, {0, 10, 35, 40}},
    {"the text goes", false, {{15, 12, 20, 20}}, {0, 12, 35, 38}},
    {"the window cleared", true, {{15, 12, 20, 20}}, all},
    {"partly outside", false, {{90, 45, 20, 20}}, {15, 12, 85, 38}},
    {"a frame that does not say", false, {}, all},
    {"after it", false, {{10, 10, 5, 5}}, all},
    {"and then", false, {{10, 10, 5, 5}}, {10, 10, 5, 5}},
};

TEST(GlDamage, APresentShowsWhatTheFrameAndTheLastOneDrew)
{
    GlDamage damage{};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.what);
        if (f.whole)
            gl_damage_whole(&damage);
        for (GlRect r : f.drawn)
            gl_damage_add(&damage, r);
        GlRect shown = gl_damage_take(&damage, 100, 50);
        EXPECT_TRUE(same(shown, f.shown)) << text(shown);
        EXPECT_TRUE(same(damage.shown, f.shown));
    }
}

TEST(GlDamage, ANewSizeIsShownWhole)
{
    GlDamage damage{};
    gl_damage_add(&damage, {10, 10, 5, 5});
    EXPECT_TRUE(same(gl_damage_take(&damage, 100, 50), all));
    gl_damage_add(&damage, {10, 10, 5, 5});
    EXPECT_TRUE(same(gl_damage_take(&damage, 100, 50), GlRect{10, 10, 5, 5}));
    gl_damage_add(&damage, {10, 10, 5, 5});
    EXPECT_TRUE(same(gl_damage_take(&damage, 120, 50), GlRect{0, 0, 120, 50}));
}

}   // namespace
