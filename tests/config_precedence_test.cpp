// build/engine's configuration file as a user meets it, on X11 and on
// Wayland: found through XDG_CONFIG_HOME (or HOME), read over the defaults
// and the user's and the server's resources, under -xrm and the command
// line, and bad files reported in one line each. The "title" setting shows
// which layer won: it heads the usage text that -help prints.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, so a path like home/.config/engine/config can be given
// whole. The stream is binary so that bytes such as \xe9 or NUL reach the file unchanged.
void write_file(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The start of the usage text as -help prints it. An empty title leaves out the prefix altogether,
// while "File" gives "File: Engine: from the Vellumbra ...", so the first word tells which layer
// won.
std::string header(const std::string &title)
{
    return (title.empty() ? "" : title + ": ") + "Engine: from the Vellumbra " + VELLUMBRA_VERSION +
           " distribution (" + VELLUMBRA_RELEASE_DATE + ")\n";
}

enum XdgMode { XDG_SET, XDG_UNSET, XDG_EMPTY, XDG_RELATIVE };

// One run of the program and what it must print. In the file fields null and "" differ: null makes
// no file, "" makes an empty one.
struct Row {
    const char *what;
    const char *config;        // $XDG_CONFIG_HOME/engine/config, or null
    const char *home_config;   // $HOME/.config/engine/config, or null
    const char *xdefaults;     // $HOME/.Xdefaults, or null
    const char *xenvironment;  // the file XENVIRONMENT names, or null
    const char *server;        // the X server's RESOURCE_MANAGER (X11 only), or null
    // The file from config is written whatever this says, so the rows that expect ~/.config to win
    // have a rival "Xdg" title lying in the other place.
    XdgMode xdg;
    // Put after the platform's own option and before -help.
    std::vector<std::string> args;
    const char *title;         // the title the header shows
    const char *messages;      // before the header; XDG stands for the config's path
};

// The first row must stay the one that sets nothing: BadFilesGiveOneLineAndTheDefaults takes
// rows[0] as its base. Rows are filled by position, so a new field in Row shifts each of them.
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

// Runs build/engine -help for the row in fresh folders; returns its standard
// error. make_config makes the configuration file in place of the row's.
RunResult run_row(const Row &row, bool wayland, const std::string &display,
                  const std::function<void(const std::string &)> &make_config = nullptr,
                  std::string *config_path = nullptr)
{
    std::string top = temp_dir();
    std::string xdg = top + "/xdg";
    std::string home = top + "/home";
    fs::create_directories(xdg);
    fs::create_directories(home);
    std::string path = xdg + "/engine/config";
    // The folder is new on each run and the program's messages name the file in it, so the caller
    // needs the path to build the text it expects.
    if (config_path)
        *config_path = path;
    // make_config wins over row.config. The engine folder is made beforehand because mkfifo and
    // symlink don't create parents; a make_config that does nothing leaves the folder there
    // without a file.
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
    options.env = {"HOME=" + home};
    if (row.xenvironment) {
        write_file(top + "/environment", row.xenvironment);
        options.env.push_back("XENVIRONMENT=" + top + "/environment");
    } else {
        // A name without "=" stands for a variable taken out of the environment, so one set where
        // the tests run can't add a layer of its own.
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
        // Present but empty, unlike the bare name in the case above; the rows expect both to lead
        // to ~/.config.
        options.env.push_back("XDG_CONFIG_HOME=");
        break;
    case XDG_RELATIVE:
        // A value that is no absolute path; the rows expect it to be passed over for ~/.config.
        options.env.push_back("XDG_CONFIG_HOME=xdg");
        break;
    }
    std::vector<std::string> args;
    if (wayland) {
        // The usage text comes before any connection: no compositor needed.
        options.env.push_back("WAYLAND_DISPLAY=engine-test-none");
        args.push_back("-wayland");
    } else {
        options.env.push_back("DISPLAY=" + display);
        options.env.push_back("WAYLAND_DISPLAY");
    }
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("-help");
    RunResult r = run_program(engine_command(args), options);
    // From here on the path in config_path names nothing on disk; it serves only for comparing
    // text.
    fs::remove_all(top);
    return r;
}

// Puts to in place of each from, left to right. from must not be empty: an empty string is found
// at every position and the loop would not end.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a path that itself holds "XDG" isn't
    // replaced again. In "engine: XDG:2: ..." the match is at 8, and the next search starts at 8
    // plus the path's length.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}   // namespace

// The parameter is true for Wayland and false for X11.
class ConfigPrecedence : public testing::TestWithParam<bool> {};

TEST_P(ConfigPrecedence, EachLayerInItsPlace)
{
    bool wayland = GetParam();
    // A server of its own, whose resources the rows set and clear.
    XvfbServer server;
    ASSERT_TRUE(server.start());
    // This connection stays open over all rows: by default an X server resets when its last client
    // leaves, and the root window's properties would go with it.
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    for (const Row &row : rows) {
        // RESOURCE_MANAGER is a property of an X server, so these rows have no meaning on Wayland.
        if (row.server && wayland)
            continue;
        SCOPED_TRACE(row.what);
        Window root = DefaultRootWindow(dpy);
        // Each row either replaces the property or deletes it, since a title left by the row
        // before would count as another layer. Deleting one that isn't there does no harm.
        if (row.server)
            XChangeProperty(dpy, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(row.server),
                            int(strlen(row.server)));
        else
            XDeleteProperty(dpy, root, XA_RESOURCE_MANAGER);
        // Xlib buffers requests. Without waiting here, the program, on a connection of its own,
        // could read the resources before the change arrived.
        XSync(dpy, False);

        std::string path;
        RunResult r = run_row(row, wayland, server.display(), nullptr, &path);
        EXPECT_EQ(r.exit_status, 0);
        std::string expected = replaced(row.messages, "XDG", path) + header(row.title);
        // Only the beginning is compared, as the rest of the usage text follows the header. An
        // unexpected message before the header still fails, because it shifts the text.
        EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    }
    XCloseDisplay(dpy);
}

// Files that are no configuration: at most one line, then the defaults (the
// header without a title), and no wait.
TEST_P(ConfigPrecedence, BadFilesGiveOneLineAndTheDefaults)
{
    bool wayland = GetParam();
    std::string big(10 * 1024 * 1024, '\n');
    // The text is 14 bytes long and replaces 14, so the size stays 10485760, 40 times the limit in
    // the message. Being a good line, it would show as "Huge" in the header if the file's start
    // were used.
    big.replace(0, 14, "*title: Huge\n\n");
    // make gets a path whose folder exists already. The binary case passes its length, 6, because
    // a plain C string would end at the NUL, and its literal is split because the E would
    // otherwise be read as a further hex digit of \x7f.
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
        std::string path;
        RunResult r = run_row(row, wayland, default_xvfb().display(), bad.make, &path);
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here; a
        // program that tried would hang until the time limit.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 0);
        // The header without a title also shows that nothing of the rejected file was used, as
        // several of them begin with a title line.
        std::string expected = replaced(bad.message, "XDG", path) + header("");
        EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, ConfigPrecedence, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             // These become the ends of the test names, such as
                             // EachLayerInItsPlace/X11; googletest wants them unique and without
                             // spaces or dashes.
                             return info.param ? "Wayland" : "X11";
                         });
