// A geometry of zero width or height, from -geometry or the geometry
// setting: that dimension takes the default size (1280x720), one line says
// so, and the engine runs in its window as usual.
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

TEST(GeometryZero, TheDefaultLineHasTheDefaultSize)
{
    EXPECT_EQ(std::string(harness_defaults[1]), "*geometry:\t\t" +
                                                    std::to_string(HARNESS_DEFAULT_WIDTH) + "x" +
                                                    std::to_string(HARNESS_DEFAULT_HEIGHT));
}

TEST(GeometryZero, AZeroDimensionTakesTheDefaultOne)
{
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
        {"640x480", nullptr},
        {"640x480+0+0", nullptr},
        {"+0+0", nullptr},
        {"", nullptr},
        {"junk", nullptr},
        {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        std::string fixed = "unchanged";
        int replaced = geometry_zero_replaced(c.text, 1280, 720, &fixed);
        EXPECT_EQ(replaced != 0, c.fixed != nullptr) << (c.text ? c.text : "(null)");
        EXPECT_EQ(fixed, c.fixed ? c.fixed : "unchanged") << (c.text ? c.text : "(null)");
    }
}

struct ZeroCase {
    const char *name;
    std::vector<std::string> args;
    const char *message;
    unsigned width, height;
    size_t windows;
};

void PrintTo(const ZeroCase &c, std::ostream *out)
{
    *out << c.name;
}

class GeometryZeroRun : public testing::TestWithParam<ZeroCase> {};

TEST_P(GeometryZeroRun, RunsInAWindowOfTheDefaultSizeThere)
{
    const ZeroCase &c = GetParam();
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command(c.args)));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), c.windows, 30);
    ASSERT_EQ(own.size(), c.windows) << p.err_so_far();
    for (Window w : own) {
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(x.dpy, w, &attributes));
        EXPECT_EQ(unsigned(attributes.width), c.width);
        EXPECT_EQ(unsigned(attributes.height), c.height);
    }

    send_close_request(x.dpy, own[0]);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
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
        ZeroCase{"noZero", {"-geometry", "320x200"}, "", 320, 200, 1}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
