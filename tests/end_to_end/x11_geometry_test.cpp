// A geometry of zero width or height, or one out of range, from -geometry or
// the geometry setting: that dimension takes the default size (1280x720), one
// line says so, and the engine runs in its window as usual. A place alone
// keeps the default size, and the second window of a pair goes below the
// first, not over it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/startup.h"
#include "support/run.h"
#include "support/xclient.h"
#include "x11/windows.h"

namespace {

// Ties the built-in resource line to the two size constants, so changing one without the other
// fails here. The match is exact, including the two tabs after the colon.
TEST(GeometryZero, TheDefaultLineHasTheDefaultSize)
{
    EXPECT_EQ(std::string(harness_defaults[1]), "*geometry:\t\t" +
                                                    std::to_string(HARNESS_DEFAULT_WIDTH) + "x" +
                                                    std::to_string(HARNESS_DEFAULT_HEIGHT));
}

TEST(GeometryZero, AZeroOrOutOfRangeDimensionTakesTheDefaultOne)
{
    // The edges matter here: 32767 passes and 65536 does not, 2147483648 is one past the largest
    // 32-bit int, and 4294967396 is 2^32 + 100, which would pass for 100 if it wrapped. A replaced
    // dimension leaves the other one and the place as written, so "0x5-0-7" becomes "1280x5-0-7".
    // A missing height stays missing, so "0" becomes "1280".
    const struct {
        const char *text;
        const char *fixed;   // null: left as it is
    } cases[] = {
        {"0x0", "1280x720"},
        {"1x0", "1x720"},
        {"0x300", "1280x300"},
        {"=0x0", "1280x720"},
        {"0x0+10+20", "1280x720+10+20"},
        {"0x5-0-7", "1280x5-0-7"},
        {"x0", "x720"},
        {"0", "1280"},
        {"65536x100", "1280x100"},
        {"100x-5", "100x720"},
        {"100x-5+3-4", "100x720+3-4"},
        {"2147483648", "1280"},
        {"4294967396x4294967396", "1280x720"},
        {"0x99999", "1280x720"},
        {"32767x32767", nullptr},
        {"640x480", nullptr},
        {"640x480+0+0", nullptr},
        {"+0+0", nullptr},
        {"", nullptr},
        {"junk", nullptr},
        {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // Preset to a marker, so a call that returns 0 but still writes to the string is caught as
        // well.
        std::string fixed = "unchanged";
        SCOPED_TRACE(c.text ? c.text : "(null)");
        int replaced = geometry_size_replaced(c.text, 1280, 720, &fixed);
        EXPECT_EQ(replaced != 0, c.fixed != nullptr) << (c.text ? c.text : "(null)");
        EXPECT_EQ(fixed, c.fixed ? c.fixed : "unchanged") << (c.text ? c.text : "(null)");
    }
}

// One run of the engine: its arguments, the whole of what it must write to standard error (empty
// for silence), and the size that each of its windows must have.
struct ZeroCase {
    const char *name;
    std::vector<std::string> args;
    const char *message;
    unsigned width, height;
    size_t windows;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of a dump of the
// struct's bytes.
void PrintTo(const ZeroCase &c, std::ostream *out)
{
    *out << c.name;
}

class GeometryZeroRun : public testing::TestWithParam<ZeroCase> {};

// Starts the real program, finds its windows by process id, checks their sizes as the X server
// reports them, then closes one and checks the exit status and messages.
TEST_P(GeometryZeroRun, RunsInAWindowOfTheDefaultSizeThere)
{
    const ZeroCase &c = GetParam();
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command(c.args)));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), c.windows, 30);
    // Has to stop the test on a mismatch, because own[0] is used below.
    ASSERT_EQ(own.size(), c.windows) << p.err_so_far();
    for (Window w : own) {
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(x.dpy, w, &attributes));
        EXPECT_EQ(unsigned(attributes.width), c.width);
        EXPECT_EQ(unsigned(attributes.height), c.height);
    }

    // One close request has to end the whole run, also with two windows: the wait below expects
    // exit status 0.
    send_close_request(x.dpy, own[0]);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Compares the entire error output, so a message repeated for the second window of a pair
    // fails too.
    EXPECT_EQ(r.err, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, GeometryZeroRun,
    testing::Values(
        ZeroCase{"bothZero",
                 {"-geometry", "0x0"},
                 "engine: geometry 0x0 has a zero width or height; using 1280x720\n",
                 1280,
                 720,
                 1},
        ZeroCase{"heightZero",
                 {"-geometry", "1x0"},
                 "engine: geometry 1x0 has a zero width or height; using 1x720\n",
                 1,
                 720,
                 1},
        ZeroCase{"fromTheSetting",
                 {"-xrm", "engine.geometry: 0x0"},
                 "engine: geometry 0x0 has a zero width or height; using 1280x720\n",
                 1280,
                 720,
                 1},
        // Both windows of a pair, with one line between them.
        ZeroCase{"pairWidthZero",
                 {"-pair", "-geometry", "0x300+5+5"},
                 "engine: geometry 0x300+5+5 has a zero width or height; using 1280x300+5+5\n",
                 1280,
                 300,
                 2},
        ZeroCase{"noZero", {"-geometry", "320x200"}, "", 320, 200, 1},
        // A place alone: the default size, not the toolkit's own.
        ZeroCase{"placeAlone", {"-geometry", "+50+60"}, "", 1280, 720, 1},
        ZeroCase{"widthAlone", {"-geometry", "640"}, "", 640, 720, 1},
        // Sizes no window can have: the toolkit would end the run.
        ZeroCase{"widthPast16Bits",
                 {"-geometry", "65536x100"},
                 "engine: geometry 65536x100 has a width or height out of range; using 1280x100\n",
                 1280,
                 100,
                 1},
        ZeroCase{"negativeHeight",
                 {"-geometry", "100x-5"},
                 "engine: geometry 100x-5 has a width or height out of range; using 100x720\n",
                 100,
                 720,
                 1},
        ZeroCase{"widthPastInt",
                 {"-geometry", "2147483648"},
                 "engine: geometry 2147483648 has a width or height out of range; using 1280\n",
                 1280,
                 720,
                 1},
        ZeroCase{"pairOutOfRange",
                 {"-pair", "-geometry", "40000x200"},
                 "engine: geometry 40000x200 has a width or height out of range; using 1280x200\n",
                 1280,
                 200,
                 2}),
    [](const auto &info) { return std::string(info.param.name); });

// The flag must agree with the sign of the vertical offset in the geometry, since the test does
// not parse the string.
struct PairCase {
    const char *name;
    const char *geometry;
    bool from_bottom;   // the place counts from the bottom edge
};

void PrintTo(const PairCase &c, std::ostream *out)
{
    *out << c.name;
}

class GeometryPair : public testing::TestWithParam<PairCase> {};

// Where the geometry places the first window of a pair, the second sits
// right against it, below (above, when the place counts from the bottom),
// so that both are seen and drawn.
TEST_P(GeometryPair, TheSecondWindowDoesNotCoverTheFirst)
{
    const PairCase &c = GetParam();
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-pair", "-geometry", c.geometry})));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 2, 30);
    ASSERT_EQ(own.size(), 2u) << p.err_so_far();
    // Position of the outer corner, border included, in root coordinates; width and height are
    // those inside the border.
    struct Placed {
        int x, y;
        unsigned width, height, border;
    } placed[2];
    for (int i = 0; i < 2; i++) {
        Window root, child;
        int x0, y0;
        unsigned depth;
        Placed &q = placed[i];
        // The position returned here is relative to the parent, which may be a window manager's
        // frame, so x0 and y0 are ignored and the root position comes from the translation below.
        ASSERT_TRUE(XGetGeometry(x.dpy, own[i], &root, &x0, &y0, &q.width, &q.height, &q.border,
                                 &depth));
        ASSERT_TRUE(XTranslateCoordinates(x.dpy, own[i], root, 0, 0, &q.x, &q.y, &child));
        // The translated point 0,0 lies inside the border. With a border of 1 it would be 101 for
        // a window placed at 100.
        q.x -= int(q.border);
        q.y -= int(q.border);
    }
    // Which window is the first: the one at the geometry's place.
    int screen_height = DisplayHeight(x.dpy, DefaultScreen(x.dpy));
    // The list's order is not relied on. If neither window is at the expected place this stays 0,
    // and the position checks below fail.
    int first = 0;
    for (int i = 0; i < 2; i++) {
        // The outer bottom edge, with both borders. On a screen 1000 high, "-50" puts it at 950,
        // so a borderless window 300 high starts at 650.
        int bottom = placed[i].y + int(placed[i].height + 2 * placed[i].border);
        if (c.from_bottom ? bottom == screen_height - 50 : placed[i].y == 100)
            first = i;
    }
    const Placed &a = placed[first], &b = placed[1 - first];
    EXPECT_EQ(a.width, 400u);
    EXPECT_EQ(a.height, 300u);
    EXPECT_EQ(b.width, 400u);
    EXPECT_EQ(b.height, 300u);
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(b.x, 100);
    // The distance between the two tops when the windows touch. Without borders it is 300: from
    // the top the second window is at 400, from the bottom it is 300 above the first.
    int outer = int(a.height + 2 * a.border);
    if (c.from_bottom) {
        EXPECT_EQ(a.y + outer, screen_height - 50);
        EXPECT_EQ(b.y, a.y - outer);
    } else {
        EXPECT_EQ(a.y, 100);
        EXPECT_EQ(b.y, a.y + outer);
    }

    // Either window of the pair may be the one closed here; the program must still end with status
    // 0 and no message.
    send_close_request(x.dpy, own[0]);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Places, GeometryPair,
                         testing::Values(PairCase{"fromTheTop", "400x300+100+100", false},
                                         PairCase{"fromTheBottom", "400x300+100-50", true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
