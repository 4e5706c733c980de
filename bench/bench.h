// engine_bench measures the engine demo: frames a second, the program's and
// the X server's CPU time a frame, memory, the time to the first frame,
// instructions a frame, beside a bare EGL clear-and-swap loop. Every run is
// a row of one table of scenarios (scenarios.cpp); each subcommand runs the
// rows of its suite (measure.cpp), writes their raw figures as JSON, and the
// report step (report.cpp) prints the tables and the goals (targets.txt)
// from that JSON alone. Start reading at main() in main.cpp.
#pragma once

#include <string>
#include <vector>

#include "bench/json.h"

// Which subcommand runs a row: "run" runs RUN and MONITORS.
enum {
    BENCH_SUITE_RUN = 1 << 0,
    BENCH_SUITE_MONITORS = 1 << 1,
    BENCH_SUITE_THREADS = 1 << 2,
    BENCH_SUITE_WORK = 1 << 3,
    BENCH_SUITE_ALLOCS = 1 << 4,
    BENCH_SUITE_STARTUP = 1 << 5,
    BENCH_SUITE_SOAK = 1 << 6,
};

// Where a row runs: the private 1920x1080 Xvfb, a headless weston, a
// 2560x720 Xvfb that the bench splits into two 1280x720 monitors, or a
// headless sway or KWin (each compositor with one 1920x1080 output).
enum BenchServer { BENCH_XVFB, BENCH_WESTON, BENCH_MONITORS_XVFB, BENCH_SWAY, BENCH_KWIN };

// What a row runs: the engine (this build, and the baseline where the row
// says so) or the clear-and-swap loop.
enum BenchProgram { BENCH_ENGINE, BENCH_FLOOR };

// How a row is measured.
enum BenchKind {
    BENCH_TIMED,     // frame counter preloaded, for its seconds, the warm-up left out
    BENCH_FIRST,     // frame counter preloaded, until the first frame is shown
    BENCH_HIDDEN,    // the process's CPU share drawn, then with its window unmapped
    BENCH_CHURN,     // resident memory while the monitors change
    BENCH_WORK,      // instructions of its frames under callgrind
    BENCH_ALLOCS,    // allocations and memory up to a frame count or a time limit
    BENCH_STARTUP,   // the start-up probe preloaded, until the first frame
    BENCH_SOAK,      // resident memory each minute of a long run, the soak's rows side by side
    BENCH_BATTERY,   // the CPU share drawn on mains power, then on battery (UPower on a private bus)
    BENCH_DISPLAY_OFF,   // the same, then with the X server's screen saver on
};

// The figures a row shows in its table.
enum {
    BENCH_FIG_FPS = 1 << 0,      // frames a second
    BENCH_FIG_CPU = 1 << 1,      // program's CPU ms a frame
    BENCH_FIG_SHARE = 1 << 2,    // program's CPU share of one core
    BENCH_FIG_SERVER = 1 << 3,   // X server's (or the compositor's) CPU ms a frame
    BENCH_FIG_FIRST = 1 << 4,    // ms from exec to the first frame shown
    BENCH_FIG_RSS = 1 << 5,      // resident set at the end
    BENCH_FIG_MAP = 1 << 6,      // resident set by where it lies
};

enum {
    BENCH_BOTH = 1 << 0,        // the baseline too, turn about with this build
    BENCH_ONCE = 1 << 1,        // once, after the rounds, not in every round
    BENCH_REFERENCE = 1 << 2,   // the loop others are compared with ("x loop", "+loop")
};

// A number of seconds, launches or frames: a full run's and a quick one's.
struct BenchAmount {
    double full;
    double quick;
};

struct BenchScenario {
    const char *name;    // as in --only and in the JSON
    unsigned suites;
    BenchServer server;
    BenchProgram program;
    const char *size;          // window size; null: the whole root
    const char *args[10];      // program arguments after the size, null-ended
    BenchAmount seconds;       // how long a timed run lasts, or its time limit
    BenchAmount repeats;       // launches a round (FIRST, STARTUP), monitor changes (CHURN)
    long frames;               // frame target (ALLOCS) or frames counted (WORK)
    BenchKind kind;
    unsigned figures;
    unsigned flags;
    const char *label;         // its line in the report; rows of one label share a line
};

extern const BenchScenario bench_scenarios[];
extern const int bench_scenario_count;

// The row of that name, or null.
const BenchScenario *bench_scenario(const std::string &name);
// The engine a row names with -engine, or "".
std::string bench_scenario_car(const BenchScenario *s);
// The program's arguments: the size as -geometry (the loop takes it as two
// numbers) followed by the row's own.
std::vector<std::string> bench_scenario_argv(const BenchScenario *s, const std::string &program);

// ---- figures (figures.cpp): plain text in, numbers out --------------------

// A timed run's figures from its counter log; -1 where none were counted.
struct BenchRates {
    double fps = -1, cpu_ms = -1, share = -1, allocs = -1;
    double first_ms = -1;
    double server_ms = -1;
    double frames = 0;   // the last frame counted
};
// Leaves out the first warmup_seconds of frames. server_ticks are the X
// server's CPU ticks (hz a second) over the stretch from..to (wall clock).
BenchRates bench_rates(const std::string &log, double warmup_seconds, double server_ticks,
                       double from, double to, double hz);

// The resident set in kB by where it lies, in bench_map_names order, from
// /proc/PID/smaps text.
enum { BENCH_MAP_PARTS = 6 };
extern const char *const bench_map_names[BENCH_MAP_PARTS];
extern const char *const bench_map_keys[BENCH_MAP_PARTS];
void bench_map_breakdown(const std::string &smaps, double kb[BENCH_MAP_PARTS]);

// An allocation run's figures: frames 500 to the last counted.
struct BenchAllocFigures {
    double fps = 0, cpu_ms = 0, first_ms = -1;
    double rss_1k = -1, rss_10k = -1, rss_last = -1;   // kB at frames 1,000 and 10,000
    double allocs = -1;
    double frames = 0;
};
BenchAllocFigures bench_alloc_figures(const std::string &log);

// An allocation traced in the steady state: its count, the offset of the
// innermost frame in the program itself and the library call it went
// through ("(direct)" when none).
struct BenchStack {
    long count;
    std::string offset;
    std::string via;
};
// The traced stacks whose frames include the program (named by its file's
// base name); *unattributed counts the allocations with no frame of it.
std::vector<BenchStack> bench_trace_stacks(const std::string &log, const std::string &base,
                                           long *unattributed);

// A start-up probe log's steps: the end (ms from exec) and the main
// thread's CPU ms of the first and of the last call of each name.
struct BenchStep {
    std::string call;
    double first_end = 0, first_cpu = 0, last_end = 0, last_cpu = 0;
};
std::vector<BenchStep> bench_startup_steps(const std::string &log);

// Instructions collected, from callgrind's standard error; -1 when absent.
double bench_collected(const std::string &callgrind_err);

// The median ("-" rows left out by the caller); NAN for none.
double bench_median(std::vector<double> values);
// The least value a wait saw; for a resident set read while it settles.
double bench_least(const std::vector<double> &values);

// ---- targets (targets.cpp) --------------------------------------------------

struct BenchTarget {
    std::string figure;   // which figure: jag-ratio, bmw-fps, server, first...
    bool at_most;         // "<=" (else ">=")
    std::string limit;    // as written, so it prints as written
    std::string unit;     // "" for none
    double quiet = -1;    // the baseline's own figure when the limit was set, -1 none
    std::string text;     // the goal as printed
};
// Reads the targets file; false with a message naming the file and line.
bool bench_targets_parse(const std::string &text, const std::string &where,
                         std::vector<BenchTarget> *out, std::string *error);
bool bench_targets_read(const std::string &path, std::vector<BenchTarget> *out,
                        std::string *error);
const BenchTarget *bench_target(const std::vector<BenchTarget> &targets, const std::string &figure);
// The figures a goal can name, null-ended.
extern const char *const bench_goal_figures[];

// ---- the report (report.cpp) ------------------------------------------------

// The tables and goal lines of a bench's JSON; false with a message when the
// JSON is not a bench's.
bool bench_report(const JsonValue &doc, const std::vector<BenchTarget> &targets, std::string *out,
                  std::string *error);
