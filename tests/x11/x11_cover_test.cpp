// Which monitors of a root the windows over it hide, from plain rectangles,
// and what a window's _NET_WM_STATE list says.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <climits>
#include <vector>

#include "x11/cover.h"

namespace {

// Feeds hand-made rectangles and atom lists to the cover functions and compares their answers,
// without opening an X connection. Most tests walk a table whose text names the failing case.
// Small builders make the windows and can be nested, since they take and return copies. The main
// hiding table is judged against this one monitor, the right half of a 2560 by 720 root, so its
// edges lie at 1280 and 2560. No test leaves state behind for another.
const MonitorRect monitor = {7, 1280, 0, 1280, 720};

// Gives the window and its frame the same rectangle and leaves both flags at zero, so that a case
// built from this alone is decided by geometry.
CoverWindow plain(int x, int y, int width, int height)
{
    MonitorRect r = {0, x, y, width, height};
    return {r, r, 0, 0};
}

// Works on its own copy, so it can wrap another builder; the rectangles stay as they were.
CoverWindow maximized(CoverWindow w)
{
    w.maximized = 1;
    return w;
}

CoverWindow fullscreen(int x, int y, int width, int height)
{
    CoverWindow w = plain(x, y, width, height);
    w.fullscreen = 1;
    return w;
}

// A client inside a frame of the monitor's size.
CoverWindow framed(CoverWindow client)
{
    // Only the frame is replaced. The client rectangle keeps its smaller size, so these cases show
    // whether the frame was consulted.
    client.frame = {0, 1280, 0, 1280, 720};
    return client;
}

// A window hides the monitor when its own rectangle reaches all four edges. Its frame counts in
// its place only if the window is fullscreen or maximized: 1300,20 1240x680 in a filling frame
// hides when fullscreen and does not when plain. The flag alone is not enough either, as 1280x700
// fullscreen leaves 20 rows visible. In the far off case, INT_MAX - 10 + INT_MAX is 4294967284,
// which 32 bits would wrap to -12, so the edges need wider sums.
TEST(CoverHides, ByWindowAndFrame)
{
    struct Case {
        const char *what;
        std::vector<CoverWindow> windows;
        bool hidden;
    } cases[] = {
        {"no windows", {}, false},
        {"the monitor's own rectangle", {plain(1280, 0, 1280, 720)}, true},
        {"the monitor's own rectangle, fullscreen", {fullscreen(1280, 0, 1280, 720)}, true},
        {"larger on every side", {plain(1200, -10, 1400, 800)}, true},
        {"the whole root", {plain(0, 0, 2560, 720)}, true},
        {"a pixel short on the left", {plain(1281, 0, 1279, 720)}, false},
        {"a pixel short on the right", {plain(1280, 0, 1279, 720)}, false},
        {"a pixel short at the top", {plain(1280, 1, 1280, 719)}, false},
        {"a pixel short at the bottom", {plain(1280, 0, 1280, 719)}, false},
        {"the other monitor", {plain(0, 0, 1280, 720)}, false},
        {"fullscreen on the other monitor", {fullscreen(0, 0, 1280, 720)}, false},
        {"fullscreen over most of it", {fullscreen(1280, 0, 1280, 700)}, false},
        {"straddling the seam", {fullscreen(640, 0, 1280, 720)}, false},
        {"two halves are not one window",
         {plain(1280, 0, 640, 720), plain(1920, 0, 640, 720)}, false},
        {"one of several", {plain(0, 0, 10, 10), plain(1280, 0, 1280, 720)}, true},
        {"fullscreen, smaller, in a frame that fills it", {framed(fullscreen(1300, 20, 1240, 680))},
         true},
        {"not fullscreen, in a frame that fills it", {framed(plain(1300, 20, 1240, 680))}, false},
        {"maximized, in a frame that fills it", {framed(maximized(plain(1284, 24, 1272, 692)))},
         true},
        {"maximized, its frame short of it", {maximized(plain(1284, 24, 1272, 692))}, false},
        {"far off rectangles do not wrap", {plain(INT_MAX - 10, 0, INT_MAX, INT_MAX)}, false},
        {"from far to the left past it", {plain(INT_MIN, INT_MIN, INT_MAX, INT_MAX)}, false},
        {"empty", {plain(1280, 0, 0, 0)}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cover_hides(monitor, c.windows), c.hidden) << c.what;
}

TEST(CoverHides, AMonitorOfNoSizeIsNeverHidden)
{
    // The window reaches past this zero-width rectangle on every side, so comparing edges alone
    // would call it hidden; the size has to be checked as well.
    EXPECT_FALSE(cover_hides({1, 0, 0, 0, 720}, {plain(0, 0, 2560, 720)}));
    // The same with negative sizes: the right edge would be 0 - 4 = -4, which a window ending at
    // 2550 easily passes.
    EXPECT_FALSE(cover_hides({1, 0, 0, -4, -4}, {plain(-10, -10, 2560, 720)}));
}

// Each area needs one window that covers it, but different windows may serve different areas. An
// empty list of areas gives false, although "all of none" would be true in plain logic.
TEST(CoverHides, AllOfSeveral)
{
    const std::vector<MonitorRect> two = {{1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 720}};
    struct Case {
        const char *what;
        std::vector<MonitorRect> areas;
        std::vector<CoverWindow> windows;
        bool hidden;
    } cases[] = {
        {"no areas", {}, {plain(0, 0, 2560, 720)}, false},
        {"one over both", two, {plain(0, 0, 2560, 720)}, true},
        {"one each", two, {fullscreen(0, 0, 1280, 720), fullscreen(1280, 0, 1280, 720)}, true},
        {"one of two", two, {fullscreen(0, 0, 1280, 720)}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cover_hides_all(c.areas, c.windows), c.hidden) << c.what;
}

TEST(CoverState, FromTheAtomList)
{
    // Arbitrary distinct numbers will do, because the atoms looked for are passed in and no server
    // is asked for their names.
    const Atom full = 301, hidden = 302, other = 303;
    struct Case {
        const char *what;
        // The list holds 32-bit values while Atom is an unsigned long, so the two may differ in
        // width when compared.
        std::vector<uint32_t> atoms;
        int fullscreen, is_hidden;
    } cases[] = {
        {"none", {}, 0, 0},
        {"fullscreen", {full}, 1, 0},
        {"hidden", {hidden}, 0, 1},
        {"both, among others", {other, hidden, 0, full}, 1, 1},
        {"others only", {other, 0, other}, 0, 0},
    };
    // The "both, among others" case has a 0 before the fullscreen atom, so a zero entry must not
    // end the scan.
    for (const Case &c : cases) {
        CoverState state = cover_state_read(c.atoms.data(), c.atoms.size(), full, hidden);
        EXPECT_EQ(state.fullscreen, c.fullscreen) << c.what;
        EXPECT_EQ(state.hidden, c.is_hidden) << c.what;
    }
    // A null list, and atoms of None asked for.
    EXPECT_EQ(cover_state_read(nullptr, 5, full, hidden).fullscreen, 0);
    // None is 0, so a plain comparison would match these entries. An atom that is not known must
    // not count as a state that is set.
    const uint32_t nones[] = {0, 0};
    EXPECT_EQ(cover_state_read(nones, 2, None, None).fullscreen, 0);
}

// Maximized needs both atoms, in either order and with others between them; one direction alone
// gives 0.
TEST(CoverState, MaximizedBothWays)
{
    const Atom vert = 401, horz = 402, other = 403;
    struct Case {
        const char *what;
        std::vector<uint32_t> atoms;
        int maximized;
    } cases[] = {
        {"none", {}, 0},
        {"both", {horz, other, vert}, 1},
        {"vertically only", {vert}, 0},
        {"horizontally only", {horz, 0}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cover_maximized_read(c.atoms.data(), c.atoms.size(), vert, horz), c.maximized)
            << c.what;
    EXPECT_EQ(cover_maximized_read(nullptr, 2, vert, horz), 0);
    const uint32_t nones[] = {0, 0};
    EXPECT_EQ(cover_maximized_read(nones, 2, None, None), 0);
}

// _NET_FRAME_EXTENTS as a window manager (or any other client) may set it.
TEST(CoverExtents, FrameAroundTheWindow)
{
    // With sides 4, 4, 24, 4 the frame starts at 1284 - 4 = 1280 and 24 - 24 = 0, and measures
    // 1272 + 4 + 4 = 1280 by 692 + 24 + 4 = 720.
    const MonitorRect client = {0, 1284, 24, 1272, 692};
    // Values that no accepted case yields. Finding them afterwards shows that a refused property
    // left the output alone.
    const MonitorRect untouched = {9, 1, 2, 3, 4};
    struct Case {
        const char *what;
        Atom type;
        int format;
        std::vector<uint32_t> values;
        bool taken;
        MonitorRect frame;
    } cases[] = {
        {"left, right, top, bottom", XA_CARDINAL, 32, {4, 4, 24, 4}, true, {0, 1280, 0, 1280, 720}},
        {"none at all", XA_CARDINAL, 32, {0, 0, 0, 0}, true, client},
        {"three values", XA_CARDINAL, 32, {4, 4, 24}, false, untouched},
        {"five values", XA_CARDINAL, 32, {4, 4, 24, 4, 1}, false, untouched},
        {"no values", XA_CARDINAL, 32, {}, false, untouched},
        {"of another type", XA_ATOM, 32, {4, 4, 24, 4}, false, untouched},
        {"of 16 bits", XA_CARDINAL, 16, {4, 4, 24, 4}, false, untouched},
        {"a side past any frame", XA_CARDINAL, 32, {4, 4, 0xFFFFFFFFu, 4}, false, untouched},
        {"the largest sides", XA_CARDINAL, 32, {4096, 4096, 4096, 4096}, true,
         {0, 1284 - 4096, 24 - 4096, 1272 + 8192, 692 + 8192}},
    };
    for (const Case &c : cases) {
        // Set afresh for each case, so that a refused one cannot pass or fail on the frame written
        // by the case before it.
        MonitorRect frame = untouched;
        EXPECT_EQ(cover_extents_frame(c.type, c.format, c.values.data(), c.values.size(), client,
                                      &frame),
                  c.taken)
            << c.what;
        EXPECT_EQ(frame, c.frame) << c.what;
    }
    MonitorRect frame = untouched;
    // The count of 4 is the right one here, so only the null pointer can be the reason for
    // refusing.
    EXPECT_FALSE(cover_extents_frame(XA_CARDINAL, 32, nullptr, 4, client, &frame));
}

}   // namespace
