// The private system bus and its mock services.
#include "support/system_bus.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

// NOTE: Debian's python-dbusmock is a module of the system's Python, which
// a python3 earlier on PATH may not see.
static const char python[] = "/usr/bin/python3";

// The socket path goes into the XML as it is, so it must hold no markup characters. The policy
// lets any user own any name and allows the four message types in both directions.
static std::string bus_config(const std::string &socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>system</type>\n"
           "  <listen>unix:path=" + socket + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_type=\"method_call\"/>\n"
           "    <allow send_type=\"signal\"/>\n"
           "    <allow send_type=\"method_return\"/>\n"
           "    <allow send_type=\"error\"/>\n"
           "    <allow receive_type=\"method_call\"/>\n"
           "    <allow receive_type=\"signal\"/>\n"
           "    <allow receive_type=\"method_return\"/>\n"
           "    <allow receive_type=\"error\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// The daemon is stopped before its directory is removed from under it. The error_code form keeps a
// failed removal from throwing out of the destructor.
SystemBus::~SystemBus()
{
    daemon.stop(SIGKILL, 5);
    if (!dir.empty()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

// On false a directory or a daemon may already exist; the destructor of *bus cleans up both.
bool system_bus_start(SystemBus *bus)
{
    char pattern[] = "/tmp/engine-system-bus-XXXXXX";
    // mkdtemp writes the name into pattern and returns that same array, so it has to be writable
    // and the result is copied into bus->dir.
    const char *dir = mkdtemp(pattern);
    if (!dir)
        return false;
    bus->dir = dir;
    std::string socket = bus->dir + "/system_bus_socket";
    bus->address = "unix:path=" + socket;
    std::string config = bus->dir + "/system.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the daemon reads it.
    std::ofstream(config) << bus_config(socket);
    // Without forking, the daemon stays the process that was started, which is the one the
    // destructor stops.
    if (!bus->daemon.start({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config}))
        return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        // The socket file appearing is the sign that the bus listens; it is looked for every 20 ms
        // for up to 15 seconds.
        if (fs::exists(socket))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

static RunOptions bus_options(const SystemBus &bus)
{
    RunOptions options;
    options.env = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address, "PYTHONDONTWRITEBYTECODE=1"};
    options.timeout = 60;
    return options;
}

// The code follows two lines that set up the bus, so it must start without indentation. Any exit
// status but 0 counts as failure and prints the program's error output.
bool bus_python(const SystemBus &bus, const std::string &code)
{
    RunResult r = run_program({python, "-c", "import dbus\nbus = dbus.SystemBus()\n" + code},
                              bus_options(bus));
    if (r.exit_status != 0)
        fprintf(stderr, "python on the test bus: %s\n", r.err.c_str());
    return r.exit_status == 0;
}

// The name is pasted into a quoted Python string, so it must hold no quote or backslash. False
// covers both an unowned name and a script that failed.
bool bus_name_owned(const SystemBus &bus, const std::string &name)
{
    return bus_python(bus, "import sys\nsys.exit(0 if bus.name_has_owner('" + name + "') else 1)");
}

// On false the mock may still be running, for instance when the name was not owned in time; *mock
// stays with the caller.
bool dbus_mock_start(Process *mock, const SystemBus &bus, const std::string &template_name,
                     const std::string &parameters, const std::vector<std::string> &bare)
{
    std::vector<std::string> argv = {python, "-m", "dbusmock", "--system"};
    std::string name;
    if (!template_name.empty()) {
        argv.insert(argv.end(), {"--template", template_name});
        if (!parameters.empty())
            argv.insert(argv.end(), {"--parameters", parameters});
        // The name waited for below is chosen here: any template but "upower" waits for the power
        // profiles name, so another template needs its own case.
        name = template_name == "upower" ? "org.freedesktop.UPower" : "net.hadess.PowerProfiles";
    } else {
        // The bare arguments are passed on in order, and the first is the bus name to wait for.
        argv.insert(argv.end(), bare.begin(), bare.end());
        name = bare.empty() ? "" : bare[0];
    }
    if (!mock->start(argv, bus_options(bus)))
        return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // A mock that has exited fails at once instead of using up the 20 seconds.
        if (!mock->running())
            return false;
        RunResult r = run_program({"dbus-send", "--system", "--print-reply",
                                   "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                                  bus_options(bus));
        if (r.out.find("boolean true") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
