/*
 * Plays a faulty Wayland server for a single client, writing the wire format by hand on a Unix
 * socket. The constructor sets up the listening socket in a temporary directory and starts a
 * thread, which accepts one connection and then follows the script its kind selects. Only the
 * script without a configure reads requests: it cuts the incoming bytes into messages and answers
 * some of them with events built from words. The stop flag is shared between the destructor and
 * the thread, which checks it between short waits; the destructor joins the thread before it
 * closes the listener and removes the directory.
 */
#include "support/wayland_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>

#include "support/compositor.h"

namespace {

// ---- the wire: 32-bit words, strings with their length and padding --------

struct Message {
    // The arguments only; event() puts the header in front.
    std::vector<uint32_t> words;
    void uint(uint32_t v) { words.push_back(v); }
    void string(const char *text)
    {
        // The length counts the nul, and the text is padded with zeros to whole words: "wl_shm"
        // has length 7 and takes two words after the length word.
        uint32_t length = uint32_t(strlen(text) + 1);
        uint(length);
        std::vector<uint32_t> padded((length + 3) / 4, 0);
        memcpy(padded.data(), text, length);
        words.insert(words.end(), padded.begin(), padded.end());
    }
};

// A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
// connection into false instead of a SIGPIPE that would end the test program.
bool send_all(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        p += sent;
        n -= size_t(sent);
    }
    return true;
}

bool event(int fd, uint32_t object, uint32_t opcode, const Message &args)
{
    // The size in the upper half includes the 8 bytes of header, so an event with one argument has
    // size 12.
    std::vector<uint32_t> words = {object, uint32_t((8 + 4 * args.words.size()) << 16) | opcode};
    words.insert(words.end(), args.words.begin(), args.words.end());
    return send_all(fd, words.data(), 4 * words.size());
}

// *at counts words, not bytes, and ends up past the padded text. A length of zero, the wire's null
// string, gives an empty result with *at past the length word only.
std::string read_string(const uint32_t *words, size_t count, size_t *at)
{
    if (*at >= count)
        return "";
    uint32_t length = words[(*at)++];
    size_t size_words = (length + 3) / 4;
    if (*at + size_words > count || length == 0)
        return "";
    std::string text(reinterpret_cast<const char *>(words + *at), length - 1);
    *at += size_words;
    return text;
}

struct Global {
    uint32_t name;
    const char *interface;
    uint32_t version;
};

// The numbers only need to differ: a bind is recognised below by its interface string, not by its
// number.
const Global globals[] = {
    {1, "wl_compositor", 4},
    {2, "xdg_wm_base", 1},
    {3, "wl_shm", 1},
};

// Answers what a client needs before it waits for a configure: the
// registry's globals, every round trip, and the formats of the shm; every
// other request is taken in silence.
void no_configure_serve(int fd, const std::atomic<bool> &stop)
{
    // Bytes are gathered across reads, as a message may arrive in pieces.
    std::vector<char> in;
    // Opcode 0 means bind only on a registry, so the ids of the client's registries are
    // remembered.
    std::set<uint32_t> registries;
    while (!stop) {
        pollfd p = {fd, POLLIN, 0};
        // The 50 ms limit lets the loop notice stop while the client is quiet.
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        // Descriptors sent along (a keymap, a pool) are dropped with the
        // control data left unread.
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        in.insert(in.end(), buffer, buffer + n);
        while (in.size() >= 8) {
            uint32_t header[2];
            memcpy(header, in.data(), 8);
            uint32_t size = header[1] >> 16, opcode = header[1] & 0xffff;
            // A message that has not fully arrived stays in the buffer for the next read.
            if (size < 8 || in.size() < size)
                break;
            std::vector<uint32_t> args((size - 8) / 4);
            if (!args.empty())
                memcpy(args.data(), in.data() + 8, 4 * args.size());
            in.erase(in.begin(), in.begin() + size);
            uint32_t object = header[0];
            // The argument is the id of the new callback. Its done event goes out first, then
            // delete_id, after which the client may use the id again.
            if (object == 1 && opcode == 0 && !args.empty()) {   // wl_display.sync
                Message done, deleted;
                done.uint(0);
                deleted.uint(args[0]);
                event(fd, args[0], 0, done);
                event(fd, 1, 1, deleted);
            } else if (object == 1 && opcode == 1 && !args.empty()) {   // get_registry
                registries.insert(args[0]);
                for (const Global &g : globals) {
                    Message m;
                    m.uint(g.name);
                    m.string(g.interface);
                    m.uint(g.version);
                    event(fd, args[0], 0, m);
                }
            } else if (registries.count(object) && opcode == 0) {   // wl_registry.bind
                // The arguments are name, interface, version and new id, so reading starts at word
                // 1. For "wl_shm" the text ends before word 4, the version, and the new id is word
                // 5.
                size_t at = 1;
                std::string interface = read_string(args.data(), args.size(), &at);
                at++;   // the version
                if (interface == "wl_shm" && at < args.size())
                    for (uint32_t format : {0u, 1u}) {   // ARGB8888, XRGB8888
                        Message m;
                        m.uint(format);
                        event(fd, args[at], 0, m);
                    }
            }
        }
    }
}

}  // namespace

// When the socket cannot be set up no thread is started, listening() tells false, and the
// destructor still works.
WaylandPeer::WaylandPeer(WaylandPeerKind kind) : kind_(kind)
{
    dir_ = temp_dir();
    name_ = "wl-peer";
    std::string path = dir_ + "/" + name_;
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) ||
        listen(listener_, 4)) {
        if (listener_ >= 0)
            close(listener_);
        listener_ = -1;
        return;
    }
    // Started last, when the members that the thread reads are set.
    thread_ = std::thread([this] { serve(); });
}

WaylandPeer::~WaylandPeer()
{
    // The flag is set before the join, and the listener is closed after it, because the thread may
    // still be polling it.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
    std::filesystem::remove_all(dir_);
}

std::vector<std::string> WaylandPeer::client_env() const
{
    // The last two entries are names without a value. libwayland prefers WAYLAND_SOCKET to
    // WAYLAND_DISPLAY, so an inherited one would lead the client past this peer.
    return {"XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY=" + name_, "WAYLAND_SOCKET",
            "VELLUMBRA_WINDOW"};
}

void WaylandPeer::serve()
{
    int fd = -1;
    while (!stop_ && fd < 0) {
        pollfd p = {listener_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            fd = accept(listener_, nullptr, nullptr);
    }
    if (fd < 0)
        return;
    // Sleeps in steps of 10 ms, so that a stop cuts the nap short.
    auto nap = [this](int ms) {
        for (int i = 0; i < ms / 10 && !stop_; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // An event of the display object (its error event) whose header claims
    // more than what follows.
    const uint32_t big_header[2] = {1, (65532u << 16) | 0};
    const uint32_t long_header[2] = {1, (4000u << 16) | 0};
    switch (kind_) {
    case PEER_SILENT:
        while (!stop_)
            nap(50);
        break;
    case PEER_TRUNCATED: {
        // The header claims 65532 bytes but only 108 arrive, header included. The connection stays
        // open, so the client is left waiting for the rest.
        send_all(fd, big_header, sizeof big_header);
        std::vector<char> part(100, 0);
        send_all(fd, part.data(), part.size());
        while (!stop_)
            nap(50);
        break;
    }
    case PEER_DRIP: {
        // The header, then the rest of a 4000-byte message, a byte at a time.
        const char *bytes = reinterpret_cast<const char *>(long_header);
        // The 8 header bytes go first, then zeros. After byte 4000 nothing more is sent, but the
        // loop holds the connection open until the stop.
        for (size_t i = 0; !stop_; i++) {
            char byte = i < sizeof long_header ? bytes[i] : 0;
            if (i < 4000 && !send_all(fd, &byte, 1))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        break;
    }
    case PEER_NO_CONFIGURE:
        no_configure_serve(fd, stop_);
        break;
    }
    close(fd);
}
