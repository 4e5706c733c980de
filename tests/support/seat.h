// Virtual input for the Wayland tests: a client of the compositor that holds
// its seat and a keyboard or pointer of the tests' own, made through sway's
// virtual-keyboard and virtual-pointer protocols.
#pragma once

#include <cstdint>

#include "support/compositor.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_proxy;
struct wl_interface;
struct zwlr_virtual_pointer_v1;

// A client of the compositor holding the seat and one device manager of a
// virtual-input protocol.
struct SeatClient {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    wl_proxy *manager = nullptr;
    const wl_interface *manager_interface = nullptr;
};

// True with both the seat and the manager bound.
bool seat_client_open(const Compositor &c, const wl_interface *manager_interface,
                      SeatClient *client);
void seat_client_close(SeatClient *client);

// A keyboard of the seat that the test makes, typing one key (an evdev code).
bool type_key(const Compositor &c, uint32_t evdev_key);
// A pointer of the seat that the test makes: moved to the middle of the
// output, then turned like a wheel, one vertical step at a time.
bool scroll_wheel(const Compositor &c, int steps);

// A pointer of the test's own that lives as long as the record: made before
// a client starts, it is the seat's pointer that client gets.
class VirtualPointer {
public:
    ~VirtualPointer();
    bool open(const Compositor &c);
    // Moves to x, y of an output of width by height (the layout's first).
    void move_to(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    // Moves by dx, dy pixels.
    void move_by(int dx, int dy);
    // Presses and releases an evdev button (BTN_LEFT is 0x110).
    void click(uint32_t button);
    // One vertical wheel step, sent without waiting for the compositor.
    void wheel();
    // Returns once the compositor has taken everything sent.
    void sync();

private:
    void frame();
    SeatClient client_;
    zwlr_virtual_pointer_v1 *pointer_ = nullptr;
    uint32_t time_ = 1;
};
