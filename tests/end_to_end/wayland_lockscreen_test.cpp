// A lock screen's plugin host, as the program sees one: sway behind a
// go-between of the tests' own that hides xdg-shell and the seat, with the
// connection handed over in WAYLAND_SOCKET and nothing else of Wayland in
// the environment. The program draws on every output at once, takes the one
// output the host names, and tells a host that is done with it (its
// surfaces closed, then the connection) from a compositor gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/wayland_proxy.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host drops a client that has not drawn within 4 s; the program is to
// draw within 1 s (about 0.1 s here, in the sanitized build too).
const double draw_seconds = 1.0;

struct LockHost {
    Compositor c;
    WaylandProxy proxy;
    Process engine;
    Clock::time_point started;
    int fd = -1;

    // sway with `outputs` outputs, and the program started as the host's
    // client with the given arguments and environment.
    bool start(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
               int outputs = 2)
    {
        if (!sway_start(&c))
            return false;
        for (int i = 1; i < outputs; i++)
            if (swaymsg(c, {"create_output"}).exit_status != 0)
                return false;
        proxy.hide("xdg_wm_base");
        proxy.hide("wl_seat");
        if (!proxy.start_handing(c, &fd))
            return false;
        RunOptions options;
        options.env = {"WAYLAND_SOCKET=" + std::to_string(fd), "WAYLAND_DISPLAY",
                       "XDG_RUNTIME_DIR", "DISPLAY", "VELLUMBRA_WINDOW",
                       "SWAYLOCK_PLUGIN_OUTPUT_NAME"};
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.keep_fds = {fd};
        started = Clock::now();
        bool ok = engine.start(engine_command(args), options);
        close(fd);
        return ok;
    }

    // The line of a connection lost.
    std::string lost_line() const
    {
        return "engine: lost the connection to Wayland display (WAYLAND_SOCKET " +
               std::to_string(fd) + ")\n";
    }

    // Waits until `count` surfaces have been drawn, or the time is up.
    bool drawn(size_t count, double seconds = 20)
    {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (proxy.seen().first_buffers.size() >= count)
                return true;
            if (!engine.running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

double seconds_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The process's CPU time, in clock ticks, and its resident size in pages.
struct Use {
    long ticks = -1;
    long pages = -1;
};

Use use_of(pid_t pid)
{
    Use use;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(')');
    if (paren != std::string::npos) {
        std::istringstream fields(text.substr(paren + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; i++) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        use.ticks = utime + stime;
    }
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0;
    statm >> size >> use.pages;
    return use;
}

}   // namespace

// Without -layer, and with any layer given: a surface on each of the two
// outputs, drawn within the time a host allows; the go-between hid what it
// should, and every surface carries the fixed namespace, whatever -name.
TEST(LockHost, DrawsOnEveryOutputWithinASecond)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-layer", "overlay"},
        {"-name", "lockscreen", "-engine", "BMW M3"},
    };
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args.empty() ? std::string("(no options)") : args[0] + " " + args[1]);
        LockHost host;
        ASSERT_TRUE(host.start(args)) << "sway or the go-between did not start";
        ASSERT_TRUE(host.drawn(2)) << host.engine.err_so_far();
        WaylandProxy::Seen seen = host.proxy.seen();
        ASSERT_EQ(seen.first_buffers.size(), 2u);
        for (Clock::time_point drawn : seen.first_buffers)
            EXPECT_LE(seconds_between(host.started, drawn), draw_seconds);
        EXPECT_EQ(seen.layer_surfaces_made, 2);
        EXPECT_EQ(seen.namespaces, std::vector<std::string>({"engine", "engine"}));
        for (const std::string &bound : seen.bound) {
            EXPECT_NE(bound, "xdg_wm_base");
            EXPECT_NE(bound, "wl_seat");
        }
        EXPECT_GT(lit_share_when_drawn(host.c, "HEADLESS-1"), 5);
        EXPECT_GT(lit_share_when_drawn(host.c, "HEADLESS-2"), 5);
        RunResult r = host.engine.stop(SIGTERM);
        EXPECT_EQ(r.err, "");
    }
}

// The output the host names is the one drawn on, as -output would make it,
// and over the output setting.
TEST(LockHost, NamedOutputWorksAsTheOutputOptionDoes)
{
    struct Case {
        std::vector<std::string> args;
        std::string named;     // SWAYLOCK_PLUGIN_OUTPUT_NAME, "-" for unset
        const char *drawn, *dark;
    } cases[] = {
        {{}, "HEADLESS-2", "HEADLESS-2", "HEADLESS-1"},
        {{"-output", "HEADLESS-1"}, "HEADLESS-2", "HEADLESS-2", "HEADLESS-1"},
        {{"-output", "HEADLESS-2"}, "", "HEADLESS-2", "HEADLESS-1"},
        {{"-output", "HEADLESS-1"}, "-", "HEADLESS-1", "HEADLESS-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named + (c.args.empty() ? "" : " with -output " + c.args[1]));
        LockHost host;
        std::vector<std::string> env;
        if (c.named != "-")
            env.push_back("SWAYLOCK_PLUGIN_OUTPUT_NAME=" + c.named);
        ASSERT_TRUE(host.start(c.args, env));
        ASSERT_TRUE(host.drawn(1)) << host.engine.err_so_far();
        EXPECT_GT(lit_share_when_drawn(host.c, c.drawn), 5);
        EXPECT_EQ(lit_share(host.c, c.dark), 0);
        EXPECT_EQ(host.proxy.seen().layer_surfaces_made, 1);
        RunResult r = host.engine.stop(SIGTERM);
        EXPECT_EQ(r.err, "");
    }
}

// How the host ends the connection decides how the program ends: a host
// done with it (every surface closed, then the connection, however soon
// after; or the connection alone, when the output it named never came) is
// no failure; a
// connection that ends while a surface is still open, between frames, in
// the middle of one or halfway through a message, is a compositor gone.
// While its surfaces are closed and the connection stays, it waits without
// drawing, spinning or growing.
TEST(LockHost, EndsByHowTheHostClosesTheConnection)
{
    // What the host does before it ends the connection; NO_OUTPUT: it named
    // an output that is not there, and the program waits for it.
    enum Before { NOTHING, CLOSE_ALL, CLOSE_ALL_AT_ONCE, CLOSE_ONE, NO_OUTPUT };
    struct Case {
        const char *name;
        Before before;
        WaylandProxy::Cut cut;
        int status;
        bool lost_line;
        // Runs of a case whose outcome hangs on how the program's reads and
        // writes fall against the host's last messages.
        int runs = 1;
    } cases[] = {
        {"surfaces closed, then the connection", CLOSE_ALL, WaylandProxy::Cut::now, 0, false},
        {"surfaces closed and the connection at once", CLOSE_ALL_AT_ONCE, WaylandProxy::Cut::now,
         0, false},
        {"the go-between closes at once after closed", NOTHING,
         WaylandProxy::Cut::closed_after_commit, 0, false, 20},
        {"the output named never came", NO_OUTPUT, WaylandProxy::Cut::now, 0, false},
        {"one surface of two closed", CLOSE_ONE, WaylandProxy::Cut::now, 1, true},
        {"between frames", NOTHING, WaylandProxy::Cut::now, 1, true},
        {"right after a frame's commit", NOTHING, WaylandProxy::Cut::after_commit, 1, true},
        {"halfway through a message", NOTHING, WaylandProxy::Cut::mid_message, 1, true},
    };
    for (const Case &c : cases) {
        for (int run = 1; run <= c.runs; run++) {
            SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
            LockHost host;
            std::string said;
            if (c.before == NO_OUTPUT) {
                said = "engine: no output named HEADLESS-3 yet; waiting for one (outputs: "
                       "HEADLESS-1, HEADLESS-2)\n";
                ASSERT_TRUE(host.start({}, {"SWAYLOCK_PLUGIN_OUTPUT_NAME=HEADLESS-3"}));
                auto end = Clock::now() + std::chrono::seconds(10);
                while (host.engine.err_so_far() != said && Clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ASSERT_EQ(host.engine.err_so_far(), said);
                EXPECT_EQ(host.proxy.seen().layer_surfaces_made, 0);
            } else {
                ASSERT_TRUE(host.start({}));
                ASSERT_TRUE(host.drawn(2)) << host.engine.err_so_far();
            }
            if (c.before == CLOSE_ALL_AT_ONCE)
                host.proxy.close_layer_surfaces();
            if (c.before == CLOSE_ALL || c.before == CLOSE_ONE) {
                int closing = c.before == CLOSE_ALL ? 2 : 1;
                host.proxy.close_layer_surfaces(closing);
                auto end = Clock::now() + std::chrono::seconds(10);
                while (host.proxy.seen().layer_surfaces_destroyed < closing && Clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ASSERT_EQ(host.proxy.seen().layer_surfaces_destroyed, closing);
            }
            if (c.before == CLOSE_ALL) {
                // Nothing left to draw: a second of waiting costs next to no CPU
                // and no memory, and commits nothing.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                int commits = host.proxy.seen().buffer_commits;
                Use before = use_of(host.engine.pid());
                std::this_thread::sleep_for(std::chrono::seconds(1));
                Use after = use_of(host.engine.pid());
                EXPECT_LE(after.ticks - before.ticks, 2) << "ticks of CPU in a second";
                EXPECT_EQ(after.pages, before.pages) << "resident pages";
                EXPECT_EQ(host.proxy.seen().buffer_commits, commits);
                EXPECT_TRUE(host.engine.running());
            }
            Clock::time_point cut = Clock::now();
            host.proxy.cut(c.cut);
            RunResult r = host.engine.wait(10);
            double ended = seconds_between(cut, Clock::now());
            EXPECT_TRUE(host.proxy.seen().cut);
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.exit_status, c.status) << r.err;
            EXPECT_EQ(r.err, said + (c.lost_line ? host.lost_line() : ""));
            EXPECT_LT(ended, 2.0);
        }
    }
}
