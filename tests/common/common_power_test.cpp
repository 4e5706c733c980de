// The power watch against python-dbusmock's UPower and power-profiles-daemon
// on a private system bus: the state follows the services while they run,
// appear, leave, answer wrongly or not at all; the bus going away; a flood
// of changes served a bounded number at a time; the rule and the settings.
#include <gtest/gtest.h>

#include <X11/Xresource.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/harness.h"
#include "common/power.h"
#include "common/quote.h"
#include "common/settings.h"
#include "support/system_bus.h"

// This program drives no mode.
HarnessTable harness_table = {};

// ---- the rule ------------------------------------------------------------------

TEST(PowerRule, TheStrongerActionHoldsAndSaysWhy)
{
    // A setting counts only while its state holds: on battery alone, a pause set for the power
    // saver does nothing. When both hold, the stronger action wins and brings its own reason, so
    // slow on battery with pause on power saver gives a pause for "power saver". With equal
    // actions the battery is named. A pause keeps the factor at 1, and a rule that neither pauses
    // nor slows has no reason.
    struct Case {
        PowerState state;
        PowerSettings settings;
        int pause, factor;
        const char *reason;
    } cases[] = {
        {{0, 0}, {POWER_PAUSE, POWER_PAUSE}, 0, 1, nullptr},
        {{1, 0}, {POWER_SLOW, POWER_SLOW}, 0, 3, "on battery"},
        {{0, 1}, {POWER_SLOW, POWER_SLOW}, 0, 3, "power saver"},
        {{1, 1}, {POWER_SLOW, POWER_SLOW}, 0, 3, "on battery"},
        {{1, 0}, {POWER_PAUSE, POWER_SLOW}, 1, 1, "on battery"},
        {{1, 0}, {POWER_RUN, POWER_PAUSE}, 0, 1, nullptr},
        {{0, 1}, {POWER_RUN, POWER_PAUSE}, 1, 1, "power saver"},
        {{1, 1}, {POWER_RUN, POWER_SLOW}, 0, 3, "power saver"},
        {{1, 1}, {POWER_SLOW, POWER_PAUSE}, 1, 1, "power saver"},
        {{1, 1}, {POWER_RUN, POWER_RUN}, 0, 1, nullptr},
    };
    for (const Case &c : cases) {
        PowerRule rule = power_rule_for(c.state, c.settings);
        SCOPED_TRACE(testing::Message() << c.state.on_battery << c.state.power_saver << " "
                                        << c.settings.on_battery << c.settings.on_power_saver);
        EXPECT_EQ(rule.pause, c.pause);
        EXPECT_EQ(rule.slow_factor, c.factor);
        if (c.reason)
            EXPECT_STREQ(rule.reason, c.reason);
        else
            EXPECT_EQ(rule.reason, nullptr);
    }
}

TEST(PowerRule, ActionTexts)
{
    // Case and the blanks around a word don't matter, but the word has to match whole: "paused"
    // and "sl ow" are refused, as are an empty text and a null one.
    struct Case {
        const char *text;
        int ok;
        PowerAction action;
    } cases[] = {
        {"run", 1, POWER_RUN},     {"slow", 1, POWER_SLOW},   {"pause", 1, POWER_PAUSE},
        {" Pause\t", 1, POWER_PAUSE}, {"SLOW", 1, POWER_SLOW}, {"", 0, POWER_RUN},
        {"paused", 0, POWER_RUN},  {"sl ow", 0, POWER_RUN},   {"fast", 0, POWER_RUN},
        {nullptr, 0, POWER_RUN},
    };
    for (const Case &c : cases) {
        PowerAction action = POWER_RUN;
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(power_action_parse(c.text, &action), c.ok);
        // For a refused text only the return value is checked. The action listed in those rows is
        // there to fill the column.
        if (c.ok) {
            EXPECT_EQ(action, c.action);
        }
    }
}

// The two resources from a database of the test's own: bad values get one
// line each and the default.
TEST(PowerSettings, ReadWithDefaultsForBadValues)
{
    // The two settings are judged apart: in the third row the bad onBattery falls back to slow
    // while the good onPowerSaver is still taken. A resource that is present but empty counts as a
    // bad value, not as a missing one, and its line quotes nothing before the full stop.
    struct Case {
        const char *lines;
        PowerAction battery, saver;
        const char *err;
    } cases[] = {
        {"", POWER_SLOW, POWER_SLOW, ""},
        {"*onBattery: pause\n*onPowerSaver: run\n", POWER_PAUSE, POWER_RUN, ""},
        {"*onBattery: fast\n*onPowerSaver: PAUSE\n", POWER_SLOW, POWER_PAUSE,
         "engine: onBattery must be run, slow or pause, not fast.\n"},
        {"*onBattery:\n*onPowerSaver: 3\n", POWER_SLOW, POWER_SLOW,
         "engine: onBattery must be run, slow or pause, not .\n"
         "engine: onPowerSaver must be run, slow or pause, not 3.\n"},
    };
    // Xlib wants its resource manager initialised before the other Xrm calls are made.
    XrmInitialize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        XrmDatabase db = XrmGetStringDatabase(c.lines);
        resource_database_use(db);
        testing::internal::CaptureStderr();
        power_settings_read(nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(power_settings()->on_battery, c.battery);
        EXPECT_EQ(power_settings()->on_power_saver, c.saver);
        // Taken out of use before it is destroyed, so that no later look-up goes to a database
        // that is gone.
        resource_database_use(nullptr);
        XrmDestroyDatabase(db);
    }
    // A long value is quoted only in part, as every setting's is.
    std::string line = "*onBattery: " + std::string(5000, 'z') + "\n";
    XrmDatabase db = XrmGetStringDatabase(line.c_str());
    resource_database_use(db);
    testing::internal::CaptureStderr();
    power_settings_read(nullptr);
    // Of the 5000 letters the line keeps QUOTE_BYTES_MAX. The four dots are the three that mark
    // the cut and the full stop that ends the sentence.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "engine: onBattery must be run, slow or pause, not " +
                  std::string(QUOTE_BYTES_MAX, 'z') + "....\n");
    resource_database_use(nullptr);
    XrmDestroyDatabase(db);
}

// ---- the bus -------------------------------------------------------------------

class PowerBus : public testing::Test {
protected:
    // A bus of its own for each test, so that services and names from one test can't be seen in
    // another. It is destroyed only after TearDown has run.
    SystemBus bus;

    void SetUp() override
    {
        // A failed assertion here keeps the test's body from running, so the tests can take the
        // bus for granted.
        ASSERT_TRUE(system_bus_start(&bus));
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
    }
    // Stops the watch for the tests, which is why they don't do it themselves. It runs while the
    // bus object still exists, so the watch is let go before its bus. The watch is shared by the
    // whole program, and one left running would reach into the next test.
    void TearDown() override
    {
        power_stop();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // The loop's part: wait on what power_wait gives (at most a tenth of a
    // second at a time), then dispatch; until done() holds or the time is up.
    // Each dispatch serves at most POWER_DISPATCH_MOST messages.
    bool pump(const std::function<bool()> &done, double seconds = 10, long *calls = nullptr)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Asked again on each turn, because a dispatch can change the descriptor, the events
            // and the deadline. The watch may even end in between, and its descriptor is -1 from
            // then on.
            PowerWait w = power_wait();
            // A negative timeout means no deadline. That and anything above a tenth of a second
            // become a tenth, so that done() and the time limit are looked at even when the bus is
            // silent.
            long long timeout = w.timeout_usecs < 0 || w.timeout_usecs > 100000 ? 100000
                                                                                 : w.timeout_usecs;
            if (w.fd >= 0) {
                pollfd fd = {.fd = w.fd, .events = w.events, .revents = 0};
                // Rounded up to whole milliseconds: 1 microsecond gives 1 and 1500 give 2. Rounded
                // down, a short remainder would become 0 and the loop would spin until the
                // deadline came.
                poll(&fd, 1, int((timeout + 999) / 1000));
            } else {
                // Without a descriptor poll just sleeps, so a watch that has no bus doesn't turn
                // this into a busy loop.
                poll(nullptr, 0, int(timeout / 1000));
            }
            // Called whatever poll returned, because a question's time limit can run out without
            // any message arriving.
            int served = power_dispatch();
            EXPECT_LE(served, POWER_DISPATCH_MOST);
            if (calls)
                (*calls)++;
            // Looked at after the dispatch and before the clock, so at least one dispatch is made
            // even if the condition held from the start, and a state reached in the last turn
            // still counts.
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
        }
    }
    // Serves the bus for a while, whatever comes.
    void settle(double seconds)
    {
        // The condition never holds, so the full time is spent. The false that pump returns is
        // what is expected here and is dropped.
        pump([] { return false; }, seconds);
    }
    // For the Python programs a test starts by itself: they get the private bus through their
    // environment. The limit lies above the 120 seconds that their scripts use for sleeping or for
    // a call.
    RunOptions bus_env() const
    {
        RunOptions options;
        options.env = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address};
        options.timeout = 150;
        return options;
    }
    // Static and without arguments, so that it can be handed to pump as the condition just as it
    // stands, like the one below.
    static bool on_battery() { return power_state().on_battery; }
    static bool power_saver() { return power_state().power_saver; }

    // Sets the property on the mock through the standard D-Bus Properties interface, and the mock
    // announces the change with a signal. The result tells how the Python call went; the watch
    // itself learns of the change only when the test pumps afterwards.
    bool set_on_battery(bool value)
    {
        return bus_python(bus, std::string("bus.get_object('org.freedesktop.UPower', "
                                           "'/org/freedesktop/UPower').Set("
                                           "'org.freedesktop.UPower', 'OnBattery', "
                                           "dbus.Boolean(") +
                                   (value ? "True" : "False") +
                                   "), dbus_interface='org.freedesktop.DBus.Properties')");
    }
    // The name is put between single quotes in the Python text as it is, so it must not contain a
    // quote or a backslash.
    bool set_profile(const std::string &profile)
    {
        return bus_python(bus, "bus.get_object('net.hadess.PowerProfiles', "
                               "'/net/hadess/PowerProfiles').Set('net.hadess.PowerProfiles', "
                               "'ActiveProfile', '" +
                                   profile +
                                   "', dbus_interface='org.freedesktop.DBus.Properties')");
    }
};

TEST(PowerNoBus, SilentAndAsToday)
{
    // This test stays out of the PowerBus fixture, which would start a bus. The address names a
    // socket that doesn't exist, so connecting fails. The calls after the failed start must still
    // answer: no descriptor, nothing served, neither state set, no reason, and a stop that can be
    // called all the same.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/engine-test-bus", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(power_start(), 0);
    EXPECT_EQ(power_wait().fd, -1);
    EXPECT_EQ(power_dispatch(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(power_state().on_battery);
    EXPECT_FALSE(power_state().power_saver);
    EXPECT_EQ(power_rule().reason, nullptr);
    power_stop();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(PowerBus, NoServicesIsSilentAndAsToday)
{
    testing::internal::CaptureStderr();
    // A start returns 1 when the bus is there, even if neither service is on it. The missing
    // services show up later, in the answers.
    ASSERT_EQ(power_start(), 1);
    EXPECT_GE(power_wait().fd, 0);
    // Both questions are answered (no such name) and none is left out.
    EXPECT_TRUE(pump([] { return power_wait().timeout_usecs < 0; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(on_battery());
    EXPECT_FALSE(power_saver());
    EXPECT_EQ(power_rule().reason, nullptr);
}

TEST_F(PowerBus, FollowsBatteryAndProfile)
{
    Process upower, profiles;
    // Both services are up before the watch starts, so the state has to come from the answers to
    // its first questions and not from a change it overheard.
    ASSERT_TRUE(dbus_mock_start(&upower, bus, "upower", "{\"OnBattery\": true}"));
    ASSERT_TRUE(dbus_mock_start(&profiles, bus, "power_profiles_daemon"));
    power_settings_read(nullptr);   // no database: the defaults
    ASSERT_EQ(power_start(), 1);
    // The state at start, from the first answers.
    ASSERT_TRUE(pump(on_battery));
    EXPECT_FALSE(power_saver());
    EXPECT_STREQ(power_rule().reason, "on battery");
    EXPECT_EQ(power_rule().slow_factor, POWER_SLOW_FACTOR);

    // Changing the service is not enough: the watch still holds the old value until pump has
    // served the signal, so each change is followed by a pump that waits for its effect.
    ASSERT_TRUE(set_on_battery(false));
    EXPECT_TRUE(pump([] { return !on_battery(); }));
    EXPECT_EQ(power_rule().reason, nullptr);
    EXPECT_EQ(power_rule().slow_factor, 1);

    ASSERT_TRUE(set_profile("power-saver"));
    EXPECT_TRUE(pump(power_saver));
    EXPECT_STREQ(power_rule().reason, "power saver");
    // Battery and power saver now hold together, and leaving the power saver below must not touch
    // the battery.
    ASSERT_TRUE(set_on_battery(true));
    EXPECT_TRUE(pump(on_battery));
    ASSERT_TRUE(set_profile("performance"));
    EXPECT_TRUE(pump([] { return !power_saver(); }));
    EXPECT_TRUE(on_battery());
    ASSERT_TRUE(set_profile("balanced"));
    // The pump waits for the battery alone. The profile went from performance to balanced, neither
    // of which is the power saver, so that state has nothing to wait for and is simply checked at
    // the end.
    ASSERT_TRUE(set_on_battery(false));
    EXPECT_TRUE(pump([] { return !on_battery(); }));
    EXPECT_FALSE(power_saver());
}

// A battery held at a charge limit says "not charging" (pending charge) on
// AC; only OnBattery counts.
TEST_F(PowerBus, BatteryNotChargingOnAcIsNotBattery)
{
    Process upower;
    ASSERT_TRUE(dbus_mock_start(&upower, bus, "upower", "{\"OnBattery\": false}"));
    // Gives the mock a battery and a display device whose State is 5, the pending charge, while
    // OnBattery stays false. A watch that went by the devices would be misled here.
    ASSERT_TRUE(bus_python(
        bus, "m = dbus.Interface(bus.get_object('org.freedesktop.UPower', "
             "'/org/freedesktop/UPower'), 'org.freedesktop.DBus.Mock')\n"
             "p = m.AddChargingBattery('mock_BAT', 'Battery', 80.0, 0)\n"
             "m.SetDeviceProperties(p, {'State': dbus.UInt32(5, variant_level=1)})\n"
             "m.SetDeviceProperties('/org/freedesktop/UPower/devices/DisplayDevice', "
             "{'State': dbus.UInt32(5, variant_level=1), 'IsPresent': "
             "dbus.Boolean(True, variant_level=1)})"));
    ASSERT_EQ(power_start(), 1);
    ASSERT_TRUE(pump([] { return power_wait().timeout_usecs < 0; }));
    // The right outcome is that nothing changes, which can't be waited for, so the bus is served
    // for half a second to let a wrong change show itself.
    settle(0.5);
    EXPECT_FALSE(on_battery());
    EXPECT_EQ(power_rule().reason, nullptr);
}

TEST_F(PowerBus, ServiceAppearingAndLeaving)
{
    ASSERT_EQ(power_start(), 1);
    // Both questions are settled before a service exists, so what is seen later can only come from
    // the watch noticing that a name has appeared.
    ASSERT_TRUE(pump([] { return power_wait().timeout_usecs < 0; }));
    EXPECT_FALSE(on_battery());
    {
        Process upower, profiles;
        ASSERT_TRUE(dbus_mock_start(&upower, bus, "upower", "{\"OnBattery\": true}"));
        ASSERT_TRUE(dbus_mock_start(&profiles, bus, "power_profiles_daemon",
                                    "{\"ActiveProfile\": \"power-saver\"}"));
        EXPECT_TRUE(pump([] { return on_battery() && power_saver(); }));
        testing::internal::CaptureStderr();
        // The services are stopped one at a time, to show that one leaving clears its own state
        // alone: the power saver still holds after UPower is gone.
        upower.stop();
        EXPECT_TRUE(pump([] { return !on_battery(); }));
        EXPECT_TRUE(power_saver());
        profiles.stop();
        EXPECT_TRUE(pump([] { return !power_saver(); }));
        // A service leaving is no fault: nothing said.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // The watch outlives the services: it is still connected and could follow them if they came
    // back.
    EXPECT_GE(power_wait().fd, 0);
}

TEST_F(PowerBus, BusGoingAwayEndsTheWatchWithOneLine)
{
    Process upower;
    ASSERT_TRUE(dbus_mock_start(&upower, bus, "upower", "{\"OnBattery\": true}"));
    ASSERT_EQ(power_start(), 1);
    ASSERT_TRUE(pump(on_battery));
    testing::internal::CaptureStderr();
    // Killed outright, so the daemon can't take leave of its clients and the watch finds its
    // connection simply closed.
    bus.daemon.stop(SIGKILL);
    EXPECT_TRUE(pump([] { return power_wait().fd < 0; }));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "engine: the system bus went away: battery and power profile no longer "
                   "followed\n");
    // The last value heard was true, but with the bus gone it no longer counts. From here on a
    // dispatch serves nothing and there is no deadline to come back for.
    EXPECT_FALSE(on_battery());
    EXPECT_EQ(power_dispatch(), 0);
    EXPECT_EQ(power_wait().timeout_usecs, -1);
}

// A service whose property has the wrong type: one line, and it counts as
// absent, at start and in its changes; a right value later is taken.
TEST_F(PowerBus, WrongTypesAreIgnoredWithOneLine)
{
    // A mock without a template, given just a name, a path and an interface, because the
    // ready-made UPower would have OnBattery with its proper type.
    Process fake;
    ASSERT_TRUE(dbus_mock_start(&fake, bus, "", "",
                                {"org.freedesktop.UPower", "/org/freedesktop/UPower",
                                 "org.freedesktop.UPower"}));
    // Gives OnBattery a string before the watch starts, so the very first answer is the one with
    // the wrong type.
    ASSERT_TRUE(bus_python(bus, "m = dbus.Interface(bus.get_object('org.freedesktop.UPower', "
                                "'/org/freedesktop/UPower'), 'org.freedesktop.DBus.Mock')\n"
                                "m.AddProperty('org.freedesktop.UPower', 'OnBattery', 'yes')"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(power_start(), 1);
    ASSERT_TRUE(pump([] { return power_wait().timeout_usecs < 0; }));
    EXPECT_FALSE(on_battery());
    // Its changes, wrong again, then a boolean.
    ASSERT_TRUE(bus_python(
        bus, "o = bus.get_object('org.freedesktop.UPower', '/org/freedesktop/UPower')\n"
             "m = dbus.Interface(o, 'org.freedesktop.DBus.Mock')\n"
             "for v in [dbus.UInt32(1), dbus.String('true'), dbus.Array([True], "
             "signature='b')]:\n"
             "    m.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', "
             "'sa{sv}as', ['org.freedesktop.UPower', dbus.Dictionary({'OnBattery': v}, "
             "signature='sv'), dbus.Array([], signature='s')])\n"
             "m.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}', "
             "['org.freedesktop.UPower', dbus.Dictionary({'OnBattery': True}, "
             "signature='sv')])\n"
             "m.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 's', "
             "['org.freedesktop.UPower'])\n"
             "m.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
             "['org.freedesktop.UPower', dbus.Dictionary({'Other': 1, 'OnBattery': "
             "dbus.Boolean(True)}, signature='sv'), dbus.Array([], signature='s')])\n"));
    // Six signals were sent: three with a value of another type, two whose arguments don't have
    // the signal's full signature, and a last one that is right in both and carries a second,
    // unrelated property as well.
    EXPECT_TRUE(pump(on_battery));
    // Wrong again while on battery: absent, so not on battery.
    ASSERT_TRUE(bus_python(
        bus, "o = bus.get_object('org.freedesktop.UPower', '/org/freedesktop/UPower')\n"
             "m = dbus.Interface(o, 'org.freedesktop.DBus.Mock')\n"
             "m.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
             "['org.freedesktop.UPower', dbus.Dictionary({'OnBattery': dbus.Byte(1), 'Other': "
             "2}, signature='sv'), dbus.Array([], signature='s')])\n"));
    EXPECT_TRUE(pump([] { return !on_battery(); }));
    std::string err = testing::internal::GetCapturedStderr();
    // The type named is s, from the string in the first answer. The later wrong values, the byte
    // sent while on battery among them, add no line of their own.
    EXPECT_EQ(err, "engine: org.freedesktop.UPower gave OnBattery as s, not b: ignored\n");
}

// A service that owns its name and never answers: the question ends at
// its time limit, with one line, and nothing waits on it meanwhile.
TEST_F(PowerBus, ServiceThatNeverAnswers)
{
    Process mute;
    // The program takes the name and then just sleeps, with no main loop to handle calls, so a
    // question sent to it is delivered and stays open. It sleeps long enough to keep the name
    // through the whole test.
    ASSERT_TRUE(mute.start({"/usr/bin/python3", "-c",
                            "import dbus, time\n"
                            "bus = dbus.SystemBus()\n"
                            "bus.request_name('net.hadess.PowerProfiles')\n"
                            "time.sleep(120)\n"},
                           bus_env()));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The name has to be owned before the watch starts. Otherwise the bus itself would answer at
    // once that there is no such service, and the time limit would never come into play. The loop
    // gives up after 20 seconds, and the assertion after it tells the two endings apart.
    while (!bus_name_owned(bus, "net.hadess.PowerProfiles") &&
           std::chrono::steady_clock::now() < end)
        ;
    ASSERT_TRUE(bus_name_owned(bus, "net.hadess.PowerProfiles"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(power_start(), 1);
    // Once the connection is up, the loop is told to come back by the
    // question's time limit, never later.
    settle(0.5);
    PowerWait w = power_wait();
    // A deadline that isn't negative shows that a question is still open, and it can't lie further
    // off than the full limit for a reply.
    EXPECT_GE(w.timeout_usecs, 0);
    EXPECT_LE(w.timeout_usecs, POWER_REPLY_USECS);
    // The wait is three times the reply limit, turned from microseconds into the seconds pump
    // takes, which leaves room for a slow machine.
    EXPECT_TRUE(pump([] { return power_wait().timeout_usecs < 0; }, 3 * POWER_REPLY_USECS / 1e6));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "engine: net.hadess.PowerProfiles did not answer: taken as absent\n");
    EXPECT_FALSE(power_saver());
}

// Ten thousand changes as fast as the service can send them: each dispatch
// serves a bounded number, the last value is the one that holds, and a
// second flood leaves the heap where the first did.
TEST_F(PowerBus, FloodOfChanges)
{
    Process upower;
    ASSERT_TRUE(dbus_mock_start(&upower, bus, "upower"));
    // Adds a method that sends the changes from inside the service, so they don't each need a
    // call. The values alternate, beginning with true, so the last of the 10000 (i = 9999) is
    // false. One more signal then carries the value the caller chose, which makes 10001.
    ASSERT_TRUE(bus_python(
        bus, "m = dbus.Interface(bus.get_object('org.freedesktop.UPower', "
             "'/org/freedesktop/UPower'), 'org.freedesktop.DBus.Mock')\n"
             "m.AddMethod('org.freedesktop.UPower', 'Flood', 'ub', '', "
             "'for i in range(args[0]):\\n"
             "    self.EmitSignal(\"org.freedesktop.DBus.Properties\", \"PropertiesChanged\", "
             "\"sa{sv}as\", [\"org.freedesktop.UPower\", dbus.Dictionary({\"OnBattery\": "
             "dbus.Boolean(i % 2 == 0)}, signature=\"sv\"), dbus.Array([], signature=\"s\")])\\n"
             "self.EmitSignal(\"org.freedesktop.DBus.Properties\", \"PropertiesChanged\", "
             "\"sa{sv}as\", [\"org.freedesktop.UPower\", dbus.Dictionary({\"OnBattery\": "
             "dbus.Boolean(args[1])}, signature=\"sv\"), dbus.Array([], signature=\"s\")])')"));
    ASSERT_EQ(power_start(), 1);
    ASSERT_TRUE(pump([] { return power_wait().timeout_usecs < 0; }));
    // The flood is set off by a process of its own, because its call returns only when the sending
    // is over and the test has to go on serving the bus meanwhile. An assertion that fails in here
    // leaves the lambda, not the whole test.
    auto flood = [&](bool last) {
        Process sender;
        ASSERT_TRUE(sender.start(
            {"/usr/bin/python3", "-c",
             std::string("import dbus\nbus = dbus.SystemBus()\n"
                         "bus.get_object('org.freedesktop.UPower', '/org/freedesktop/UPower')"
                         ".Flood(10000, ") +
                 (last ? "True" : "False") +
                 ", dbus_interface='org.freedesktop.UPower', timeout=120)\n"},
            bus_env()));
        // Counts the dispatches pump makes itself. The one inside the condition below is not
        // counted; it runs only once the sender has ended and no question is open, and its 0 shows
        // that nothing was left to serve.
        long calls = 0;
        // Until the sender is done and all that came is served.
        EXPECT_TRUE(pump([&] { return !sender.running() && power_wait().timeout_usecs < 0 &&
                                      power_dispatch() == 0; },
                         120, &calls));
        EXPECT_EQ(sender.wait(10).exit_status, 0);
        // The 10001 are the alternating changes and the closing one. Served at most
        // POWER_DISPATCH_MOST at a time, they can't be taken in just a few turns.
        EXPECT_GE(calls, 10001 / POWER_DISPATCH_MOST);
        EXPECT_EQ(on_battery(), last);
    };
    flood(true);
    // Measured after a first flood and not before it, so that buffers which grow once and are kept
    // count as part of the starting point.
    size_t after_first = mallinfo2().uordblks;
    flood(false);
    size_t after_second = mallinfo2().uordblks;
    // The slack of 256 KiB is 262144 bytes, about 26 for each of the 10001 changes. Keeping even a
    // small block per message would go past it, while the ordinary ups and downs of the heap would
    // not.
    EXPECT_LT(after_second, after_first + 256 * 1024)
        << "heap in use " << after_first << " then " << after_second;
}

// A change said without its value (the property invalidated) is asked for.
TEST_F(PowerBus, InvalidatedPropertyIsAskedFor)
{
    Process upower;
    ASSERT_TRUE(dbus_mock_start(&upower, bus, "upower"));
    ASSERT_EQ(power_start(), 1);
    ASSERT_TRUE(pump([] { return power_wait().timeout_usecs < 0; }));
    EXPECT_FALSE(on_battery());
    // The added method writes the mock's property table directly, so no signal gives the new value
    // away. The signal sent after it has an empty set of changed values and names OnBattery in its
    // list of invalidated ones.
    ASSERT_TRUE(bus_python(
        bus, "o = bus.get_object('org.freedesktop.UPower', '/org/freedesktop/UPower')\n"
             "m = dbus.Interface(o, 'org.freedesktop.DBus.Mock')\n"
             "m.AddMethod('org.freedesktop.UPower', 'Quietly', 'b', '', "
             "'self.props[\"org.freedesktop.UPower\"][\"OnBattery\"] = dbus.Boolean(args[0])')\n"
             "o.Quietly(True, dbus_interface='org.freedesktop.UPower')\n"
             "m.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
             "['org.freedesktop.UPower', dbus.Dictionary({}, signature='sv'), "
             "dbus.Array(['OnBattery'], signature='s')])\n"));
    // No signal carried the value true, so it can be reached only if the watch asks the service
    // again.
    EXPECT_TRUE(pump(on_battery));
}
