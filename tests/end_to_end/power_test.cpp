// Battery, power profile and the display's power, end to end: build/engine
// on the tests' Xvfb (and on a headless sway) with python-dbusmock's UPower
// and power-profiles-daemon on a private system bus, switched while it
// runs. Frames are counted as the server or the compositor receives them
// (the X11 puts through RECORD, the Wayland commits through a go-between),
// CPU from /proc, and what the program says is compared whole.
//
// Slower rates are judged against a program at the full rate measured over
// the same seconds beside it, with a generous ratio, never against a time.
//
// NOTE: Debian's Xvfb has no DPMS extension ("xset dpms force off" says
// so), so on X11 the display goes off here only by the server's own screen
// saver (xset s activate).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/record.h"
#include "support/run.h"
#include "support/system_bus.h"
#include "support/wayland_proxy.h"
#include "support/xclient.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const char nowhere[] = "unix:path=/nonexistent/engine-power-test-bus";
const char bus_gone[] =
    "engine: the system bus went away: battery and power profile no longer followed\n";

void pause_for(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double now_seconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// User and system time of the process so far, in seconds; -1 when gone.
double cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    unsigned long utime = 0, stime = 0;
    if (sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
               &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Waits until the program has said exactly `text` so far.
bool said(const Process &p, const std::string &text, double seconds = 30)
{
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (p.err_so_far() == text)
            return true;
        pause_for(0.02);
    }
    return p.err_so_far() == text;
}

// Waits until count() has grown by `more`.
template <typename Count> bool grows(Count count, long more, double seconds = 30)
{
    long from = count();
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (count() >= from + more)
            return true;
        pause_for(0.02);
    }
    return false;
}

// The share of one core a process takes over a stretch.
double share_over(pid_t pid, double seconds)
{
    double c0 = cpu_seconds(pid), w0 = now_seconds();
    pause_for(seconds);
    double c1 = cpu_seconds(pid), w1 = now_seconds();
    return c0 < 0 || c1 < 0 ? -1 : (c1 - c0) / (w1 - w0);
}

// The services on the private bus and how the tests switch them: the
// battery as UPower itself announces a change (PropertiesChanged through
// the mock's UpdateProperties), the profile as a user sets it (the
// property's Set).
struct PowerServices {
    SystemBus bus;
    Process upower, profiles;

    bool start(bool on_battery = false, const std::string &profile = "balanced")
    {
        return system_bus_start(&bus) &&
               dbus_mock_start(&upower, bus, "upower",
                               std::string("{\"OnBattery\": ") + (on_battery ? "true" : "false") +
                                   "}") &&
               dbus_mock_start(&profiles, bus, "power_profiles_daemon",
                               "{\"ActiveProfile\": \"" + profile + "\"}");
    }
    bool battery(bool on)
    {
        return bus_python(bus, std::string("dbus.Interface(bus.get_object('org.freedesktop.UPower',"
                                           " '/org/freedesktop/UPower'), "
                                           "'org.freedesktop.DBus.Mock').UpdateProperties("
                                           "'org.freedesktop.UPower', {'OnBattery': "
                                           "dbus.Boolean(") +
                                   (on ? "True" : "False") + ")})");
    }
    bool profile(const std::string &name)
    {
        return bus_python(bus, "bus.get_object('net.hadess.PowerProfiles', "
                               "'/net/hadess/PowerProfiles').Set('net.hadess.PowerProfiles', "
                               "'ActiveProfile', '" +
                                   name + "', dbus_interface='org.freedesktop.DBus.Properties')");
    }
};

// What puts a state in force and takes it back.
enum class Switch { battery, saver };

bool switch_to(PowerServices *s, Switch which, bool on)
{
    return which == Switch::battery ? s->battery(on) : s->profile(on ? "power-saver" : "balanced");
}

// ---- X11 ------------------------------------------------------------------------

// The middle of the picture, where the engine is.
uint64_t middle_signature(const Pixels &px)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = px.height / 4; y < px.height * 3 / 4; y += 2)
        for (int x = px.width / 4; x < px.width * 3 / 4; x += 2)
            h = (h ^ px.at(x, y)) * 1099511628211ull;
    return h;
}

// Pixels that are not the background's black.
int lit_pixels(const Pixels &px)
{
    int lit = 0;
    for (uint32_t p : px.rgb)
        lit += (p & 0xffffff) != 0;
    return lit;
}

// build/engine in a window of its own on the tests' Xvfb, its frames
// counted as the server receives their puts (through shared memory or the
// connection).
struct X11Engine {
    Process process;
    Window window = 0;
    std::unique_ptr<RequestCount> shm_puts, puts;
    int shm_opcode = 0;

    // geometry: small, and placed so that two side by side cover nothing of
    // each other (a covered window is not drawn); the default size where
    // CPU is compared, so that drawing costs plainly more than resting.
    bool start(Display *dpy, const std::vector<std::string> &args, const std::string &bus,
               const std::vector<std::string> &env = {},
               const std::string &geometry = "1280x720+0+0")
    {
        std::vector<std::string> argv = {"-geometry", geometry, "-engine", "BMW M3"};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions options;
        options.env = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus, "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.timeout = 300;
        if (!process.start(engine_command(argv), options))
            return false;
        std::vector<Window> own = wait_for_windows_of_pid(dpy, process.pid(), 1, 30);
        if (own.size() != 1)
            return false;
        window = own[0];
        int event = 0, error = 0;
        if (!XQueryExtension(dpy, "MIT-SHM", &shm_opcode, &event, &error))
            shm_opcode = 0;
        if (shm_opcode)
            shm_puts = std::make_unique<RequestCount>(window, shm_opcode);
        puts = std::make_unique<RequestCount>(window, X_PutImage);
        return puts->started() && (!shm_puts || shm_puts->started());
    }
    long frames()
    {
        return (shm_puts ? shm_puts->so_far() : 0) + puts->so_far();
    }
};

class PowerX11 : public testing::Test {
protected:
    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (dpy)
            XCloseDisplay(dpy);
    }

    // Frames over the same seconds of two programs side by side.
    static std::pair<long, long> side_by_side(X11Engine &a, X11Engine &b, double seconds)
    {
        long a0 = a.frames(), b0 = b.frames();
        pause_for(seconds);
        return {a.frames() - a0, b.frames() - b0};
    }

    // A resting program: no frame put, next to no CPU (a small part of
    // what it took drawing, where that was measured), and its last picture
    // still in the window.
    void expect_resting(X11Engine &e, bool picture_kept, double drawing_share = -1)
    {
        // The frame under way when the rest began is not counted.
        pause_for(0.3);
        Pixels before, after;
        ASSERT_TRUE(grab_window(dpy, e.window, &before));
        long f0 = e.frames();
        double share = share_over(e.process.pid(), 3);
        long f1 = e.frames();
        ASSERT_TRUE(grab_window(dpy, e.window, &after));
        EXPECT_EQ(f1, f0) << "frames put while resting";
        ASSERT_GE(share, 0);
        // Waking a few times a second costs next to nothing.
        EXPECT_LT(share, 0.05) << "CPU share while resting";
        if (drawing_share >= 0) {
            EXPECT_LT(share, drawing_share / 4) << "CPU share while resting, of " << drawing_share
                                                << " drawing";
        }
        if (picture_kept) {
            EXPECT_EQ(middle_signature(after), middle_signature(before));
            EXPECT_GT(lit_pixels(after), after.width * after.height / 50)
                << "the last frame is no longer shown";
        }
    }

    Display *dpy = nullptr;
};

struct PauseCase {
    const char *name;
    Switch which;
    const char *option;
    const char *resting;
};

class PowerPause : public PowerX11, public testing::WithParamInterface<PauseCase> {};

TEST_P(PowerPause, RestsWithTheLastFrameShownAndDrawsAgainAtOnce)
{
    const PauseCase &c = GetParam();
    PowerServices services;
    ASSERT_TRUE(services.start());
    X11Engine e;
    ASSERT_TRUE(e.start(dpy, {c.option, "pause"}, services.bus.address)) << e.process.err_so_far();
    ASSERT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
    double drawing = share_over(e.process.pid(), 2);
    EXPECT_EQ(e.process.err_so_far(), "");

    ASSERT_TRUE(switch_to(&services, c.which, true));
    ASSERT_TRUE(said(e.process, c.resting)) << e.process.err_so_far();
    expect_resting(e, true, drawing);

    ASSERT_TRUE(switch_to(&services, c.which, false));
    EXPECT_TRUE(said(e.process, std::string(c.resting) + "engine: drawing again\n"))
        << e.process.err_so_far();
    EXPECT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
    // Once more, so that the second rest is said as the first was.
    ASSERT_TRUE(switch_to(&services, c.which, true));
    EXPECT_TRUE(said(e.process, std::string(c.resting) + "engine: drawing again\n" + c.resting))
        << e.process.err_so_far();
    EXPECT_TRUE(e.process.running());
}

INSTANTIATE_TEST_SUITE_P(
    States, PowerPause,
    testing::Values(PauseCase{"OnBattery", Switch::battery, "-on-battery", "engine: resting: on battery\n"},
                    PauseCase{"PowerSaver", Switch::saver, "-on-power-saver",
                              "engine: resting: power saver\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct SlowCase {
    const char *name;
    Switch which;
    const char *run_option;   // the program beside it, at the full rate
    const char *slower;
    std::vector<std::string> args;   // both programs'
};

class PowerSlow : public PowerX11, public testing::WithParamInterface<SlowCase> {};

// The default for both states is slow: the program given no option draws
// at a third of the rate of one told to run, over the same seconds; without
// a delay too, since the whole period is stretched.
TEST_P(PowerSlow, DrawsFewerFramesThanAProgramAtTheFullRateBesideIt)
{
    const SlowCase &c = GetParam();
    PowerServices services;
    ASSERT_TRUE(services.start());
    X11Engine full, slow;
    std::vector<std::string> run_args = c.args;
    run_args.insert(run_args.end(), {c.run_option, "run"});
    ASSERT_TRUE(full.start(dpy, run_args, services.bus.address, {}, "320x240+0+0"))
        << full.process.err_so_far();
    ASSERT_TRUE(slow.start(dpy, c.args, services.bus.address, {}, "320x240+400+0"))
        << slow.process.err_so_far();
    ASSERT_TRUE(grows([&] { return slow.frames(); }, 5)) << slow.process.err_so_far();
    pause_for(0.5);
    auto before = side_by_side(full, slow, 3);

    ASSERT_TRUE(switch_to(&services, c.which, true));
    ASSERT_TRUE(said(slow.process, c.slower)) << slow.process.err_so_far();
    pause_for(0.5);
    auto during = side_by_side(full, slow, 3);
    EXPECT_GT(during.first, 10) << "frames at the full rate";
    EXPECT_GT(during.second, 0) << "a slower rate still draws";
    // A third, with room for the load of a shared machine.
    EXPECT_LT(during.second, during.first * 0.6)
        << during.second << " frames slowed, " << during.first << " at the full rate";

    ASSERT_TRUE(switch_to(&services, c.which, false));
    ASSERT_TRUE(said(slow.process, std::string(c.slower) + "engine: drawing again\n"))
        << slow.process.err_so_far();
    pause_for(0.5);
    auto after = side_by_side(full, slow, 3);
    EXPECT_GT(after.second, after.first * 0.7)
        << after.second << " frames after, " << after.first << " at the full rate; before: "
        << before.second << " and " << before.first;
    EXPECT_EQ(full.process.err_so_far(), "");
}

INSTANTIATE_TEST_SUITE_P(
    States, PowerSlow,
    testing::Values(SlowCase{"OnBattery", Switch::battery, "-on-battery",
                             "engine: drawing at a third of the rate: on battery\n", {}},
                    SlowCase{"OnBatteryNoDelay", Switch::battery, "-on-battery",
                             "engine: drawing at a third of the rate: on battery\n",
                             {"-delay", "0"}},
                    SlowCase{"PowerSaver", Switch::saver, "-on-power-saver",
                             "engine: drawing at a third of the rate: power saver\n", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Without a bus, or with a bus and neither service, the program draws as on
// mains power and says nothing, even told to pause for both.
TEST_F(PowerX11, NoBusOrNoServicesDrawsAsUsualSayingNothing)
{
    SystemBus empty;
    ASSERT_TRUE(system_bus_start(&empty));
    for (const std::string &address : {std::string(nowhere), empty.address}) {
        SCOPED_TRACE(address);
        X11Engine e;
        ASSERT_TRUE(e.start(dpy, {"-on-battery", "pause", "-on-power-saver", "pause"}, address))
            << e.process.err_so_far();
        ASSERT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
        pause_for(1);
        long f0 = e.frames();
        pause_for(2);
        EXPECT_GT(e.frames() - f0, 10) << "frames in two seconds";
        EXPECT_EQ(e.process.err_so_far(), "");
        RunResult r = e.process.stop();
        EXPECT_EQ(r.exit_status, 0);
    }
}

struct GoneCase {
    const char *name;
    bool paused;         // on battery with -on-battery pause when it goes
    bool whole_bus;      // the dbus-daemon killed, else UPower alone ends
    const char *said;    // after "resting: on battery" when paused
};

class PowerGone : public PowerX11, public testing::WithParamInterface<GoneCase> {};

// The bus killed under the program: one line, and it runs on as on mains
// power; UPower leaving is no fault and says nothing of itself.
TEST_P(PowerGone, RunsOnAsOnMainsPower)
{
    const GoneCase &c = GetParam();
    PowerServices services;
    ASSERT_TRUE(services.start(c.paused));
    X11Engine e;
    ASSERT_TRUE(e.start(dpy, {"-on-battery", "pause"}, services.bus.address))
        << e.process.err_so_far();
    std::string resting = c.paused ? "engine: resting: on battery\n" : "";
    if (c.paused) {
        ASSERT_TRUE(said(e.process, resting)) << e.process.err_so_far();
        expect_resting(e, true);
    } else {
        ASSERT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
    }
    if (c.whole_bus)
        services.bus.daemon.stop(SIGKILL);
    else
        services.upower.stop(SIGKILL);
    EXPECT_TRUE(said(e.process, resting + c.said)) << e.process.err_so_far();
    EXPECT_TRUE(grows([&] { return e.frames(); }, 10)) << e.process.err_so_far();
    // Nothing more is said while it draws on.
    pause_for(1);
    EXPECT_EQ(e.process.err_so_far(), resting + c.said);
    RunResult r = e.process.stop();
    EXPECT_EQ(r.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Going, PowerGone,
    testing::Values(GoneCase{"BusWhileDrawing", false, true, bus_gone},
                    GoneCase{"BusWhileResting", true, true,
                             "engine: the system bus went away: battery and power profile no "
                             "longer followed\nengine: drawing again\n"},
                    GoneCase{"UPowerWhileResting", true, false, "engine: drawing again\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The server's own screen saver, switched on and off with xset: nothing is
// put while it is on, and drawing comes back once it is off (the server is
// asked about once a second).
TEST_F(PowerX11, ScreenSaverOnRestsUntilItIsOff)
{
    X11Engine e;
    ASSERT_TRUE(e.start(dpy, {}, nowhere)) << e.process.err_so_far();
    ASSERT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
    double drawing = share_over(e.process.pid(), 2);
    ASSERT_EQ(run_program({"xset", "s", "activate"}).exit_status, 0);
    bool rested = said(e.process, "engine: resting: display off\n");
    if (rested)
        expect_resting(e, false, drawing);
    ASSERT_EQ(run_program({"xset", "s", "reset"}).exit_status, 0);
    ASSERT_TRUE(rested) << e.process.err_so_far();
    EXPECT_TRUE(said(e.process, "engine: resting: display off\nengine: drawing again\n"))
        << e.process.err_so_far();
    EXPECT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
    RunResult r = e.process.stop();
    EXPECT_EQ(r.exit_status, 0);
}

// A bad value of either setting, given as an option or in the configuration
// file: one line, and the default (slow) in force.
struct BadCase {
    const char *name;
    std::vector<std::string> args;
    const char *file;    // the configuration file's text, or null
    bool on_battery;     // else the power-saver profile
    const char *err;     // FILE: the configuration file's path
};

class PowerBadValue : public PowerX11, public testing::WithParamInterface<BadCase> {};

TEST_P(PowerBadValue, OneLineAndTheDefault)
{
    const BadCase &c = GetParam();
    PowerServices services;
    ASSERT_TRUE(services.start(c.on_battery, c.on_battery ? "balanced" : "power-saver"));
    std::vector<std::string> env;
    std::string home;
    if (c.file) {
        home = temp_dir();
        fs::create_directories(home + "/engine");
        std::ofstream(home + "/engine/config") << c.file;
        env.push_back("XDG_CONFIG_HOME=" + home);
    }
    std::string err = c.err;
    if (size_t at = err.find("FILE"); at != std::string::npos)
        err.replace(at, 4, home + "/engine/config");
    X11Engine e;
    ASSERT_TRUE(e.start(dpy, c.args, services.bus.address, env)) << e.process.err_so_far();
    EXPECT_TRUE(said(e.process, err)) << e.process.err_so_far();
    EXPECT_TRUE(grows([&] { return e.frames(); }, 3)) << e.process.err_so_far();
    RunResult r = e.process.stop();
    EXPECT_EQ(r.exit_status, 0);
    if (!home.empty())
        fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PowerBadValue,
    testing::Values(
        BadCase{"BatteryOption", {"-on-battery", "fast"}, nullptr, true,
                "engine: onBattery must be run, slow or pause, not fast.\n"
                "engine: drawing at a third of the rate: on battery\n"},
        BadCase{"SaverOption", {"--on-power-saver=3"}, nullptr, false,
                "engine: onPowerSaver must be run, slow or pause, not 3.\n"
                "engine: drawing at a third of the rate: power saver\n"},
        // The file's own check names the line, and leaves it out.
        BadCase{"ConfigFile", {}, "*onBattery: sometimes\n*onPowerSaver:\tpause\n", true,
                "engine: FILE:1: onBattery must be run, slow or pause, not sometimes; line "
                "ignored\n"
                "engine: drawing at a third of the rate: on battery\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Wayland --------------------------------------------------------------------

// build/engine in a window on the compositor, through a go-between that
// counts the buffers it commits: its frames.
struct WaylandEngine {
    WaylandProxy proxy;
    Process process;

    bool start(const Compositor &c, const std::string &name, const std::vector<std::string> &args,
               const std::string &bus)
    {
        if (!proxy.start(c, name))
            return false;
        RunOptions options = engine_options(c);
        options.env.push_back("WAYLAND_DISPLAY=" + name);
        options.env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + bus);
        options.timeout = 300;
        std::vector<std::string> argv = {"-wayland", "-engine", "BMW M3"};
        argv.insert(argv.end(), args.begin(), args.end());
        return process.start(engine_command(argv), options);
    }
    long frames()
    {
        return proxy.seen().buffer_commits;
    }
};

struct WaylandCase {
    const char *name;
    const char *action;   // -on-battery's
    const char *said;
};

class PowerWayland : public testing::TestWithParam<WaylandCase> {};

// Two windows tiled side by side on sway, one told to run on battery: the
// other rests or draws fewer frames over the same seconds, and draws as the
// first once on mains power again.
TEST_P(PowerWayland, OnBatteryBesideAProgramThatRuns)
{
    const WaylandCase &c = GetParam();
    PowerServices services;
    ASSERT_TRUE(services.start());
    Compositor sway;
    ASSERT_TRUE(sway_start(&sway)) << "sway did not start";
    WaylandEngine full, rested;
    ASSERT_TRUE(full.start(sway, "wl-power-full", {"-on-battery", "run"}, services.bus.address));
    ASSERT_TRUE(rested.start(sway, "wl-power-rested", {"-on-battery", c.action},
                             services.bus.address));
    ASSERT_TRUE(grows([&] { return full.frames(); }, 5)) << full.process.err_so_far();
    ASSERT_TRUE(grows([&] { return rested.frames(); }, 5)) << rested.process.err_so_far();

    ASSERT_TRUE(services.battery(true));
    ASSERT_TRUE(said(rested.process, c.said)) << rested.process.err_so_far();
    pause_for(0.5);
    long full0 = full.frames(), rested0 = rested.frames();
    double share = share_over(rested.process.pid(), 3);
    long full_during = full.frames() - full0, rested_during = rested.frames() - rested0;
    EXPECT_GT(full_during, 10) << "frames at the full rate";
    if (std::string(c.action) == "pause") {
        EXPECT_EQ(rested_during, 0) << "frames committed while resting";
        ASSERT_GE(share, 0);
        EXPECT_LT(share, 0.05) << "CPU share while resting";
    } else {
        EXPECT_GT(rested_during, 0) << "a slower rate still draws";
        EXPECT_LT(rested_during, full_during * 0.6)
            << rested_during << " frames slowed, " << full_during << " at the full rate";
    }

    ASSERT_TRUE(services.battery(false));
    ASSERT_TRUE(said(rested.process, std::string(c.said) + "engine: drawing again\n"))
        << rested.process.err_so_far();
    pause_for(0.5);
    full0 = full.frames();
    rested0 = rested.frames();
    pause_for(3);
    long full_after = full.frames() - full0, rested_after = rested.frames() - rested0;
    EXPECT_GT(rested_after, full_after * 0.7)
        << rested_after << " frames after, " << full_after << " at the full rate";
    EXPECT_EQ(full.process.err_so_far(), "");
    EXPECT_EQ(full.process.stop().exit_status, 0);
    EXPECT_EQ(rested.process.stop().exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, PowerWayland,
    testing::Values(WaylandCase{"Pause", "pause", "engine: resting: on battery\n"},
                    WaylandCase{"Slow", "slow",
                                "engine: drawing at a third of the rate: on battery\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Resting on battery with nothing else to wake it, the bus killed: the
// program hears it go, says so once and draws again.
TEST(PowerWaylandBus, GoingAwayWhileResting)
{
    PowerServices services;
    ASSERT_TRUE(services.start(true));
    Compositor sway;
    ASSERT_TRUE(sway_start(&sway)) << "sway did not start";
    WaylandEngine e;
    ASSERT_TRUE(e.start(sway, "wl-power-gone", {"-on-battery", "pause"}, services.bus.address));
    ASSERT_TRUE(said(e.process, "engine: resting: on battery\n")) << e.process.err_so_far();
    pause_for(0.5);
    long f0 = e.frames();
    pause_for(1.5);
    EXPECT_EQ(e.frames(), f0) << "frames committed while resting";
    services.bus.daemon.stop(SIGKILL);
    EXPECT_TRUE(said(e.process, std::string("engine: resting: on battery\n") + bus_gone +
                                    "engine: drawing again\n"))
        << e.process.err_so_far();
    EXPECT_TRUE(grows([&] { return e.frames(); }, 10)) << e.process.err_so_far();
    EXPECT_EQ(e.process.stop().exit_status, 0);
}

// NOTE: sway 1.7 takes "output HEADLESS-1 dpms off" (later releases say
// "power off"), but wlroots 0.15 cannot turn a headless output off: the
// output stays on (get_outputs says "dpms": true) and its power object says
// so. What can be tested here: the program binds the output power manager,
// and an output that stays on is drawn on, with nothing said. An output
// that is off is tested against the tests' own output power server
// (tests/wayland/wayland_output_power_test.cpp); where the compositor can
// turn it off, this test expects the rest instead.
TEST(PowerWaylandDisplay, HeadlessOutputAskedToTurnOff)
{
    Compositor sway;
    ASSERT_TRUE(sway_start(&sway)) << "sway did not start";
    WaylandEngine e;
    ASSERT_TRUE(e.start(sway, "wl-power-dpms", {}, nowhere));
    ASSERT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
    std::vector<std::string> bound = e.proxy.seen().bound;
    EXPECT_NE(std::find(bound.begin(), bound.end(), "zwlr_output_power_manager_v1"), bound.end());

    ASSERT_EQ(swaymsg(sway, {"output", "HEADLESS-1", "dpms", "off"}).exit_status, 0);
    pause_for(1);
    std::string outputs = swaymsg(sway, {"-t", "get_outputs"}).out;
    bool off = outputs.find("\"dpms\": false") != std::string::npos;
    long f0 = e.frames();
    pause_for(2);
    long during = e.frames() - f0;
    ASSERT_EQ(swaymsg(sway, {"output", "HEADLESS-1", "dpms", "on"}).exit_status, 0);
    if (off) {
        EXPECT_EQ(during, 0);
        EXPECT_TRUE(said(e.process, "engine: resting: display off\nengine: drawing again\n"))
            << e.process.err_so_far();
    } else {
        EXPECT_GT(during, 10) << "frames on an output that stayed on";
        EXPECT_EQ(e.process.err_so_far(), "");
    }
    EXPECT_TRUE(grows([&] { return e.frames(); }, 5)) << e.process.err_so_far();
    EXPECT_EQ(e.process.stop().exit_status, 0);
}

}   // namespace
