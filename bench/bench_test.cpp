// engine_bench's own check, with no run measured and nothing timed: the
// table of scenarios is whole, the counters' logs read into the right
// figures, the JSON and the targets read back or say what is wrong, and the
// report prints the expected tables and goal lines from small sets of
// figures (testdata/run.json, whose figures were worked out by hand, and
// the documents below).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "bench/bench.h"
#include "support/run.h"

// The binary mode keeps the bytes as they are, since some tests compare a whole file byte for
// byte. A file that cannot be opened gives "" and no message of its own: the caller then fails on
// the JSON parse ("unexpected end of input") or on a text that does not match, so an empty result
// there points at a wrong BENCH_TESTDATA path.
static std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The goals from the file the build names as BENCH_TARGETS. The check is an EXPECT because gtest's
// ASSERT macros return without a value and so cannot stand in a function that returns one; after a
// failure the caller goes on with whatever was read, and its own checks fail as well.
static std::vector<BenchTarget> shipped_targets(void)
{
    std::vector<BenchTarget> targets;
    std::string error;
    EXPECT_TRUE(bench_targets_read(BENCH_TARGETS, &targets, &error)) << error;
    return targets;
}

// Takes JSON text through the same two steps as the report command, json_parse and then
// bench_report. A failure in either is recorded against the calling test but does not stop it, so
// the text returned may be empty.
static std::string report_of(const std::string &json, const std::vector<BenchTarget> &targets)
{
    JsonValue doc;
    std::string error, out;
    EXPECT_TRUE(json_parse(json, &doc, &error)) << error;
    EXPECT_TRUE(bench_report(doc, targets, &out, &error)) << error;
    return out;
}

// True when one whole line equals the given text, blanks included. Column widths and trailing
// blanks are thus part of what is checked: a goal line that ends in an empty column must be given
// here with its padding. Searching for a part of the text would let a shifted column pass.
static bool has_line(const std::string &text, const std::string &line)
{
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l == line)
            return true;
    return false;
}

// ---- the table ------------------------------------------------------------------

TEST(BenchScenarios, EveryRowIsWhole)
{
    std::set<std::string> names;
    // Counts the rows the others are compared with; the check after the loop wants exactly one, as
    // two would leave it open which loop "x loop" refers to.
    int references = 0;
    for (int i = 0; i < bench_scenario_count; i++) {
        const BenchScenario *s = &bench_scenarios[i];
        SCOPED_TRACE(s->name);
        // insert().second is false for a name already in the set. Names must be unique because
        // --only, the JSON and bench_scenario() find a row by its name alone.
        EXPECT_TRUE(names.insert(s->name).second) << "a second row of that name";
        EXPECT_NE(s->suites, 0u);
        EXPECT_TRUE(s->label && *s->label);
        // args has ten places and is walked up to its null, so a row can hold nine arguments at
        // most. Places a row leaves out are null by the rules of initialisation; a row that filled
        // all ten would leave the walk without an end.
        EXPECT_EQ(s->args[9], nullptr) << "the arguments need their null end";
        if (s->size) {
            int w = 0, h = 0;
            char end = 0;
            // The %c converts only if something follows the height, so a result of 2 means the
            // text ends there: "1280x720" gives 2, "1280x720p" gives 3 and "1280" gives 1.
            EXPECT_EQ(sscanf(s->size, "%dx%d%c", &w, &h, &end), 2);
            EXPECT_GT(w, 0);
            EXPECT_GT(h, 0);
        }
        switch (s->kind) {
        case BENCH_TIMED:
        case BENCH_HIDDEN:
            // Something must be left once the warm-up second is left out.
            EXPECT_GT(s->seconds.full, 1);
            EXPECT_GT(s->seconds.quick, 1);
            break;
        case BENCH_BATTERY:
        case BENCH_DISPLAY_OFF:
            EXPECT_GT(s->seconds.full, 1);
            EXPECT_GT(s->seconds.quick, 1);
            // The X server's screen saver and its figures' table are the
            // monitors' Xvfb's.
            EXPECT_EQ(s->server, BENCH_MONITORS_XVFB);
            EXPECT_EQ(s->program, BENCH_ENGINE);
            break;
        case BENCH_FIRST:
        case BENCH_STARTUP:
        case BENCH_CHURN:
            EXPECT_GE(s->repeats.full, 1);
            EXPECT_GE(s->repeats.quick, 1);
            break;
        case BENCH_WORK:
            EXPECT_GT(s->frames, 0);
            break;
        case BENCH_SOAK:
            // The soak's minutes are the command's; its rows are the program's.
            EXPECT_EQ(s->program, BENCH_ENGINE);
            EXPECT_TRUE(s->figures & BENCH_FIG_RSS);
            break;
        case BENCH_ALLOCS:
            EXPECT_GT(s->frames, 0);
            EXPECT_GT(s->seconds.quick, 0);
            // The quick limit is above zero and the full one is no shorter, so both are positive;
            // without a time limit a run that does not reach its frame count would have no end.
            EXPECT_GE(s->seconds.full, s->seconds.quick);
            break;
        }
        if (s->flags & BENCH_REFERENCE) {
            references++;
            // The reference has to be the loop and has to measure CPU time and resident memory,
            // because the report divides other rows' CPU by the one ("x loop") and subtracts the
            // other from their memory ("+loop").
            EXPECT_EQ(s->program, BENCH_FLOOR);
            EXPECT_TRUE(s->figures & BENCH_FIG_CPU);
            EXPECT_TRUE(s->figures & BENCH_FIG_RSS);
        }
        if (s->program == BENCH_FLOOR) {
            EXPECT_FALSE(s->flags & BENCH_BOTH) << "the loop has no baseline";
        }
        // Compares addresses, not contents: the lookup has to hand back this very row of the
        // table. It also fails for the later of two rows with one name if the lookup stops at the
        // first.
        EXPECT_EQ(bench_scenario(s->name), s);
    }
    EXPECT_EQ(references, 1);
    EXPECT_EQ(bench_scenario("no-such-row"), nullptr);
}

TEST(BenchScenarios, RowsOfOneLineMeasureTheSameBuilds)
{
    // Rows of a suite next to each other with one label share a line of
    // the report.
    for (int i = 1; i < bench_scenario_count; i++) {
        // Starts at the second row so that there is a row before it to pair with.
        const BenchScenario *a = &bench_scenarios[i - 1], *b = &bench_scenarios[i];
        // The labels are plain char pointers, so one side is made a std::string to compare the
        // text; two equal labels need not share an address. Rows of another suite or server go to
        // another table and may repeat a label.
        if (std::string(a->label) != b->label || a->suites != b->suites || a->server != b->server)
            continue;
        SCOPED_TRACE(std::string(a->name) + " and " + b->name);
        EXPECT_EQ(a->program, b->program);
        // A line is printed for a build, so rows that share it must either both have baseline runs
        // or both have none; otherwise the baseline's line would be half empty.
        EXPECT_EQ(a->flags & BENCH_BOTH, b->flags & BENCH_BOTH);
        // A line has one place for a figure. One row may bring FPS and CPU and its neighbour SHARE
        // and RSS, whose bits do not overlap; if both brought FPS, the AND would not be 0 and two
        // values would compete for one column.
        EXPECT_EQ(a->figures & b->figures, 0u) << "two rows of a line show one figure";
    }
}

TEST(BenchScenarios, CommandLines)
{
    struct Case {
        const char *row;
        std::vector<std::string> argv;
    };
    // "P" stands for the program's path and comes first, as argv[0]. The cases cover both
    // spellings of the size (two bare numbers for the loop, -geometry WxH for the engine) and a
    // row on the whole root, which gets no size at all. An engine name with a blank in it stays
    // one argument.
    const Case cases[] = {
        {"floor-fast", {"P", "1280", "720"}},
        {"floor-triangle", {"P", "1280", "720", "-1", "triangle"}},
        {"jag-slow-large", {"P", "-geometry", "1920x1080", "-engine", "Jaguar XKE", "-no-move", "-no-spin"}},
        {"monitors-span", {"P", "-root", "-span", "-engine", "BMW M3", "-delay", "0", "-no-move", "-no-spin"}},
        {"wayland-window", {"P", "-geometry", "1280x720", "-wayland", "-engine", "BMW M3", "-delay", "0",
                            "-no-move", "-no-spin"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // An ASSERT, so that a renamed row ends the test here instead of passing a null row to
        // bench_scenario_argv.
        ASSERT_NE(bench_scenario(c.row), nullptr);
        EXPECT_EQ(bench_scenario_argv(bench_scenario(c.row), "P"), c.argv);
    }
    EXPECT_EQ(bench_scenario_car(bench_scenario("jag-fast")), "Jaguar XKE");
    // The loop has no -engine argument, and the answer for that is an empty string, not a failure.
    EXPECT_EQ(bench_scenario_car(bench_scenario("floor-fast")), "");
}

// ---- what the counters write -------------------------------------------------------

// A counter's log: a line every fifth frame, 10 ms and 5 ms of CPU a frame,
// two allocations a frame.
static std::string counter_log(int last_frame)
{
    // FIRST carries nanoseconds from exec to the first frame: 123456789 is 123.456789 ms.
    std::string log = "FIRST 123456789\n";
    // The fields after F are the frame, the clock in ns, the CPU time in µs, the resident set in
    // kB and the allocations. Clock, CPU and allocations are running totals, so figures come from
    // differences between two lines. Frame 5 reads "F 5 7050000000 25000 90000 10". The LL
    // matters: as an int, f * 10000000 would overflow from frame 215 on.
    for (int f = 5; f <= last_frame; f += 5)
        log += "F " + std::to_string(f) + " " + std::to_string(7000000000LL + f * 10000000LL) + " " +
               std::to_string(f * 5000) + " 90000 " + std::to_string(f * 2) + "\n";
    return log;
}

TEST(BenchFigures, RatesLeaveOutTheWarmUp)
{
    // Frames 5..100 are the first second; 105..500 are counted: 395 frames
    // in 3.95 s.
    BenchRates r = bench_rates(counter_log(500), 1, 79, 10, 13.95, 100);
    // The first line, frame 5, is at 7.05 s on the log's clock, so the warm-up second ends at 8.05
    // s, the time of frame 105. Frame 500 is at 12.00 s, which gives 395 / 3.95 = 100 frames a
    // second.
    EXPECT_DOUBLE_EQ(r.fps, 100);
    // CPU time goes from 525,000 µs at frame 105 to 2,500,000 µs at frame 500: 1,975 ms over 395
    // frames is 5 ms a frame.
    EXPECT_DOUBLE_EQ(r.cpu_ms, 5);
    // The same 1.975 s of CPU over 3.95 s of clock, as a percentage of one core.
    EXPECT_DOUBLE_EQ(r.share, 50);
    // Allocations go from 210 to 1,000, that is 790 over 395 frames.
    EXPECT_DOUBLE_EQ(r.allocs, 2);
    // Read from the FIRST line, so the warm-up does not touch it.
    EXPECT_NEAR(r.first_ms, 123.456789, 1e-9);
    // 79 ticks of 10 ms over 3.95 s at 100 frames a second.
    EXPECT_NEAR(r.server_ms, 2.0, 1e-12);
    // The number of the last frame logged, not the 395 frames the rates are taken over.
    EXPECT_EQ(r.frames, 500);
}

TEST(BenchFigures, RatesWithoutCountedFramesAreNone)
{
    struct Case {
        const char *what;
        std::string log;
    };
    // A rate needs two lines after the warm-up. counter_log(100) ends at 8.00 s, within the first
    // second; counter_log(105) has a single line at 8.05 s, with nothing to take a difference
    // from.
    const Case cases[] = {
        {"nothing written", ""},
        {"only the warm-up", counter_log(100)},
        {"one line after it", counter_log(105)},
        {"lines of another kind", "TRACE 1 3\nSTACK 2\nENDTRACE\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The server's stretch is a valid one here, 10 ticks over a second. Its figure must still
        // be -1, because turning ticks into ms a frame needs the frame rate that these logs do not
        // give.
        BenchRates r = bench_rates(c.log, 1, 10, 0, 1, 100);
        EXPECT_EQ(r.fps, -1);
        EXPECT_EQ(r.cpu_ms, -1);
        EXPECT_EQ(r.share, -1);
        EXPECT_EQ(r.server_ms, -1);
    }
    // No stretch of the server's: no server figure, the rest stands.
    BenchRates r = bench_rates(counter_log(500), 1, 0, 0, 0, 100);
    EXPECT_EQ(r.server_ms, -1);
    EXPECT_DOUBLE_EQ(r.fps, 100);
}

TEST(BenchFigures, Medians)
{
    struct Case {
        std::vector<double> values;
        double median;
    };
    // The values come unsorted, and for an even count the median is the mean of the middle two: 4,
    // 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5. Repeated values count separately, so 2, 2, 9
    // gives 2.
    const Case cases[] = {
        {{3}, 3}, {{1, 3}, 2}, {{5, 1, 3}, 3}, {{4, 1, 3, 2}, 2.5}, {{2, 2, 9}, 2},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(bench_median(c.values), c.median);
    // NAN compares unequal to everything, itself included, so isnan has to be asked;
    // EXPECT_DOUBLE_EQ against NAN would fail.
    EXPECT_TRUE(std::isnan(bench_median({})));
    EXPECT_DOUBLE_EQ(bench_least({5, 3, 4}), 3);
    EXPECT_TRUE(std::isnan(bench_least({})));
}

TEST(BenchFigures, MemoryByWhereItLies)
{
    // An address line opens a mapping and the Rss line after it belongs to that mapping. The Size
    // line in the first one must not be counted: it is address space, not resident memory. The
    // sample has named libraries, bracketed regions, a nameless mapping and a plain data file, so
    // that the parts that gather several mappings are exercised too.
    const std::string smaps =
        "7f0000000000-7f0000100000 r-xp 00000000 08:01 1 /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1\n"
        "Size: 1024 kB\nRss: 400 kB\n"
        "7f0000100000-7f0000200000 r-xp 00000000 08:01 2 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
        "Rss: 30 kB\n"
        "7f0000200000-7f0000300000 r--p 00000000 08:01 3 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "Rss: 20 kB\n"
        "555500000000-555500100000 rw-p 00000000 00:00 0 [heap]\n"
        "Rss: 7 kB\n"
        "7f0000300000-7f0000400000 rw-p 00000000 00:00 0 \n"
        "Rss: 5 kB\n"
        "7ffd00000000-7ffd00100000 rw-p 00000000 00:00 0 [stack]\n"
        "Rss: 3 kB\n"
        "7f0000500000-7f0000600000 r--p 00000000 08:01 4 /usr/share/fonts/DejaVuSans.ttf\n"
        "Rss: 2 kB\n"
        "7f0000600000-7f0000700000 r--p 00000000 00:00 0 [vvar]\n"
        "Rss: 1 kB\n";
    double kb[BENCH_MAP_PARTS];
    bench_map_breakdown(smaps, kb);
    // In the order of bench_map_names. Eight mappings go into six parts and none is lost or
    // counted twice: the Rss lines add up to 400 + 30 + 20 + 7 + 5 + 3 + 2 + 1 = 468 kB, and so do
    // the six figures here.
    const double expected[BENCH_MAP_PARTS] = {400, 30, 20, 7, 8, 3};
    for (int i = 0; i < BENCH_MAP_PARTS; i++)
        EXPECT_EQ(kb[i], expected[i]) << bench_map_names[i];
}

TEST(BenchFigures, AllocationRuns)
{
    // Lines every hundredth frame from 100 to 10,000, rss growing by a kB
    // a line.
    std::string log = "FIRST 50000000\n";
    // Running totals at 4 ms of clock, 3 ms of CPU and two allocations a frame. The resident set
    // is 90000 + f / 100, so its value tells which line it was read from: 90010 can only be frame
    // 1,000.
    for (int f = 100; f <= 10000; f += 100)
        log += "F " + std::to_string(f) + " " + std::to_string(f * 4000000LL) + " " +
               std::to_string(f * 3000) + " " + std::to_string(90000 + f / 100) + " " +
               std::to_string(f * 2) + "\n";
    BenchAllocFigures a = bench_alloc_figures(log);
    // Counted from frame 500, at 2 s, to frame 10,000, at 40 s: 9,500 frames in 38 s is 250 a
    // second. The frames before 500 are left out as the program settles.
    EXPECT_DOUBLE_EQ(a.fps, 250);
    EXPECT_DOUBLE_EQ(a.cpu_ms, 3);
    EXPECT_DOUBLE_EQ(a.allocs, 2);
    EXPECT_DOUBLE_EQ(a.first_ms, 50);
    EXPECT_EQ(a.rss_1k, 90010);
    EXPECT_EQ(a.rss_10k, 90100);
    // The run ends on frame 10,000, so the last reading and the one at 10,000 are the same line.
    EXPECT_EQ(a.rss_last, 90100);
    EXPECT_EQ(a.frames, 10000);

    // A run cut off by its time limit before frame 500. The rates and the readings at fixed frames
    // have no line to come from and stay -1, while the last resident set is still known from frame
    // 200.
    BenchAllocFigures short_run = bench_alloc_figures("F 100 1 1 80000 5\nF 200 2 2 80001 9\n");
    EXPECT_EQ(short_run.allocs, -1) << "no frame 500";
    EXPECT_EQ(short_run.rss_1k, -1);
    EXPECT_EQ(short_run.rss_last, 80001);
}

TEST(BenchFigures, TracedStacksFindTheProgramsFrame)
{
    // Frames are listed from the innermost outwards. In the first stack the program's innermost
    // frame is +0x1234, not its caller +0x9999, and via is the library frame just inside it,
    // operator new's in libstdc++, not the malloc below that. In the second the program called for
    // itself, hence "(direct)". The F line before TRACE and the STACK after ENDTRACE lie outside
    // the trace and must not be counted.
    const std::string log =
        "F 1900 1 1 1 1\n"
        "TRACE 2000 3\n"
        "STACK 6\n"
        "/lib/x86_64-linux-gnu/libc.so.6(malloc+0x1a)[0x7f01]\n"
        "/lib/x86_64-linux-gnu/libstdc++.so.6(_Znwm+0x1c)[0x7f02]\n"
        "/src/build/engine(+0x1234)[0x5501]\n"
        "/src/build/engine(+0x9999)[0x5502]\n"
        "STACK 2\n"
        "/src/build/engine(+0x42)[0x5503]\n"
        "STACK 5\n"
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so(+0x264a05)[0x7f03]\n"
        "/lib/x86_64-linux-gnu/libc.so.6(start_thread+0x1)[0x7f04]\n"
        "STACK 1\n"
        "/src/build/engine_old(+0x77)[0x5504]\n"
        "ENDTRACE\n"
        "STACK 100\n";
    // Starts at a value no count can have, so the check at the end shows that the call wrote it.
    long unattributed = -1;
    std::vector<BenchStack> stacks = bench_trace_stacks(log, "engine", &unattributed);
    // Ends the test on a wrong count, since the lines below index both stacks.
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[0].count, 6);
    EXPECT_EQ(stacks[0].offset, "0x1234");
    // The directory in front and the address in brackets are stripped, which leaves the library's
    // file name with its symbol and offset.
    EXPECT_EQ(stacks[0].via, "libstdc++.so.6(_Znwm+0x1c)");
    EXPECT_EQ(stacks[1].count, 2);
    EXPECT_EQ(stacks[1].offset, "0x42");
    EXPECT_EQ(stacks[1].via, "(direct)");
    // The driver's threads, and another program's file: not the program.
    EXPECT_EQ(unattributed, 6);
}

TEST(BenchFigures, StartupStepsFirstAndLast)
{
    // The fields after the name are the start and the length of the call in ms from exec, then the
    // main thread's CPU ms. The end is start plus length: 1.00 + 0.50 = 1.5 for the constructor.
    const std::string log = "S constructor 1.00 0.50 1.20\n"
                            "S glEndList 10.00 1.00 8.00\n"
                            "S glEndList 20.00 2.00 15.00\n"
                            "S glEndList 30.00 0.50 21.00\n"
                            "S eglSwapBuffers 40.00 1.00 30.00\n";
    std::vector<BenchStep> steps = bench_startup_steps(log);
    // Five lines make three steps, in the order the names first appear. Of the three glEndList
    // calls the first (10 + 1 = 11) and the last (30 + 0.5 = 30.5) are kept, and the middle one
    // leaves nothing behind.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].call, "constructor");
    EXPECT_DOUBLE_EQ(steps[0].first_end, 1.5);
    EXPECT_EQ(steps[1].call, "glEndList");
    EXPECT_DOUBLE_EQ(steps[1].first_end, 11);
    EXPECT_DOUBLE_EQ(steps[1].first_cpu, 8);
    EXPECT_DOUBLE_EQ(steps[1].last_end, 30.5);
    EXPECT_DOUBLE_EQ(steps[1].last_cpu, 21);
    // A name called once has the same call as its first and its last: 40 + 1.
    EXPECT_DOUBLE_EQ(steps[2].last_end, 41);
}

TEST(BenchFigures, CallgrindSummary)
{
    // The commas between thousands have to be taken out before the number is read; stopping at the
    // first would give 6. A double holds a whole number of this size exactly, so plain equality
    // will do.
    EXPECT_EQ(bench_collected("==12== Events    : Ir\n==12== Collected : 6,833,400,123\n==12==\n"),
              6833400123.0);
    EXPECT_EQ(bench_collected("==12== error: the program ended first\n"), -1);
}

// ---- JSON -----------------------------------------------------------------------------

TEST(BenchJson, WrittenTextReadsBack)
{
    // Members are written in the order they were first set. Setting "whole" again replaces the
    // value but keeps its place, so the text still opens with it and there are four members, not
    // five.
    JsonValue doc = json_object();
    json_set(&doc, "whole", json_number(6833400123.0));
    json_set(&doc, "part", json_number(0.1));
    // Holds the characters that need escaping in JSON: quotes, a backslash, and control characters
    // with a short escape (newline, tab) and without one (0x01).
    json_set(&doc, "text", json_string("Jaguar \"XKE\"\n\t\\ \x01"));
    JsonValue list = json_array();
    json_append(&list, json_number(-2));
    json_append(&list, json_object());
    json_set(&doc, "list", list);
    json_set(&doc, "whole", json_number(7));   // a second set replaces, in its place
    std::string text = json_write(doc);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // these lines, two-space indent included.
    EXPECT_EQ(text.rfind("{\n  \"whole\": 7,\n  \"part\": 0.1,\n", 0), 0u) << text;
    JsonValue back;
    std::string error;
    ASSERT_TRUE(json_parse(text, &back, &error)) << error;
    EXPECT_EQ(back.size(), 4u);
    EXPECT_EQ(json_get_number(&back, "whole", 0), 7);
    EXPECT_EQ(json_get_number(&back, "part", 0), 0.1);
    EXPECT_EQ(json_get_text(&back, "text", ""), "Jaguar \"XKE\"\n\t\\ \x01");
    ASSERT_EQ(json_get(&back, "list")->size(), 2u);
    EXPECT_EQ((*json_get(&back, "list"))[0].get<double>(), -2);
    EXPECT_TRUE((*json_get(&back, "list"))[1].is_object());
    // The getters fall back on their last argument both for a name that is absent and for a value
    // of another type; neither a number nor a text is converted into the other.
    EXPECT_EQ(json_get_number(&back, "absent", 5), 5);
    EXPECT_EQ(json_get_text(&back, "whole", "not text"), "not text");
    EXPECT_EQ(json_get_number(&back, "text", 5), 5);
    EXPECT_EQ(json_get(&list, "anything"), nullptr) << "an array has no members";
    // Writing what was read gives the same text, so a file can be read and saved again without a
    // spurious difference.
    EXPECT_EQ(json_write(back), text);
}

// The figures are doubles in the bench; in the files a whole one is an
// integer, any other has ten significant digits (as the earlier writer
// wrote them), and one that is not finite is null.
TEST(BenchJson, NumbersKeepTheirValue)
{
    struct Case {
        double value;
        const char *text;   // as written
        double back;        // as read back
    };
    // The integer form is for whole numbers of moderate size: 999999999999999 is written out in
    // full, while 1e20, whole as well, takes the exponent form. 1e15 + 0.5 is not whole, and ten
    // significant digits round it to 1e+15. The value read back is therefore what the text says,
    // not what was put in: 183.75808682588502 returns as 183.7580868.
    const Case cases[] = {
        {0, "0", 0},
        {-2, "-2", -2},
        {810, "810", 810},
        {6833400123.0, "6833400123", 6833400123.0},
        {999999999999999.0, "999999999999999", 999999999999999.0},
        {0.1, "0.1", 0.1},
        {3.25, "3.25", 3.25},
        {-1500.5, "-1500.5", -1500.5},
        {183.75808682588502, "183.7580868", 183.7580868},
        {2.0 / 3, "0.6666666667", 0.6666666667},
        {1.5e-7, "1.5e-07", 1.5e-7},
        {1e20, "1e+20", 1e20},
        {1e15 + 0.5, "1e+15", 1e15},
        {NAN, "null", -1},
        {INFINITY, "null", -1},
        {-INFINITY, "null", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue doc = json_object();
        json_set(&doc, "n", json_number(c.value));
        std::string text = json_write(doc);
        // The whole file is compared, including the newline after the closing brace.
        EXPECT_EQ(text, std::string("{\n  \"n\": ") + c.text + "\n}\n");
        JsonValue back;
        std::string error;
        ASSERT_TRUE(json_parse(text, &back, &error)) << error;
        // Exact equality is right here, because back is the double nearest to the written text.
        // For null the getter finds no number and returns its fallback, -1.
        EXPECT_EQ(json_get_number(&back, "n", -1), c.back) << text;
    }
}

TEST(BenchJson, EscapesAndOtherValues)
{
    JsonValue v;
    std::string error;
    ASSERT_TRUE(json_parse(" [\"\\u00e9\\ud83d\\ude97\\/\", true, false, null, -1.5e3, 0] ", &v, &error))
        << error;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(json_text(v[0], ""), "\xc3\xa9\xf0\x9f\x9a\x97/");
    EXPECT_TRUE(v[1].is_boolean() && v[1].get<bool>());
    EXPECT_TRUE(v[2].is_boolean() && !v[2].get<bool>());
    EXPECT_TRUE(v[3].is_null());
    EXPECT_EQ(v[4].get<double>(), -1500);
    EXPECT_EQ(v[5].get<double>(), 0);
    EXPECT_EQ(json_text(v[5], "not text"), "not text");
    // Every control character goes out escaped and comes back; text that is
    // not UTF-8 goes out replaced rather than ending the bench.
    std::string controls;
    // Covers 0x01 to 0x1f, the control characters that JSON forbids unescaped in a string, short
    // of the zero byte.
    for (int c = 1; c < 0x20; c++)
        controls.push_back(char(c));
    JsonValue doc = json_object();
    json_set(&doc, "controls", json_string(controls + "\"\\/"));
    // The literal is split because a hex escape takes as many hex digits as follow, and the b
    // would be read as one of them. The same holds for the expected text below, where the lone
    // 0xff has become U+FFFD, ef bf bd in UTF-8.
    json_set(&doc, "broken", json_string("a\xff" "b"));
    std::string text = json_write(doc);
    EXPECT_EQ(text.find('\x01'), std::string::npos) << text;
    JsonValue back;
    ASSERT_TRUE(json_parse(text, &back, &error)) << error;
    EXPECT_EQ(json_get_text(&back, "controls", ""), controls + "\"\\/");
    EXPECT_EQ(json_get_text(&back, "broken", ""), "a\xef\xbf\xbd" "b");
}

// Nested objects and arrays keep their members' order and their places.
TEST(BenchJson, NestedValuesKeepTheirOrder)
{
    JsonValue doc = json_object();
    // Not in alphabetical order, so a container that sorts its names would be caught.
    for (const char *name : {"zeta", "alpha", "mid"})
        json_set(&doc, name, json_object());
    // json_set and json_append return a pointer to the value as stored, which lets the tree be
    // built downwards in place. Such a pointer lasts only until its container grows: map and rec
    // are finished with before the second append to runs, which may move the elements they point
    // to.
    JsonValue *runs = json_set(&doc, "runs", json_array());
    JsonValue *rec = json_append(runs, json_object());
    JsonValue *map = json_set(rec, "map", json_object());
    json_set(map, "llvm", json_number(44248));
    json_set(map, "anonymous", json_number(6812.5));
    json_append(runs, json_array());
    json_set(json_get(&doc, "alpha"), "inner", json_string("x"));
    JsonValue back;
    std::string error;
    ASSERT_TRUE(json_parse(json_write(doc), &back, &error)) << error;
    std::vector<std::string> names;
    for (const auto &m : back.items())
        names.push_back(m.key());
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "mid", "runs"}));
    EXPECT_EQ(json_get_text(json_get(&back, "alpha"), "inner", ""), "x");
    const JsonValue *r = json_get(&back, "runs");
    ASSERT_TRUE(r && r->is_array() && r->size() == 2);
    const JsonValue *m = json_get(&(*r)[0], "map");
    ASSERT_TRUE(m);
    // "anonymous" sorts before "llvm", so finding "llvm" first shows that nested objects keep
    // their order too.
    EXPECT_EQ(m->begin().key(), "llvm");
    EXPECT_EQ(json_get_number(m, "llvm", 0), 44248);
    EXPECT_EQ(json_get_number(m, "anonymous", 0), 6812.5);
    EXPECT_TRUE((*r)[1].is_array() && (*r)[1].empty());
    // A name given twice in a file: the last value, in the first one's place.
    ASSERT_TRUE(json_parse("{\"a\": 1, \"b\": 2, \"a\": 3}", &back, &error)) << error;
    EXPECT_EQ(back.begin().key(), "a");
    EXPECT_EQ(json_get_number(&back, "a", 0), 3);
}

// A file the bench's earlier writer wrote (its own JSON code, before
// nlohmann-json): one value of each kind it wrote, read by today's reader.
TEST(BenchJson, TheEarlierWritersFile)
{
    JsonValue doc;
    std::string error;
    // Without this file the text is empty and the parse fails, so the test ends here and the
    // json_get results below are not followed through null.
    ASSERT_TRUE(json_parse(read_file(BENCH_TESTDATA "/old_writer.json"), &doc, &error)) << error;
    EXPECT_EQ(json_get_text(&doc, "text", ""),
              "Jaguar \"XKE\"\n\t\\ \x01 \x1f / \xc3\xa9 \xf0\x9f\x9a\x97");
    struct Case {
        const char *name;
        double value;
    };
    const Case numbers[] = {
        {"whole", 6833400123.0}, {"negative", -2},    {"zero", 0},      {"part", 0.1},
        {"thirds", 0.6666666667}, {"small", 1.5e-7}, {"large", 1e20},
    };
    for (const Case &c : numbers)
        EXPECT_EQ(json_get_number(&doc, c.name, -1), c.value) << c.name;
    EXPECT_TRUE(json_get(&doc, "not_finite")->is_null());
    // The number getter treats null like an absent value, which is how a figure that was not
    // finite comes back as "none".
    EXPECT_EQ(json_get_number(&doc, "not_finite", -1), -1);
    EXPECT_EQ(*json_get(&doc, "yes"), JsonValue(true));
    EXPECT_TRUE(json_get(&doc, "nothing")->is_null());
    EXPECT_TRUE(json_get(&doc, "empty_object")->is_object() && json_get(&doc, "empty_object")->empty());
    EXPECT_TRUE(json_get(&doc, "empty_list")->is_array() && json_get(&doc, "empty_list")->empty());
    const JsonValue *flat = json_get(&doc, "flat");
    ASSERT_TRUE(flat && flat->size() == 3);
    // The first element is the text "0", not the number; for a number json_text would have
    // returned its fallback.
    EXPECT_EQ(json_text((*flat)[0], ""), "0");
    EXPECT_EQ((*flat)[1].get<double>(), 3.25);
    EXPECT_EQ((*flat)[2], JsonValue(true));
    const JsonValue *nested = json_get(&doc, "nested");
    ASSERT_TRUE(nested && nested->size() == 2);
    EXPECT_EQ(json_get_number(json_get(&(*nested)[0], "deeper"), "rss_kb", 0), 70060);
    EXPECT_TRUE((*nested)[1].is_array());
    // Written again and read back, the tree is the same.
    JsonValue again;
    ASSERT_TRUE(json_parse(json_write(doc), &again, &error)) << error;
    EXPECT_EQ(again, doc);
    // A real run's file, which has no array of plain values (the earlier
    // writer kept those on one line), is written again byte for byte.
    std::string run = read_file(BENCH_TESTDATA "/old_run.json");
    // The same doc is used again; json_parse replaces the tree it held.
    ASSERT_TRUE(json_parse(run, &doc, &error)) << error;
    EXPECT_EQ(json_write(doc), run);
}

TEST(BenchJson, FaultsNameTheirLine)
{
    struct Case {
        const char *text;
        const char *at;     // where the reason starts
        const char *what;   // and a part of it
    };
    const Case cases[] = {
        {"", "line 1, column 1: ", "unexpected end of input"},
        {"{\n \"a\": 1,\n}", "line 3, column 1: ", "object key"},
        {"{\"a\" 1}", "line 1, column 6: ", "expected ':'"},
        {"{\"a\": 1 \"b\": 2}", "line 1, column 11: ", "expected '}'"},
        {"[1,\n\n2 3]", "line 3, column 3: ", "expected ']'"},
        {"[1,]", "line 1, column 4: ", "unexpected ']'"},
        {"\"open", "line 1, column 6: ", "missing closing quote"},
        {"\"a\nb\"", "line 2, column 0: ", "control character U+000A (LF) must be escaped"},
        {"[\"a\",\n\"b\tc\"]", "line 2, column 3: ", "control character U+0009 (HT) must be escaped"},
        {"\"\\x\"", "line 1, column 3: ", "forbidden character after backslash"},
        {"\"\\u12\"", "line 1, column 6: ", "'\\u' must be followed by 4 hex digits"},
        {"\"\\u12zz\"", "line 1, column 6: ", "'\\u' must be followed by 4 hex digits"},
        {"\"\\ud800\"", "line 1, column 8: ", "surrogate"},
        {"\"\\udc00\"", "line 1, column 7: ", "surrogate"},
        {"1.", "line 1, column 3: ", "invalid number"},
        {"1e+", "line 1, column 4: ", "invalid number"},
        {"01", "line 1, column 2: ", "expected end of input"},
        {"{} {}", "line 1, column 4: ", "expected end of input"},
        {"nul", "line 1, column 4: ", "invalid literal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v;
        std::string error;
        EXPECT_FALSE(json_parse(c.text, &v, &error));
        EXPECT_EQ(error.rfind(c.at, 0), 0u) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
        // The program prints a fault as one line on standard error, so a control character in the
        // input must show by name and not as itself.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
    // Nesting is bounded, so that a hostile file cannot make the walks of
    // the tree deep.
    JsonValue v;
    std::string error;
    EXPECT_FALSE(json_parse(std::string(100000, '[') + std::string(100000, ']'), &v, &error));
    EXPECT_EQ(error, "nested more than 64 deep");
    // The limit is inclusive: 64 levels are read and 65 are refused, with the brackets properly
    // closed in both so that depth is the sole difference.
    EXPECT_TRUE(json_parse(std::string(64, '[') + std::string(64, ']'), &v, &error)) << error;
    EXPECT_FALSE(json_parse(std::string(65, '[') + std::string(65, ']'), &v, &error));
}

// ---- targets --------------------------------------------------------------------------

TEST(BenchTargets, TheShippedGoals)
{
    std::vector<BenchTarget> targets = shipped_targets();
    struct Case {
        const char *figure;
        bool at_most;
        const char *limit, *unit;
        double quiet;
    };
    // The limits are compared as text because the report prints them as they stand in the file:
    // "3.0" must not become "3". A quiet of -1 stands for the "-" of a goal set without a baseline
    // figure.
    const Case cases[] = {
        {"jag-ratio", true, "3.0", "x", -1}, {"jag-fps", false, "24", "", 19.0},
        {"first", true, "150", "ms", 180},   {"hidden-share", true, "1", "%", -1},
        {"churn-growth", true, "2", "MB", -1}, {"slow-share", true, "40", "%", -1},
        {"pause-share", true, "1", "%", -1}, {"off-share", true, "1", "%", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.figure);
        const BenchTarget *t = bench_target(targets, c.figure);
        // Ends the test if the goal is gone, since t is followed in the lines below.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->at_most, c.at_most);
        EXPECT_EQ(t->limit, c.limit);
        EXPECT_EQ(t->unit, c.unit);
        EXPECT_EQ(t->quiet, c.quiet);
        EXPECT_FALSE(t->text.empty());
    }
    // Every figure a goal can name has its goal.
    for (int i = 0; bench_goal_figures[i]; i++)
        EXPECT_NE(bench_target(targets, bench_goal_figures[i]), nullptr) << bench_goal_figures[i];
}

TEST(BenchTargets, FaultsNameFileAndLine)
{
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"# a comment\n\njag-fps >= 24\n", "t.txt:3: a goal needs six fields: figure op limit unit quiet text"},
        {"jag-fps => 24 - - frames\n", "t.txt:1: \"=>\" is not <= or >="},
        {"jag-fps >= many - - frames\n", "t.txt:1: the limit \"many\" is not a number"},
        {"jag-fps >= 24x - - frames\n", "t.txt:1: the limit \"24x\" is not a number"},
        {"jag-fps >= 24 - 0 frames\n", "t.txt:1: the quiet figure \"0\" is not a number above 0 or -"},
        {"jag-speed >= 24 - - frames\n", "t.txt:1: no figure is called \"jag-speed\""},
        {"jag-fps >= 24 - - a\njag-fps >= 25 - - b\n", "t.txt:2: a second goal for jag-fps"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<BenchTarget> t;
        std::string error;
        EXPECT_FALSE(bench_targets_parse(c.text, "t.txt", &t, &error));
        EXPECT_EQ(error, c.error);
    }
    std::vector<BenchTarget> t;
    std::string error;
    EXPECT_FALSE(bench_targets_read("/nonexistent/targets.txt", &t, &error));
    EXPECT_EQ(error, "cannot read the targets /nonexistent/targets.txt");
}

// ---- the report -----------------------------------------------------------------------

TEST(BenchReport, RunFiguresGiveTheTablesAndGoals)
{
    // Compares the whole report with run.txt first, then picks out lines by themselves. If run.txt
    // were printed afresh from a wrong report, the first check would pass and the lines below
    // would still fail.
    std::string out = report_of(read_file(BENCH_TESTDATA "/run.json"), shipped_targets());
    EXPECT_EQ(out, read_file(BENCH_TESTDATA "/run.txt"));
    // The lines that decide, as worked out by hand from the rounds' figures.
    const char *const lines[] = {
        "clear+swap loop                threads 0      245.0      3.60    1.00         -      2.80         -     68.8        -",
        "  same, one triangle drawn     threads 0          -         -       -         -         -         -     87.9     19.0",
        "Jaguar XKE -delay 0            baseline        80.0     12.00    3.33         -      0.55         -     98.6     29.8",
        "Jaguar XKE -titles -fps        this build      23.5         -       -     36.0%         -     150.0     98.6     29.8",
        "Wayland (weston)                  40.0      3.40      1.31",
        "               this build      25.0      8.00       0.57      0.06",
        "KWin           baseline        24.5     10.70      26.00          ",
        "sway's CPU per frame vs the baseline's             <= 0.1x        1.00x MISS      0.06x PASS",
        "KWin's CPU per frame vs the baseline's             <= 0.5x        1.00x MISS      0.67x MISS",
        "program CPU per frame there vs the baseline's      <= 1.0x        1.00x PASS      0.80x PASS",
        "Jaguar XKE frames/s on sway vs the X11 window      >= 1.0x        1.26x PASS      1.04x PASS",
        "Jaguar XKE -delay 0, CPU per frame vs loop         <= 3.0x        3.33x MISS      2.50x PASS",
        "Jaguar XKE default delay, frames/s                 >= 24           19.0 MISS       24.0 PASS",
        "X server CPU per frame vs baseline (worse car)     <= 0.25x       1.00x MISS      0.25x PASS",
        "stretch: Jaguar XKE CPU share at >= 24 frames/s    <= 25%            -% ?         35.0% MISS",
        "first frame with -titles -fps (slower car)         <= 150ms     180.0ms MISS    150.0ms PASS",
        "resident memory above the loop (larger)            <= 15MB       28.8MB MISS     30.8MB MISS",
        "BMW M3 default delay, CPU share                    <= 20.0%       20.5% MISS",
        "Jaguar XKE 1920x1080, CPU share                    <= 50.0%       52.0% MISS",
        "   total                                                     20.5      25.6      30.8      32.5",
        "  unmapped                                        0.30%   PASS (<= 1%)",
        "  after 200 monitor changes                       109.9   +2.5 MB MISS (<= 2 MB)",
    };
    // The lines can be checked by hand. The loop takes 3.60 ms a frame, so 12.00 ms is 3.33 times
    // it (over 3.0, MISS) and 9.00 ms is 2.50 times (PASS). Memory above the loop is 98.6 - 68.8 =
    // 29.8 MB. Limits are inclusive: 24.0 frames a second meets >= 24 and 150.0 ms meets <= 150ms.
    for (const char *line : lines)
        EXPECT_TRUE(has_line(out, line)) << line;
}

TEST(BenchReport, GoalsFollowTheTargetsFile)
{
    std::vector<BenchTarget> targets;
    std::string error;
    // Two goals instead of the shipped set, to show that limits, wording and verdicts come from
    // the targets and not from the report's code. The quiet figure 19.0 equals the baseline's
    // figure in run.json, so scaling the limit leaves it as it was: 19.0 x 18.9 / 19.0 = 18.9.
    ASSERT_TRUE(bench_targets_parse("jag-fps >= 18.9 - 19.0 Jaguar quick enough\n"
                                    "hidden-share <= 0.25 % - hidden\n",
                                    "t", &targets, &error))
        << error;
    std::string out = report_of(read_file(BENCH_TESTDATA "/run.json"), targets);
    EXPECT_TRUE(has_line(out, "Jaguar quick enough                                >= 18.9         19.0 PASS       24.0 PASS"))
        << out;
    EXPECT_TRUE(has_line(out, "Jaguar quick enough                                >= 18.9         24.0 PASS"))
        << "scaled by 18.9 / 19.0 of the baseline's 19.0";
    // The measured 0.30% passes the shipped 1% and misses this 0.25%, so the verdict follows the
    // file.
    EXPECT_TRUE(has_line(out, "  unmapped                                        0.30%   MISS (<= 0.25%)"));
    EXPECT_TRUE(has_line(out, "  after 200 monitor changes                       109.9   +2.5 MB ?"))
        << "no goal for it";
    // In the goals table a figure without a goal loses its line, unlike the monitors' table, where
    // the figure stays and "?" takes the verdict's place.
    EXPECT_EQ(out.find("CPU per frame vs loop         <="), std::string::npos) << "no goal for it";
}

TEST(BenchReport, WithoutABaselineOrWayland)
{
    std::string json = read_file(BENCH_TESTDATA "/run.json");
    JsonValue doc;
    std::string error, out;
    ASSERT_TRUE(json_parse(json, &doc, &error));
    // The same figures with the baseline's, the windows' and the hosts' runs
    // left out, and weston and sway missing.
    json_get(&doc, "builds")->erase("baseline");
    // The runs to keep are gathered in a new array, since taking elements out during the walk
    // would upset it. The assignment after the loop goes through this pointer and so changes doc
    // itself. Rows are dropped if their build is the baseline, if "-window" occurs in their name,
    // or if the name starts with "host-".
    JsonValue *runs = json_get(&doc, "runs");
    JsonValue kept = json_array();
    for (const JsonValue &r : *runs)
        if (json_get_text(&r, "build", "") != "baseline" &&
            json_get_text(&r, "row", "").find("-window") == std::string::npos &&
            json_get_text(&r, "row", "").rfind("host-", 0) == std::string::npos)
            json_append(&kept, r);
    *runs = kept;
    // A note is the reason why runs are absent. This one is printed in two places, under the
    // Wayland heading and as weston's line in the table of hosts, as the checks below show.
    json_set(json_get(&doc, "notes"), "wayland",
             json_string("weston is not installed"));
    json_set(json_get(&doc, "notes"), "wayland-sway", json_string("sway is not installed"));
    ASSERT_TRUE(bench_report(doc, shipped_targets(), &out, &error)) << error;
    EXPECT_TRUE(has_line(out, "   no Wayland run: weston is not installed")) << out;
    // Without a baseline there is no ratio: the value is "-", the verdict "?", and the column for
    // the other build stays as blanks.
    EXPECT_TRUE(has_line(out, "X server CPU per frame vs baseline (worse car)     <= 0.25x          -x ?   "));
    // This build's own figures do not depend on the baseline: 9.00 / 3.60 is still 2.50 times the
    // loop.
    EXPECT_TRUE(has_line(out, "Jaguar XKE -delay 0            this build     110.0      9.00    2.50         -      0.25         -     97.7     28.8"));
    // The two blanks matter. They match the padded build column, whereas the goal lines still say
    // "vs baseline (worse car)" with one blank and are meant to stay.
    EXPECT_EQ(out.find("baseline  "), std::string::npos);
    EXPECT_EQ(out.find("fractions of the baseline"), std::string::npos);
    EXPECT_EQ(out.find("Wayland (weston)"), std::string::npos);
    EXPECT_TRUE(has_line(out, "sway           sway is not installed")) << out;
    EXPECT_TRUE(has_line(out, "weston         weston is not installed")) << out;
    EXPECT_TRUE(has_line(out, "sway's CPU per frame vs the baseline's             <= 0.1x           -x ?   "));
}

TEST(BenchReport, TheOtherCommands)
{
    // One document for a command other than run, with lines its report must contain. The lines
    // need not be the whole report, so a heading may change without breaking a case that does not
    // name it.
    struct Case {
        const char *what;
        std::string json;
        // For work: 303,600,000 instructions over 60 frames print as 5.06 million a frame. The
        // first car goes from 113.89 to 100.00, which is -12.2% of the baseline. The second lists
        // this build's run before the baseline's, so a run's column must come from its build and
        // not from its place in the array.
        std::vector<std::string> lines;
    };
    // What the cases have in common. It leaves the object open, and each case adds its command and
    // runs and closes it. The raw strings carry the delimiter j because some of the JSON contains
    // a closing parenthesis followed by a quote, which would end a plain raw string early.
    const std::string head = R"j({"engine_bench": 1, "started": "x", "cpus": 15, "load": "1 1 1", "rounds": 1,
                                 "builds": {"this": "/new", "baseline": "/old"}, )j";
    // In startup the second number of a pair is the step from the line above: the median end of
    // glEndList is 70 and the constructor's is 6, so 64. In allocs, 6 traced allocations over 3
    // frames are 2.0 a frame. In soak, minute_frames is a running total, so minute 2 shows 3010 -
    // 1500 = 1510, and growth is taken from minute 5: 102400 - 101300 = 1100 kB, or 1.1 MB. A soak
    // too short for that counts from minute 1 and gets no verdict.
    const Case cases[] = {
        {"work", head + R"j("command": "work", "runs": [
            {"row": "work-loop", "build": "loop", "instructions": 303600000, "frames": 60},
            {"row": "work-jag", "build": "baseline", "instructions": 6833400000, "frames": 60},
            {"row": "work-jag", "build": "this", "instructions": 6000000000, "frames": 60},
            {"row": "work-bmw", "build": "this", "instructions": 2250600000, "frames": 60},
            {"row": "work-bmw", "build": "baseline", "instructions": 2200000000, "frames": 60}]})j",
         {"== instructions per frame under callgrind, frames 21..80, LP_NUM_THREADS=0, 1280x720 -no-move -no-spin, default delay",
          "clear+swap loop                                   5.06",
          "Jaguar XKE                       113.89         100.00    -12.2%",
          "BMW M3                            36.67          37.51     +2.3%"}},
        {"work without the baseline's run", head + R"j("command": "work", "runs": [
            {"row": "work-bmw", "build": "this", "instructions": 2250600000, "frames": 60}]})j",
         {"BMW M3                                -          37.51         -"}},
        {"threads", head + R"j("command": "threads", "threads": ["2", "unset"], "loop_threads": "0", "runs": [
            {"row": "floor-fast", "build": "loop", "fps": 250, "cpu_ms": 4, "rss_kb": 71680},
            {"row": "jag-fast", "build": "this", "threads": "2", "fps": 120, "cpu_ms": 9},
            {"row": "jag-slow", "build": "this", "threads": "2", "fps": 25, "cpu_ms": 10, "share": 25.04,
             "rss_kb": 102400, "first_ms": 80},
            {"row": "jag-fast", "build": "this", "threads": "unset", "fps": 100, "cpu_ms": 10}]})j",
         {"   ('unset' leaves the choice to the program; 15 is the rasteriser's own default, one per CPU)",
          "2               Jaguar XKE  |     120.0      9.00    2.25 |      25.0     10.00     25.0%    100.0      80.0",
          "2               BMW M3      |         -         -       - |         -         -         -        -         -",
          "unset           Jaguar XKE  |     100.0     10.00    2.50 |         -         -         -        -         -",
          "clear+swap loop: 250.0 frames/s, 4.00 ms CPU per frame, rss 70.0 MB",
          "   the loop: LP_NUM_THREADS=0, the rasteriser threads the program chooses for itself."}},
        {"startup", head + R"j("command": "startup", "runs": [
            {"row": "startup-jag", "build": "this", "steps": [{"call": "constructor", "first_end": 5, "first_cpu": 4},
              {"call": "glEndList", "first_end": 40, "first_cpu": 30, "last_end": 60, "last_cpu": 45}]},
            {"row": "startup-jag", "build": "this", "steps": [{"call": "constructor", "first_end": 7, "first_cpu": 4},
              {"call": "glEndList", "first_end": 40, "first_cpu": 30, "last_end": 70, "last_cpu": 50}]},
            {"row": "startup-jag", "build": "this", "steps": [{"call": "constructor", "first_end": 6, "first_cpu": 5},
              {"call": "glEndList", "first_end": 40, "first_cpu": 30, "last_end": 80, "last_cpu": 55}]}]})j",
         {"== start-up of this build, Jaguar XKE -no-move -no-spin -titles -fps, medians of 3 launches",
          "libraries loaded, preloads run (constructor)               6.0      6.0        4.0      4.0",
          "display lists compiled (glEndList)                        70.0     64.0       50.0     46.0",
          "   ends: median time from exec; cpu: the main thread's own CPU time by then."}},
        {"allocs", head + R"j("command": "allocs", "runs": [
            {"row": "allocs-bmw", "build": "this", "fps": 290, "cpu_ms": 3.2, "first_ms": 60, "rss_1k": 99896,
             "rss_10k": 99900, "rss_last": 99904, "allocs": 2.5, "frames": 10000, "trace_from": 2000,
             "trace_frames": 3, "unattributed": 3,
             "trace": [{"count": 6, "where": "engine_frame_render at engine/draw.cpp:266", "via": "swrast_dri.so(+0x1)"}]},
            {"row": "allocs-floor", "build": "loop", "fps": 250, "cpu_ms": 4, "first_ms": 50, "allocs": 0,
             "frames": 4000}]})j",
         {"bare EGL clear+swap                  250.0      4.00     1.00      50.0          -          -      0.00   (4000 frames)",
          "BMW M3                               290.0      3.20     0.80      60.0      99896      99900      2.50   (10000 frames, rss 99904 kB at the end)",
          "== allocations per frame in allocs-bmw (frames 2000 to 2002), by the",
          "     2.0  engine_frame_render at engine/draw.cpp:266 <- swrast_dri.so(+0x1)",
          "     1.0  (in threads of the GL driver, no frame of the program on the stack)",
          "   the loop: LP_NUM_THREADS unset, so one rasteriser thread per CPU (15), not the program's count."}},
        {"soak", head + R"j("command": "soak", "minutes": 6, "runs": [
            {"row": "soak-x11", "build": "this", "round": 1,
             "minute_rss_kb": [100000, 100500, 101000, 101200, 101300, 102400],
             "minute_frames": [1500, 3010, 4510, 6000, 7500, 9000]},
            {"row": "soak-sway", "build": "this", "round": 1,
             "minute_rss_kb": [90000, 90100, 90100], "minute_frames": [1490, 2990, 4490]}]})j",
         {"== soak: 6 minute(s) side by side, default delay; resident memory (VmRSS) at the end",
          "minute  | X11 -root, two monitors  | sway -layer background  ",
          "      1 |       97.7          1500 |       87.9          1490",
          "      2 |       98.1          1510 |       88.0          1500",
          "      4 |       98.8          1490 | ended by itself         ",
          "      6 |      100.0          1500 |                         ",
          "X11 -root, two monitors, growth after minute 5      100.0   +1.1 MB PASS (<= 2 MB)",
          "sway -layer background, growth after minute 5          -   MISS (ended by itself after minute 3)"}},
        {"a short soak", head + R"j("command": "soak", "minutes": 3, "runs": [
            {"row": "soak-x11", "build": "this", "round": 1,
             "minute_rss_kb": [100000, 103000, 104000], "minute_frames": [1500, 3000, 4500]}]})j",
         {"minute  | X11 -root, two monitors ",
          "      3 |      101.6          1500",
          "X11 -root, two monitors, growth after minute 1      101.6   +3.9 MB ? (the goal counts from minute 5: a longer run)"}},
        {"monitors alone", head + R"j("command": "monitors", "servers": {"monitors": {"display": ":3",
            "screen": "2560x720", "load": "2 2 2"}}, "runs": [
            {"row": "monitors-two", "build": "this", "fps": 150, "cpu_ms": 6.2},
            {"row": "monitors-hidden", "build": "this", "shown_share": 11},
            {"row": "monitors-churn", "build": "this", "changes": 200, "rss_after_10": 110000,
             "rss_after_all": 109960}]})j",
         {"== monitors and hidden windows: private Xvfb 2560x720 :3, 1 round(s), load 2 2 2",
          "-root -span, one 2560x720 picture, -delay 0           -          -",
          "  unmapped                                           -%   ?",
          "  after 200 monitor changes                       107.4   -0.0 MB PASS (<= 2 MB)"}},
        {"the resting states", head + R"j("command": "monitors", "servers": {"monitors": {"display": ":3",
            "screen": "2560x720", "load": "2 2 2"}}, "runs": [
            {"row": "rest-battery-slow", "build": "this", "shown_share": 12, "rest_share": 4.1},
            {"row": "rest-battery-slow", "build": "this", "shown_share": 12.2, "rest_share": 5.2},
            {"row": "rest-battery-slow", "build": "this", "shown_share": 11.9, "rest_share": 4.3},
            {"row": "rest-battery-pause", "build": "this", "shown_share": 12, "rest_share": 1.2},
            {"row": "rest-display-off", "build": "this", "shown_share": 12.1, "rest_share": 0.25}]})j",
         {"== resting: BMW M3 1280x720, default delay, -no-move -no-spin, on the Xvfb 2560x720 :3, 1 round(s)",
          "on battery, -on-battery slow                     12.00%      4.30%   35.8% of drawn PASS (<= 40%)",
          "on battery, -on-battery pause                    12.00%      1.20%   MISS (<= 1%)",
          "display off (the X server's screen saver)        12.10%      0.25%   PASS (<= 1%)"}},
        {"the resting states without a bus", head + R"j("command": "monitors", "notes": {"battery":
            "python-dbusmock's UPower did not start (Debian package python3-dbusmock)"}, "runs": [
            {"row": "rest-display-off", "build": "this", "shown_share": 12.1, "rest_share": 0.25}]})j",
         {"   no battery run: python-dbusmock's UPower did not start (Debian package python3-dbusmock)",
          "on battery, -on-battery slow                         -%         -%   - of drawn ?",
          "display off (the X server's screen saver)        12.10%      0.25%   PASS (<= 1%)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = report_of(c.json, shipped_targets());
        // In the resting case the share of drawn is the ratio of the two medians, 4.30 / 12.00 =
        // 35.8%; the median of the three launches' own ratios would be 36.1%. Growth may be
        // negative: 109960 - 110000 kB prints as -0.0 MB and passes.
        for (const std::string &line : c.lines)
            EXPECT_TRUE(has_line(out, line)) << line << "\nin\n" << out;
        // Each command prints its own tables, no other's.
        EXPECT_EQ(out.find("== on a private Xvfb"), std::string::npos);
        // The goals table's heading, again told by its two blanks: the short soak's line has "the
        // goal counts from minute 5", which must not match.
        EXPECT_EQ(out.find("goal  "), std::string::npos);
    }
}

TEST(BenchReport, NotABenchsFigures)
{
    // Not an object, no members, another format number, and runs that are an object instead of an
    // array. They all parse as JSON, so the refusal has to come from bench_report, and it is the
    // same message for the four.
    const char *const docs[] = {"[]", "{}", "{\"engine_bench\": 2, \"runs\": []}",
                                "{\"engine_bench\": 1, \"runs\": {}}"};
    for (const char *d : docs) {
        JsonValue doc;
        std::string error, out;
        ASSERT_TRUE(json_parse(d, &doc, &error));
        EXPECT_FALSE(bench_report(doc, shipped_targets(), &out, &error)) << d;
        EXPECT_EQ(error, "not the figures of engine_bench (no \"engine_bench\": 1 and \"runs\")");
    }
}

// ---- the program ----------------------------------------------------------------------

// Each file with the report printed of it: run.json worked out by hand;
// old_run.json and old_threads.json written by real runs of the earlier
// writer, their reports printed by that build.
TEST(BenchProgram, ReportPrintsTheFile)
{
    // run.txt is also what the library test above expects, so for that file the program with its
    // default targets must print exactly what bench_report returns. Standard error must stay empty
    // on success.
    for (const char *name : {"run", "old_run", "old_threads"}) {
        SCOPED_TRACE(name);
        std::string base = std::string(BENCH_TESTDATA "/") + name;
        RunResult r = run_program({ENGINE_BENCH_BINARY, "report", base + ".json"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, read_file(base + ".txt"));
        EXPECT_EQ(r.err, "");
    }
}

TEST(BenchProgram, BadUseGetsOneLine)
{
    std::string dir = ::testing::TempDir();
    std::string broken = dir + "/bench_broken.json", targets = dir + "/bench_targets.txt";
    std::ofstream(broken) << "{\n  \"engine_bench\": 1,\n  \"runs\": [1 2]\n}\n";
    std::ofstream(targets) << "jag-fps >= fast - - frames\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Bad use is reported before anything is measured. The numbers lie just outside their range (0
    // and 1441 minutes for 1 to 1440) or have something after them ("6x"). "/" may carry the
    // execute permission and is still refused, being a directory. The jag-* pattern is well
    // formed, but none of the command's own rows match it, and running nothing in silence would
    // look like success.
    const Case cases[] = {
        {{"fly"}, "engine_bench: no command \"fly\"; engine_bench help lists them\n"},
        {{"run", "--fast"}, "engine_bench: unknown option \"--fast\"; engine_bench help lists them\n"},
        {{"run", "--rounds"}, "engine_bench: --rounds needs a value\n"},
        {{"run", "--rounds", "0"}, "engine_bench: --rounds takes a number from 1 to 100, not \"0\"\n"},
        {{"work", "--frames", "6x"}, "engine_bench: --frames takes a number from 1 to 100000, not \"6x\"\n"},
        {{"threads", "--settings", "1,many"}, "engine_bench: --settings takes thread counts and \"unset\", not \"many\"\n"},
        {{"run", "--baseline", "/nonexistent/engine"}, "engine_bench: --baseline /nonexistent/engine is not an executable\n"},
        {{"run", "--engine", "/"}, "engine_bench: this build / is not an executable\n"},
        {{"work", "--only", "jag-*"}, "engine_bench: --only names no row of work; engine_bench list shows them\n"},
        {{"soak", "0"}, "engine_bench: soak takes minutes from 1 to 1440, not \"0\"\n"},
        {{"soak", "1441"}, "engine_bench: soak takes minutes from 1 to 1440, not \"1441\"\n"},
        {{"soak", "6x"}, "engine_bench: soak takes minutes from 1 to 1440, not \"6x\"\n"},
        {{"soak", "5", "--only", "jag-*"}, "engine_bench: --only names no row of soak; engine_bench list shows them\n"},
        {{"report"}, "engine_bench: report needs a FILE.json\n"},
        {{"report", "/nonexistent.json"}, "engine_bench: cannot read /nonexistent.json\n"},
        {{"report", broken}, "engine_bench: " + broken + ": not JSON, line 3, column 14: syntax error while parsing array - unexpected number literal; expected ']'\n"},
        {{"report", BENCH_TESTDATA "/run.json", "--targets", targets},
         "engine_bench: " + targets + ":1: the limit \"fast\" is not a number\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {ENGINE_BENCH_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // A case may have a single argument, so the second is looked at only if there is one.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        RunResult r = run_program(argv);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, c.err);
        // Nothing goes to standard output on a failure, so output sent to a file does not end up
        // with a message in it.
        EXPECT_EQ(r.out, "");
    }
    // Without a command the usage is an error, on standard error with status 1; asked for with
    // help it is the result, on standard output with status 0.
    RunResult none = run_program({ENGINE_BENCH_BINARY});
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_NE(none.err.find("usage: engine_bench COMMAND [options]"), std::string::npos);
    RunResult help = run_program({ENGINE_BENCH_BINARY, "help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("figures a goal can name: jag-ratio"), std::string::npos);
    RunResult list = run_program({ENGINE_BENCH_BINARY, "list"});
    EXPECT_EQ(list.exit_status, 0);
    // The newline before and the blank after make the match a whole name at the start of a line.
    // Without the blank, jag-slow would be found in the line of jag-slow-large and its own could
    // be missing unnoticed.
    for (int i = 0; i < bench_scenario_count; i++)
        EXPECT_NE(list.out.find(std::string("\n") + bench_scenarios[i].name + " "), std::string::npos);
}
