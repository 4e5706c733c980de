// The table of what the bench runs. Every run is still (-no-move -no-spin),
// so that a frame's work stays the same from frame to frame; the rows of a
// suite run in the table's order, the baseline and this build taking turns
// row by row so that both meet the same load.
#include "bench/bench.h"

#define STILL "-no-move", "-no-spin"
#define JAG "-engine", "Jaguar XKE"
#define BMW "-engine", "BMW M3"

// Seconds of a timed run at -delay 0, at the default delay, and of one that
// reads the resident set with both overlays at its end.
static const BenchAmount fast = {6, 3};
static const BenchAmount slow = {8, 4};
static const BenchAmount memory = {6, 3};
static const BenchAmount none = {0, 0};

enum {
    RUN = BENCH_SUITE_RUN,
    MONITORS = BENCH_SUITE_MONITORS,
    THREADS = BENCH_SUITE_THREADS,
    WORK = BENCH_SUITE_WORK,
    ALLOCS = BENCH_SUITE_ALLOCS,
    STARTUP = BENCH_SUITE_STARTUP,
    SOAK = BENCH_SUITE_SOAK,
    FPS = BENCH_FIG_FPS,
    CPU = BENCH_FIG_CPU,
    SHARE = BENCH_FIG_SHARE,
    SERVER = BENCH_FIG_SERVER,
    FIRST = BENCH_FIG_FIRST,
    RSS = BENCH_FIG_RSS,
    MAP = BENCH_FIG_MAP,
};

// clang-format off
const BenchScenario bench_scenarios[] = {
    // name, suites, server, program, size, arguments,
    //   seconds, repeats, frames, kind, figures, flags, label

    // The goals: the loop first in every round, then each car's runs.
    {"floor-fast", RUN | THREADS, BENCH_XVFB, BENCH_FLOOR, "1280x720", {},
     fast, none, 0, BENCH_TIMED, FPS | CPU | SERVER | RSS | MAP, BENCH_REFERENCE,
     "clear+swap loop"},
    {"floor-triangle", RUN, BENCH_XVFB, BENCH_FLOOR, "1280x720", {"-1", "triangle"},
     memory, none, 0, BENCH_TIMED, RSS | MAP, 0,
     "  same, one triangle drawn"},
    {"floor-large", RUN, BENCH_XVFB, BENCH_FLOOR, "1920x1080", {},
     fast, none, 0, BENCH_TIMED, FPS | CPU | SERVER | RSS, 0,
     "  same, 1920x1080"},

    {"jag-fast", RUN | THREADS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, "-delay", "0", STILL},
     fast, none, 0, BENCH_TIMED, FPS | CPU | SERVER | RSS, BENCH_BOTH,
     "Jaguar XKE -delay 0"},
    {"jag-slow", RUN | THREADS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, STILL},
     slow, none, 0, BENCH_TIMED, FPS | CPU | SHARE | SERVER | RSS, BENCH_BOTH,
     "Jaguar XKE default delay"},
    {"jag-slow-large", RUN, BENCH_XVFB, BENCH_ENGINE, "1920x1080", {JAG, STILL},
     slow, none, 0, BENCH_TIMED, FPS | CPU | SHARE | SERVER | RSS, BENCH_BOTH,
     "  same, 1920x1080"},
    {"jag-overlays", RUN, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, STILL, "-titles", "-fps"},
     memory, none, 0, BENCH_TIMED, FPS | SHARE | RSS | MAP, BENCH_BOTH,
     "Jaguar XKE -titles -fps"},
    {"jag-first", RUN, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, STILL, "-titles", "-fps"},
     none, {3, 2}, 0, BENCH_FIRST, FIRST, BENCH_BOTH,
     "Jaguar XKE -titles -fps"},

    {"bmw-fast", RUN | THREADS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, "-delay", "0", STILL},
     fast, none, 0, BENCH_TIMED, FPS | CPU | SERVER | RSS, BENCH_BOTH,
     "BMW M3 -delay 0"},
    {"bmw-slow", RUN | THREADS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL},
     slow, none, 0, BENCH_TIMED, FPS | CPU | SHARE | SERVER | RSS, BENCH_BOTH,
     "BMW M3 default delay"},
    {"bmw-slow-large", RUN, BENCH_XVFB, BENCH_ENGINE, "1920x1080", {BMW, STILL},
     slow, none, 0, BENCH_TIMED, FPS | CPU | SHARE | SERVER | RSS, BENCH_BOTH,
     "  same, 1920x1080"},
    {"bmw-overlays", RUN, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL, "-titles", "-fps"},
     memory, none, 0, BENCH_TIMED, FPS | SHARE | RSS, BENCH_BOTH,
     "BMW M3 -titles -fps"},
    {"bmw-first", RUN, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL, "-titles", "-fps"},
     none, {3, 2}, 0, BENCH_FIRST, FIRST, BENCH_BOTH,
     "BMW M3 -titles -fps"},

    // The same window on X11 and on Wayland, one run each, one after the
    // other; weston's desktop shell leaves the window the size it asks for.
    {"x11-window", RUN, BENCH_XVFB, BENCH_ENGINE, "1280x720", {"-x11", BMW, "-delay", "0", STILL},
     fast, none, 0, BENCH_TIMED, FPS | CPU, BENCH_ONCE,
     "X11 (Xvfb)"},
    {"wayland-window", RUN, BENCH_WESTON, BENCH_ENGINE, "1280x720", {"-wayland", BMW, "-delay", "0", STILL},
     fast, none, 0, BENCH_TIMED, FPS | CPU, BENCH_ONCE,
     "Wayland (weston)"},

    // The Jaguar at the default delay on each compositor, a 1280x720 window on
    // a 1920x1080 output (floating on sway), with the compositor's own CPU a
    // frame beside the program's: what a user pays on both sides.
    {"host-sway", RUN, BENCH_SWAY, BENCH_ENGINE, "1280x720", {"-wayland", JAG, STILL},
     slow, none, 0, BENCH_TIMED, FPS | CPU | SERVER, BENCH_BOTH,
     "sway"},
    {"host-weston", RUN, BENCH_WESTON, BENCH_ENGINE, "1280x720", {"-wayland", JAG, STILL},
     slow, none, 0, BENCH_TIMED, FPS | CPU | SERVER, BENCH_BOTH,
     "weston"},
    {"host-kwin", RUN, BENCH_KWIN, BENCH_ENGINE, "1280x720", {"-wayland", JAG, STILL},
     slow, none, 0, BENCH_TIMED, FPS | CPU | SERVER, BENCH_BOTH,
     "KWin"},

    // Roots of two monitors and hidden windows.
    {"monitors-two", RUN | MONITORS, BENCH_MONITORS_XVFB, BENCH_ENGINE, nullptr, {"-root", BMW, "-delay", "0", STILL},
     fast, none, 0, BENCH_TIMED, FPS | CPU, 0,
     "-root, two 1280x720 monitors, -delay 0"},
    {"monitors-span", RUN | MONITORS, BENCH_MONITORS_XVFB, BENCH_ENGINE, nullptr, {"-root", "-span", BMW, "-delay", "0", STILL},
     fast, none, 0, BENCH_TIMED, FPS | CPU, 0,
     "-root -span, one 2560x720 picture, -delay 0"},
    {"monitors-hidden", RUN | MONITORS, BENCH_MONITORS_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL},
     slow, none, 0, BENCH_HIDDEN, SHARE, 0,
     "1280x720 window, default delay"},
    // What resting costs: the window drawn on mains power, then on battery
    // (slow, paused) or with the display off, the CPU share of each stretch.
    {"rest-battery-slow", RUN | MONITORS, BENCH_MONITORS_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL, "-on-battery", "slow"},
     slow, none, 0, BENCH_BATTERY, SHARE, 0,
     "on battery, -on-battery slow"},
    {"rest-battery-pause", RUN | MONITORS, BENCH_MONITORS_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL, "-on-battery", "pause"},
     slow, none, 0, BENCH_BATTERY, SHARE, 0,
     "on battery, -on-battery pause"},
    {"rest-display-off", RUN | MONITORS, BENCH_MONITORS_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL},
     slow, none, 0, BENCH_DISPLAY_OFF, SHARE, 0,
     "display off (the X server's screen saver)"},
    {"monitors-churn", RUN | MONITORS, BENCH_MONITORS_XVFB, BENCH_ENGINE, nullptr, {"-root", BMW, "-fps"},
     none, {200, 200}, 0, BENCH_CHURN, RSS, BENCH_ONCE,
     "-root -fps on two monitors, resident"},

    // Instructions a frame: frames 21..80 (past the shader compiles, then
    // one whole firing cycle of a crank step of 12 degrees).
    {"work-loop", WORK, BENCH_XVFB, BENCH_FLOOR, "1280x720", {},
     none, none, 60, BENCH_WORK, 0, 0,
     "clear+swap loop"},
    {"work-jag", WORK, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, STILL},
     none, none, 60, BENCH_WORK, 0, BENCH_BOTH,
     "Jaguar XKE"},
    {"work-bmw", WORK, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL},
     none, none, 60, BENCH_WORK, 0, BENCH_BOTH,
     "BMW M3"},

    // The road to the first frame, five launches a round.
    {"startup-jag", STARTUP, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, STILL, "-titles", "-fps"},
     none, {5, 5}, 0, BENCH_STARTUP, 0, BENCH_BOTH,
     "Jaguar XKE"},
    {"startup-bmw", STARTUP, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, STILL, "-titles", "-fps"},
     none, {5, 5}, 0, BENCH_STARTUP, 0, BENCH_BOTH,
     "BMW M3"},

    // Heap allocations a frame and long-run memory: each run stops at its
    // frame target or its time limit (the twelve cylinders draw about twice
    // the faces, so they get longer).
    {"allocs-bmw", ALLOCS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, "-delay", "0", STILL},
     {110, 25}, none, 10000, BENCH_ALLOCS, 0, 0,
     "BMW M3"},
    {"allocs-bmw-overlays", ALLOCS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {BMW, "-delay", "0", STILL, "-titles", "-fps"},
     {110, 25}, none, 10000, BENCH_ALLOCS, 0, 0,
     "BMW M3 -titles -fps"},
    {"allocs-jag", ALLOCS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, "-delay", "0", STILL},
     {160, 25}, none, 10000, BENCH_ALLOCS, 0, 0,
     "Jaguar XKE"},
    {"allocs-jag-overlays", ALLOCS, BENCH_XVFB, BENCH_ENGINE, "1280x720", {JAG, "-delay", "0", STILL, "-titles", "-fps"},
     {12, 8}, none, 4000, BENCH_ALLOCS, 0, 0,
     "Jaguar XKE -titles -fps"},
    {"allocs-floor", ALLOCS, BENCH_XVFB, BENCH_FLOOR, "1280x720", {},
     {12, 8}, none, 4000, BENCH_ALLOCS, 0, 0,
     "bare EGL clear+swap"},

    // The soak: a background as a user leaves it for hours, moving, with
    // both overlays, on a root of two monitors and on two outputs of sway,
    // side by side for the minutes asked.
    {"soak-x11", SOAK, BENCH_MONITORS_XVFB, BENCH_ENGINE, nullptr, {"-root", JAG, "-titles", "-fps"},
     none, none, 0, BENCH_SOAK, RSS, 0,
     "X11 -root, two monitors"},
    {"soak-sway", SOAK, BENCH_SWAY, BENCH_ENGINE, nullptr,
     {"-wayland", "-layer", "background", JAG, "-titles", "-fps"},
     none, none, 0, BENCH_SOAK, RSS, 0,
     "sway -layer background"},
};
// clang-format on
const int bench_scenario_count = int(sizeof bench_scenarios / sizeof bench_scenarios[0]);

const BenchScenario *bench_scenario(const std::string &name)
{
    for (int i = 0; i < bench_scenario_count; i++)
        if (name == bench_scenarios[i].name)
            return &bench_scenarios[i];
    return nullptr;
}

std::string bench_scenario_car(const BenchScenario *s)
{
    for (int i = 0; i + 1 < 10 && s->args[i]; i++)
        if (std::string(s->args[i]) == "-engine" && s->args[i + 1])
            return s->args[i + 1];
    return "";
}

std::vector<std::string> bench_scenario_argv(const BenchScenario *s, const std::string &program)
{
    std::vector<std::string> argv = {program};
    if (s->size) {
        if (s->program == BENCH_FLOOR) {
            std::string size = s->size;
            size_t x = size.find('x');
            argv.push_back(size.substr(0, x));
            argv.push_back(size.substr(x + 1));
        } else {
            argv.push_back("-geometry");
            argv.push_back(s->size);
        }
    }
    for (int i = 0; i < 10 && s->args[i]; i++)
        argv.push_back(s->args[i]);
    return argv;
}
