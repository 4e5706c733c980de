// Each output's power as a compositor tells it through
// zwlr_output_power_manager_v1: off and on again, an object that fails, an
// output that goes while its power object lives (the object goes with it,
// with no protocol error), and which surfaces count as off.
//
// NOTE: sway 1.7 offers the manager, but its wlroots (0.15) cannot turn an
// output of the headless or nested backends off: `output HEADLESS-1 dpms
// off` (1.7's form) answers success, logs "Failed to commit output" and
// leaves the output on. So on sway the test pins what sway does (an output
// that stays on is never taken as off), and the turning off and on, the
// failure and the leaving are told by the tests' own small server
// (support/output_power_server), over the same protocol.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/harness.h"
#include "support/compositor.h"
#include "support/output_power_server.h"
#include "wayland/client.h"
#include "wayland/output_power.h"

// This program drives no mode.
HarnessTable harness_table = {};

TEST(OutputPowerSurface, WhichSurfacesAreOff)
{
    WaylandOutput on = {}, off = {}, unknown = {};
    // A power object is only compared with null here.
    zwlr_output_power_v1 *object = reinterpret_cast<zwlr_output_power_v1 *>(&on);
    on.power = object;
    off.power = object;
    off.power_off = 1;
    unknown.power_off = 1;   // without its object: on, whatever it said before
    EXPECT_FALSE(output_power_is_off(&on));
    EXPECT_TRUE(output_power_is_off(&off));
    EXPECT_FALSE(output_power_is_off(&unknown));
    EXPECT_FALSE(output_power_is_off(nullptr));

    struct Case {
        const char *what;
        bool layer;
        WaylandOutput *output;
        std::vector<WaylandOutput *> entered;
        bool off;
    } cases[] = {
        {"layer on an output off", true, &off, {}, true},
        {"layer on an output on", true, &on, {}, false},
        {"layer on an output without power object", true, &unknown, {}, false},
        {"window on no output yet", false, nullptr, {}, false},
        {"window on an output off", false, nullptr, {&off}, true},
        {"window across one off and one on", false, nullptr, {&off, &on}, false},
        {"window on two off", false, nullptr, {&off, &off}, true},
    };
    for (const Case &c : cases) {
        WaylandSurface s = {};
        s.layer = c.layer ? reinterpret_cast<zwlr_layer_surface_v1 *>(&s) : nullptr;
        s.output = c.output;
        s.entered = c.entered;
        EXPECT_EQ(output_power_surface_off(&s), c.off) << c.what;
    }
}

// The client side as the program has it: the platform's connection, its
// outputs and their power objects, served until a test's condition holds.
class OutputPowerClient : public testing::Test {
protected:
    WaylandClient *client = &wayland_client;

    void connect()
    {
        // A fresh record: the platform's disconnect leaves some of it as it was.
        *client = WaylandClient();
        ASSERT_EQ(wayland_connect(client), 1);
        // No surfaces here: nothing for the start-up's deadline to wait for.
        client->startup_deadline = 0;
    }
    void TearDown() override
    {
        if (client->display)
            wayland_disconnect(client);
    }
    bool pump(const std::function<bool()> &done, double seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            wl_display_flush(client->display);
            wayland_events_wait(client, 100000);
        }
        return true;
    }
    void roundtrip() { ASSERT_GE(wl_display_roundtrip(client->display), 0); }
    WaylandOutput *output_named(const std::string &name)
    {
        for (WaylandOutput *output : client->outputs)
            if (output->name == name)
                return output;
        return nullptr;
    }
    static void environment_use(const std::vector<std::string> &settings)
    {
        for (const std::string &setting : settings) {
            size_t equals = setting.find('=');
            if (equals == std::string::npos)
                unsetenv(setting.c_str());
            else
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
    }
};

using OutputPowerSway = OutputPowerClient;

TEST_F(OutputPowerSway, OffThatSwayCannotDoStaysOn)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    environment_use(c.client_env());
    connect();
    ASSERT_NE(client->output_power_manager, nullptr) << "sway offers no output power manager";
    WaylandOutput *output = output_named("HEADLESS-1");
    ASSERT_NE(output, nullptr);
    ASSERT_NE(output->power, nullptr);
    roundtrip();
    EXPECT_FALSE(output_power_is_off(output));

    ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-1", "dpms", "off"}).exit_status, 0);
    // What sway says of the output afterwards: "dpms": false where it could
    // turn it off.
    RunResult outputs = swaymsg(c, {"-t", "get_outputs"});
    bool sway_off = outputs.out.find("\"dpms\": false") != std::string::npos;
    pump([&] { return output_power_is_off(output); }, 2);
    EXPECT_EQ(output_power_is_off(output), sway_off);
    ASSERT_EQ(swaymsg(c, {"output", "HEADLESS-1", "dpms", "on"}).exit_status, 0);
    EXPECT_TRUE(pump([&] { return !output_power_is_off(output); }));
    EXPECT_EQ(wl_display_get_error(client->display), 0);
}

class OutputPowerOwnServer : public OutputPowerClient {
protected:
    OutputPowerServer *server = nullptr;
    std::string runtime_dir;

    void SetUp() override
    {
        runtime_dir = temp_dir();
        std::string socket;
        server = output_power_server_start(runtime_dir, &socket);
        ASSERT_NE(server, nullptr);
        output_power_server_add_output(server, "TEST-1");
        environment_use({"WAYLAND_DISPLAY=" + socket, "WAYLAND_SOCKET"});
        connect();
        ASSERT_NE(client->output_power_manager, nullptr);
        ASSERT_NE(output_named("TEST-1"), nullptr);
    }
    void TearDown() override
    {
        OutputPowerClient::TearDown();
        if (server) {
            EXPECT_EQ(output_power_server_errors(server), 0);
            output_power_server_stop(server);
        }
    }
};

TEST_F(OutputPowerOwnServer, OffAndOnPerOutput)
{
    output_power_server_add_output(server, "TEST-2");
    ASSERT_TRUE(pump([&] { return output_named("TEST-2") != nullptr; }));
    roundtrip();
    WaylandOutput *first = output_named("TEST-1"), *second = output_named("TEST-2");
    EXPECT_EQ(output_power_server_objects(server), 2);
    EXPECT_FALSE(output_power_is_off(first));
    EXPECT_FALSE(output_power_is_off(second));

    output_power_server_set_mode(server, "TEST-2", false);
    EXPECT_TRUE(pump([&] { return output_power_is_off(second); }));
    EXPECT_FALSE(output_power_is_off(first));
    output_power_server_set_mode(server, "TEST-1", false);
    EXPECT_TRUE(pump([&] { return output_power_is_off(first); }));
    output_power_server_set_mode(server, "TEST-2", true);
    EXPECT_TRUE(pump([&] { return !output_power_is_off(second); }));
    EXPECT_TRUE(output_power_is_off(first));
}

// An output found off when it is bound is off from the first answer.
TEST_F(OutputPowerOwnServer, OutputOffFromTheStart)
{
    output_power_server_set_mode(server, "TEST-1", false);
    roundtrip();
    output_power_server_add_output(server, "TEST-2");
    output_power_server_set_mode(server, "TEST-2", false);
    ASSERT_TRUE(pump([&] { return output_named("TEST-2") != nullptr; }));
    EXPECT_TRUE(pump([&] { return output_power_is_off(output_named("TEST-2")); }));
    EXPECT_TRUE(output_power_is_off(output_named("TEST-1")));
}

// A failed object is let go of, and its output counts as on.
TEST_F(OutputPowerOwnServer, FailedObjectIsDestroyed)
{
    output_power_server_set_mode(server, "TEST-1", false);
    WaylandOutput *output = output_named("TEST-1");
    ASSERT_TRUE(pump([&] { return output_power_is_off(output); }));
    output_power_server_fail(server, "TEST-1");
    EXPECT_TRUE(pump([&] { return output->power == nullptr; }));
    EXPECT_FALSE(output_power_is_off(output));
    roundtrip();
    EXPECT_EQ(output_power_server_objects(server), 0);
    EXPECT_EQ(wl_display_get_error(client->display), 0);
}

// The output leaves while off: its power object is destroyed with it,
// whichever of the object's failure and the global's leaving comes first,
// and the one left is still followed.
TEST_F(OutputPowerOwnServer, OutputGoneWhileOff)
{
    output_power_server_add_output(server, "TEST-2");
    ASSERT_TRUE(pump([&] { return output_named("TEST-2") != nullptr; }));
    output_power_server_set_mode(server, "TEST-2", false);
    ASSERT_TRUE(pump([&] { return output_power_is_off(output_named("TEST-2")); }));
    output_power_server_remove_output(server, "TEST-2");
    EXPECT_TRUE(pump([&] { return output_named("TEST-2") == nullptr; }));
    roundtrip();
    EXPECT_EQ(output_power_server_objects(server), 1);
    EXPECT_EQ(wl_display_get_error(client->display), 0);
    output_power_server_set_mode(server, "TEST-1", false);
    EXPECT_TRUE(pump([&] { return output_power_is_off(output_named("TEST-1")); }));
}

// Letting go of everything with an output off: nothing left bound, no error.
TEST_F(OutputPowerOwnServer, ReleaseWhileOff)
{
    output_power_server_set_mode(server, "TEST-1", false);
    ASSERT_TRUE(pump([&] { return output_power_is_off(output_named("TEST-1")); }));
    output_power_release(client);
    EXPECT_EQ(client->output_power_manager, nullptr);
    for (WaylandOutput *output : client->outputs) {
        EXPECT_EQ(output->power, nullptr);
        EXPECT_FALSE(output_power_is_off(output));
    }
    roundtrip();
    EXPECT_EQ(output_power_server_objects(server), 0);
    EXPECT_EQ(wl_display_get_error(client->display), 0);
}
