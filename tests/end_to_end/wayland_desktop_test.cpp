// The program as a citizen of the desktops, on Wayland end to end: the
// decorations it asks for or draws, and the pointer's image it sets over
// each kind of surface. Both are read from the client library's own trace
// (WAYLAND_DEBUG), which shows every request the program makes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/seat.h"
#include "support/wayland_proxy.h"

namespace {

// The program's own lines, without the trace's.
std::string engine_lines(const std::string &err)
{
    std::istringstream in(err);
    std::string line, lines;
    while (std::getline(in, line))
        if (line.rfind("engine: ", 0) == 0)
            lines += line + "\n";
    return lines;
}

// The pieces from `piece` on, matched in order by lines from `from` on; a
// piece's first group, once matched, stands for \1 in the later ones, and
// each line that matches a piece with a group is tried in turn.
bool pieces_match(const std::vector<std::string> &lines, const std::vector<std::string> &pieces,
                  size_t piece, size_t from, const std::string &group)
{
    if (piece == pieces.size())
        return true;
    std::string wanted = pieces[piece];
    for (size_t ref; !group.empty() && (ref = wanted.find("\\1")) != std::string::npos;)
        wanted.replace(ref, 2, group);
    const std::regex re(wanted);
    for (size_t i = from; i < lines.size(); i++) {
        std::smatch m;
        if (!std::regex_search(lines[i], m, re))
            continue;
        std::string next = group.empty() && m.size() > 1 ? m[1].str() : group;
        if (pieces_match(lines, pieces, piece + 1, i + 1, next))
            return true;
        if (next == group)   // no group taken here: a later line can do no better
            return false;
    }
    return false;
}

// Whether the trace shows the pattern. Pieces joined by [\s\S]* match lines
// in that order, and a \1 in a later piece stands for what the first group
// of an earlier one matched. NOTE: one regex over the whole trace recurses
// once a character in libstdc++, which overflows the stack on a long trace
// in the sanitized build.
bool has(const std::string &trace, const std::string &pattern)
{
    std::vector<std::string> pieces;
    const std::string any = "[\\s\\S]*";
    for (size_t at = 0;;) {
        size_t next = pattern.find(any, at);
        pieces.push_back(pattern.substr(at, next == std::string::npos ? next : next - at));
        if (next == std::string::npos)
            break;
        at = next + any.size();
    }
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return pieces_match(lines, pieces, 0, 0, "");
}

// The trace once it shows the pattern, or after the time is up.
std::string trace_until(Process &engine, const std::string &pattern, double seconds = 15)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string err;
    do {
        err = engine.err_so_far();
        if (has(err, pattern))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return err;
}

RunOptions traced(const Compositor &c, const std::vector<std::string> &more = {})
{
    RunOptions options = engine_options(c);
    options.env.push_back("WAYLAND_DEBUG=1");
    options.env.insert(options.env.end(), more.begin(), more.end());
    return options;
}

// A frame drawn and shown: the window's surface committed with a buffer
// after its configure was acked.
const char frame_shown[] =
    R"(ack_configure[\s\S]*wl_surface@\d+\.commit\(\)[\s\S]*wl_surface@\d+\.commit\(\))";
const char server_side[] = R"(zxdg_toplevel_decoration_v1@\d+\.set_mode\(2\))";
const char asked_decoration[] = R"(zxdg_decoration_manager_v1@\d+\.get_toplevel_decoration)";
// libdecor's plugin: its frame's subsurfaces, a title bar above the
// content, and the window's geometry taking the bar in.
const char subsurface[] = R"(wl_subcompositor@\d+\.get_subsurface)";
const char title_bar[] = R"(wl_subsurface@\d+\.set_position\(0, -\d+\))";
const char bar_geometry[] = R"(xdg_surface@\d+\.set_window_geometry\(0, -\d+, )";

struct DecorationCase {
    const char *what;
    Host host;
    std::vector<std::string> args;
    bool server_side, drawn_by_us;
};

TEST(WaylandDesktop, DecorationsAskedForOrDrawn)
{
    const DecorationCase cases[] = {
        {"sway draws them", Host::sway, {"-wayland"}, true, false},
        {"KWin draws them", Host::kwin, {"-wayland"}, true, false},
        {"mutter has none: libdecor", Host::mutter, {"-wayland"}, false, true},
        {"weston has none: libdecor", Host::weston, {"-wayland"}, false, true},
        {"fullscreen on sway: none", Host::sway, {"-wayland", "-fullscreen"}, false, false},
        {"fullscreen on mutter: none", Host::mutter, {"-wayland", "-fullscreen"}, false, false},
    };
    for (const DecorationCase &t : cases) {
        SCOPED_TRACE(t.what);
        Compositor c;
        ASSERT_TRUE(compositor_start(&c, t.host)) << host_name(t.host) << " did not start";
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(t.args), traced(c)));
        std::string trace = trace_until(engine, frame_shown);
        ASSERT_TRUE(has(trace, frame_shown)) << engine_lines(trace);
        // A moment for the plugin's first drawing.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        trace = engine.err_so_far();
        EXPECT_EQ(has(trace, server_side), t.server_side);
        EXPECT_EQ(has(trace, asked_decoration), t.server_side);
        EXPECT_EQ(has(trace, subsurface), t.drawn_by_us);
        EXPECT_EQ(has(trace, title_bar), t.drawn_by_us);
        EXPECT_EQ(has(trace, bar_geometry), t.drawn_by_us);
        EXPECT_TRUE(engine.running());
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(engine_lines(r.err), "");
    }
}

// Without a plugin libdecor would draw nothing: the window goes bare, with
// one line, and is drawn as ever.
TEST(WaylandDesktop, NoLibdecorPluginLeavesTheWindowBare)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c)) << "weston did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland"}),
                             traced(c, {"LIBDECOR_PLUGIN_DIR=/nonexistent"})));
    std::string trace = trace_until(engine, frame_shown);
    EXPECT_TRUE(has(trace, frame_shown)) << engine_lines(trace);
    EXPECT_FALSE(has(trace, subsurface));
    EXPECT_TRUE(engine.running());
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(engine_lines(r.err),
              "engine: no libdecor plugin in /nonexistent; the window has no decorations\n");
}

// The choice follows the global: sway with its decoration manager hidden
// is a compositor without, where libdecor draws; the manager withdrawn
// once the window has asked leaves the window what it was given, and
// nothing is said.
TEST(WaylandDesktop, DecorationManagerHiddenOrWithdrawn)
{
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "withdrawn");
        Compositor c;
        ASSERT_TRUE(sway_start(&c)) << "sway did not start";
        WaylandProxy proxy;
        if (hidden)
            proxy.hide("zxdg_decoration_manager_v1");
        ASSERT_TRUE(proxy.start(c, "wl-decoration-proxy"));
        Process engine;
        ASSERT_TRUE(engine.start(engine_command({"-wayland"}),
                                 traced(c, {"WAYLAND_DISPLAY=wl-decoration-proxy"})));
        std::string trace = trace_until(engine, frame_shown);
        ASSERT_TRUE(has(trace, frame_shown)) << engine_lines(trace);
        EXPECT_EQ(has(trace, server_side), !hidden);
        EXPECT_EQ(has(trace, subsurface), hidden);
        if (!hidden) {
            const char destroyed[] = R"(zxdg_decoration_manager_v1@\d+\.destroy)";
            proxy.remove_global("zxdg_decoration_manager_v1", 0);
            trace = trace_until(engine, destroyed, 5);
            EXPECT_TRUE(has(trace, destroyed));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(engine.running());
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(engine_lines(r.err), "");
    }
}

// ---- the pointer ----------------------------------------------------------------

// The image set on the enter: none (hidden), or a surface of the program's
// that was given a buffer.
const char hidden[] = R"(wl_pointer@\d+\.set_cursor\(\d+, nil, 0, 0\))";
const char arrow[] = R"(wl_surface@(\d+)\.attach\(wl_buffer@\d+, 0, 0\))"
                     R"([\s\S]*wl_pointer@\d+\.set_cursor\(\d+, wl_surface@\1, \d+, \d+\))";
const char any_cursor[] = R"(wl_pointer@\d+\.set_cursor)";

struct PointerCase {
    const char *what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool hidden;
    const char *lines;
    double scale = 1;
};

// A pointer of the test's own rests in the middle of sway's output while
// the surface comes up under it, and enters it there.
TEST(WaylandDesktop, PointerSetOnEachKindOfSurface)
{
    const PointerCase cases[] = {
        {"a window", {"-wayland"}, {}, false, ""},
        {"a fullscreen window", {"-wayland", "-fullscreen"}, {}, true, ""},
        {"the top layer", {"-layer", "top"}, {}, true, ""},
        {"the overlay layer", {"-layer", "overlay"}, {}, true, ""},
        {"a window with -dismiss", {"-wayland", "-dismiss"}, {}, true, ""},
        {"a theme that is missing", {"-wayland"}, {"XCURSOR_THEME=no-such-theme"}, false, ""},
        {"a large size", {"-wayland"}, {"XCURSOR_SIZE=96"}, false, ""},
        {"a size that is no size", {"-wayland"}, {"XCURSOR_SIZE=huge"}, false,
         "engine: XCURSOR_SIZE must be a size from 1 to 512 pixels, not huge; 24 is used\n"},
        {"a window at scale 2", {"-wayland"}, {}, false, "", 2},
    };
    for (const PointerCase &t : cases) {
        SCOPED_TRACE(t.what);
        Compositor c;
        HostSetup setup;
        setup.scale = t.scale;
        ASSERT_TRUE(compositor_start(&c, Host::sway, setup)) << "sway did not start";
        VirtualPointer pointer;
        ASSERT_TRUE(pointer.open(c)) << "no virtual pointer";
        pointer.move_to(640, 360, 1280, 720);
        pointer.sync();
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(t.args), traced(c, t.env)));
        std::string trace = trace_until(engine, any_cursor);
        ASSERT_TRUE(has(trace, any_cursor)) << engine_lines(trace);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        trace = engine.err_so_far();
        EXPECT_EQ(has(trace, hidden), t.hidden);
        EXPECT_EQ(has(trace, arrow), !t.hidden);
        // The arrow's buffer at the output's scale, shown at it.
        if (!t.hidden) {
            std::string scaled = R"(wl_surface@(\d+)\.set_buffer_scale\()" +
                                 std::to_string(int(t.scale)) +
                                 R"(\)[\s\S]*wl_pointer@\d+\.set_cursor\(\d+, wl_surface@\1, )";
            EXPECT_TRUE(has(trace, scaled));
        }
        EXPECT_TRUE(engine.running());
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(engine_lines(r.err), t.lines);
    }
}

}   // namespace
