// scripts/run and scripts/preview as a newcomer runs them: from a Wayland
// session, and with no display at all. They show or capture the demo where
// they say, and fail, saying why, when what they captured is one flat
// colour. They build into this test's own build directory (BUILD_DIR),
// which is up to date, so their set-up installs and builds nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string scripts_dir = std::string(TESTS_SOURCE_DIR) + "/../scripts";

std::string build_dir()
{
    return fs::path(engine_binary()).parent_path().string();
}

// No X server and no compositor, unless a case gives one.
RunOptions script_options(const std::vector<std::string> &more = {})
{
    RunOptions options;
    options.env = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "BUILD_DIR=" + build_dir()};
    options.env.insert(options.env.end(), more.begin(), more.end());
    options.timeout = 120;
    return options;
}

// A private directory, removed with what is in it at the end of a test.
struct TempDir {
    std::string path = temp_dir();
    ~TempDir()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

// The file a line of the script's output names.
std::string named_file(const std::string &out, const std::regex &line)
{
    std::smatch m;
    return std::regex_search(out, m, line) ? m[1].str() : std::string();
}

// What make and CMake print while building: "[ 42%] Building CXX object
// ...", "[100%] Built target engine", "-- Configuring done".
const std::regex build_line("(^|\n)(\\[ *[0-9]+%\\]|-- |Scanning dependencies|Consolidate compiler)");

std::string read_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void remove_shot(const std::string &path)
{
    if (path.empty())
        return;
    std::error_code error;
    fs::remove(path, error);
    // The directory the script made, when nothing else is in it.
    fs::remove(fs::path(path).parent_path(), error);
}

}  // namespace

TEST(ScriptsPreview, FromAWaylandSessionCapturesItsOwnServer)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c));
    TempDir dir;
    std::string gif = dir.path + "/preview.gif";
    RunOptions options = script_options(c.client_env());
    RunResult r = run_program({scripts_dir + "/preview", "-o", gif, "-titles"}, options);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("preview: wrote " + gif + " ("), std::string::npos) << r.out;
    std::error_code error;
    EXPECT_GT(fs::file_size(gif, error), 20000u) << "a picture of a running engine is no 4 KB";
}

TEST(ScriptsPreview, AFlatCaptureIsRefused)
{
    TempDir dir;
    std::string gif = dir.path + "/flat.gif";
    // A window off the screen: nothing to see but the black root.
    RunResult r = run_program(
        {scripts_dir + "/preview", "-o", gif, "-geometry", "100x100+5000+5000"}, script_options());
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("preview: every frame is one flat colour (srgb(0,0,0)): the demo drew "
                         "nothing on the X server; no preview written\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(gif));
}

TEST(ScriptsRun, WithoutADisplayRunsOnAPrivateServer)
{
    const std::regex saved("run: screenshot saved to (.*\\.png)\n");
    const std::regex flat("run: the screenshot (.*\\.png) is one flat colour");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    } const cases[] = {
        {{"-titles"}, 0, "run: screenshot saved to "},
        {{"-geometry", "100x100+5000+5000"},
         1,
         "is one flat colour (gray(0)): the demo drew nothing"},
        {{"-help"}, 0, "run: engine ended with status 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> argv = {scripts_dir + "/run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = run_program(argv, script_options());
        remove_shot(named_file(r.out, saved));
        remove_shot(named_file(r.err, flat));
        EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find("run: no display; running on a private Xvfb"), std::string::npos)
            << r.out;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        // The build's lines stay in the log: make's progress and targets,
        // CMake's status lines.
        EXPECT_FALSE(std::regex_search(r.out + r.err, build_line)) << r.out << r.err;
    }
}

// A build that fails shows what it printed, and the demo is not run: here a
// build directory whose cache belongs to another source tree.
TEST(ScriptsRun, AFailingBuildShowsItsLog)
{
    TempDir dir;
    std::ofstream(dir.path + "/CMakeCache.txt") << "CMAKE_HOME_DIRECTORY:INTERNAL=/nonexistent/tree\n";
    RunOptions options = script_options();
    options.env.push_back("BUILD_DIR=" + dir.path);
    RunResult r = run_program({scripts_dir + "/run", "-help"}, options);
    std::string log = named_file(r.err, std::regex("run: the build failed; its output is above and in (.*)\n"));
    ASSERT_NE(log, "") << r.out << r.err;
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("CMake Error: The source \"" + fs::canonical(std::string(TESTS_SOURCE_DIR) + "/..").string() +
                         "/CMakeLists.txt\" does not match the source \"/nonexistent/tree/CMakeLists.txt\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(read_text(log).find("CMake Error"), std::string::npos) << log;
    EXPECT_EQ(r.out.find("run: no display"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("run: engine ended"), std::string::npos) << r.out;
    std::error_code error;
    fs::remove(log, error);
}

// In a Wayland session the script becomes the program, a client of that
// compositor, which a signal ends in order.
TEST(ScriptsRun, InAWaylandSessionShowsTheDemoThere)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c));
    Process p;
    ASSERT_TRUE(p.start({scripts_dir + "/run", "-titles"}, script_options(c.client_env())));
    std::string exe;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p.running() && std::chrono::steady_clock::now() < end) {
        std::error_code error;
        exe = fs::read_symlink("/proc/" + std::to_string(p.pid()) + "/exe", error).string();
        if (exe == fs::canonical(engine_binary()).string())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(exe, fs::canonical(engine_binary()).string()) << p.out_so_far() << p.err_so_far();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(p.running()) << p.err_so_far();
    RunResult r = p.stop(SIGTERM, 20);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.find("private Xvfb"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("can't open"), std::string::npos) << r.err;
}
