// Headless compositors for the Wayland tests and what they read in screen
// copies.
#include "support/compositor.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

static const char *const sway_user = "enginesway";

std::vector<std::string> Compositor::client_env() const
{
    return {"XDG_RUNTIME_DIR=" + runtime_dir, "WAYLAND_DISPLAY=" + socket, "WAYLAND_SOCKET",
            "VELLUMBRA_WINDOW"};
}

Compositor::~Compositor()
{
    if (process.pid() > 0 && process.running())
        process.stop(SIGTERM, 10);
    if (!runtime_dir.empty())
        fs::remove_all(runtime_dir);
}

std::string temp_dir(void)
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


bool weston_start(Compositor *c, int width, int height)
{
    c->runtime_dir = temp_dir();
    chmod(c->runtime_dir.c_str(), 0700);
    c->socket = "wl-engine-test";
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "WAYLAND_DISPLAY", "DISPLAY"};
    if (!c->process.start({"weston", "--backend=headless-backend.so",
                           "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                           "--socket=" + c->socket, "--idle-time=0"},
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

bool sway_start(Compositor *c, const std::string &extra_config)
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
    std::ofstream(config) << "default_border none\n" << extra_config;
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

RunResult swaymsg(const Compositor &c, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"swaymsg", "-s", c.swaysock};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}


bool screenshot(const Compositor &c, const std::string &output, Shot *shot)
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
    in.get();
    if (magic != "P6" || shot->w <= 0 || shot->h <= 0 || most != 255)
        return false;
    shot->rgb.resize(size_t(shot->w) * size_t(shot->h) * 3);
    in.read(reinterpret_cast<char *>(shot->rgb.data()), std::streamsize(shot->rgb.size()));
    return bool(in);
}

// sway shows an output with nothing on it in one grey: neither that nor
// black is any part of an engine.
bool lit(const unsigned char *p)
{
    bool empty_grey = p[0] == p[1] && p[1] == p[2] && p[0] >= 0x3f && p[0] <= 0x41;
    return p[0] + p[1] + p[2] > 30 && !empty_grey;
}

// The share of pixels of an output's screen copy that are lit, in
// thousandths; -1 when no copy could be taken.
int lit_share(const Compositor &c, const std::string &output)
{
    Shot shot;
    if (!screenshot(c, output, &shot))
        return -1;
    long count = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            count += lit(shot.at(x, y));
    return int(count * 1000 / (long(shot.w) * shot.h));
}


// The box of the overlays' bright yellow within a part of a screen copy.
Box yellow_box(const Shot &shot, int x0, int y0, int x1, int y1)
{
    Box box;
    for (int y = std::max(0, y0); y < std::min(shot.h, y1); y++)
        for (int x = std::max(0, x0); x < std::min(shot.w, x1); x++) {
            const unsigned char *p = shot.at(x, y);
            if (p[0] > 180 && p[1] > 180 && p[2] < 90) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    return box;
}

Box title_box(const Shot &shot, int x, int y)
{
    return yellow_box(shot, x, y, x + shot.w / 3, y + shot.h / 4);
}

Box meter_box(const Shot &shot, int x0, int y0, int x1, int y1)
{
    return yellow_box(shot, x0, y0 + 2 * (y1 - y0) / 3, x0 + (x1 - x0) / 3, y1);
}

const std::vector<std::string> overlay_args = {"-titles", "-fps",     "-engine",
                                               "BMW M3",  "-no-move", "-no-spin"};

// The box of every lit pixel.
Box lit_box(const Shot &shot)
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
int crisp_share(const Shot &shot)
{
    long blocks = 0, mixed = 0;
    for (int y = 0; y + 1 < shot.h; y += 2)
        for (int x = 0; x + 1 < shot.w; x += 2) {
            const unsigned char *p[4] = {shot.at(x, y), shot.at(x + 1, y), shot.at(x, y + 1),
                                         shot.at(x + 1, y + 1)};
            if (!lit(p[0]) && !lit(p[1]) && !lit(p[2]) && !lit(p[3]))
                continue;
            blocks++;
            for (int i = 1; i < 4; i++)
                if (memcmp(p[0], p[i], 3) != 0) {
                    mixed++;
                    break;
                }
        }
    return blocks ? int(mixed * 1000 / blocks) : 0;
}

// Screen copies until one shows a lit engine or the time is up.
int lit_share_when_drawn(const Compositor &c, const std::string &output)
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

RunOptions engine_options(const Compositor &c)
{
    RunOptions options;
    options.env = c.client_env();
    return options;
}


// The box of everything that is not sway's empty grey: a floating window.
Box window_box(const Shot &shot)
{
    Box box;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) {
            const unsigned char *p = shot.at(x, y);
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

// The lit pixels of one screen copy that are not lit in the other, or the
// other way round: how far the engine's outline moved.
long outline_change(const Shot &a, const Shot &b)
{
    long n = 0;
    for (int y = 0; y < std::min(a.h, b.h); y++)
        for (int x = 0; x < std::min(a.w, b.w); x++)
            n += lit(a.at(x, y)) != lit(b.at(x, y));
    return n;
}
