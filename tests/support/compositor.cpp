// Headless compositors for the Wayland tests and what they read in screen
// copies.
#include "support/compositor.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

// The account that sway_start gives the runtime directory to and runs sway under; sway_user_ensure
// creates it where the machine has none.
static const char *const sway_user = "enginesway";

// Needs a compositor that has been started, since runtime_dir and socket are filled in by the
// start functions. The socket is a bare name, which libwayland looks up below XDG_RUNTIME_DIR.
// WAYLAND_SOCKET is listed because libwayland prefers it to WAYLAND_DISPLAY.
std::vector<std::string> Compositor::client_env() const
{
    return {"XDG_RUNTIME_DIR=" + runtime_dir, "WAYLAND_DISPLAY=" + socket, "WAYLAND_SOCKET",
            "VELLUMBRA_WINDOW"};
}

// The order matters: the compositor goes before the bus it is connected to, and the directory with
// their sockets goes last. The pid checks cover a start that failed early, so a start function may
// return false without clearing up after itself.
Compositor::~Compositor()
{
    if (process.pid() > 0 && process.running())
        process.stop(SIGTERM, 10);
    if (bus_process.pid() > 0 && bus_process.running())
        bus_process.stop(SIGTERM, 10);
    if (!runtime_dir.empty())
        fs::remove_all(runtime_dir);
}

const char *host_name(Host host)
{
    // There is no default case, so that a compiler's switch warning can point out a Host added
    // later; a value outside the enum falls through to the question mark.
    switch (host) {
    case Host::sway:
        return "sway";
    case Host::weston:
        return "weston";
    case Host::kwin:
        return "kwin";
    case Host::mutter:
        return "mutter";
    case Host::phoc:
        return "phoc";
    }
    return "?";
}

std::string temp_dir(void)
{
    // mkdtemp writes the chosen letters over the X's, so this must be a writable array and not a
    // pointer to a literal. The result is an empty string when no directory could be made.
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
    // One more look after the deadline, for a file that appeared during the last sleep. With a
    // time of zero this is the sole check.
    return fs::exists(path);
}


// The socket a compositor made in its runtime directory: wayland-N.
static bool socket_found(Compositor *c, double seconds)
{
    // For compositors that choose their own socket name. The directory is read at least once, the
    // .lock file beside the socket is passed over, and the wait ends early when the compositor has
    // exited.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        for (const fs::directory_entry &e : fs::directory_iterator(c->runtime_dir)) {
            std::string name = e.path().filename();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                c->socket = name;
        }
        if (!c->socket.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end && c->process.running());
    return false;
}

bool weston_start(Compositor *c, int width, int height, int scale)
{
    c->host = Host::weston;
    c->runtime_dir = temp_dir();
    chmod(c->runtime_dir.c_str(), 0700);
    // The name is given on the command line below, so the start can wait for exactly this path
    // instead of searching the directory.
    c->socket = "wl-engine-test";
    c->outputs = {"headless"};
    // A black desktop without a panel: nothing of weston's own is lit.
    std::string config = c->runtime_dir + "/weston.ini";
    std::ofstream(config) << "[shell]\nbackground-color=0xff000000\npanel-position=none\n";
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "WAYLAND_DISPLAY", "DISPLAY"};
    // --debug offers the screenshooter.
    if (!c->process.start({"weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                           "--config=" + config, "--width=" + std::to_string(width),
                           "--height=" + std::to_string(height),
                           "--scale=" + std::to_string(scale), "--socket=" + c->socket,
                           "--idle-time=0"},
                          options))
        return false;
    return wait_for_file(c->runtime_dir + "/" + c->socket, 15);
}

// A session bus for the compositor alone, as dbus-run-session would give
// it, but a process of the test's, which ends with it whatever happens.
static bool session_bus_start(Compositor *c, const std::string &home)
{
    // The bus listens on a socket file in the runtime directory, so the appearance of that file
    // tells that it is up. The address stays in c->bus, where the compositor's environment and
    // kwin_shot take it from. With --nofork the daemon remains the process held in bus_process,
    // which the destructor can then stop.
    std::string path = c->runtime_dir + "/bus";
    c->bus = "unix:path=" + path;
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "HOME=" + home,
                   "DBUS_SESSION_BUS_ADDRESS"};
    if (!c->bus_process.start({"dbus-daemon", "--session", "--nofork", "--address=" + c->bus},
                              options))
        return false;
    return wait_for_file(path, 15);
}

// Scales go into command lines and configuration files in their short form: 2.0 becomes "2" and
// 1.5 becomes "1.5", where std::to_string would write "1.500000".
static std::string number_text(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// An output's mode in pixels for its logical size at its scale.
static std::string pixel_mode(const HostSetup &setup)
{
    // Rounded rather than cut, because a product of a fractional scale can land just below the
    // whole number. A logical 800 x 600 at scale 1.25 gives "1000x750".
    return std::to_string(int(lround(setup.width * setup.scale))) + "x" +
           std::to_string(int(lround(setup.height * setup.scale)));
}

// NOTE: the packaged kwin_wayland carries a file capability that a
// container cannot grant, so that exec fails; a copy carries none. Its
// screenshot service answers only programs that a desktop file grants it
// to: this test program's, in the fresh home KWin reads them from.
bool kwin_start(Compositor *c, const HostSetup &setup)
{
    c->host = Host::kwin;
    c->runtime_dir = temp_dir();
    chmod(c->runtime_dir.c_str(), 0700);
    // The desktop file, the copied binary and the bus must all be in place before KWin is started,
    // as it is given this home and the bus address in its environment.
    std::string home = c->runtime_dir + "/home";
    fs::create_directories(home + "/.local/share/applications");
    std::ofstream(home + "/.local/share/applications/engine-tests.desktop")
        << "[Desktop Entry]\nType=Application\nName=engine tests\nExec=" << test_program_path()
        << "\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n";
    std::string binary = c->runtime_dir + "/kwin_wayland";
    // With an error_code the copy reports a missing kwin_wayland as a plain false instead of
    // throwing, so a machine without KWin yields a failed start.
    std::error_code error;
    if (!fs::copy_file("/usr/bin/kwin_wayland", binary, error))
        return false;
    chmod(binary.c_str(), 0755);
    c->socket = "wl-engine-test";
    // Output names count from 0 here, as with mutter, but from 1 with sway and phoc. They are the
    // names a caller hands to screenshot, which passes them on to CaptureScreen.
    for (int i = 0; i < setup.outputs; i++)
        c->outputs.push_back("Virtual-" + std::to_string(i));
    if (!session_bus_start(c, home))
        return false;
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "HOME=" + home,
                   "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "DBUS_SESSION_BUS_ADDRESS=" + c->bus,
                   "WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                   "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    // Width and height go in as the logical size with the scale beside them, unlike phoc and sway,
    // which are given the mode in pixels from pixel_mode.
    if (!c->process.start({binary, "--virtual", "--width", std::to_string(setup.width), "--height",
                           std::to_string(setup.height), "--output-count",
                           std::to_string(setup.outputs), "--scale", number_text(setup.scale),
                           "--socket", c->socket, "--no-lockscreen", "--no-global-shortcuts",
                           "--no-kactivities"},
                          options))
        return false;
    return wait_for_file(c->runtime_dir + "/" + c->socket, 20);
}

bool mutter_start(Compositor *c, const HostSetup &setup)
{
    c->host = Host::mutter;
    c->runtime_dir = temp_dir();
    chmod(c->runtime_dir.c_str(), 0700);
    c->socket = "wl-engine-test";
    std::vector<std::string> command = {"mutter", "--headless", "--wayland", "--no-x11",
                                        "--wayland-display", c->socket};
    // The option is repeated for each monitor, so two outputs of 800 x 600 add "--virtual-monitor
    // 800x600" twice. The scale is not passed on; compositor_start turns away any scale but 1
    // before it comes here.
    for (int i = 0; i < setup.outputs; i++) {
        command.insert(command.end(), {"--virtual-monitor", std::to_string(setup.width) + "x" +
                                                                std::to_string(setup.height)});
        c->outputs.push_back("Meta-" + std::to_string(i));
    }
    if (!session_bus_start(c, c->runtime_dir))
        return false;
    RunOptions options;
    // Settings in memory: nothing of the machine's, nothing written.
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "HOME=" + c->runtime_dir,
                   "GSETTINGS_BACKEND=memory", "DBUS_SESSION_BUS_ADDRESS=" + c->bus,
                   "WAYLAND_DISPLAY", "DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    if (!c->process.start(command, options))
        return false;
    return wait_for_file(c->runtime_dir + "/" + c->socket, 20);
}

// phoc names its outputs HEADLESS-1 on, each of the mode and scale its
// configuration gives it.
bool phoc_start(Compositor *c, const HostSetup &setup)
{
    c->host = Host::phoc;
    c->runtime_dir = temp_dir();
    chmod(c->runtime_dir.c_str(), 0700);
    std::string config = c->runtime_dir + "/phoc.ini";
    std::ofstream ini(config);
    ini << "[core]\nxwayland=false\n";
    // The section name, the entry in outputs and the position all follow from i. Positions are in
    // logical units: two outputs 1280 wide at scale 2 have modes 2560 pixels wide, yet the second
    // starts at x = 1280.
    for (int i = 0; i < setup.outputs; i++) {
        c->outputs.push_back("HEADLESS-" + std::to_string(i + 1));
        // Side by side: a layout of outputs all at 0,0 shows each one's
        // layer surfaces on all of them.
        ini << "[output:" << c->outputs.back() << "]\nmode = " << pixel_mode(setup)
            << "\nscale = " << number_text(setup.scale) << "\nx = " << i * setup.width
            << "\ny = 0\n";
    }
    // The stream lives on to the end of the function, so it is closed by hand to get its buffer
    // into the file before phoc reads it. The other start functions write through a temporary,
    // which closes itself at the end of its statement.
    ini.close();
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "HOME=" + c->runtime_dir,
                   "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                   "WLR_HEADLESS_OUTPUTS=" + std::to_string(setup.outputs),
                   "GSETTINGS_BACKEND=memory", "WAYLAND_DISPLAY", "DISPLAY",
                   "DBUS_SESSION_BUS_ADDRESS"};
    if (!c->process.start({"phoc", "-C", config}, options))
        return false;
    return socket_found(c, 15);
}

// NOTE: sway refuses to run as root; it runs as a user of the tests' own,
// in a runtime directory that the program under test, as root, can reach.
static bool sway_user_ensure(void)
{
    if (getpwnam(sway_user))
        return true;
    // No home directory and no login shell: the account exists to own a process. Adding it takes
    // root, and the lookup is repeated afterwards because sway_start uses its result without a
    // check.
    std::string command = std::string("useradd -M -s /usr/sbin/nologin ") + sway_user;
    return system(command.c_str()) == 0 && getpwnam(sway_user);
}

bool sway_start(Compositor *c, const std::string &extra_config)
{
    c->host = Host::sway;
    c->outputs = {"HEADLESS-1"};
    if (!sway_user_ensure())
        return false;
    // getpwnam returns a pointer to storage that a later call may overwrite, so no other account
    // lookup should come between this and the last use of pw.
    passwd *pw = getpwnam(sway_user);
    c->runtime_dir = temp_dir();
    // sway creates its sockets in this directory and so has to own it; mkdtemp made it the
    // property of the user running the test.
    if (chown(c->runtime_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        return false;
    // Others may pass through the directory to a path they know but cannot list it.
    chmod(c->runtime_dir.c_str(), 0711);
    // No wallpaper, bar or anything else that draws on an output.
    std::string config = c->runtime_dir + "/config";
    std::ofstream(config) << "default_border none\n" << extra_config;
    // The test's user owns this file, not sway's, so it must be readable by others whatever the
    // umask was.
    chmod(config.c_str(), 0644);
    RunOptions options;
    options.env = {"XDG_RUNTIME_DIR=" + c->runtime_dir, "WLR_BACKENDS=headless",
                   "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "HOME=" + c->runtime_dir,
                   "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"};
    // setpriv replaces itself with sway, so the process held here is sway itself and signals reach
    // it. The supplementary groups are cleared so that none of the caller's stay with it.
    if (!c->process.start({"setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                           "--regid=" + std::to_string(pw->pw_gid), "--clear-groups", "sway",
                           "-c", config},
                          options))
        return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Both sockets are needed: the Wayland one for clients and the IPC one for swaymsg. They may
    // appear in different rounds, so each is kept once found. socket holds a bare name, as
    // WAYLAND_DISPLAY takes it, while swaysock holds the whole path.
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

static bool sway_setup(Compositor *c, const HostSetup &setup)
{
    if (!sway_start(c))
        return false;
    // sway starts with HEADLESS-1, so the loop begins at 1 and adds the rest: three outputs
    // requested give HEADLESS-2 and HEADLESS-3. All must exist before the next loop sets their
    // mode and scale.
    for (int i = 1; i < setup.outputs; i++) {
        if (swaymsg(*c, {"create_output"}).exit_status != 0)
            return false;
        c->outputs.push_back("HEADLESS-" + std::to_string(i + 1));
    }
    for (const std::string &output : c->outputs)
        if (swaymsg(*c, {"output", output, "mode", pixel_mode(setup), "scale",
                         number_text(setup.scale)})
                .exit_status != 0)
            return false;
    return true;
}

// A setup the host's start function has no means to express is refused before any process is
// started: weston_start takes no number of outputs, and mutter_start passes on no scale. False
// thus means either unsupported or failed to start.
bool compositor_start(Compositor *c, Host host, const HostSetup &setup)
{
    switch (host) {
    case Host::sway:
        return sway_setup(c, setup);
    case Host::weston:
        return setup.outputs == 1 && weston_start(c, setup.width, setup.height, int(setup.scale));
    case Host::kwin:
        return kwin_start(c, setup);
    case Host::mutter:
        return setup.scale == 1 && mutter_start(c, setup);
    case Host::phoc:
        return phoc_start(c, setup);
    }
    return false;
}

RunResult swaymsg(const Compositor &c, const std::vector<std::string> &args)
{
    // The IPC socket is named outright, so the call does not depend on SWAYSOCK in the test's own
    // environment. It must have been found by sway_start first.
    std::vector<std::string> argv = {"swaymsg", "-s", c.swaysock};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}


// A PNG of a screen copy, its alpha (which weston fills from the unused
// bits) left out.
static bool png_read(const Compositor &c, const std::string &png, Shot *shot)
{
    // convert turns the PNG into a binary PPM, a short text header followed by three bytes a
    // pixel. On a false return the shot may already hold a size or part of the pixels, so callers
    // must not use it.
    std::string ppm = c.runtime_dir + "/shot.ppm";
    if (run_program({"convert", png, "-alpha", "off", "ppm:" + ppm}).exit_status != 0)
        return false;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int most = 0;
    in >> magic >> shot->w >> shot->h >> most;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general would also swallow first pixels whose bytes happen to be 0x20 or 0x0a.
    in.get();
    if (magic != "P6" || shot->w <= 0 || shot->h <= 0 || most != 255)
        return false;
    shot->rgb.resize(size_t(shot->w) * size_t(shot->h) * 3);
    in.read(reinterpret_cast<char *>(shot->rgb.data()), std::streamsize(shot->rgb.size()));
    // A file shorter than its header promises sets the stream's fail bit, so a truncated picture
    // counts as a failure.
    return bool(in);
}

static bool grim_shot(const Compositor &c, const std::string &output, Shot *shot)
{
    std::string png = c.runtime_dir + "/shot.png";
    RunOptions options;
    options.env = c.client_env();
    std::vector<std::string> grim = {"grim"};
    // Without -o grim copies all outputs into one picture, which is what an empty output name asks
    // for.
    if (!output.empty())
        grim.insert(grim.end(), {"-o", output});
    grim.push_back(png);
    return run_program(grim, options).exit_status == 0 && png_read(c, png, shot);
}

// weston's screenshooter writes its copy of every output into the working
// directory, under a name of its own.
static bool weston_shot(const Compositor &c, Shot *shot)
{
    std::string dir = c.runtime_dir + "/shots";
    // Emptied first, so that the PNG found below comes from this call and not from an earlier one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    RunOptions options;
    options.env = c.client_env();
    // The directory travels as the shell's $0 and not inside the command text, so it needs no
    // quoting.
    if (run_program({"sh", "-c", "cd \"$0\" && exec weston-screenshooter", dir}, options)
            .exit_status != 0)
        return false;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png")
            return png_read(c, e.path(), shot);
    return false;
}

// One entry of the options a{sv}: a boolean.
static void option_append(DBusMessageIter *dict, const char *key, dbus_bool_t value)
{
    // libdbus wants containers closed innermost first, before anything more is added to the outer
    // one. The basic values are passed by address, hence dbus_bool_t: a C++ bool is narrower than
    // what libdbus reads.
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The unsigned results of a reply's a{sv}.
static std::map<std::string, uint32_t> results_read(DBusMessage *reply)
{
    // Entries of other types are passed over. The keys are copied into the map, as the strings
    // belong to the reply. A reply of another shape gives an empty map, whose lookups in kwin_shot
    // yield 0 and fail the size check there.
    std::map<std::string, uint32_t> results;
    DBusMessageIter top, dict;
    if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
        return results;
    dbus_message_iter_recurse(&top, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(&dict, &entry);
        const char *key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_UINT32) {
            uint32_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            results[key] = value;
        }
    }
    return results;
}

// KWin's screenshot service: the output (or the whole workspace) in its own
// pixels, written into a pipe as 32-bit pixels, B G R A bytes.
static bool kwin_shot(const Compositor &c, const std::string &output, Shot *shot)
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection, because this bus is the compositor's own and not the session bus of
    // the test. It has to be registered before it may send calls, and closed before its last
    // reference is dropped.
    DBusConnection *bus = dbus_connection_open_private(c.bus.c_str(), &error);
    if (!bus || !dbus_bus_register(bus, &error)) {
        dbus_error_free(&error);
        if (bus) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
        return false;
    }
    DBusMessage *call = dbus_message_new_method_call(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        output.empty() ? "CaptureWorkspace" : "CaptureScreen");
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(call, &args);
    // The order of arguments is fixed: the output's name, for CaptureScreen alone, then the
    // options, then the pipe's end.
    if (!output.empty()) {
        const char *name = output.c_str();
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
    }
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    option_append(&dict, "native-resolution", TRUE);
    dbus_message_iter_close_container(&args, &dict);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        dbus_message_unref(call);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return false;
    }
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UNIX_FD, &pipe_fds[1]);
    // Appending the descriptor made a duplicate, so this one can go at once. It has to: the
    // reading loop sees the end of the data only when every write end is closed.
    close(pipe_fds[1]);
    DBusPendingCall *pending = nullptr;
    dbus_connection_send_with_reply(bus, call, &pending, 10000);
    dbus_connection_flush(bus);
    // The message holds a copy of the pipe's end until it goes.
    dbus_message_unref(call);
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    // The pipe is drained before the reply is waited for. A 1280 x 720 picture is 3686400 bytes,
    // far more than a pipe holds by default, so the writer depends on a reader keeping up. The 10
    // seconds apply to each wait for data, not to the whole transfer.
    for (;;) {
        pollfd fd = {pipe_fds[0], POLLIN, 0};
        if (poll(&fd, 1, 10000) <= 0)
            break;
        ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        data.insert(data.end(), chunk, chunk + n);
    }
    close(pipe_fds[0]);
    bool ok = false;
    if (pending) {
        dbus_pending_call_block(pending);
        DBusMessage *reply = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            std::map<std::string, uint32_t> results = results_read(reply);
            int w = int(results["width"]), h = int(results["height"]);
            size_t stride = results["stride"];
            // QImage's 32-bit formats: RGB32, ARGB32, ARGB32 premultiplied.
            uint32_t format = results["format"];
            // Rows may be padded, so the stride can exceed four bytes a pixel but never fall short
            // of it. At 1280 x 720 with a stride of 5120 at least 3686400 bytes must have arrived;
            // after a timeout or a broken transfer there are fewer, and the copy is refused before
            // any pixel is read.
            ok = w > 0 && h > 0 && stride >= size_t(w) * 4 && data.size() >= stride * size_t(h) &&
                 format >= 4 && format <= 6;
            if (ok) {
                shot->w = w;
                shot->h = h;
                shot->rgb.resize(size_t(w) * size_t(h) * 3);
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++) {
                        // Source rows start every stride bytes, while the shot's are packed at
                        // three bytes a pixel without padding.
                        const unsigned char *p = &data[size_t(y) * stride + size_t(x) * 4];
                        unsigned char *q = &shot->rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                        q[0] = p[2];
                        q[1] = p[1];
                        q[2] = p[0];
                    }
            }
        }
        if (reply)
            dbus_message_unref(reply);
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return ok;
}

bool screenshot_possible(const Compositor &c)
{
    // Lets a test tell a host without screen copies from a copy that failed, since screenshot
    // returns false for both.
    return c.host != Host::mutter;
}

bool screenshot(const Compositor &c, const std::string &output, Shot *shot)
{
    switch (c.host) {
    case Host::sway:
    case Host::phoc:
        return grim_shot(c, output, shot);
    case Host::weston:
        return weston_shot(c, shot);
    case Host::kwin:
        return kwin_shot(c, output, shot);
    case Host::mutter:
        return false;
    }
    return false;
}

// sway shows an output with nothing on it in one grey: neither that nor
// black is any part of an engine.
bool lit(const unsigned char *p)
{
    // The grey is 0x40 in each channel, with one step of tolerance either way. So (64, 64, 64) is
    // not lit despite its sum of 192, (10, 10, 10) with a sum of 30 is still dark, and (11, 10,
    // 10) is lit.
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
    // Multiplied before dividing, as the integer quotient would otherwise be 0 for any partly lit
    // picture: 3072 lit pixels of 640 x 480 give 10. A share below one thousandth still comes out
    // as 0.
    return int(count * 1000 / (long(shot.w) * shot.h));
}


// The box of the overlays' bright yellow within a part of a screen copy.
Box yellow_box(const Shot &shot, int x0, int y0, int x1, int y1)
{
    // The search area is clipped to the picture and excludes x1 and y1, whereas the box returned
    // includes its last column and row. Without a match it stays as Box is constructed.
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
    // The left third and top quarter, measured by the whole copy from (x, y): for 1920 x 1080 at
    // the origin, columns 0 to 639 and rows 0 to 269.
    return yellow_box(shot, x, y, x + shot.w / 3, y + shot.h / 4);
}

Box meter_box(const Shot &shot, int x0, int y0, int x1, int y1)
{
    // The lower left part of the given area: the bottom third of its height and the left third of
    // its width. For 0, 0, 1920, 1080 that is rows from 720 on and columns below 640.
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
    // An odd last row or column has no full block and is left out. A mixed block counts once,
    // however many of its pixels differ: 50 mixed of 200 lit blocks give 250. A picture with
    // nothing lit also gives 0, so check for light separately.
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

// Tells hard edges from smoothed ones. From each black pixel it looks left and right: a non-black
// neighbour with a clearly bright pixel beyond it makes an edge, and the edge is a step when the
// neighbour already has three quarters of that brightness. With 200 beyond, a neighbour of 150 is
// a step and one of 100 is a blend. The result is in thousandths, and 0 also when no edge was
// found.
int step_edge_share(const Shot &shot)
{
    auto brightest = [](const unsigned char *p) { return std::max({p[0], p[1], p[2]}); };
    auto black = [](const unsigned char *p) { return p[0] <= 2 && p[1] <= 2 && p[2] <= 2; };
    long edges = 0, steps = 0;
    // The columns stop two short of either side because the pixel two steps away is read in both
    // directions.
    for (int y = 0; y < shot.h; y++)
        for (int x = 2; x + 2 < shot.w; x++) {
            if (!black(shot.at(x, y)))
                continue;
            for (int d : {1, -1}) {
                const unsigned char *next = shot.at(x + d, y), *beyond = shot.at(x + 2 * d, y);
                if (black(next) || brightest(beyond) < 48)
                    continue;
                edges++;
                if (brightest(next) * 4 >= brightest(beyond) * 3)
                    steps++;
            }
        }
    return edges ? int(steps * 1000 / edges) : 0;
}

// Screen copies until one shows a lit engine or the time is up.
int lit_share_when_drawn(const Compositor &c, const std::string &output)
{
    // Up to 100 copies with 200 ms between them, so at least 20 seconds before giving up. A failed
    // copy is retried like a dark one; the caller gets the last share, which is -1 if the last
    // copy failed.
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
    // Unlike lit_box, this counts black pixels as part of the box, so a window's dark background
    // is measured along with what is drawn in it.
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
    // Pixels lit in exactly one of the copies are counted; a change of colour between two lit
    // shades adds nothing. When the sizes differ, the area both share is compared.
    long n = 0;
    for (int y = 0; y < std::min(a.h, b.h); y++)
        for (int x = 0; x < std::min(a.w, b.w); x++)
            n += lit(a.at(x, y)) != lit(b.at(x, y));
    return n;
}
