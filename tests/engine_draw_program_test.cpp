// build/engine as a user sees it: a still engine in its own window on the
// private server, its parts where the camera puts them, moving from frame to
// frame, and with -pair each window drawn at its own size after a resize.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "engine_draw_picture.h"
#include "support/run.h"
#include "support/xclient.h"

namespace {

struct Model {
    double x, y, z;
};

double seconds_now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Grabs the window until `seen` holds for a grab, for at most `limit` seconds.
bool eventually(Display *dpy, Window w, double limit, const std::function<bool(const Pixels &)> &seen)
{
    double end = seconds_now() + limit;
    while (seconds_now() < end) {
        Pixels p;
        if (grab_window(dpy, w, &p) && seen(p))
            return true;
        usleep(30000);
    }
    return false;
}

std::function<bool(const Pixels &)> shows(Model m, bool (*pass)(Rgb))
{
    return [m, pass](const Pixels &p) {
        return picture_mostly(p, picture_project(PictureCamera{ p.width, p.height }, m.x, m.y, m.z), pass);
    };
}

class EngineProgram : public testing::Test {
protected:
    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (program.running())
            program.stop();
        XCloseDisplay(dpy);
    }
    std::vector<Window> start(const std::vector<std::string> &args, size_t windows)
    {
        EXPECT_TRUE(program.start(engine_command(args)));
        std::vector<Window> found = wait_for_windows_of_pid(dpy, program.pid(), windows, 20);
        EXPECT_EQ(found.size(), windows) << program.err_so_far();
        return found;
    }
    Display *dpy = nullptr;
    Process program;
};

bool is_grey_piston(Rgb c) { return is_grey(c); }

std::string seen_now(Display *dpy, Window w, Model m)
{
    Pixels p;
    if (!grab_window(dpy, w, &p))
        return "no picture";
    return picture_describe(p, picture_project(PictureCamera{ p.width, p.height }, m.x, m.y, m.z));
}

struct StillCase {
    const char *engine;
    std::vector<std::pair<Model, bool (*)(Rgb)>> fixed;   // parts that do not move
    Model piston;                                         // passes through as it moves
};

// Piston crowns pass y 7.2 near top dead centre and leave it near the bottom.
const StillCase still_cases[] = {
    { "bmw_m3",
      { { { -1.0, 0.0, 0.3 }, is_blue }, { { 2.4, 8.4, 1.0 }, is_yellowish }, { { 4.05, 8.75, 0.4 }, is_red } },
      { 1.05, 7.2, 0.95 } },
    { "vw_beetle",
      { { { -1.0, 0.0, 0.3 }, is_blue }, { { 2.4, -8.75, 0.4 }, is_red }, { { 0.75, 8.75, 0.4 }, is_red } },
      { 2.7, -7.2, 0.95 } },   // cylinder 1, in the lower bank
    { "corvette_z06",
      // The plugs of both banks; the bank facing the viewer hides the shaft.
      { { { 2.4, 0.35, 9.0 }, is_red }, { { 0.75, 8.75, 0.4 }, is_red } },
      { 1.05, 7.2, 0.95 } },
};

TEST_F(EngineProgram, StillEngineShowsItsMovingParts)
{
    for (const StillCase &c : still_cases) {
        SCOPED_TRACE(c.engine);
        std::vector<Window> w = start({ "-engine", c.engine, "-no-move", "-no-spin" }, 1);
        ASSERT_EQ(w.size(), 1u);
        for (auto &part : c.fixed)
            EXPECT_TRUE(eventually(dpy, w[0], 10, shows(part.first, part.second)))
                << "at " << part.first.x << ", " << part.first.y << ", " << part.first.z << ": "
                << seen_now(dpy, w[0], part.first);
        // The piston comes and goes: the picture moves.
        EXPECT_TRUE(eventually(dpy, w[0], 10, shows(c.piston, is_grey_piston)));
        EXPECT_TRUE(eventually(dpy, w[0], 10, shows(c.piston, is_dark)));
        EXPECT_TRUE(eventually(dpy, w[0], 10, shows(c.piston, is_grey_piston)));
        RunResult r = program.stop();
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(EngineProgram, PairedWindowsKeepTheirOwnViewportsOnResize)
{
    std::vector<Window> w = start({ "-pair", "-engine", "bmw_m3", "-no-move", "-no-spin" }, 2);
    ASSERT_EQ(w.size(), 2u);
    struct Size {
        int width, height;
    } sizes[] = { { 800, 450 }, { 960, 400 } };
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        XResizeWindow(dpy, w[size_t(i)], unsigned(sizes[i].width), unsigned(sizes[i].height));
        XSync(dpy, False);
        for (int j = 0; j <= i; j++) {
            SCOPED_TRACE(testing::Message() << "window " << j);
            auto fits = [&](const Pixels &p) {
                PictureCamera cam{ p.width, p.height };
                return p.width == sizes[j].width && p.height == sizes[j].height &&
                       picture_mostly(p, picture_project(cam, -1.0, 0.0, 0.3), is_blue) &&
                       picture_mostly(p, picture_project(cam, 2.4, 8.4, 1.0), is_yellowish) &&
                       picture_mostly(p, picture_project(cam, 4.05, 8.75, 0.4), is_red);
            };
            EXPECT_TRUE(eventually(dpy, w[size_t(j)], 10, fits));
        }
    }
    EXPECT_TRUE(program.running());
}

}  // namespace
