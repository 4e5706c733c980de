// A go-between for one Wayland client and a real compositor, passing every
// message and descriptor on both ways, in whole messages. It can play a host
// other than a desktop: hide globals from the client (a lock screen's nested
// compositor has no xdg-shell and no seat), hand the client its connection
// as a descriptor (WAYLAND_SOCKET), slip events of its own in between whole
// messages (a protocol error, the layer surfaces' closed, bytes that are no
// message), and end the connection at a chosen point. It notes what the
// client makes and when.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/compositor.h"

class WaylandProxy {
public:
    using Clock = std::chrono::steady_clock;

    // Where the connection to the client ends.
    enum class Cut {
        now,
        after_commit,   // right after the client's next commit of a buffer: mid-frame
        // The same, with closed for every layer surface first, as a
        // compositor that destroys its client sends them: the client is
        // drawing its next surface.
        closed_after_commit,
        mid_message,    // halfway through the next message to the client
    };

    // What the client did so far.
    struct Seen {
        int layer_surfaces_made = 0;
        int layer_surfaces_destroyed = 0;
        std::vector<std::string> namespaces;    // of each layer surface made
        std::vector<Clock::time_point> first_buffers;   // each surface's first buffer
        int buffer_commits = 0;
        std::vector<std::string> bound;         // interfaces the client bound
        bool client_gone = false;               // the client ended its connection
        bool cut = false;                       // the connection was cut
    };

    WaylandProxy() = default;
    ~WaylandProxy();
    WaylandProxy(const WaylandProxy &) = delete;
    WaylandProxy &operator=(const WaylandProxy &) = delete;

    // Before start: a global the client is never told of.
    void hide(const std::string &interface);
    // Listens as `name` in the compositor's runtime directory, for a client
    // that connects by WAYLAND_DISPLAY.
    bool start(const Compositor &c, const std::string &name);
    // Connects to the compositor now; *client_fd is the client's end of the
    // connection, to be handed over (RunOptions::keep_fds) and then closed.
    bool start_handing(const Compositor &c, int *client_fd);

    // A wl_display error event, as a compositor sends for a protocol error.
    void inject_error(uint32_t code, const std::string &message);
    // Bytes slipped in between whole messages, as they are: a broken or
    // hostile peer's.
    void inject(const std::vector<unsigned char> &bytes);
    // Before start: the client's request `opcode` on an object of
    // `interface` is refused as a compositor refuses one, with the protocol
    // error `code` on that object and the end of the connection, instead of
    // being passed on. Only wp_viewport objects are followed for it.
    void refuse(const std::string &interface, uint32_t opcode, uint32_t code);
    struct Refusal {
        std::string interface;
        uint32_t opcode, code;
    };
    // The closed event for the layer surfaces the client still holds, at
    // most `most` of them.
    void close_layer_surfaces(int most = 1 << 30);
    // The client is told that the nth global of the interface announced
    // (from 0) is gone, as an unplugged output is; the compositor is never
    // told that the client let go of what it bound of it, and goes on
    // speaking of it.
    void remove_global(const std::string &interface, int nth);
    // Anything asked for before goes out first.
    void cut(Cut when);
    Seen seen();

private:
    struct Stream {
        int fd = -1;
        std::vector<unsigned char> bytes;   // the tail not yet a whole message
        std::vector<int> fds;               // descriptors not yet passed on
    };

    void wake();
    void run();
    bool connect_compositor();
    // Reads what one side sent; false at its end.
    static bool receive(Stream *from);
    static void send_all(int fd, const unsigned char *data, size_t size, std::vector<int> *fds);
    // The whole messages read from the client, passed on to the compositor;
    // true when the connection is to be cut after them.
    bool from_client();
    // The whole messages read from the compositor, passed on to the client
    // but for those of hidden globals; true when cut halfway through one.
    bool from_compositor();
    void client_message_note(const unsigned char *message, size_t size);
    bool compositor_message_kept(const unsigned char *message, size_t size);
    void cut_now();

    std::string server_path_;
    int listen_fd_ = -1;
    Stream client_, server_;
    int wake_[2] = {-1, -1};
    std::set<std::string> hidden_;
    std::vector<Refusal> refusals_;

    // The client's objects this one follows, by id, and the hidden globals'
    // names.
    std::map<uint32_t, std::string> objects_;
    std::set<uint32_t> hidden_names_;
    std::map<std::string, std::vector<uint32_t>> announced_;   // names by interface
    std::map<uint32_t, uint32_t> bound_names_;   // the client's object of a global, by name
    std::set<uint32_t> removed_names_, dropped_objects_;
    std::vector<std::pair<std::string, int>> removals_asked_;
    std::set<uint32_t> layer_surfaces_;
    std::map<uint32_t, bool> attached_;   // a surface's buffer waiting for its commit
    std::set<uint32_t> drawn_;

    std::mutex mutex_;
    Seen seen_;
    std::vector<unsigned char> injection_;
    int close_asked_ = 0;
    bool cut_asked_ = false;
    Cut cut_when_ = Cut::now;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
