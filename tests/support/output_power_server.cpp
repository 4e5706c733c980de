// The output power server: libwayland-server's own loop on a thread, with
// the test's commands handed over through an eventfd and waited for.
#include "support/output_power_server.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wlr-output-power-management-unstable-v1-server-protocol.h"

namespace {

// One wl_output on offer. After removal it stays in the server's list with removed set, because
// bound resources and power objects still point at it.
struct Output {
    OutputPowerServer *server = nullptr;
    std::string name;
    wl_global *global = nullptr;
    bool on = true;
    bool removed = false;
};

// Ties a client's power resource to its output. It lives exactly as long as the resource: made in
// manager_get_output_power, deleted in power_resource_gone.
struct PowerObject {
    wl_resource *resource;
    Output *output;
};

} // namespace

// The mutex guards queue, queued and finished. Once the thread runs, the other state is touched
// only there, through jobs or protocol handlers, until stop has joined it.
struct OutputPowerServer {
    wl_display *display = nullptr;
    wl_event_loop *loop = nullptr;
    wl_event_source *wake_source = nullptr;
    int wake_fd = -1;
    std::thread thread;
    bool quit = false;

    std::mutex mutex;
    std::condition_variable done_cv;
    std::vector<std::function<void()>> queue;
    // Tickets for the waiting callers: if two jobs were queued before, the next one takes number 3
    // and its caller sleeps until finished reaches 3. This works because jobs run in the order
    // they were queued.
    long queued = 0, finished = 0;

    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<PowerObject *> objects;
    int errors = 0;
};

static void output_release(wl_client *, wl_resource *resource)
{
    wl_resource_destroy(resource);
}

static const struct wl_output_interface output_impl = {
    .release = output_release,
};

static void output_bind(wl_client *client, void *data, uint32_t version, uint32_t id)
{
    Output *o = static_cast<Output *>(data);
    wl_resource *r = wl_resource_create(client, &wl_output_interface, int(version), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    // No destructor is given, since the Output belongs to the server and not to the client's
    // resource.
    wl_resource_set_implementation(r, &output_impl, o, nullptr);
    wl_output_send_geometry(r, 0, 0, 300, 170, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "test",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1280, 720, 60000);
    // Scale and done exist from version 2 of wl_output and name from version 4; a client bound at
    // a lower version must not be sent them. Done goes last because it closes the batch of
    // properties.
    if (version >= 2)
        wl_output_send_scale(r, 1);
    if (version >= 4)
        wl_output_send_name(r, o->name.c_str());
    if (version >= 2)
        wl_output_send_done(r);
}

static void power_set_mode(wl_client *, wl_resource *resource, uint32_t mode)
{
    if (mode != ZWLR_OUTPUT_POWER_V1_MODE_OFF && mode != ZWLR_OUTPUT_POWER_V1_MODE_ON) {
        // Counted before the error is posted, as a protocol error is fatal to the client's
        // connection.
        static_cast<PowerObject *>(wl_resource_get_user_data(resource))->output->server->errors++;
        wl_resource_post_error(resource, ZWLR_OUTPUT_POWER_V1_ERROR_INVALID_MODE, "bad mode");
        return;
    }
    PowerObject *p = static_cast<PowerObject *>(wl_resource_get_user_data(resource));
    p->output->on = mode == ZWLR_OUTPUT_POWER_V1_MODE_ON;
    zwlr_output_power_v1_send_mode(resource, mode);
}

static void power_destroy(wl_client *, wl_resource *resource)
{
    wl_resource_destroy(resource);
}

static const struct zwlr_output_power_v1_interface power_impl = {
    .set_mode = power_set_mode,
    .destroy = power_destroy,
};

// Runs however the resource ends: by the client's destroy request, its disconnection, or the
// server's shutdown. It reaches the server through the output, so outputs must outlive every power
// resource.
static void power_resource_gone(wl_resource *resource)
{
    PowerObject *p = static_cast<PowerObject *>(wl_resource_get_user_data(resource));
    OutputPowerServer *server = p->output->server;
    server->objects.erase(std::find(server->objects.begin(), server->objects.end(), p));
    delete p;
}

static void manager_get_output_power(wl_client *client, wl_resource *manager, uint32_t id,
                                     wl_resource *output_resource)
{
    wl_resource *r = wl_resource_create(client, &zwlr_output_power_v1_interface,
                                        wl_resource_get_version(manager), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    Output *o = static_cast<Output *>(wl_resource_get_user_data(output_resource));
    PowerObject *p = new PowerObject{r, o};
    o->server->objects.push_back(p);
    wl_resource_set_implementation(r, &power_impl, p, power_resource_gone);
    // A client can still hold a wl_output whose global has been removed; its new power object
    // fails at once. Otherwise the current mode is sent as the object's starting state.
    if (o->removed)
        zwlr_output_power_v1_send_failed(r);
    else
        zwlr_output_power_v1_send_mode(r, o->on ? ZWLR_OUTPUT_POWER_V1_MODE_ON
                                                : ZWLR_OUTPUT_POWER_V1_MODE_OFF);
}

static void manager_destroy(wl_client *, wl_resource *resource)
{
    wl_resource_destroy(resource);
}

static const struct zwlr_output_power_manager_v1_interface manager_impl = {
    .get_output_power = manager_get_output_power,
    .destroy = manager_destroy,
};

static void manager_bind(wl_client *client, void *, uint32_t version, uint32_t id)
{
    wl_resource *r =
        wl_resource_create(client, &zwlr_output_power_manager_v1_interface, int(version), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &manager_impl, nullptr, nullptr);
}

// Runs the queued jobs on the server's thread whenever the eventfd becomes readable. A job must
// not call on_server itself: finished only rises after the whole batch, so it would wait for its
// own end.
static int wake(int fd, uint32_t, void *data)
{
    OutputPowerServer *server = static_cast<OutputPowerServer *>(data);
    // One read resets the eventfd to zero, however many writes it gathered. Reading before taking
    // the queue means that a job pushed later makes the descriptor readable again and is not left
    // behind.
    uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0) {
        // Nothing to read: another wake took it.
    }
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(server->mutex);
        // The batch is taken out under the lock but run without it, so other threads can queue
        // jobs meanwhile.
        work.swap(server->queue);
    }
    for (auto &f : work)
        f();
    // Flushed before finished is raised, so that no caller returns while its events still sit in
    // the server's buffers.
    wl_display_flush_clients(server->display);
    {
        std::lock_guard<std::mutex> lock(server->mutex);
        server->finished += long(work.size());
    }
    server->done_cv.notify_all();
    return 0;
}

// Runs f on the server's thread and waits for it.
static void on_server(OutputPowerServer *server, std::function<void()> f)
{
    // Held from the push until the wait releases it, so the ticket number matches the job's place
    // in the queue and the completion cannot slip by unseen.
    std::unique_lock<std::mutex> lock(server->mutex);
    server->queue.push_back(std::move(f));
    long mine = ++server->queued;
    uint64_t one = 1;
    if (write(server->wake_fd, &one, sizeof one) < 0) {
        // The counter is far from full: a write that fails is a lost server.
    }
    server->done_cv.wait(lock, [&] { return server->finished >= mine; });
}

// Skips removed outputs, so a name can be added again after its first output has gone. Call it
// only on the server's thread.
static Output *output_named(OutputPowerServer *server, const std::string &name)
{
    for (auto &o : server->outputs)
        if (o->name == name && !o->removed)
            return o.get();
    return nullptr;
}

OutputPowerServer *output_power_server_start(const std::string &runtime_dir, std::string *socket)
{
    OutputPowerServer *server = new OutputPowerServer();
    server->display = wl_display_create();
    if (!server->display) {
        delete server;
        return nullptr;
    }
    server->loop = wl_display_get_event_loop(server->display);
    // Must come before the socket is added: libwayland creates the socket in the directory this
    // variable names. The change holds for the whole test process.
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    const char *name = wl_display_add_socket_auto(server->display);
    if (!name) {
        wl_display_destroy(server->display);
        delete server;
        return nullptr;
    }
    *socket = name;
    wl_global_create(server->display, &zwlr_output_power_manager_v1_interface, 1, server,
                     manager_bind);
    server->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    server->wake_source =
        wl_event_loop_add_fd(server->loop, server->wake_fd, WL_EVENT_READABLE, wake, server);
    // Up to here the caller's thread may use the display freely. From now on libwayland's objects,
    // which are not made for concurrent use, belong to the new thread.
    server->thread = std::thread([server] {
        // A plain bool is enough, since the job that sets quit runs inside the dispatch on this
        // same thread. Jobs wake the dispatch through the eventfd, so the 100 ms limit does not
        // delay them.
        while (!server->quit) {
            wl_event_loop_dispatch(server->loop, 100);
            wl_display_flush_clients(server->display);
        }
    });
    return server;
}

void output_power_server_stop(OutputPowerServer *server)
{
    if (!server)
        return;
    on_server(server, [server] { server->quit = true; });
    // After the join the caller's thread owns everything again. Clients are destroyed first, while
    // the outputs and the object list that power_resource_gone uses still exist; the event source
    // goes before its descriptor and the display.
    server->thread.join();
    wl_display_destroy_clients(server->display);
    wl_event_source_remove(server->wake_source);
    close(server->wake_fd);
    wl_display_destroy(server->display);
    delete server;
}

void output_power_server_add_output(OutputPowerServer *server, const std::string &name)
{
    on_server(server, [server, name] {
        auto o = std::make_unique<Output>();
        o->server = server;
        o->name = name;
        // The global keeps a raw pointer to the Output, which stays valid when the unique_ptr
        // moves into the vector. Version 4 lets clients receive the output's name.
        o->global = wl_global_create(server->display, &wl_output_interface, 4, o.get(), output_bind);
        server->outputs.push_back(std::move(o));
    });
}

void output_power_server_remove_output(OutputPowerServer *server, const std::string &name)
{
    on_server(server, [server, name] {
        Output *o = output_named(server, name);
        if (!o)
            return;
        o->removed = true;
        // Removing only withdraws the announcement and does not destroy the global, so a bind
        // already on its way still reaches output_bind.
        wl_global_remove(o->global);
        for (PowerObject *p : server->objects)
            if (p->output == o)
                zwlr_output_power_v1_send_failed(p->resource);
    });
}

void output_power_server_set_mode(OutputPowerServer *server, const std::string &name, bool on)
{
    on_server(server, [server, name, on] {
        Output *o = output_named(server, name);
        if (!o)
            return;
        o->on = on;
        for (PowerObject *p : server->objects)
            if (p->output == o)
                zwlr_output_power_v1_send_mode(p->resource, on ? ZWLR_OUTPUT_POWER_V1_MODE_ON
                                                               : ZWLR_OUTPUT_POWER_V1_MODE_OFF);
    });
}

void output_power_server_fail(OutputPowerServer *server, const std::string &name)
{
    on_server(server, [server, name] {
        // The output keeps its mode and stays on offer, so a power object made afterwards starts
        // normally. An unknown name tells nobody.
        Output *o = output_named(server, name);
        for (PowerObject *p : server->objects)
            if (o && p->output == o)
                zwlr_output_power_v1_send_failed(p->resource);
    });
}

int output_power_server_objects(OutputPowerServer *server)
{
    int count = 0;
    // Capturing a local by reference is sound because on_server returns only after the job has
    // run.
    on_server(server, [server, &count] { count = int(server->objects.size()); });
    return count;
}

int output_power_server_errors(OutputPowerServer *server)
{
    int count = 0;
    on_server(server, [server, &count] { count = server->errors; });
    return count;
}
