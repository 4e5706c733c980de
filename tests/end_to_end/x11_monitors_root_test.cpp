// A root made of several monitors, end to end: a private 2560x720 Xvfb whose
// monitors a client of the test's own sets through RandR, and the program
// drawing on the root, read back pixel by pixel.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/monitors.h"
#include "support/run.h"
#include "support/sanitizer.h"
#include "support/xclient.h"
#include "support/xvfb.h"

namespace {

double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

using Box = MonitorBox;

bool is_yellow(uint32_t p)
{
    return ((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0 && (p & 0xff) < 0x60;
}

int count_in(const Pixels &px, Box box, const std::function<bool(uint32_t)> &pred)
{
    int n = 0;
    for (int y = box.y; y < box.y + box.height && y < px.height; y++)
        for (int x = box.x; x < box.x + box.width && x < px.width; x++)
            n += pred(px.at(x, y)) ? 1 : 0;
    return n;
}

bool not_black(uint32_t p)
{
    return p != 0;
}

// Where a title starts: the monitor's top left corner.
Box title_corner(Box monitor)
{
    return {monitor.x, monitor.y, 300, 80};
}

// The middle of a monitor, where its engine turns (-no-move), clear of the title.
Box middle(Box monitor)
{
    return {monitor.x + monitor.width / 4, monitor.y + monitor.height / 6, monitor.width / 2,
            monitor.height * 2 / 3};
}

const Box left = {0, 0, 1280, 720};
const Box right = {1280, 0, 1280, 720};
const Box seam = {1276, 0, 8, 720};

class MonitorsRoot : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start({"-screen", "0", "2560x720x24"}));
        setter = std::make_unique<MonitorSetter>(server.display());
        ASSERT_TRUE(setter->ok());
        dpy = XOpenDisplay(server.display().c_str());
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (process.pid() > 0 && process.running())
            process.stop();
        if (dpy)
            XCloseDisplay(dpy);
    }

    bool start(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
    {
        std::vector<std::string> all = {"-root", "-engine", "bmw_m3", "-no-move", "-titles"};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options;
        options.env = {"DISPLAY=" + server.display()};
        options.env.insert(options.env.end(), env.begin(), env.end());
        return process.start(engine_command(all), options);
    }

    // Waits until the root's picture satisfies pred; the last grab in *px.
    bool wait_for(const std::function<bool(const Pixels &)> &pred, Pixels *px, double timeout = 60)
    {
        double deadline = now_seconds() + timeout;
        while (now_seconds() < deadline) {
            if (grab_window(dpy, drawn_in ? drawn_in : DefaultRootWindow(dpy), px) && pred(*px))
                return true;
            if (!process.running())
                return false;
            usleep(50000);
        }
        return false;
    }

    // Resident memory at rest: a frame's passing buffers left out, the least
    // of a few readings once the last change has been followed.
    long resident_settled_kb()
    {
        usleep(500000);
        long least = 0;
        for (int i = 0; i < 5; i++) {
            long kb = resident_kb();
            if (kb > 0 && (least == 0 || kb < least))
                least = kb;
            usleep(100000);
        }
        return least;
    }

    // The program's resident memory in kB, 0 when unknown.
    long resident_kb()
    {
        std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 6, "VmRSS:") == 0)
                return atol(line.c_str() + 6);
        return 0;
    }

    XvfbServer server;
    std::unique_ptr<MonitorSetter> setter;
    Display *dpy = nullptr;
    Window drawn_in = 0;   // the window read back; the root when 0
    Process process;
};

bool titled_and_drawn(const Pixels &px, Box monitor)
{
    return count_in(px, title_corner(monitor), is_yellow) > 50 &&
           count_in(px, middle(monitor), not_black) > 2000;
}

TEST_F(MonitorsRoot, EachMonitorHasItsOwnEngineAndTitleAndNothingCrossesTheSeam)
{
    setter->set("LEFT", left);
    setter->set("RIGHT", right);
    ASSERT_TRUE(start({}));
    Pixels px;
    ASSERT_TRUE(wait_for(
        [](const Pixels &p) { return titled_and_drawn(p, left) && titled_and_drawn(p, right); },
        &px))
        << process.err_so_far();
    // Each engine sits in the middle of its own monitor, clipped to it.
    EXPECT_EQ(count_in(px, seam, not_black), 0);
    EXPECT_EQ(process.err_so_far(), "");
}

TEST_F(MonitorsRoot, SpanGivesOnePictureOverTheWholeRoot)
{
    setter->set("LEFT", left);
    setter->set("RIGHT", right);
    ASSERT_TRUE(start({"-span", "-no-spin"}));
    Pixels px;
    // One engine, on the seam at the middle of the root; one title.
    ASSERT_TRUE(wait_for(
        [](const Pixels &p) {
            return count_in(p, title_corner(left), is_yellow) > 50 &&
                   count_in(p, seam, not_black) > 100;
        },
        &px))
        << process.err_so_far();
    EXPECT_EQ(count_in(px, title_corner(right), is_yellow), 0);
}

TEST_F(MonitorsRoot, OneMonitorIsOnePicture)
{
    setter->set("ALL", {0, 0, 2560, 720});
    ASSERT_TRUE(start({"-no-spin"}));
    Pixels px;
    ASSERT_TRUE(wait_for(
        [](const Pixels &p) {
            return count_in(p, title_corner(left), is_yellow) > 50 &&
                   count_in(p, seam, not_black) > 100;
        },
        &px))
        << process.err_so_far();
    EXPECT_EQ(count_in(px, title_corner(right), is_yellow), 0);
}

TEST_F(MonitorsRoot, MonitorsAddedAndRemovedWhileRunningGainAndLoseTheirEngines)
{
    const Box narrow = {1280, 0, 640, 720};
    const Box third = {1920, 0, 640, 720};
    setter->set("LEFT", left);
    setter->set("NARROW", narrow);
    ASSERT_TRUE(start({}));
    Pixels px;
    ASSERT_TRUE(wait_for(
        [&](const Pixels &p) { return titled_and_drawn(p, left) && titled_and_drawn(p, narrow); },
        &px))
        << process.err_so_far();
    // Outside every monitor the root stays black.
    EXPECT_EQ(count_in(px, third, not_black), 0);

    setter->set("THIRD", third);
    EXPECT_TRUE(wait_for([&](const Pixels &p) { return titled_and_drawn(p, third); }, &px))
        << process.err_so_far();
    EXPECT_TRUE(titled_and_drawn(px, left));
    EXPECT_TRUE(titled_and_drawn(px, narrow));

    setter->remove("NARROW");
    EXPECT_TRUE(wait_for([&](const Pixels &p) { return count_in(p, narrow, not_black) == 0; }, &px))
        << process.err_so_far();
    EXPECT_TRUE(titled_and_drawn(px, left));
    EXPECT_TRUE(titled_and_drawn(px, third));
    EXPECT_EQ(process.err_so_far(), "");
}

// A daemon's virtual root over the whole screen gets the same layout, and
// follows the monitors as the root does.
TEST_F(MonitorsRoot, VirtualRootHasAPictureOnEachMonitor)
{
    const Box narrow = {1280, 0, 640, 720};
    setter->set("LEFT", left);
    setter->set("RIGHT", right);
    drawn_in = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 2560, 720, 0, 0, 0);
    XMapWindow(dpy, drawn_in);
    XSync(dpy, False);
    char id[32];
    snprintf(id, sizeof id, "0x%lx", drawn_in);
    ASSERT_TRUE(start({}, {std::string("VELLUMBRA_WINDOW=") + id}));
    Pixels px;
    ASSERT_TRUE(wait_for(
        [](const Pixels &p) { return titled_and_drawn(p, left) && titled_and_drawn(p, right); },
        &px))
        << process.err_so_far();
    EXPECT_EQ(count_in(px, seam, not_black), 0);

    setter->remove("RIGHT");
    setter->set("NARROW", narrow);
    EXPECT_TRUE(wait_for(
        [&](const Pixels &p) {
            return titled_and_drawn(p, narrow) && count_in(p, {1920, 0, 640, 720}, not_black) == 0;
        },
        &px))
        << process.err_so_far();
    EXPECT_EQ(process.err_so_far(), "");
}

// Every change makes and frees an engine with its lists, textures, fonts and
// meter; none of it may stay behind. NOTE: the first few dozen changes still
// warm the GL's and the fonts' caches up (about a megabyte, varying from run
// to run); the growth is measured from after them.
TEST_F(MonitorsRoot, HundredsOfMonitorChangesDoNotGrowTheProgram)
{
    SKIP_UNDER_ASAN("the sanitizer's allocator keeps freed memory in quarantine");
    setter->set("LEFT", left);
    setter->set("RIGHT", right);
    ASSERT_TRUE(start({"-fps"}));
    Pixels px;
    ASSERT_TRUE(wait_for(
        [](const Pixels &p) { return titled_and_drawn(p, left) && titled_and_drawn(p, right); },
        &px))
        << process.err_so_far();

    const Box halves[2] = {{1280, 0, 640, 720}, {1920, 0, 640, 720}};
    long after_fifty = 0;
    for (int change = 1; change <= 200; change++) {
        // Alternately a monitor more and one less: each change starts or
        // frees an engine.
        if (change % 2)
            setter->set("EXTRA", halves[(change / 2) % 2]);
        else
            setter->remove("EXTRA");
        // Let the program follow before the next change.
        usleep(60000);
        if (change == 50)
            after_fifty = resident_settled_kb();
    }
    ASSERT_TRUE(wait_for([](const Pixels &p) { return titled_and_drawn(p, right); }, &px));
    long after_all = resident_settled_kb();
    ASSERT_GT(after_fifty, 0);
    RecordProperty("resident_kB_after_50", int(after_fifty));
    RecordProperty("resident_kB_after_200", int(after_all));
    EXPECT_LT(after_all - after_fifty, 2048) << after_fifty << " kB after 50 changes, " << after_all
                                             << " kB after 200";
    EXPECT_TRUE(process.running()) << process.err_so_far();
}

}   // namespace
