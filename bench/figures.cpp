// What the preloaded counters and the tools write, read into numbers: the
// frame counter's log (tests/support/bench/frame_counter.c), memory maps, the start-up
// probe's log (tests/support/bench/startup_probe.c), callgrind's summary. Plain text in,
// plain values out, so that the tests reach every figure without a run.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "bench/bench.h"

// The words of a line.
static std::vector<std::string> words(const std::string &line)
{
    // Splits on any run of whitespace, so a blank line gives an empty list and callers check the
    // size before indexing.
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Reads the leading number and ignores what follows it; text with no number at the front gives 0
// rather than an error.
static double number(const std::string &s)
{
    return strtod(s.c_str(), nullptr);
}

// The counter's "F <frames> <ns> <cpu us> <rss kB> <allocations>" lines.
struct CounterLine {
    double frames, ns, cpu_us, rss_kb, allocs;
};

// Leaves *out untouched when it returns false, so callers must skip the line. Words past the sixth
// are ignored.
static bool counter_line(const std::vector<std::string> &w, CounterLine *out)
{
    if (w.size() < 6 || w[0] != "F")
        return false;
    *out = {number(w[1]), number(w[2]), number(w[3]), number(w[4]), number(w[5])};
    return true;
}

// Keeps the last FIRST line's nanoseconds as milliseconds in *first. Any other line leaves the
// value as it was, so it can be called on every line of the log.
static double first_frame_ms(const std::vector<std::string> &w, double *first)
{
    if (w.size() >= 2 && w[0] == "FIRST")
        *first = number(w[1]) / 1e6;
    return *first;
}

// The counters are running totals, so each rate is the difference between the last line and a
// baseline line taken once the warm-up is over. server_ticks are hz to the second and cover the
// stretch from..to in seconds, which need not match the log's own stretch.
BenchRates bench_rates(const std::string &log, double warmup_seconds, double server_ticks,
                       double from, double to, double hz)
{
    BenchRates r;
    std::istringstream in(log);
    std::string line;
    bool started = false, counting = false;
    double start_ns = 0;
    CounterLine first{}, last{};
    double first_ms = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words(line);
        first_frame_ms(w, &first_ms);
        CounterLine c;
        if (!counter_line(w, &c))
            continue;
        if (!started) {
            start_ns = c.ns;
            started = true;
        }
        // The warm-up runs from the first counter line, not from time zero: with 2 seconds and a
        // first line at 5e9 ns, the baseline is the first line at 7e9 ns or later.
        if (!counting) {
            if (c.ns - start_ns < warmup_seconds * 1e9)
                continue;
            first = c;
            counting = true;
        }
        last = c;
    }
    // -1 marks a log with no first-frame time.
    r.first_ms = first_ms > 0 ? first_ms : -1;
    r.frames = last.frames;
    double n = last.frames - first.frames;
    double dt = (last.ns - first.ns) / 1e9;
    // The baseline line is also the first value of last, so two counted lines are needed before n
    // and dt rise above zero. Returning here keeps the divisions below from dividing by zero; the
    // rates then keep their initial values.
    if (!counting || n <= 0 || dt <= 0)
        return r;
    r.fps = n / dt;
    r.cpu_ms = (last.cpu_us - first.cpu_us) / 1000 / n;
    // Microseconds over 1e4 over seconds is a percentage of one core: 500000 us in 1 s gives 50.
    // Several busy threads can take it past 100.
    r.share = (last.cpu_us - first.cpu_us) / 1e4 / dt;
    r.allocs = (last.allocs - first.allocs) / n;
    // The server over its own stretch, at the frame rate counted here.
    if (to > from && hz > 0)
        r.server_ms = server_ticks * 1000 / hz / (r.fps * (to - from));
    return r;
}

const char *const bench_map_names[BENCH_MAP_PARTS] = {
    "LLVM (the shader compiler), code and data",
    "Mesa driver, code and data",
    "other libraries",
    "heap (malloc arena of the main thread)",
    "other anonymous: large allocations, stacks, arenas",
    "other files and mappings",
};
// Same order as bench_map_names, and the indices assigned to where in bench_map_breakdown depend
// on that order.
const char *const bench_map_keys[BENCH_MAP_PARTS] = {"llvm", "driver", "libraries",
                                                     "heap", "anonymous", "other"};

// Lower case only, and empty is refused, so a word with a dash at either end is not taken for an
// address range.
static bool is_hex(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Each mapping's header line picks a part, and the Rss line beneath it is added to that part;
// where carries the choice from one line to the next.
void bench_map_breakdown(const std::string &smaps, double kb[BENCH_MAP_PARTS])
{
    std::fill(kb, kb + BENCH_MAP_PARTS, 0.0);
    std::istringstream in(smaps);
    std::string line;
    int where = BENCH_MAP_PARTS - 1;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        size_t dash = w[0].find('-');
        if (dash != std::string::npos && is_hex(w[0].substr(0, dash)) &&
            is_hex(w[0].substr(dash + 1))) {
            // A mapping's first line: range, permissions, offset, device, inode, path.
            std::string path = w.size() > 5 ? w[5] : "";
            // The order matters: the LLVM and driver libraries also have .so in their paths, so
            // the general test must come after both or it would claim them.
            if (path.find("libLLVM") != std::string::npos)
                where = 0;
            else if (path.find("_dri.so") != std::string::npos)
                where = 1;
            else if (path.find(".so") != std::string::npos)
                where = 2;
            else if (path == "[heap]")
                where = 3;
            else if (path.empty() || path.rfind("[stack", 0) == 0 || path.rfind("[anon", 0) == 0)
                where = 4;
            else
                where = 5;
            continue;
        }
        if (w[0] == "Rss:" && w.size() >= 2)
            kb[where] += number(w[1]);
    }
}

// Unlike bench_rates, the baseline is set by frame count, not time: the first line at 500 frames
// or more.
BenchAllocFigures bench_alloc_figures(const std::string &log)
{
    BenchAllocFigures f;
    std::istringstream in(log);
    std::string line;
    bool counting = false;
    CounterLine first{}, last{};
    double first_ms = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words(line);
        first_frame_ms(w, &first_ms);
        CounterLine c;
        if (!counter_line(w, &c))
            continue;
        if (!counting && c.frames >= 500) {
            first = c;
            counting = true;
        }
        // The memory marks need a line at exactly 1000 or 10000 frames; a log that steps over them
        // leaves those fields as they started.
        if (c.frames == 1000)
            f.rss_1k = c.rss_kb;
        if (c.frames == 10000)
            f.rss_10k = c.rss_kb;
        last = c;
        f.rss_last = c.rss_kb;
    }
    f.first_ms = first_ms;
    f.frames = last.frames;
    double n = last.frames - first.frames;
    if (counting && n > 0) {
        f.fps = n / ((last.ns - first.ns) / 1e9);
        f.cpu_ms = (last.cpu_us - first.cpu_us) / 1000 / n;
        f.allocs = (last.allocs - first.allocs) / n;
    }
    return f;
}

std::vector<BenchStack> bench_trace_stacks(const std::string &log, const std::string &base,
                                           long *unattributed)
{
    // backtrace_symbols_fd writes "/path/file(+0x1234)[0x...]" for a frame
    // of an executable and "/path/lib.so(name+0x12)[0x...]" in a library.
    std::vector<BenchStack> stacks;
    std::istringstream in(log);
    std::string line, previous;
    std::string ours = "/" + base + "(+";
    long count = 0;
    bool found = false, in_trace = false;
    *unattributed = 0;
    // Must run before count and found are reset for the next stack, since it judges the one just
    // ended. Its count goes to *unattributed when no frame of our own binary turned up.
    auto close_stack = [&]() {
        if (count && !found)
            *unattributed += count;
        count = 0;
    };
    while (std::getline(in, line)) {
        if (line.rfind("TRACE ", 0) == 0) {
            in_trace = true;
            continue;
        }
        if (!in_trace)
            continue;
        if (line.rfind("ENDTRACE", 0) == 0) {
            close_stack();
            break;
        }
        if (line.rfind("STACK ", 0) == 0) {
            close_stack();
            count = strtol(line.c_str() + 6, nullptr, 10);
            found = false;
            previous.clear();
            continue;
        }
        // Only the first frame in our binary is recorded for a stack; later ones are its callers.
        // A count of zero skips the stack's frames altogether.
        if (!count || found)
            continue;
        size_t at = line.find(ours);
        if (at != std::string::npos) {
            size_t from = at + ours.size();
            size_t end = line.find(')', from);
            std::string offset = line.substr(from, end == std::string::npos ? end : end - from);
            stacks.push_back({count, offset, previous.empty() ? "(direct)" : previous});
            found = true;
        } else {
            // Remembers the library frame just before ours, without directory or address:
            // "/usr/lib/libx.so(alloc+0x12)[0x7f00]" becomes "libx.so(alloc+0x12)". If ours comes
            // first, "(direct)" is stored instead.
            std::string name = line.substr(line.rfind('/') == std::string::npos ? 0 : line.rfind('/') + 1);
            previous = name.substr(0, name.find('['));
        }
    }
    return stacks;
}

std::vector<BenchStep> bench_startup_steps(const std::string &log)
{
    std::vector<BenchStep> steps;
    // Maps a step's name to its position in steps; a position stays valid when the vector grows,
    // where a pointer would not.
    std::map<std::string, size_t> index;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words(line);
        if (w.size() < 5 || w[0] != "S")
            continue;
        // The end is the sum of the third and fourth words: 120 and 30 give 150.
        double end = number(w[2]) + number(w[3]), cpu = number(w[4]);
        auto it = index.find(w[1]);
        if (it == index.end()) {
            index[w[1]] = steps.size();
            // A name's first line fills both the first and the last figures; repeats overwrite
            // only the last, so steps stay in order of first appearance.
            steps.push_back({w[1], end, cpu, end, cpu});
        } else {
            steps[it->second].last_end = end;
            steps[it->second].last_cpu = cpu;
        }
    }
    return steps;
}

// Gives -1 if no line holds a figure; with several, the last one wins.
double bench_collected(const std::string &callgrind_err)
{
    double value = -1;
    std::istringstream in(callgrind_err);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("Collected :");
        if (at == std::string::npos)
            continue;
        std::string digits;
        // 11 is the length of "Collected :". Non-digits are dropped and the rest joined, so
        // "1,234" reads as 1234, and two figures on one line would run together.
        for (char c : line.substr(at + 11))
            if (c >= '0' && c <= '9')
                digits.push_back(c);
        if (!digits.empty())
            value = number(digits);
    }
    return value;
}

// Takes a copy because it sorts. An even count averages the middle pair: 1, 2, 3, 10 gives 2.5.
double bench_median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double bench_least(const std::vector<double> &values)
{
    // NAN stands for "nothing yet" and is what an empty list returns. NAN entries are passed over,
    // since they never compare less and any real value replaces them.
    double least = NAN;
    for (double v : values)
        if (std::isnan(least) || v < least)
            least = v;
    return least;
}
