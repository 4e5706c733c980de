// The connection: the registry's globals, outputs as they come and go, and
// the seat's keyboard and pointer, whose events reach the mode as the key
// and button events it knows (common/keys.h).
#include "wayland/client.h"

#include <X11/keysym.h>
#include <errno.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/quote.h"
#include "common/report.h"
#include "common/signals.h"
#include "wayland/cursor.h"
#include "wayland/decoration.h"
#include "wayland/output_power.h"
#include "wayland/plasma_windows.h"
#include "wayland/toplevels.h"

// Connects to the compositor, keeps what it offers in one WaylandClient, and turns seat input into
// X events for the focused surface's mode. wayland_connect starts the registry listener, which
// binds globals and attaches their listeners; later work happens in those callbacks while the
// display's queue is dispatched. Enter and leave events set the focus, keymap and modifier events
// keep the xkb state, and each key or button event reads both. A handler never tears anything down
// on a quit request: it sets client->quit for the run loop to find. wayland_disconnect releases
// dependants before the globals they came from.
WaylandClient wayland_client;

// The errors the client library gives for the end of the connection; the
// others it sets for what it could not decode (some with a stale errno).
static int connection_ended(int error)
{
    static const int ends[] = {0,         EPIPE,        ECONNRESET, ECONNABORTED,
                               ENOTCONN,  ESHUTDOWN,    ETIMEDOUT,  EIO};
    for (int end : ends)
        if (error == end)
            return 1;
    return 0;
}

[[noreturn]] static void garbled(WaylandClient *client)
{
    report("garbled message from Wayland display %s\n", client->display_name.c_str());
    // NOTE: no orderly end, as for a lost connection: the GL's exit
    // handlers would wait on a connection that can no longer be read.
    _exit(1);
}

[[noreturn]] void wayland_connection_lost(WaylandClient *client)
{
    int error = wl_display_get_error(client->display);
    if (error == EPROTO) {
        const wl_interface *interface = nullptr;
        uint32_t id = 0;
        uint32_t code = wl_display_get_protocol_error(client->display, &interface, &id);
        report("Wayland protocol error %u on %s@%u\n", code,
               interface ? interface->name : "(unknown)", id);
    } else if (!connection_ended(error)) {
        garbled(client);
    } else {
        if (wayland_host_let_go(client))
            _exit(0);
        report("lost the connection to Wayland display %s\n", client->display_name.c_str());
    }
    // NOTE: no orderly end: the GL's exit handlers would talk to a
    // connection that is gone, and may wait on it.
    _exit(1);
}

// The start-up is over once a surface has been configured, or when there is
// none to wait for (a layer for an output yet to come).
static int startup_answered(const WaylandClient *client)
{
    if (!client->started)
        return 0;
    for (const WaylandSurface *s : client->surfaces)
        if (s->configured)
            return 1;
    return client->surfaces.empty();
}

// The time left of the start-up's deadline, clamping a wait of
// timeout_usecs (forever when negative); past it, the end.
static long long startup_deadline_wait(WaylandClient *client, long long timeout_usecs)
{
    if (!client->startup_deadline)
        return timeout_usecs;
    if (startup_answered(client)) {
        client->startup_deadline = 0;
        return timeout_usecs;
    }
    long long left = client->startup_deadline - frame_now_usecs();
    if (left <= 0) {
        report("no answer from Wayland display %s within %d seconds\n",
               client->display_name.c_str(), int(WAYLAND_STARTUP_SECONDS));
        // NOTE: as for a lost connection: the GL's exit handlers would wait
        // on the silent compositor.
        _exit(1);
    }
    return timeout_usecs < 0 || timeout_usecs > left ? left : timeout_usecs;
}

// A peer that no longer takes what we send may have sent more before it
// went: a host done with us sends every surface's closed and closes the
// connection at once, often while a frame is being drawn. What it sent is
// served before the end is told, so that the end is seen for what it is.
[[noreturn]] static void connection_drain(WaylandClient *client)
{
    wl_display *display = client->display;
    for (;;) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                wayland_connection_lost(client);
        pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) {
            wl_display_cancel_read(display);
            break;
        }
        // At the connection's end this fails, and the end is told.
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            wayland_connection_lost(client);
    }
    wayland_connection_lost(client);
}

static void probe_answered(void *data, wl_callback *callback, uint32_t)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    wl_callback_destroy(callback);
    client->probe = nullptr;
    client->probe_next = frame_now_usecs() + 1000000;
}

static const wl_callback_listener probe_listener = {probe_answered};

// Past the start-up, after bytes that served nothing of ours: a round trip,
// one a second at most, whose answer must come by its deadline once bytes
// come; the time left until then, clamping a wait of timeout_usecs.
static long long probe_wait(WaylandClient *client, long long timeout_usecs)
{
    if (client->startup_deadline)
        return timeout_usecs;
    long long now = frame_now_usecs();
    if (!client->probe && client->unserved && now >= client->probe_next) {
        client->probe = wl_display_sync(client->display);
        wl_callback_add_listener(client->probe, &probe_listener, client);
        client->probe_due = now + WAYLAND_ANSWER_SECONDS * 1000000LL;
        client->probe_reads = 0;
        client->unserved = 0;
    }
    if (!client->probe)
        return timeout_usecs;
    long long left = client->probe_due - now;
    if (left <= 0) {
        if (client->probe_reads)
            garbled(client);
        // A compositor that says nothing is waited for as before.
        return timeout_usecs;
    }
    return timeout_usecs < 0 || timeout_usecs > left ? left : timeout_usecs;
}

void wayland_events_wait(WaylandClient *client, long long timeout_usecs)
{
    wayland_check_connection(client);
    timeout_usecs = startup_deadline_wait(client, timeout_usecs);
    timeout_usecs = probe_wait(client, timeout_usecs);
    wl_display *display = client->display;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            wayland_connection_lost(client);
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        connection_drain(client);
    }
    // poll skips an entry of -1: the signals' before install, the other one
    // (the system bus) where there is none.
    pollfd fds[3] = {{wl_display_get_fd(display), POLLIN, 0},
                     {signals_fd(), POLLIN, 0},
                     {client->wait_fd, client->wait_events, 0}};
    pollfd &fd = fds[0];
    timespec timeout = {time_t(timeout_usecs / 1000000), long(timeout_usecs % 1000000) * 1000};
    int ready = ppoll(fds, 3, timeout_usecs < 0 ? nullptr : &timeout, nullptr);
    int read = ready > 0 && (fd.revents & POLLIN);
    if (read) {
        if (wl_display_read_events(display) < 0)
            wayland_connection_lost(client);
    } else {
        wl_display_cancel_read(display);
        if (ready > 0 && (fd.revents & (POLLHUP | POLLERR)))
            wayland_connection_lost(client);
    }
    int served = wl_display_dispatch_pending(display);
    if (served < 0)
        wayland_connection_lost(client);
    if (read && served == 0)
        client->unserved = 1;
    if (read && client->probe)
        client->probe_reads++;
    decoration_dispatch(client);
    wayland_check_connection(client);
    startup_deadline_wait(client, 0);
    probe_wait(client, 0);
}

void wayland_check_connection(WaylandClient *client)
{
    // Returns normally while the connection is sound, so run.cpp can hook this to a failed
    // drawable and leave other causes to the caller.
    if (wl_display_get_error(client->display))
        wayland_connection_lost(client);
}

// ---- outputs ---------------------------------------------------------------

static void output_geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t,
                            int32_t, const char *, const char *, int32_t)
{
    WaylandOutput *output = static_cast<WaylandOutput *>(data);
    output->x = x;
    output->y = y;
}

static void output_mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height,
                        int32_t)
{
    WaylandOutput *output = static_cast<WaylandOutput *>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output->mode_width = std::max(width, 0);
        output->mode_height = std::max(height, 0);
    }
}

static void output_done(void *data, wl_output *)
{
    WaylandOutput *output = static_cast<WaylandOutput *>(data);
    // Scale and name events only store their values; this event closes the batch, so surfaces are
    // never adjusted to a half-described output.
    output->done = 1;
    // The listener's data is the output, so the client comes from the global.
    WaylandClient *client = &wayland_client;
    // An output matters to a surface in two ways: as the fixed output of a layer surface, or as
    // one of those a toplevel has entered.
    for (WaylandSurface *s : client->surfaces)
        if (s->output == output ||
            std::find(s->entered.begin(), s->entered.end(), output) != s->entered.end())
            wayland_surface_rescale(client, s);
    // Comes after the name is known, since the output filter may select by it.
    wayland_outputs_cover(client);
}

// A factor of 0 is stored as 1 and 12 as 8; surfaces see the new value at the next done event.
static void output_scale(void *data, wl_output *, int32_t factor)
{
    // Scales beyond a few would only make buffers no GL can draw.
    static_cast<WaylandOutput *>(data)->scale = std::clamp(factor, 1, 8);
}

static void output_name(void *data, wl_output *, const char *name)
{
    static_cast<WaylandOutput *>(data)->name = name ? name : "";
}

static void output_description(void *, wl_output *, const char *)
{
}

static const wl_output_listener output_listener = {
    output_geometry, output_mode, output_done, output_scale, output_name, output_description,
};

static void output_remove(WaylandClient *client, WaylandOutput *output)
{
    toplevels_output_gone(client, output);
    output_power_output_gone(output);
    if (output->surface)
        wayland_surface_destroy(client, output->surface);
    for (WaylandSurface *s : client->surfaces) {
        auto at = std::find(s->entered.begin(), s->entered.end(), output);
        if (at != s->entered.end()) {
            s->entered.erase(at);
            wayland_surface_rescale(client, s);
        }
    }
    client->outputs.erase(std::find(client->outputs.begin(), client->outputs.end(), output));
    if (wl_output_get_version(output->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output->output);
    else
        wl_output_destroy(output->output);
    delete output;
}

// ---- keyboard --------------------------------------------------------------

static void keyboard_keymap(void *data, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
{
    // The descriptor belongs to this handler, so every path closes it, including the one that
    // rejects the format.
    WaylandClient *client = static_cast<WaylandClient *>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor.
    close(fd);
    if (text == MAP_FAILED)
        return;
    // The size normally counts a terminating NUL, which must not reach the parser; strnlen stops
    // there, or at size if there is none.
    xkb_keymap *keymap = xkb_keymap_new_from_buffer(
        client->xkb, static_cast<const char *>(text), strnlen(static_cast<const char *>(text), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap) {
        report("can't read the compositor's keymap; keys are ignored\n");
        return;
    }
    // The old pair is let go only once the new keymap has compiled.
    if (client->key_state)
        xkb_state_unref(client->key_state);
    if (client->keymap)
        xkb_keymap_unref(client->keymap);
    client->keymap = keymap;
    // The new state starts with no modifiers active; the next modifiers event fills it.
    client->key_state = xkb_state_new(keymap);
}

static void keyboard_enter(void *data, wl_keyboard *, uint32_t, wl_surface *surface, wl_array *)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    // The key handler tests the focus for null before using it.
    client->keyboard_focus = wayland_surface_of(client, surface);
}

static void keyboard_leave(void *data, wl_keyboard *, uint32_t, wl_surface *)
{
    static_cast<WaylandClient *>(data)->keyboard_focus = nullptr;
}

// The X modifier mask of the keyboard's state.
static unsigned int modifier_mask(WaylandClient *client)
{
    struct Modifier {
        const char *name;
        unsigned int mask;
    };
    // Ties xkb's modifier names to the X bits they conventionally have, such as Num Lock on Mod2
    // and the logo key on Mod4.
    static const Modifier modifiers[] = {
        {XKB_MOD_NAME_SHIFT, ShiftMask}, {XKB_MOD_NAME_CAPS, LockMask},
        {XKB_MOD_NAME_CTRL, ControlMask}, {XKB_MOD_NAME_ALT, Mod1Mask},
        {XKB_MOD_NAME_NUM, Mod2Mask},     {XKB_MOD_NAME_LOGO, Mod4Mask},
    };
    unsigned int mask = 0;
    if (!client->key_state)
        return 0;
    // The test is for more than zero because a name the keymap lacks gives a negative result.
    // Effective state includes locks, so Caps Lock counts without being held. Shift and Control
    // together give 1 | 4 = 5.
    for (const Modifier &m : modifiers)
        if (xkb_state_mod_name_is_active(client->key_state, m.name, XKB_STATE_MODS_EFFECTIVE) > 0)
            mask |= m.mask;
    return mask;
}

// The one builder of the events the mode gets: a key (detail: its keysym,
// there being no server to give a keycode) or a button (detail: its number)
// on the surface, with the modifiers in effect. Key and button events share
// every field up to the detail, as in Xlib.
static void event_send(WaylandClient *client, WaylandSurface *s, int type, unsigned int detail,
                       uint32_t time)
{
    if (!s || !s->view.state)
        return;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xkey.type = type;
    event.xkey.display = nullptr;
    event.xkey.window = s->view.window;
    event.xkey.time = time;
    event.xkey.state = modifier_mask(client);
    event.xkey.same_screen = True;
    if (type == ButtonPress || type == ButtonRelease)
        event.xbutton.button = detail;
    else
        event.xkey.keycode = detail;
    if (wayland_event_dispatch(client, s, &event))
        client->quit = 1;
}

static void keyboard_key(void *data, wl_keyboard *, uint32_t, uint32_t time, uint32_t key,
                         uint32_t key_state)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    if (key_state != WL_KEYBOARD_KEY_STATE_PRESSED)
        return;
    if (dismiss_press(&client->dismiss)) {
        client->quit = 1;
        return;
    }
    if (!client->key_state)
        return;
    WaylandSurface *s = client->keyboard_focus;
    // Evdev codes are the keymap's codes less 8.
    xkb_keysym_t keysym = xkb_state_key_get_one_sym(client->key_state, key + 8);
    if (keysym == XKB_KEY_NoSymbol)
        return;
    event_send(client, s, KeyPress, keysym, time);
}

static void keyboard_modifiers(void *data, wl_keyboard *, uint32_t, uint32_t depressed,
                               uint32_t latched, uint32_t locked, uint32_t group)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    // The compositor is the authority on modifiers; they are not derived from key events. The
    // group goes in as the locked layout, with the depressed and latched layouts left at 0.
    if (client->key_state)
        xkb_state_update_mask(client->key_state, depressed, latched, locked, 0, 0, group);
}

// No repeats are generated from this, so a held key reaches the mode once.
static void keyboard_repeat_info(void *, wl_keyboard *, int32_t, int32_t)
{
}

static const wl_keyboard_listener keyboard_listener = {
    keyboard_keymap, keyboard_enter, keyboard_leave,
    keyboard_key,    keyboard_modifiers, keyboard_repeat_info,
};

// ---- pointer ---------------------------------------------------------------

// Where the pointer enters is where -dismiss counts its motion from: a
// surface that appears under a pointer at rest is entered without a move.
static void pointer_enter(void *data, wl_pointer *, uint32_t serial, wl_surface *surface,
                          wl_fixed_t x, wl_fixed_t y)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    client->pointer_focus = wayland_surface_of(client, surface);
    cursor_enter(client, client->pointer_focus, serial);
    dismiss_anchor(&client->dismiss, wl_fixed_to_int(x), wl_fixed_to_int(y));
}

static void pointer_leave(void *data, wl_pointer *, uint32_t, wl_surface *)
{
    static_cast<WaylandClient *>(data)->pointer_focus = nullptr;
}

static void pointer_motion(void *data, wl_pointer *, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    if (dismiss_motion(&client->dismiss, wl_fixed_to_int(x), wl_fixed_to_int(y)))
        client->quit = 1;
}

static void pointer_button(void *data, wl_pointer *, uint32_t, uint32_t time, uint32_t button,
                           uint32_t state)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    if (state == WL_POINTER_BUTTON_STATE_PRESSED && dismiss_press(&client->dismiss)) {
        client->quit = 1;
        return;
    }
    unsigned int x_button = button == BTN_LEFT     ? Button1
                            : button == BTN_MIDDLE ? Button2
                            : button == BTN_RIGHT  ? Button3
                                                   : 0;
    if (!x_button)
        return;
    event_send(client, client->pointer_focus,
               state == WL_POINTER_BUTTON_STATE_PRESSED ? ButtonPress : ButtonRelease, x_button,
               time);
}

// One wheel step per axis event, in the wheel's X buttons: 4 and 5 up and
// down, 6 and 7 left and right.
static void pointer_axis(void *data, wl_pointer *, uint32_t time, uint32_t axis, wl_fixed_t value)
{
    if (value == 0)
        return;
    WaylandClient *client = static_cast<WaylandClient *>(data);
    if (dismiss_press(&client->dismiss)) {
        client->quit = 1;
        return;
    }
    unsigned int button = axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? (value < 0 ? 4 : 5)
                                                                   : (value < 0 ? 6 : 7);
    event_send(client, client->pointer_focus, ButtonPress, button, time);
}

static void pointer_frame(void *, wl_pointer *)
{
}

static void pointer_axis_source(void *, wl_pointer *, uint32_t)
{
}

static void pointer_axis_stop(void *, wl_pointer *, uint32_t, uint32_t)
{
}

// Wheel steps are already sent from the axis event, so acting here would count them twice.
static void pointer_axis_discrete(void *, wl_pointer *, uint32_t, int32_t)
{
}

static const wl_pointer_listener pointer_listener = {
    pointer_enter, pointer_leave,       pointer_motion,    pointer_button,       pointer_axis,
    pointer_frame, pointer_axis_source, pointer_axis_stop, pointer_axis_discrete,
    nullptr,   // axis_value120: not in the version bound
};

// ---- seat ------------------------------------------------------------------

static void seat_capabilities(void *data, wl_seat *seat, uint32_t capabilities)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    // Capabilities can be announced repeatedly as devices come and go. Each device is made only
    // when absent and destroyed only when present, so a repeated announcement changes nothing.
    int has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has_keyboard && !client->keyboard) {
        client->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(client->keyboard, &keyboard_listener, client);
    } else if (!has_keyboard && client->keyboard) {
        wl_keyboard_destroy(client->keyboard);
        client->keyboard = nullptr;
        // No leave event can arrive through a destroyed keyboard, so the focus is cleared by hand.
        client->keyboard_focus = nullptr;
    }
    int has_pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (has_pointer && !client->pointer) {
        client->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(client->pointer, &pointer_listener, client);
    } else if (!has_pointer && client->pointer) {
        wl_pointer_destroy(client->pointer);
        client->pointer = nullptr;
        client->pointer_focus = nullptr;
    }
}

static void seat_name(void *, wl_seat *, const char *)
{
}

static const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

// Each pointer is tested and then nulled, so a second call does nothing. The seat itself is left
// to the caller.
void wayland_input_release(WaylandClient *client)
{
    if (client->keyboard)
        wl_keyboard_destroy(client->keyboard);
    if (client->pointer)
        wl_pointer_destroy(client->pointer);
    client->keyboard = nullptr;
    client->pointer = nullptr;
    if (client->key_state)
        xkb_state_unref(client->key_state);
    if (client->keymap)
        xkb_keymap_unref(client->keymap);
    if (client->xkb)
        xkb_context_unref(client->xkb);
    client->key_state = nullptr;
    client->keymap = nullptr;
    client->xkb = nullptr;
}

void wayland_disconnect(WaylandClient *client)
{
    if (client->probe)
        wl_callback_destroy(client->probe);
    client->probe = nullptr;
    toplevels_release(client);
    output_power_release(client);
    plasma_windows_release(client);
    while (!client->surfaces.empty())
        wayland_surface_destroy(client, client->surfaces.back());
    decoration_release(client);
    cursor_release(client);
    while (!client->outputs.empty())
        output_remove(client, client->outputs.back());
    wayland_input_release(client);
    if (client->seat)
        wl_seat_destroy(client->seat);
    if (client->layer_shell)
        zwlr_layer_shell_v1_destroy(client->layer_shell);
    if (client->fractional_manager)
        wp_fractional_scale_manager_v1_destroy(client->fractional_manager);
    if (client->viewporter)
        wp_viewporter_destroy(client->viewporter);
    if (client->shm)
        wl_shm_destroy(client->shm);
    if (client->wm_base)
        xdg_wm_base_destroy(client->wm_base);
    if (client->compositor)
        wl_compositor_destroy(client->compositor);
    wl_registry_destroy(client->registry);
    wl_display_roundtrip(client->display);
    wl_display_disconnect(client->display);
    client->display = nullptr;
}

// ---- registry --------------------------------------------------------------

static void wm_base_ping(void *, xdg_wm_base *wm_base, uint32_t serial)
{
    // A compositor may treat a client that leaves pings unanswered as hung.
    xdg_wm_base_pong(wm_base, serial);
}

static const xdg_wm_base_listener wm_base_listener = {wm_base_ping};

static void registry_global(void *data, wl_registry *registry, uint32_t name,
                            const char *interface, uint32_t version)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    if (strcmp(interface, wl_compositor_interface.name) == 0 && !client->compositor) {
        client->compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0 && !client->wm_base) {
        client->wm_base = static_cast<xdg_wm_base *>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(client->wm_base, &wm_base_listener, client);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !client->layer_shell) {
        client->layer_shell = static_cast<zwlr_layer_shell_v1 *>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
    } else if (strcmp(interface, wp_viewporter_interface.name) == 0 && !client->viewporter) {
        client->viewporter = static_cast<wp_viewporter *>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
               !client->fractional_manager) {
        client->fractional_manager = static_cast<wp_fractional_scale_manager_v1 *>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !client->seat) {
        client->seat = static_cast<wl_seat *>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
        wl_seat_add_listener(client->seat, &seat_listener, client);
    } else if (strcmp(interface, wl_shm_interface.name) == 0 && !client->shm) {
        client->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (toplevels_global(client, registry, name, interface, version) ||
               plasma_windows_global(client, registry, name, interface, version) ||
               decoration_global(client, registry, name, interface, version)) {
    } else if (output_power_global(client, registry, name, interface, version)) {
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        WaylandOutput *output = new WaylandOutput();
        output->global_name = name;
        output->scale = 1;
        output->output = static_cast<wl_output *>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
        wl_output_add_listener(output->output, &output_listener, output);
        client->outputs.push_back(output);
        output_power_output_added(client, output);
    }
}

static void registry_global_remove(void *data, wl_registry *, uint32_t name)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    for (WaylandOutput *output : client->outputs)
        if (output->global_name == name) {
            output_remove(client, output);
            return;
        }
    if (!decoration_global_remove(client, name))
        plasma_windows_global_remove(client, name);
}

static const wl_registry_listener registry_listener = {registry_global, registry_global_remove};

// The display's name as a message would give it, quoted once here.
static std::string display_name_shown(void)
{
    const char *socket = getenv("WAYLAND_SOCKET");
    if (socket && socket[0])
        return "(WAYLAND_SOCKET " + quote_text(socket) + ")";
    const char *name = getenv("WAYLAND_DISPLAY");
    return name && name[0] ? quote_text(name) : "wayland-0";
}

// NOTE: the client library writes lines of its own (a protocol error, a
// missing XDG_RUNTIME_DIR) without the program's name; every failure they
// tell of ends in a line of ours, so theirs are dropped.
static void library_log(const char *, va_list)
{
}

static void sync_done(void *data, wl_callback *callback, uint32_t)
{
    *static_cast<int *>(data) = 1;
    wl_callback_destroy(callback);
}

static const wl_callback_listener sync_listener = {sync_done};

// wl_display_roundtrip, within the start-up's deadline.
static void roundtrip(WaylandClient *client)
{
    int done = 0;
    wl_callback *callback = wl_display_sync(client->display);
    wl_callback_add_listener(callback, &sync_listener, &done);
    while (!done)
        wayland_events_wait(client, -1);
}

int wayland_connect(WaylandClient *client)
{
    wl_log_set_handler_client(library_log);
    client->wait_fd = -1;
    client->display_name = display_name_shown();
    client->display = wl_display_connect(nullptr);
    if (!client->display) {
        report("can't open Wayland display %s\n", client->display_name.c_str());
        return 0;
    }
    client->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    client->registry = wl_display_get_registry(client->display);
    wl_registry_add_listener(client->registry, &registry_listener, client);
    // The globals, then the first events of what was bound (outputs' names
    // and scales, the seat's capabilities); a compositor that does not
    // answer meets the start-up's deadline.
    client->startup_deadline = frame_now_usecs() + WAYLAND_STARTUP_SECONDS * 1000000LL;
    roundtrip(client);
    roundtrip(client);
    return 1;
}
