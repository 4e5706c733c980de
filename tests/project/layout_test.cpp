// The house's layout: the portable core sees neither platform, no two folders
// include each other, and only the platform folders call X or Wayland.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static const fs::path source_top = fs::path(TESTS_SOURCE_DIR).parent_path();

static const char *const core_folders[] = {"common", "gl", "text", "adapter", "meter", "engine"};
static const char *const platform_folders[] = {"x11", "wayland", "snapshot"};

struct SourceFile {
    std::string folder;
    std::string name;   // relative to the top
    std::string text;
};

// Comments out, so that a folder named in a comment is not an include.
static std::string code_of(const std::string &in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); i++) {
        if (in.compare(i, 2, "//") == 0) {
            while (i < in.size() && in[i] != '\n')
                i++;
            out += '\n';
        } else if (in.compare(i, 2, "/*") == 0) {
            size_t end = in.find("*/", i + 2);
            i = end == std::string::npos ? in.size() : end + 1;
        } else {
            out += in[i];
        }
    }
    return out;
}

static std::vector<SourceFile> folder_sources(const std::vector<std::string> &folders)
{
    std::vector<SourceFile> files;
    for (const std::string &folder : folders) {
        for (const fs::directory_entry &e : fs::directory_iterator(source_top / folder)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            files.push_back({folder, fs::relative(e.path(), source_top).string(),
                             code_of(text.str())});
        }
    }
    return files;
}

static std::vector<std::string> product_folders()
{
    std::vector<std::string> folders(std::begin(core_folders), std::end(core_folders));
    folders.insert(folders.end(), std::begin(platform_folders), std::end(platform_folders));
    folders.push_back("main");
    return folders;
}

// Folder -> the folders its files include.
static std::map<std::string, std::set<std::string>> include_graph()
{
    std::map<std::string, std::set<std::string>> graph;
    const std::regex include(R"re(#\s*include\s*"([a-z0-9_]+)/[^"]+")re");
    for (const SourceFile &f : folder_sources(product_folders()))
        for (std::sregex_iterator it(f.text.begin(), f.text.end(), include), end; it != end; ++it)
            if ((*it)[1] != f.folder)
                graph[f.folder].insert((*it)[1]);
    return graph;
}

TEST(Layout, NoTwoFoldersIncludeEachOther)
{
    auto graph = include_graph();
    ASSERT_FALSE(graph.empty());
    for (const auto &[folder, includes] : graph)
        for (const std::string &other : includes)
            EXPECT_FALSE(graph[other].count(folder)) << folder << " and " << other;
}

TEST(Layout, TheCoreIncludesNoPlatformNorMain)
{
    auto graph = include_graph();
    for (const char *core : core_folders)
        for (const char *above : {"x11", "wayland", "snapshot", "main"})
            EXPECT_FALSE(graph[core].count(above)) << core << " includes " << above;
    // Nor does one platform include another, nor main.
    for (const char *one : platform_folders) {
        for (const char *other : platform_folders) {
            if (strcmp(one, other) == 0)
                continue;
            EXPECT_FALSE(graph[one].count(other)) << one << " includes " << other;
        }
        EXPECT_FALSE(graph[one].count("main")) << one << " includes main";
    }
}

// Calls that reach a server or a compositor. Functions that never touch a
// server are the core's to call: the resource database (Xrm*), geometry
// parsing, the keysym helpers, XFree, and fontconfig.
static const std::regex server_call(
    R"re(\b(X(?!rm)[A-Z][A-Za-z]*|Xt[A-Z][A-Za-z]*|Xft[A-Z][A-Za-z]*|wl_[a-z_]+|xkb_[a-z_]+|zwlr_[a-z_0-9]+|xdg_[a-z_]+)\s*\()re");
static const std::set<std::string> server_free_calls = {"XParseGeometry", "XFree",
                                                        "XStringToKeysym", "XKeysymToString"};

TEST(Layout, OnlyThePlatformsCallXOrWayland)
{
    std::vector<std::string> folders(std::begin(core_folders), std::end(core_folders));
    int files = 0;
    for (const SourceFile &f : folder_sources(folders)) {
        files++;
        for (std::sregex_iterator it(f.text.begin(), f.text.end(), server_call), end; it != end;
             ++it)
            EXPECT_TRUE(server_free_calls.count((*it)[1])) << f.name << " calls " << (*it)[1];
    }
    EXPECT_GT(files, 20);
}

// One frame loop: the platforms supply their events and a wait, and only the
// loop takes the signals' bits or slices a delay.
TEST(Layout, OneFrameLoopTakesTheSignalsAndSlicesTheDelay)
{
    const std::regex call(R"re(\b(signals_take|frame_slice|frame_loop_run)\s*\()re");
    std::map<std::string, std::set<std::string>> callers;
    for (const SourceFile &f : folder_sources({"x11", "wayland", "snapshot", "main"}))
        for (std::sregex_iterator it(f.text.begin(), f.text.end(), call), end; it != end; ++it)
            callers[(*it)[1]].insert(f.name);
    EXPECT_EQ(callers["signals_take"], std::set<std::string>{});
    EXPECT_EQ(callers["frame_slice"], std::set<std::string>{});
    // Each platform runs it once, from its entry.
    EXPECT_EQ(callers["frame_loop_run"],
              (std::set<std::string>{"x11/loop.cpp", "wayland/run.cpp"}));
}

// main chooses a platform and runs its entry: it includes no platform's
// header and calls nothing of X, Wayland or a platform's own.
TEST(Layout, MainMakesNoPlatformCall)
{
    std::ifstream in(source_top / "main" / "main.cpp");
    std::stringstream text;
    text << in.rdbuf();
    std::string code = code_of(text.str());
    ASSERT_NE(code.find("int main("), std::string::npos);
    const std::regex platform_include(R"re(#\s*include\s*"(x11|wayland|snapshot)/)re");
    EXPECT_FALSE(std::regex_search(code, platform_include));
    const std::regex call(
        R"re(\b(X[A-Z][A-Za-z]*|Xt[A-Z][A-Za-z]*|wl_[a-z_]+|x11_[a-z_]+|wayland_[a-z_]+|snapshot_[a-z_]+|harness_[a-z_]+)\s*\()re");
    std::smatch m;
    EXPECT_FALSE(std::regex_search(code, m, call)) << m.str();
}

// The tests are laid out as the code is: one folder for each product folder,
// the runs of the program in end_to_end/, the tree's and the rig's checks in
// project/, and every helper in support/.
TEST(Layout, TestsMirrorTheProductFolders)
{
    std::set<std::string> allowed(std::begin(core_folders), std::end(core_folders));
    allowed.insert(std::begin(platform_folders), std::end(platform_folders));
    allowed.insert({"end_to_end", "project", "support", "data", "fonts", "protocols"});
    const fs::path tests = source_top / "tests";
    int programs = 0;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(tests)) {
        fs::path relative = fs::relative(e.path(), tests);
        std::string top = relative.begin()->string();
        if (e.is_directory() && relative == relative.filename()) {
            EXPECT_TRUE(allowed.count(top)) << "tests/" << top << " is no product folder";
        }
        if (!e.is_regular_file())
            continue;
        std::string name = e.path().filename().string();
        std::string ext = e.path().extension().string();
        if (relative == relative.filename()) {
            EXPECT_TRUE(ext != ".cpp" && ext != ".h") << "tests/" << name << " is in no folder";
        }
        if (ext == ".h") {
            EXPECT_EQ(top, "support") << "tests/" << relative.string() << ": helpers go in support/";
        }
        if (name.size() > 9 && name.compare(name.size() - 9, 9, "_test.cpp") == 0) {
            programs++;
            EXPECT_NE(top, "support") << relative.string();
        }
    }
    EXPECT_GT(programs, 60);
}

// The snapshot draws without any display: it calls EGL, never X or Wayland,
// and names neither's EGL platform.
TEST(Layout, TheSnapshotCallsNeitherXNorWayland)
{
    const std::regex display_platform(R"re(\bEGL_PLATFORM_(X11|XCB|WAYLAND)_[A-Z]+\b)re");
    int files = 0;
    for (const SourceFile &f : folder_sources({"snapshot"})) {
        files++;
        for (std::sregex_iterator it(f.text.begin(), f.text.end(), server_call), end; it != end;
             ++it)
            EXPECT_TRUE(server_free_calls.count((*it)[1])) << f.name << " calls " << (*it)[1];
        EXPECT_FALSE(std::regex_search(f.text, display_platform)) << f.name;
        EXPECT_EQ(f.text.find("wayland"), std::string::npos) << f.name << " names wayland";
    }
    EXPECT_GE(files, 4);
}
