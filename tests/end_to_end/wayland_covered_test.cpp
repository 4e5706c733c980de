// Fullscreen windows over the program's background on Wayland, end to end:
// the tests' sway, which stops a hidden surface's frame callbacks itself,
// and phoc, which goes on sending them; a window of the test's own, made
// fullscreen by the compositor or by itself; the program on the
// background layer, its processor time read from /proc and its outputs
// read back in screen copies. Also the rule that decides, on plain values.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/sanitizer.h"
#include "support/wayland_proxy.h"
#include "plasma-window-management-client-protocol.h"
#include "wayland/toplevels.h"
#include "xdg-shell-client-protocol.h"

// ---- the window of the test's own ---------------------------------------------
//
// The test program run again with COVER_WINDOW set is a plain xdg-shell
// window (app_id "covertest", one colour, 320x240 unless the compositor
// gives it a size) that reads commands, one a line, from the fifo that
// COVER_WINDOW names: "fullscreen", "windowed", "storm N" (N changes,
// fullscreen and back in turn, spread over a second), "maximized",
// "minimized", "desktop" (KWin's show-desktop, where it is offered) and
// "quit". With COVER_WINDOW_FULLSCREEN set it asks to be
// fullscreen from the start, with COVER_WINDOW_MAXIMIZED maximized.

namespace window {

struct Window {
    wl_display *display = nullptr;
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    xdg_wm_base *wm_base = nullptr;
    org_kde_plasma_window_management *plasma = nullptr;
    wl_surface *surface = nullptr;
    xdg_surface *xdg = nullptr;
    xdg_toplevel *toplevel = nullptr;
    int width = 0, height = 0;        // from the last configure, 0 for ours
    wl_buffer *buffer = nullptr;
    int buffer_width = 0, buffer_height = 0;
    bool closed = false;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    Window *w = static_cast<Window *>(data);
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        w->compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        w->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        w->wm_base = static_cast<xdg_wm_base *>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (strcmp(interface, org_kde_plasma_window_management_interface.name) == 0)
        w->plasma = static_cast<org_kde_plasma_window_management *>(
            wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 1));
}

void global_remove(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registry_listener = {global, global_remove};

void ping(void *, xdg_wm_base *base, uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener wm_base_listener = {ping};

// One opaque colour of the size asked for; made again only when it changes.
void draw(Window *w)
{
    int width = w->width > 0 ? w->width : 320;
    int height = w->height > 0 ? w->height : 240;
    if (!w->buffer || width != w->buffer_width || height != w->buffer_height) {
        if (w->buffer)
            wl_buffer_destroy(w->buffer);
        int stride = width * 4;
        size_t size = size_t(stride) * size_t(height);
        int fd = memfd_create("covertest", 0);
        if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
            _exit(3);
        void *pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        for (size_t i = 0; i < size / 4; i++)
            static_cast<uint32_t *>(pixels)[i] = 0xff2050a0;
        munmap(pixels, size);
        wl_shm_pool *pool = wl_shm_create_pool(w->shm, fd, int(size));
        w->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride,
                                              WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        w->buffer_width = width;
        w->buffer_height = height;
    }
    wl_surface_attach(w->surface, w->buffer, 0, 0);
    wl_surface_damage(w->surface, 0, 0, width, height);
    wl_surface_commit(w->surface);
}

void surface_configure(void *data, xdg_surface *xdg, uint32_t serial)
{
    xdg_surface_ack_configure(xdg, serial);
    draw(static_cast<Window *>(data));
}

const xdg_surface_listener surface_listener = {surface_configure};

void toplevel_configure(void *data, xdg_toplevel *, int32_t width, int32_t height, wl_array *)
{
    Window *w = static_cast<Window *>(data);
    w->width = width;
    w->height = height;
}

void toplevel_close(void *data, xdg_toplevel *)
{
    static_cast<Window *>(data)->closed = true;
}

const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, nullptr,
                                                 nullptr};

bool serve(Window *w, int timeout_ms)
{
    while (wl_display_prepare_read(w->display) != 0)
        if (wl_display_dispatch_pending(w->display) < 0)
            return false;
    wl_display_flush(w->display);
    pollfd fd = {wl_display_get_fd(w->display), POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) > 0)
        wl_display_read_events(w->display);
    else
        wl_display_cancel_read(w->display);
    return wl_display_dispatch_pending(w->display) >= 0;
}

int run(const char *fifo)
{
    Window w;
    w.display = wl_display_connect(nullptr);
    if (!w.display)
        return 2;
    wl_registry *registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(registry, &registry_listener, &w);
    wl_display_roundtrip(w.display);
    if (!w.compositor || !w.shm || !w.wm_base)
        return 2;
    xdg_wm_base_add_listener(w.wm_base, &wm_base_listener, &w);
    w.surface = wl_compositor_create_surface(w.compositor);
    w.xdg = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
    xdg_surface_add_listener(w.xdg, &surface_listener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdg);
    xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &w);
    xdg_toplevel_set_app_id(w.toplevel, "covertest");
    xdg_toplevel_set_title(w.toplevel, "covertest");
    if (getenv("COVER_WINDOW_FULLSCREEN"))
        xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
    if (getenv("COVER_WINDOW_MAXIMIZED"))
        xdg_toplevel_set_maximized(w.toplevel);
    wl_surface_commit(w.surface);

    int commands = open(fifo, O_RDWR | O_NONBLOCK);
    if (commands < 0)
        return 2;
    std::string pending;
    while (!w.closed) {
        if (!serve(&w, 20))
            return 0;   // the compositor is gone
        char text[256];
        ssize_t n = read(commands, text, sizeof text);
        if (n > 0)
            pending.append(text, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "fullscreen") {
                xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
            } else if (line == "windowed") {
                xdg_toplevel_unset_fullscreen(w.toplevel);
            } else if (line == "maximized") {
                xdg_toplevel_set_maximized(w.toplevel);
            } else if (line == "minimized") {
                xdg_toplevel_set_minimized(w.toplevel);
            } else if (line == "desktop" && w.plasma) {
                org_kde_plasma_window_management_show_desktop(
                    w.plasma, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_SHOW_DESKTOP_ENABLED);
            } else if (line.rfind("storm ", 0) == 0) {
                int changes = atoi(line.c_str() + 6);
                auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < changes; i++) {
                    if (i % 2 == 0)
                        xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
                    else
                        xdg_toplevel_unset_fullscreen(w.toplevel);
                    std::this_thread::sleep_until(start + std::chrono::microseconds(
                                                              (i + 1) * 1000000L / changes));
                    if (!serve(&w, 0))
                        return 0;
                }
            } else if (line == "quit") {
                w.closed = true;
            }
        }
    }
    wl_display_flush(w.display);
    wl_display_disconnect(w.display);
    return 0;
}

__attribute__((constructor)) void entry()
{
    const char *fifo = getenv("COVER_WINDOW");
    if (fifo && fifo[0])
        _exit(run(fifo));
}

}   // namespace window

namespace {

// ---- the rule ------------------------------------------------------------------

ToplevelSeen seen(std::vector<uint32_t> outputs, int fullscreen, int activated, int minimized = 0,
                  int maximized = 0)
{
    return ToplevelSeen{outputs, fullscreen, activated, minimized, maximized, 0};
}

// Batches of what the compositor says, one after another, and the outputs
// hidden after each. Outputs are 1 and 2; `shown` is the rule's own memory.
TEST(ToplevelsRule, WhichOutputsAreHidden)
{
    struct Step {
        std::vector<ToplevelSeen> toplevels;   // the state after the batch
        bool one_hidden, two_hidden;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"a fullscreen window the user is at", {{{seen({1}, 1, 1)}, true, false}}},
        {"fullscreen but never activated", {{{seen({1}, 1, 0), seen({2}, 0, 1)}, false, false}}},
        {"not fullscreen", {{{seen({1}, 0, 1)}, false, false}}},
        {"minimised", {{{seen({1}, 1, 1, 1)}, false, false}}},
        {"on no output", {{{seen({}, 1, 1)}, false, false}}},
        {"on both outputs", {{{seen({1, 2}, 1, 1)}, true, true}}},
        {"the focus goes to a window on the other output",
         {{{seen({1}, 1, 1), seen({2}, 0, 0)}, true, false},
          {{seen({1}, 1, 0), seen({2}, 0, 1)}, true, false}}},
        {"one fullscreen on each output, focused in turn",
         {{{seen({1}, 1, 1), seen({2}, 0, 0)}, true, false},
          {{seen({1}, 1, 0), seen({2}, 1, 1)}, true, true}}},
        {"another workspace with a window shown on its output",
         {{{seen({1}, 1, 1), seen({1}, 0, 0)}, true, false},
          {{seen({1}, 1, 0), seen({1}, 0, 1)}, false, false}}},
        {"an empty workspace shown on its output",
         {{{seen({1}, 1, 1)}, true, false}, {{seen({1}, 1, 0)}, false, false}}},
        {"and back to it", {{{seen({1}, 1, 1)}, true, false},
                            {{seen({1}, 1, 0)}, false, false},
                            {{seen({1}, 1, 1)}, true, false}}},
        {"un-fullscreened", {{{seen({1}, 1, 1)}, true, false}, {{seen({1}, 0, 1)}, false, false}}},
        {"moved to the other output",
         {{{seen({1}, 1, 1)}, true, false}, {{seen({2}, 1, 1)}, false, true}}},
        {"its output gone", {{{seen({1, 2}, 1, 1)}, true, true}, {{seen({2}, 1, 1)}, false, true}}},
        {"closed", {{{seen({1}, 1, 1)}, true, false}, {{}, false, false}}},
        {"a maximized window the user is at", {{{seen({1}, 0, 1, 0, 1)}, true, false}}},
        {"maximized but never activated",
         {{{seen({1}, 0, 0, 0, 1), seen({2}, 0, 1)}, false, false}}},
        {"maximized and minimised", {{{seen({1}, 0, 1, 1, 1)}, false, false}}},
        {"un-maximized",
         {{{seen({1}, 0, 1, 0, 1)}, true, false}, {{seen({1}, 0, 1)}, false, false}}},
        {"maximized, then fullscreen", {{{seen({1}, 0, 1, 0, 1)}, true, false},
                                        {{seen({1}, 1, 1)}, true, false}}},
        {"maximized on another workspace",
         {{{seen({1}, 0, 1, 0, 1), seen({1}, 0, 0)}, true, false},
          {{seen({1}, 0, 0, 0, 1), seen({1}, 0, 1)}, false, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ToplevelSeen> list;
        for (size_t i = 0; i < c.steps.size(); i++) {
            // The memory goes with each window from batch to batch.
            std::vector<ToplevelSeen> next = c.steps[i].toplevels;
            for (size_t t = 0; t < next.size() && t < list.size(); t++)
                next[t].shown = list[t].shown;
            list = next;
            toplevels_settle(&list);
            EXPECT_EQ(toplevels_cover(list, 1), c.steps[i].one_hidden) << "step " << i;
            EXPECT_EQ(toplevels_cover(list, 2), c.steps[i].two_hidden) << "step " << i;
            EXPECT_FALSE(toplevels_cover(list, 3)) << "step " << i;
        }
    }
}

// ---- end to end ------------------------------------------------------------------

long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return 0;
}

// The program's processor time over three seconds, after a moment for a
// frame under way, is under a tenth of a second: it draws nothing.
bool idle(const Process &engine)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long before = cpu_ticks(engine.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long spent = cpu_ticks(engine.pid()) - before;
    return before >= 0 && spent < sysconf(_SC_CLK_TCK) / 10;
}

// ...and drawing, over three seconds, takes at least that.
bool busy(const Process &engine)
{
    long before = cpu_ticks(engine.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return cpu_ticks(engine.pid()) - before >= sysconf(_SC_CLK_TCK) / 10;
}

// Two screen copies of the output apart show the engine lit and turning.
bool drawn(const Compositor &c, const std::string &output)
{
    Shot first;
    if (!shot_until(c, output, &first, [](const Shot &s) { return lit_box(s).height() > 20; }))
        return false;
    Shot next;
    return shot_until(c, output, &next,
                      [&](const Shot &s) { return outline_change(first, s) > 100; });
}

// The output's copy is the window's colour all over.
bool window_fills(const Shot &s)
{
    long count = 0;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            const unsigned char *p = s.at(x, y);
            count += p[0] == 0x20 && p[1] == 0x50 && p[2] == 0xa0;
        }
    return s.w > 0 && count == long(s.w) * s.h;
}

class CoverWindow {
public:
    explicit CoverWindow(const Compositor &c, bool fullscreen = false, bool maximized = false)
    {
        fifo_ = c.runtime_dir + "/cover-window";
        mkfifo(fifo_.c_str(), 0600);
        RunOptions options;
        options.env = c.client_env();
        options.env.push_back("COVER_WINDOW=" + fifo_);
        if (fullscreen)
            options.env.push_back("COVER_WINDOW_FULLSCREEN=1");
        if (maximized)
            options.env.push_back("COVER_WINDOW_MAXIMIZED=1");
        process_.start({test_program_path()}, options);
    }
    ~CoverWindow()
    {
        say("quit");
        process_.wait(5);
    }
    void say(const std::string &line)
    {
        int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        std::string text = line + "\n";
        ssize_t written = write(fd, text.data(), text.size());
        (void)written;
        close(fd);
    }
    bool running() { return process_.running(); }

private:
    std::string fifo_;
    Process process_;
};

const char floating_window[] = "for_window [app_id=\"covertest\"] floating enable\n";

RunResult sway_do(const Compositor &c, const std::string &command)
{
    return swaymsg(c, {"[app_id=covertest]", command});
}

bool window_up(const Compositor &c)
{
    for (int i = 0; i < 100; i++) {
        RunResult r = swaymsg(c, {"-t", "get_tree"});
        if (r.out.find("\"app_id\": \"covertest\"") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(WaylandCovered, BackgroundUnderAFullscreenWindowIsNotDrawnUntilItLeaves)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_window)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "background"}), engine_options(c)));
    CoverWindow window(c);
    ASSERT_TRUE(window_up(c));
    EXPECT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();

    ASSERT_EQ(sway_do(c, "fullscreen enable").exit_status, 0);
    EXPECT_TRUE(idle(engine)) << engine.err_so_far();
    ASSERT_EQ(sway_do(c, "fullscreen disable").exit_status, 0);
    EXPECT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();

    // On a workspace that is not shown, a fullscreen window hides nothing,
    // though the compositor still lists it on the output.
    ASSERT_EQ(sway_do(c, "fullscreen enable").exit_status, 0);
    EXPECT_TRUE(idle(engine)) << engine.err_so_far();
    ASSERT_EQ(swaymsg(c, {"workspace", "2"}).exit_status, 0);
    EXPECT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();
    ASSERT_EQ(swaymsg(c, {"workspace", "1"}).exit_status, 0);
    EXPECT_TRUE(idle(engine)) << engine.err_so_far();

    EXPECT_TRUE(engine.running());
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

TEST(WaylandCovered, OnlyTheOutputUnderTheWindowIsHidden)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_window)) << "sway did not start";
    ASSERT_EQ(swaymsg(c, {"create_output"}).exit_status, 0);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "bottom"}), engine_options(c)));
    CoverWindow window(c);
    ASSERT_TRUE(window_up(c));
    ASSERT_EQ(sway_do(c, "fullscreen enable").exit_status, 0);
    Shot shot;
    ASSERT_TRUE(shot_until(c, "HEADLESS-1", &shot, window_fills));
    EXPECT_TRUE(drawn(c, "HEADLESS-2")) << engine.err_so_far();

    // The output under the window is turned off (sway closes its surface
    // and keeps its global): the other output's surface is drawn, and
    // nothing is said.
    swaymsg(c, {"focus", "output", "HEADLESS-2"});
    ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-1", "disable"}).exit_status, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    EXPECT_TRUE(drawn(c, "HEADLESS-2")) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// The bad input: the list speaks of an output the program was told is gone.
// A go-between tells it the second output is gone while sway, never told
// that the program let go of it, goes on speaking of it; a window is made
// fullscreen there, then on the output left.
TEST(WaylandCovered, FullscreenOnAnOutputThatIsGone)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_window)) << "sway did not start";
    ASSERT_EQ(swaymsg(c, {"create_output"}).exit_status, 0);
    WaylandProxy proxy;
    ASSERT_TRUE(proxy.start(c, "wl-cover-proxy"));
    RunOptions options = engine_options(c);
    options.env.push_back("WAYLAND_DISPLAY=wl-cover-proxy");
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "background"}), options));
    CoverWindow window(c);
    ASSERT_TRUE(window_up(c));
    ASSERT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();
    ASSERT_TRUE(drawn(c, "HEADLESS-2")) << engine.err_so_far();

    proxy.remove_global("wl_output", 1);
    for (int i = 0; i < 100 && proxy.seen().layer_surfaces_destroyed < 1; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(proxy.seen().layer_surfaces_destroyed, 1) << engine.err_so_far();
    ASSERT_EQ(sway_do(c, "move container to output HEADLESS-2").exit_status, 0);
    ASSERT_EQ(sway_do(c, "fullscreen enable").exit_status, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    EXPECT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();

    ASSERT_EQ(sway_do(c, "move container to output HEADLESS-1").exit_status, 0);
    ASSERT_EQ(sway_do(c, "fullscreen enable").exit_status, 0);
    EXPECT_TRUE(idle(engine)) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// Resident memory at rest: the least of a few readings.
long resident_settled_kb(pid_t pid)
{
    long least = 0;
    for (int i = 0; i < 5; i++) {
        long kb = resident_kb(pid);
        if (kb > 0 && (least == 0 || kb < least))
            least = kb;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return least;
}

// A thousand fullscreen and un-fullscreen changes in a second, and then
// three thousand more: the last decides, the program says nothing, and its
// memory stays as it was after the first thousand.
TEST(WaylandCovered, AThousandChangesInASecond)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_window)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "background", "-fps"}), engine_options(c)));
    CoverWindow window(c);
    ASSERT_TRUE(window_up(c));
    ASSERT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();
    window.say("storm 1000");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();
    long before = resident_settled_kb(engine.pid());
    for (int i = 0; i < 3; i++)
        window.say("storm 1000");
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_TRUE(drawn(c, "HEADLESS-1")) << engine.err_so_far();
    long after = resident_settled_kb(engine.pid());
    ASSERT_GT(before, 0);
    // The GL's own mappings come and go by hundreds of kilobytes; a leak of
    // each change would show over thousands. The sanitizer's allocator
    // keeps freed memory in quarantine.
    if (!test_under_asan) {
        EXPECT_LT(after - before, 2048) << before << " kB before, " << after << " kB after";
    }
    window.say("fullscreen");
    EXPECT_TRUE(idle(engine)) << engine.err_so_far();
    EXPECT_TRUE(window.running());
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// phoc goes on calling back for a surface under a fullscreen window: there
// the list alone keeps it from being drawn. One output of phoc's own size,
// which the window takes when it goes fullscreen. phoc maximizes every
// plain window unless its settings say otherwise.
bool phoc_plain_start(Compositor *c, bool auto_maximize = true)
{
    c->runtime_dir = temp_dir();
    chmod(c->runtime_dir.c_str(), 0700);
    std::filesystem::create_directories(c->runtime_dir + "/.config/glib-2.0/settings");
    std::ofstream(c->runtime_dir + "/.config/glib-2.0/settings/keyfile")
        << "[sm/puri/phoc]\nauto-maximize=" << (auto_maximize ? "true" : "false") << "\n";
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "WLR_BACKENDS=headless",
                   "WLR_RENDERER=pixman", "WLR_HEADLESS_OUTPUTS=1", "HOME=" + c->runtime_dir,
                   "GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME", "WAYLAND_DISPLAY",
                   "DISPLAY"};
    if (!c->process.start({"phoc"}, options))
        return false;
    for (int i = 0; i < 300; i++) {
        for (const auto &e : std::filesystem::directory_iterator(c->runtime_dir)) {
            std::string name = e.path().filename();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
                c->socket = name;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(WaylandCovered, CompositorThatGoesOnCallingBack)
{
    Compositor c;
    // A window made windowed stays so, and hides nothing.
    ASSERT_TRUE(phoc_plain_start(&c, false)) << "phoc did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "background"}), engine_options(c)));
    ASSERT_TRUE(busy(engine)) << engine.err_so_far();
    {
        CoverWindow window(c, true);
        EXPECT_TRUE(idle(engine)) << engine.err_so_far();
        window.say("windowed");
        EXPECT_TRUE(busy(engine)) << engine.err_so_far();
        window.say("fullscreen");
        EXPECT_TRUE(idle(engine)) << engine.err_so_far();
    }
    // The window closed.
    EXPECT_TRUE(busy(engine)) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// Other programs' windows, as users run them, over the background: foot,
// which phoc maximizes as it does every plain window; on KWin, whose
// window list the program reads, a fullscreen EGL client. The background
// rests while the window is there and draws again once it has gone.
TEST(WaylandCovered, RestsUnderOtherProgramsWindows)
{
    struct Case {
        const char *what;
        Host host;
        std::vector<std::string> window;
    } cases[] = {
        {"foot, maximized by phoc", Host::phoc, {"foot"}},
        {"a fullscreen EGL client on KWin", Host::kwin, {"weston-simple-egl", "-f"}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        Compositor c;
        // NOTE: phoc's own configuration here; with xwayland=false in it
        // (as the tests' other phoc has) phoc never marks a new window
        // activated, and an unfocused window is never taken as shown.
        if (t.host == Host::phoc)
            ASSERT_TRUE(phoc_plain_start(&c)) << "phoc did not start";
        else
            ASSERT_TRUE(compositor_start(&c, t.host)) << host_name(t.host) << " did not start";
        Process engine;
        ASSERT_TRUE(engine.start(engine_command({"-layer", "background"}), engine_options(c)));
        ASSERT_TRUE(busy(engine)) << engine.err_so_far();
        {
            Process window;
            RunOptions options;
            options.env = c.client_env();
            ASSERT_TRUE(window.start(t.window, options));
            EXPECT_TRUE(idle(engine)) << engine.err_so_far();
            EXPECT_TRUE(window.running()) << window.err_so_far();
            window.stop(SIGTERM);
        }
        EXPECT_TRUE(busy(engine)) << engine.err_so_far();
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.err, "");
    }
}

// KWin's list through a go-between: a maximized window hides the
// background, and neither a minimized one nor one while the desktop is
// shown (KWin keeps its state as it was) does; with the window list
// withdrawn, the window that hid it hides nothing, and nothing is said.
// (foot dies of a floating-point fault on KWin's virtual outputs, so the
// maximized window is the test's own.)
TEST(WaylandCovered, KWinMaximizedMinimizedAndTheListWithdrawn)
{
    Compositor c;
    ASSERT_TRUE(kwin_start(&c)) << "KWin did not start";
    WaylandProxy proxy;
    ASSERT_TRUE(proxy.start(c, "wl-plasma-proxy"));
    RunOptions options = engine_options(c);
    options.env.push_back("WAYLAND_DISPLAY=wl-plasma-proxy");
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "bottom"}), options));
    ASSERT_TRUE(busy(engine)) << engine.err_so_far();
    {
        CoverWindow window(c, false, true);
        EXPECT_TRUE(idle(engine)) << engine.err_so_far();
        window.say("minimized");
        EXPECT_TRUE(busy(engine)) << engine.err_so_far();
    }
    {
        CoverWindow window(c, false, true);
        EXPECT_TRUE(idle(engine)) << engine.err_so_far();
        window.say("desktop");
        EXPECT_TRUE(busy(engine)) << engine.err_so_far();
    }
    {
        CoverWindow window(c, false, true);
        EXPECT_TRUE(idle(engine)) << engine.err_so_far();
        proxy.remove_global("org_kde_plasma_window_management", 0);
        EXPECT_TRUE(busy(engine)) << engine.err_so_far();
        EXPECT_TRUE(window.running());
    }
    EXPECT_TRUE(engine.running());
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

}   // namespace
