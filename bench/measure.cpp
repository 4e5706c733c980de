// Runs the rows of the table on the servers they name (the tests' private
// Xvfb and headless weston, sway and KWin), with a counter preloaded into each program
// (tests/support/bench/), and keeps each run's raw figures as one JSON record. Rounds
// repeat the rows; within a round the baseline and this build take turns
// row by row, so that both meet the same load.
#include "bench/measure.h"

#include <X11/Xlib.h>
#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "bench/bench.h"
#include "main/rasteriser.h"
#include "support/compositor.h"
#include "support/monitors.h"
#include "support/run.h"
#include "support/system_bus.h"
#include "support/xclient.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

// Taken out of a timed row's own seconds, so such a row must last longer than this: one of 10 s
// has its server's CPU counted over 9 s.
static const double warmup_seconds = 1;   // left out of the rates: shader compiles, first scenes

// The handler does nothing but set this, which is what a signal handler may do with a
// sig_atomic_t. It is not cleared again, so once set each later pause_for() fails and the suites
// unwind.
static volatile sig_atomic_t interrupted;

static void on_signal(int)
{
    interrupted = 1;
}

// With these handlers a signal no longer ends the process. The measurement returns false step by
// step instead, so the Session is destroyed and its directory removed. No SA_RESTART is asked for,
// so a sleep is cut short.
void bench_interrupt_install(void)
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

bool bench_interrupted(void)
{
    return interrupted;
}

// Waits, in short steps so that an interrupt ends it; false when one did.
static bool pause_for(double seconds)
{
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    double until = end.tv_sec + end.tv_nsec * 1e-9 + seconds;
    for (;;) {
        // Tested before the time, so even a wait of 0 reports an interrupt.
        if (interrupted)
            return false;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double left = until - (now.tv_sec + now.tv_nsec * 1e-9);
        if (left <= 0)
            return true;
        // Sleeps 20 ms at most, and less for the last step: 50 ms is waited as about 20, 20 and
        // 10. A sleep that ends early does no harm, since the time left is worked out afresh.
        usleep(useconds_t(std::min(left, 0.02) * 1e6));
    }
}

// Seconds since the epoch, with a fraction. launch() passes such a time to the program in
// BENCH_T0, and measure_timed() gives two of them to bench_rates() to mark a span of the log.
static double wall_clock(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// A file that cannot be opened reads as empty text. The /proc readers below depend on that to
// notice that a process has gone.
static std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process's user+system clock ticks so far, -1 when it is gone.
static double process_ticks(pid_t pid)
{
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The name stands in brackets and may itself hold spaces or brackets, as in "42 (a b) c) S 1",
    // so the fields are counted from the last closing one.
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos)
        return -1;
    // Skips the bracket and the space after it. f[0] is then field 3 and f[i] field i + 3, which
    // puts utime at f[11] and stime at f[12].
    std::istringstream fields(stat.substr(paren + 2));
    std::string f[13];
    for (auto &w : f)
        fields >> w;
    // After the name: state is field 3, utime 14, stime 15.
    return strtod(f[11].c_str(), nullptr) + strtod(f[12].c_str(), nullptr);
}

// The resident set in kB, -1 when the process is gone.
static double resident_kb(pid_t pid)
{
    std::istringstream in(read_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // For "VmRSS:   81234 kB" strtod skips the blanks after the colon and stops before the unit,
    // giving 81234. A process that has exited but is not yet waited for has no such line, so it
    // gives -1 too.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return strtod(line.c_str() + 6, nullptr);
    return -1;
}

static std::string load_average(void)
{
    std::istringstream in(read_text("/proc/loadavg"));
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// main() uses this to refuse a selection that matches nothing, and selected_rows() to pick the
// rows. A pattern must match the whole name: "first" does not select "first-x", but "first*" does.
bool bench_selected(const BenchOptions &options, const char *name)
{
    if (options.only.empty())
        return true;
    for (const std::string &pattern : options.only)
        if (fnmatch(pattern.c_str(), name, 0) == 0)
            return true;
    return false;
}

namespace {

// What the measurements of one run share. The servers, compositors and system bus start when a row
// first needs them and stay for the later rows. Members are destroyed in reverse order, so the
// monitor setter goes before its X server and UPower before its bus; keep them declared in that
// order.
struct Session {
    // A reference, and doc a plain pointer: both belong to the caller and must outlive the
    // session.
    const BenchOptions &opt;
    JsonValue *doc;
    std::string work;   // the logs, removed at the end
    // Clock ticks in a second, the unit of process_ticks().
    double hz = double(sysconf(_SC_CLK_TCK));

    XvfbServer xvfb;
    XvfbServer monitors_xvfb;
    std::unique_ptr<MonitorSetter> setter;   // the monitors' desktop
    Compositor weston, sway, kwin;
    // Each compositor's: 0 not tried, 1 running, -1 failed.
    int weston_state = 0, sway_state = 0, kwin_state = 0;
    // The battery rows' private system bus with UPower; the same states.
    SystemBus bus;
    Process upower;
    int bus_state = 0;

    Session(const BenchOptions &options, JsonValue *figures) : opt(options), doc(figures) {}
    ~Session()
    {
        // work is empty until the directory has been made, and then there is nothing to remove.
        if (!work.empty())
            fs::remove_all(work);
    }
    JsonValue *runs()
    {
        // Looked up at each use and not kept, because an ordered_json object holds its members in
        // a vector: adding "threads" or "minutes" to the document can move "runs". It is null
        // unless bench_measure() has already set that member.
        return json_get(doc, "runs");
    }
    double amount(const BenchAmount &a) const
    {
        return opt.quick ? a.quick : a.full;
    }
};

// ---- servers -------------------------------------------------------------------

// A server's display, screen and the load when it started, for the report.
void note_server(Session *s, const char *key, const XvfbServer &xvfb, const char *screen)
{
    JsonValue server = json_object();
    json_set(&server, "display", json_string(xvfb.display()));
    json_set(&server, "screen", json_string(screen));
    json_set(&server, "load", json_string(load_average()));
    // Written in place through the pointer json_get() returns, so "servers" must already be an
    // object of the document.
    json_set(json_get(s->doc, "servers"), key, server);
}

bool xvfb_ready(Session *s)
{
    // The server starts on the first call, and later calls return here. A failed start ends the
    // suite that asked.
    if (s->xvfb.pid() > 0)
        return true;
    if (!s->xvfb.start({"-screen", "0", "1920x1080x24"})) {
        fprintf(stderr, "engine_bench: Xvfb did not start\n");
        return false;
    }
    printf("== private server %s (Xvfb 1920x1080x24 -noreset), %ld CPUs, load %s\n",
           s->xvfb.display().c_str(), sysconf(_SC_NPROCESSORS_ONLN), load_average().c_str());
    fflush(stdout);
    note_server(s, "xvfb", s->xvfb, "1920x1080");
    return true;
}

bool monitors_ready(Session *s)
{
    if (s->monitors_xvfb.pid() > 0)
        return true;
    if (!s->monitors_xvfb.start({"-screen", "0", "2560x720x24"})) {
        fprintf(stderr, "engine_bench: the monitors' Xvfb did not start\n");
        return false;
    }
    // Made only now, since the display's name is known once the server has started.
    s->setter = std::make_unique<MonitorSetter>(s->monitors_xvfb.display());
    if (!s->setter->ok()) {
        fprintf(stderr, "engine_bench: cannot connect to %s\n", s->monitors_xvfb.display().c_str());
        return false;
    }
    // A window of the program's that is gone when the bench unmaps it is no fault.
    x_errors_ignore();
    // Splits the one 2560-wide screen into two halves: LEFT covers x from 0 to 1279 and RIGHT from
    // 1280 to 2559.
    s->setter->set("LEFT", {0, 0, 1280, 720});
    s->setter->set("RIGHT", {1280, 0, 1280, 720});
    printf("== private server %s (Xvfb 2560x720x24 -noreset) as two 1280x720 monitors, load %s\n",
           s->monitors_xvfb.display().c_str(), load_average().c_str());
    fflush(stdout);
    note_server(s, "monitors", s->monitors_xvfb, "2560x720");
    return true;
}

// The compositor a row runs on; null for an X server.
Compositor *compositor_of(Session *s, BenchServer server, int **state)
{
    switch (server) {
    case BENCH_WESTON:
        *state = &s->weston_state;
        return &s->weston;
    case BENCH_SWAY:
        *state = &s->sway_state;
        return &s->sway;
    case BENCH_KWIN:
        *state = &s->kwin_state;
        return &s->kwin;
    // For an X server *state is left as it was, so callers set it to null first and go by the
    // pointer returned.
    case BENCH_XVFB:
    case BENCH_MONITORS_XVFB:
        break;
    }
    return nullptr;
}

// The compositor's one 1920x1080 output; a 1280x720 window floats on sway
// (tiled it would fill the output).
bool host_start(Compositor *c, BenchServer server)
{
    switch (server) {
    case BENCH_WESTON:
        return weston_start(c, 1920, 1080);
    case BENCH_SWAY:
        // Sway starts first and has its output's mode set by message afterwards; the && skips the
        // message when the start failed. A failure of either counts as no sway.
        return sway_start(c, "for_window [app_id=\"engine\"] floating enable\n") &&
               swaymsg(*c, {"output", "HEADLESS-1", "mode", "1920x1080"}).exit_status == 0;
    case BENCH_KWIN: {
        HostSetup setup;
        setup.width = 1920;
        setup.height = 1080;
        return kwin_start(c, setup);
    }
    case BENCH_XVFB:
    case BENCH_MONITORS_XVFB:
        break;
    }
    return false;
}

// The name of the executable, used to look for it, in messages and in the notes' key. Whatever is
// neither weston nor sway comes out as KWin, so call it for compositors only.
const char *host_command(BenchServer server)
{
    return server == BENCH_WESTON ? "weston" : server == BENCH_SWAY ? "sway" : "kwin_wayland";
}

// The notes' key of a compositor that could not be had: "wayland" for
// weston, whose window row came first, "wayland-sway" and so on.
std::string host_note_key(BenchServer server)
{
    // KWin's key is "wayland-kwin_wayland", since the command's name is used whole. A reader of
    // the notes has to look for these exact keys.
    return server == BENCH_WESTON ? "wayland" : std::string("wayland-") + host_command(server);
}

// Starts a compositor once and remembers the outcome. A failure becomes a note in the document and
// a false result, on which the suites pass over that compositor's rows and carry on. The server
// must be a compositor, because state is followed without a test for null.
bool compositor_ready(Session *s, BenchServer server)
{
    int *state = nullptr;
    Compositor *c = compositor_of(s, server, &state);
    // A failed compositor is not tried again, so its note is written and printed once.
    if (*state)
        return *state > 0;
    std::string note;
    std::string name = host_command(server);
    // command is built into the shell, hence sh. Asking first lets the note tell a compositor that
    // is not installed from one that did not start.
    if (run_program({"sh", "-c", "command -v " + name}).exit_status != 0) {
        note = name + " is not installed";
    } else if (!host_start(c, server)) {
        // The last line of its error output serves as the reason: after the trailing newlines go,
        // "a\nb\n\n" gives "b". With no newline left, the whole text is used.
        std::string log = c->process.err_so_far();
        while (!log.empty() && log.back() == '\n')
            log.pop_back();
        size_t last = log.rfind('\n');
        note = name + " did not start: " + (last == std::string::npos ? log : log.substr(last + 1));
    }
    if (!note.empty()) {
        *state = -1;
        json_set(json_get(s->doc, "notes"), host_note_key(server), json_string(note));
        printf("   no Wayland run: %s\n", note.c_str());
        return false;
    }
    *state = 1;
    return true;
}

// A compositor's row gets the plain Xvfb's display, which is why server_ready() starts that server
// before a compositor.
const std::string &display_of(Session *s, const BenchScenario *row)
{
    return row->server == BENCH_MONITORS_XVFB ? s->monitors_xvfb.display() : s->xvfb.display();
}

// The process whose CPU time counts as the server's: the Xvfb for an X11 row, otherwise the
// compositor.
pid_t server_pid(Session *s, const BenchScenario *row)
{
    if (row->server == BENCH_XVFB)
        return s->xvfb.pid();
    if (row->server == BENCH_MONITORS_XVFB)
        return s->monitors_xvfb.pid();
    int *state = nullptr;
    Compositor *c = compositor_of(s, row->server, &state);
    return c ? c->pid() : -1;
}

// ---- one launch ------------------------------------------------------------------

std::string program_of(Session *s, const BenchScenario *row, const std::string &build)
{
    // The loop is one program whatever build is named. For other rows any name but "baseline"
    // means this build.
    if (row->program == BENCH_FLOOR)
        return BENCH_FLOOR_BINARY;
    return build == "baseline" ? s->opt.baseline : s->opt.engine;
}

// One started program, with the name used in messages and the path of the log its preloaded
// counter is told to write.
struct Launch {
    Process process;
    std::string name, log;
};

// Starts a row's program with a preload, its log in the work directory;
// setting holds extra NAME=value (or NAME to unset) entries.
bool launch(Session *s, const BenchScenario *row, const std::string &build, const char *preload,
            const std::vector<std::string> &setting, Launch *l,
            const std::vector<std::string> &wrapper = {})
{
    // Counts launches over the whole run, so repeated rounds of a row have logs of their own:
    // ROW.this.1, then ROW.this.2.
    static int serial;
    l->name = std::string(row->name) + "." + build + "." + std::to_string(++serial);
    l->log = s->work + "/" + l->name + ".log";
    std::ofstream(l->log).close();
    RunOptions options;
    // NOTE: a system bus that leads nowhere unless the row gives its own:
    // on a laptop on battery the machine's would slow every row.
    options.env = {"DISPLAY=" + display_of(s, row), "BENCH_LOG=" + l->log,
                   std::string("LD_PRELOAD=") + preload, "LP_NUM_THREADS",
                   "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/engine-bench-system-bus"};
    // The loop draws with the rasteriser threads the program chooses for
    // itself, or the program is measured against a floor it never has.
    if (row->program == BENCH_FLOOR)
        options.env.push_back(std::string("LP_NUM_THREADS=") + bench_loop_threads());
    // A compositor's row also gets what its clients need to reach it, added after the common
    // entries.
    int *state = nullptr;
    if (Compositor *c = compositor_of(s, row->server, &state)) {
        std::vector<std::string> client = c->client_env();
        options.env.insert(options.env.end(), client.begin(), client.end());
    }
    // The caller's entries come last because they replace earlier ones: LP_NUM_THREADS is first
    // named without a value, to unset it, and measure_rest() gives a real bus address over the
    // dead one. Keep them behind the common list.
    options.env.insert(options.env.end(), setting.begin(), setting.end());
    // A wrapper such as valgrind with its options goes first, and the program's own command line
    // becomes its arguments.
    std::vector<std::string> argv = wrapper;
    std::vector<std::string> command = bench_scenario_argv(row, program_of(s, row, build));
    argv.insert(argv.end(), command.begin(), command.end());
    // The wall clock just before exec, for the time to the first frame.
    char t0[64];
    // Taken after the rest of the preparation, so that the bench's own work is not counted in the
    // time to the first frame.
    snprintf(t0, sizeof t0, "BENCH_T0=%.6f", wall_clock());
    options.env.push_back(t0);
    if (!l->process.start(argv, options)) {
        fprintf(stderr, "engine_bench: cannot start %s\n", argv[0].c_str());
        return false;
    }
    return true;
}

// Ends a launch; one that ended by itself has its output shown.
void finish(Launch *l)
{
    // A program still running is the normal case: it is stopped and its output not shown.
    if (l->process.running()) {
        l->process.stop(SIGTERM, 10);
        return;
    }
    RunResult r = l->process.wait(1);
    printf("   (%s ended by itself; its output:)\n", l->name.c_str());
    std::istringstream out(r.out + r.err);
    std::string line;
    // At most 20 lines, so that a long crash message does not bury the progress lines.
    for (int i = 0; i < 20 && std::getline(out, line); i++)
        printf("   | %s\n", line.c_str());
    fflush(stdout);
}

// The members common to the runs, in the order they appear in the file. "threads" is present only
// when a setting was given, which tells those records from the others.
JsonValue record_of(const BenchScenario *row, const std::string &build, int round,
                    const std::string &threads)
{
    JsonValue rec = json_object();
    json_set(&rec, "row", json_string(row->name));
    json_set(&rec, "build", json_string(build));
    if (!threads.empty())
        json_set(&rec, "threads", json_string(threads));
    json_set(&rec, "round", json_number(round));
    return rec;
}

// A figure kept only when it was measured.
void keep(JsonValue *rec, const char *name, double v)
{
    // Negative and NAN both stand for a figure that could not be had, and leave the member out; 0
    // is a real figure and is kept. A lost process's -1 thus gives a record without "rss_kb", not
    // one with a false number.
    if (!std::isnan(v) && v >= 0)
        json_set(rec, name, json_number(v));
}

std::vector<std::string> thread_setting(const std::string &threads)
{
    // Nothing is added in either case, so the variable stays unset as launch() leaves it. "0" is a
    // setting like any other and gives LP_NUM_THREADS=0.
    if (threads.empty() || threads == "unset")
        return {};
    return {"LP_NUM_THREADS=" + threads};
}

// ---- the kinds of measurement ----------------------------------------------------

bool measure_timed(Session *s, const BenchScenario *row, const std::string &build, int round,
                   const std::string &threads)
{
    Launch l;
    std::vector<std::string> setting = thread_setting(threads);
    setting.push_back("BENCH_EVERY=5");
    if (!launch(s, row, build, BENCH_FRAMES_SO, setting, &l))
        return false;
    // The whole length of the row, the warm-up included: for 10 s the two waits are 1 s and 9 s.
    double seconds = s->amount(row->seconds);
    pid_t server = server_pid(s, row);
    if (!pause_for(warmup_seconds))
        return false;
    // The server's ticks and the clock are read together here and again after the second wait, so
    // that both differences cover the same stretch.
    double ticks0 = server > 0 ? process_ticks(server) : 0, from = wall_clock();
    if (!pause_for(seconds - warmup_seconds))
        return false;
    double ticks = server > 0 ? process_ticks(server) - ticks0 : 0, to = wall_clock();
    double rss = -1;
    double map[BENCH_MAP_PARTS];
    bool mapped = false;
    // Memory is read while the program still runs, as its /proc files are of no use after
    // finish().
    if (l.process.running()) {
        rss = resident_kb(l.process.pid());
        // Only rows that ask for the breakdown read smaps. map has no values otherwise, and mapped
        // keeps it from being used.
        if (row->figures & BENCH_FIG_MAP) {
            bench_map_breakdown(read_text("/proc/" + std::to_string(l.process.pid()) + "/smaps"), map);
            mapped = true;
        }
    }
    finish(&l);
    // The log is read after the program has been stopped, so that what it wrote last is included.
    // With no server process the span is empty, from to from, and the ticks are 0.
    BenchRates rates = bench_rates(read_text(l.log), warmup_seconds, ticks, from,
                                   server > 0 ? to : from, s->hz);
    JsonValue rec = record_of(row, build, round, threads);
    json_set(&rec, "seconds", json_number(seconds));
    keep(&rec, "fps", rates.fps);
    keep(&rec, "cpu_ms", rates.cpu_ms);
    keep(&rec, "share", rates.share);
    keep(&rec, "allocs", rates.allocs);
    keep(&rec, "first_ms", rates.first_ms);
    keep(&rec, "rss_kb", rss);
    keep(&rec, "server_ms", rates.server_ms);
    keep(&rec, "frames", rates.frames);
    if (mapped) {
        JsonValue m = json_object();
        // Key and value share an index, so bench_map_keys must stay in the order of the parts that
        // bench_map_breakdown() fills.
        for (int i = 0; i < BENCH_MAP_PARTS; i++)
            json_set(&m, bench_map_keys[i], json_number(map[i]));
        json_set(&rec, "map", m);
    }
    json_append(s->runs(), rec);
    return true;
}

bool measure_first(Session *s, const BenchScenario *row, const std::string &build, int round)
{
    Launch l;
    if (!launch(s, row, build, BENCH_FRAMES_SO, {"BENCH_EVERY=5"}, &l))
        return false;
    // 250 waits of 20 ms, so about 5 s for the first frame to show. After that the run is recorded
    // with whatever the log holds.
    for (int i = 0; i < 250; i++) {
        std::string log = read_text(l.log);
        // Accepts the word only at the start of a line: the first line of the log, or one after a
        // newline.
        if (log.rfind("FIRST", 0) == 0 || log.find("\nFIRST") != std::string::npos)
            break;
        if (!l.process.running() || !pause_for(0.02))
            break;
    }
    // The loop above ends in the same way for a frame, an exit, the time limit and an interrupt;
    // only the last of these ends the suite.
    if (interrupted)
        return false;
    double rss = l.process.running() ? resident_kb(l.process.pid()) : -1;
    finish(&l);
    // No server time is given, because only the time to the first frame is taken from this result.
    BenchRates rates = bench_rates(read_text(l.log), warmup_seconds, 0, 0, 0, s->hz);
    JsonValue rec = record_of(row, build, round, "");
    keep(&rec, "first_ms", rates.first_ms);
    keep(&rec, "rss_kb", rss);
    json_append(s->runs(), rec);
    return true;
}

// The share of one core a process took over a stretch; NAN when it went.
bool share_over(pid_t pid, double seconds, double hz, double *share)
{
    // Ticks and clock are read as pairs, and the share is divided by the time that really passed,
    // since a wait can overrun. With 100 ticks a second, 45 ticks in 3 s are 0.45 s of CPU, or 15
    // percent. Several busy threads can exceed 100. The result is false only for an interrupt.
    double t0 = process_ticks(pid), w0 = wall_clock();
    if (!pause_for(seconds))
        return false;
    double t1 = process_ticks(pid), w1 = wall_clock();
    *share = t0 < 0 || t1 < 0 ? NAN : 100 * (t1 - t0) / hz / (w1 - w0);
    return true;
}

// Measures the same program twice, shown and then unmapped by the bench. The warm-up comes on top
// of the row's seconds here, so a row of 5 s waits 1 + 5 + 0.5 + 5 s.
bool measure_hidden(Session *s, const BenchScenario *row, const std::string &build, int round)
{
    Launch l;
    if (!launch(s, row, build, BENCH_FRAMES_SO, {"BENCH_EVERY=5"}, &l))
        return false;
    Display *dpy = s->setter->display();
    std::vector<Window> windows = wait_for_windows_of_pid(dpy, l.process.pid(), 1, 5);
    double seconds = s->amount(row->seconds), shown = NAN, hidden = NAN;
    if (!pause_for(warmup_seconds) || !share_over(l.process.pid(), seconds, s->hz, &shown))
        return false;
    // With no window found, the hidden share stays NAN and its member is left out; the shown share
    // is still recorded.
    if (!windows.empty()) {
        window_unmap(dpy, windows[0]);
        // Half a second for the program to notice that its window has gone, before the counting
        // starts.
        if (!pause_for(0.5) || !share_over(l.process.pid(), seconds, s->hz, &hidden))
            return false;
    }
    finish(&l);
    JsonValue rec = record_of(row, build, round, "");
    json_set(&rec, "seconds", json_number(seconds));
    keep(&rec, "shown_share", shown);
    keep(&rec, "hidden_share", hidden);
    json_append(s->runs(), rec);
    return true;
}

// ---- the resting states ------------------------------------------------------------

// The battery rows' system bus: a private one with python-dbusmock's UPower,
// on mains power until a row switches it. Without it those rows are noted
// and have no figures.
bool power_bus_ready(Session *s)
{
    // Tried once, as the compositors are; a later battery row gets the remembered answer.
    if (s->bus_state)
        return s->bus_state > 0;
    std::string note;
    if (!system_bus_start(&s->bus))
        note = "the private system bus (dbus-daemon) did not start";
    else if (!dbus_mock_start(&s->upower, s->bus, "upower", "{\"OnBattery\": false}"))
        note = "python-dbusmock's UPower did not start (Debian package python3-dbusmock)";
    if (!note.empty()) {
        s->bus_state = -1;
        json_set(json_get(s->doc, "notes"), "battery", json_string(note));
        printf("   no battery run: %s\n", note.c_str());
        fflush(stdout);
        return false;
    }
    s->bus_state = 1;
    return true;
}

// On battery or on mains power, as UPower announces a change.
bool battery_switch(Session *s, bool on)
{
    // The literals join into one Python expression, which ends in dbus.Boolean(True) or
    // dbus.Boolean(False). It is run against the private bus, so the machine's own UPower is not
    // touched.
    return bus_python(s->bus, std::string("dbus.Interface(bus.get_object('org.freedesktop.UPower', "
                                          "'/org/freedesktop/UPower'), "
                                          "'org.freedesktop.DBus.Mock').UpdateProperties("
                                          "'org.freedesktop.UPower', {'OnBattery': dbus.Boolean(") +
                                  (on ? "True" : "False") + ")})");
}

// The X server's own screen saver on or off (xset, Debian package
// x11-xserver-utils).
bool saver_switch(Session *s, const BenchScenario *row, bool on)
{
    RunOptions options;
    // The row's private display, so that the screen saver of the user's own session is left alone.
    options.env = {"DISPLAY=" + display_of(s, row)};
    return run_program({"xset", "s", on ? "activate" : "reset"}, options).exit_status == 0;
}

// The share drawn, then in the row's resting state, which is taken back
// before the next row whatever happens.
bool measure_rest(Session *s, const BenchScenario *row, const std::string &build, int round)
{
    bool battery = row->kind == BENCH_BATTERY;
    // True although nothing was measured: the reason is in the notes, and false would end the
    // remaining rows as well.
    if (battery && !power_bus_ready(s))
        return true;
    std::vector<std::string> setting = {"BENCH_EVERY=5"};
    // Comes after launch()'s own entry for the bus and takes its place, so only battery rows can
    // hear of a power state.
    if (battery)
        setting.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + s->bus.address);
    Launch l;
    if (!launch(s, row, build, BENCH_FRAMES_SO, setting, &l))
        return false;
    double seconds = s->amount(row->seconds), shown = NAN, resting = NAN;
    if (!pause_for(warmup_seconds) || !share_over(l.process.pid(), seconds, s->hz, &shown))
        return false;
    // One call for both kinds of rest, so that switching on and taking back cannot use different
    // means.
    auto rest = [&](bool on) { return battery ? battery_switch(s, on) : saver_switch(s, row, on); };
    bool switched = rest(true);
    // The bus is heard within a slice; the display's power is asked about
    // once a second.
    bool measured = switched && pause_for(battery ? 0.5 : 1.5) &&
                    share_over(l.process.pid(), seconds, s->hz, &resting);
    // Comes before the test for an interrupt, so the state is taken back even then. The bus and
    // the X server serve later rows, which would otherwise start at rest.
    if (switched && !rest(false))
        printf("   (%s: the resting state could not be taken back)\n", row->name);
    if (interrupted)
        return false;
    finish(&l);
    if (!switched)
        printf("   (%s: the resting state could not be put in force)\n", row->name);
    fflush(stdout);
    JsonValue rec = record_of(row, build, round, "");
    json_set(&rec, "seconds", json_number(seconds));
    keep(&rec, "shown_share", shown);
    // Without this member the record still has the share drawn, so a state that could not be put
    // in force costs only its own figure.
    if (measured)
        keep(&rec, "rest_share", resting);
    json_append(s->runs(), rec);
    return true;
}

// The least of a few readings once the program has caught up.
bool settled_kb(pid_t pid, double *kb)
{
    // Half a second and five readings 0.1 s apart make about one second, which suite_soak() allows
    // for. Taking the least keeps a brief peak out of the figure.
    if (!pause_for(0.5))
        return false;
    std::vector<double> readings;
    for (int i = 0; i < 5; i++) {
        readings.push_back(resident_kb(pid));
        if (!pause_for(0.1))
            return false;
    }
    *kb = bench_least(readings);
    return true;
}

bool measure_churn(Session *s, const BenchScenario *row, const std::string &build, int round)
{
    Launch l;
    if (!launch(s, row, build, BENCH_FRAMES_SO, {"BENCH_EVERY=5"}, &l))
        return false;
    if (!pause_for(2))
        return false;
    int changes = int(s->amount(row->repeats));
    // after_ten stays NAN, and is left out, when a row makes fewer than ten changes.
    double after_ten = NAN, after_all = NAN;
    // Each change adds or removes a monitor: one beside the right one, at
    // two places in turn.
    for (int change = 1; change <= changes; change++) {
        // Odd changes add the monitor and even ones remove it. Change 1 puts it at x = 1280,
        // change 3 at 1920 and change 5 at 1280 again. The count should be even, or the last EXTRA
        // stays on the server that later rows share.
        if (change % 2)
            s->setter->set("EXTRA", {(change / 2) % 2 ? 1920 : 1280, 0, 640, 720});
        else
            s->setter->remove("EXTRA");
        if (!pause_for(0.06))
            return false;
        // Read again after all changes, the difference shows the growth from the eleventh change
        // on, without what the first ones made the program load.
        if (change == 10 && !settled_kb(l.process.pid(), &after_ten))
            return false;
    }
    if (!settled_kb(l.process.pid(), &after_all))
        return false;
    finish(&l);
    JsonValue rec = record_of(row, build, round, "");
    json_set(&rec, "changes", json_number(changes));
    keep(&rec, "rss_after_10", after_ten);
    keep(&rec, "rss_after_all", after_all);
    json_append(s->runs(), rec);
    return true;
}

// measure_allocs() passes this to bench_trace_stacks(), as the program's name to look for in the
// traced stacks.
std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names the code behind each traced allocation: the innermost frame of the
// program itself, through addr2line, with the library call it went through.
JsonValue resolve_trace(const std::vector<BenchStack> &stacks, const std::string &binary)
{
    // Keyed by place and library call together, so stacks with different offsets that resolve to
    // the same line are added up.
    std::map<std::pair<std::string, std::string>, long> counts;
    std::string top = std::string(ENGINE_SOURCE_DIR) + "/";
    for (const BenchStack &st : stacks) {
        RunResult r = run_program({"addr2line", "-f", "-C", "-i", "-p", "-e", binary, st.offset});
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        // With -i an inlined place gives several lines, the enclosing function last. From "f at
        // a.h:5" and " (inlined by) g at b.cpp:9" the second is taken, and its prefix removed
        // below leaves "g at b.cpp:9".
        std::string where = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
        // Paths are shown relative to the source tree. The prefix ends in a slash and so is never
        // empty, and the loop ends when no copy is left.
        for (size_t at; (at = where.find(top)) != std::string::npos;)
            where.erase(at, top.size());
        const std::string inlined = " (inlined by) ";
        if (where.rfind(inlined, 0) == 0)
            where = where.substr(inlined.size());
        counts[{where, st.via}] += st.count;
    }
    // The map is ordered by place, so the counts are copied into a vector to be sorted with the
    // largest first.
    std::vector<std::pair<long, std::pair<std::string, std::string>>> sorted;
    for (const auto &c : counts)
        sorted.push_back({c.second, c.first});
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    JsonValue trace = json_array();
    // Only the 25 largest are kept, so the counts in the record may add up to less than was
    // traced.
    for (size_t i = 0; i < sorted.size() && i < 25; i++) {
        JsonValue t = json_object();
        json_set(&t, "count", json_number(double(sorted[i].first)));
        json_set(&t, "where", json_string(sorted[i].second.first));
        json_set(&t, "via", json_string(sorted[i].second.second));
        json_append(&trace, t);
    }
    return trace;
}

bool measure_allocs(Session *s, const BenchScenario *row, const std::string &build)
{
    // Tracing is asked for from frame 2000, well past the start, so that what is allocated once at
    // start-up does not appear as a cost of each frame.
    const long trace_from = 2000, trace_frames = 3;
    Launch l;
    if (!launch(s, row, build, BENCH_FRAMES_SO,
                {"BENCH_TRACE_FROM=" + std::to_string(trace_from),
                 "BENCH_TRACE_FRAMES=" + std::to_string(trace_frames)},
                &l))
        return false;
    double seconds = s->amount(row->seconds);
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (l.process.running()) {
        BenchAllocFigures f = bench_alloc_figures(read_text(l.log));
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Ends at the frame target or the time limit, whichever comes first. Only whole seconds
        // are compared, so the limit is kept to within a second.
        if (f.frames >= row->frames || now.tv_sec - start.tv_sec >= seconds)
            break;
        if (!pause_for(0.25))
            return false;
    }
    finish(&l);
    // Read once more now that the program has ended, since the copy from the loop may lack the
    // last lines.
    std::string log = read_text(l.log);
    BenchAllocFigures f = bench_alloc_figures(log);
    JsonValue rec = record_of(row, build, 1, "");
    json_set(&rec, "seconds", json_number(seconds));
    keep(&rec, "fps", f.fps);
    keep(&rec, "cpu_ms", f.cpu_ms);
    keep(&rec, "first_ms", f.first_ms);
    keep(&rec, "rss_1k", f.rss_1k);
    keep(&rec, "rss_10k", f.rss_10k);
    keep(&rec, "rss_last", f.rss_last);
    keep(&rec, "allocs", f.allocs);
    keep(&rec, "frames", f.frames);
    // Traced only when the run reached the traced frames.
    if (f.allocs > 0 && log.find("\nENDTRACE") != std::string::npos) {
        // The full path is for addr2line and the bare name for finding the program's frames in the
        // stacks, so both must belong to the build that ran.
        std::string binary = program_of(s, row, build);
        long unattributed = 0;
        std::vector<BenchStack> stacks = bench_trace_stacks(log, base_name(binary), &unattributed);
        json_set(&rec, "trace_from", json_number(double(trace_from)));
        json_set(&rec, "trace_frames", json_number(double(trace_frames)));
        json_set(&rec, "trace", resolve_trace(stacks, binary));
        json_set(&rec, "unattributed", json_number(double(unattributed)));
    }
    json_append(s->runs(), rec);
    return true;
}

bool measure_startup(Session *s, const BenchScenario *row, const std::string &build, int round)
{
    Launch l;
    if (!launch(s, row, build, BENCH_STARTUP_SO, {}, &l))
        return false;
    for (int i = 0; i < 250; i++) {
        std::string log = read_text(l.log);
        // Either call may present the first picture, through EGL or through shared memory, and
        // start-up is over once one of them is logged. The wait is about 5 s, as in
        // measure_first().
        if (log.find("S eglSwapBuffers") != std::string::npos ||
            log.find("S XShmPutImage") != std::string::npos)
            break;
        if (!l.process.running() || !pause_for(0.02))
            break;
    }
    if (interrupted)
        return false;
    // Stopped directly and not through finish(), so a program that ended by itself does not have
    // its output shown here.
    l.process.stop(SIGTERM, 10);
    JsonValue rec = record_of(row, build, round, "");
    JsonValue steps = json_array();
    for (const BenchStep &st : bench_startup_steps(read_text(l.log))) {
        JsonValue step = json_object();
        json_set(&step, "call", json_string(st.call));
        json_set(&step, "first_end", json_number(st.first_end));
        json_set(&step, "first_cpu", json_number(st.first_cpu));
        json_set(&step, "last_end", json_number(st.last_end));
        json_set(&step, "last_cpu", json_number(st.last_cpu));
        json_append(&steps, step);
    }
    json_set(&rec, "steps", steps);
    json_append(s->runs(), rec);
    return true;
}

// ---- the suites ---------------------------------------------------------------------

std::vector<std::string> builds_of(Session *s, const BenchScenario *row)
{
    // The names returned are stored in the records and also choose the binary in program_of(). The
    // baseline goes first, and only for rows that are marked for both builds.
    if (row->program == BENCH_FLOOR)
        return {"loop"};
    if ((row->flags & BENCH_BOTH) && !s->opt.baseline.empty())
        return {"baseline", "this"};
    return {"this"};
}

// A measuring function returns false when it was interrupted or its program could not be started,
// and that ends the suite. A figure that is merely lacking still returns true.
bool measure_row(Session *s, const BenchScenario *row, const std::string &build, int round,
                 const std::string &threads = "")
{
    switch (row->kind) {
    case BENCH_TIMED:
        return measure_timed(s, row, build, round, threads);
    case BENCH_FIRST:
        return measure_first(s, row, build, round);
    case BENCH_HIDDEN:
        return measure_hidden(s, row, build, round);
    case BENCH_CHURN:
        return measure_churn(s, row, build, round);
    case BENCH_BATTERY:
    case BENCH_DISPLAY_OFF:
        return measure_rest(s, row, build, round);
    case BENCH_ALLOCS:
        return measure_allocs(s, row, build);
    case BENCH_STARTUP:
        return measure_startup(s, row, build, round);
    // These kinds run several programs at once, so suite_work() and suite_soak() launch them
    // without coming through here.
    case BENCH_WORK:
    case BENCH_SOAK:
        break;
    }
    return false;
}

// One row in one round: each build in turn, launch by launch for a row of
// several launches.
bool measure_turns(Session *s, const BenchScenario *row, int round)
{
    int launches = row->kind == BENCH_FIRST || row->kind == BENCH_STARTUP
                       ? int(s->amount(row->repeats))
                       : 1;
    // The builds alternate within the launches: two launches with a baseline run baseline, this,
    // baseline, this.
    for (int i = 0; i < launches; i++)
        for (const std::string &build : builds_of(s, row))
            if (!measure_row(s, row, build, round))
                return false;
    return true;
}

// Pointers into the scenario table itself, in the table's order.
std::vector<const BenchScenario *> selected_rows(Session *s, unsigned suites)
{
    std::vector<const BenchScenario *> rows;
    for (int i = 0; i < bench_scenario_count; i++)
        if ((bench_scenarios[i].suites & suites) && bench_selected(s->opt, bench_scenarios[i].name))
            rows.push_back(&bench_scenarios[i]);
    return rows;
}

bool server_ready(Session *s, BenchServer server)
{
    switch (server) {
    case BENCH_XVFB:
        return xvfb_ready(s);
    case BENCH_MONITORS_XVFB:
        return monitors_ready(s);
    case BENCH_WESTON:
    case BENCH_SWAY:
    case BENCH_KWIN:
        // A compositor runs as a client of nothing, but the engine's X11
        // runs beside it still want the private Xvfb.
        return xvfb_ready(s) && compositor_ready(s, server);
    }
    return false;
}

// The goals and the monitors: server by server, the rounds of its rows, then
// its rows that run once.
bool suite_rounds(Session *s, unsigned suites)
{
    std::vector<const BenchScenario *> rows = selected_rows(s, suites);
    for (BenchServer server :
         {BENCH_XVFB, BENCH_WESTON, BENCH_SWAY, BENCH_KWIN, BENCH_MONITORS_XVFB}) {
        std::vector<const BenchScenario *> here, once;
        // Splits this server's rows in two: those repeated in each round and those marked to run
        // once.
        for (const BenchScenario *row : rows)
            if (row->server == server)
                (row->flags & BENCH_ONCE ? once : here).push_back(row);
        if (here.empty() && once.empty())
            continue;
        // A compositor that could not be had is passed over and the next server tried. An X server
        // that failed, or an interrupt, ends the suite.
        if (!server_ready(s, server)) {
            int *state = nullptr;
            if (compositor_of(s, server, &state) && !interrupted)
                continue;
            return false;
        }
        // Rounds are the outer loop, so rows A and B run as A, B, A, B and a change in the
        // machine's load touches both, rather than all the runs of one.
        for (int round = 1; round <= (here.empty() ? 0 : s->opt.rounds); round++)
            for (const BenchScenario *row : here)
                if (!measure_turns(s, row, round))
                    return false;
        for (const BenchScenario *row : once)
            if (!measure_turns(s, row, 1))
                return false;
    }
    return true;
}

bool suite_threads(Session *s)
{
    std::vector<const BenchScenario *> rows = selected_rows(s, BENCH_SUITE_THREADS);
    if (!xvfb_ready(s))
        return false;
    JsonValue list = json_array();
    for (const std::string &t : s->opt.threads)
        json_append(&list, json_string(t));
    // Kept in the order given, beside the records that name each setting.
    json_set(s->doc, "threads", list);
    printf("== measuring LP_NUM_THREADS = ");
    for (size_t i = 0; i < s->opt.threads.size(); i++)
        printf("%s%s", i ? " " : "", s->opt.threads[i].c_str());
    printf(" (%d rounds)\n", s->opt.rounds);
    fflush(stdout);
    for (int round = 1; round <= s->opt.rounds; round++) {
        // The loop is measured once a round without a setting, since launch() gives it its own
        // thread count. The engine's rows then run under each setting in turn; a baseline takes no
        // part here.
        for (const BenchScenario *row : rows)
            if (row->program == BENCH_FLOOR && !measure_row(s, row, "loop", round))
                return false;
        for (const std::string &t : s->opt.threads)
            for (const BenchScenario *row : rows)
                if (row->program == BENCH_ENGINE && !measure_row(s, row, "this", round, t))
                    return false;
    }
    return true;
}

bool suite_work(Session *s)
{
    // Two things are needed: the counter built with valgrind's headers, whose path is empty
    // without them, and valgrind itself on the PATH.
    if (!std::strlen(BENCH_WORK_SO) ||
        run_program({"sh", "-c", "command -v valgrind"}).exit_status != 0) {
        fprintf(stderr, "engine_bench: work needs valgrind and its headers (Debian package "
                        "valgrind), present when the bench is configured\n");
        return false;
    }
    if (!xvfb_ready(s))
        return false;
    // Instruction counts do not depend on the load, so the runs go together.
    struct Counted {
        const BenchScenario *row;
        std::string build;
        long frames;
        Launch launch;
    };
    // Held by pointer, so that a growing vector does not move a Launch whose program is already
    // running.
    std::vector<std::unique_ptr<Counted>> all;
    for (const BenchScenario *row : selected_rows(s, BENCH_SUITE_WORK))
        for (const std::string &build : builds_of(s, row)) {
            auto c = std::make_unique<Counted>();
            c->row = row;
            c->build = build;
            // A count given with --frames replaces the one in the row.
            c->frames = s->opt.work_frames > 0 ? s->opt.work_frames : row->frames;
            // Valgrind replaces %p with the process number, so that processes do not write over
            // one another's file. The files lie in the work directory and go with it.
            std::string out = s->work + "/" + row->name + "." + build + ".callgrind.%p";
            // LP_NUM_THREADS=0 comes after launch()'s entry that unsets it. With
            // --collect-atstart=no callgrind begins with counting off, so start-up is not in the
            // figure.
            if (!launch(s, row, build, BENCH_WORK_SO,
                        {"LP_NUM_THREADS=0", "BENCH_WORK_FRAMES=" + std::to_string(c->frames)},
                        &c->launch,
                        {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                         "--callgrind-out-file=" + out}))
                return false;
            all.push_back(std::move(c));
        }
    printf("== counting instructions under callgrind: %zu runs at once\n", all.size());
    fflush(stdout);
    // Waited for in the order started, with no time limit: a slow first run delays the reading of
    // the others but not their work.
    for (auto &c : all) {
        while (c->launch.process.running())
            if (!pause_for(0.1))
                return false;
        RunResult r = c->launch.process.wait(1);
        JsonValue rec = record_of(c->row, c->build, 1, "");
        // Callgrind writes its total to standard error, hence r.err. The record is kept even when
        // no total was found, without that member.
        keep(&rec, "instructions", bench_collected(r.err));
        json_set(&rec, "frames", json_number(double(c->frames)));
        json_append(s->runs(), rec);
    }
    return true;
}

bool suite_once(Session *s, unsigned suite)
{
    if (!xvfb_ready(s))
        return false;
    if (suite == BENCH_SUITE_ALLOCS) {
        printf("== running (each run stops at its frame target or its time limit)\n");
        fflush(stdout);
    }
    // Only start-up repeats by rounds; the allocation runs are made once. A row finishes all its
    // rounds before the next begins, unlike in suite_rounds().
    int rounds = suite == BENCH_SUITE_STARTUP ? s->opt.rounds : 1;
    for (const BenchScenario *row : selected_rows(s, suite))
        for (int round = 1; round <= rounds; round++)
            if (!measure_turns(s, row, round))
                return false;
    return true;
}

// The soak's rows run side by side for the minutes asked, started
// together so that they meet the same load. Each minute: the resident set
// (VmRSS) of each, settled, and the frames it has shown, so that a program
// that stopped drawing is not taken for one that holds its memory.
bool suite_soak(Session *s)
{
    // One program of the soak with its two series. shown is the frame total at the last reading,
    // and ended makes sure its end is announced once.
    struct Soaked {
        const BenchScenario *row;
        Launch launch;
        JsonValue rss = json_array(), frames = json_array();
        double shown = 0;
        bool ended = false;
    };
    std::vector<std::unique_ptr<Soaked>> all;
    for (const BenchScenario *row : selected_rows(s, BENCH_SUITE_SOAK)) {
        // The same rule as in suite_rounds(): a lacking compositor only loses its rows.
        if (!server_ready(s, row->server)) {
            int *state = nullptr;
            if (compositor_of(s, row->server, &state) && !interrupted)
                continue;
            return false;
        }
        // Two outputs on sway, as the X11 root has two monitors.
        if (row->server == BENCH_SWAY && s->sway.outputs.size() == 1) {
            RunResult r = swaymsg(s->sway, {"create_output"});
            if (r.exit_status == 0)
                s->sway.outputs.push_back("HEADLESS-2");
            // Places the outputs side by side, the first at x = 0 and the second at 1280, both
            // 1280x720. r is used again in the loop, which therefore stops at the first failure. A
            // failure is reported and the soak goes on.
            for (size_t i = 0; r.exit_status == 0 && i < s->sway.outputs.size(); i++)
                r = swaymsg(s->sway, {"output", s->sway.outputs[i], "mode", "1280x720", "position",
                                      std::to_string(1280 * i), "0"});
            if (r.exit_status != 0)
                printf("   sway: no second output (%s); the soak there has one\n",
                       (r.out + r.err).substr(0, 200).c_str());
        }
        auto soaked = std::make_unique<Soaked>();
        soaked->row = row;
        if (!launch(s, row, "this", BENCH_FRAMES_SO, {"BENCH_EVERY=25"}, &soaked->launch))
            return false;
        all.push_back(std::move(soaked));
    }
    // Can happen when every selected row wanted a compositor that could not be had.
    if (all.empty()) {
        fprintf(stderr, "engine_bench: none of the soak's rows could run\n");
        return false;
    }
    long minutes = s->opt.soak_minutes;
    json_set(s->doc, "minutes", json_number(double(minutes)));
    printf("== soaking for %ld minute(s): resident memory (VmRSS) at the end of each minute and the\n"
           "   frames shown in it (on Wayland one for each output)\n%-7s",
           minutes, "minute");
    for (const auto &k : all)
        printf(" | %-24s", k->row->label);
    printf("\n%-7s", "");
    for (size_t i = 0; i < all.size(); i++)
        printf(" | %10s %13s", "rss MB", "frames");
    printf("\n");
    fflush(stdout);
    // Taken after the last launch. Each minute's time is counted from here and not from the minute
    // before, so delays do not add up.
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long minute = 1; minute <= minutes; minute++) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The reading takes about a second (settled_kb), so it starts one early.
        double left = double(start.tv_sec - now.tv_sec) + (start.tv_nsec - now.tv_nsec) * 1e-9 +
                      60.0 * double(minute) - 1.0;
        // Minute 3 is due at 179 s; if 121 s have passed the wait is 58 s. A reading that is
        // already late gives a negative time, taken as 0, and still notices an interrupt.
        if (!pause_for(std::max(left, 0.0)))
            return false;
        printf("%7ld", minute);
        for (auto &k : all) {
            double kb = -1;
            if (!k->ended && k->launch.process.running() && !settled_kb(k->launch.process.pid(), &kb))
                return false;
            // Covers a program that had ended before the reading and one that ends during it. Its
            // column stays blank from the next minute on, and its series stop growing, so they can
            // be shorter than the minutes asked.
            if (kb < 0 || !k->launch.process.running()) {
                if (!k->ended)
                    printf(" | %-24s", "ended by itself");
                else
                    printf(" | %24s", "");
                k->ended = true;
                continue;
            }
            // With no warm-up left out, this is the total since the start. The file keeps these
            // totals while the table prints differences: 1500 and then 3000 show as 1500 and 1500.
            double frames = bench_rates(read_text(k->launch.log), 0, 0, 0, 0, s->hz).frames;
            json_append(&k->rss, json_number(kb));
            json_append(&k->frames, json_number(frames));
            printf(" | %10.1f %13.0f", kb / 1024, frames - k->shown);
            k->shown = frames;
        }
        printf("\n");
        fflush(stdout);
    }
    // The records are added only after the last minute, so an interrupted soak leaves none.
    for (auto &k : all) {
        finish(&k->launch);
        JsonValue rec = record_of(k->row, "this", 1, "");
        json_set(&rec, "minute_rss_kb", k->rss);
        json_set(&rec, "minute_frames", k->frames);
        json_append(s->runs(), rec);
    }
    return true;
}

std::string now_text(void)
{
    time_t t = time(nullptr);
    char buf[64];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", localtime(&t));
    return buf;
}

} // namespace

const char *bench_loop_threads(void)
{
    // Asks the program's own rule for the count, so the loop follows when that rule changes. The
    // value is also stored in the figures as "loop_threads".
    return rasteriser_threads_value(nullptr);
}

// Fills *doc from the start, replacing what it held, and returns false when the suite failed or
// was interrupted. The document is then incomplete, and main() does not write it.
bool bench_measure(const BenchOptions &options, JsonValue *doc)
{
    *doc = json_object();
    json_set(doc, "engine_bench", json_number(1));
    json_set(doc, "command", json_string(options.command));
    json_set(doc, "started", json_string(now_text()));
    json_set(doc, "cpus", json_number(double(sysconf(_SC_NPROCESSORS_ONLN))));
    json_set(doc, "load", json_string(load_average()));
    json_set(doc, "clock_ticks", json_number(double(sysconf(_SC_CLK_TCK))));
    json_set(doc, "rounds", json_number(options.rounds));
    json_set(doc, "quick", JsonValue(options.quick));
    json_set(doc, "warmup_seconds", json_number(warmup_seconds));
    json_set(doc, "loop_threads", json_string(bench_loop_threads()));
    JsonValue builds = json_object();
    json_set(&builds, "this", json_string(options.engine));
    if (!options.baseline.empty())
        json_set(&builds, "baseline", json_string(options.baseline));
    json_set(doc, "builds", builds);
    // These three containers must exist before a suite starts: note_server(), the notes and
    // Session::runs() reach them through json_get(), which gives null for an absent member.
    json_set(doc, "servers", json_object());
    json_set(doc, "notes", json_object());
    json_set(doc, "runs", json_array());

    Session s(options, doc);
    // mkdtemp() writes the real name over the X characters, so this must be an array and not a
    // pointer to a literal.
    char dir[] = "/tmp/engine-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        fprintf(stderr, "engine_bench: cannot make a directory in /tmp\n");
        return false;
    }
    // Set only once the directory exists, as the session's destructor removes whatever is named
    // here.
    s.work = dir;
    // The runs are X11 ones unless a row says otherwise, whatever session this is.
    unsetenv("WAYLAND_DISPLAY");
    // Programs started later inherit this environment. Rows on a compositor get their connection
    // back through client_env() in launch().
    unsetenv("WAYLAND_SOCKET");

    bool ok = false;
    // One branch is taken for a command. "run" and "monitors" share suite_rounds(), which is given
    // the whole mask and so handles the rows of both suites in one pass over the servers.
    if (options.suites & (BENCH_SUITE_RUN | BENCH_SUITE_MONITORS)) {
        if (options.suites & BENCH_SUITE_RUN) {
            printf("== measuring %d round(s): this build (%s)", options.rounds, options.engine.c_str());
            if (!options.baseline.empty())
                printf(" and the baseline (%s)", options.baseline.c_str());
            printf("\n");
            fflush(stdout);
        }
        ok = suite_rounds(&s, options.suites);
    } else if (options.suites & BENCH_SUITE_THREADS) {
        ok = suite_threads(&s);
    } else if (options.suites & BENCH_SUITE_WORK) {
        ok = suite_work(&s);
    } else if (options.suites & BENCH_SUITE_SOAK) {
        ok = suite_soak(&s);
    } else {
        // What remains is the allocations or the start-up, one suite at a time.
        ok = suite_once(&s, options.suites);
    }
    if (interrupted)
        fprintf(stderr, "engine_bench: interrupted\n");
    // A signal that arrives after the last wait leaves ok true, so the flag is tested as well;
    // main() then exits as interrupted.
    return ok && !interrupted;
}
