// The report: the tables and goal lines of a bench's JSON. Every figure
// printed is the median of the rounds' raw figures, "-" where none was
// measured; a goal is met (PASS) or not (MISS) by the figure as printed, and
// is "?" without one.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "bench/bench.h"

namespace {

// Gathers the text of the report and answers questions about the runs. The tables below each take
// one by reference, look up medians or single records through it and append their lines to out, so
// the order of the calls is the order of the text. The JSON and the targets are held by reference
// and must outlive it.
struct Report {
    const JsonValue &doc;
    const std::vector<BenchTarget> &targets;
    std::string out;
    // Ends with "this" once bench_report has filled it, so it has one entry or two and front() is
    // valid in the tables.
    std::vector<std::string> builds;   // "baseline" first when there is one

    // The format is argument 2 and the first value argument 3 for the attribute, since the hidden
    // this pointer of a member function counts as argument 1.
    void printf(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        // One call adds at most 1023 characters; vsnprintf cuts what goes beyond. A longer text
        // has to be split over several calls.
        char buf[1024];
        va_list ap;
        va_start(ap, format);
        vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        out += buf;
    }
    const JsonValue *runs() const
    {
        return json_get(&doc, "runs");
    }
    // The records of a row for a build (and a thread setting, "" for none).
    std::vector<const JsonValue *> records(const std::string &row, const std::string &build,
                                           const std::string &threads = "") const
    {
        // The pointers lead into doc and are in the document's order, so back() is the record
        // written last. Callers that want the last round rely on this.
        std::vector<const JsonValue *> found;
        const JsonValue *all = runs();
        if (!all || !all->is_array())
            return found;
        // The thread setting has to match too: with the default "", a record that carries a
        // "threads" text is left out, so the runs of the thread settings do not mix into the other
        // medians.
        for (const JsonValue &r : *all)
            if (json_get_text(&r, "row", "") == row && json_get_text(&r, "build", "") == build &&
                json_get_text(&r, "threads", "") == threads)
                found.push_back(&r);
        return found;
    }
    bool ran(const std::string &row) const
    {
        const JsonValue *all = runs();
        if (!all || !all->is_array())
            return false;
        // Looks at the row's name alone. A row may have run while records() for a certain build or
        // thread setting is still empty.
        for (const JsonValue &r : *all)
            if (json_get_text(&r, "row", "") == row)
                return true;
        return false;
    }
    // The median of a figure over the records; NAN when none has it (a
    // negative figure is "none").
    double median(const std::string &row, const std::string &build, const std::string &figure,
                  const std::string &threads = "") const
    {
        // A record without the figure reads as -1 and is dropped, so a round that lacks it does
        // not pull the median down. A measured 0 is kept.
        std::vector<double> values;
        for (const JsonValue *r : records(row, build, threads)) {
            double v = json_get_number(r, figure, -1);
            if (v >= 0)
                values.push_back(v);
        }
        return bench_median(values);
    }
};

// Who measured a row: the loop by itself, the engine for each build.
std::vector<std::string> builds_of(const Report &r, const BenchScenario *s)
{
    // The names are those of the records' "build" member, and the tables use them as keys for
    // median() and records(). A row not marked for both builds is looked up under "this" even when
    // the bench had a baseline.
    if (s->program == BENCH_FLOOR)
        return {"loop"};
    if (s->flags & BENCH_BOTH)
        return r.builds;
    return {"this"};
}

// Two answers only, so "loop" would come out as "this build"; main_table names the loop itself
// before it asks here.
const char *label_of(const std::string &build)
{
    return build == "baseline" ? "baseline" : "this build";
}

// Declared ahead because loop_threads_note needs it. The default for the suffix stands here and
// may not be repeated at the definition.
std::string fixed(double v, int decimals, const char *suffix = "");

// The rasteriser threads the loop drew with, as LP_NUM_THREADS text; ""
// in files from before the bench set them, whose loop had one per CPU.
std::string loop_threads(const Report &r)
{
    const JsonValue *t = json_get(&r.doc, "loop_threads");
    return t ? json_text(*t, "") : "";
}

// Says it under a table that holds the loop.
void loop_threads_note(Report &r, const char *loop)
{
    // An empty text covers both a missing member and an empty one; either way the CPU count is
    // printed in place of a setting.
    std::string t = loop_threads(r);
    if (!t.empty())
        r.printf("   %s: LP_NUM_THREADS=%s, the rasteriser threads the program chooses for itself.\n",
                 loop, t.c_str());
    else
        r.printf("   %s: LP_NUM_THREADS unset, so one rasteriser thread per CPU (%s), not the program's count.\n",
                 loop, fixed(json_get_number(&r.doc, "cpus", NAN), 0).c_str());
}

std::string fixed(double v, int decimals, const char *suffix)
{
    // A missing figure prints as a bare "-" without its suffix, so a share of NAN gives "-" and
    // not "-%". as_printed depends on this exact text to recognise it.
    if (std::isnan(v))
        return "-";
    char buf[64];
    snprintf(buf, sizeof buf, "%.*f%s", decimals, v, suffix);
    return buf;
}

// With its sign, as "+0.3" and "-0.0".
std::string signed_fixed(double v, int decimals, const char *suffix = "")
{
    // The same "-" as fixed for a missing figure, so that it cannot be taken for a change of
    // nothing.
    if (std::isnan(v))
        return "-";
    char buf[64];
    snprintf(buf, sizeof buf, "%+.*f%s", decimals, v, suffix);
    return buf;
}

// From kB to MB by 1024: 51200 kB gives 50 MB. NAN stays NAN and ends up as "-".
double mb(double kb)
{
    return kb / 1024;
}

// a / b, NAN when either is missing.
double over(double a, double b)
{
    // A divisor of zero or less counts as missing as well, so a ratio is never infinite because of
    // an empty base.
    return std::isnan(a) || std::isnan(b) || b <= 0 ? NAN : a / b;
}

double worst(double a, double b)
{
    // Both figures are needed: with one missing the result is NAN and the goal shows "?", instead
    // of passing on the half that was measured. The explicit test matters, because what std::max
    // returns with a NAN depends on the order of its arguments.
    return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b);
}

// The figure as printed with its decimals, read back: goals are judged on it.
double as_printed(double v, int decimals)
{
    // Rounds by printing and reading the text back, so the mark agrees with the figure beside it.
    // For example 24.96 with one decimal becomes "25.0" and meets a limit of 25, though the raw
    // figure does not.
    std::string s = fixed(v, decimals);
    return s == "-" ? NAN : strtod(s.c_str(), nullptr);
}

const BenchScenario *reference_row(void)
{
    // The first row with the flag wins. Callers have to expect null, and RunFigures turns that
    // into NAN.
    for (int i = 0; i < bench_scenario_count; i++)
        if (bench_scenarios[i].flags & BENCH_REFERENCE)
            return &bench_scenarios[i];
    return nullptr;
}

// The rows of the main table: the goals' runs on the private Xvfb.
bool in_main_table(const BenchScenario *s)
{
    return (s->suites & BENCH_SUITE_RUN) && s->server == BENCH_XVFB && !(s->flags & BENCH_ONCE);
}

double seconds_of(const Report &r, const char *row)
{
    // The length the run recorded comes first, taken from the row's first record of whatever
    // build. Without a record it is the scenario's planned length, quick or full according to the
    // document, and NAN when the row is unknown.
    const BenchScenario *s = bench_scenario(row);
    const JsonValue *all = r.runs();
    if (all && all->is_array())
        for (const JsonValue &rec : *all)
            if (json_get_text(&rec, "row", "") == row)
                return json_get_number(&rec, "seconds", NAN);
    const JsonValue *quick_value = json_get(&r.doc, "quick");
    // A document without "quick" counts as a full run.
    bool quick = quick_value && *quick_value == true;
    return s ? (quick ? s->seconds.quick : s->seconds.full) : NAN;
}

// ---- the goals' table ----------------------------------------------------------

struct RunFigures {
    // Compares a figure with that of the reference row, the loop. It looks the loop up afresh on
    // each call and stores no figure; without a reference row each comparison gives NAN.
    Report &r;
    const BenchScenario *reference = reference_row();

    double loop(const char *figure) const
    {
        // The loop's records carry the build "loop", and those with a thread setting are not
        // counted.
        return reference ? r.median(reference->name, "loop", figure) : NAN;
    }
    // CPU a frame over the loop's, for a row of the loop's size.
    double ratio(double cpu) const
    {
        return over(cpu, loop("cpu_ms"));
    }
    // MB above the loop's resident set.
    double above(double kb) const
    {
        // The difference is taken in kB and then converted: 92160 kB against the loop's 51200 kB
        // gives 40 MB. It can be negative when the loop used more.
        double loop_kb = loop("rss_kb");
        return std::isnan(kb) || std::isnan(loop_kb) ? NAN : mb(kb - loop_kb);
    }
};

void main_table(Report &r)
{
    // Works in two passes: the first groups the scenarios into lines, the second prints a line for
    // each build of a group. The grouping comes first because one line can draw its cells from
    // several scenarios.
    RunFigures f{r};
    // Rows next to each other with one label make one line a build (a timed
    // run and the launches that only wait for the first frame, for example).
    std::vector<std::vector<const BenchScenario *>> lines;
    bool any = false;
    for (int i = 0; i < bench_scenario_count; i++) {
        const BenchScenario *s = &bench_scenarios[i];
        if (!in_main_table(s))
            continue;
        // A row joins the group before it when the labels are equal as text and it follows
        // directly in the scenario array, which the pointer test s - 1 checks. A scenario in
        // between that is not in this table therefore starts a new line. The test for empty must
        // come first, as back() needs an element.
        if (lines.empty() || std::string(lines.back().back()->label) != s->label ||
            lines.back().back() != s - 1)
            lines.push_back({});
        lines.back().push_back(s);
        any = any || r.ran(s->name);
    }
    if (!any)
        return;
    // One format serves the headings and the lines, so the columns stay aligned. The cells are
    // text and not numbers, so that "-" fits in each of them.
    const char *row = "%-30s %-10s %9s %9s %7s %9s %9s %9s %8s %8s\n";
    r.printf("\n== on a private Xvfb, -no-move -no-spin, medians of %s round(s); %s unless said\n",
             fixed(json_get_number(&r.doc, "rounds", NAN), 0).c_str(),
             f.reference ? f.reference->size : "1280x720");
    r.printf(row, "run", "program", "frames/s", "cpu ms/f", "x loop", "cpu share", "X ms/f",
             "first ms", "rss MB", "+loop MB");
    for (const std::vector<const BenchScenario *> &rows : lines) {
        // A group of which no row ran has no line; if one ran, the cells of the others stay "-".
        if (std::none_of(rows.begin(), rows.end(), [&](const BenchScenario *s) { return r.ran(s->name); }))
            continue;
        // The first row decides the builds for its whole group, so rows that share a label should
        // be run for the same builds.
        for (const std::string &build : builds_of(r, rows[0])) {
            // The cells are in the order of the headings from "frames/s" on. Each row writes those
            // its figure flags name, so when two rows of a group name the same figure the later
            // one replaces the earlier, even with "-".
            std::vector<std::string> cells(8, "-");
            for (const BenchScenario *s : rows) {
                auto m = [&](const char *figure) { return r.median(s->name, build, figure); };
                // CPU a frame and memory depend on the window's size, so the comparisons with the
                // loop are filled in only for rows whose size text equals the reference's.
                bool loop_size = f.reference && s->size &&
                                 std::string(s->size) == f.reference->size;
                if (s->figures & BENCH_FIG_FPS)
                    cells[0] = fixed(m("fps"), 1);
                if (s->figures & BENCH_FIG_CPU) {
                    cells[1] = fixed(m("cpu_ms"), 2);
                    if (loop_size)
                        cells[2] = fixed(f.ratio(m("cpu_ms")), 2);
                }
                if (s->figures & BENCH_FIG_SHARE)
                    cells[3] = fixed(m("share"), 1, "%");
                if (s->figures & BENCH_FIG_SERVER)
                    cells[4] = fixed(m("server_ms"), 2);
                if (s->figures & BENCH_FIG_FIRST)
                    cells[5] = fixed(m("first_ms"), 1);
                if (s->figures & BENCH_FIG_RSS) {
                    cells[6] = fixed(mb(m("rss_kb")), 1);
                    // The reference is left out here, as its own distance from itself would be
                    // 0.0. Its "x loop" cell is still filled and reads 1.00.
                    if (loop_size && s != f.reference)
                        cells[7] = fixed(f.above(m("rss_kb")), 1);
                }
            }
            // The loop is not a build of the program, so its line names the thread setting where
            // the document has one, and is blank otherwise.
            std::string program = build == "loop" ? "" : label_of(build);
            if (build == "loop" && !loop_threads(r).empty())
                program = "threads " + loop_threads(r);
            r.printf(row, rows[0]->label, program.c_str(), cells[0].c_str(),
                     cells[1].c_str(), cells[2].c_str(), cells[3].c_str(), cells[4].c_str(),
                     cells[5].c_str(), cells[6].c_str(), cells[7].c_str());
        }
    }
    r.printf("   x loop: client CPU per frame over the loop's (%s). cpu share: of one core. X ms/f: the\n"
             "   X server's CPU per frame shown. first ms: exec to the end of the first frame shown. rss: resident\n"
             "   set at the end of the run (%s s at -delay 0, %s s at the default delay, %s s with\n"
             "   -titles -fps).\n",
             f.reference ? f.reference->size : "-", fixed(seconds_of(r, "jag-fast"), 0).c_str(),
             fixed(seconds_of(r, "jag-slow"), 0).c_str(),
             fixed(seconds_of(r, "jag-overlays"), 0).c_str());
    loop_threads_note(r, "loop");
}

void window_table(Report &r)
{
    // The note is a text saying why there was no Wayland run. It is enough by itself to bring up
    // the heading, so that the reader sees the reason.
    const JsonValue *note = json_get(json_get(&r.doc, "notes"), "wayland");
    if (!r.ran("x11-window") && !r.ran("wayland-window") && !note)
        return;
    const BenchScenario *x11 = bench_scenario("x11-window");
    r.printf("\n== the window on X11 and on Wayland (headless weston), %s %s -delay 0 -no-move -no-spin,\n"
             "   one run each, one after the other\n",
             bench_scenario_car(x11).c_str(), x11->size);
    // The note takes the place of the whole table, the X11 line included, since there is nothing
    // to set beside it.
    if (note && note->is_string()) {
        r.printf("   no Wayland run: %s\n", note->get_ref<const std::string &>().c_str());
        return;
    }
    r.printf("%-28s %9s %9s %9s\n", "window", "frames/s", "cpu ms/f", "x X11");
    // Fetched before the loop as the divisor for both lines. X11 so reads 1.00 when it was
    // measured, and Wayland at 1.50 ms against 1.20 ms reads 1.25.
    double x11_cpu = r.median("x11-window", "this", "cpu_ms");
    for (const char *name : {"x11-window", "wayland-window"}) {
        double cpu = r.median(name, "this", "cpu_ms");
        r.printf("%-28s %9s %9s %9s\n", bench_scenario(name)->label,
                 fixed(r.median(name, "this", "fps"), 1).c_str(), fixed(cpu, 2).c_str(),
                 fixed(over(cpu, x11_cpu), 2).c_str());
    }
    r.printf("   On Wayland frames wait for the compositor's frame callbacks (60 a second at most here).\n");
}

// The Jaguar on each compositor: the program's CPU a frame beside the
// compositor's, each build's, with the X11 window's figures from the main
// table above them.
const char *const host_rows[] = {"host-sway", "host-weston", "host-kwin"};

void hosts_table(Report &r)
{
    bool any = false;
    // The table appears when one of the compositors ran, or when there is a note about sway or
    // KWin to explain why it did not.
    for (const char *name : host_rows)
        any = any || r.ran(name);
    const JsonValue *notes = json_get(&r.doc, "notes");
    if (!any && !json_get(notes, "wayland-sway") && !json_get(notes, "wayland-kwin_wayland"))
        return;
    const BenchScenario *first = bench_scenario("host-sway");
    r.printf("\n== the %s on Wayland, default delay, -no-move -no-spin: a %s window on each\n"
             "   compositor's 1920x1080 output, beside the X11 window; medians of %s round(s)\n",
             bench_scenario_car(first).c_str(), first->size,
             fixed(json_get_number(&r.doc, "rounds", NAN), 0).c_str());
    const char *row = "%-14s %-10s %9s %9s %10s %9s\n";
    r.printf(row, "compositor", "program", "frames/s", "cpu ms/f", "host ms/f", "x base");
    // The X11 lines reuse the main table's "jag-slow" row, where server_ms is the X server's cost.
    // The compositor's name stands on the first build's line and is blank on the next; the last
    // cell is empty because it compares compositors.
    for (const std::string &build : r.builds)
        r.printf(row, build == r.builds.front() ? "X11 (Xvfb)" : "", label_of(build),
                 fixed(r.median("jag-slow", build, "fps"), 1).c_str(),
                 fixed(r.median("jag-slow", build, "cpu_ms"), 2).c_str(),
                 fixed(r.median("jag-slow", build, "server_ms"), 2).c_str(), "");
    for (const char *name : host_rows) {
        const BenchScenario *host = bench_scenario(name);
        // Builds the note's key for sway and KWin. Weston's note is filed under plain "wayland",
        // so the key made for it ends in nothing and is not used.
        std::string key = std::string("wayland-") +
                          (host->server == BENCH_SWAY ? "sway" : host->server == BENCH_KWIN ? "kwin_wayland" : "");
        const JsonValue *note = host->server == BENCH_WESTON ? json_get(notes, "wayland") : json_get(notes, key);
        // A note replaces the lines of this compositor alone; the loop goes on to the next.
        if (note && note->is_string()) {
            r.printf("%-14s %s\n", host->label, note->get_ref<const std::string &>().c_str());
            continue;
        }
        // Without a baseline this is NAN, and the last column of "this" shows "-". The baseline's
        // own line leaves that column empty, where a ratio would be 1.00 by definition.
        double base = r.median(name, "baseline", "server_ms");
        for (const std::string &build : r.builds) {
            double host_ms = r.median(name, build, "server_ms");
            r.printf(row, build == r.builds.front() ? host->label : "", label_of(build),
                     fixed(r.median(name, build, "fps"), 1).c_str(),
                     fixed(r.median(name, build, "cpu_ms"), 2).c_str(), fixed(host_ms, 2).c_str(),
                     build == "this" ? fixed(over(host_ms, base), 2).c_str() : "");
        }
    }
    r.printf("   cpu ms/f: the program's CPU per frame shown; host ms/f: the compositor's (on X11 the X\n"
             "   server's) over the same frames; x base: the compositor's figure over the baseline's.\n");
}

// The goals' figures: the value a build shows for a goal, rounded as printed.
struct Goal {
    // Ties a target's figure name to the decimals it is printed with.
    const char *figure;
    int decimals;
};
// A goal has to be in this list and in goal_value: goals() skips a name missing here, and one
// missing there gives "?". The decimals must be the same in both places, since goal_value rounds
// before judging and this number rules the printing.
const Goal run_goals[] = {
    {"jag-ratio", 2}, {"bmw-ratio", 2}, {"jag-fps", 1}, {"jag-share", 1}, {"bmw-fps", 1},
    {"bmw-share", 1}, {"server", 2},    {"jag-kept-share", 1}, {"first", 1}, {"rss", 1},
    {"sway-host", 2}, {"weston-host", 2}, {"kwin-host", 2},    {"host-cpu", 2}, {"sway-fps", 2},
};

// Gives the figure already rounded, or NAN when it was not measured or the name is unknown. For
// goals that divide by the baseline, asking for the build "baseline" gives 1.00 where it was
// measured.
double goal_value(Report &r, const std::string &build, const std::string &figure)
{
    RunFigures f{r};
    auto m = [&](const char *row, const char *fig) { return r.median(row, build, fig); };
    auto base = [&](const char *row, const char *fig) { return r.median(row, "baseline", fig); };
    if (figure == "jag-ratio")
        return as_printed(f.ratio(m("jag-fast", "cpu_ms")), 2);
    if (figure == "bmw-ratio")
        return as_printed(f.ratio(m("bmw-fast", "cpu_ms")), 2);
    if (figure == "jag-fps")
        return as_printed(m("jag-slow", "fps"), 1);
    if (figure == "bmw-fps")
        return as_printed(m("bmw-slow", "fps"), 1);
    if (figure == "jag-share")
        return as_printed(m("jag-slow", "share"), 1);
    if (figure == "bmw-share")
        return as_printed(m("bmw-slow", "share"), 1);
    if (figure == "jag-kept-share") {
        // The Jaguar's share while it keeps its frames, else none.
        const BenchTarget *fps = bench_target(r.targets, "jag-fps");
        // The rate to keep is the limit of the "jag-fps" goal, so changing that target moves this
        // one too; 24 stands in when there is no such target. With a limit of 24, a rate of 20
        // gives none, however low the share is.
        double kept = fps ? strtod(fps->limit.c_str(), nullptr) : 24;
        double share = m("jag-slow", "share"), rate = m("jag-slow", "fps");
        return std::isnan(rate) || rate < kept ? NAN : as_printed(share, 1);
    }
    // Each car is divided by its own baseline before the larger ratio is taken: 1.10 for one and
    // 0.98 for the other gives 1.10. Without a baseline, or with one car missing, there is no
    // figure.
    if (figure == "server")
        return as_printed(worst(over(m("jag-slow", "server_ms"), base("jag-slow", "server_ms")),
                                over(m("bmw-slow", "server_ms"), base("bmw-slow", "server_ms"))),
                          2);
    // What the compositors pay a frame, over the baseline's; the program's
    // own CPU a frame there, the worst of the three over the baseline's; the
    // frame rate on sway over the X11 window's.
    if (figure == "sway-host" || figure == "weston-host" || figure == "kwin-host") {
        // The row's name comes from the text before the dash: "sway-host" gives "sway" and so
        // "host-sway".
        std::string row = "host-" + figure.substr(0, figure.find('-'));
        return as_printed(over(m(row.c_str(), "server_ms"), base(row.c_str(), "server_ms")), 2);
    }
    if (figure == "host-cpu") {
        // Starts below every ratio so that the first one measured replaces it. A missing
        // compositor is passed over, unlike in worst(): std::max returns its first argument when
        // the second is NAN, so the order of the arguments matters. If none was measured the start
        // value is left, and that becomes NAN.
        double most = -INFINITY;
        for (const char *row : host_rows)
            most = std::max(most, over(m(row, "cpu_ms"), base(row, "cpu_ms")));
        return std::isinf(most) ? NAN : as_printed(most, 2);
    }
    // Both rates are of the same build, so this goal needs no baseline.
    if (figure == "sway-fps")
        return as_printed(over(m("host-sway", "fps"), m("jag-slow", "fps")), 2);
    if (figure == "first")
        return as_printed(worst(m("jag-first", "first_ms"), m("bmw-first", "first_ms")), 1);
    // The larger resident set of the two cars is chosen first and the loop's taken off afterwards;
    // one missing car leaves no figure.
    if (figure == "rss")
        return as_printed(
            f.above(worst(m("jag-overlays", "rss_kb"), m("bmw-overlays", "rss_kb"))), 1);
    // An unknown name ends here and shows as "?", not as an error.
    return NAN;
}

bool is_run_goal(const std::string &figure)
{
    // Separates the goals judged in goals() from those that the tables of monitors, resting states
    // and the soak mark themselves.
    return std::any_of(std::begin(run_goals), std::end(run_goals),
                       [&](const Goal &g) { return figure == g.figure; });
}

int goal_decimals(const std::string &figure)
{
    for (const Goal &g : run_goals)
        if (figure == g.figure)
            return g.decimals;
    // Not reached from goals(), which asks only for names that is_run_goal has found.
    return 1;
}

std::string target_text(const std::string &op_limit, const std::string &unit)
{
    return op_limit + unit;
}

// One goal's line: its text, its target, then each build's value and mark.
void verdict(Report &r, const std::string &text, const std::string &target, bool at_most,
             double limit, const std::string &unit, const std::vector<double> &values,
             int decimals)
{
    // The line stays open until the last value is written. The widths match the headings in
    // goals(): two spaces, 9, a space and 4 make the 16 characters of the heading's two spaces and
    // 14.
    r.printf("%-50s %-9s", text.c_str(), target.c_str());
    for (double v : values) {
        // The limit can be missing too, when it is derived from a baseline that was not measured.
        // That has to be tested first, because a comparison with NAN is false and would read as
        // MISS. A value equal to its limit passes both ways round.
        const char *mark = std::isnan(v) || std::isnan(limit) ? "?"
                           : (at_most ? v <= limit : v >= limit) ? "PASS"
                                                                 : "MISS";
        r.printf("  %9s %-4s", (fixed(v, decimals) + unit).c_str(), mark);
    }
    r.printf("\n");
}

void goals(Report &r)
{
    // Without one row of the main table there would be nothing but question marks, so the whole
    // section is dropped.
    bool any = false;
    for (int i = 0; i < bench_scenario_count; i++)
        any = any || (in_main_table(&bench_scenarios[i]) && r.ran(bench_scenarios[i].name));
    if (!any)
        return;
    r.printf("\n%-50s %-9s", "goal", "target");
    for (const std::string &build : r.builds)
        r.printf("  %-14s", label_of(build));
    r.printf("\n");
    for (const BenchTarget &t : r.targets) {
        if (!is_run_goal(t.figure))
            continue;
        std::vector<double> values;
        // The values are in the order of r.builds, as the headings above were; verdict prints them
        // without naming the build.
        for (const std::string &build : r.builds)
            values.push_back(goal_value(r, build, t.figure));
        verdict(r, t.text, target_text((t.at_most ? "<= " : ">= ") + t.limit, t.unit), t.at_most,
                strtod(t.limit.c_str(), nullptr), t.unit, values, goal_decimals(t.figure));
    }
    const BenchTarget *fps = bench_target(r.targets, "jag-fps");
    r.printf("   (the X server's and the compositors' figures need a baseline; the stretch shows \"?\"\n"
             "   while the Jaguar is below %s frames/s.)\n",
             fps ? fps->limit.c_str() : "24");

    // What follows compares with the baseline, so it needs both builds.
    if (r.builds.size() < 2)
        return;
    // A shared machine's speed moves from day to day: the goals once more,
    // each as the same fraction of the baseline's figure in this run.
    r.printf("\n   the same goals as fractions of the baseline's figures in this run:\n");
    r.printf("%-50s %-9s  %-14s\n", "goal", "target", "this build");
    for (const BenchTarget &t : r.targets) {
        // A target without a quiet figure has no fraction to carry over. The test also keeps the
        // division below from a divisor of zero.
        if (t.quiet <= 0 || !is_run_goal(t.figure))
            continue;
        // Limit over quiet is the fraction, and the baseline's figure in this run scales it. With
        // a limit of 50, a quiet figure of 60 and a baseline now at 72, the limit becomes 72 * 50
        // / 60 = 60.0. It is rounded to one decimal for the printing and the judging alike, and is
        // NAN when the baseline has no figure.
        double limit = as_printed(goal_value(r, "baseline", t.figure) *
                                      strtod(t.limit.c_str(), nullptr) / t.quiet,
                                  1);
        verdict(r, t.text, target_text((t.at_most ? "<= " : ">= ") + fixed(limit, 1), t.unit),
                t.at_most, limit, t.unit, {goal_value(r, "this", t.figure)},
                goal_decimals(t.figure));
    }
    // A larger window must be no worse than the baseline's.
    const BenchScenario *reference = reference_row();
    // The heading waits for the first row that qualifies, so a run without larger windows does not
    // leave it standing alone.
    bool header = false;
    for (int i = 0; i < bench_scenario_count; i++) {
        // Picks the rows by size, not by name: run for both builds, with a CPU share, and at a
        // size other than the reference's. Without a reference row there is nothing to differ from
        // and none qualifies.
        const BenchScenario *s = &bench_scenarios[i];
        if (!in_main_table(s) || !(s->flags & BENCH_BOTH) || !s->size || !reference ||
            std::string(s->size) == reference->size || !(s->figures & BENCH_FIG_SHARE) ||
            !r.ran(s->name))
            continue;
        if (!header) {
            r.printf("\n   %s, default delay: no worse than the baseline\n", s->size);
            r.printf("%-50s %-9s  %-14s\n", "figure", "baseline", "this build");
            header = true;
        }
        std::string what = bench_scenario_car(s) + " " + s->size;
        // The baseline's rounded figure serves as the limit, so builds that print alike pass:
        // 60.04 for the baseline and 59.96 for this build are both 60.0.
        double fps = as_printed(r.median(s->name, "baseline", "fps"), 1);
        verdict(r, what + ", frames/s", ">= " + fixed(fps, 1), false, fps, "",
                {as_printed(r.median(s->name, "this", "fps"), 1)}, 1);
        double share = as_printed(r.median(s->name, "baseline", "share"), 1);
        verdict(r, what + ", CPU share", "<= " + fixed(share, 1) + "%", true, share, "%",
                {as_printed(r.median(s->name, "this", "share"), 1)}, 1);
    }
}

// The resident set of the last round's maps by where it lies.
void memory_maps(Report &r)
{
    // One printed column. The map points into the document and is not copied.
    struct Column {
        std::string heading;
        const JsonValue *map;
    };
    std::vector<Column> columns;
    // One label stands for all the engine's columns; if several engine rows have maps, the last
    // one's is kept.
    std::string engine_label;
    for (int i = 0; i < bench_scenario_count; i++) {
        const BenchScenario *s = &bench_scenarios[i];
        if (!in_main_table(s) || !(s->figures & BENCH_FIG_MAP))
            continue;
        for (const std::string &build : builds_of(r, s)) {
            // Maps are not averaged over rounds: the last record that holds one is used, so a
            // final round without a map falls back on the round before. A build without any gets
            // no column.
            const JsonValue *last = nullptr;
            for (const JsonValue *rec : r.records(s->name, build))
                if (json_get(rec, "map"))
                    last = rec;
            if (!last)
                continue;
            std::string heading;
            if (s->program == BENCH_FLOOR) {
                // The reference loop is the plain "loop"; the other loops are named by what
                // follows the first six characters of their row's name, with a plus sign. The name
                // needs at least six characters, or substr throws.
                heading = (s->flags & BENCH_REFERENCE) ? "loop"
                                                       : "+" + std::string(s->name).substr(6);
            } else {
                heading = build == "baseline" ? "baseline" : "this";
                std::string car = bench_scenario_car(s);
                // Puts "with" between the car and the rest of the label. This counts on the label
                // beginning with the car's name and being no shorter than it.
                engine_label = car + " with" + std::string(s->label).substr(car.size());
            }
            columns.push_back({heading, json_get(last, "map")});
        }
    }
    if (columns.empty())
        return;
    r.printf("\n   %-52s", "resident memory by where it lies, MB (last round)");
    for (const Column &c : columns)
        r.printf(" %9s", c.heading.c_str());
    r.printf("\n");
    std::vector<double> total(columns.size(), 0.0);
    // Names and keys run in parallel: the same index gives the heading of a line and the member of
    // the map it is read from.
    for (int part = 0; part < BENCH_MAP_PARTS; part++) {
        r.printf("   %-52s", bench_map_names[part]);
        for (size_t c = 0; c < columns.size(); c++) {
            // A part missing from a map counts as 0, so that the total remains a number.
            double kb = json_get_number(columns[c].map, bench_map_keys[part], 0);
            total[c] += kb;
            r.printf(" %9.1f", mb(kb));
        }
        r.printf("\n");
    }
    r.printf("   %-52s", "total");
    for (double kb : total)
        r.printf(" %9.1f", mb(kb));
    r.printf("\n");
    if (!engine_label.empty())
        r.printf("   (baseline and this build: %s.)\n", engine_label.c_str());
}

// ---- roots of several monitors, hidden windows ---------------------------------

std::string spaced_unit(const std::string &unit)
{
    // A unit of letters is set off by a space and a sign is not: "MB" becomes " MB", "%" stays.
    // The cast is needed because isalpha is undefined for negative char values.
    return !unit.empty() && isalpha(static_cast<unsigned char>(unit[0])) ? " " + unit : unit;
}

// "PASS (<= 1%)": a monitors goal's mark, "?" without a figure or a goal.
std::string monitor_mark(Report &r, const char *figure, double v)
{
    // The caller passes the figure already rounded, so that the mark fits what is printed. The
    // target is looked up by name, and its limit is repeated in the text.
    const BenchTarget *t = bench_target(r.targets, figure);
    if (!t || std::isnan(v))
        return "?";
    double limit = strtod(t->limit.c_str(), nullptr);
    bool ok = t->at_most ? v <= limit : v >= limit;
    return std::string(ok ? "PASS" : "MISS") + " (" + (t->at_most ? "<= " : ">= ") + t->limit +
           spaced_unit(t->unit) + ")";
}

void monitors(Report &r)
{
    bool any = false;
    for (int i = 0; i < bench_scenario_count; i++)
        any = any || (bench_scenarios[i].server == BENCH_MONITORS_XVFB && r.ran(bench_scenarios[i].name));
    if (!any)
        return;
    const JsonValue *server = json_get(json_get(&r.doc, "servers"), "monitors");
    r.printf("\n== monitors and hidden windows: private Xvfb %s %s, %s round(s), load %s\n",
             json_get_text(server, "screen", "-").c_str(),
             json_get_text(server, "display", "-").c_str(),
             fixed(json_get_number(&r.doc, "rounds", NAN), 0).c_str(),
             json_get_text(server, "load", "-").c_str());
    const char *row = "%-44s %10s %10s\n";
    // The rows are asked for by fixed names and used at once, so the scenario table has to keep
    // these names, as well as "monitors-hidden" and "monitors-churn" below.
    const BenchScenario *two = bench_scenario("monitors-two"), *span = bench_scenario("monitors-span");
    r.printf(row, ("run (" + bench_scenario_car(two) + ", -no-move -no-spin)").c_str(), "frames/s",
             "cpu ms/f");
    double two_cpu = r.median(two->name, "this", "cpu_ms");
    double span_cpu = r.median(span->name, "this", "cpu_ms");
    r.printf(row, two->label, fixed(r.median(two->name, "this", "fps"), 2).c_str(),
             fixed(two_cpu, 3).c_str());
    r.printf(row, span->label, fixed(r.median(span->name, "this", "fps"), 2).c_str(),
             fixed(span_cpu, 3).c_str());
    // The line is left out unless both were measured: 1.80 ms for two monitors against 1.50 ms for
    // the one picture reads 1.20x.
    if (!std::isnan(over(two_cpu, span_cpu)))
        r.printf("   two monitors over one picture: %.2fx the CPU per frame\n", over(two_cpu, span_cpu));
    r.printf("   (a frame of two monitors is both engines, drawn into the one surface, and one swap)\n");

    const BenchScenario *hidden = bench_scenario("monitors-hidden");
    r.printf("%-44s %10s\n", hidden->label, "cpu share");
    r.printf("%-44s %9s%%\n", "  drawn", fixed(r.median(hidden->name, "this", "shown_share"), 2).c_str());
    // Rounded before it is printed and marked, so that both use the same two decimals.
    double unmapped = as_printed(r.median(hidden->name, "this", "hidden_share"), 2);
    r.printf("%-44s %9s%%   %s\n", "  unmapped", fixed(unmapped, 2).c_str(),
             monitor_mark(r, "hidden-share", unmapped).c_str());

    const BenchScenario *churn = bench_scenario("monitors-churn");
    std::vector<const JsonValue *> churns = r.records(churn->name, "this");
    if (churns.empty())
        return;
    // The memory lines come from the last record and not from a median, so that the two readings
    // and the growth between them belong to one process run.
    const JsonValue *c = churns.back();
    double ten = json_get_number(c, "rss_after_10", NAN), all = json_get_number(c, "rss_after_all", NAN);
    r.printf("%-44s %10s\n", churn->label, "MB");
    r.printf("%-44s %10s\n", "  after 10 monitor changes", fixed(mb(ten), 1).c_str());
    // What was gained after the tenth change, so the memory taken by the first ten does not count:
    // 512 kB more gives "+0.5 MB".
    double growth = as_printed(mb(all - ten), 1);
    std::string changes = "  after " + fixed(json_get_number(c, "changes", NAN), 0) + " monitor changes";
    r.printf("%-44s %10s   %s MB %s\n", changes.c_str(), fixed(mb(all), 1).c_str(),
             signed_fixed(growth, 1).c_str(),
             monitor_mark(r, "churn-growth", growth).c_str());
}

// ---- the resting states ------------------------------------------------------------

// Each resting row: the share drawn, the share resting, and its goal: a
// share of one core, or for a slower rate a share of what it drew.
void rests(Report &r)
{
    // With of_drawn set the goal is judged on the resting share as a percentage of the drawn one,
    // else on the resting share itself.
    struct Rest {
        const char *row, *goal;
        bool of_drawn;
    };
    static const Rest rows[] = {{"rest-battery-slow", "slow-share", true},
                                {"rest-battery-pause", "pause-share", false},
                                {"rest-display-off", "off-share", false}};
    if (std::none_of(std::begin(rows), std::end(rows), [&](const Rest &x) { return r.ran(x.row); }))
        return;
    const JsonValue *server = json_get(json_get(&r.doc, "servers"), "monitors");
    const BenchScenario *first = bench_scenario(rows[0].row);
    r.printf("\n== resting: %s %s, default delay, -no-move -no-spin, on the Xvfb %s %s, %s round(s)\n",
             bench_scenario_car(first).c_str(), first->size,
             json_get_text(server, "screen", "-").c_str(),
             json_get_text(server, "display", "-").c_str(),
             fixed(json_get_number(&r.doc, "rounds", NAN), 0).c_str());
    // This note does not end the table. The battery lines then show "-" and "?", while the
    // display's line can still have figures.
    const JsonValue *note = json_get(json_get(&r.doc, "notes"), "battery");
    if (note && note->is_string())
        r.printf("   no battery run: %s\n", note->get_ref<const std::string &>().c_str());
    r.printf("%-44s %10s %10s\n", "run (cpu share of one core)", "drawn", "resting");
    for (const Rest &x : rows) {
        const BenchScenario *s = bench_scenario(x.row);
        // Both shares are rounded before they are divided, so the percentage can be worked out
        // again from the line: 0.40 resting of 1.60 drawn is 25.0%. A drawn share that rounds to
        // 0.00 gives no percentage and the mark "?".
        double drawn = as_printed(r.median(x.row, "this", "shown_share"), 2);
        double resting = as_printed(r.median(x.row, "this", "rest_share"), 2);
        std::string mark;
        if (x.of_drawn) {
            double share = as_printed(over(resting, drawn) * 100, 1);
            mark = fixed(share, 1, "%") + " of drawn " + monitor_mark(r, x.goal, share);
        } else {
            mark = monitor_mark(r, x.goal, resting);
        }
        r.printf("%-44s %9s%% %9s%%   %s\n", s->label, fixed(drawn, 2).c_str(),
                 fixed(resting, 2).c_str(), mark.c_str());
    }
    r.printf("   drawn: on mains power; resting: on battery (UPower of python-dbusmock on a private\n"
             "   system bus) or with the server's screen saver on (xset s activate), in the same run.\n");
}

// ---- the rasteriser's threads ----------------------------------------------------

void threads(Report &r)
{
    // The list in the document sets which thread settings are shown and in which order; without
    // one the section is dropped.
    const JsonValue *settings = json_get(&r.doc, "threads");
    if (!settings || !settings->is_array() || settings->empty())
        return;
    RunFigures f{r};
    double cpus = json_get_number(&r.doc, "cpus", NAN);
    r.printf("\n== rasteriser threads, this build, 1280x720 -no-move -no-spin, medians of %s rounds\n",
             fixed(json_get_number(&r.doc, "rounds", NAN), 0).c_str());
    r.printf("   ('unset' leaves the choice to the program; %s is the rasteriser's own default, one per CPU)\n",
             fixed(cpus, 0).c_str());
    const char *row = "%-15s %-11s | %9s %9s %7s | %9s %9s %9s %8s %9s\n";
    r.printf(row, "LP_NUM_THREADS", "engine", "fps", "cpu ms/f", "x loop", "fps", "cpu ms/f",
             "cpu share", "rss MB", "first ms");
    // A second heading over the two groups of columns. The 27 characters are the widths of the
    // first three cells, 9, 9 and 7, with the spaces between them.
    r.printf("%-15s %-11s | %-27s | %s\n", "", "", "        -delay 0", "          default delay (30000)");
    for (const JsonValue &setting : *settings) {
        // Must be the same text as in the records' "threads" member, since the medians below
        // filter by it.
        const std::string t = json_text(setting, "");
        for (const char *car : {"jag", "bmw"}) {
            // Each line joins two rows of a car, the one at -delay 0 and the one at the default
            // delay. Memory and the first frame are taken from the slow one.
            std::string fast = std::string(car) + "-fast", slow = std::string(car) + "-slow";
            double fast_cpu = r.median(fast, "this", "cpu_ms", t);
            r.printf(row, t.c_str(), bench_scenario_car(bench_scenario(fast)).c_str(),
                     fixed(r.median(fast, "this", "fps", t), 1).c_str(), fixed(fast_cpu, 2).c_str(),
                     fixed(f.ratio(fast_cpu), 2).c_str(),
                     fixed(r.median(slow, "this", "fps", t), 1).c_str(),
                     fixed(r.median(slow, "this", "cpu_ms", t), 2).c_str(),
                     fixed(r.median(slow, "this", "share", t), 1, "%").c_str(),
                     fixed(mb(r.median(slow, "this", "rss_kb", t)), 1).c_str(),
                     fixed(r.median(slow, "this", "first_ms", t), 1).c_str());
        }
    }
    // The loop has one set of figures for all the settings, read from its records without a thread
    // setting.
    r.printf("clear+swap loop: %s frames/s, %s ms CPU per frame, rss %s MB\n",
             fixed(f.loop("fps"), 1).c_str(), fixed(f.loop("cpu_ms"), 2).c_str(),
             fixed(mb(f.loop("rss_kb")), 1).c_str());
    loop_threads_note(r, "the loop");
}

// ---- instructions a frame ---------------------------------------------------------

void work(Report &r)
{
    std::vector<const BenchScenario *> rows;
    // Rows of this kind that ran, in the order of the scenario table.
    for (int i = 0; i < bench_scenario_count; i++)
        if (bench_scenarios[i].kind == BENCH_WORK && r.ran(bench_scenarios[i].name))
            rows.push_back(&bench_scenarios[i]);
    if (rows.empty())
        return;
    // Millions of instructions a frame.
    auto per_frame = [&](const BenchScenario *s, const std::string &build) {
        std::vector<const JsonValue *> recs = r.records(s->name, build);
        // The cast matters: NAN is a float, and a lambda without a stated return type needs the
        // same type from each of its returns.
        if (recs.empty())
            return double(NAN);
        // Uses the last record, without a median. 900,000,000 instructions over 30 frames give
        // 30.00; a missing count or no frames gives NAN.
        double n = json_get_number(recs.back(), "instructions", -1);
        double frames = json_get_number(recs.back(), "frames", 0);
        return n < 0 || frames <= 0 ? NAN : as_printed(n / frames / 1e6, 2);
    };
    // The planned number of frames serves the heading until a record with instructions says how
    // many were counted; the last such record decides.
    double frames = rows[0]->frames;
    // runs() can be dereferenced here, because a row that ran proves the array is there.
    for (const JsonValue &rec : *r.runs())
        if (json_get(&rec, "instructions"))
            frames = json_get_number(&rec, "frames", frames);
    // The first 20 frames are not counted, so 30 counted frames are shown as 21..50.
    r.printf("\n== instructions per frame under callgrind, frames 21..%s, LP_NUM_THREADS=0, "
             "1280x720 -no-move -no-spin, default delay\n",
             fixed(20 + frames, 0).c_str());
    r.printf("%-24s %14s %14s %9s\n", "run", "baseline, M", "this build, M", "change");
    for (const BenchScenario *s : rows) {
        // The loop belongs to neither build, so it has one figure and no change.
        if (s->program == BENCH_FLOOR) {
            r.printf("%-24s %14s %14s\n", s->label, "", fixed(per_frame(s, "loop"), 2).c_str());
            continue;
        }
        // per_frame has rounded both, so the change can be worked out again from the line: 38.00
        // after 40.00 is -5.0%. A missing figure runs through the arithmetic as NAN and prints as
        // "-".
        double now = per_frame(s, "this"), before = per_frame(s, "baseline");
        double change = over(now, before);
        r.printf("%-24s %14s %14s %9s\n", s->label, fixed(before, 2).c_str(), fixed(now, 2).c_str(),
                 signed_fixed((change - 1) * 100, 1, "%").c_str());
    }
    r.printf("   (M: millions of instructions a frame, all threads; the rasteriser draws in the calling\n"
             "   thread, so a frame's whole work is counted whatever the program would choose.)\n");
}

// ---- the road to the first frame ----------------------------------------------------

// Milestones in the order they are reached, each with the call whose end
// marks it ("last": the last such call before frame 1).
struct Milestone {
    // Matched as text against the "call" member of the recorded steps.
    const char *call;
    bool last;
    const char *text;
};
// The order here is the order of the lines, and each line's "takes" counts from the one printed
// before it. A new entry must therefore stand where its call ends in time.
const Milestone milestones[] = {
    {"constructor", false, "libraries loaded, preloads run"},
    {"XtAppInitialize", false, "toolkit started"},
    {"eglInitialize", false, "EGL initialised (visual hook)"},
    {"XMapRaised", false, "window mapped"},
    {"XftNameParse", false, "colours allocated, meter font asked for"},
    {"XftFontMatch", false, "meter font matched (fontconfig starts)"},
    {"eglCreateContext", false, "GL context created"},
    {"eglMakeCurrent", false, "context current"},
    {"glEndList", true, "display lists compiled"},
    {"eglCreatePbufferSurface", false, "off-screen buffers made"},
    {"XShmAttach", false, "shared image attached"},
    {"glFlush", false, "first part of frame 1 flushed"},
    {"gluBuild2DMipmaps", true, "title texture made"},
    {"glFinish", false, "overlays drawn, frame finished"},
    {"eglSwapBuffers", false, "frame 1 swapped"},
    {"XShmPutImage", false, "frame 1 put on the window (drawn off screen)"},
};

void startup(Report &r)
{
    for (int i = 0; i < bench_scenario_count; i++) {
        const BenchScenario *s = &bench_scenarios[i];
        if (s->kind != BENCH_STARTUP || !r.ran(s->name))
            continue;
        for (const std::string &build : builds_of(r, s)) {
            std::vector<const JsonValue *> launches = r.records(s->name, build);
            std::string options;
            // Reads up to ten arguments or to the first null. The engine option and the car's name
            // are left out, because the heading names the car already.
            for (int a = 0; a < 10 && s->args[a]; a++)
                if (std::string(s->args[a]) != "-engine" && s->args[a] != bench_scenario_car(s))
                    options += std::string(" ") + s->args[a];
            r.printf("\n== start-up of %s, %s%s, medians of %zu launches\n",
                     build == "baseline" ? "the baseline" : "this build",
                     bench_scenario_car(s).c_str(), options.c_str(), launches.size());
            r.printf("%-52s %9s %8s %10s %8s\n", "step (the call that ends it)", "ends, ms", "takes",
                     "cpu ms", "takes");
            // Zero stands for the exec, so the first step's "takes" equals its end.
            double previous_wall = 0, previous_cpu = 0;
            for (const Milestone &m : milestones) {
                std::vector<double> walls, cpus;
                // One entry a launch and matching step; walls and cpus grow together, so testing
                // one of them for empty is enough.
                for (const JsonValue *launch : launches) {
                    const JsonValue *steps = json_get(launch, "steps");
                    if (!steps || !steps->is_array())
                        continue;
                    for (const JsonValue &step : *steps)
                        if (json_get_text(&step, "call", "") == m.call) {
                            // A call made several times has the ends of its first and its last
                            // occurrence in the record, and the milestone chooses between them.
                            walls.push_back(json_get_number(&step, m.last ? "last_end" : "first_end", 0));
                            cpus.push_back(json_get_number(&step, m.last ? "last_cpu" : "first_cpu", 0));
                        }
                }
                // A call that no launch made gets no line, and the previous ends stay as they are,
                // so its time falls to the next step that is printed.
                if (walls.empty())
                    continue;
                // "takes" is the difference between two medians and not the median of the
                // differences. The column so adds up to the last end, but a step can come out
                // slightly negative when launches vary.
                double wall = bench_median(walls), cpu = bench_median(cpus);
                std::string text = std::string(m.text) + " (" + m.call + ")";
                r.printf("%-52s %9.1f %8.1f %10.1f %8.1f\n", text.c_str(), wall, wall - previous_wall,
                         cpu, cpu - previous_cpu);
                previous_wall = wall;
                previous_cpu = cpu;
            }
        }
    }
    // The legend comes once, after the tables of all rows and builds, and only if there was a
    // table.
    for (int i = 0; i < bench_scenario_count; i++)
        if (bench_scenarios[i].kind == BENCH_STARTUP && r.ran(bench_scenarios[i].name)) {
            r.printf("   ends: median time from exec; cpu: the main thread's own CPU time by then.\n");
            break;
        }
}

// ---- heap allocations a frame, long runs ----------------------------------------------

void allocs(Report &r)
{
    // The loop is kept apart from the engine's rows, because its CPU figure has to be known before
    // theirs can be related to it.
    std::vector<const BenchScenario *> rows;
    const BenchScenario *floor = nullptr;
    for (int i = 0; i < bench_scenario_count; i++) {
        const BenchScenario *s = &bench_scenarios[i];
        if (s->kind != BENCH_ALLOCS || !r.ran(s->name))
            continue;
        if (s->program == BENCH_FLOOR)
            floor = s;
        else
            rows.push_back(s);
    }
    if (rows.empty() && !floor)
        return;
    auto last = [&](const BenchScenario *s) {
        // Takes the last record of the first build listed for the row, which is "loop" for the
        // loop.
        std::vector<const JsonValue *> recs = r.records(s->name, builds_of(r, s)[0]);
        return recs.empty() ? nullptr : recs.back();
    };
    auto kb = [](const JsonValue *rec, const char *name) {
        // A reading that was not taken, as when a run ended before that frame, prints as "-" and
        // not as a negative number.
        double v = json_get_number(rec, name, -1);
        return v < 0 ? std::string("-") : fixed(v, 0);
    };
    r.printf("\n== 1280x720, -delay 0 -no-move -no-spin; frames 500 to the last counted\n");
    r.printf("%-32s %9s %9s %8s %9s %10s %10s %9s\n", "run", "frames/s", "cpu ms/f", "x floor",
             "first ms", "rss@1k kB", "rss@10k kB", "allocs/f");
    // Stays NAN when the loop did not run. The test floor_cpu > 0 below is then false, so the
    // column shows "-" without a case of its own.
    double floor_cpu = NAN;
    if (floor) {
        const JsonValue *f = last(floor);
        floor_cpu = json_get_number(f, "cpu_ms", NAN);
        // The factor is written out as 1.00 because the loop is the measure itself.
        r.printf("%-32s %9.1f %9.2f %8s %9.1f %10s %10s %9.2f   (%.0f frames)\n", floor->label,
                 json_get_number(f, "fps", 0), floor_cpu, "1.00", json_get_number(f, "first_ms", 0),
                 "-", "-", json_get_number(f, "allocs", -1), json_get_number(f, "frames", 0));
    }
    for (const BenchScenario *s : rows) {
        const JsonValue *f = last(s);
        double cpu = json_get_number(f, "cpu_ms", 0);
        // The texts made inside the call live until the statement ends, so their c_str() pointers
        // hold for the printing. This would not be so if they were stored in a variable first.
        r.printf("%-32s %9.1f %9.2f %8s %9.1f %10s %10s %9.2f   (%.0f frames, rss %s kB at the end)\n",
                 s->label, json_get_number(f, "fps", 0), cpu,
                 floor_cpu > 0 ? fixed(cpu / floor_cpu, 2).c_str() : "-",
                 json_get_number(f, "first_ms", 0), kb(f, "rss_1k").c_str(),
                 kb(f, "rss_10k").c_str(), json_get_number(f, "allocs", -1),
                 json_get_number(f, "frames", 0), kb(f, "rss_last").c_str());
    }
    r.printf("   x floor = client CPU per frame relative to the bare loop.\n");
    if (floor)
        loop_threads_note(r, "the loop");
    r.printf("   targets: 0 allocations per frame; rss flat from 1,000 to 10,000 frames.\n");

    // The loop's trace goes after those of the engine, though its line in the table came first.
    std::vector<const BenchScenario *> traced = rows;
    if (floor)
        traced.push_back(floor);
    for (const BenchScenario *s : traced) {
        const JsonValue *f = last(s);
        const JsonValue *trace = json_get(f, "trace");
        if (!trace || !trace->is_array())
            continue;
        // The counts of a trace are sums over these frames, so they are divided by them below: 6
        // allocations in 3 frames print as 2.0. The default of 3 is for a record that does not
        // say.
        double frames = json_get_number(f, "trace_frames", 3);
        double from = json_get_number(f, "trace_from", 0);
        // The last frame is included in the range, hence the minus one: 3 frames from 1000 are
        // 1000 to 1002.
        r.printf("\n== allocations per frame in %s (frames %.0f to %.0f), by the\n"
                 "   innermost frame of the program's own code <- the library call they went through:\n",
                 s->name, from, from + frames - 1);
        for (const JsonValue &t : *trace)
            r.printf("%8.1f  %s <- %s\n", json_get_number(&t, "count", 0) / frames,
                     json_get_text(&t, "where", "?").c_str(), json_get_text(&t, "via", "?").c_str());
        // Allocations without a known place are listed apart, so that the lines do not seem to be
        // the whole sum.
        double unattributed = json_get_number(f, "unattributed", 0);
        if (unattributed > 0)
            r.printf("%8.1f  (in threads of the GL driver, no frame of the program on the stack)\n",
                     unattributed / frames);
    }
}

// ---- the soak ----------------------------------------------------------------------

// The numbers of an array member; empty when it is not one.
std::vector<double> numbers_of(const JsonValue *v, const char *name)
{
    std::vector<double> out;
    const JsonValue *list = json_get(v, name);
    // An entry that is not a number keeps its place as NAN. Dropping it would shift the later
    // minutes, as the index stands for the minute.
    if (list && list->is_array())
        for (const JsonValue &item : *list)
            out.push_back(item.is_number() ? item.get<double>() : NAN);
    return out;
}

void soak(Report &r)
{
    std::vector<const BenchScenario *> rows;
    // Parallel to rows: the same index in all three is one run, so they have to be filled
    // together.
    std::vector<std::vector<double>> rss, frames;
    for (int i = 0; i < bench_scenario_count; i++) {
        const BenchScenario *s = &bench_scenarios[i];
        // Reads the last record of this build; the baseline is not part of this section.
        std::vector<const JsonValue *> recs = r.records(s->name, "this");
        if (s->kind != BENCH_SOAK || recs.empty())
            continue;
        rows.push_back(s);
        rss.push_back(numbers_of(recs.back(), "minute_rss_kb"));
        frames.push_back(numbers_of(recs.back(), "minute_frames"));
    }
    if (rows.empty())
        return;
    // The length asked for, not the one reached. A run with fewer entries than this ended early,
    // and both the table and the growth lines go by that.
    long minutes = long(json_get_number(&r.doc, "minutes", 0));
    r.printf("\n== soak: %ld minute(s) side by side, default delay; resident memory (VmRSS) at the end\n"
             "   of each minute and the frames shown in it (on Wayland one for each output)\n%-7s",
             minutes, "minute");
    for (const BenchScenario *s : rows)
        r.printf(" | %-24s", s->label);
    r.printf("\n%-7s", "");
    for (size_t i = 0; i < rows.size(); i++)
        r.printf(" | %10s %13s", "rss MB", "frames");
    r.printf("\n");
    for (long m = 0; m < minutes; m++) {
        r.printf("%7ld", m + 1);
        for (size_t i = 0; i < rows.size(); i++) {
            // The note stands in the first minute the run did not reach, where the index equals
            // the number of readings; the minutes after it stay blank.
            if (size_t(m) >= rss[i].size() || size_t(m) >= frames[i].size()) {
                r.printf(" | %-24s", size_t(m) == rss[i].size() ? "ended by itself" : "");
                continue;
            }
            // The counts add up from the start, so a minute's own frames are the difference from
            // the minute before: 1500 and then 3100 give 1600. The first minute has nothing to
            // subtract.
            double shown = frames[i][size_t(m)] - (m ? frames[i][size_t(m) - 1] : 0);
            r.printf(" | %10s %13s", fixed(mb(rss[i][size_t(m)]), 1).c_str(), fixed(shown, 0).c_str());
        }
        r.printf("\n");
    }
    // The growth after the first five minutes, once a run has them; before,
    // a short run's from its first minute, with no verdict.
    long from = minutes > 5 ? 5 : 1;
    for (size_t i = 0; i < rows.size(); i++) {
        const std::vector<double> &kb = rss[i];
        std::string what = std::string(rows[i]->label) + ", growth after minute " + std::to_string(from);
        // An early end is a MISS whatever the memory did. The test for empty covers a length of 0
        // and lets back() below be used; past this point the reading of minute "from" exists as
        // well.
        if (kb.size() < size_t(minutes) || kb.empty()) {
            r.printf("%-44s %10s   MISS (ended by itself after minute %zu)\n", what.c_str(), "-",
                     kb.size());
            continue;
        }
        // Minute "from" lies at index from - 1. With 61440 kB at minute 5 and 61952 kB at the end
        // the growth is +0.5 MB.
        double growth = as_printed(mb(kb.back() - kb[size_t(from) - 1]), 1);
        // Only a start at minute 5 is judged against the goal; a shorter run gets a fixed "?" with
        // the reason.
        r.printf("%-44s %10s   %s MB %s\n", what.c_str(), fixed(mb(kb.back()), 1).c_str(),
                 signed_fixed(growth, 1).c_str(),
                 from == 5 ? monitor_mark(r, "soak-growth", growth).c_str()
                           : "? (the goal counts from minute 5: a longer run)");
    }
}

} // namespace

// The names a target may carry here: those of run_goals, then the six that are marked through
// monitor_mark. A new goal has to be added here as well as where it is judged. The null ends the
// list for those who walk it.
const char *const bench_goal_figures[] = {"jag-ratio", "bmw-ratio", "jag-fps", "jag-share",
                                          "bmw-fps",   "bmw-share", "server",  "jag-kept-share",
                                          "first",     "rss",       "sway-host", "weston-host",
                                          "kwin-host", "host-cpu",  "sway-fps",  "hidden-share",
                                          "churn-growth", "soak-growth", "slow-share",
                                          "pause-share", "off-share", nullptr};

// Returns false with *error set and *out untouched when the document is of another kind. On
// success *out is replaced by the whole report and *error is left as it was.
bool bench_report(const JsonValue &doc, const std::vector<BenchTarget> &targets, std::string *out,
                  std::string *error)
{
    // The tables dereference and walk "runs" later, so its type is settled here before anything is
    // printed.
    if (!doc.is_object() || json_get_number(&doc, "engine_bench", 0) != 1 ||
        !json_get(&doc, "runs") || !json_get(&doc, "runs")->is_array()) {
        *error = "not the figures of engine_bench (no \"engine_bench\": 1 and \"runs\")";
        return false;
    }
    // The values follow the order of the members: the document, the targets, the empty text and no
    // builds yet.
    Report r{doc, targets, "", {}};
    const JsonValue *builds = json_get(&doc, "builds");
    // The baseline counts as present only when it is given as a string, and this decides whether
    // the tables have one column or two. It has to go in before "this", as the headings and values
    // follow this order.
    if (json_get(builds, "baseline") && json_get(builds, "baseline")->is_string())
        r.builds.push_back("baseline");
    r.builds.push_back("this");

    // The line is left open so that the baseline can be added to it; the newline follows after.
    r.printf("== engine_bench %s, %s: %s CPUs, load %s; this build %s",
             json_get_text(&doc, "command", "?").c_str(), json_get_text(&doc, "started", "?").c_str(),
             fixed(json_get_number(&doc, "cpus", NAN), 0).c_str(),
             json_get_text(&doc, "load", "-").c_str(), json_get_text(builds, "this", "-").c_str());
    if (r.builds.size() > 1)
        r.printf(", baseline %s", json_get_text(builds, "baseline", "-").c_str());
    r.printf("\n");
    // Each command's tables.
    std::string command = json_get_text(&doc, "command", "");
    // Each table checks for itself whether its rows ran and adds nothing otherwise. An unknown
    // command so leaves the heading line alone, and that still counts as success.
    if (command == "run") {
        main_table(r);
        window_table(r);
        hosts_table(r);
        goals(r);
        memory_maps(r);
    }
    // A full run can hold these rows too, so both commands lead here.
    if (command == "run" || command == "monitors") {
        monitors(r);
        rests(r);
    }
    if (command == "threads")
        threads(r);
    if (command == "work")
        work(r);
    if (command == "startup")
        startup(r);
    if (command == "allocs")
        allocs(r);
    if (command == "soak")
        soak(r);
    *out = r.out;
    return true;
}
