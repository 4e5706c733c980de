// A private system bus for the tests: a dbus-daemon of the test's own with
// a configuration that lets anyone own any name, and python-dbusmock
// services on it (its templates are the real services' interfaces).
#pragma once

#include <string>
#include <vector>

#include "support/run.h"

struct SystemBus {
    Process daemon;
    std::string dir;
    std::string address;   // for DBUS_SYSTEM_BUS_ADDRESS
    // Stops the bus and removes its directory.
    ~SystemBus();
};

// Starts the bus and waits for its socket; false when it did not start.
bool system_bus_start(SystemBus *bus);

// A python-dbusmock service on the bus: a template ("upower",
// "power_profiles_daemon") with its parameters as JSON (or empty), or,
// with template_name empty, a bare mock object of the given bus name, path
// and interface. Waits until the name is owned on the bus.
bool dbus_mock_start(Process *mock, const SystemBus &bus, const std::string &template_name,
                     const std::string &parameters = "",
                     const std::vector<std::string> &bare = {});

// Runs a few lines of Python with `bus` the private system bus (and dbus
// imported); true when they ran without fault.
bool bus_python(const SystemBus &bus, const std::string &code);

// True when the name has an owner on the bus.
bool bus_name_owned(const SystemBus &bus, const std::string &name);
