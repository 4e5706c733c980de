// Headless compositors for the Wayland tests: weston for xdg-shell windows,
// sway for the layer shell, screen copies and virtual input (sway runs as a
// user of the tests' own, since it refuses to run as root), KWin, mutter and
// phoc for the host matrix, each in a runtime directory (and, where it needs
// one, a D-Bus session) of its own; and what the tests read in a screen
// copy.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"

// The compositors the tests start.
enum class Host { sway, weston, kwin, mutter, phoc };

// How a host is started: its outputs, each width x height in logical
// pixels (so width x scale pixels across), at a scale (fractional on KWin;
// whole on weston; mutter has only 1).
struct HostSetup {
    int width = 1280, height = 720;
    int outputs = 1;
    double scale = 1;
};

struct Compositor {
    Host host = Host::sway;
    Process process;
    std::string runtime_dir;
    std::string socket;
    std::string swaysock;
    // A D-Bus session bus of its own, where it needs one, and its address.
    Process bus_process;
    std::string bus;
    // Its outputs' names, in the order of the setup.
    std::vector<std::string> outputs;

    // The environment of a client of this compositor.
    std::vector<std::string> client_env() const;
    pid_t pid() const { return process.pid(); }
    ~Compositor();
};

// A new private directory under /tmp.
std::string temp_dir(void);

const char *host_name(Host host);
// The host with the setup's outputs, sizes and scale; false when it did not
// start.
bool compositor_start(Compositor *c, Host host, const HostSetup &setup = {});

// weston draws with pixman, so that its screen can be copied.
bool weston_start(Compositor *c, int width = 1280, int height = 720, int scale = 1);
// Lines of extra_config follow the tests' own configuration.
bool sway_start(Compositor *c, const std::string &extra_config = "");
// KWin's virtual outputs; mutter's virtual monitors; phoc's headless ones.
bool kwin_start(Compositor *c, const HostSetup &setup = {});
bool mutter_start(Compositor *c, const HostSetup &setup = {});
bool phoc_start(Compositor *c, const HostSetup &setup = {});
RunResult swaymsg(const Compositor &c, const std::vector<std::string> &args);
// build/engine's options for running as a client of c.
RunOptions engine_options(const Compositor &c);

// An output's screen copy, three bytes a pixel, rows top down.
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

// Whether the host's screen can be copied: through the wlroots screen copy
// (sway, phoc), KWin's screenshot service or weston's screenshooter; mutter
// offers none without a shell.
bool screenshot_possible(const Compositor &c);
// A copy of one output (all of them when output is empty; weston's one
// output whatever is asked), in the output's own pixels.
bool screenshot(const Compositor &c, const std::string &output, Shot *shot);
// Neither black nor the grey sway shows on an output with nothing on it.
bool lit(const unsigned char *p);
// The share of an output's pixels that are lit, in thousandths; -1 when no
// copy could be taken.
int lit_share(const Compositor &c, const std::string &output);
// Screen copies until one shows a lit engine or the time is up.
int lit_share_when_drawn(const Compositor &c, const std::string &output);

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1; }
    int height() const { return empty() ? 0 : y1 - y0 + 1; }
};

// The box of the overlays' bright yellow within a part of a screen copy.
Box yellow_box(const Shot &shot, int x0, int y0, int x1, int y1);
// Where the overlays lie in a screen copy of a window that fills it: the
// title in the top left, the meter in the bottom left (the engine stays in
// the middle with -no-move).
Box title_box(const Shot &shot, int x = 0, int y = 0);
Box meter_box(const Shot &shot, int x0, int y0, int x1, int y1);
// Options that draw both overlays over a still BMW M3.
extern const std::vector<std::string> overlay_args;
// The box of every lit pixel.
Box lit_box(const Shot &shot);
// The box of everything that is not sway's empty grey: a floating window.
Box window_box(const Shot &shot);
// Of the aligned 2 x 2 blocks that hold a lit pixel, the share, in
// thousandths, whose four pixels are not all the same. A buffer of half the
// output's size shown at scale 2 is made of uniform blocks: none.
int crisp_share(const Shot &shot);
// Of the edges from black to a lit part of the picture, the share, in
// thousandths, that step at once rather than ramp over a pixel: a buffer
// shown as it is steps (about 700), one scaled on the way, up or down,
// ramps (about 350).
int step_edge_share(const Shot &shot);
// The lit pixels of one copy that are not lit in the other, or the other way
// round: how far the engine's outline moved.
long outline_change(const Shot &a, const Shot &b);

// Screen copies until one satisfies the test or the time is up; the last
// one taken is left in *shot.
template <typename Test>
bool shot_until(const Compositor &c, const std::string &output, Shot *shot, Test test,
                double seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (screenshot(c, output, shot) && test(*shot))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}
