// engine -check-config as a user runs it, with no display at all: what it
// says of the configuration file, line by line, its summary and its status;
// the file found by the same rules as start-up, for the program's own name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, so a path such as engine/config inside a new temporary
// folder works. Binary mode keeps CRLF endings and non-UTF-8 bytes exactly as the case spells
// them, and the stream closes on return, before any program reads the file.
void write_file(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Each search resumes after the text just put in, so a replacement that itself holds the searched
// text is not replaced again. The searched text must not be empty: an empty one is found at every
// position and the loop would not end.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}   // namespace

// Each case runs the program once on a file of its own and compares both output streams whole, so
// an extra message fails as surely as a missing one.
TEST(ConfigCheck, WithoutAnyDisplay)
{
    struct Case {
        const char *what;
        const char *file;   // null: no file; "<dir>": a folder there
        std::vector<std::string> args;
        // 1 as soon as the case has a problem, otherwise 0; a file that does not exist counts as
        // no problem.
        int status;
        // The summary counts accepted lines and problems apart: of the five CRLF lines only
        // "*titles: true" is accepted, giving "1 setting, 4 problems". With -name foo, the
        // engine*delay line counts as the one setting although its value is bad.
        const char *out;   // @F stands for the file's path
        // Control characters are expected spelled out: the byte 0x07 appears as the four
        // characters \x07.
        const char *err;
    } cases[] = {
        {"a good file", "! mine\n*titles: true\n*delay: 20000\nXft.dpi: 96\n", {"-check-config"}, 0,
         "@F: 3 settings, 0 problems\n", ""},
        {"a file of problems, CRLF",
         "*titels: true\r\n*delay: fast\r\nno colon here\r\n*titles: true\r\n*fps: on\r\n",
         {"-check-config"}, 1, "@F: 1 setting, 4 problems\n",
         "engine: @F:1: no setting titels (did you mean titles?)\n"
         "engine: @F:2: delay must be an integer, not fast; line ignored\n"
         "engine: @F:3: not a resource line: no colon here\n"
         "engine: @F:5: no setting fps (did you mean doFPS?)\n"},
        {"the two-dash form, among other options",
         "*engine: porsche_911\n*move: maybe\n", {"-engine", "bmw_m3", "--check-config"}, 1,
         "@F: 1 setting, 1 problem\n",
         "engine: @F:2: move must be boolean, not maybe; line ignored\n"},
        {"another name: its lines are checked, the program's are another's",
         "engine*delay: fast\nfoo.delay: slow\n", {"-name", "foo", "-check-config"}, 1,
         "@F: 1 setting, 1 problem\n",
         "foo: @F:2: delay must be an integer, not slow; line ignored\n"},
        {"control characters", "*title: ok\n*dela\x1b[2Jy: 1\n*delay: 1\x07\n", {"-check-config"}, 1,
         "@F: 1 setting, 2 problems\n",
         "engine: @F:2: not a resource line: *dela\\x1b[2Jy: 1\n"
         "engine: @F:3: delay must be an integer, not 1\\x07; line ignored\n"},
        {"no file", nullptr, {"-check-config"}, 0, "@F: no such file; nothing to check\n", ""},
        {"a folder", "<dir>", {"-check-config"}, 1, "@F: 0 settings, 1 problem\n",
         "engine: @F: not a regular file; not read\n"},
        {"not UTF-8", "*title: caf\xE9\n", {"-check-config"}, 1, "@F: 0 settings, 1 problem\n",
         "engine: @F:1: not UTF-8 text; not read\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = temp_dir();
        std::string path = dir + "/engine/config";
        // The null test must come first, since a std::string cannot be built from a null pointer.
        if (c.file && std::string(c.file) == "<dir>")
            fs::create_directories(path);
        else if (c.file)
            write_file(path, c.file);
        RunOptions options;
        // An entry without "=" removes the variable; with "=" it sets it.
        options.env = {"XDG_CONFIG_HOME=" + dir, "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
        RunResult r = run_program(engine_command(c.args), options);
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        // The folder differs from run to run, so the path can only be filled in here.
        EXPECT_EQ(r.out, replaced(c.out, "@F", path));
        EXPECT_EQ(r.err, replaced(c.err, "@F", path));
        fs::remove_all(dir);
    }
}

// A key of 10,000 characters and a value of 100 KB: one bounded line each.
TEST(ConfigCheck, HugeLinesGiveBoundedLines)
{
    std::string dir = temp_dir();
    std::string path = dir + "/engine/config";
    // At about 110 KB the file stays below the 262144 bytes above which it would not be read at
    // all, so both lines reach the line checks. The value is all digits, yet far too large for an
    // integer.
    write_file(path, "*" + std::string(10000, 'k') + ": 1\n*delay: " + std::string(100000, '7') + "\n");
    RunOptions options;
    options.env = {"XDG_CONFIG_HOME=" + dir, "DISPLAY", "WAYLAND_DISPLAY"};
    RunResult r = run_program(engine_command({"-check-config"}), options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, path + ": 0 settings, 2 problems\n");
    // Both the key and the value are quoted up to 200 characters, then "..." marks the cut.
    EXPECT_EQ(r.err, "engine: " + path + ":1: no setting " + std::string(200, 'k') + "...\n" +
                         "engine: " + path + ":2: delay must be an integer, not " +
                         std::string(200, '7') + "...; line ignored\n");
    fs::remove_all(dir);
}

// Neither XDG_CONFIG_HOME nor HOME: no place for a file, said in one line.
TEST(ConfigCheck, NoPlaceForTheFile)
{
    RunOptions options;
    // HOME has to go too, or ~/.config would serve as the fallback.
    options.env = {"XDG_CONFIG_HOME", "HOME", "DISPLAY", "WAYLAND_DISPLAY"};
    RunResult r = run_program(engine_command({"-check-config"}), options);
    EXPECT_EQ(r.exit_status, 1);
    // Without a path there is nothing to sum up, so standard output stays empty.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "engine: no configuration file to check: neither XDG_CONFIG_HOME nor HOME is set\n");
}
