// The Wayland platform on every host the tests start: one table of cases
// (a window, background layers on two outputs, -output, scales, the
// compositor gone) run on headless sway, weston, KWin, mutter and phoc,
// each host running the cases it can. The program's protocol traffic
// (WAYLAND_DEBUG) shows what it sent and what was called back; screen
// copies show what the host made of it, where the host gives them. A host
// that does not start fails its cases. CTest runs each host's cases as a
// test of its own, side by side.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "support/sanitizer.h"
#include "support/wayland_proxy.h"

namespace {

using Clock = std::chrono::steady_clock;

// What each host offers.
struct HostRow {
    Host host;
    bool layer_shell;            // zwlr_layer_shell_v1
    int outputs;                 // outputs it can be started with
    std::vector<double> scales;  // other than 1
};

const HostRow host_rows[] = {
    {Host::sway, true, 2, {2}},
    {Host::weston, false, 1, {2}},
    {Host::kwin, true, 2, {1.5, 1.25, 2}},
    {Host::mutter, false, 2, {}},
    {Host::phoc, true, 2, {2}},
};

enum class Case { window, layers, outputs, scale, gone };

const struct {
    Case which;
    const char *name;
} case_names[] = {
    {Case::window, "window"}, {Case::layers, "layers"}, {Case::outputs, "outputs"},
    {Case::scale, "scale"},   {Case::gone, "gone"},
};

struct HostCase {
    const HostRow *row;
    Case which;
};

void PrintTo(const HostCase &c, std::ostream *os)
{
    *os << host_name(c.row->host);
}

// Every host with every case it can run: -output needs the layer shell and
// two outputs, a scale other than 1 a host that takes one.
std::vector<HostCase> host_cases()
{
    std::vector<HostCase> cases;
    for (const HostRow &row : host_rows)
        for (const auto &c : case_names) {
            if (c.which == Case::outputs && (!row.layer_shell || row.outputs < 2))
                continue;
            if (c.which == Case::scale && row.scales.empty())
                continue;
            cases.push_back({&row, c.which});
        }
    return cases;
}

std::string case_name(const testing::TestParamInfo<HostCase> &info)
{
    for (const auto &c : case_names)
        if (c.which == info.param.which)
            return std::string(host_name(info.param.row->host)) + "_" + c.name;
    return "?";
}

// ---- the program's protocol traffic --------------------------------------

RunOptions traced_options(const Compositor &c)
{
    RunOptions options = engine_options(c);
    options.env.push_back("WAYLAND_DEBUG=1");
    return options;
}

// The program's own lines, without the protocol trace (whose lines begin
// with a bracketed time).
std::string own_lines(const std::string &err)
{
    std::istringstream in(err);
    std::string line, own;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '[')
            own += line + "\n";
    return own;
}

// The frame callbacks the compositor has called back, in the trace.
int frames_called_back(const std::string &err)
{
    std::istringstream in(err);
    std::string line;
    std::map<std::string, bool> frame_callbacks;
    int done = 0;
    while (std::getline(in, line)) {
        size_t at = line.find(".frame(new id wl_callback@");
        if (at != std::string::npos) {
            size_t id = at + strlen(".frame(new id wl_callback@");
            frame_callbacks[line.substr(id, line.find(')', id) - id)] = true;
            continue;
        }
        at = line.find("wl_callback@");
        size_t call = line.find(".done(");
        if (at != std::string::npos && call != std::string::npos && line.find("->") == std::string::npos) {
            std::string id = line.substr(at + strlen("wl_callback@"), call - at - strlen("wl_callback@"));
            if (frame_callbacks[id]) {
                done++;
                frame_callbacks[id] = false;
            }
        }
    }
    return done;
}

struct BufferSize {
    int w = 0, h = 0;
};

// The size of the last buffer the program made.
BufferSize last_buffer(const std::string &err)
{
    BufferSize size;
    size_t at = err.rfind("create_buffer(new id wl_buffer@");
    if (at == std::string::npos)
        return size;
    int offset = 0;
    unsigned id = 0;
    sscanf(err.c_str() + at, "create_buffer(new id wl_buffer@%u, %d, %d, %d", &id, &offset, &size.w,
           &size.h);
    return size;
}

// Waits until the program has had frames called back, or the time is up.
bool frames_wait(Process &engine, int frames, double seconds = 30)
{
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && engine.running()) {
        if (frames_called_back(engine.err_so_far()) >= frames)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return frames_called_back(engine.err_so_far()) >= frames;
}

// ---- the cases -------------------------------------------------------------

std::string started_text(Host host)
{
    return std::string(host_name(host)) + " did not start";
}

const char no_layer_shell[] =
    "engine: -layer needs a compositor with the layer shell (zwlr_layer_shell_v1)\n";

// A window is drawn frame after frame, and shown where the host's screen
// can be copied.
void window_case(const HostRow &row)
{
    Compositor c;
    ASSERT_TRUE(compositor_start(&c, row.host)) << started_text(row.host);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland", "-engine", "BMW M3"}), traced_options(c)));
    EXPECT_TRUE(frames_wait(engine, 30)) << own_lines(engine.err_so_far());
    if (screenshot_possible(c)) {
        EXPECT_GT(lit_share_when_drawn(c, ""), 5) << own_lines(engine.err_so_far());
    }
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(own_lines(r.err), "");
}

// One background layer on each of two outputs; a host without the layer
// shell refuses the option with one line.
void layers_case(const HostRow &row)
{
    Compositor c;
    HostSetup setup;
    setup.outputs = row.outputs;
    ASSERT_TRUE(compositor_start(&c, row.host, setup)) << started_text(row.host);
    if (!row.layer_shell) {
        RunResult r = run_program(engine_command({"-layer", "background"}), engine_options(c));
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, no_layer_shell);
        return;
    }
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "background"}), traced_options(c)));
    for (const std::string &output : c.outputs)
        EXPECT_GT(lit_share_when_drawn(c, output), 5) << output << "\n" << own_lines(engine.err_so_far());
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(own_lines(r.err), "");
    std::string err = r.err;
    int surfaces = 0;
    for (size_t at = err.find("get_layer_surface("); at != std::string::npos;
         at = err.find("get_layer_surface(", at + 1))
        surfaces++;
    EXPECT_EQ(surfaces, int(c.outputs.size()));
}

// -output takes the second output only.
void outputs_case(const HostRow &row)
{
    Compositor c;
    HostSetup setup;
    setup.outputs = 2;
    ASSERT_TRUE(compositor_start(&c, row.host, setup)) << started_text(row.host);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "bottom", "-output", c.outputs[1]}),
                             traced_options(c)));
    EXPECT_GT(lit_share_when_drawn(c, c.outputs[1]), 5) << own_lines(engine.err_so_far());
    EXPECT_EQ(lit_share(c, c.outputs[0]), 0);
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(own_lines(r.err), "");
}

// The overlays' title on a window filling a 1280x720 (logical) output at a
// scale: the screen copy once the title and meter show, the title's height,
// and the program's last buffer.
struct ScaledRun {
    Shot shot;
    int title_height = 0;
    BufferSize buffer;
};

void scaled_run(const HostRow &row, double scale, ScaledRun *run)
{
    Compositor c;
    HostSetup setup;
    setup.scale = scale;
    ASSERT_TRUE(compositor_start(&c, row.host, setup)) << started_text(row.host);
    std::vector<std::string> args = {"-wayland"};
    args.insert(args.end(), overlay_args.begin(), overlay_args.end());
    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), traced_options(c)));
    int width = int(lround(1280 * scale)), height = int(lround(720 * scale));
    // A window learns its output's scale once shown: its first frames may
    // still be at scale 1.
    bool drawn = shot_until(c, "", &run->shot, [&](const Shot &s) {
        BufferSize buffer = last_buffer(engine.err_so_far());
        return buffer.w == width && buffer.h == height && !title_box(s).empty() &&
               !meter_box(s, 0, 0, s.w, s.h).empty();
    });
    run->buffer = last_buffer(engine.err_so_far());
    EXPECT_TRUE(drawn) << "buffer " << run->buffer.w << "x" << run->buffer.h << "\n"
                       << own_lines(engine.err_so_far());
    // The text follows the scale once the window is on the output.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(screenshot(c, "", &run->shot));
    run->title_height = title_box(run->shot).height();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(own_lines(r.err), "");
}

// At each scale the buffer has the output's pixels and is shown as it is:
// crisp, its edges stepping where a picture scaled on the way ramps; the
// text is the scale times as tall as at scale 1.
void scale_case(const HostRow &row)
{
    ScaledRun plain;
    {
        SCOPED_TRACE("scale 1");
        ASSERT_NO_FATAL_FAILURE(scaled_run(row, 1, &plain));
    }
    ASSERT_GT(plain.title_height, 0);
    for (double scale : row.scales) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ScaledRun run;
        ASSERT_NO_FATAL_FAILURE(scaled_run(row, scale, &run));
        int width = int(lround(1280 * scale)), height = int(lround(720 * scale));
        EXPECT_EQ(run.shot.w, width);
        EXPECT_EQ(run.shot.h, height);
        EXPECT_EQ(run.buffer.w, width);
        EXPECT_EQ(run.buffer.h, height);
        EXPECT_GT(step_edge_share(run.shot), 550);
        EXPECT_NEAR(run.title_height, scale * plain.title_height, 5)
            << plain.title_height << " at scale 1";
    }
}

// The compositor killed under a drawing program: it ends at once, with
// status 1 and one line.
void gone_case(const HostRow &row)
{
    Compositor c;
    ASSERT_TRUE(compositor_start(&c, row.host)) << started_text(row.host);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland", "-engine", "BMW M3"}), traced_options(c)));
    ASSERT_TRUE(frames_wait(engine, 10)) << own_lines(engine.err_so_far());
    kill(c.pid(), SIGKILL);
    auto killed = Clock::now();
    RunResult r = engine.wait(5);
    double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    EXPECT_FALSE(r.timed_out);
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(own_lines(r.err), "engine: lost the connection to Wayland display " + c.socket + "\n");
}

class HostMatrix : public testing::TestWithParam<HostCase> {};

TEST_P(HostMatrix, Runs)
{
    const HostCase &c = GetParam();
    switch (c.which) {
    case Case::window:
        window_case(*c.row);
        break;
    case Case::layers:
        layers_case(*c.row);
        break;
    case Case::outputs:
        outputs_case(*c.row);
        break;
    case Case::scale:
        scale_case(*c.row);
        break;
    case Case::gone:
        gone_case(*c.row);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostMatrix, testing::ValuesIn(host_cases()), case_name);

// ---- faults ------------------------------------------------------------------

// A process's resident memory, in kB; -1 when unknown.
long resident_kb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// Fractional scales out of range, from a real compositor: KWin prefers
// 0/120 for its scale of 0.001, and 12000/120 for one of 100. A scale of 0
// says nothing, and the output's whole scale holds; one beyond 8 is taken
// as 8, as whole scales are. Either way the program draws on, says
// nothing, and its memory stands still.
struct ScaleFault {
    const char *name;
    double output_scale;
    std::vector<std::string> args;
    const char *preferred;   // as the trace shows it
    BufferSize buffer;
};

const ScaleFault scale_faults[] = {
    {"kwin_scale_zero", 0.001, {}, "preferred_scale(0)", {1280, 720}},
    {"kwin_scale_absurd", 100, {"-geometry", "160x90"}, "preferred_scale(12000)", {1280, 720}},
};

class HostFaults : public testing::TestWithParam<ScaleFault> {};

TEST_P(HostFaults, FractionalScaleOutOfRange)
{
    const ScaleFault &fault = GetParam();
    Compositor c;
    HostSetup setup;
    setup.scale = fault.output_scale;
    ASSERT_TRUE(kwin_start(&c, setup)) << "kwin did not start";
    std::vector<std::string> args = {"-wayland", "-engine", "BMW M3"};
    args.insert(args.end(), fault.args.begin(), fault.args.end());
    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), traced_options(c)));
    ASSERT_TRUE(frames_wait(engine, 20)) << own_lines(engine.err_so_far());
    long before = resident_kb(engine.pid());
    int frames = frames_called_back(engine.err_so_far());
    ASSERT_TRUE(frames_wait(engine, frames + 60));
    long after = resident_kb(engine.pid());
    // NOTE: the sanitized build's allocator keeps what is freed in
    // quarantine (up to 256 MB), and its leak check stands in for this one.
    if (!test_under_asan) {
        EXPECT_LT(after - before, 2048) << before << " kB, then " << after << " kB";
    }
    RunResult r = engine.stop(SIGTERM);
    EXPECT_NE(r.err.find(fault.preferred), std::string::npos);
    BufferSize buffer = last_buffer(r.err);
    EXPECT_EQ(buffer.w, fault.buffer.w);
    EXPECT_EQ(buffer.h, fault.buffer.h);
    EXPECT_EQ(own_lines(r.err), "");
}

// A compositor that refuses the viewport's destination (the go-between
// refuses it for KWin, with the protocol error a compositor sends): the
// program ends at once with status 1 and the one line naming the error.
class ViewportFault : public testing::TestWithParam<Host> {};

TEST_P(ViewportFault, DestinationRefused)
{
    Compositor c;
    HostSetup setup;
    setup.scale = 1.5;
    ASSERT_TRUE(kwin_start(&c, setup)) << "kwin did not start";
    WaylandProxy proxy;
    // wp_viewport.set_destination, refused with bad_value.
    proxy.refuse("wp_viewport", 2, 0);
    ASSERT_TRUE(proxy.start(c, "wl-engine-proxy"));
    RunOptions options = engine_options(c);
    options.env.push_back("WAYLAND_DISPLAY=wl-engine-proxy");
    options.timeout = 20;
    RunResult r = run_program(engine_command({"-wayland", "-engine", "BMW M3"}), options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.rfind("engine: Wayland protocol error 0 on wp_viewport@", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, ViewportFault, testing::Values(Host::kwin),
                         [](const testing::TestParamInfo<Host> &info) {
                             return std::string(host_name(info.param)) + "_viewport_refused";
                         });

INSTANTIATE_TEST_SUITE_P(Faults, HostFaults, testing::ValuesIn(scale_faults),
                         [](const testing::TestParamInfo<ScaleFault> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
