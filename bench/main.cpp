// engine_bench: the subcommands. Each measuring one runs its suite of the
// table (scenarios.cpp), writes the raw figures as JSON and prints the
// report of that JSON, as "engine_bench report FILE" prints it again later.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/bench.h"
#include "bench/measure.h"
#include "support/run.h"

namespace fs = std::filesystem;

// BENCH_TARGETS is joined into the text as a string literal, so it must stay a macro for a quoted
// path. The defaults in brackets are typed by hand: the rounds (3, or 1 with --quick) and the
// thread settings are really chosen in main(), and a change there needs the same change here.
static const char usage[] =
    "usage: engine_bench COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  run        the goals: frames/s, CPU a frame (the program's and the X server's), CPU\n"
    "             share, first frame, memory, beside a bare clear+swap loop; the same window\n"
    "             on Wayland; the Jaguar on sway, weston and KWin with each compositor's CPU a\n"
    "             frame; then the monitors' and the resting states' figures (three rounds,\n"
    "             about eleven minutes)\n"
    "  monitors   only the figures of a root of two monitors, of a hidden window and of the\n"
    "             resting states (on battery, slow and paused; the display off)\n"
    "  threads    the rasteriser's thread counts (LP_NUM_THREADS) instead\n"
    "  work       instructions a frame under callgrind, whatever the machine's speed\n"
    "             (needs valgrind; about three minutes)\n"
    "  allocs     heap allocations a frame, traced to their callers, and resident memory\n"
    "             after 1,000 and 10,000 frames\n"
    "  startup    where the time to the first frame goes, step by step\n"
    "  soak [MINUTES]\n"
    "             the program left running for MINUTES (60) on a root of two X11 monitors\n"
    "             and, where sway is installed, as a background on two Wayland outputs:\n"
    "             resident memory each minute, and its growth after the fifth minute\n"
    "  report FILE.json\n"
    "             prints the tables and goals of figures written before\n"
    "  list       the table of scenarios\n"
    "\n"
    "options:\n"
    "  --rounds N         rounds (3; 1 with --quick)\n"
    "  --quick            one short round (run: under two minutes)\n"
    "  --baseline BUILD   also measures that build of the program, run for run beside this\n"
    "                     one, and gives the goals once more as fractions of its figures\n"
    "  --engine BUILD     measures that program as \"this build\"\n"
    "  --only NAMES       only the rows named (comma-separated, wildcards as in the shell)\n"
    "  --settings LIST    threads: the LP_NUM_THREADS settings (\"0,1,2,3,4,CPUS,unset\")\n"
    "  --frames N         work: frames counted (60)\n"
    "  --json FILE        where the figures go (results/COMMAND-TIME.json beside the program)\n"
    "  --targets FILE     the goals (" BENCH_TARGETS ")\n";

// A subcommand that measures, with the bit mask of the suites it runs. main() takes a mask of 0
// for an unknown command, so an entry here needs at least one bit.
struct Command {
    const char *name;
    unsigned suites;
};
// Only "run" joins two suites. bench_measure() handles that pair together but otherwise picks one
// branch, so another combination would run just the first suite it tests for.
static const Command commands[] = {
    {"run", BENCH_SUITE_RUN | BENCH_SUITE_MONITORS},
    {"monitors", BENCH_SUITE_MONITORS},
    {"threads", BENCH_SUITE_THREADS},
    {"work", BENCH_SUITE_WORK},
    {"allocs", BENCH_SUITE_ALLOCS},
    {"startup", BENCH_SUITE_STARTUP},
    {"soak", BENCH_SUITE_SOAK},
};

// Returns 1 so that a caller can report and leave in one statement, with main() passing the value
// on as the exit status.
static int fail(const std::string &message)
{
    fprintf(stderr, "engine_bench: %s\n", message.c_str());
    return 1;
}

// Commas and spaces both separate, and empty items are dropped: "0, 1,,2" gives "0", "1" and "2",
// and "" gives an empty list.
static std::vector<std::string> split_list(const std::string &text)
{
    std::vector<std::string> out;
    std::string item;
    // The added comma closes the last item, which would otherwise stay in item and be lost.
    for (char c : text + ",") {
        if (c == ',' || c == ' ') {
            if (!item.empty())
                out.push_back(item);
            item.clear();
        } else {
            item.push_back(c);
        }
    }
    return out;
}

static bool whole_number(const char *text, long least, long most, long *out)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    // *end refuses trailing characters, as in "3x". *text is needed for "", where strtol stops at
    // the terminator and so looks successful. A number too large for long comes back as LONG_MAX,
    // which the callers' upper bounds refuse.
    if (!*text || *end || v < least || v > most)
        return false;
    *out = v;
    return true;
}

static bool executable(const std::string &path)
{
    struct stat st;
    // The test for a regular file matters because a directory also passes X_OK, where it means
    // permission to search.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

static bool read_file(const std::string &path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// Gives, for instance, results/run-20240131-093000.json in the program's own directory, or under
// the current one when the program's path is unknown. It only names the file; main() makes the
// directory.
static std::string default_json(const std::string &command)
{
    std::string self = test_program_path();
    fs::path dir = self.empty() ? fs::path(".") : fs::path(self).parent_path();
    time_t t = time(nullptr);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&t));
    return (dir / "results" / (command + "-" + stamp + ".json")).string();
}

// Serves both "report" and the end of a measuring run. The report is built whole in out before any
// of it is printed, so a failure leaves standard output empty and puts one line on standard error.
static int report_file(const std::string &path, const std::vector<BenchTarget> &targets)
{
    std::string text, error, out;
    if (!read_file(path, &text))
        return fail("cannot read " + path);
    JsonValue doc;
    if (!json_parse(text, &doc, &error))
        return fail(path + ": not JSON, " + error);
    if (!bench_report(doc, targets, &out, &error))
        return fail(path + ": " + error);
    fputs(out.c_str(), stdout);
    return 0;
}

static const char *server_name(BenchServer s)
{
    switch (s) {
    case BENCH_XVFB:
        return "xvfb";
    case BENCH_WESTON:
        return "weston";
    case BENCH_MONITORS_XVFB:
        return "xvfb-2x";
    case BENCH_SWAY:
        return "sway";
    case BENCH_KWIN:
        return "kwin";
    }
    return "?";
}

static void list(void)
{
    // Indexed by a row's kind, so the order must follow the enumerators of that kind, counted from
    // 0. A new kind needs its name at the matching place.
    static const char *const kinds[] = {"timed", "first", "hidden", "churn", "work", "allocs", "startup", "soak",
                                        "battery", "display-off"};
    printf("%-20s %-8s %-10s %-10s %7s  %s\n", "row", "server", "size", "kind", "seconds", "arguments");
    for (int i = 0; i < bench_scenario_count; i++) {
        const BenchScenario *s = &bench_scenarios[i];
        std::string args = s->program == BENCH_FLOOR ? "(clear+swap loop)" : "";
        // A null ends the arguments early; the bound of 10 covers a row that fills every place and
        // has no null.
        for (int a = 0; a < 10 && s->args[a]; a++) {
            std::string w = s->args[a];
            // An argument with a space is shown in quotes, so that it still reads as one argument.
            bool quoted = w.find(' ') != std::string::npos;
            if (!args.empty())
                args += ' ';
            if (quoted)
                args += '"';
            args += w;
            if (quoted)
                args += '"';
        }
        // The dash stays for a row whose full time is 0. The column shows the full figure, not the
        // one --quick uses.
        char seconds[32] = "-";
        if (s->seconds.full > 0)
            snprintf(seconds, sizeof seconds, "%g", s->seconds.full);
        printf("%-20s %-8s %-10s %-10s %7s  %s\n", s->name, server_name(s->server),
               s->size ? s->size : "root", kinds[s->kind], seconds, args.c_str());
    }
}

int main(int argc, char **argv)
{
    // Asked for, the help goes to standard output with status 0, followed by the figures a goal
    // can name. With no command at all it is an error: standard error and status 1.
    if (argc < 2 || !strcmp(argv[1], "help") || !strcmp(argv[1], "-h") || !strcmp(argv[1], "--help")) {
        fputs(usage, argc < 2 ? stderr : stdout);
        printf("%s", argc < 2 ? "" : "\nfigures a goal can name:");
        for (int i = 0; argc >= 2 && bench_goal_figures[i]; i++)
            printf(" %s", bench_goal_figures[i]);
        printf("%s", argc < 2 ? "" : "\n");
        return argc < 2 ? 1 : 0;
    }
    std::string command = argv[1];
    if (command == "list") {
        list();
        return 0;
    }
    BenchOptions options;
    options.command = command;
    std::string report_path, json_path, targets_path = BENCH_TARGETS;
    bool rounds_given = false;
    // Where the options begin: 2, or 3 once a command has taken argv[2] for itself. "soak 30
    // --quick" starts at 3, while "soak --quick" starts at 2 and keeps the default minutes.
    int first_option = 2;
    if (command == "report") {
        if (argc < 3 || argv[2][0] == '-')
            return fail("report needs a FILE.json");
        report_path = argv[2];
        first_option = 3;
    } else if (command == "soak" && argc > 2 && argv[2][0] != '-') {
        long n = 0;
        if (!whole_number(argv[2], 1, 1440, &n))
            return fail("soak takes minutes from 1 to 1440, not \"" + std::string(argv[2]) + "\"");
        options.soak_minutes = n;
        first_option = 3;
    }
    // "report" measures nothing, so it skips the lookup and its suites stay empty.
    if (command != "report") {
        for (const Command &c : commands)
            if (command == c.name)
                options.suites = c.suites;
        if (!options.suites)
            return fail("no command \"" + command + "\"; engine_bench help lists them");
    }
    for (int i = first_option; i < argc; i++) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        const char *value = has_value ? argv[i + 1] : "";
        long n = 0;
        if (a == "--quick") {
            options.quick = true;
            continue;
        }
        // Names are checked before the value, so that an unknown option at the end of the line is
        // called unknown rather than short of a value. This list and the chain below must agree:
        // an option added only to the chain is refused here.
        if (a != "--rounds" && a != "--baseline" && a != "--engine" && a != "--only" &&
            a != "--settings" && a != "--frames" && a != "--json" && a != "--targets")
            return fail("unknown option \"" + a + "\"; engine_bench help lists them");
        if (!has_value)
            return fail(a + " needs a value");
        // Steps over the value, which was read above. Whatever follows the option is taken as its
        // value, even a word that begins with a dash.
        i++;
        if (a == "--rounds") {
            if (!whole_number(value, 1, 100, &n))
                return fail("--rounds takes a number from 1 to 100, not \"" + std::string(value) + "\"");
            options.rounds = int(n);
            // Remembered so that the order of options does not matter: "--rounds 5 --quick" and
            // "--quick --rounds 5" both give five rounds.
            rounds_given = true;
        } else if (a == "--frames") {
            if (!whole_number(value, 1, 100000, &n))
                return fail("--frames takes a number from 1 to 100000, not \"" + std::string(value) + "\"");
            options.work_frames = n;
        } else if (a == "--baseline") {
            options.baseline = value;
        } else if (a == "--engine") {
            options.engine = value;
        } else if (a == "--only") {
            // Repeated --only options add up, whereas a second --settings replaces the first.
            for (const std::string &p : split_list(value))
                options.only.push_back(p);
        } else if (a == "--settings") {
            options.threads = split_list(value);
        } else if (a == "--json") {
            json_path = value;
        } else if (a == "--targets") {
            targets_path = value;
        }
    }

    std::vector<BenchTarget> targets;
    std::string error;
    // The goals are read before anything is measured, so that a bad file is reported at once and
    // not after minutes of runs.
    if (!bench_targets_read(targets_path, &targets, &error))
        return fail(error);
    // Leaves before the checks on the builds, so figures can be printed again where no engine has
    // been built.
    if (!report_path.empty())
        return report_file(report_path, targets);

    if (!rounds_given)
        options.rounds = options.quick ? 1 : 3;
    if (options.engine.empty())
        options.engine = engine_binary();
    if (!executable(options.engine))
        return fail("this build " + options.engine + " is not an executable");
    if (!options.baseline.empty() && !executable(options.baseline))
        return fail("--baseline " + options.baseline + " is not an executable");
    // The paths go into the figures under "builds", and an absolute one still names the program
    // when the file is read from another directory. From /src/x, "../build/./engine" becomes
    // /src/build/engine. An empty baseline stays empty, which means there is none.
    for (std::string *path : {&options.engine, &options.baseline})
        if (!path->empty())
            *path = fs::absolute(*path).lexically_normal().string();
    if (options.threads.empty())
        options.threads = {"0", "1", "2", "3", "4", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)), "unset"};
    for (const std::string &t : options.threads) {
        long n;
        if (t != "unset" && !whole_number(t.c_str(), 0, 1024, &n))
            return fail("--settings takes thread counts and \"unset\", not \"" + t + "\"");
    }
    // The same test of suite and name that selected_rows() makes later, done early so that a
    // misspelt pattern fails before a server is started.
    bool any = false;
    for (int i = 0; i < bench_scenario_count; i++)
        any = any || ((bench_scenarios[i].suites & options.suites) &&
                      bench_selected(options, bench_scenarios[i].name));
    if (!any)
        return fail("--only names no row of " + command + "; engine_bench list shows them");
    // Named before the measuring, so the time in the name is close to the start of the run.
    if (json_path.empty())
        json_path = default_json(command);

    bench_interrupt_install();
    JsonValue doc;
    // 130 is the shell's usual status for a program ended by SIGINT, given here for each of the
    // signals caught. No figures are written in either case.
    if (!bench_measure(options, &doc))
        return bench_interrupted() ? 130 : 1;
    std::error_code ec;
    fs::path parent = fs::path(json_path).parent_path();
    // With ec a failure does not throw; it shows when the file cannot be opened below. A bare file
    // name has an empty parent and needs no directory.
    if (!parent.empty())
        fs::create_directories(parent, ec);
    std::string text = json_write(doc);
    std::ofstream out(json_path, std::ios::binary);
    out << text;
    // Closed before the test, because buffered text may fail to reach a full disk only at this
    // point.
    out.close();
    if (!out)
        return fail("cannot write " + json_path);
    // The report reads the file back, so that it prints what "report" would.
    int status = report_file(json_path, targets);
    printf("\n== figures in %s (engine_bench report prints them again)\n", json_path.c_str());
    return status;
}
