// build/engine's command line as a user meets it: the usage text for help
// requests and unknown options, its exit statuses, numbers too large for
// their settings, and the fatal report of a protocol error when embedding
// into a window that does not exist.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <regex>
#include <thread>
#include <string>

#include "x11/toolkit_messages.h"
#include "support/run.h"
#include "support/xclient.h"
#include "support/xvfb.h"

static std::string engine_usage(const char *unrecognised)
{
    std::string text = std::string("Engine: from the Vellumbra ") + VELLUMBRA_VERSION +
                       " distribution (" + VELLUMBRA_RELEASE_DATE + ")\n\n\t" +
                       VELLUMBRA_WEB_ADDRESS + "\n\n";
    if (unrecognised)
        text += std::string("Unrecognised option: ") + unrecognised + "\n";
    return text +
           "Options include: --root, --window, --mono, --install, --noinstall, \n"
           "\t\t --visual <arg>, --window-id <arg>, --fps, --no-fps, --pair, \n"
           "\t\t --span, --no-span, --fullscreen, --layer <arg>, --output <arg>, \n"
           "\t\t --list, --version, --dismiss, --on-battery <arg>, \n"
           "\t\t --on-power-saver <arg>, --engine <arg>, --move, --no-move, \n"
           "\t\t --spin, --no-spin, --titles, --no-titles, --delay <arg>, \n"
           "\t\t --snapshot <arg>, --snapshot-frame <arg>, \n"
           "\t\t --snapshot-at <arg>, --check-config.\n";
}

TEST(StartupEngine, UsageForHelpAndUnknownOptions)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *unrecognised;
    } cases[] = {
        {{"-help"}, 0, nullptr},
        {{"--help"}, 0, nullptr},
        {{"-frobnicate"}, 1, "-frobnicate"},
        {{"--frobnicate"}, 1, "-frobnicate"},
        {{"-engine", "V8", "-frobnicate", "-help"}, 1, "-frobnicate"},
        {{"--no-titles", "--help"}, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        RunResult r = run_program(engine_command(c.args));
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(r.err, engine_usage(c.unrecognised));
        EXPECT_EQ(r.out, "");
    }
}

TEST(StartupEngine, HelpWithClosedStandardDescriptors)
{
    RunOptions closed_in;
    closed_in.close_fds = {0};
    RunResult r = run_program(engine_command({"-help"}), closed_in);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, engine_usage(nullptr));

    RunOptions all_closed;
    all_closed.close_fds = {0, 1, 2};
    r = run_program(engine_command({"--frobnicate"}), all_closed);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "");
}

TEST(StartupEngine, TitleResourceInTheHeader)
{
    RunResult r = run_program(engine_command({"-xrm", "*title: " + std::string(60, 'T'), "-help"}));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, std::string(50, 'T') + ": " + engine_usage(nullptr));
}

// A long -name in UTF-8 begins every message whole on both platforms: cut
// to a hundred bytes before the character that would not fit.
TEST(StartupEngine, LongUtf8NameBeginsMessagesWhole)
{
    std::string name(97, 'n');
    name += "\xf0\x9f\x9a\x97";   // bytes 98 to 101
    std::string kept(97, 'n');
    const struct {
        const char *platform;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string first_line;
    } cases[] = {
        // The setting is looked up by the cut name: *engine finds it.
        {"x11",
         {"-name", name, "-xrm", "*engine: nosuch"},
         {},
         kept + ": unknown engine type \"nosuch\""},
        {"wayland",
         {"-wayland", "-name", name},
         {"WAYLAND_DISPLAY=no-such-display", "WAYLAND_SOCKET"},
         kept + ": can't open Wayland display no-such-display"},
    };
    for (const auto &c : cases) {
        RunOptions options;
        options.env = c.env;
        RunResult r = run_program(engine_command(c.args), options);
        EXPECT_EQ(r.exit_status, 1) << c.platform << ": " << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << c.platform;
    }
}

TEST(StartupEngine, StaleWindowIdIsAFatalXError)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);
    char id[32];
    snprintf(id, sizeof id, "0x%lx", gone);

    RunResult r = run_program(engine_command({"--window-id", id}));
    EXPECT_EQ(r.exit_status, 255) << r.err;
    std::regex report(std::string("\nX error in engine:\n"
                                  "engine:   Failed request: BadWindow \\(invalid Window parameter\\)\n"
                                  "engine:   Major opcode:   [0-9]+ \\(X_[A-Za-z]+\\)\n"
                                  "engine:   Resource id:    ") +
                      id +
                      "\n"
                      "engine:   Serial number:  [0-9]+ / [0-9]+\n\n$");
    EXPECT_TRUE(std::regex_search(r.err, report)) << r.err;
    XCloseDisplay(dpy);
}

// A number beyond the range of int is no integer: the setting gets the
// integer message and reads as 0, and the engine runs in a window of its own.
TEST(StartupEngine, NumbersBeyondIntAreNoIntegers)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-delay", "4294967296"}, "engine: delay must be an integer, not 4294967296.\n"},
        {{"-delay", "-2147483649"}, "engine: delay must be an integer, not -2147483649.\n"},
        {{"-delay", "0x100007530"}, "engine: delay must be an integer, not 0x100007530.\n"},
        {{"-xrm", "*ncolors: 4294967360"}, "engine: ncolors must be an integer, not 4294967360.\n"},
        {{"-xrm", "*texFontCacheSize: 4294967326"},
         "engine: texFontCacheSize must be an integer, not 4294967326.\n"},
    };
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        Process p;
        ASSERT_TRUE(p.start(engine_command(c.args)));
        std::vector<Window> found = wait_for_windows_of_pid(dpy, p.pid(), 1, 30);
        ASSERT_EQ(found.size(), 1u) << p.err_so_far();

        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = found[0];
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(delete_window);
        XSendEvent(dpy, found[0], False, 0, &event);
        XSync(dpy, False);
        RunResult r = p.wait(30);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, c.message);
    }
    XCloseDisplay(dpy);
}

// On a server whose only depth is 8 bits EGL has no configuration: the miss
// is reported and the engine ends with status 1, also in the sanitized
// build, where Mesa's driver, loaded and unloaded on the way, must leave no
// leak report behind that changes the status.
TEST(StartupEngine, NoEglConfigurationOnAnEightBitServerEndsWithOne)
{
    XvfbServer server;
    ASSERT_TRUE(server.start({"-screen", "0", "640x480x8"}));
    RunOptions options;
    options.env = {"DISPLAY=" + server.display()};
    RunResult r = run_program(engine_command({}), options);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("\nengine: [0-9]{2}:[0-9]{2}:[0-9]{2}: 0: no matching EGL config for "
                          "X11 visual 0x[0-9a-f]+\n$|^engine: [0-9]{2}:[0-9]{2}:[0-9]{2}: 0: no "
                          "matching EGL config for X11 visual 0x[0-9a-f]+\n$")))
        << r.err;
}

// No display to open, or no driver to draw with: one line that says what is
// missing, and status 1, before the toolkit or EGL says anything less clear.
TEST(StartupEngine, NothingToDrawOnIsOneLine)
{
    const std::string neither = "engine: neither DISPLAY nor WAYLAND_DISPLAY is set: run it in an "
                                "X11 or Wayland session (or give -display), or in a private one "
                                "with scripts/run\n";
    char empty_dir[] = "/tmp/engine-no-dri-XXXXXX";
    ASSERT_NE(mkdtemp(empty_dir), nullptr);
    const std::string no_driver = std::string("engine: no EGL driver: Mesa's software driver "
                                              "(swrast_dri.so, llvmpipe) is not in ") +
                                  empty_dir + "; install the Debian package libgl1-mesa-dri\n";
    const struct {
        const char *name;
        std::vector<std::string> args, env;
        std::string last_line;
    } cases[] = {
        {"no session", {}, {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}, neither},
        {"empty names",
         {"--engine=bmw_m3"},
         {"DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET"},
         neither},
        {"empty -display",
         {"--display="},
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
         neither},
        {"-x11 in a Wayland session",
         {"-x11"},
         {"DISPLAY", "WAYLAND_DISPLAY=wayland-7", "WAYLAND_SOCKET"},
         "engine: DISPLAY is not set for X11: give -display, or leave out -x11 and the X11-only "
         "options to draw on Wayland display wayland-7\n"},
        {"no driver",
         {},
         {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", std::string("LIBGL_DRIVERS_PATH=") + empty_dir,
          "LIBGL_ALWAYS_SOFTWARE=1"},
         no_driver},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.env = c.env;
        options.timeout = 30;
        RunResult r = run_program(engine_command(c.args), options);
        EXPECT_EQ(r.exit_status, 1);
        // Mesa's loader may first say, in its own words, which file it could
        // not open; the program's own line is the last and only one.
        ASSERT_GE(r.err.size(), c.last_line.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.last_line.size()), c.last_line) << r.err;
        EXPECT_EQ(r.err.find("engine:"), r.err.size() - c.last_line.size()) << r.err;
        EXPECT_EQ(r.err.find("Can't open display"), std::string::npos);
    }
    rmdir(empty_dir);
}

// The toolkit's own warnings and errors keep their forms, written through
// the program's writer with their parameters in place (as root too, where
// the toolkit's own handler would print no parameters).
TEST(StartupEngine, ToolkitMessagesKeepTheirForms)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        // Given to the toolkit's shell as it starts, before the engine's
        // own line.
        {{"-bg", "nosuchcolor", "-engine", "nosuch"},
         1,
         "Warning: Color name \"nosuchcolor\" is not defined\n"},
        {{"-xrm", "*borderWidth: abc", "-engine", "nosuch"},
         1,
         "Warning: Cannot convert string \"abc\" to type Dimension\n"},
        {{"-display", ":999"}, 1, "Error: Can't open display: :999\n"},
    };
    for (const auto &c : cases) {
        RunResult r = run_program(engine_command(c.args));
        EXPECT_EQ(r.exit_status, c.status) << c.args[1];
        EXPECT_EQ(r.err.substr(0, c.line.size()), c.line) << r.err;
    }
}

TEST(StartupEngine, ToolkitMessageParametersAreNeverFormats)
{
    const char *const two[] = {"one", "two"};
    const char *const sneaky[] = {"%s%n%x"};
    const struct {
        const char *text;
        const char *const *params;
        unsigned count;
        const char *shown;
    } cases[] = {
        {"Color name \"%s\" is not defined", two, 1, "Color name \"one\" is not defined"},
        {"%s and %s", two, 2, "one and two"},
        // A missing parameter is empty; extra ones are not shown.
        {"%s and %s", two, 1, "one and "},
        {"plain", two, 2, "plain"},
        {"100%% of %s", two, 1, "100% of one"},
        // Only %s takes a parameter; anything else stays as written.
        {"%d %x %", two, 2, "%d %x %"},
        {"[%s]", sneaky, 1, "[%s%n%x]"},
        {nullptr, two, 2, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toolkit_message_text(c.text, c.params, c.count), c.shown)
            << (c.text ? c.text : "(null)");
}

// The X server goes away: Xlib's own line, through the program's writer,
// and status 1.
TEST(StartupEngine, LostServerEndsWithXlibsLine)
{
    XvfbServer server;
    ASSERT_TRUE(server.start());
    RunOptions options;
    options.env = {"DISPLAY=" + server.display()};
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-geometry", "100x100"}), options));
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    EXPECT_EQ(wait_for_windows_of_pid(dpy, p.pid(), 1, 30).size(), 1u) << p.err_so_far();
    XCloseDisplay(dpy);
    // NOTE: well into the run: Mesa's window-surface creation, on the first
    // frame, does not survive a server that goes away under it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.stop();
    RunResult r = p.wait(10);
    EXPECT_EQ(r.exit_status, 1) << "signal " << r.term_signal;
    // Xlib says which by the errno its last call left: a closed connection,
    // or (as its own handler does too, now and then) an I/O error with the
    // counts after it.
    std::string display = server.display();
    std::regex xlib_lines("X connection to " + display +
                          " broken \\(explicit kill or server shutdown\\)\\.\r\n|"
                          "XIO:  fatal IO error [0-9]+ \\([^)]*\\) on X server \"" + display +
                          "\"\r\n      after [0-9]+ requests \\([0-9]+ known processed\\) "
                          "with [0-9]+ events remaining\\.\r\n");
    EXPECT_TRUE(std::regex_match(r.err, xlib_lines)) << r.err;
}

// The user's resource files that are not files (a FIFO, which would hold
// the reader up for good, or a directory) are skipped with one line on
// either platform; a file is read. On X11 the engine starts (the toolkit
// reads the per-host file itself) and ends on an unknown engine, which the
// file names when it is read; on Wayland the usage text shows the file's
// title.
TEST(StartupEngine, ResourceFilesThatAreNoFilesAreSkipped)
{
    std::string dir = "/tmp/engine-resources-" + std::to_string(getpid());
    std::string home = dir + "/home";
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + home).c_str()), 0);
    std::string fifo = dir + "/fifo", directory = dir + "/directory", file = dir + "/file";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("*title: Hello\n*engine: filecar\n", f);
    fclose(f);
    char host[256] = "";
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string host_file = home + "/.Xdefaults-" + host;
    std::string own = home + "/.Xdefaults";

    auto skipped = [](const std::string &path) {
        return "engine: resource file " + path + " is not a regular file; skipped\n";
    };
    const std::string unknown = "engine: unknown engine type \"nosuch\"\n";
    const std::string from_file = "engine: unknown engine type \"filecar\"\n";
    const std::string header = "Engine: from", titled = "Hello: Engine: from";
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string environment;   // XENVIRONMENT, empty for none
        std::string fifo_at;       // a FIFO made there for the run, if any
        int status;
        std::string start;         // how standard error begins
    } cases[] = {
        {"x11Fifo", {"-x11", "-engine", "nosuch"}, fifo, "", 1, skipped(fifo) + unknown},
        {"x11Directory", {"-x11", "-engine", "nosuch"}, directory, "", 1,
         skipped(directory) + unknown},
        {"x11File", {"-x11"}, file, "", 1, from_file},
        // Without XENVIRONMENT the toolkit reads the per-host file.
        {"x11HostFifo", {"-x11", "-engine", "nosuch"}, "", host_file, 1,
         skipped(host_file) + unknown},
        {"x11HelpFifo", {"-x11", "-help"}, fifo, "", 0, skipped(fifo) + header},
        {"waylandFifo", {"-wayland", "-help"}, fifo, "", 0, skipped(fifo) + header},
        {"waylandDirectory", {"-wayland", "-help"}, directory, "", 0, skipped(directory) + header},
        {"waylandFile", {"-wayland", "-help"}, file, "", 0, titled},
        {"waylandHostFifo", {"-wayland", "-help"}, "", host_file, 0, skipped(host_file) + header},
        {"waylandOwnFifo", {"-wayland", "-help"}, file, own, 0, skipped(own) + titled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fifo_at.empty()) {
            ASSERT_EQ(mkfifo(c.fifo_at.c_str(), 0600), 0);
        }
        RunOptions options;
        options.env = {"HOME=" + home, "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
        options.env.push_back(c.environment.empty() ? "XENVIRONMENT"
                                                    : "XENVIRONMENT=" + c.environment);
        options.timeout = 20;
        RunResult r = run_program(engine_command(c.args), options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, c.start.size()), c.start) << r.err;
        if (!c.fifo_at.empty())
            unlink(c.fifo_at.c_str());
    }
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

// ---- answers that need no display ------------------------------------------------

const std::string version_line = std::string("engine: from the Vellumbra ") + VELLUMBRA_VERSION +
                                 " distribution (" + VELLUMBRA_RELEASE_DATE + ")\n";

const std::string catalogue_lines = "honda_insight  Honda Insight  inline 3\n"
                                    "bmw_m3         BMW M3         inline 4\n"
                                    "vw_beetle      VW Beetle      flat 4\n"
                                    "audi_quattro   Audi Quattro   inline 5\n"
                                    "bmw_m5         BMW M5         inline 6\n"
                                    "subaru_xt      Subaru XT      V6\n"
                                    "porsche_911    Porsche 911    flat 6\n"
                                    "corvette_z06   Corvette Z06   V8\n"
                                    "dodge_viper    Dodge Viper    V10\n"
                                    "jaguar_xke     Jaguar XKE     V12\n";

std::string needs_value(const std::string &option, const std::string &name = "engine")
{
    return name + ": option " + option + " needs a value\n" + engine_usage(nullptr);
}

struct AnswerCase {
    std::vector<std::string> args;
    int status;
    std::string out, err;
};

// Where a user may ask: a console without any display, a session whose X
// server is there, one whose compositor is not (the Wayland platform is
// chosen and never reached), and the Wayland platform forced with no
// session at all. Every answer is the same in each.
TEST(StartupEngine, AnswersWithOrWithoutADisplay)
{
    const AnswerCase cases[] = {
        {{"-help"}, 0, "", engine_usage(nullptr)},
        {{"--help"}, 0, "", engine_usage(nullptr)},
        {{"-engine", "bmw_m3", "-help"}, 0, "", engine_usage(nullptr)},
        {{"-version"}, 0, version_line, ""},
        {{"--version"}, 0, version_line, ""},
        {{"-list"}, 0, catalogue_lines, ""},
        {{"--list", "-titles"}, 0, catalogue_lines, ""},
        {{"-version", "-list"}, 0, version_line + catalogue_lines, ""},
        {{"-list", "-frobnicate"}, 1, "", engine_usage("-frobnicate")},
        {{"-frobnicate"}, 1, "", engine_usage("-frobnicate")},
        // Every option that takes a value, as the last argument.
        {{"-engine"}, 1, "", needs_value("-engine")},
        {{"--engine"}, 1, "", needs_value("-engine")},
        {{"-titles", "-eng"}, 1, "", needs_value("-engine")},
        {{"-delay"}, 1, "", needs_value("-delay")},
        {{"-visual"}, 1, "", needs_value("-visual")},
        {{"-window-id"}, 1, "", needs_value("-window-id")},
        {{"-layer"}, 1, "", needs_value("-layer")},
        {{"-output"}, 1, "", needs_value("-output")},
        {{"-display"}, 1, "", needs_value("-display")},
        {{"-geometry"}, 1, "", needs_value("-geometry")},
        {{"-xrm"}, 1, "", needs_value("-xrm")},
        {{"-title"}, 1, "", needs_value("-title")},
        {{"-bg"}, 1, "", needs_value("-bg")},
        {{"-name", "ngn", "-fg"}, 1, "", needs_value("-fg", "ngn")},
        // The "=" forms, and their faults.
        {{"--version=1"},
         1,
         "",
         "engine: option -version takes no value: give -version, not --version=1\n"},
        {{"-list="}, 1, "", "engine: option -list takes no value: give -list, not -list=\n"},
        {{"--name=ngn", "--root=1"},
         1,
         "",
         "ngn: option -root takes no value: give -root, not --root=1\n"},
        {{"--engine=bmw_m3", "--help"}, 0, "", engine_usage(nullptr)},
        {{"--=x"}, 1, "", engine_usage("-=x")},
        {{"--list", "--frobnicate=1"}, 1, "", engine_usage("-frobnicate=1")},
    };
    struct Where {
        const char *name;
        std::vector<std::string> env;
        const char *platform_option;   // put first, or null
    } const places[] = {
        {"no display", {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}, nullptr},
        {"X server", {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}, nullptr},
        {"compositor gone", {"DISPLAY", "WAYLAND_DISPLAY=engine-test-nowhere", "WAYLAND_SOCKET"},
         nullptr},
        {"-wayland, no session", {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}, "-wayland"},
        {"-x11, no display", {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}, "-x11"},
    };
    for (const Where &where : places) {
        SCOPED_TRACE(where.name);
        RunOptions options;
        options.env = where.env;
        options.timeout = 15;
        for (const AnswerCase &c : cases) {
            std::vector<std::string> args = c.args;
            if (where.platform_option)
                args.insert(args.begin(), where.platform_option);
            SCOPED_TRACE(testing::PrintToString(args));
            RunResult r = run_program(engine_command(args), options);
            EXPECT_EQ(r.exit_status, c.status) << r.err;
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// Each platform takes the other's options and says, once each, that it does
// nothing with them; then it goes on as without them.
TEST(StartupEngine, OtherPlatformsOptionsAreNoted)
{
    const std::string on_x11 = "' on X11: it works on Wayland only.\n";
    const std::string on_wayland = "' on Wayland: it works on X11 only.\n";
    struct Case {
        std::vector<std::string> args;
        std::string notes;
    } const x11_cases[] = {
        {{"-x11", "-layer", "top", "-output", "DP-1"},
         "engine: ignoring `-layer" + on_x11 + "engine: ignoring `-output" + on_x11},
        {{"-layer", "overlay", "-fullscreen"}, "engine: ignoring `-layer" + on_x11},
        // An empty value asks for nothing.
        {{"-output", ""}, ""},
        {{"--layer=top", "-output=DP-1"},
         "engine: ignoring `-layer" + on_x11 + "engine: ignoring `-output" + on_x11},
        {{"--output="}, ""},
    };
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    for (const Case &c : x11_cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunOptions options;
        options.env = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
        Process p;
        ASSERT_TRUE(p.start(engine_command(c.args), options));
        std::vector<Window> found = wait_for_windows_of_pid(dpy, p.pid(), 1, 30);
        ASSERT_EQ(found.size(), 1u) << p.err_so_far();
        send_close_request(dpy, found[0]);
        RunResult r = p.wait(30);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, c.notes);
    }
    XCloseDisplay(dpy);

    const Case wayland_cases[] = {
        {{"-wayland", "-root", "-window", "-pair", "-visual", "best", "-display", ":9"},
         "engine: ignoring `-visual" + on_wayland + "engine: ignoring `-pair" + on_wayland +
             "engine: ignoring `-display" + on_wayland},
        {{"-wayland", "-window-id", "0x400001", "-install", "-span", "-no-span"},
         "engine: ignoring `-window-id" + on_wayland + "engine: ignoring `-install" + on_wayland},
        {{"-wayland", "--window-id=0x400001", "-visual=best", "--visual=", "--display=:9"},
         "engine: ignoring `-window-id" + on_wayland + "engine: ignoring `-display" + on_wayland},
    };
    for (const Case &c : wayland_cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunOptions options;
        options.env = {"DISPLAY", "WAYLAND_DISPLAY=engine-test-nowhere", "WAYLAND_SOCKET"};
        RunResult r = run_program(engine_command(c.args), options);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, c.notes + "engine: can't open Wayland display engine-test-nowhere\n");
    }
}
