// Input and faults on Wayland end to end: keys through a virtual keyboard,
// the wheel through a virtual pointer, and a protocol error slipped in by a
// go-between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"
#include "support/run.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

// A client of the compositor holding the seat and one device manager of a
// virtual-input protocol, for the test's own keyboard and pointer.
struct SeatClient {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    wl_proxy *manager = nullptr;
    const wl_interface *manager_interface = nullptr;
};

// True with both the seat and the manager bound.
static bool seat_client_open(const Compositor &c, const wl_interface *manager_interface,
                             SeatClient *client)
{
    setenv("XDG_RUNTIME_DIR", c.runtime_dir.c_str(), 1);
    client->display = wl_display_connect(c.socket.c_str());
    if (!client->display)
        return false;
    client->manager_interface = manager_interface;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            SeatClient *sc = static_cast<SeatClient *>(data);
            if (strcmp(interface, "wl_seat") == 0 && !sc->seat)
                sc->seat = static_cast<wl_seat *>(
                    wl_registry_bind(registry, name, &wl_seat_interface, 1));
            if (strcmp(interface, sc->manager_interface->name) == 0 && !sc->manager)
                sc->manager = static_cast<wl_proxy *>(
                    wl_registry_bind(registry, name, sc->manager_interface, 1));
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    client->registry = wl_display_get_registry(client->display);
    wl_registry_add_listener(client->registry, &listener, client);
    wl_display_roundtrip(client->display);
    return client->seat && client->manager;
}

// The manager's proxy only: the keyboard protocol's manager has no destroy
// request, and the disconnect right after ends the pointer's on the server.
static void seat_client_close(SeatClient *client)
{
    if (client->manager)
        wl_proxy_destroy(client->manager);
    if (client->seat)
        wl_seat_destroy(client->seat);
    if (client->registry)
        wl_registry_destroy(client->registry);
    if (client->display)
        wl_display_disconnect(client->display);
}

// A keyboard of the seat that the test makes, typing one key.
static bool type_key(const Compositor &c, uint32_t evdev_key)
{
    SeatClient client;
    bool ok = seat_client_open(c, &zwp_virtual_keyboard_manager_v1_interface, &client);
    wl_display *display = client.display;
    if (ok) {
        auto *manager = reinterpret_cast<zwp_virtual_keyboard_manager_v1 *>(client.manager);
        zwp_virtual_keyboard_v1 *keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, client.seat);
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
    seat_client_close(&client);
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

// A pointer of the seat that the test makes: moved to the middle of the
// output, then turned like a wheel, one vertical step at a time.
static bool scroll_wheel(const Compositor &c, int steps)
{
    SeatClient client;
    bool ok = seat_client_open(c, &zwlr_virtual_pointer_manager_v1_interface, &client);
    wl_display *display = client.display;
    if (ok) {
        auto *manager = reinterpret_cast<zwlr_virtual_pointer_manager_v1 *>(client.manager);
        zwlr_virtual_pointer_v1 *pointer =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, client.seat);
        wl_display_roundtrip(display);
        // Time for the client to take the seat's new pointer.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        uint32_t time = 1;
        for (int i = 0; i < 2; i++) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, 640 + i, 360, 1280, 720);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < steps; i++) {
            zwlr_virtual_pointer_v1_axis(pointer, time++, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                         wl_fixed_from_int(10));
            zwlr_virtual_pointer_v1_frame(pointer);
        }
        wl_display_roundtrip(display);
        zwlr_virtual_pointer_v1_destroy(pointer);
        wl_display_roundtrip(display);
    }
    seat_client_close(&client);
    return ok;
}

// The wheel turns the model. At one frame a second, without the wander,
// the spin and the crank move the engine's outline a little from one frame
// to the next; sixty wheel steps between two frames tip it over (the
// wheel's turn applies with the spin, as on X11).
// The next screen copy that differs from `last`: the program's next frame.
// False when none came within the time given.
static bool next_frame(const Compositor &c, const Shot &last, Shot *shot, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (screenshot(c, "", shot) && shot->rgb != last.rgb)
            return true;
    }
    return false;
}

TEST(WaylandEngine, WheelTurnsTheModel)
{
    Compositor c;
    ASSERT_TRUE(sway_start(&c)) << "sway did not start";
    Process engine;
    ASSERT_TRUE(engine.start(
        engine_command({"-wayland", "-engine", "BMW M3", "-no-move", "-delay", "1000000"}),
        engine_options(c)));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    // Frame to frame, by the picture's own changes rather than by the clock,
    // so that a slow build still compares whole frames: the tumble alone,
    // then the frames that take the wheel's turn (the one drawn while the
    // steps arrive may be done already, so two).
    Shot shots[5];
    ASSERT_TRUE(screenshot(c, "", &shots[0]));
    ASSERT_TRUE(next_frame(c, shots[0], &shots[1], 20));
    ASSERT_TRUE(next_frame(c, shots[1], &shots[2], 20));
    long drift = std::max(outline_change(shots[0], shots[1]), outline_change(shots[1], shots[2]));
    ASSERT_TRUE(scroll_wheel(c, 60)) << "no virtual pointer";
    ASSERT_TRUE(next_frame(c, shots[2], &shots[3], 20));
    ASSERT_TRUE(next_frame(c, shots[3], &shots[4], 20));
    long turned = std::max(outline_change(shots[2], shots[3]), outline_change(shots[3], shots[4]));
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
    ~WaylandProxy()
    {
        stopping_ = true;
        wake();
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listen_fd_, client_fd_, server_fd_, wake_[0], wake_[1]})
            if (fd >= 0)
                close(fd);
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
        if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listen_fd_, 1) != 0 || pipe2(wake_, O_CLOEXEC) != 0)
            return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void inject_error(uint32_t code, const std::string &message)
    {
        std::vector<uint32_t> words = {1, 0, 1, code, uint32_t(message.size() + 1)};
        std::vector<unsigned char> bytes(words.size() * 4 + (message.size() + 4) / 4 * 4, 0);
        memcpy(bytes.data(), words.data(), words.size() * 4);
        memcpy(bytes.data() + words.size() * 4, message.data(), message.size());
        uint32_t header = uint32_t(bytes.size()) << 16;   // opcode 0: error
        memcpy(bytes.data() + 4, &header, 4);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            injection_ = bytes;
        }
        wake();
    }

private:
    void wake()
    {
        if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
        }
    }

    // Reads what one side sent, with its descriptors; false at its end.
    static bool receive(int fd, std::vector<unsigned char> *data, std::vector<int> *fds)
    {
        unsigned char buffer[4096];
        char control[CMSG_SPACE(sizeof(int) * 28)];
        iovec iov = {buffer, sizeof buffer};
        msghdr message = {};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            return false;
        data->insert(data->end(), buffer, buffer + n);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const int *passed = reinterpret_cast<const int *>(CMSG_DATA(c));
                fds->insert(fds->end(), passed, passed + count);
            }
        return true;
    }

    static void send_all(int fd, const unsigned char *data, size_t size, std::vector<int> *fds)
    {
        while (size > 0 || !fds->empty()) {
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
            ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
            if (n < 0)
                return;
            for (size_t i = 0; i < count; i++)
                close((*fds)[i]);
            fds->erase(fds->begin(), fds->begin() + long(count));
            data += n;
            size -= size_t(n);
            if (size == 0 && fds->empty())
                return;
        }
    }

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
            if (fds[2].revents & POLLIN) {
                char drain[64];
                if (read(wake_[0], drain, sizeof drain) < 0) {
                }
            }
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                std::vector<unsigned char> data;
                std::vector<int> passed;
                if (!receive(client_fd_, &data, &passed))
                    return;
                send_all(server_fd_, data.data(), data.size(), &passed);
            }
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                if (!receive(server_fd_, &to_client, &fds_to_client_))
                    return;
                size_t whole = 0;
                while (to_client.size() - whole >= 8) {
                    uint32_t header;
                    memcpy(&header, to_client.data() + whole + 4, 4);
                    size_t size = header >> 16;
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
                if (to_client.empty())
                    injection.swap(injection_);
            }
            std::vector<int> none;
            if (!injection.empty())
                send_all(client_fd_, injection.data(), injection.size(), &none);
        }
    }

    std::string server_path_;
    int listen_fd_ = -1, client_fd_ = -1, server_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<int> fds_to_client_;
    std::vector<unsigned char> injection_;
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
    ASSERT_TRUE(proxy.start(c, "proxy-0"));
    RunOptions options = engine_options(c);
    options.env.push_back("WAYLAND_DISPLAY=proxy-0");
    Process engine;
    ASSERT_TRUE(engine.start(engine_command({"-wayland"}), options));
    ASSERT_GT(lit_share_when_drawn(c, ""), 5) << engine.err_so_far();
    proxy.inject_error(3, "the test's own error");
    RunResult r = engine.wait(10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "engine: Wayland protocol error 3 on wl_display@1\n");
}
