// The pointer's image for each kind of surface, and XCURSOR_SIZE as the
// theme is loaded at, on plain values.
#include <gtest/gtest.h>

#include "wayland/cursor.h"

// A layer of -1 stands for a plain window, and 0 to 3 run from background to overlay. The arrow is
// expected only below layer 2 with neither flag set: layer 1 shows it alone but hides it once
// dismiss is 1.
TEST(WaylandCursor, ImageForEachKindOfSurface)
{
    struct Case {
        const char *what;
        int layer, fullscreen, dismiss;
        CursorKind kind;
    } cases[] = {
        {"a window", -1, 0, 0, CURSOR_ARROW},
        {"a fullscreen window", -1, 1, 0, CURSOR_HIDDEN},
        {"a window with -dismiss", -1, 0, 1, CURSOR_HIDDEN},
        {"the background layer", 0, 0, 0, CURSOR_ARROW},
        {"the bottom layer", 1, 0, 0, CURSOR_ARROW},
        {"the top layer", 2, 0, 0, CURSOR_HIDDEN},
        {"the overlay layer", 3, 0, 0, CURSOR_HIDDEN},
        {"the bottom layer with -dismiss", 1, 0, 1, CURSOR_HIDDEN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cursor_kind(c.layer, c.fullscreen, c.dismiss), c.kind) << c.what;
}

TEST(WaylandCursor, SizeFromTheEnvironment)
{
    // Unset and empty text are accepted as 24. Otherwise only whole numbers from 1 to 512 pass:
    // 512 is taken, 513 is refused.
    struct Case {
        const char *text;
        bool taken;
        int size;
    } cases[] = {
        {nullptr, true, 24}, {"", true, 24},      {"32", true, 32},     {"1", true, 1},
        {"512", true, 512},  {"513", false, 24},  {"0", false, 24},     {"-24", false, 24},
        {"24px", false, 24}, {"huge", false, 24}, {"99999999999999999999", false, 24},
    };
    for (const Case &c : cases) {
        // No row expects -1, so a refusal that leaves the size unwritten fails too: "24px" must
        // return false and still store 24.
        int size = -1;
        EXPECT_EQ(cursor_size_parse(c.text, &size), c.taken) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(size, c.size) << (c.text ? c.text : "(unset)");
    }
}
