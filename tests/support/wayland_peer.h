// Peers at the end of a Wayland socket that do not behave as a compositor
// should: each listens on a socket of its own in a private runtime
// directory, takes one client, and then keeps silent, stops short, drips,
// or answers everything but never configures a surface.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

enum WaylandPeerKind {
    PEER_SILENT,          // accepts and says nothing
    PEER_TRUNCATED,       // the header of a 64 KB message and a little of it
    PEER_DRIP,            // one byte of a long message every 10 ms
    PEER_NO_CONFIGURE,    // globals, round trips and shm formats; no configure
};

class WaylandPeer {
public:
    explicit WaylandPeer(WaylandPeerKind kind);
    ~WaylandPeer();
    WaylandPeer(const WaylandPeer &) = delete;
    WaylandPeer &operator=(const WaylandPeer &) = delete;

    bool listening() const { return listener_ >= 0; }
    // The environment of a client of this peer.
    std::vector<std::string> client_env() const;
    const std::string &socket_name() const { return name_; }

private:
    void serve();

    WaylandPeerKind kind_;
    std::string dir_, name_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
