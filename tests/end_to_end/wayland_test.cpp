// The Wayland platform: the choice of platform, keys and settings as plain
// values, then build/engine against real headless compositors (weston for
// xdg-shell windows, sway for the layer shell and screen copies). A
// compositor that cannot be started fails the test; nothing here is skipped.
#include <gtest/gtest.h>
// NOTE: after gtest, whose names the X headers' macros would take.
#include <X11/Xresource.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/keys.h"
#include "common/settings_without_x.h"
#include "main/choice.h"
#include "support/compositor.h"
#include "support/run.h"
#include "support/wayland_peer.h"
#include "text/ftfont.h"
#include "wayland/client.h"
#include "wayland/settings.h"

namespace fs = std::filesystem;

// ---- plain values ----------------------------------------------------------

TEST(WaylandChoice, TableOfCases)
{
    struct Case {
        std::vector<std::string> args;
        const char *wayland_display, *wayland_socket, *vellumbra_window;
        PlatformChoice expected;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{}, nullptr, nullptr, nullptr, PLATFORM_X11, {}},
        {{}, "wayland-1", nullptr, nullptr, PLATFORM_WAYLAND, {}},
        {{}, "", nullptr, nullptr, PLATFORM_X11, {}},
        {{}, nullptr, "5", nullptr, PLATFORM_WAYLAND, {}},
        {{"-root"}, "wayland-1", nullptr, nullptr, PLATFORM_X11, {"-root"}},
        {{"--window-id", "0x5"}, "w", nullptr, nullptr, PLATFORM_X11, {"--window-id", "0x5"}},
        {{"-visual", "best"}, "w", nullptr, nullptr, PLATFORM_X11, {"-visual", "best"}},
        {{"-install"}, "w", nullptr, nullptr, PLATFORM_X11, {"-install"}},
        {{"-display", ":3"}, "w", nullptr, nullptr, PLATFORM_X11, {"-display", ":3"}},
        {{"--display=:3"}, "w", nullptr, nullptr, PLATFORM_X11, {"--display=:3"}},
        {{"-window-id=0x5"}, "w", nullptr, nullptr, PLATFORM_X11, {"-window-id=0x5"}},
        {{"--root="}, "w", nullptr, nullptr, PLATFORM_X11, {"--root="}},
        {{"-displayx=:3"}, "w", nullptr, nullptr, PLATFORM_WAYLAND, {"-displayx=:3"}},
        {{}, "w", nullptr, "0x400001", PLATFORM_X11, {}},
        {{"-wayland"}, nullptr, nullptr, nullptr, PLATFORM_WAYLAND, {}},
        {{"--wayland", "-root"}, nullptr, nullptr, nullptr, PLATFORM_WAYLAND, {"-root"}},
        {{"-x11", "-fps"}, "w", nullptr, nullptr, PLATFORM_X11, {"-fps"}},
        {{"-x11", "-wayland"}, nullptr, nullptr, nullptr, PLATFORM_WAYLAND, {}},
        {{"-wayland", "-x11"}, "w", nullptr, nullptr, PLATFORM_X11, {}},
        {{"-snapshot", "a.png"}, "w", nullptr, nullptr, PLATFORM_SNAPSHOT, {"-snapshot", "a.png"}},
        {{"-root", "--snapshot=a.png"}, nullptr, nullptr, "0x5", PLATFORM_SNAPSHOT,
         {"-root", "--snapshot=a.png"}},
        {{"-x11", "-snapshot", "a.png", "-wayland"}, "w", nullptr, nullptr, PLATFORM_SNAPSHOT,
         {"-snapshot", "a.png"}},
        {{"-snapshot-frame", "3"}, nullptr, nullptr, nullptr, PLATFORM_X11, {"-snapshot-frame", "3"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> storage = {"engine"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = int(storage.size());
        PlatformChoice got =
            platform_choose(&argc, argv.data(), c.wayland_display, c.wayland_socket, c.vellumbra_window);
        EXPECT_EQ(got, c.expected) << (c.args.empty() ? "" : c.args[0]);
        std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argv[argc], nullptr);
    }
}

TEST(WaylandKeys, KeysymTextTable)
{
    struct Case {
        KeySym keysym;
        unsigned int state;
        char text;
    };
    const Case cases[] = {
        {'q', 0, 'q'},          {'Q', ShiftMask, 'Q'},   {'c', ControlMask, 3},
        {0xff1b, 0, 27},        {0xff09, 0, '\t'},       {0xff0d, 0, '\r'},
        {0xff0a, 0, '\n'},      {' ', 0, ' '},           {0xff8d, 0, '\r'},
        {0xff51, 0, 0},         {0xffe1, 0, 0},          {'[', ControlMask, 27},
        {'x', 0, 'x'},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keysym_text(c.keysym, c.state), c.text) << std::hex << c.keysym;
        XKeyEvent key;
        memset(&key, 0, sizeof key);
        key.type = KeyPress;
        key.keycode = unsigned(c.keysym);
        key.state = c.state;
        char text = 1;
        KeySym keysym = 0;
        key_event_lookup(&key, &text, &keysym);
        EXPECT_EQ(keysym, c.keysym);
        EXPECT_EQ(text, c.text);
    }
}

TEST(WaylandSettings, LayerNamesAndGeometry)
{
    EXPECT_EQ(wayland_layer_parse(nullptr), -1);
    EXPECT_EQ(wayland_layer_parse(" "), -1);
    EXPECT_EQ(wayland_layer_parse("background"), 0);
    EXPECT_EQ(wayland_layer_parse("Bottom"), 1);
    EXPECT_EQ(wayland_layer_parse(" top "), 2);
    EXPECT_EQ(wayland_layer_parse("OVERLAY"), 3);
    EXPECT_EQ(wayland_layer_parse("overlays"), -2);
    EXPECT_EQ(wayland_layer_parse("root"), -2);
    int w, h;
    settings_geometry_size(nullptr, &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
    settings_geometry_size("640x480+10+10", &w, &h);
    EXPECT_EQ(w * 10000 + h, 640 * 10000 + 480);
    settings_geometry_size("+5+5", &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
    settings_geometry_size("0x99999", &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
}

// The resolution of the fonts, looked up as Xft looks up Xft.dpi on X11.
TEST(WaylandSettings, XftDpiFromTheDatabase)
{
    const struct {
        const char *lines;
        double dpi;
    } cases[] = {
        {"", 96},
        {"Xft.dpi: 192\n", 192},
        {"*dpi: 120\n", 120},
        {"Xft*dpi: 144.5\n", 144.5},
        {"engine.dpi: 50\n", 96},
        {"Xft.dpi: 0\n", 96},
        {"Xft.dpi: 110dpi\n", 110},
        {"Xft.dpi: many\n", 96},
    };
    XrmInitialize();
    EXPECT_EQ(ft_font_database_dpi(nullptr), 96);
    for (const auto &c : cases) {
        XrmDatabase database = XrmGetStringDatabase(c.lines);
        EXPECT_EQ(ft_font_database_dpi(database), c.dpi) << c.lines;
        if (database)
            XrmDestroyDatabase(database);
    }
}

// A buffer's side at a scale in 120ths, rounded half away from zero; the
// compositor's preferred scale as taken, 0 and the absurd included.
TEST(WaylandScale, BufferSidesAndPreferredScales)
{
    const struct {
        int logical, scale120, expected;
    } sides[] = {
        {1280, 180, 1920}, {720, 180, 1080}, {1280, 150, 1600}, {720, 150, 900},
        {1280, 120, 1280}, {1280, 240, 2560}, {101, 180, 152},  {101, 150, 126},
        {1, 150, 1},       {3, 150, 4},       {32767, 960, 262136}, {640, 210, 1120},
    };
    for (const auto &c : sides)
        EXPECT_EQ(wayland_scaled_size(c.logical, c.scale120), c.expected)
            << c.logical << " at " << c.scale120;
    const struct {
        uint32_t given;
        int taken;
    } scales[] = {
        {0, 0},       {1, 120},     {119, 120},   {120, 120},        {150, 150},
        {180, 180},   {210, 210},   {960, 960},   {961, 960},        {0x7fffffff, 960},
        {0xffffffff, 960},
    };
    for (const auto &c : scales)
        EXPECT_EQ(wayland_preferred_scale(c.given), c.taken) << c.given;
}

TEST(WaylandEngine, UnreachableDisplayIsNamedAndEndsWithStatus1)
{
    std::string dir = temp_dir();
    // Without a runtime directory the client library has its own say, which
    // is not passed on: one line.
    for (const std::string &runtime : {"XDG_RUNTIME_DIR=" + dir, std::string("XDG_RUNTIME_DIR")}) {
        RunOptions options;
        options.env = {runtime, "WAYLAND_DISPLAY=no-such-display", "WAYLAND_SOCKET"};
        RunResult r = run_program(engine_command({}), options);
        EXPECT_EQ(r.exit_status, 1) << runtime;
        EXPECT_EQ(r.err, "engine: can't open Wayland display no-such-display\n") << runtime;
    }
    fs::remove_all(dir);
}

// Peers that never finish the start-up: the first round trips and the first
// configure must be over within ten seconds, or one line names the display
// and the program ends with status 1. All run at once, each with a peer of
// its own.
TEST(WaylandEngine, SilentPeersMeetTheStartupDeadline)
{
    const struct {
        const char *name;
        WaylandPeerKind kind;
    } cases[] = {
        // Accepts the connection and never says a word.
        {"silent", PEER_SILENT},
        // The header of a 64 KB message and a hundred bytes of it.
        {"truncated", PEER_TRUNCATED},
        // Bytes keep coming, one every 10 ms, and never make a message.
        {"drip", PEER_DRIP},
        // Every round trip answered, globals and all, but no configure.
        {"noConfigure", PEER_NO_CONFIGURE},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    std::unique_ptr<WaylandPeer> peers[n];
    Process engines[n];
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; i++) {
        peers[i] = std::make_unique<WaylandPeer>(cases[i].kind);
        ASSERT_TRUE(peers[i]->listening()) << cases[i].name;
        RunOptions options;
        options.env = peers[i]->client_env();
        ASSERT_TRUE(engines[i].start(engine_command({"-wayland"}), options)) << cases[i].name;
    }
    for (size_t i = 0; i < n; i++) {
        RunResult r = engines[i].wait(30);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(r.timed_out) << cases[i].name;
        EXPECT_EQ(r.exit_status, 1) << cases[i].name;
        EXPECT_EQ(r.err, "engine: no answer from Wayland display wl-peer within 10 seconds\n")
            << cases[i].name;
        EXPECT_LT(seconds, 15) << cases[i].name;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 9.9);
}

// A layer that is none is named before the connection is tried; the run
// then goes on without it.
TEST(WaylandEngine, SettingLinesBeforeTheConnection)
{
    const std::string no_display = "engine: can't open Wayland display no-such-display\n";
    const std::string layer_line =
        "engine: layer must be background, bottom, top or overlay, not sideways.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-layer", "sideways"}, layer_line + no_display},
        {{"-xrm", "*layer: sideways"}, layer_line + no_display},
    };
    for (const auto &c : cases) {
        RunOptions options;
        options.env = {"WAYLAND_DISPLAY=no-such-display", "WAYLAND_SOCKET"};
        std::vector<std::string> args = {"-wayland"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_program(engine_command(args), options);
        EXPECT_EQ(r.exit_status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST(WaylandEngine, HelpAndUnknownOptionsWithoutAnyServer)
{
    RunOptions options;
    options.env = {"WAYLAND_DISPLAY", "DISPLAY"};
    RunResult help = run_program(engine_command({"-wayland", "--help"}), options);
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.err.find("Options include: --root"), std::string::npos) << help.err;
    EXPECT_NE(help.err.find("--layer <arg>"), std::string::npos) << help.err;
    RunResult bad = run_program(engine_command({"-wayland", "-frobnicate"}), options);
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_NE(bad.err.find("Unrecognised option: -frobnicate\n"), std::string::npos) << bad.err;
    // -xrm resources reach the settings: a title resource shows in the header.
    RunResult xrm = run_program(engine_command({"-wayland", "-xrm", "*title: Hello", "-help"}),
                                options);
    EXPECT_EQ(xrm.err.rfind("Hello: Engine: from the Vellumbra ", 0), 0u) << xrm.err;
}

TEST(WaylandEngine, WestonWindowRunsAndDiesWithItsCompositor)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c)) << "weston did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland", "-engine", "BMW M3"}), engine_options(c)));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    kill(c.process.pid(), SIGKILL);
    c.process.wait(5);
    RunResult r = engine.wait(5);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.err, "engine: lost the connection to Wayland display wl-engine-test\n");
}

// A window is placed by the compositor: -output has nothing to do without
// -layer, and says so once; a layer that is no layer leaves a window, so
// -output goes too.
TEST(WaylandEngine, OutputWithoutLayerIsNamedAndIgnored)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c)) << "weston did not start";
    const std::string output_line = "engine: -output is only used with -layer; ignored\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-output", "HEADLESS-1"}, output_line},
        {{"-xrm", "*output: HEADLESS-1"}, output_line},
        {{"-layer", "sideways", "-output", "HEADLESS-1"},
         "engine: layer must be background, bottom, top or overlay, not sideways.\n" + output_line},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.args[0]);
        std::vector<std::string> args = {"-wayland"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(engine.running()) << engine.err_so_far();
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, row.err);
    }
}

TEST(WaylandEngine, LayerWithoutTheLayerShellIsRefused)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c)) << "weston did not start";
    RunResult r = run_program(engine_command({"-layer", "overlay"}), engine_options(c));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "engine: -layer needs a compositor with the layer shell (zwlr_layer_shell_v1)\n");
}

TEST(WaylandEngine, SwayWindowShowsAnEngine)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    ASSERT_EQ(lit_share(c, ""), 0) << "the empty output is not black";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland"}), engine_options(c)));
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

TEST(WaylandEngine, BackgroundLayerOnEveryOutputAndOnOneAddedLater)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    ASSERT_EQ(swaymsg(c, {"create_output"}).exit_status, 0);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "background"}), engine_options(c)));
    EXPECT_GT(lit_share_when_drawn(c, "HEADLESS-1"), 5) << engine.err_so_far();
    EXPECT_GT(lit_share_when_drawn(c, "HEADLESS-2"), 5) << engine.err_so_far();
    // An output added while it runs gets an engine of its own.
    ASSERT_EQ(lit_share(c, "HEADLESS-3"), -1);
    ASSERT_EQ(swaymsg(c, {"create_output"}).exit_status, 0);
    EXPECT_GT(lit_share_when_drawn(c, "HEADLESS-3"), 5) << engine.err_so_far();
    // An output that goes away while it runs (its surface closed, its global
    // removed) takes its engine; the rest go on.
    ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-2", "disable"}).exit_status, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(engine.running()) << engine.err_so_far();
    EXPECT_GT(lit_share_when_drawn(c, "HEADLESS-3"), 5) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// An -output no output has yet: one line naming those there are, then a
// wait for it; plugged in, it gets its engine, and the line is not said
// again. A signal ends the wait in order.
TEST(WaylandEngine, OutputNotThereIsNamedOnceAndAwaited)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    ASSERT_EQ(swaymsg(c, {"create_output"}).exit_status, 0);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "overlay", "-output", "HEADLESS-3"}),
                             engine_options(c)));
    const std::string line =
        "engine: no output named HEADLESS-3 yet; waiting for one (outputs: HEADLESS-1, "
        "HEADLESS-2)\n";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.err_so_far().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.err_so_far(), line);
    EXPECT_EQ(lit_share(c, "HEADLESS-1"), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(engine.running()) << engine.err_so_far();

    ASSERT_EQ(swaymsg(c, {"create_output"}).exit_status, 0);
    EXPECT_GT(lit_share_when_drawn(c, "HEADLESS-3"), 5) << engine.err_so_far();
    EXPECT_EQ(lit_share(c, "HEADLESS-2"), 0);
    RunResult r = engine.stop(SIGINT);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.exit_status, 130);
    EXPECT_EQ(r.err, line);
}

// A name from outside, in a message: a newline and an escape sequence in
// it are shown escaped, so they forge no line and reach no terminal, and a
// name of 120 KB is cut; from -output and from a lock screen's host alike.
TEST(WaylandEngine, OutputNamesAreQuotedInMessages)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    std::string huge(120 * 1024, 'N');
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string env;   // NAME=value, or empty
        std::string line;
    } cases[] = {
        {"control characters in -output", {"-layer", "overlay", "-output", "X\nengine: fake\x1b[31m"}, "",
         "engine: no output named X\\nengine: fake\\x1b[31m yet; waiting for one (outputs: "
         "HEADLESS-1)\n"},
        {"control characters from the host", {"-layer", "background"},
         "SWAYLOCK_PLUGIN_OUTPUT_NAME=\x1b]0;title\x07\r",
         "engine: no output named \\x1b]0;title\\x07\\r yet; waiting for one (outputs: "
         "HEADLESS-1)\n"},
        {"a huge name", {"-layer", "overlay", "-output", huge}, "",
         "engine: no output named " + std::string(200, 'N') +
             "... yet; waiting for one (outputs: HEADLESS-1)\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        RunOptions options = engine_options(c);
        if (!k.env.empty())
            options.env.push_back(k.env);
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(k.args), options));
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine.err_so_far().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, k.line);
    }
}

TEST(WaylandEngine, OutputOptionTakesOnlyThatOutput)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    ASSERT_EQ(swaymsg(c, {"create_output"}).exit_status, 0);
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "bottom", "-output", "HEADLESS-2"}),
                             engine_options(c)));
    EXPECT_GT(lit_share_when_drawn(c, "HEADLESS-2"), 5) << engine.err_so_far();
    EXPECT_EQ(lit_share(c, "HEADLESS-1"), 0);
    engine.stop(SIGTERM);
}

// A background by name or number on Wayland takes the colour X11 would: the
// window is cleared to it, and only a text that is no colour gets a line.
TEST(WaylandEngine, BackgroundColoursAsOnX11)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    const struct {
        const char *background;
        unsigned char rgb[3];
        const char *err;
    } cases[] = {
        {"red", {0xff, 0, 0}, ""},
        // A name with blanks, as the colour database writes it.
        {"Light Steel Blue", {0xb0, 0xc4, 0xde}, ""},
        {"gray50", {0x7f, 0x7f, 0x7f}, ""},
        // #RGB puts each digit in the high bits, as X does: a0, not aa.
        {"#abc", {0xa0, 0xb0, 0xc0}, ""},
        {"rgb:ff/00/80", {0xff, 0, 0x80}, ""},
        {"nosuchcolor", {0, 0, 0}, "engine: can't parse color nosuchcolor; using black.\n"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.background);
        Process engine;
        ASSERT_TRUE(engine.start(engine_command({"-wayland", "-no-move", "-bg", row.background}),
                                 engine_options(c)));
        Shot shot;
        // A corner of the window, which fills the output, far from the engine.
        bool cleared = shot_until(c, "", &shot, [&](const Shot &s) {
            const unsigned char *p = s.at(4, s.h - 4);
            for (int i = 0; i < 3; i++)
                if (std::abs(int(p[i]) - int(row.rgb[i])) > 2)
                    return false;
            return lit_share(c, "") > 0 || row.rgb[0] + row.rgb[1] + row.rgb[2] > 0;
        });
        EXPECT_TRUE(cleared) << engine.err_so_far();
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.err, row.err);
    }
}
