// build/engine's configuration file as a user meets it, on X11 and on
// Wayland: found through XDG_CONFIG_HOME (or HOME), read over the defaults
// and the user's and the server's resources, under -xrm and the command
// line, and bad files reported in one line each. The "title" setting shows
// which layer won: it names the window (WM_NAME on X11, the toplevel's title
// that sway reports on Wayland) and heads the usage text that -help prints.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/xclient.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

void write_file(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The title text: the window's name and the usage header's first line.
std::string header(const std::string &title)
{
    return (title.empty() ? "" : title + ": ") + "Engine: from the Vellumbra " + VELLUMBRA_VERSION +
           " distribution (" + VELLUMBRA_RELEASE_DATE + ")";
}

enum XdgMode { XDG_SET, XDG_UNSET, XDG_EMPTY, XDG_RELATIVE };

struct Row {
    const char *what;
    const char *config;        // $XDG_CONFIG_HOME/engine/config, or null
    const char *home_config;   // $HOME/.config/engine/config, or null
    const char *xdefaults;     // $HOME/.Xdefaults, or null
    const char *xenvironment;  // the file XENVIRONMENT names, or null
    const char *server;        // the X server's RESOURCE_MANAGER (X11 only), or null
    XdgMode xdg;
    std::vector<std::string> args;
    const char *title;         // the title the header shows
    const char *messages;      // before the header; XDG stands for the config's path
};

const Row rows[] = {
    {"nothing anywhere", nullptr, nullptr, nullptr, nullptr, nullptr, XDG_SET, {}, "", ""},
    {"the file", "*title: File\n", nullptr, nullptr, nullptr, nullptr, XDG_SET, {}, "File", ""},
    {"the file over ~/.Xdefaults", "*title: File\n", nullptr, "*title: Home\n", nullptr, nullptr,
     XDG_SET, {}, "File", ""},
    {"~/.Xdefaults alone", nullptr, nullptr, "*title: Home\n", nullptr, nullptr, XDG_SET, {},
     "Home", ""},
    {"the file over XENVIRONMENT's", "*title: File\n", nullptr, nullptr, "*title: Env\n", nullptr,
     XDG_SET, {}, "File", ""},
    {"the file over the server's", "*title: File\n", nullptr, nullptr, nullptr,
     "*title: Server\n", XDG_SET, {}, "File", ""},
    {"the server's alone", nullptr, nullptr, nullptr, nullptr, "*title: Server\n", XDG_SET, {},
     "Server", ""},
    // Order counts between equal names; a tighter name wins wherever it is.
    {"a tighter name under the file", "*title: File\n", nullptr, "engine.title: Home\n", nullptr,
     nullptr, XDG_SET, {}, "Home", ""},
    {"-xrm over the file", "engine.title: File\n", nullptr, nullptr, nullptr, nullptr, XDG_SET,
     {"-xrm", "engine.title: Cmd"}, "Cmd", ""},
    {"-xrm over the file, loose names", "*title: File\n", nullptr, nullptr, nullptr, nullptr,
     XDG_SET, {"-xrm", "*title: Cmd"}, "Cmd", ""},
    {"-title over the file", "engine.title: File\n", nullptr, nullptr, nullptr, nullptr, XDG_SET,
     {"-title", "Cmd"}, "Cmd", ""},
    {"-name picks the file's lines for that name", "other.title: Named\nengine.title: File\n",
     nullptr, nullptr, nullptr, nullptr, XDG_SET, {"-name", "other"}, "Named", ""},
    {"XDG_CONFIG_HOME unset: ~/.config", "*title: Xdg\n", "*title: HomeConf\n", nullptr, nullptr,
     nullptr, XDG_UNSET, {}, "HomeConf", ""},
    {"XDG_CONFIG_HOME empty: ~/.config", "*title: Xdg\n", "*title: HomeConf\n", nullptr, nullptr,
     nullptr, XDG_EMPTY, {}, "HomeConf", ""},
    {"XDG_CONFIG_HOME relative: ~/.config", "*title: Xdg\n", "*title: HomeConf\n", nullptr,
     nullptr, nullptr, XDG_RELATIVE, {}, "HomeConf", ""},
    {"XDG_CONFIG_HOME set: not ~/.config", "*title: Xdg\n", "*title: HomeConf\n", nullptr,
     nullptr, nullptr, XDG_SET, {}, "Xdg", ""},
    {"a bad line among good ones", "*title: File\nnonsense\n*geometry: 10x10\n", nullptr, nullptr,
     nullptr, nullptr, XDG_SET, {}, "File", "engine: XDG:2: not a resource line: nonsense\n"},
    {"an empty file", "", nullptr, "*title: Home\n", nullptr, nullptr, XDG_SET, {}, "Home", ""},
    {"not UTF-8", "*title: caf\xe9\n", nullptr, "*title: Home\n", nullptr, nullptr, XDG_SET, {},
     "Home", "engine: XDG:1: not UTF-8 text; not read\n"},
};

// How a row is run: -help, whose header holds the title, or the program
// itself, whose window is named by it.
enum RunMode { HELP, RUN };

// The title the window of the program run on the compositor has: the name of
// the view with app_id "engine" in sway's tree; empty until there is one.
std::string sway_view_title(const Compositor &c)
{
    RunResult tree = swaymsg(c, {"-t", "get_tree"});
    std::smatch m;
    static const std::regex view("\"name\": \"([^\"]*)\"[^{}]*\"app_id\": \"engine\"");
    if (std::regex_search(tree.out, m, view))
        return m[1];
    return "";
}

// Runs build/engine for the row in fresh folders, on the X server display
// names or on Wayland (on the compositor, for RUN); returns what it wrote, and in
// *title the window's title (RUN) or the usage header's first line (HELP).
// make_config makes the configuration file in place of the row's.
RunResult run_row(const Row &row, RunMode mode, bool wayland, const std::string &display,
                  const Compositor *compositor, std::string *title,
                  const std::function<void(const std::string &)> &make_config = nullptr,
                  std::string *config_path = nullptr)
{
    std::string top = temp_dir();
    std::string xdg = top + "/xdg";
    std::string home = top + "/home";
    fs::create_directories(xdg);
    fs::create_directories(home);
    std::string path = xdg + "/engine/config";
    if (config_path)
        *config_path = path;
    if (make_config) {
        fs::create_directories(xdg + "/engine");
        make_config(path);
    } else if (row.config) {
        write_file(path, row.config);
    }
    if (row.home_config)
        write_file(home + "/.config/engine/config", row.home_config);
    if (row.xdefaults)
        write_file(home + "/.Xdefaults", row.xdefaults);
    RunOptions options;
    if (compositor)
        options = engine_options(*compositor);
    options.env.push_back("HOME=" + home);
    if (row.xenvironment) {
        write_file(top + "/environment", row.xenvironment);
        options.env.push_back("XENVIRONMENT=" + top + "/environment");
    } else {
        options.env.push_back("XENVIRONMENT");
    }
    switch (row.xdg) {
    case XDG_SET:
        options.env.push_back("XDG_CONFIG_HOME=" + xdg);
        break;
    case XDG_UNSET:
        options.env.push_back("XDG_CONFIG_HOME");
        break;
    case XDG_EMPTY:
        options.env.push_back("XDG_CONFIG_HOME=");
        break;
    case XDG_RELATIVE:
        options.env.push_back("XDG_CONFIG_HOME=xdg");
        break;
    }
    std::vector<std::string> args;
    if (wayland) {
        args.push_back("-wayland");
        // The usage text comes before any connection: no compositor needed.
        if (!compositor)
            options.env.push_back("WAYLAND_DISPLAY=engine-test-none");
    } else {
        options.env.push_back("DISPLAY=" + display);
        options.env.push_back("WAYLAND_DISPLAY");
    }
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r;
    title->clear();
    if (mode == HELP) {
        args.push_back("-help");
        r = run_program(engine_command(args), options);
        size_t at = r.err.find("Engine: from the Vellumbra");
        if (at != std::string::npos) {
            size_t start = r.err.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            *title = r.err.substr(start, r.err.find('\n', at) - start);
        }
    } else {
        args.insert(args.end(), {"-geometry", "160x120", "-engine", "BMW M3"});
        Process p;
        if (!p.start(engine_command(args), options))
            return r;
        if (compositor) {
            for (int i = 0; i < 100 && title->empty() && p.running(); i++) {
                *title = sway_view_title(*compositor);
                if (title->empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            r = p.stop(SIGTERM);
        } else {
            Display *dpy = XOpenDisplay(display.c_str());
            std::vector<Window> found =
                dpy ? wait_for_windows_of_pid(dpy, p.pid(), 1, 30) : std::vector<Window>();
            if (found.size() == 1) {
                *title = window_property_text(dpy, found[0], "WM_NAME");
                send_close_request(dpy, found[0]);
                r = p.wait(30);
            } else {
                r = p.stop(SIGTERM);
            }
            if (dpy)
                XCloseDisplay(dpy);
        }
    }
    fs::remove_all(top);
    return r;
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}   // namespace

struct Way {
    const char *name;
    bool wayland;
    RunMode mode;
};

void PrintTo(const Way &way, std::ostream *out)
{
    *out << way.name;
}

class ConfigPrecedence : public testing::TestWithParam<Way> {};

TEST_P(ConfigPrecedence, EachLayerInItsPlace)
{
    const Way &way = GetParam();
    // A server of its own, whose resources the rows set and clear; the usage
    // text is answered before any server is asked.
    XvfbServer server;
    ASSERT_TRUE(server.start());
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    Compositor compositor;
    if (way.wayland && way.mode == RUN) {
        ASSERT_TRUE(sway_start(&compositor)) << "sway did not start";
    }
    for (const Row &row : rows) {
        if (row.server && (way.wayland || way.mode == HELP))
            continue;
        SCOPED_TRACE(row.what);
        Window root = DefaultRootWindow(dpy);
        if (row.server)
            XChangeProperty(dpy, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(row.server),
                            int(strlen(row.server)));
        else
            XDeleteProperty(dpy, root, XA_RESOURCE_MANAGER);
        XSync(dpy, False);

        std::string path, title;
        RunResult r = run_row(row, way.mode, way.wayland, server.display(),
                              way.wayland && way.mode == RUN ? &compositor : nullptr, &title,
                              nullptr, &path);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(title, header(row.title)) << r.err;
        std::string messages = replaced(row.messages, "XDG", path);
        EXPECT_EQ(r.err.substr(0, messages.size()), messages) << r.err;
        if (way.mode == RUN) {
            EXPECT_EQ(r.err, messages);
        }
    }
    XCloseDisplay(dpy);
}

// Files that are no configuration: at most one line, then the defaults (no
// title), and no wait.
TEST_P(ConfigPrecedence, BadFilesGiveOneLineAndTheDefaults)
{
    const Way &way = GetParam();
    Compositor compositor;
    if (way.wayland && way.mode == RUN) {
        ASSERT_TRUE(sway_start(&compositor)) << "sway did not start";
    }
    std::string big(10 * 1024 * 1024, '\n');
    big.replace(0, 14, "*title: Huge\n\n");
    struct Bad {
        const char *what;
        std::function<void(const std::string &)> make;
        const char *message;   // XDG for the path
    } bads[] = {
        {"missing", [](const std::string &) {}, ""},
        {"empty", [](const std::string &p) { write_file(p, ""); }, ""},
        {"a directory", [](const std::string &p) { fs::create_directories(p); },
         "engine: XDG: not a regular file; not read\n"},
        {"a FIFO", [](const std::string &p) { mkfifo(p.c_str(), 0600); },
         "engine: XDG: not a regular file; not read\n"},
        {"unreadable", [](const std::string &p) { symlink("/proc/self/mem", p.c_str()); },
         "engine: XDG: Input/output error; not read\n"},
        {"10 MB long", [&](const std::string &p) { write_file(p, big); },
         "engine: XDG: longer than 262144 bytes; not read\n"},
        {"invalid UTF-8", [](const std::string &p) { write_file(p, "*title: \xc3\x28\n"); },
         "engine: XDG:1: not UTF-8 text; not read\n"},
        {"binary", [](const std::string &p) { write_file(p, std::string("\x7f" "ELF\0\1", 6)); },
         "engine: XDG:1: holds a NUL byte; not read\n"},
    };
    Row row = rows[0];
    for (const Bad &bad : bads) {
        SCOPED_TRACE(bad.what);
        std::string path, title;
        RunResult r = run_row(row, way.mode, way.wayland, default_xvfb().display(),
                              way.wayland && way.mode == RUN ? &compositor : nullptr, &title,
                              bad.make, &path);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(title, header(""));
        std::string message = replaced(bad.message, "XDG", path);
        EXPECT_EQ(r.err.substr(0, message.size()), message) << r.err;
        if (way.mode == RUN) {
            EXPECT_EQ(r.err, message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ConfigPrecedence,
                         testing::Values(Way{"X11", false, RUN}, Way{"Wayland", true, RUN},
                                         Way{"HelpX11", false, HELP},
                                         Way{"HelpWayland", true, HELP}),
                         [](const testing::TestParamInfo<Way> &info) {
                             return std::string(info.param.name);
                         });

// The window's size from the file, which the toolkit's shell would not see
// (it reads its geometry before the file is read); the command line's over it.
TEST(ConfigGeometry, TheFileSizesTheWindowUnderTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int width, height;
    } cases[] = {
        {{}, 320, 200},
        {{"-geometry", "400x300"}, 400, 300},
    };
    std::string dir = temp_dir();
    write_file(dir + "/engine/config", "*geometry: 320x200\n");
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        RunOptions options;
        options.env = {"XDG_CONFIG_HOME=" + dir, "WAYLAND_DISPLAY"};
        Process p;
        ASSERT_TRUE(p.start(engine_command(c.args), options));
        std::vector<Window> found = wait_for_windows_of_pid(dpy, p.pid(), 1, 30);
        ASSERT_EQ(found.size(), 1u) << p.err_so_far();
        XWindowAttributes attributes;
        XGetWindowAttributes(dpy, found[0], &attributes);
        EXPECT_EQ(attributes.width, c.width);
        EXPECT_EQ(attributes.height, c.height);
        send_close_request(dpy, found[0]);
        RunResult r = p.wait(30);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
    }
    XCloseDisplay(dpy);
    fs::remove_all(dir);
}
