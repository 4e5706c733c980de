// The Wayland platform end to end: build/engine against real headless
// compositors, weston for xdg-shell windows and sway for the layer shell,
// screen copies (grim) and a virtual keyboard. A compositor that cannot be
// started fails the test; nothing here is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/choice.h"
#include "harness/keys.h"
#include "support/run.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wayland/settings.h"

namespace fs = std::filesystem;

static const char *const sway_user = "enginesway";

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
        {{}, "w", nullptr, "0x400001", PLATFORM_X11, {}},
        {{"-wayland"}, nullptr, nullptr, nullptr, PLATFORM_WAYLAND, {}},
        {{"--wayland", "-root"}, nullptr, nullptr, nullptr, PLATFORM_WAYLAND, {"-root"}},
        {{"-x11", "-fps"}, "w", nullptr, nullptr, PLATFORM_X11, {"-fps"}},
        {{"-x11", "-wayland"}, nullptr, nullptr, nullptr, PLATFORM_WAYLAND, {}},
        {{"-wayland", "-x11"}, "w", nullptr, nullptr, PLATFORM_X11, {}},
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
    wayland_geometry_size(nullptr, &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
    wayland_geometry_size("640x480+10+10", &w, &h);
    EXPECT_EQ(w * 10000 + h, 640 * 10000 + 480);
    wayland_geometry_size("+5+5", &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
    wayland_geometry_size("0x99999", &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
}

// ---- compositors -----------------------------------------------------------

static std::string temp_dir(void)
{
    char pattern[] = "/tmp/engine-wayland-XXXXXX";
    const char *dir = mkdtemp(pattern);
    return dir ? dir : "";
}

static bool wait_for_file(const std::string &path, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(path);
}

struct Compositor {
    Process process;
    std::string runtime_dir;
    std::string socket;
    std::string swaysock;

    std::vector<std::string> client_env() const
    {
        return {"XDG_RUNTIME_DIR=" + runtime_dir, "WAYLAND_DISPLAY=" + socket, "WAYLAND_SOCKET",
                "VELLUMBRA_WINDOW"};
    }
    ~Compositor()
    {
        if (process.pid() > 0 && process.running())
            process.stop(SIGTERM, 10);
        if (!runtime_dir.empty())
            fs::remove_all(runtime_dir);
    }
};

static bool weston_start(Compositor *c)
{
    c->runtime_dir = temp_dir();
    chmod(c->runtime_dir.c_str(), 0700);
    c->socket = "wl-engine-test";
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "WAYLAND_DISPLAY", "DISPLAY"};
    if (!c->process.start({"weston", "--backend=headless-backend.so", "--width=1280",
                           "--height=720", "--socket=" + c->socket, "--idle-time=0"},
                          options))
        return false;
    return wait_for_file(c->runtime_dir + "/" + c->socket, 15);
}

// NOTE: sway refuses to run as root; it runs as a user of the tests' own,
// in a runtime directory that the program under test, as root, can reach.
static bool sway_user_ensure(void)
{
    if (getpwnam(sway_user))
        return true;
    std::string command = std::string("useradd -M -s /usr/sbin/nologin ") + sway_user;
    return system(command.c_str()) == 0 && getpwnam(sway_user);
}

static bool sway_start(Compositor *c)
{
    if (!sway_user_ensure())
        return false;
    passwd *pw = getpwnam(sway_user);
    c->runtime_dir = temp_dir();
    if (chown(c->runtime_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        return false;
    chmod(c->runtime_dir.c_str(), 0711);
    // No wallpaper, bar or anything else that draws on an output.
    std::string config = c->runtime_dir + "/config";
    std::ofstream(config) << "default_border none\n";
    chmod(config.c_str(), 0644);
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "WLR_BACKENDS=headless",
                   "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "HOME=" + c->runtime_dir,
                   "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"};
    if (!c->process.start({"setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                           "--regid=" + std::to_string(pw->pw_gid), "--clear-groups", "sway",
                           "-c", config},
                          options))
        return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end && (c->socket.empty() || c->swaysock.empty())) {
        for (const fs::directory_entry &e : fs::directory_iterator(c->runtime_dir)) {
            std::string name = e.path().filename();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                c->socket = name;
            if (name.rfind("sway-ipc.", 0) == 0)
                c->swaysock = e.path();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !c->socket.empty() && !c->swaysock.empty();
}

static RunResult swaymsg(const Compositor &c, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"swaymsg", "-s", c.swaysock};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// The share of pixels of an output's screen copy that are not black, in
// thousandths; -1 when no copy could be taken.
static int lit_share(const Compositor &c, const std::string &output)
{
    std::string png = c.runtime_dir + "/shot.png";
    std::string ppm = c.runtime_dir + "/shot.ppm";
    RunOptions options;
    options.env = c.client_env();
    std::vector<std::string> grim = {"grim"};
    if (!output.empty())
        grim.insert(grim.end(), {"-o", output});
    grim.push_back(png);
    if (run_program(grim, options).exit_status != 0)
        return -1;
    if (run_program({"convert", png, "-compress", "none", "ppm:" + ppm}).exit_status != 0)
        return -1;
    std::ifstream in(ppm);
    std::string magic;
    long w = 0, h = 0, most = 0;
    in >> magic >> w >> h >> most;
    if (magic != "P3" || w <= 0 || h <= 0)
        return -1;
    // sway shows an output with nothing on it in one grey: neither that nor
    // black is any part of an engine.
    long lit = 0;
    for (long i = 0; i < w * h; i++) {
        int r, g, b;
        in >> r >> g >> b;
        bool empty_grey = r == g && g == b && r >= 0x3f && r <= 0x41;
        if (r + g + b > 30 && !empty_grey)
            lit++;
    }
    return int(lit * 1000 / (w * h));
}

// Screen copies until one shows a lit engine or the time is up.
static int lit_share_when_drawn(const Compositor &c, const std::string &output)
{
    int share = -1;
    for (int i = 0; i < 100; i++) {
        share = lit_share(c, output);
        if (share > 5)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return share;
}

static RunOptions engine_options(const Compositor &c)
{
    RunOptions options;
    options.env = c.client_env();
    return options;
}

TEST(WaylandEngine, UnreachableDisplayIsNamedAndEndsWithStatus1)
{
    std::string dir = temp_dir();
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + dir, "WAYLAND_DISPLAY=no-such-display", "WAYLAND_SOCKET"};
    RunResult r = run_program(engine_command({}), options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "engine: can't open Wayland display no-such-display\n");
    fs::remove_all(dir);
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

// A keyboard of the seat that the test makes, typing one key.
static bool type_key(const Compositor &c, uint32_t evdev_key)
{
    setenv("XDG_RUNTIME_DIR", c.runtime_dir.c_str(), 1);
    wl_display *display = wl_display_connect(c.socket.c_str());
    if (!display)
        return false;
    struct Globals {
        wl_seat *seat = nullptr;
        zwp_virtual_keyboard_manager_v1 *manager = nullptr;
    } globals;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            Globals *g = static_cast<Globals *>(data);
            if (strcmp(interface, "wl_seat") == 0 && !g->seat)
                g->seat = static_cast<wl_seat *>(
                    wl_registry_bind(registry, name, &wl_seat_interface, 1));
            if (strcmp(interface, "zwp_virtual_keyboard_manager_v1") == 0)
                g->manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(wl_registry_bind(
                    registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(display);
    bool ok = globals.seat && globals.manager;
    if (ok) {
        zwp_virtual_keyboard_v1 *keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
        xkb_context *xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
        xkb_keymap *keymap = xkb_keymap_new_from_names(xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        ok = text != nullptr;
        if (ok) {
            size_t size = strlen(text) + 1;
            int fd = memfd_create("keymap", 0);
            ok = fd >= 0 && write(fd, text, size) == ssize_t(size);
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           uint32_t(size));
            wl_display_roundtrip(display);
            // Time for the client to get its keyboard and the keymap.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            zwp_virtual_keyboard_v1_key(keyboard, 1, evdev_key, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard, 2, evdev_key, WL_KEYBOARD_KEY_STATE_RELEASED);
            wl_display_roundtrip(display);
            if (fd >= 0)
                close(fd);
        }
        free(text);
        if (keymap)
            xkb_keymap_unref(keymap);
        xkb_context_unref(xkb);
        zwp_virtual_keyboard_v1_destroy(keyboard);
        wl_display_roundtrip(display);
    }
    if (globals.manager)
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(globals.manager));
    if (globals.seat)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return ok;
}

TEST(WaylandEngine, OverlayLayerQuitsOnQWithStatus0)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "overlay"}), engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_TRUE(type_key(c, 16 /* KEY_Q */)) << "no virtual keyboard";
    RunResult r = engine.wait(10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(WaylandEngine, OverlayLayerAdvanceKeyKeepsItRunning)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-layer", "top"}), engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_TRUE(type_key(c, 57 /* KEY_SPACE */)) << "no virtual keyboard";
    ASSERT_TRUE(type_key(c, 30 /* KEY_A */)) << "no virtual keyboard";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(engine.running());
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_TRUE(type_key(c, 1 /* KEY_ESC */)) << "no virtual keyboard";
    RunResult r = engine.wait(10);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}
