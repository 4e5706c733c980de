// The Wayland platform end to end: build/engine against real headless
// compositors, weston for xdg-shell windows and sway for the layer shell,
// screen copies (grim) and a virtual keyboard. A compositor that cannot be
// started fails the test; nothing here is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/choice.h"
#include "harness/keys.h"
#include "support/run.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "wayland/settings.h"

namespace fs = std::filesystem;

// Checks the option, key and settings functions on plain values first, then runs the engine as a
// child process and judges it from outside: by exit status, error output, processor time and the
// pixels of screen copies. A Compositor holds the server's process and runtime directory;
// weston_start or sway_start fills in the socket name, which client_env hands on to the engine and
// to grim. A screen copy becomes a Shot, which helpers reduce to a share, a Box or a pixel count.
// Servers and frames come in their own time, so the helpers poll with a deadline. Tests declare
// the Compositor before the engine's Process, so the engine's object is destroyed first.
static const char *const sway_user = "enginesway";

// ---- plain values ----------------------------------------------------------

TEST(WaylandChoice, TableOfCases)
{
    // One command line and environment with the platform expected from them. The args leave out
    // the program name, and left is what must remain of them: {"-x11", "-fps"} leaves {"-fps"},
    // since the switches that name a platform are taken out, while -root and its like stay for the
    // option parser.
    struct Case {
        std::vector<std::string> args;
        const char *wayland_display, *wayland_socket, *vellumbra_window;
        PlatformChoice expected;
        std::vector<std::string> left;
    };
    // Read together the rows give the order of precedence: -wayland or -x11 decides before
    // anything else, the last one given winning; then an X11 option such as -root, or a window in
    // the environment, picks X11 even with a Wayland display set; then WAYLAND_DISPLAY or
    // WAYLAND_SOCKET picks Wayland. An empty WAYLAND_DISPLAY counts as unset.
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
        // The pointers go into the strings' own buffers, so storage has to be complete before the
        // first is taken: a later insert could move the strings and leave argv dangling.
        for (std::string &s : storage)
            argv.push_back(s.data());
        // A real argv ends in a null pointer that argc does not count. The last check of the loop
        // wants it at the new argc too, after options have been taken out.
        argv.push_back(nullptr);
        int argc = int(storage.size());
        PlatformChoice got =
            platform_choose(&argc, argv.data(), c.wayland_display, c.wayland_socket, c.vellumbra_window);
        EXPECT_EQ(got, c.expected) << (c.args.empty() ? "" : c.args[0]);
        // argc is read after the call has lowered it. For "-x11 -fps" it goes from 3 to 2, so the
        // range from begin() + 1 to begin() + 2 holds just "-fps".
        std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argv[argc], nullptr);
    }
}

TEST(WaylandKeys, KeysymTextTable)
{
    // A keysym with its modifier state, and the character it must give; 0 stands for a key without
    // text.
    struct Case {
        KeySym keysym;
        unsigned int state;
        char text;
    };
    // With Control a character keeps its low five bits: 'c' is 0x63 and gives 3, '[' is 0x5b and
    // gives 27, the same as keysym 0xff1b. Both 0xff0d and 0xff8d give a carriage return.
    const Case cases[] = {
        {'q', 0, 'q'},          {'Q', ShiftMask, 'Q'},   {'c', ControlMask, 3},
        {0xff1b, 0, 27},        {0xff09, 0, '\t'},       {0xff0d, 0, '\r'},
        {0xff0a, 0, '\n'},      {' ', 0, ' '},           {0xff8d, 0, '\r'},
        {0xff51, 0, 0},         {0xffe1, 0, 0},          {'[', ControlMask, 27},
        {'x', 0, 'x'},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keysym_text(c.keysym, c.state), c.text) << std::hex << c.keysym;
        // The same case once more by way of an X event, as the rest of the program sees keys. The
        // keysym travels in the keycode field, and key_event_lookup must hand it back unchanged
        // along with the text.
        XKeyEvent key;
        memset(&key, 0, sizeof key);
        key.type = KeyPress;
        key.keycode = unsigned(c.keysym);
        key.state = c.state;
        // Starts at 1, not 0, so that the cases without text pass only if the lookup really writes
        // the 0.
        char text = 1;
        KeySym keysym = 0;
        key_event_lookup(&key, &text, &keysym);
        EXPECT_EQ(keysym, c.keysym);
        EXPECT_EQ(text, c.text);
    }
}

TEST(WaylandSettings, LayerNamesAndGeometry)
{
    // -1 means that no layer was given, null or blank alike, and -2 that the name is unknown.
    // Known names give 0 to 3 from the lowest layer to the highest, with case and surrounding
    // blanks ignored. "overlays" shows that the whole word must match, not just its beginning.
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
    // Packs both numbers into one so that a single check covers them: 1280 and 720 become
    // 12800720. A wrong width cannot be hidden by the height as long as the height is from 0 to
    // 9999.
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
    wayland_geometry_size("640x480+10+10", &w, &h);
    EXPECT_EQ(w * 10000 + h, 640 * 10000 + 480);
    // An offset without a size leaves the default size.
    wayland_geometry_size("+5+5", &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
    // A zero width spoils the whole size: the height of 99999 is not kept either, and the default
    // comes back.
    wayland_geometry_size("0x99999", &w, &h);
    EXPECT_EQ(w * 10000 + h, 1280 * 10000 + 720);
}

// ---- compositors -----------------------------------------------------------

static std::string temp_dir(void)
{
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal. The caller gets an empty string when no directory could be made.
    char pattern[] = "/tmp/engine-wayland-XXXXXX";
    const char *dir = mkdtemp(pattern);
    return dir ? dir : "";
}

static bool wait_for_file(const std::string &path, double seconds)
{
    // The steady clock does not jump when the system's time is set, so the deadline holds.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more look after the deadline, for a file that appeared during the last sleep.
    return fs::exists(path);
}

// A running server and the directory it lives in. The socket is a bare name within runtime_dir, as
// WAYLAND_DISPLAY wants it, while swaysock is a whole path; under weston swaysock stays empty. The
// destructor deletes the directory with all that is in it, screen copies included.
struct Compositor {
    Process process;
    std::string runtime_dir;
    std::string socket;
    std::string swaysock;

    std::vector<std::string> client_env() const
    {
        // The names without '=' are variables the client must not inherit: libwayland takes
        // WAYLAND_SOCKET before WAYLAND_DISPLAY, and VELLUMBRA_WINDOW would make the engine choose
        // X11, as the table of choices shows.
        return {"XDG_RUNTIME_DIR=" + runtime_dir, "WAYLAND_DISPLAY=" + socket, "WAYLAND_SOCKET",
                "VELLUMBRA_WINDOW"};
    }
    ~Compositor()
    {
        // The server is stopped before its directory goes, because its sockets lie there and it
        // may still be using them. The pid check covers a Compositor whose start failed before a
        // process existed.
        if (process.pid() > 0 && process.running())
            process.stop(SIGTERM, 10);
        if (!runtime_dir.empty())
            fs::remove_all(runtime_dir);
    }
};

// Starts weston with one output of 1280x720 and returns true once its socket file is there. The
// fixed socket name does not clash between tests, as the directory is new for each start. An idle
// time of 0 keeps weston from putting the output to sleep.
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
    // Creating the user takes root and happens once; later runs find it here. After useradd the
    // user is looked up again, so that true means getpwnam will find it, which sway_start relies
    // on when it uses the result without a null check.
    if (getpwnam(sway_user))
        return true;
    std::string command = std::string("useradd -M -s /usr/sbin/nologin ") + sway_user;
    return system(command.c_str()) == 0 && getpwnam(sway_user);
}

// Makes a directory that belongs to the sway user, writes the config there, starts sway as that
// user and polls until both of its sockets have appeared. The extra_config is added to the config
// as it stands, so it must be whole lines. False at whichever step fails; the Compositor's
// destructor then clears up what was made.
static bool sway_start(Compositor *c, const std::string &extra_config = "")
{
    if (!sway_user_ensure())
        return false;
    passwd *pw = getpwnam(sway_user);
    c->runtime_dir = temp_dir();
    if (chown(c->runtime_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        return false;
    // The sway user owns the directory and may do everything in it; others may pass through to a
    // name they know but not list it.
    chmod(c->runtime_dir.c_str(), 0711);
    // No wallpaper, bar or anything else that draws on an output.
    std::string config = c->runtime_dir + "/config";
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // file before the mode is set and before sway reads it.
    std::ofstream(config) << "default_border none\n" << extra_config;
    chmod(config.c_str(), 0644);
    RunOptions options;
    // Runs without a screen, a graphics card or input devices: outputs are headless, rendering is
    // in software, and keys and wheel steps come from the virtual devices that the tests make
    // themselves.
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "WLR_BACKENDS=headless",
                   "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "HOME=" + c->runtime_dir,
                   "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"};
    // setpriv gives up root and then becomes sway in the same process, so the pid held here is
    // sway's own and a stop reaches it directly. It insists on being told what to do with the
    // supplementary groups when the group changes, hence --clear-groups.
    if (!c->process.start({"setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                           "--regid=" + std::to_string(pw->pw_gid), "--clear-groups", "sway",
                           "-c", config},
                          options))
        return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Sway chooses both names itself, so they have to be looked for, and both are needed: one for
    // clients, the other for swaymsg.
    while (std::chrono::steady_clock::now() < end && (c->socket.empty() || c->swaysock.empty())) {
        for (const fs::directory_entry &e : fs::directory_iterator(c->runtime_dir)) {
            std::string name = e.path().filename();
            // The lock file beside the socket, such as wayland-1.lock next to wayland-1, begins
            // the same way and must not be taken for it.
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                c->socket = name;
            if (name.rfind("sway-ipc.", 0) == 0)
                c->swaysock = e.path();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !c->socket.empty() && !c->swaysock.empty();
}

// Sends one command to this sway. The socket is given by -s, so the result does not hang on a
// SWAYSOCK in the test's environment. A command that sway refuses shows as a non-zero exit status,
// which callers check.
static RunResult swaymsg(const Compositor &c, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"swaymsg", "-s", c.swaysock};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// An output's screen copy, three bytes a pixel, rows top down.
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // The first of the pixel's three bytes. At a width of 1280, pixel (2, 1) starts at byte (1 *
    // 1280 + 2) * 3 = 3846. The caller keeps x and y within w and h, as nothing is checked here.
    const unsigned char *at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

// Takes a copy with grim, has convert turn it into a binary PPM and reads that by hand, so no
// image library is needed. An empty output name leaves out -o, and grim then copies the whole
// layout. The two file names are the same at each call, so calls for one compositor must not
// overlap. After a failure the contents of *shot are not to be relied on.
static bool screenshot(const Compositor &c, const std::string &output, Shot *shot)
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
        return false;
    if (run_program({"convert", png, "ppm:" + ppm}).exit_status != 0)
        return false;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int most = 0;
    in >> magic >> shot->w >> shot->h >> most;
    // Exactly one whitespace byte lies between the header and the pixels. Skipping whitespace in
    // the usual way would also eat pixel bytes that happen to have the value of a blank or
    // newline.
    in.get();
    // P6 is the binary form, and a maximum of 255 means one byte a sample; a greater one would
    // mean two and break the size computed below.
    if (magic != "P6" || shot->w <= 0 || shot->h <= 0 || most != 255)
        return false;
    shot->rgb.resize(size_t(shot->w) * size_t(shot->h) * 3);
    in.read(reinterpret_cast<char *>(shot->rgb.data()), std::streamsize(shot->rgb.size()));
    // A file that ends early sets the stream's fail state, so a copy cut short is reported as no
    // copy.
    return bool(in);
}

// sway shows an output with nothing on it in one grey: neither that nor
// black is any part of an engine.
static bool lit(const unsigned char *p)
{
    // One step either side of 0x40 is allowed for, with the three parts equal. So (64, 64, 64) is
    // empty, (64, 64, 70) is lit, and of the dark ones (10, 10, 10) with a sum of 30 is not lit
    // while (11, 10, 10) is.
    bool empty_grey = p[0] == p[1] && p[1] == p[2] && p[0] >= 0x3f && p[0] <= 0x41;
    return p[0] + p[1] + p[2] > 30 && !empty_grey;
}

// The share of pixels of an output's screen copy that are lit, in
// thousandths; -1 when no copy could be taken.
static int lit_share(const Compositor &c, const std::string &output)
{
    Shot shot;
    if (!screenshot(c, output, &shot))
        return -1;
    long count = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            count += lit(shot.at(x, y));
    // Multiplied before dividing, as count / area would be 0 in whole numbers. The result is
    // rounded down: on 1280x720, 5529 lit pixels give 5 and 5530 give 6, the least that passes the
    // "greater than 5" used throughout.
    return int(count * 1000 / (long(shot.w) * shot.h));
}

// Both corners belong to the box, so its height is y1 - y0 + 1. It starts inside out, with x0 far
// above x1: the first pixel found sets all four sides through min and max, and a box that got none
// still has x0 > x1 and counts as empty.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1; }
    int height() const { return empty() ? 0 : y1 - y0 + 1; }
};

// The box of the overlays' bright yellow within a part of a screen copy.
static Box yellow_box(const Shot &shot, int x0, int y0, int x1, int y1)
{
    Box box;
    // Unlike the Box that comes back, the limits passed in exclude x1 and y1. They are cut to the
    // picture, so a caller may ask for a part that reaches beyond it.
    for (int y = std::max(0, y0); y < std::min(shot.h, y1); y++)
        for (int x = std::max(0, x0); x < std::min(shot.w, x1); x++) {
            const unsigned char *p = shot.at(x, y);
            // Red and green high with blue low. White fails on blue, and the dim pixels at a
            // letter's smoothed edge fail on red and green, so the box can lie slightly inside the
            // text.
            if (p[0] > 180 && p[1] > 180 && p[2] < 90) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    return box;
}

// The box of every lit pixel.
static Box lit_box(const Shot &shot)
{
    Box box;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if (lit(shot.at(x, y))) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

// Of the aligned 2 x 2 blocks that hold a lit pixel, the share, in
// thousandths, whose four pixels are not all the same. A buffer of half the
// output's size shown at scale 2 is made of uniform blocks: none.
static int crisp_share(const Shot &shot)
{
    long blocks = 0, mixed = 0;
    // Steps by whole blocks from the top left; an odd last row or column has no full block and is
    // left out.
    for (int y = 0; y + 1 < shot.h; y += 2)
        for (int x = 0; x + 1 < shot.w; x += 2) {
            const unsigned char *p[4] = {shot.at(x, y), shot.at(x + 1, y), shot.at(x, y + 1),
                                         shot.at(x + 1, y + 1)};
            // Blocks without a lit pixel are uniform at any scale and would drown the share, so
            // they are not counted.
            if (!lit(p[0]) && !lit(p[1]) && !lit(p[2]) && !lit(p[3]))
                continue;
            blocks++;
            // Comparing the other three with the first is enough to find a difference, and the
            // break counts a block once however many of its pixels differ.
            for (int i = 1; i < 4; i++)
                if (memcmp(p[0], p[i], 3) != 0) {
                    mixed++;
                    break;
                }
        }
    // A picture with nothing lit gives 0 rather than a division by zero.
    return blocks ? int(mixed * 1000 / blocks) : 0;
}

// Screen copies until one shows a lit engine or the time is up.
static int lit_share_when_drawn(const Compositor &c, const std::string &output)
{
    int share = -1;
    // A hundred tries with 200 ms between them: at least 20 seconds before giving up, plus the
    // time of the copies. The last share is returned either way, possibly -1, so the caller has to
    // compare it.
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
    // The directory is new and empty, so no server can be listening there under the name.
    std::string dir = temp_dir();
    // Without a runtime directory the client library has its own say, which
    // is not passed on: one line.
    for (const std::string &runtime : {"XDG_RUNTIME_DIR=" + dir, std::string("XDG_RUNTIME_DIR")}) {
        RunOptions options;
        options.env = {runtime, "WAYLAND_DISPLAY=no-such-display", "WAYLAND_SOCKET"};
        RunResult r = run_program(engine_command({}), options);
        EXPECT_EQ(r.exit_status, 1) << runtime;
        // The whole error output is compared, which also rules out a second line.
        EXPECT_EQ(r.err, "engine: can't open Wayland display no-such-display\n") << runtime;
    }
    fs::remove_all(dir);
}

TEST(WaylandEngine, HelpAndUnknownOptionsWithoutAnyServer)
{
    RunOptions options;
    // With neither display set there is no server to turn to, so these runs pass only if help and
    // unknown options are dealt with before a connection is needed.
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
    // rfind with position 0 can match at the very start and nowhere else, so this asks whether the
    // output begins with the title.
    EXPECT_EQ(xrm.err.rfind("Hello: Engine: from the Vellumbra ", 0), 0u) << xrm.err;
}

TEST(WaylandEngine, WestonWindowRunsAndDiesWithItsCompositor)
{
    Compositor c;
    ASSERT_TRUE(weston_start(&c)) << "weston did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland", "-engine", "BMW M3"}), engine_options(c)));
    // This test takes no screen copy; still running after two seconds stands in for having
    // connected and opened its window.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    // SIGKILL cannot be caught, so weston has no chance to close its clients in good order: the
    // engine just finds the connection gone and must say so itself.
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
    // The run has no -wayland: WAYLAND_DISPLAY from engine_options is what selects the platform.
    // Weston does not offer zwlr_layer_shell_v1, so the engine must refuse and not fall back to a
    // plain window.
    RunResult r = run_program(engine_command({"-layer", "overlay"}), engine_options(c));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "engine: -layer needs a compositor with the layer shell (zwlr_layer_shell_v1)\n");
}

TEST(WaylandEngine, SwayWindowShowsAnEngine)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    // Sets the baseline: with 0 lit before the start, whatever is lit afterwards comes from the
    // engine.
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
    // Sway's headless outputs are numbered as they are made: HEADLESS-1 is there from the start,
    // this adds HEADLESS-2, and the same command further down adds HEADLESS-3.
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
    // Gives the removal a second to reach the engine, so that an exit caused by it would be seen
    // by the next check.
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
    // Asked after HEADLESS-2 is lit, when the engine has had its chance to draw on both. The 0
    // also says that the copy worked, since a missing output would give -1.
    EXPECT_EQ(lit_share(c, "HEADLESS-1"), 0);
    engine.stop(SIGTERM);
}

// A keyboard of the seat that the test makes, typing one key.
static bool type_key(const Compositor &c, uint32_t evdev_key)
{
    // libwayland builds the socket's path from XDG_RUNTIME_DIR and the name, so the test's own
    // process needs the variable too. It stays set afterwards, and the next call sets it for its
    // own compositor.
    setenv("XDG_RUNTIME_DIR", c.runtime_dir.c_str(), 1);
    wl_display *display = wl_display_connect(c.socket.c_str());
    if (!display)
        return false;
    struct Globals {
        wl_seat *seat = nullptr;
        zwp_virtual_keyboard_manager_v1 *manager = nullptr;
    } globals;
    // The registry keeps a pointer to the listener, hence static. The first handler runs once for
    // each global that the server announces and picks out the two needed by interface name; the
    // second ignores removals.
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
    // One round trip is enough: the server announces its globals on the registry request and
    // answers the sync after them, so on return both pointers are set if the server has them.
    wl_display_roundtrip(display);
    bool ok = globals.seat && globals.manager;
    if (ok) {
        zwp_virtual_keyboard_v1 *keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
        xkb_context *xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
        // The protocol requires a keymap before the first key. This compiles a plain US one and
        // sends it as text through a file descriptor.
        xkb_keymap *keymap = xkb_keymap_new_from_names(xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        ok = text != nullptr;
        if (ok) {
            // The size announced includes the terminating zero, which is written to the file as
            // well.
            size_t size = strlen(text) + 1;
            int fd = memfd_create("keymap", 0);
            ok = fd >= 0 && write(fd, text, size) == ssize_t(size);
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           uint32_t(size));
            wl_display_roundtrip(display);
            // Time for the client to get its keyboard and the keymap.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // Codes are evdev's own, without the 8 that X adds. The release follows at once, so
            // the key does not stay down and repeat; 1 and 2 are timestamps in milliseconds.
            zwp_virtual_keyboard_v1_key(keyboard, 1, evdev_key, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard, 2, evdev_key, WL_KEYBOARD_KEY_STATE_RELEASED);
            // Makes sure that the server has handled both events before the keyboard is destroyed.
            wl_display_roundtrip(display);
            // libwayland passes on a duplicate of the descriptor, so this one is still the test's
            // to close.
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
    // Frees the client's side alone, because this manager's interface has no destroy request. The
    // display goes last, as the proxies belong to its connection.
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
    // The key is typed only once something is drawn: a surface not yet shown could not have the
    // keyboard, and the key would be lost.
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
    // Gives an engine that wrongly quits on one of these keys time to be gone before running() is
    // asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(engine.running());
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    // Escape must still end it, which also shows that keys do reach the engine, so the two before
    // it were not merely lost.
    ASSERT_TRUE(type_key(c, 1 /* KEY_ESC */)) << "no virtual keyboard";
    RunResult r = engine.wait(10);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// Screen copies until one satisfies the test or the time is up; the last
// one taken is left in *shot.
template <typename Test>
static bool shot_until(const Compositor &c, const std::string &output, Shot *shot, Test test,
                       double seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        // A copy that failed is not put to the test, as *shot may be half filled. At least one try
        // is made whatever the time given, and the deadline is looked at between tries, so a slow
        // copy can run past it.
        if (screenshot(c, output, shot) && test(*shot))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Where the overlays lie in a screen copy of a window that fills it: the
// title in the top left, the meter in the bottom left (the engine stays in
// the middle with -no-move).
static Box title_box(const Shot &shot, int x = 0, int y = 0)
{
    // The left third and top quarter: x below 426 and y below 180 for a copy of 1280x720. The
    // offset moves the region to a floating window's corner, but its size still follows the copy
    // and not the window.
    return yellow_box(shot, x, y, x + shot.w / 3, y + shot.h / 4);
}

static Box meter_box(const Shot &shot, int x0, int y0, int x1, int y1)
{
    // The left third of the bottom third, with x1 and y1 excluded. For a window from (320, 120) to
    // (960, 600) that is x from 320 to 533 and y from 440 to 600.
    return yellow_box(shot, x0, y0 + 2 * (y1 - y0) / 3, x0 + (x1 - x0) / 3, y1);
}

// Without move and spin the engine keeps to the middle, so its own colours stay out of the corners
// where yellow is looked for.
static const std::vector<std::string> overlay_args = {"-titles", "-fps", "-engine", "BMW M3",
                                                      "-no-move", "-no-spin"};

TEST(WaylandEngine, TitleTopLeftAndMeterBottomLeft)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    std::vector<std::string> args = {"-wayland"};
    args.insert(args.end(), overlay_args.begin(), overlay_args.end());
    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
    Shot shot;
    // Both have to be found in the same copy, since the measurements below are taken from that one
    // picture.
    bool both = shot_until(c, "", &shot, [](const Shot &s) {
        return !title_box(s).empty() && !meter_box(s, 0, 0, s.w, s.h).empty();
    });
    ASSERT_TRUE(both) << engine.err_so_far();
    // Each about one font ascent (24 pixels at 96 dpi) from its corner's
    // edges: the title's first line below the top, the meter's last above
    // the bottom.
    Box title = title_box(shot), meter = meter_box(shot, 0, 0, shot.w, shot.h);
    EXPECT_GE(title.x0, 20);
    EXPECT_LE(title.x0, 40);
    EXPECT_GE(title.y0, 15);
    EXPECT_LE(title.y0, 40);
    EXPECT_GE(meter.x0, 20);
    EXPECT_LE(meter.x0, 40);
    EXPECT_GE(meter.y1, shot.h - 40);
    EXPECT_LE(meter.y1, shot.h - 10);
    // Two lines of 18 points: about two lines of 28 pixels.
    EXPECT_GE(title.height(), 40);
    EXPECT_LE(title.height(), 60);
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");

    // Without the options neither corner holds any.
    Process plain;
    ASSERT_TRUE(plain.start(engine_command({"-wayland", "-engine", "BMW M3", "-no-move", "-no-spin"}),
                            engine_options(c)));
    ASSERT_TRUE(shot_until(c, "", &shot, [](const Shot &s) { return !lit_box(s).empty(); }));
    // That something is absent shows only after it has had time to appear, so the overlays get a
    // second and a half beyond the first drawn frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(screenshot(c, "", &shot));
    EXPECT_TRUE(title_box(shot).empty());
    EXPECT_TRUE(meter_box(shot, 0, 0, shot.w, shot.h).empty());
    plain.stop(SIGTERM);
}

// At scale 2 the buffer has the output's pixels, not half of them shown
// twice as large, and the overlays' text is twice as tall.
TEST(WaylandEngine, ScaleTwoIsCrispWithTextTwiceAsTall)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    std::vector<std::string> args = {"-wayland"};
    args.insert(args.end(), overlay_args.begin(), overlay_args.end());
    int heights[2] = {0, 0};
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        // The scale is set before the engine starts, and a new engine is started for each scale.
        ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-1", "scale", std::to_string(scale)}).exit_status, 0);
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
        Shot shot;
        // A toplevel learns its output's scale once shown: its first frames
        // may still be at scale 1.
        bool crisp = shot_until(c, "", &shot, [](const Shot &s) {
            // Sharp drawing has many blocks with unlike pixels, at either scale. A half-size
            // buffer doubled by the compositor would give 0, far from the 100 thousandths asked
            // for.
            return crisp_share(s) > 100 && !title_box(s).empty() &&
                   !meter_box(s, 0, 0, s.w, s.h).empty();
        });
        EXPECT_TRUE(crisp) << "crisp share " << crisp_share(shot) << "\n" << engine.err_so_far();
        // The copy is in the output's real pixels, the same number at both scales, so heights
        // measured in it can be compared directly.
        EXPECT_EQ(shot.w, 1280);
        EXPECT_EQ(shot.h, 720);
        // The text follows the scale once the window is on the output.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_TRUE(screenshot(c, "", &shot));
        heights[scale - 1] = title_box(shot).height();
        // The room allowed below the meter grows with the text: its last row must be at 680 or
        // lower on the screen at scale 1, and at 660 or lower at scale 2, of 720 rows.
        EXPECT_GE(meter_box(shot, 0, 0, shot.w, shot.h).y1, shot.h - 20 * scale - 20);
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.err, "");
    }
    // Four pixels of play for rounding in the font's size: a height of 52 at scale 1 would allow
    // 100 to 108 at scale 2.
    EXPECT_GE(heights[1], 2 * heights[0] - 4) << heights[0] << " then " << heights[1];
    EXPECT_LE(heights[1], 2 * heights[0] + 4) << heights[0] << " then " << heights[1];
}

// The box of everything that is not sway's empty grey: a floating window.
static Box window_box(const Shot &shot)
{
    Box box;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) {
            const unsigned char *p = shot.at(x, y);
            // Only the grey is left out here, while lit() drops black too: a window's black
            // background has to count, or the box would shrink to the engine inside it.
            bool empty_grey = p[0] == p[1] && p[1] == p[2] && p[0] >= 0x3f && p[0] <= 0x41;
            if (!empty_grey) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    return box;
}

// Sway tiles new windows by default and would give the engine the output's size. Floating leaves
// the size to the client. The rule matches the app_id "engine", the same that the swaymsg commands
// use to find the window.
static const char floating_config[] = "for_window [app_id=\"engine\"] floating enable\n";

// A floating window's first configure is 0x0: the size is the client's,
// from -geometry, and its first buffer already has it.
TEST(WaylandEngine, ZeroConfigureLeavesTheGeometrySize)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_config)) << "sway did not start";
    std::vector<std::string> args = {"-wayland", "-geometry", "640x480"};
    args.insert(args.end(), overlay_args.begin(), overlay_args.end());
    Process engine;
    ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
    Shot shot;
    bool drawn = shot_until(c, "", &shot, [](const Shot &s) {
        Box w = window_box(s);
        // The window is found first and the overlays are then sought relative to it. The + 1 turns
        // the box's last column and row, which belong to it, into the excluded limits that
        // meter_box takes.
        return !w.empty() && !title_box(s, w.x0, w.y0).empty() &&
               !meter_box(s, w.x0, w.y0, w.x1 + 1, w.y1 + 1).empty();
    });
    ASSERT_TRUE(drawn) << engine.err_so_far();
    Box w = window_box(shot);
    // Both ends belong to the box: columns 320 to 959 make 640.
    EXPECT_EQ(w.x1 - w.x0 + 1, 640);
    EXPECT_EQ(w.y1 - w.y0 + 1, 480);
    Box title = title_box(shot, w.x0, w.y0);
    Box meter = meter_box(shot, w.x0, w.y0, w.x1 + 1, w.y1 + 1);
    EXPECT_LE(title.y0 - w.y0, 40);
    EXPECT_LE(title.x0 - w.x0, 40);
    EXPECT_LE(w.y1 - meter.y1, 40);
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// A window larger than the GL can draw is not drawn, and said so once.
TEST(WaylandEngine, WindowBeyondTheGlLimitsIsNotDrawn)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c, floating_config)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland", "-geometry", "30000x30000"}),
                             engine_options(c)));
    // Stops before the limits themselves, which depend on the GL in use.
    const std::string said = "engine: window of 30000x30000 is larger than GL can draw (";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Running out of time is not reported here; the check of the error output at the end fails in
    // that case.
    while (engine.err_so_far().find(said) == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Frames come and go meanwhile, each sat out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(engine.running()) << engine.err_so_far();
    Shot shot;
    ASSERT_TRUE(screenshot(c, "", &shot));
    EXPECT_TRUE(window_box(shot).empty());
    RunResult r = engine.stop(SIGTERM);
    // The message must be the very beginning of the output, and with the count of one newline
    // below also its only line, however many frames were skipped meanwhile.
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("); not drawing\n"), std::string::npos) << r.err;
}

// A window or layer surface follows the size its configures give: the
// meter stays at the bottom of the output as its mode changes.
TEST(WaylandEngine, ResizeFollowsTheConfigure)
{
    // The two kinds of surface get their size through different protocols, xdg-shell and the layer
    // shell, so each is taken through the same changes.
    const std::vector<std::string> kinds[] = {{"-wayland"}, {"-layer", "background"}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.back());
        Compositor c;
        ASSERT_TRUE(sway_start(&c)) << "sway did not start";
        std::vector<std::string> args = kind;
        args.insert(args.end(), overlay_args.begin(), overlay_args.end());
        Process engine;
        ASSERT_TRUE(engine.start(engine_command(args), engine_options(c)));
        // The modes change under a running engine. The first one only settles the starting size;
        // the other two shrink and then grow the output, with another aspect ratio.
        for (const char *mode : {"1280x720", "800x600", "1024x768"}) {
            SCOPED_TRACE(mode);
            ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-1", "mode", mode}).exit_status, 0);
            Shot shot;
            bool placed = shot_until(c, "", &shot, [](const Shot &s) {
                Box meter = meter_box(s, 0, 0, s.w, s.h);
                // The bounds follow the copy's height: at 800x600 the meter's last row must lie
                // from 560 to 590. A picture merely stretched or cut off from the old size would
                // miss them.
                return !meter.empty() && meter.y1 >= s.h - 40 && meter.y1 <= s.h - 10 &&
                       !title_box(s).empty();
            });
            EXPECT_TRUE(placed) << shot.w << "x" << shot.h << " meter bottom at "
                                << meter_box(shot, 0, 0, shot.w, shot.h).y1 << "\n"
                                << engine.err_so_far();
            EXPECT_EQ(std::to_string(shot.w) + "x" + std::to_string(shot.h), mode);
        }
        RunResult r = engine.stop(SIGTERM);
        EXPECT_EQ(r.err, "");
    }
}

// The process's processor time so far, in clock ticks.
static long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in the second field stands in parentheses and may itself hold blanks or a ')', so
    // the fields are counted from the last one. A process that is gone gives an empty text, and so
    // -1.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Skips the ')' and the blank after it, which puts the reader on the state, field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// A window the compositor does not show gets no frame callbacks, and costs
// no drawing: its processor time stands still (coarsely: under a tenth of a
// second in three) until it is shown again.
TEST(WaylandEngine, HiddenWindowCostsNoDrawing)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland"}), engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    ASSERT_EQ(swaymsg(c, {"[app_id=engine]", "move", "scratchpad"}).exit_status, 0);
    // Lets the move and the last frames settle, so that their cost falls before the first reading.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(lit_share(c, ""), 0);
    long before = cpu_ticks(engine.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long hidden = cpu_ticks(engine.pid()) - before;
    // sysconf gives the ticks in a second: with 100 of them, fewer than 10 may be spent in the
    // three seconds.
    EXPECT_LT(hidden, sysconf(_SC_CLK_TCK) / 10) << hidden << " ticks while hidden";
    ASSERT_EQ(swaymsg(c, {"[app_id=engine]", "scratchpad", "show"}).exit_status, 0);
    // Standing still is not enough: the engine must take up drawing again once its callbacks
    // return.
    EXPECT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// A pointer of the seat that the test makes: moved to the middle of the
// output, then turned like a wheel, one vertical step at a time.
static bool scroll_wheel(const Compositor &c, int steps)
{
    setenv("XDG_RUNTIME_DIR", c.runtime_dir.c_str(), 1);
    wl_display *display = wl_display_connect(c.socket.c_str());
    if (!display)
        return false;
    struct Globals {
        wl_seat *seat = nullptr;
        zwlr_virtual_pointer_manager_v1 *manager = nullptr;
    } globals;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            Globals *g = static_cast<Globals *>(data);
            if (strcmp(interface, "wl_seat") == 0 && !g->seat)
                g->seat = static_cast<wl_seat *>(
                    wl_registry_bind(registry, name, &wl_seat_interface, 1));
            if (strcmp(interface, "zwlr_virtual_pointer_manager_v1") == 0)
                g->manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(wl_registry_bind(
                    registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(display);
    bool ok = globals.seat && globals.manager;
    if (ok) {
        // The sway here has no input devices, so this is what gives the seat a pointer at all; the
        // engine has to hear of it and ask for it before events can reach it.
        zwlr_virtual_pointer_v1 *pointer =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
        wl_display_roundtrip(display);
        // Time for the client to take the seat's new pointer.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        uint32_t time = 1;
        // Two moves, to (640, 360) and (641, 360) in a space of 1280x720. The second differs from
        // the first by a pixel, so there is real motion over the window even if the first did no
        // more than bring the pointer there.
        for (int i = 0; i < 2; i++) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, 640 + i, 360, 1280, 720);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < steps; i++) {
            // The distance is in fixed point with 8 bits of fraction, so 10 is sent as 2560. The
            // frame after it closes the step, which keeps the steps apart as separate events.
            // Times go on from the moves: 3 to 62 for sixty steps.
            zwlr_virtual_pointer_v1_axis(pointer, time++, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                         wl_fixed_from_int(10));
            zwlr_virtual_pointer_v1_frame(pointer);
        }
        // Pushes out the steps still in the client's buffer and waits until the server has handled
        // them, before the pointer goes away.
        wl_display_roundtrip(display);
        zwlr_virtual_pointer_v1_destroy(pointer);
        wl_display_roundtrip(display);
    }
    if (globals.manager)
        zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return ok;
}

// The lit pixels of one screen copy that are not lit in the other, or the
// other way round: how far the engine's outline moved.
static long outline_change(const Shot &a, const Shot &b)
{
    // Counts pixels lit in just one of the two copies; a pixel that stays lit but changes colour
    // adds nothing. With copies of different sizes the part they share is compared.
    long n = 0;
    for (int y = 0; y < std::min(a.h, b.h); y++)
        for (int x = 0; x < std::min(a.w, b.w); x++)
            n += lit(a.at(x, y)) != lit(b.at(x, y));
    return n;
}

// The wheel turns the model. At one frame a second, without the wander,
// the spin and the crank move the engine's outline a little from one frame
// to the next; sixty wheel steps between two frames tip it over (the
// wheel's turn applies with the spin, as on X11).
TEST(WaylandEngine, WheelTurnsTheModel)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(
        engine_command({"-wayland", "-engine", "BMW M3", "-no-move", "-delay", "1000000"}),
        engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    Shot shots[4];
    // The wait is longer than the one second between frames, so neighbouring copies do not show
    // the same frame.
    for (int i = 0; i < 3; i++) {
        // A frame or two apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        ASSERT_TRUE(screenshot(c, "", &shots[i]));
    }
    // The larger of the two changes, so that one unusually quiet frame does not make the bar too
    // low.
    long drift = std::max(outline_change(shots[0], shots[1]), outline_change(shots[1], shots[2]));
    ASSERT_TRUE(scroll_wheel(c, 60)) << "no virtual pointer";
    // Longer than a frame again, since the wheel's turn shows with the next frame drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(screenshot(c, "", &shots[3]));
    long turned = outline_change(shots[2], shots[3]);
    // The factor of 3 sets the wheel apart from the ordinary spin: with a drift of 2000 pixels
    // more than 6000 must change.
    EXPECT_GT(turned, 3 * drift) << "the outline changes by " << drift << " pixels a frame";
    RunResult r = engine.stop(SIGTERM);
    EXPECT_EQ(r.err, "");
}

// A go-between for one client and the compositor, passing every message
// and descriptor on both ways, that can slip an error of its own into what
// the client receives: the wl_display error event a compositor sends for a
// protocol error, between two whole messages.
class WaylandProxy {
public:
    // The flag is set before the wake-up, so the thread sees it as soon as poll returns. The
    // thread is joined before the descriptors are closed, because it uses them until then. After a
    // start that failed or did not happen there is no thread, and descriptors still at -1 are
    // passed over.
    ~WaylandProxy()
    {
        stopping_ = true;
        wake();
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listen_fd_, client_fd_, server_fd_, wake_[0], wake_[1]})
            if (fd >= 0)
                close(fd);
        // Descriptors received for the client but not sent on are still held here.
        for (int fd : fds_to_client_)
            close(fd);
    }

    // Listens as `name` in the compositor's runtime directory.
    bool start(const Compositor &c, const std::string &name)
    {
        server_path_ = c.runtime_dir + "/" + c.socket;
        std::string path = c.runtime_dir + "/" + name;
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Listening begins before the thread starts, so once start returns true a client can
        // connect at once and is queued until the thread accepts it. Whatever was opened before a
        // failure is left to the destructor.
        if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listen_fd_, 1) != 0 || pipe2(wake_, O_CLOEXEC) != 0)
            return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void inject_error(uint32_t code, const std::string &message)
    {
        // The message in words: the object it comes from, 1 for wl_display; a place for size and
        // opcode; then the arguments, namely the object at fault, 1 again, the code, and the
        // string's length with its terminating zero.
        std::vector<uint32_t> words = {1, 0, 1, code, uint32_t(message.size() + 1)};
        // Strings are padded to whole words, and the zero fill supplies both terminator and
        // padding. For "the test's own error", 20 characters, the string takes (20 + 4) / 4 * 4 =
        // 24 bytes and the whole message 20 + 24 = 44.
        std::vector<unsigned char> bytes(words.size() * 4 + (message.size() + 4) / 4 * 4, 0);
        memcpy(bytes.data(), words.data(), words.size() * 4);
        memcpy(bytes.data() + words.size() * 4, message.data(), message.size());
        // The size in bytes, header included, goes in the upper 16 bits, here 44 << 16, and fills
        // the second word that was left at 0.
        uint32_t header = uint32_t(bytes.size()) << 16;   // opcode 0: error
        memcpy(bytes.data() + 4, &header, 4);
        {
            // The test's thread calls this while the relay thread runs, so the hand-over is under
            // the lock. There is room for one message: a second call before the first is sent
            // replaces it.
            std::lock_guard<std::mutex> lock(mutex_);
            injection_ = bytes;
        }
        wake();
    }

private:
    void wake()
    {
        // Ends the relay thread's poll, which has no timeout. The byte itself means nothing; the
        // thread looks at stopping_ and injection_ afterwards. Before start there is no pipe and
        // nothing happens.
        if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
        }
    }

    // Reads what one side sent, with its descriptors; false at its end.
    static bool receive(int fd, std::vector<unsigned char> *data, std::vector<int> *fds)
    {
        // Takes up to 4096 bytes at a time and adds them to what *data already holds; the rest
        // waits in the socket for the next poll.
        unsigned char buffer[4096];
        char control[CMSG_SPACE(sizeof(int) * 28)];
        iovec iov = {buffer, sizeof buffer};
        msghdr message = {};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        // A connection closed in good order (0) and an error (negative) are both treated as the
        // end.
        if (n <= 0)
            return false;
        data->insert(data->end(), buffer, buffer + n);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // cmsg_len counts the control header too, so that is taken off first: two
                // descriptors of 4 bytes leave 8, which gives 2. They are new descriptors of this
                // process, to be closed here once passed on.
                size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const int *passed = reinterpret_cast<const int *>(CMSG_DATA(c));
                fds->insert(fds->end(), passed, passed + count);
            }
        return true;
    }

    static void send_all(int fd, const unsigned char *data, size_t size, std::vector<int> *fds)
    {
        while (size > 0 || !fds->empty()) {
            // At most 28 in one message, the room that the control buffer has; more go out on the
            // next round.
            size_t count = std::min<size_t>(fds->size(), 28);
            char control[CMSG_SPACE(sizeof(int) * 28)] = {};
            iovec iov = {const_cast<unsigned char *>(data), size};
            msghdr message = {};
            message.msg_iov = &iov;
            message.msg_iovlen = 1;
            if (count) {
                message.msg_control = control;
                message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
                cmsghdr *c = CMSG_FIRSTHDR(&message);
                c->cmsg_level = SOL_SOCKET;
                c->cmsg_type = SCM_RIGHTS;
                c->cmsg_len = CMSG_LEN(sizeof(int) * count);
                memcpy(CMSG_DATA(c), fds->data(), sizeof(int) * count);
            }
            // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE,
            // which would end the whole test program.
            ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
            if (n < 0)
                return;
            // The message in transit holds its own reference to each, so ours can be closed;
            // erasing them keeps the next round from sending them twice.
            for (size_t i = 0; i < count; i++)
                close((*fds)[i]);
            fds->erase(fds->begin(), fds->begin() + long(count));
            // A stream may accept part of the data, so the loop goes on with the remainder.
            data += n;
            size -= size_t(n);
            if (size == 0 && fds->empty())
                return;
        }
    }

    // The thread's whole life: wait for a client, connect on to the real server, then relay until
    // one side closes or the destructor asks it to stop. One client is served, and the listening
    // socket is not looked at again after it. Returning closes nothing; the destructor does that
    // after the join.
    void run()
    {
        pollfd waiting[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stopping_) {
            if (poll(waiting, 2, -1) < 0)
                continue;
            if (waiting[0].revents & POLLIN)
                break;
        }
        if (stopping_)
            return;
        client_fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        server_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", server_path_.c_str());
        if (client_fd_ < 0 || server_fd_ < 0 ||
            connect(server_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        std::vector<unsigned char> to_client;   // the tail of a message not yet whole
        while (!stopping_) {
            pollfd fds[3] = {{client_fd_, POLLIN, 0}, {server_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(fds, 3, -1) < 0)
                continue;
            // Emptied so that the next poll blocks again. Several wake-ups may be taken at once,
            // which loses nothing, as the state they point to is checked on its own.
            if (fds[2].revents & POLLIN) {
                char drain[64];
                if (read(wake_[0], drain, sizeof drain) < 0) {
                }
            }
            // A hang-up is handled like data: receive still delivers what was sent before it and
            // reports the end once nothing is left.
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                std::vector<unsigned char> data;
                std::vector<int> passed;
                if (!receive(client_fd_, &data, &passed))
                    return;
                // Passed on as it comes, without regard to where messages end, because nothing is
                // slipped in on the way to the server.
                send_all(server_fd_, data.data(), data.size(), &passed);
            }
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                if (!receive(server_fd_, &to_client, &fds_to_client_))
                    return;
                size_t whole = 0;
                // Finds how many bytes at the front are complete messages, from the size in each
                // header. With 30 bytes holding messages of 12 and 8 and the first 10 of a longer
                // one, whole becomes 20 and the 10 wait for the rest.
                while (to_client.size() - whole >= 8) {
                    uint32_t header;
                    memcpy(&header, to_client.data() + whole + 4, 4);
                    size_t size = header >> 16;
                    // A size below 8 cannot hold its own header; going on with a size of 0 would
                    // loop without end.
                    if (size < 8 || to_client.size() - whole < size)
                        break;
                    whole += size;
                }
                send_all(client_fd_, to_client.data(), whole, &fds_to_client_);
                to_client.erase(to_client.begin(), to_client.begin() + long(whole));
            }
            std::vector<unsigned char> injection;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // An empty buffer means that the client has so far received whole messages only,
                // so this is a place where another may stand. Otherwise the injection stays where
                // it is until a later round. The swap empties injection_, so it is sent once, and
                // the sending is done outside the lock.
                if (to_client.empty())
                    injection.swap(injection_);
            }
            std::vector<int> none;
            if (!injection.empty())
                send_all(client_fd_, injection.data(), injection.size(), &none);
        }
    }

    std::string server_path_;
    // -1 marks a descriptor that was not opened, which the destructor skips.
    int listen_fd_ = -1, client_fd_ = -1, server_fd_ = -1;
    int wake_[2] = {-1, -1};
    // A member and not a local of run(), so that the destructor can close what is left when the
    // thread returns early. The thread alone uses it until it has been joined.
    std::vector<int> fds_to_client_;
    std::vector<unsigned char> injection_;
    // Guards injection_, which both threads touch; stopping_ is atomic and needs no lock.
    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A protocol error from the compositor in the middle of the run ends the
// program with one line of its own and status 1.
TEST(WaylandEngine, ProtocolErrorEndsWithOneLineAndStatus1)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    WaylandProxy proxy;
    // The proxy has to be listening before the engine starts, or the engine would find no such
    // display.
    ASSERT_TRUE(proxy.start(c, "proxy-0"));
    RunOptions options = engine_options(c);
    // Added after the compositor's own WAYLAND_DISPLAY and meant to prevail over it. The proxy's
    // socket lies in the same runtime directory, so XDG_RUNTIME_DIR stays right. Screen copies use
    // the Compositor's name and go past the proxy, which serves a single client.
    options.env.push_back("WAYLAND_DISPLAY=proxy-0");
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland"}), options));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    proxy.inject_error(3, "the test's own error");
    RunResult r = engine.wait(10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1);
    // The line is made of the code and the object from the injected message: id 1, which is the
    // display. The message's own text is not part of what the engine is expected to print.
    EXPECT_EQ(r.err, "engine: Wayland protocol error 3 on wl_display@1\n");
}
