// A running build/engine told to re-read its configuration file (SIGUSR1)
// and to switch engines (SIGUSR2), on X11 and on Wayland, seen in its
// pictures: titles, the meter, the delay, the motion and the engine's name
// follow the file where the command line leaves them to it; a bad file or
// an unknown engine gives one message and the program runs on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/record.h"
#include "support/run.h"
#include "support/sanitizer.h"
#include "support/xclient.h"

namespace fs = std::filesystem;

namespace {

// One running engine and the copies of its picture, on either platform.
class Rig {
public:
    virtual ~Rig() = default;
    virtual bool start(const std::vector<std::string> &args, const std::string &config_home) = 0;
    virtual bool shot(Shot *shot) = 0;
    Process process;
};

class X11Rig : public Rig {
public:
    X11Rig() : dpy_(XOpenDisplay(nullptr)) {}
    ~X11Rig() override
    {
        if (process.running())
            process.stop(SIGTERM);
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool start(const std::vector<std::string> &args, const std::string &config_home) override
    {
        RunOptions options;
        options.env = {"XDG_CONFIG_HOME=" + config_home, "WAYLAND_DISPLAY"};
        if (!dpy_ || !process.start(engine_command(args), options))
            return false;
        std::vector<Window> found = wait_for_windows_of_pid(dpy_, process.pid(), 1, 30);
        if (found.size() != 1)
            return false;
        window_ = found[0];
        return true;
    }
    bool shot(Shot *shot) override
    {
        Pixels pixels;
        if (!grab_window(dpy_, window_, &pixels))
            return false;
        shot->w = pixels.width;
        shot->h = pixels.height;
        shot->rgb.resize(size_t(pixels.width) * size_t(pixels.height) * 3);
        for (size_t i = 0; i < pixels.rgb.size(); i++) {
            shot->rgb[3 * i] = (unsigned char)(pixels.rgb[i] >> 16);
            shot->rgb[3 * i + 1] = (unsigned char)(pixels.rgb[i] >> 8);
            shot->rgb[3 * i + 2] = (unsigned char)pixels.rgb[i];
        }
        return true;
    }

private:
    Display *dpy_;
    Window window_ = 0;
};

class WaylandRig : public Rig {
public:
    ~WaylandRig() override
    {
        if (process.running())
            process.stop(SIGTERM);
    }
    bool start(const std::vector<std::string> &args, const std::string &config_home) override
    {
        if (!sway_start(&compositor_))
            return false;
        RunOptions options = engine_options(compositor_);
        options.env.push_back("XDG_CONFIG_HOME=" + config_home);
        std::vector<std::string> all = {"-wayland"};
        all.insert(all.end(), args.begin(), args.end());
        if (!process.start(engine_command(all), options))
            return false;
        Shot s;
        return shot_until(compositor_, "", &s, [](const Shot &x) { return !lit_box(x).empty(); });
    }
    bool shot(Shot *shot) override { return screenshot(compositor_, "", shot); }

private:
    Compositor compositor_;
};

void write_file(const std::string &path, const std::string &text)
{
    fs::remove_all(path);
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The picture, seen as the checks need it.
bool has_title(const Shot &s)
{
    return !title_box(s).empty();
}

bool has_meter(const Shot &s)
{
    return !meter_box(s, 0, 0, s.w, s.h).empty();
}

int title_width(const Shot &s)
{
    Box b = title_box(s);
    return b.empty() ? 0 : b.x1 - b.x0 + 1;
}

// One step of a case: the file made anew (unless keep), the signals sent,
// then what the pictures must show, within `seconds` (or, for a check that
// something stays as it is, after them).
struct Step {
    bool keep;
    std::string file;   // "<dir>" makes a directory of the file's path
    std::vector<int> signals;
    const char *expect;
    std::function<bool(Rig &, const Shot &before)> check;
    double seconds;
};

struct Case {
    const char *what;
    std::string first_file;
    std::vector<std::string> args;
    std::function<bool(const Shot &)> first;   // the picture before any step
    std::vector<Step> steps;
    std::vector<std::string> err_lines;        // what standard error must hold; DIR: the folder
};

// Waits for a picture that passes.
bool shows(Rig &rig, std::function<bool(const Shot &)> test, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        Shot s;
        if (rig.shot(&s) && test(s))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Still for a second: two pictures a second apart are the same.
bool still(Rig &rig)
{
    Shot a, b;
    if (!rig.shot(&a))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return rig.shot(&b) && a.rgb == b.rgb;
}

// How far the model's box moves in half a second, edge by edge: the most of
// three looks. The crank turns in a model held still, which moves a few
// edges a little; a model that tumbles or wanders moves them all.
long box_motion(Rig &rig)
{
    long most = 0;
    for (int i = 0; i < 3; i++) {
        Shot a, b;
        if (!rig.shot(&a))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!rig.shot(&b))
            return -1;
        Box p = lit_box(a), q = lit_box(b);
        long moved = labs(long(p.x0 - q.x0)) + labs(long(p.y0 - q.y0)) + labs(long(p.x1 - q.x1)) +
                     labs(long(p.y1 - q.y1));
        most = std::max(most, moved);
    }
    return most;
}

const std::vector<std::string> still_bmw = {"-engine", "BMW M3", "-no-move", "-no-spin"};

std::vector<Case> reload_cases()
{
    auto showing = [](std::function<bool(const Shot &)> test) {
        return [test](Rig &rig, const Shot &) { return shows(rig, test, 20); };
    };
    auto staying = [](std::function<bool(const Shot &)> test) {
        return [test](Rig &rig, const Shot &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            Shot s;
            return rig.shot(&s) && test(s);
        };
    };
    auto no_title = [](const Shot &s) { return !has_title(s); };
    return {
        {"titles and the meter turned on",
         "",
         still_bmw,
         [](const Shot &s) { return !has_title(s) && !has_meter(s); },
         {{false, "*titles: true\n*doFPS: true\n", {SIGUSR1}, "both shown",
           showing([](const Shot &s) { return has_title(s) && has_meter(s); }), 20}},
         {}},
        {"titles turned off again",
         "*titles: true\n",
         still_bmw,
         has_title,
         {{false, "! nothing\n", {SIGUSR1}, "no title", showing(no_title), 20}},
         {}},
        {"the command line keeps its own",
         "",
         {"-engine", "BMW M3", "-no-move", "-no-spin", "-no-titles"},
         no_title,
         {{false, "*titles: true\nengine.titles: true\n", {SIGUSR1}, "still no title",
           staying(no_title), 0}},
         {}},
        {"a long delay stills the picture",
         "",
         still_bmw,
         [](const Shot &) { return true; },
         {{false, "", {}, "moving before", [](Rig &rig, const Shot &) { return !still(rig); }, 0},
          {false, "*delay: 5000000\n", {SIGUSR1}, "still after",
           [](Rig &rig, const Shot &) {
               std::this_thread::sleep_for(std::chrono::milliseconds(300));
               return still(rig);
           },
           0}},
         {}},
        {"move and spin turned on",
         "*move: false\n*spin: false\n",
         {"-engine", "BMW M3"},
         [](const Shot &) { return true; },
         {{true, "", {}, "the model keeps still",
           [](Rig &rig, const Shot &) {
               long before = box_motion(rig);
               return before >= 0 && before < 20;
           },
           0},
          {false, "*move: true\n*spin: true\n", {SIGUSR1}, "the model moves",
           [](Rig &rig, const Shot &) {
               std::this_thread::sleep_for(std::chrono::milliseconds(300));
               long after = box_motion(rig);
               return after > 40;
           },
           0}},
         {}},
        {"a new engine waits for the next change",
         "*engine: VW Beetle\n*titles: true\n",
         {"-no-move", "-no-spin"},
         has_title,
         {{false, "*engine: Honda Insight\n*titles: true\n", {SIGUSR1}, "the same title",
           [](Rig &rig, const Shot &before) {
               std::this_thread::sleep_for(std::chrono::milliseconds(1500));
               Shot s;
               return rig.shot(&s) && title_width(s) == title_width(before);
           },
           0},
          {true, "", {SIGUSR2}, "a wider title",
           [](Rig &rig, const Shot &before) {
               int vw = title_width(before);
               return shows(rig, [vw](const Shot &s) { return title_width(s) > vw + 30; }, 20);
           },
           0},
          // Back to the first, whose title was seen: the same width exactly.
          {false, "*engine: VW Beetle\n*titles: true\n", {SIGUSR1, SIGUSR2}, "the first again",
           [](Rig &rig, const Shot &before) {
               int vw = title_width(before);
               return shows(rig, [vw](const Shot &s) { return title_width(s) == vw; }, 20);
           },
           0}},
         {}},
        {"an unknown engine is told once and changes nothing",
         "*engine: VW Beetle\n*titles: true\n",
         {"-no-move", "-no-spin"},
         has_title,
         {{false, "*engine: Nonsense\n*titles: true\n", {SIGUSR1, SIGUSR1}, "runs on",
           [](Rig &rig, const Shot &before) {
               std::this_thread::sleep_for(std::chrono::milliseconds(1500));
               Shot s;
               return rig.process.running() && rig.shot(&s) &&
                      title_width(s) == title_width(before);
           },
           0}},
         {"engine: unknown engine type \"Nonsense\"", "engine: available models are:"}},
        {"bad lines are told once, however many reloads read them",
         "*titles: true\n*delay: bogus\n*titels: false\n",
         still_bmw,
         has_title,
         {{true, "", {SIGUSR1, SIGUSR1, SIGUSR1, SIGUSR1, SIGUSR1}, "the title stays",
           staying(has_title), 0},
          {false, "*titles: true\r\n*delay: soon\r\n", {SIGUSR1, SIGUSR1, SIGUSR1},
           "a changed file is told again, once", staying(has_title), 0}},
         {"engine: DIR/engine/config:2: delay must be an integer, not bogus; line ignored",
          "engine: DIR/engine/config:3: no setting titels (did you mean titles?)",
          "engine: DIR/engine/config:2: delay must be an integer, not soon; line ignored"}},
        {"a bad file gives the defaults and one line",
         "*titles: true\n",
         still_bmw,
         has_title,
         {{false, "<dir>", {SIGUSR1, SIGUSR1}, "no title", showing(no_title), 20}},
         {"engine: DIR/engine/config: not a regular file; not read"}},
    };
}

int lines_holding(const std::string &text, const std::string &line)
{
    int n = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos;
         at = text.find(line + "\n", at + 1))
        n += at == 0 || text[at - 1] == '\n';
    return n;
}

std::unique_ptr<Rig> rig_for(bool wayland)
{
    if (wayland)
        return std::make_unique<WaylandRig>();
    return std::make_unique<X11Rig>();
}

}   // namespace

class ConfigReload : public testing::TestWithParam<bool> {};

TEST_P(ConfigReload, RunningEnginesFollowTheFile)
{
    for (const Case &c : reload_cases()) {
        SCOPED_TRACE(c.what);
        std::string dir = temp_dir();
        fs::create_directories(dir + "/engine");
        std::string path = dir + "/engine/config";
        write_file(path, c.first_file);
        std::unique_ptr<Rig> rig = rig_for(GetParam());
        ASSERT_TRUE(rig->start(c.args, dir)) << rig->process.err_so_far();
        Shot before;
        ASSERT_TRUE(shows(*rig, [&](const Shot &s) { return !lit_box(s).empty() && c.first(s); }, 20))
            << rig->process.err_so_far();
        ASSERT_TRUE(rig->shot(&before));
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.expect);
            if (!step.keep) {
                if (step.file == "<dir>") {
                    fs::remove_all(path);
                    fs::create_directories(path);
                } else {
                    write_file(path, step.file);
                }
            }
            for (int signo : step.signals) {
                kill(rig->process.pid(), signo);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_TRUE(step.check(*rig, before)) << rig->process.err_so_far();
        }
        RunResult r = rig->process.stop(SIGTERM);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        // Each line once, however many reloads read the same thing; nothing
        // else said.
        std::string expected;
        for (std::string line : c.err_lines) {
            for (size_t at = line.find("DIR"); at != std::string::npos; at = line.find("DIR"))
                line.replace(at, 3, dir);
            EXPECT_EQ(lines_holding(r.err, line), 1) << line << "\n" << r.err;
        }
        if (c.err_lines.empty()) {
            EXPECT_EQ(r.err, "");
        }
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, ConfigReload, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "Wayland" : "X11";
                         });

namespace {

long resident_kb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// 10,000 signals spread over about a second.
void flood(pid_t pid, int signo)
{
    for (int i = 0; i < 10000; i++) {
        kill(pid, signo);
        if (i % 10 == 9)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}   // namespace

// A flood of reloads costs each frame at most one read of the file: the
// frames come as often as without it, the memory stays where it was (within
// the allocator's own ups and downs of a megabyte or two), and a bad line of
// the file is told once.
TEST(SignalFlood, TenThousandReloadsInASecond)
{
    std::string dir = temp_dir();
    fs::create_directories(dir + "/engine");
    // Two thousand lines more, so that a reload that kept what it read
    // would cost megabytes: another program's, which are kept unchecked.
    std::string text = "*titles: true\nnot a line\n*delay: 20000\n";
    for (int i = 0; i < 2000; i++)
        text += "Other*unread" + std::to_string(i) + ": a value nothing reads, " + std::to_string(i) +
                "\n";
    write_file(dir + "/engine/config", text);
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    RunOptions options;
    options.env = {"XDG_CONFIG_HOME=" + dir, "WAYLAND_DISPLAY"};
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-geometry", "320x240", "-engine", "BMW M3"}), options));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
    ASSERT_EQ(own.size(), 1u) << p.err_so_far();
    // A frame is shown with one put of its image, through shared memory or
    // the connection.
    int shm_opcode = 0, event = 0, error = 0;
    XQueryExtension(x.dpy, "MIT-SHM", &shm_opcode, &event, &error);
    RequestCount shm_puts(own[0], shm_opcode ? shm_opcode : X_PutImage);
    RequestCount puts(own[0], X_PutImage);
    ASSERT_TRUE(puts.started()) << "no RECORD extension";
    auto frames = [&] { return (shm_opcode ? shm_puts.so_far() : 0) + puts.so_far(); };

    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    auto t0 = std::chrono::steady_clock::now();
    long f0 = frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto t1 = std::chrono::steady_clock::now();
    long f1 = frames();
    double calm = double(f1 - f0) / std::chrono::duration<double>(t1 - t0).count();

    flood(p.pid(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    [[maybe_unused]] long rss_before = resident_kb(p.pid());
    auto t2 = std::chrono::steady_clock::now();
    long f2 = frames();
    flood(p.pid(), SIGUSR1);
    flood(p.pid(), SIGUSR1);
    auto t3 = std::chrono::steady_clock::now();
    long f3 = frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    [[maybe_unused]] long rss_after = resident_kb(p.pid());
    double flooded = double(f3 - f2) / std::chrono::duration<double>(t3 - t2).count();

    // About 50 a second with a delay of 20 ms; neither stalled nor hurried.
    EXPECT_GT(calm, 10) << p.err_so_far();
    EXPECT_GT(flooded, calm * 0.6) << calm;
    EXPECT_LT(flooded, calm * 1.4) << calm;
#if !TEST_UNDER_ASAN
    // The sanitizers' quarantine holds freed memory back on purpose.
    EXPECT_LT(rss_after - rss_before, 4096) << rss_before << " kB, then " << rss_after << " kB";
#endif
    ASSERT_TRUE(p.running()) << p.err_so_far();
    RunResult r = p.stop(SIGTERM);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "engine: " + dir + "/engine/config:2: not a resource line: not a line\n");
    fs::remove_all(dir);
}
