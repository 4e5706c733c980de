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

#include "support/engine_draw_picture.h"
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

bool is_not_red(Rgb c) { return !is_red(c); }
// The plugs far from the light are lit dimly.
bool is_reddish(Rgb c) { return c.r > 30 && c.g < c.r / 3 && c.b < c.r / 3; }

struct NamedCase {
    const char *option;   // as a user might spell it
    // Plugs stand above their cylinders 0.75 + c x pitch along the shaft:
    // the last one of the upper bank is there and the place after it is
    // empty; the second bank's first plug (cylinder 1) shows where the
    // layout puts it.
    double last_plug_x, after_last_x;
    enum { INLINE, FLAT, V90, V60 } layout;
};

const NamedCase named_cases[] = {
    { "honda_insight", 7.35, 10.65, NamedCase::INLINE },
    { "BMW-M3", 10.65, 13.95, NamedCase::INLINE },
    { "vw beetle", 4.05, 7.35, NamedCase::FLAT },
    { "Audi_Quattro", 13.95, 17.25, NamedCase::INLINE },
    { "bmw-m5", 17.25, 20.55, NamedCase::INLINE },
    { "SUBARU_XT", 7.35, 10.65, NamedCase::V90 },
    { "porsche-911", 7.35, 10.65, NamedCase::FLAT },
    { "Corvette_Z06", 10.65, 13.95, NamedCase::V90 },
    { "dodge_viper", 13.95, 17.25, NamedCase::V90 },
    { "jaguar-XKE", 17.25, 20.55, NamedCase::V60 },
    // The start of one name, or one word of it.
    { "porsche", 7.35, 10.65, NamedCase::FLAT },
    { "911", 7.35, 10.65, NamedCase::FLAT },
    { "Beetle", 4.05, 7.35, NamedCase::FLAT },
    { "--engine=xke", 17.25, 20.55, NamedCase::V60 },
};

TEST_F(EngineProgram, EveryEngineShowsByName)
{
    // Cylinder 1's plug in each layout of the second bank: hanging below
    // the shaft, pointing at the viewer (its ring seen end on), or turned
    // 60 degrees toward the viewer (its front face).
    const Model below{ 2.4, -8.75, 0.4 }, facing{ 2.4, 0.35, 9.0 };
    const Model tilted{ 2.4, 8.75 * 0.5 - 0.4 * 0.8660254, 8.75 * 0.8660254 + 0.4 * 0.5 };
    for (const NamedCase &c : named_cases) {
        SCOPED_TRACE(c.option);
        std::vector<std::string> args = { "-engine", c.option, "-no-move", "-no-spin" };
        if (std::string(c.option).rfind("--", 0) == 0)
            args.erase(args.begin());
        std::vector<Window> w = start(args, 1);
        ASSERT_EQ(w.size(), 1u);
        std::vector<std::pair<Model, bool (*)(Rgb)>> parts = {
            { { c.last_plug_x, 8.75, 0.4 }, is_reddish },
            { { c.after_last_x, 8.75, 0.4 }, is_not_red },
            { below, c.layout == NamedCase::FLAT ? is_red : is_not_red },
            { facing, c.layout == NamedCase::V90 ? is_red : is_not_red },
        };
        if (c.layout == NamedCase::V60)
            parts.push_back({ tilted, is_red });
        // A V engine's second bank hides the shaft.
        if (c.layout == NamedCase::INLINE || c.layout == NamedCase::FLAT)
            parts.push_back({ { -1.0, 0.0, 0.3 }, is_blue });
        for (auto &part : parts)
            EXPECT_TRUE(eventually(dpy, w[0], 10, shows(part.first, part.second)))
                << "at " << part.first.x << ", " << part.first.y << ", " << part.first.z << ": "
                << seen_now(dpy, w[0], part.first);
        EXPECT_TRUE(program.running());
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
