// The go-between: one thread that passes whole messages on both ways and
// reads the few it follows.
#include "support/wayland_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A message's header is its object's id, then its size (bytes, header
// included) in the upper half of a word and its opcode in the lower.
uint32_t word(const unsigned char *message, size_t index)
{
    // Copied out because a byte buffer promises no alignment for a word. Wayland words are in the
    // host's byte order, so nothing is swapped.
    uint32_t w;
    memcpy(&w, message + 4 * index, 4);
    return w;
}

size_t message_size(const unsigned char *message)
{
    return word(message, 1) >> 16;
}

uint32_t message_opcode(const unsigned char *message)
{
    return word(message, 1) & 0xffff;
}

// The string argument at byte offset *at (its length with the nul, then the
// bytes padded to a word), moving *at past it; empty when it runs over.
std::string string_arg(const unsigned char *message, size_t size, size_t *at)
{
    if (*at + 4 > size)
        return "";
    uint32_t length;
    memcpy(&length, message + *at, 4);
    *at += 4;
    // Length zero is the wire's null string. In this case, and when the text runs over, *at has
    // moved past the length word only.
    if (length == 0 || *at + length > size)
        return "";
    // The nul is left out of the text but counted in the step: length 7 moves *at by 8.
    std::string text(reinterpret_cast<const char *>(message + *at), length - 1);
    *at += (length + 3) / 4 * 4;
    return text;
}

std::vector<unsigned char> event(uint32_t id, uint32_t opcode, const std::vector<uint32_t> &args)
{
    std::vector<unsigned char> bytes((2 + args.size()) * 4);
    // The size covers the header, so one argument gives 12 bytes. It has to fit in 16 bits.
    uint32_t header[2] = {id, uint32_t(bytes.size()) << 16 | opcode};
    memcpy(bytes.data(), header, 8);
    if (!args.empty())
        memcpy(bytes.data() + 8, args.data(), args.size() * 4);
    return bytes;
}

// The length of the whole messages at the start of bytes.
size_t whole_length(const std::vector<unsigned char> &bytes)
{
    size_t whole = 0;
    while (bytes.size() - whole >= 8) {
        size_t size = message_size(bytes.data() + whole);
        // A size below the header's own 8 bytes ends the walk, as it could not be stepped over.
        // With a 12-byte message and 5 bytes of the next, the result is 12.
        if (size < 8 || bytes.size() - whole < size)
            break;
        whole += size;
    }
    return whole;
}

}   // namespace

WaylandProxy::~WaylandProxy()
{
    // The flag is set before the wake, so the thread finds it when its poll returns. The
    // descriptors are closed only after the join, since the thread uses them until then.
    stopping_ = true;
    wake();
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listen_fd_, client_.fd, server_.fd, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
    // Descriptors that were received but not yet passed on still belong to the proxy.
    for (int fd : client_.fds)
        close(fd);
    for (int fd : server_.fds)
        close(fd);
}

// Takes no lock although the thread reads the set, so it has to be called before the proxy is
// started.
void WaylandProxy::hide(const std::string &interface)
{
    hidden_.insert(interface);
}

// Only listens here; the compositor is connected to when a client arrives, in run(). After false
// the destructor closes what was opened.
bool WaylandProxy::start(const Compositor &c, const std::string &name)
{
    server_path_ = c.runtime_dir + "/" + c.socket;
    std::string path = c.runtime_dir + "/" + name;
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // The wake pipe has to exist before the thread starts, because run() polls it from the
    // beginning.
    if (listen_fd_ < 0 ||
        bind(listen_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 1) != 0 || pipe2(wake_, O_CLOEXEC) != 0)
        return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// The way in without a listening socket: the client's end of a socket pair is handed to the
// caller, who then owns it. The listener is not opened, which makes run() skip the accept.
bool WaylandProxy::start_handing(const Compositor &c, int *client_fd)
{
    server_path_ = c.runtime_dir + "/" + c.socket;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    client_.fd = pair[0];
    *client_fd = pair[1];
    // *client_fd is already set here, so the caller has an end to close even when this returns
    // false.
    if (pipe2(wake_, O_CLOEXEC) != 0 || !connect_compositor())
        return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Runs on the caller's thread for start_handing() and on the proxy's thread after an accept. A
// socket that fails to connect stays in server_.fd for the destructor.
bool WaylandProxy::connect_compositor()
{
    server_.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", server_path_.c_str());
    return server_.fd >= 0 &&
           connect(server_.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

// wl_display.error(object, code, message): opcode 0 of object 1.
static std::vector<unsigned char> error_event(uint32_t object, uint32_t code,
                                              const std::string &message)
{
    // The third word is the length of the string, nul included; the text itself is appended after
    // event() has built the fixed part.
    std::vector<uint32_t> args = {object, code, uint32_t(message.size() + 1)};
    std::vector<unsigned char> text(message.begin(), message.end());
    // Adds the nul and the padding in one step: 5 characters become 8 bytes, and 8 characters
    // become 12.
    text.resize((message.size() + 4) / 4 * 4, 0);
    std::vector<unsigned char> bytes = event(1, 0, args);
    bytes.insert(bytes.end(), text.begin(), text.end());
    // The size written by event() did not include the text, so the word is written again. The
    // opcode is 0, which leaves its lower half empty.
    uint32_t header = uint32_t(bytes.size()) << 16;
    memcpy(bytes.data() + 4, &header, 4);
    return bytes;
}

// Like hide(), takes no lock and belongs before the start.
void WaylandProxy::refuse(const std::string &interface, uint32_t opcode, uint32_t code)
{
    refusals_.push_back({interface, opcode, code});
}

// The error is reported on object 1, the display itself.
void WaylandProxy::inject_error(uint32_t code, const std::string &message)
{
    inject(error_event(1, code, message));
}

// The bytes must be whole messages, as they are put between others in the client's stream. Calls
// made before the thread wakes are joined in order.
void WaylandProxy::inject(const std::vector<unsigned char> &bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        injection_.insert(injection_.end(), bytes.begin(), bytes.end());
    }
    wake();
}

void WaylandProxy::close_layer_surfaces(int most)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A new call replaces a number not yet acted on; the two are not added up.
        close_asked_ = most;
    }
    wake();
}

// nth counts from 0 in the order of announcement, hidden globals left out. The thread does the
// work, because the tables of names and objects are its own and have no lock.
void WaylandProxy::remove_global(const std::string &interface, int nth)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        removals_asked_.push_back({interface, nth});
    }
    wake();
}

void WaylandProxy::cut(Cut when)
{
    {
        // The flag and the moment are set under one lock, so the thread cannot see the cut with an
        // old moment.
        std::lock_guard<std::mutex> lock(mutex_);
        cut_asked_ = true;
        cut_when_ = when;
    }
    wake();
}

WaylandProxy::Seen WaylandProxy::seen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void WaylandProxy::wake()
{
    // One byte ends the thread's poll. Nothing is written while there is no pipe, and a failed
    // write is ignored.
    if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
    }
}

// Adds one read to the stream's buffers, where a message may still be incomplete. False means that
// the other end closed or the read failed.
bool WaylandProxy::receive(Stream *from)
{
    unsigned char buffer[4096];
    char control[CMSG_SPACE(sizeof(int) * 28)];
    iovec iov = {buffer, sizeof buffer};
    msghdr message = {};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Received descriptors are marked close-on-exec, so programs started by the test program do
    // not inherit them.
    ssize_t n = recvmsg(from->fd, &message, MSG_CMSG_CLOEXEC);
    if (n <= 0)
        return false;
    from->bytes.insert(from->bytes.end(), buffer, buffer + n);
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // The payload is what remains of the length after the control header: 8 bytes are two
            // descriptors.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const int *passed = reinterpret_cast<const int *>(CMSG_DATA(c));
            from->fds.insert(from->fds.end(), passed, passed + count);
        }
    return true;
}

// Descriptors go with the bytes, never ahead of the message that uses them.
void WaylandProxy::send_all(int fd, const unsigned char *data, size_t size, std::vector<int> *fds)
{
    while (size > 0) {
        // At most 28 descriptors go with one sendmsg, which is what the control buffer holds. Any
        // beyond that stay in *fds for the next pass or the next call.
        size_t count = std::min<size_t>(fds->size(), 28);
        char control[CMSG_SPACE(sizeof(int) * 28)] = {};
        iovec iov = {const_cast<unsigned char *>(data), size};
        msghdr message = {};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        if (count) {
            message.msg_control = control;
            // The buffer length includes the trailing padding (CMSG_SPACE), while the length in
            // the header below leaves it out (CMSG_LEN).
            message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
            cmsghdr *c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * count);
            memcpy(CMSG_DATA(c), fds->data(), sizeof(int) * count);
        }
        ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        // A failed send is not reported; the remaining descriptors stay in *fds, still owned by
        // the stream.
        if (n < 0)
            return;
        // The kernel holds its own references once the message is sent, so the proxy's copies are
        // closed and dropped. A partial send then continues with the rest of the bytes without
        // passing them twice.
        for (size_t i = 0; i < count; i++)
            close((*fds)[i]);
        fds->erase(fds->begin(), fds->begin() + long(count));
        data += n;
        size -= size_t(n);
    }
}

// Follows the client's requests to learn which id is which interface, and counts what the tests
// ask about. from_client() calls it for each message it does not refuse, before anything is sent
// on.
void WaylandProxy::client_message_note(const unsigned char *m, size_t size)
{
    uint32_t id = word(m, 0);
    uint32_t opcode = message_opcode(m);
    auto known = objects_.find(id);
    // Id 1 is the display by definition of the protocol. An unknown id gives an empty name, which
    // matches none of the cases below.
    const std::string interface = id == 1 ? "wl_display" : known != objects_.end() ? known->second : "";
    std::lock_guard<std::mutex> lock(mutex_);
    if (interface == "wl_display" && opcode == 1 && size >= 12) {
        objects_[word(m, 2)] = "wl_registry";
    } else if (interface == "wl_registry" && opcode == 0) {
        // A bind holds the name at byte 8, the interface from byte 12, then the version and the
        // new id. For "wl_shm" the string ends at 24, so the new id is at 28 of a 32-byte message.
        size_t at = 12;
        std::string bound = string_arg(m, size, &at);
        if (at + 8 <= size) {
            uint32_t new_id;
            memcpy(&new_id, m + at + 4, 4);
            objects_[new_id] = bound;
            seen_.bound.push_back(bound);
            bound_names_[word(m, 2)] = new_id;
        }
    } else if (interface == "wl_compositor" && opcode == 0 && size >= 12) {
        objects_[word(m, 2)] = "wl_surface";
    } else if (interface == "wp_viewporter" && opcode == 1 && size >= 12) {
        objects_[word(m, 2)] = "wp_viewport";
    } else if (interface == "wl_surface") {
        if (opcode == 0) {
            objects_.erase(id);
            attached_.erase(id);
        } else if (opcode == 1 && size >= 12) {
            // Attaching buffer 0 takes the buffer away, so the next commit does not count.
            attached_[id] = word(m, 2) != 0;
        } else if (opcode == 6 && attached_[id]) {
            // Cleared at each counted commit: attach, commit, commit counts one buffer commit, not
            // two.
            attached_[id] = false;
            seen_.buffer_commits++;
            // insert() tells whether the surface id is new to the set, so a time is noted for its
            // first buffer only.
            if (drawn_.insert(id).second)
                seen_.first_buffers.push_back(Clock::now());
        }
    } else if (interface == "zwlr_layer_shell_v1" && opcode == 0 && size >= 24) {
        uint32_t layer_surface = word(m, 2);
        objects_[layer_surface] = "zwlr_layer_surface_v1";
        layer_surfaces_.insert(layer_surface);
        // Four words come before the namespace (new id, surface, output and layer), which puts the
        // string at byte 24.
        size_t at = 24;
        seen_.namespaces.push_back(string_arg(m, size, &at));
        seen_.layer_surfaces_made++;
    } else if (interface == "zwlr_layer_surface_v1" && opcode == 7) {
        objects_.erase(id);
        layer_surfaces_.erase(id);
        seen_.layer_surfaces_destroyed++;
    }
}

// Tells whether an event goes on to the client. Only events of the client's registries are looked
// at; the rest pass.
bool WaylandProxy::compositor_message_kept(const unsigned char *m, size_t size)
{
    auto known = objects_.find(word(m, 0));
    if (known == objects_.end() || known->second != "wl_registry" || size < 12)
        return true;
    uint32_t name = word(m, 2);
    if (message_opcode(m) == 0) {
        size_t at = 12;
        std::string interface = string_arg(m, size, &at);
        if (hidden_.count(interface)) {
            // The number is remembered because the removal event carries no interface, and the
            // removal of a global the client was not told of has to be held back too.
            hidden_names_.insert(name);
            return false;
        }
        // Kept in the order of arrival, which is what remove_global() counts by.
        announced_[interface].push_back(name);
        return true;
    }
    return !(message_opcode(m) == 1 && hidden_names_.count(name));
}

// The refusal of a request, if it is one of those refused.
static bool refused(const std::vector<WaylandProxy::Refusal> &refusals, const std::string &interface,
                    uint32_t opcode, uint32_t *code)
{
    // The first refusal that matches decides the code.
    for (const auto &r : refusals)
        if (r.interface == interface && r.opcode == opcode) {
            *code = r.code;
            return true;
        }
    return false;
}

// Sends on the whole messages at the front of the client's buffer and returns true when the
// connection is to be cut. "whole" ends up as the number of leading bytes that go to the
// compositor; a refusal or a cut lowers it.
bool WaylandProxy::from_client()
{
    size_t whole = whole_length(client_.bytes);
    bool cut = false;
    // What goes to the client before the cut: a refusal's error, closed events.
    std::vector<unsigned char> last_words;
    for (size_t at = 0; at < whole;) {
        const unsigned char *m = client_.bytes.data() + at;
        size_t size = message_size(m);
        auto known = objects_.find(word(m, 0));
        uint32_t code = 0;
        if (known != objects_.end() && refused(refusals_, known->second, message_opcode(m), &code)) {
            // What came before goes on; the compositor never sees this one.
            last_words = error_event(word(m, 0), code, "refused by the tests' go-between");
            whole = at;
            cut = true;
            break;
        }
        // Taken before the message is noted, so that a higher count afterwards shows this very
        // message to be a buffer commit. seen() locks the mutex itself and so cannot be called
        // under the lock taken below.
        int commits = seen().buffer_commits;
        client_message_note(m, size);
        // What the client asks of a global it was told is gone (its
        // release) never reaches the compositor.
        if (dropped_objects_.count(word(m, 0))) {
            // The next message slides into this place, so "at" stays and only "whole" shrinks:
            // dropping 12 bytes at 20 of 60 leaves 48, with the next message at 20. "m" is not
            // valid after this.
            client_.bytes.erase(client_.bytes.begin() + long(at),
                                client_.bytes.begin() + long(at + size));
            whole -= size;
            continue;
        }
        at += size;
        std::lock_guard<std::mutex> lock(mutex_);
        bool at_commit = cut_when_ == Cut::after_commit || cut_when_ == Cut::closed_after_commit;
        // "at" is already past the commit, so the commit itself is still sent on.
        if (cut_asked_ && at_commit && seen_.buffer_commits > commits) {
            // What the client sent with the commit goes on; the rest never.
            whole = at;
            cut = true;
            if (cut_when_ == Cut::closed_after_commit)
                for (uint32_t id : layer_surfaces_) {
                    // Opcode 1 of a layer surface is its closed event, sent here for each one
                    // still alive.
                    std::vector<unsigned char> closed = event(id, 1, {});
                    last_words.insert(last_words.end(), closed.begin(), closed.end());
                }
            break;
        }
    }
    if (whole)
        send_all(server_.fd, client_.bytes.data(), whole, &client_.fds);
    // What remains is an unfinished message or, before a cut, requests that are not sent on.
    client_.bytes.erase(client_.bytes.begin(), client_.bytes.begin() + long(whole));
    // The client gets these after the compositor got its part, and before the caller cuts the
    // connection.
    if (!last_words.empty()) {
        std::vector<int> none;
        send_all(client_.fd, last_words.data(), last_words.size(), &none);
    }
    return cut;
}

// Passes the compositor's whole messages on, without the hidden globals. True means that the
// client was left with half a message and the connection is to be cut.
bool WaylandProxy::from_compositor()
{
    size_t whole = whole_length(server_.bytes);
    std::vector<unsigned char> kept;
    for (size_t at = 0; at < whole;) {
        const unsigned char *m = server_.bytes.data() + at;
        size_t size = message_size(m);
        if (compositor_message_kept(m, size)) {
            bool half;
            {
                // Asked anew for each message, as a test may call cut() from its own thread at any
                // time.
                std::lock_guard<std::mutex> lock(mutex_);
                half = cut_asked_ && cut_when_ == Cut::mid_message;
            }
            if (half) {
                std::vector<int> none;
                // The messages before go out whole, then half of this one: 6 bytes of a 12-byte
                // event. The buffer is not trimmed, since the caller cuts the connection next.
                send_all(client_.fd, kept.data(), kept.size(), &server_.fds);
                send_all(client_.fd, m, size / 2, &none);
                return true;
            }
            kept.insert(kept.end(), m, m + size);
        }
        at += size;
    }
    if (!kept.empty())
        send_all(client_.fd, kept.data(), kept.size(), &server_.fds);
    server_.bytes.erase(server_.bytes.begin(), server_.bytes.begin() + long(whole));
    return false;
}

void WaylandProxy::cut_now()
{
    // shutdown() ends the connection itself, even if another process holds a copy of the
    // descriptor; close() alone would not.
    shutdown(client_.fd, SHUT_RDWR);
    close(client_.fd);
    client_.fd = -1;
    close(server_.fd);
    server_.fd = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    // Set last, so a test that sees it knows that both sockets are closed. The descriptors are -1
    // by then, which keeps the destructor from closing them again.
    seen_.cut = true;
}

// The thread's whole life: wait for the client if there is a listener, then pass messages on until
// a stop, a cut or the end of either side. What the tests ask for is handled before the streams in
// each turn.
void WaylandProxy::run()
{
    if (listen_fd_ >= 0) {
        pollfd waiting[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stopping_) {
            // A failed poll, such as one interrupted by a signal, is simply tried again.
            if (poll(waiting, 2, -1) < 0)
                continue;
            if (waiting[0].revents & POLLIN)
                break;
        }
        if (stopping_)
            return;
        client_.fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_.fd < 0 || !connect_compositor())
            return;
    }
    while (!stopping_) {
        pollfd fds[3] = {{client_.fd, POLLIN, 0}, {server_.fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0)
            continue;
        if (fds[2].revents & POLLIN) {
            // The bytes carry no meaning, since the requests are in the members. Any beyond 64
            // only cause another turn.
            char drain[64];
            if (read(wake_[0], drain, sizeof drain) < 0) {
            }
        }
        std::vector<unsigned char> injection;
        int close_layers = 0;
        bool cut = false;
        {
            // The requests are taken over under the lock and sent after it is released, so a slow
            // client does not hold up the tests' calls.
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto &removal : removals_asked_) {
                const std::vector<uint32_t> &names = announced_[removal.first];
                // A number with no matching announcement is dropped, not kept until one arrives.
                if (removal.second < 0 || size_t(removal.second) >= names.size())
                    continue;
                uint32_t name = names[size_t(removal.second)];
                // insert() fails for a global already removed, so the client is told only once.
                if (!removed_names_.insert(name).second)
                    continue;
                // wl_registry.global_remove(name): opcode 1 of each registry.
                for (const auto &object : objects_)
                    if (object.second == "wl_registry") {
                        std::vector<unsigned char> gone = event(object.first, 1, {name});
                        injection_.insert(injection_.end(), gone.begin(), gone.end());
                    }
                auto bound = bound_names_.find(name);
                // If the client has bound the global, from_client() discards its later requests to
                // that object.
                if (bound != bound_names_.end())
                    dropped_objects_.insert(bound->second);
            }
            removals_asked_.clear();
            // The local vector is empty, so the swap also clears the queue. Removal events come
            // after bytes that were injected earlier.
            injection.swap(injection_);
            close_layers = close_asked_;
            close_asked_ = 0;
            cut = cut_asked_ && cut_when_ == Cut::now;
        }
        // The client's stream is always between whole messages here.
        for (uint32_t id : layer_surfaces_) {
            // Stops at the number asked for: with 2 asked and three surfaces alive, two get the
            // event.
            if (close_layers-- <= 0)
                break;
            std::vector<unsigned char> closed = event(id, 1, {});
            injection.insert(injection.end(), closed.begin(), closed.end());
        }
        std::vector<int> none;
        if (!injection.empty())
            send_all(client_.fd, injection.data(), injection.size(), &none);
        // Comes after the injection, so an error injected before cut() with Cut::now reaches the
        // client first.
        if (cut) {
            cut_now();
            return;
        }
        // A hang-up counts as readable, so that receive() runs into the end of the stream and
        // reports it.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            if (!receive(&client_)) {
                close(server_.fd);
                server_.fd = -1;
                std::lock_guard<std::mutex> lock(mutex_);
                // Kept apart from "cut", so a test can tell a client that left by itself from one
                // whose connection was ended here.
                seen_.client_gone = true;
                return;
            }
            if (from_client()) {
                cut_now();
                return;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            // The compositor gone: the client's connection with it.
            if (!receive(&server_)) {
                cut_now();
                return;
            }
            if (from_compositor()) {
                cut_now();
                return;
            }
        }
    }
}
