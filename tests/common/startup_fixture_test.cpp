// The real start-up, run in a re-executed copy of this program with a
// fixture mode: descriptors, setup order, merged options and defaults, the
// two-dash forms, the usage text and exit statuses, the title, the cut
// program name, and the fatal X error report.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/harness.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/signals.h"
#include "common/startup.h"
#include "support/run.h"
#include "support/xvfb.h"
#include "x11/startup.h"

// ---- the fixture mode, driven by the real start-up in the child ----

#define ROW(option, specifier, kind, value) \
    { (char *)(option), (char *)(specifier), kind, (XPointer)(value) }

// The null row ends the table. Start-up merges these rows with the shared options, and the usage
// text lists them as --delay and --wide.
static XrmOptionDescRec fixture_rows[] = {
    ROW("-delay", ".delay", XrmoptionSepArg, nullptr),
    ROW("-wide", ".wide", XrmoptionNoArg, "True"),
    ROW(nullptr, nullptr, XrmoptionNoArg, nullptr),
};

// The first line begins with a dot and matches nothing until start-up puts the class in front,
// giving "Fixture.delay". The second begins with an asterisk and works as it is. Null ends the
// list.
static const char *fixture_defaults[] = {".delay:\t10", "*count:\t7", nullptr};

// Both are written by the setup hook and printed by the fixture mode, so the parent can check when
// the hook ran and how often.
static const char *class_at_setup;
static int setup_calls;

// Fills in the table during start-up. The old class has to be recorded before it is replaced. The
// global is set beside the table's field because start-up has already copied "Before" into it by
// then.
static void fixture_setup(HarnessTable *table, void *setup_data)
{
    setup_calls++;
    class_at_setup = program_class;
    table->class_name = static_cast<const char *>(setup_data);
    table->default_resources = fixture_defaults;
    table->option_table = fixture_rows;
    program_class = table->class_name;
}

// The class and the null tables here are what start-up sees before the hook. If it read them too
// early, the usage text would lack --delay and the resources would be looked up under "Before".
// The fixture exits before any window is drawn, so the other hooks stay null.
HarnessTable harness_table = {
    .class_name = "Before",
    .default_resources = nullptr,
    .option_table = nullptr,
    .setup = fixture_setup,
    .setup_data = (void *)"Fixture",
    .start_window = nullptr,
    .draw_frame = nullptr,
    .resize_window = nullptr,
    .handle_event = nullptr,
    .free_window = nullptr,
    .meter_draw = nullptr,
    .meter_free = nullptr,
    .visual_hook = nullptr,
    .visual_check = nullptr,
    .place_window = nullptr,
    .present_window = nullptr,
    .clear_window = nullptr,
    .catalogue_print = nullptr,
    .reload_window = nullptr,
    .meter_slept = nullptr,
    .meter_restart = nullptr,
    .meter_wanted = nullptr,
};

static std::string open_descriptors()
{
    std::string list;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return "?";
    // Reading the directory needs a descriptor of its own, which would otherwise appear in the
    // list.
    int own = dirfd(dir);
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || atoi(entry->d_name) == own)
            continue;
        list += list.empty() ? "" : ",";
        list += entry->d_name;
    }
    closedir(dir);
    return list;
}

static std::string descriptor_target(int fd)
{
    char path[64], target[256];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink(path, target, sizeof target - 1);
    return n < 0 ? "closed" : std::string(target, size_t(n));
}

// Frees the getter's copy and keeps an absent value, "(null)", apart from an empty one.
static std::string text_or_null(char *text)
{
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

// The fixture runs before main and is handed no arguments, so it reads them from the kernel, where
// a NUL ends each one. Empty arguments are kept.
static std::vector<std::string> own_command_line()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

// Runs before the test main when the parent re-executed us; never returns then.
static int fixture_child()
{
    // Without the variable this is the ordinary test run, and the return lets main go on.
    const char *mode = getenv("STARTUP_FIXTURE");
    if (!mode)
        return 0;
    const char *out_path = getenv("STARTUP_FIXTURE_OUT");

    // Taken before start-up so that it shows just what the parent left open.
    std::string before = open_descriptors();

    // The argument vector points into these strings, so args must not change once the loop has
    // run.
    static std::vector<std::string> args = own_command_line();
    static std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(args.size());

    XtAppContext app;
    // Removes the options it knows and lowers argc to match. Help, bad options and start-up errors
    // end the process in this call, which leaves the result file empty.
    Widget toplevel = x11_startup(&argc, argv.data(), &app);
    Display *dpy = XtDisplay(toplevel);
    // Listed before the result file is opened, or that file would count as a descriptor left by
    // start-up.
    std::string after = open_descriptors();

    FILE *out = fopen(out_path, "w");
    if (!out)
        _exit(90);
    if (!strcmp(mode, "xerror")) {
        Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(dpy, gone);
        // Waits until the server has handled the creation and the removal, so the only error to
        // come is the one from mapping.
        XSync(dpy, False);
        fprintf(out, "window=0x%lx\n", gone);
        // The process dies on the error below, so the window's number has to be on disk first.
        fclose(out);
        XMapWindow(dpy, gone);
        // Mapping is only queued and has no reply; this round trip sends it and brings the error
        // back.
        XSync(dpy, False);
        _exit(91);   // not reached: the error handler ends the process
    }
    // One extra read of a bad value. The dump below reads it again, so the parent expects the
    // message twice.
    if (!strcmp(mode, "report"))
        resource_int(dpy, "count", "Count");
    if (!strcmp(mode, "screen1")) {
        // The toolkit builds another screen's database only when first asked.
        XrmDatabase db = XtScreenDatabase(ScreenOfDisplay(dpy, 1));
        std::string name = std::string(program_name) + ".count";
        char *type = nullptr;
        XrmValue value = {};
        int found = XrmGetResource(db, name.c_str(), "Fixture.Count", &type, &value);
        // The size limits what is copied, and c_str() ends the text at a NUL inside it.
        fprintf(out, "screen1_count=%s\n",
                found && value.addr ? std::string(value.addr, value.size).c_str() : "(none)");
    }

    fprintf(out, "before=%s\n", before.c_str());
    fprintf(out, "after=%s\n", after.c_str());
    for (int fd = 0; fd < 3; fd++)
        fprintf(out, "fd%d=%s\n", fd, descriptor_target(fd).c_str());
    fprintf(out, "connection=%d\n", ConnectionNumber(dpy));
    fprintf(out, "signal_pipe=%d\n", signals_fd());
    fprintf(out, "setup_calls=%d\n", setup_calls);
    fprintf(out, "class_at_setup=%s\n", class_at_setup ? class_at_setup : "(null)");
    fprintf(out, "program_name=%s\n", program_name);
    fprintf(out, "program_class=%s\n", program_class);
    fprintf(out, "title_text=%s\n", title_text);
    fprintf(out, "argc=%d\n", argc);
    fprintf(out, "root=%s\n", text_or_null(resource_string(dpy, "root", "Root")).c_str());
    fprintf(out, "pair=%s\n", text_or_null(resource_string(dpy, "pair", "Pair")).c_str());
    fprintf(out, "wide=%s\n", text_or_null(resource_string(dpy, "wide", "Wide")).c_str());
    fprintf(out, "geometry=%s\n",
            text_or_null(resource_string(dpy, "geometry", "Geometry")).c_str());
    // The brackets make an empty value visible as "[]".
    fprintf(out, "windowID=[%s]\n",
            text_or_null(resource_string(dpy, "windowID", "WindowID")).c_str());
    fprintf(out, "delay=%d\n", resource_int(dpy, "delay", "Delay"));
    fprintf(out, "count=%d\n", resource_int(dpy, "count", "Count"));
    // Gives 1 only if start-up has set all four atoms.
    fprintf(out, "wm=%d\n", wm_protocols_atom != None && wm_delete_window_atom != None &&
                                net_wm_pid_atom != None && net_wm_ping_atom != None);
    // Closing writes out the buffered text, which _exit would drop.
    fclose(out);
    // Ends here without running main, so no test starts in the child.
    _exit(0);
}

// This initialiser is what runs the fixture before main. Initialisers in one file run from top to
// bottom, so data the fixture needs has to be defined above it.
[[maybe_unused]] static int fixture_ran = fixture_child();

// ---- the parent side ----

struct FixtureRun {
    RunResult result;
    // The lines of the result file, split into key and value. Empty when the child ended inside
    // start-up.
    std::map<std::string, std::string> values;
};

static std::string self_name()
{
    std::string path = test_program_path();
    // If the path has no slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole
    // path.
    return path.substr(path.rfind('/') + 1);
}

// Runs this same program again with the fixture variables set, then reads back what the child
// wrote. An empty display leaves DISPLAY as it is.
static FixtureRun run_fixture(const char *mode, const std::vector<std::string> &args,
                              std::vector<int> close_fds = {}, const std::string &display = "")
{
    // mkstemp writes the final name into this array, so it cannot be a string literal.
    char out_path[] = "/tmp/startup-fixture-XXXXXX";
    int fd = mkstemp(out_path);
    // Only the name is needed, since the child opens the file itself.
    if (fd >= 0)
        close(fd);
    std::vector<std::string> argv = {test_program_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.env = {std::string("STARTUP_FIXTURE=") + mode,
                   std::string("STARTUP_FIXTURE_OUT=") + out_path};
    options.close_fds = close_fds;
    if (!display.empty())
        options.env.push_back("DISPLAY=" + display);
    FixtureRun run;
    run.result = run_program(argv, options);
    std::ifstream in(out_path);
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first "=", so a value may hold more of them.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            run.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    unlink(out_path);
    return run;
}

static std::string fixture_title()
{
    return std::string("Fixture: from the Vellumbra ") + VELLUMBRA_VERSION + " distribution (" +
           VELLUMBRA_RELEASE_DATE + ")";
}

// The shared options with the fixture's two rows merged in before --snapshot. Each name has two
// dashes, and the blanks before the line ends are part of the expected text.
static const char *const fixture_option_lines =
    "Options include: --root, --window, --mono, --install, --noinstall, \n"
    "\t\t --visual <arg>, --window-id <arg>, --fps, --no-fps, --pair, \n"
    "\t\t --span, --no-span, --fullscreen, --layer <arg>, --output <arg>, \n"
    "\t\t --list, --version, --dismiss, --on-battery <arg>, \n"
    "\t\t --on-power-saver <arg>, --delay <arg>, --wide, \n"
    "\t\t --snapshot <arg>, --snapshot-frame <arg>, \n"
    "\t\t --snapshot-at <arg>, --check-config.\n";

// The header, the address, a line for a refused option if there is one, then the options. Help
// passes null and so gets no such line.
static std::string fixture_usage(const std::string &title, const char *unrecognised)
{
    std::string text = title + "\n\n\t" VELLUMBRA_WEB_ADDRESS "\n\n";
    if (unrecognised)
        text += std::string("Unrecognised option: ") + unrecognised + "\n";
    return text + fixture_option_lines;
}

TEST(StartupFixture, SetupRunsOnceWithTheTableClassThenTheToolkitTakesOver)
{
    FixtureRun run = run_fixture("run", {});
    // Stops here on failure, because reading a missing key from the map would just give an empty
    // string.
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.values["setup_calls"], "1");
    EXPECT_EQ(run.values["class_at_setup"], "Before");
    EXPECT_EQ(run.values["program_class"], "Fixture");
    EXPECT_EQ(run.values["program_name"], self_name());
    EXPECT_EQ(run.values["title_text"], fixture_title());
    // Only the program's own name is left once the toolkit has taken its options.
    EXPECT_EQ(run.values["argc"], "1");
    EXPECT_EQ(run.values["wm"], "1");
}

// "root", "geometry" and "windowID" come from the shared defaults, "delay" and "count" from the
// fixture. "pair" is an option without a default, hence null.
TEST(StartupFixture, DefaultsReachTheToolkitWithTheClassBeforeADot)
{
    FixtureRun run = run_fixture("run", {});
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    // ".delay" and ".root" only match once "Fixture" is in front of them.
    EXPECT_EQ(run.values["delay"], "10");
    EXPECT_EQ(run.values["root"], "false");
    EXPECT_EQ(run.values["count"], "7");
    EXPECT_EQ(run.values["geometry"], "1280x720");
    EXPECT_EQ(run.values["windowID"], "[]");
    EXPECT_EQ(run.values["pair"], "(null)");
}

TEST(StartupFixture, OptionsInOneAndTwoDashForms)
{
    // The key is the resource an option sets, which may be spelled otherwise: --window-id sets
    // windowID. The shortened --del is taken for --delay.
    struct Case {
        std::vector<std::string> args;
        const char *key;
        const char *value;
    } cases[] = {
        {{"-pair"}, "pair", "True"},
        {{"--pair"}, "pair", "True"},
        {{"--root"}, "root", "True"},
        {{"-root", "--window"}, "root", "False"},
        {{"--delay", "25"}, "delay", "25"},
        {{"-delay", "25"}, "delay", "25"},
        {{"--wide"}, "wide", "True"},
        {{"-xrm", "*count: 3"}, "count", "3"},
        // "=" forms beside them; the last of an option given twice wins.
        {{"--delay=25"}, "delay", "25"},
        {{"-delay=25"}, "delay", "25"},
        {{"--del=25"}, "delay", "25"},
        {{"--delay=5", "-delay", "25"}, "delay", "25"},
        {{"-delay", "5", "--delay=25"}, "delay", "25"},
        {{"--geometry=640x480"}, "geometry", "640x480"},
        {{"--xrm=*count: 3"}, "count", "3"},
        {{"--window-id=0x400001"}, "windowID", "[0x400001]"},
        {{"--window-id="}, "windowID", "[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        FixtureRun run = run_fixture("run", c.args);
        ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(run.values[c.key], c.value);
        EXPECT_EQ(run.values["argc"], "1");
    }
}

TEST(StartupFixture, UsageTextAndExitStatus)
{
    // A refused option is shown with one dash even when two were typed. Known options are removed
    // first, so after "-pair --zap -help" the first leftover is --zap: status 1, and the help
    // request is not reached.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *unrecognised;
    } cases[] = {
        {{"-help"}, 0, nullptr},
        {{"--help"}, 0, nullptr},
        {{"-frobnicate"}, 1, "-frobnicate"},
        {{"--frobnicate"}, 1, "-frobnicate"},
        // Only the first leftover is examined.
        {{"-frobnicate", "-zap"}, 1, "-frobnicate"},
        {{"-pair", "--zap", "-help"}, 1, "-zap"},
        {{"-root", "--help"}, 0, nullptr},
        {{"stray"}, 1, "stray"},
        {{"--=x"}, 1, "-=x"},
        {{"--frobnicate=1"}, 1, "-frobnicate=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        FixtureRun run = run_fixture("run", c.args);
        EXPECT_EQ(run.result.exit_status, c.status);
        EXPECT_EQ(run.result.err, fixture_usage(fixture_title(), c.unrecognised));
        // The usage goes to standard error even when it was asked for and the status is 0.
        EXPECT_EQ(run.result.out, "");
        EXPECT_TRUE(run.values.empty());   // nothing after start-up ran
    }
}

// "=" given to an option that takes none ends the run with one line, before
// the toolkit starts.
TEST(StartupFixture, ValueForAnOptionWithoutOneIsOneLine)
{
    // The message repeats the option as typed but advises the form with one dash. In the second
    // case -delay=3 is accepted and only -wide=yes is refused.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--root=1"}, ": option -root takes no value: give -root, not --root=1\n"},
        {{"-delay=3", "-wide=yes"}, ": option -wide takes no value: give -wide, not -wide=yes\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        // No display can be opened under this name, so getting the one expected line shows that
        // the check comes before the connection.
        FixtureRun run = run_fixture("run", c.args, {}, ":none");
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_EQ(run.result.err, self_name() + c.err);
        EXPECT_TRUE(run.values.empty());
    }
}

TEST(StartupFixture, TitleResourceInTheHeader)
{
    // Sixty changing letters, so a cut at any place other than 50 would show in the header.
    std::string sixty;
    for (int i = 0; i < 60; i++)
        sixty += char('a' + i % 26);
    struct Case {
        std::string resource;
        std::string header;
    } cases[] = {
        {"*title: " + sixty, sixty.substr(0, 50) + ": " + fixture_title()},
        {"*title: Shown", "Shown: " + fixture_title()},
        {"*title:", fixture_title()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resource);
        // Asking for help is a way to have the header printed.
        FixtureRun run = run_fixture("run", {"-xrm", c.resource, "-help"});
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.err, fixture_usage(c.header, nullptr));
    }
}

TEST(StartupFixture, ClosedStandardDescriptorsAreReopenedOnDevNull)
{
    // The first case closes nothing and serves as the control.
    struct Case {
        std::vector<int> closed;
    } cases[] = {{{}}, {{0}}, {{1}}, {{2}}, {{0, 1, 2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.closed));
        FixtureRun run = run_fixture("run", {}, c.closed);
        ASSERT_EQ(run.result.exit_status, 0);
        std::string expected_before;
        for (int fd = 0; fd < 3; fd++) {
            bool closed = false;
            for (int x : c.closed)
                closed |= x == fd;
            if (closed) {
                EXPECT_EQ(run.values["fd" + std::to_string(fd)], "/dev/null") << fd;
            } else {
                // Builds the list the child should have seen at its start: with 1 closed it is
                // "0,2", with all three closed it is empty.
                expected_before += std::string(expected_before.empty() ? "" : ",") +
                                   std::to_string(fd);
            }
        }
        EXPECT_EQ(run.values["before"], expected_before);
        // Besides the three standard ones only the signals' pipe (its two
        // ends) and the X connection are open.
        int pipe_read = std::stoi(run.values["signal_pipe"]);
        // Had a standard descriptor stayed closed, the pipe or the connection would have taken its
        // number, and messages could end up in it.
        EXPECT_GT(pipe_read, 2);
        EXPECT_GT(std::stoi(run.values["connection"]), 2);
        // The list is in ascending order and puts the pipe before the connection. With the pipe at
        // 3 and the connection at 5 it reads "0,1,2,3,4,5".
        EXPECT_EQ(run.values["after"], "0,1,2," + std::to_string(pipe_read) + "," +
                                           std::to_string(pipe_read + 1) + "," +
                                           run.values["connection"]);
    }
}

TEST(StartupFixture, LongProgramNameIsCutInMessages)
{
    std::string name150(150, 'N');
    // A digit at every tenth place, '0' at 0 up to '9' at 90, so that keeping the wrong hundred
    // characters would not go unnoticed.
    for (size_t i = 0; i < name150.size(); i += 10)
        name150[i] = char('0' + i / 10 % 10);
    std::string cut = name150.substr(0, 100);
    FixtureRun run = run_fixture("report", {"-name", name150, "-xrm", "*count: abc"});
    ASSERT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.values["program_name"], cut);
    EXPECT_EQ(run.result.err, cut + ": count must be an integer, not abc.\n" + cut +
                                  ": count must be an integer, not abc.\n");
}

// The merged default lines are freed once start-up is done; the toolkit must
// not be left holding them for a screen whose database it builds later.
TEST(StartupFixture, DefaultLinesAreNotLeftWithTheToolkit)
{
    XvfbServer server;
    ASSERT_TRUE(server.start({"-screen", "0", "640x480x24", "-screen", "1", "320x240x24"}));
    FixtureRun run = run_fixture("screen1", {"-xrm", "*count: 3"}, {}, server.display());
    // Checked first because using freed lines would most likely end the child by a signal.
    ASSERT_EQ(run.result.term_signal, 0) << run.result.err;
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    // The command line still counts; the freed fallback lines do not.
    EXPECT_EQ(run.values["screen1_count"], "3");
    // Without -xrm nothing sets the count on screen 1: the default of 7 served start-up only.
    run = run_fixture("screen1", {}, {}, server.display());
    ASSERT_EQ(run.result.term_signal, 0) << run.result.err;
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.values["screen1_count"], "(none)");
}

static void expect_x_error_report(const FixtureRun &run, const std::string &name)
{
    EXPECT_EQ(run.result.exit_status, 255);
    auto window = run.values.find("window");
    ASSERT_NE(window, run.values.end());
    std::smatch m;
    // The serial numbers depend on how many requests start-up sent, so they are taken from the
    // output and put back into the expected text, which is then compared whole.
    std::regex serial(name + ":   Serial number:  ([0-9]+) / ([0-9]+)\n\n$");
    ASSERT_TRUE(std::regex_search(run.result.err, m, serial)) << run.result.err;
    long failed = std::stol(m[1]);
    // XSync's round trip was the last request sent when the error came back.
    EXPECT_EQ(std::stol(m[2]), failed + 1);
    // Every line after the first begins with the program name. The resource id is the window
    // number the child saved before the error.
    std::string expected = "\nX error in " + name + ":\n" + name +
                           ":   Failed request: BadWindow (invalid Window parameter)\n" + name +
                           ":   Major opcode:   8 (X_MapWindow)\n" + name +
                           ":   Resource id:    " + window->second + "\n" + name +
                           ":   Serial number:  " + m[1].str() + " / " + m[2].str() + "\n\n";
    EXPECT_EQ(run.result.err, expected);
}

TEST(StartupFixture, ProtocolErrorAfterStartupIsReportedAndFatal)
{
    FixtureRun run = run_fixture("xerror", {});
    expect_x_error_report(run, self_name());
}

TEST(StartupFixture, ProtocolErrorReportWithACutName)
{
    // The name is cut to 100 characters here too, in the heading and in front of each line.
    std::string long_name(150, 'q');
    FixtureRun run = run_fixture("xerror", {"-name", long_name});
    expect_x_error_report(run, long_name.substr(0, 100));
}
