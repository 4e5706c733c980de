// A small Wayland server of the tests' own, offering outputs and the output
// power manager (zwlr_output_power_manager_v1) and nothing else, run on a
// thread of the test program: the tests' compositors (wlroots 0.15's
// headless and nested backends) cannot turn an output off, so this one
// turns outputs off and on, tells an object it failed, and takes outputs
// away, as a compositor would, on the test's word.
#pragma once

#include <string>

struct OutputPowerServer;

// Starts the server on a socket in runtime_dir (its name in *socket) with
// no outputs; null when it could not. XDG_RUNTIME_DIR is set to
// runtime_dir, where the test's clients find the socket too.
OutputPowerServer *output_power_server_start(const std::string &runtime_dir, std::string *socket);
void output_power_server_stop(OutputPowerServer *server);

// Each runs on the server's thread and returns once done there, its events
// flushed to the clients.
void output_power_server_add_output(OutputPowerServer *server, const std::string &name);
// The output's global leaves; the power objects for it are told they failed.
void output_power_server_remove_output(OutputPowerServer *server, const std::string &name);
// Every power object of the output gets the mode.
void output_power_server_set_mode(OutputPowerServer *server, const std::string &name, bool on);
// Every power object of the output is told it failed.
void output_power_server_fail(OutputPowerServer *server, const std::string &name);
// The power objects clients hold that the server has not seen destroyed.
int output_power_server_objects(OutputPowerServer *server);
// The number of protocol errors the server has sent.
int output_power_server_errors(OutputPowerServer *server);
