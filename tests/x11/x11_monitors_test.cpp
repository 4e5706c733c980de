// The layout of a root's monitors, from plain rectangles: what is skipped,
// cut and counted once, which pictures go on after a change, and when the
// monitors leave gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "x11/monitors.h"

namespace {

// Runs tables of plain rectangles through monitors_layout, monitors_cut, monitors_match and
// monitors_cover, with no X server involved. The text helper writes a layout as one string, so
// that a single comparison checks names, sizes, positions and order, and a failure prints both
// layouts in readable form. The rows of a table do not depend on one another, and a failing row is
// named by its "what" text.
std::string text(const std::vector<MonitorRect> &layout)
{
    std::string out;
    // A space follows each monitor, the last one too, so expected strings end in a space and an
    // empty layout gives "".
    for (const MonitorRect &m : layout)
        out += std::to_string(m.name) + ":" + std::to_string(m.width) + "x" +
               std::to_string(m.height) + "+" + std::to_string(m.x) + "+" + std::to_string(m.y) +
               " ";
    return out;
}

TEST(MonitorsLayout, FromTheServersList)
{
    // A rectangle is written name, x, y, width, height. Cutting works on edges: {2, 1280, -20,
    // 1400, 800} spans x 1280 to 2680 and y -20 to 780, which a 2560x720 root cuts to
    // 1280x720+1280+0. In the far off row, 2147483000 + 2000 is more than an int holds, yet the
    // monitor must still count as outside; that leaves one monitor, so the layout is empty.
    struct Case {
        const char *what;
        std::vector<MonitorRect> server;
        int width, height;
        const char *layout;
    } cases[] = {
        {"two side by side", {{1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 720}}, 2560, 720,
         "1:1280x720+0+0 2:1280x720+1280+0 "},
        {"one monitor is no layout", {{1, 0, 0, 2560, 720}}, 2560, 720, ""},
        {"no monitors", {}, 2560, 720, ""},
        {"a mirror counts once, the first name kept",
         {{1, 0, 0, 1280, 720}, {2, 0, 0, 1280, 720}, {3, 1280, 0, 1280, 720}}, 2560, 720,
         "1:1280x720+0+0 3:1280x720+1280+0 "},
        {"two mirrors are one monitor", {{1, 0, 0, 1280, 720}, {2, 0, 0, 1280, 720}}, 2560, 720,
         ""},
        {"zero width or height is skipped",
         {{1, 0, 0, 1280, 720}, {2, 1280, 0, 0, 720}, {3, 1280, 0, 1280, 0}, {4, 1280, 0, 640, 720}},
         2560, 720, "1:1280x720+0+0 4:640x720+1280+0 "},
        {"negative sizes are skipped", {{1, 0, 0, 1280, 720}, {2, 1280, 0, -5, 720}, {3, 0, 0, 9, -1}},
         2560, 720, ""},
        {"wholly outside is skipped",
         {{1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 720}, {3, 2560, 0, 1280, 720},
          {4, 0, 720, 100, 100}, {5, -100, 0, 100, 720}},
         2560, 720, "1:1280x720+0+0 2:1280x720+1280+0 "},
        {"partly outside is cut to the root",
         {{1, -100, 0, 1380, 720}, {2, 1280, -20, 1400, 800}}, 2560, 720,
         "1:1280x720+0+0 2:1280x720+1280+0 "},
        {"cut to the same rectangle, a mirror",
         {{1, 0, 0, 1280, 720}, {2, -50, 0, 1330, 720}}, 2560, 720, ""},
        {"a root smaller than its monitors",
         {{1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 720}}, 1920, 720,
         "1:1280x720+0+0 2:640x720+1280+0 "},
        {"far off positions do not wrap", {{1, 0, 0, 1280, 720}, {2, 2147483000, 0, 2000, 720}},
         2560, 720, ""},
        {"three in the server's order",
         {{3, 1920, 0, 640, 720}, {1, 0, 0, 1280, 720}, {2, 1280, 0, 640, 720}}, 2560, 720,
         "3:640x720+1920+0 1:1280x720+0+0 2:640x720+1280+0 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text(monitors_layout(c.server, c.width, c.height)), c.layout);
    }
}

// What one picture over the whole root shows: the same rules, but a
// single monitor is kept.
TEST(MonitorsCut, KeepsASingleMonitor)
{
    // The rows carry no root size, as the loop cuts each of them to 2560x720. {1, -100, 0, 2800,
    // 720} ends at x 2700, so both sides are cut and the full width of 2560 remains.
    struct Case {
        const char *what;
        std::vector<MonitorRect> server;
        const char *cut;
    } cases[] = {
        {"one monitor", {{1, 0, 0, 2560, 720}}, "1:2560x720+0+0 "},
        {"one, cut to the root", {{1, -100, 0, 2800, 720}}, "1:2560x720+0+0 "},
        {"two mirrors", {{1, 0, 0, 1280, 720}, {2, 0, 0, 1280, 720}}, "1:1280x720+0+0 "},
        {"none left", {{1, 2560, 0, 100, 100}}, ""},
        {"two", {{1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 720}},
         "1:1280x720+0+0 2:1280x720+1280+0 "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(monitors_cut(c.server, 2560, 720)), c.cut) << c.what;
}

TEST(MonitorsLayout, NoMoreMonitorsThanTheModeHasScreens)
{
    std::vector<MonitorRect> server;
    // The strips are 10 wide and lie side by side, so none mirrors another and only the limit on
    // their number can drop one.
    for (int i = 0; i < MONITORS_MAX + 4; i++)
        server.push_back({static_cast<unsigned long>(i + 1), i * 10, 0, 10, 10});
    std::vector<MonitorRect> layout = monitors_layout(server, 4000, 10);
    // This has to stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(layout.size(), size_t(MONITORS_MAX));
    // Names count up from 1, so this last name shows that the first monitors of the list are kept
    // and the surplus at its end is dropped.
    EXPECT_EQ(layout.back().name, static_cast<unsigned long>(MONITORS_MAX));
}

TEST(MonitorsMatch, PicturesGoOnByNameThenByRectangle)
{
    const MonitorRect a = {1, 0, 0, 1280, 720};
    const MonitorRect b = {2, 1280, 0, 1280, 720};
    // The match has one entry for each monitor in next: the index in previous whose picture goes
    // on, or -1 for a new one. A previous picture is given out once, so the second monitor named 1
    // gets -1 though its rectangle fits too. In the last row rectangles alone would give {0, 1};
    // names give {1, 0}.
    struct Case {
        const char *what;
        std::vector<MonitorRect> previous, next;
        std::vector<int> match;
    } cases[] = {
        {"unchanged", {a, b}, {a, b}, {0, 1}},
        {"first start", {}, {a, b}, {-1, -1}},
        {"one removed", {a, b}, {b}, {1}},
        {"one added", {a}, {a, b}, {0, -1}},
        {"moved and resized, same name", {a, b}, {a, {2, 1280, 0, 640, 360}}, {0, 1}},
        {"renamed, same rectangle", {a, b}, {a, {7, 1280, 0, 1280, 720}}, {0, 1}},
        {"renamed and moved is new", {a, b}, {a, {7, 1300, 0, 1260, 720}}, {0, -1}},
        {"order changed", {a, b}, {b, a}, {1, 0}},
        {"a name twice goes on once", {a}, {a, {1, 0, 0, 1280, 720}}, {0, -1}},
        {"name wins over another's rectangle", {a, b}, {{2, 0, 0, 1280, 720}, {1, 1280, 0, 1280, 720}},
         {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(monitors_match(c.previous, c.next), c.match);
    }
}

TEST(MonitorsCover, GapsAndOverlaps)
{
    // In the overlap row the monitors share x 1000 to 1280 and leave 2280 to 2560 bare, 280
    // columns each. Their areas sum to exactly 2560 * 720, so adding up areas is not enough to
    // answer this.
    struct Case {
        const char *what;
        std::vector<MonitorRect> layout;
        bool covers;
    } cases[] = {
        {"two halves", {{1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 720}}, true},
        {"a gap at the right", {{1, 0, 0, 1280, 720}, {2, 1280, 0, 640, 720}}, false},
        {"different heights", {{1, 0, 0, 1280, 720}, {2, 1280, 0, 1280, 600}}, false},
        // The overlap is as large as the gap at the right: the areas add up.
        {"overlap making up for a gap", {{1, 0, 0, 1280, 720}, {2, 1000, 0, 1280, 720}}, false},
        {"four quarters",
         {{1, 0, 0, 1280, 360}, {2, 1280, 0, 1280, 360}, {3, 0, 360, 1280, 360},
          {4, 1280, 360, 1280, 360}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(monitors_cover(c.layout, 2560, 720), c.covers);
    }
}

}   // namespace
