// Virtual input for the Wayland tests.
#include "support/seat.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

// One roundtrip fills the record through the registry listener. On false, whatever was made stays
// in *client, so callers hand it to seat_client_close, which takes a half-filled record.
bool seat_client_open(const Compositor &c, const wl_interface *manager_interface,
                      SeatClient *client)
{
    // wl_display_connect looks up a relative socket name under XDG_RUNTIME_DIR, so this has to
    // come first; the change lasts for the whole process.
    setenv("XDG_RUNTIME_DIR", c.runtime_dir.c_str(), 1);
    client->display = wl_display_connect(c.socket.c_str());
    if (!client->display)
        return false;
    client->manager_interface = manager_interface;
    // Static because libwayland keeps the pointer to the listener and does not copy it. The
    // lambdas capture nothing, so the record reaches them through data.
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            SeatClient *sc = static_cast<SeatClient *>(data);
            // The first seat announced is kept; later ones are ignored.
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
    // The server announces its globals before it answers the roundtrip's sync, so both binds have
    // been made by the time this returns.
    wl_display_roundtrip(client->display);
    return client->seat && client->manager;
}

// The manager's proxy only: the keyboard protocol's manager has no destroy
// request, and the disconnect right after ends the pointer's on the server.
void seat_client_close(SeatClient *client)
{
    if (client->manager)
        wl_proxy_destroy(client->manager);
    if (client->seat)
        wl_seat_destroy(client->seat);
    if (client->registry)
        wl_registry_destroy(client->registry);
    // The disconnect comes last because the proxies above belong to this connection. The record is
    // then reset, so a second close does nothing.
    if (client->display)
        wl_display_disconnect(client->display);
    *client = SeatClient();
}

// Makes a keyboard for one press and release, then takes it down again. True tells that the
// connection, the keymap and its file succeeded, not that a client received the key.
bool type_key(const Compositor &c, uint32_t evdev_key)
{
    SeatClient client;
    bool ok = seat_client_open(c, &zwp_virtual_keyboard_manager_v1_interface, &client);
    wl_display *display = client.display;
    if (ok) {
        // The record holds the manager as a plain proxy; the cast fits because it was bound with
        // this same interface just above.
        auto *manager = reinterpret_cast<zwp_virtual_keyboard_manager_v1 *>(client.manager);
        zwp_virtual_keyboard_v1 *keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, client.seat);
        xkb_context *xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
        xkb_keymap *keymap = xkb_keymap_new_from_names(xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        ok = text != nullptr;
        if (ok) {
            // The nul is counted, as it is part of the keymap text handed over.
            size_t size = strlen(text) + 1;
            int fd = memfd_create("keymap", 0);
            ok = fd >= 0 && write(fd, text, size) == ssize_t(size);
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           uint32_t(size));
            wl_display_roundtrip(display);
            // Time for the client to get its keyboard and the keymap.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // The times 1 and 2 only put the press before the release.
            zwp_virtual_keyboard_v1_key(keyboard, 1, evdev_key, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard, 2, evdev_key, WL_KEYBOARD_KEY_STATE_RELEASED);
            // Waits until the compositor has handled both key events before the keyboard is
            // destroyed below.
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
    // Also reached when the open failed, to release what it had already made.
    seat_client_close(&client);
    return ok;
}

// With steps at zero or below, the pointer is moved but no wheel step is sent.
bool scroll_wheel(const Compositor &c, int steps)
{
    VirtualPointer pointer;
    if (!pointer.open(c))
        return false;
    // Two positions one pixel apart, 640 and then 641 of 1280, so that at least one move changes
    // the position wherever the pointer was.
    for (int i = 0; i < 2; i++)
        pointer.move_to(640 + uint32_t(i), 360, 1280, 720);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < steps; i++)
        pointer.wheel();
    // wheel() only flushes, so this is the wait for all the steps sent above.
    pointer.sync();
    return true;
}

// The pointer goes while the connection is still up. After a failed open pointer_ is null and only
// the record is closed.
VirtualPointer::~VirtualPointer()
{
    if (pointer_) {
        zwlr_virtual_pointer_v1_destroy(pointer_);
        wl_display_roundtrip(client_.display);
    }
    seat_client_close(&client_);
}

// Has to return true before the other methods are called, as they use pointer_ and the display
// unchecked.
bool VirtualPointer::open(const Compositor &c)
{
    if (!seat_client_open(c, &zwlr_virtual_pointer_manager_v1_interface, &client_))
        return false;
    auto *manager = reinterpret_cast<zwlr_virtual_pointer_manager_v1 *>(client_.manager);
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, client_.seat);
    wl_display_roundtrip(client_.display);
    // Time for the clients to take the seat's new pointer.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
}

// Marks the events sent so far as one group and waits for the compositor, so moves and button
// changes are handled one by one.
void VirtualPointer::frame()
{
    zwlr_virtual_pointer_v1_frame(pointer_);
    sync();
}

void VirtualPointer::sync()
{
    wl_display_roundtrip(client_.display);
}

// The position is a fraction of the given extent: x 640 with width 1280 is the middle.
void VirtualPointer::move_to(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, time_++, x, y, width, height);
    frame();
}

// Distances travel as 24.8 fixed point, so a dx of 1 is sent as 256.
void VirtualPointer::move_by(int dx, int dy)
{
    zwlr_virtual_pointer_v1_motion(pointer_, time_++, wl_fixed_from_int(dx), wl_fixed_from_int(dy));
    frame();
}

// Press and release get a frame each, so a client sees two separate changes in order.
void VirtualPointer::click(uint32_t button)
{
    zwlr_virtual_pointer_v1_button(pointer_, time_++, button, WL_POINTER_BUTTON_STATE_PRESSED);
    frame();
    zwlr_virtual_pointer_v1_button(pointer_, time_++, button, WL_POINTER_BUTTON_STATE_RELEASED);
    frame();
}

void VirtualPointer::wheel()
{
    zwlr_virtual_pointer_v1_axis(pointer_, time_++, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                 wl_fixed_from_int(10));
    // Sent without waiting, so that many steps come between two frames.
    zwlr_virtual_pointer_v1_frame(pointer_);
    // Flushing puts the step on the socket without a roundtrip; callers that need it handled call
    // sync().
    wl_display_flush(client_.display);
}
