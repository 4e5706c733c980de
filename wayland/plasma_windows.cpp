// KWin's window list. Each window's events come without a closing "done",
// so a change is taken as it comes and the rule runs once after the event
// pass. The outputs a window is on follow from its geometry and the
// outputs' places, and are worked out again when either changes.
#include "wayland/plasma_windows.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "plasma-window-management-client-protocol.h"
#include "wayland/client.h"
#include "wayland/toplevels.h"

// ---- on plain values ---------------------------------------------------------

std::vector<uint32_t> plasma_window_outputs(long long x, long long y, long long width,
                                            long long height,
                                            const std::vector<OutputPlace> &outputs)
{
    // Starts empty, so a window that has sent no geometry yet, with width and height still 0, is
    // on no output and returns here.
    std::vector<uint32_t> on;
    if (width <= 0 || height <= 0)
        return on;
    for (const OutputPlace &o : outputs) {
        if (o.width <= 0 || o.height <= 0)
            continue;
        // Edges are half-open: touching is not overlapping. With outputs 1920 wide at x 0 and
        // 1920, a window at x 1900 of width 100 is on both (1900 < 1920, and 1920 < 2000), while
        // one at x 1920 is on the second only, since 1920 < 1920 fails. The cast makes the sums in
        // long long, where a place near the int limit cannot overflow.
        if (x < o.x + (long long)o.width && o.x < x + width && y < o.y + (long long)o.height &&
            o.y < y + height)
            on.push_back(o.name);
    }
    return on;
}

// Writes these four flags and nothing else in the entry, so what the rule remembers there from one
// pass to the next stays.
void plasma_state_read(uint32_t flags, ToplevelSeen *seen)
{
    seen->activated = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
    seen->minimized = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED) != 0;
    seen->maximized = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED) != 0;
    seen->fullscreen = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN) != 0;
}

// ---- the list ----------------------------------------------------------------

struct PlasmaWindow {
    org_kde_plasma_window *window;
    uint32_t id;           // KWin's id for it, 0 when given by its uuid
    uint32_t state;
    int x, y;
    uint32_t width, height;
    int ours;              // a surface of this process
};

// The lists list and seen run in parallel: index i in both is the same window. window_add and
// window_forget change them together, and plasma_windows_settle relies on it.
struct WaylandPlasmaWindows {
    org_kde_plasma_window_management *manager;
    // The registry's name for the manager, by which its withdrawal is recognised.
    uint32_t global_name;
    std::vector<PlasmaWindow *> list;
    std::vector<ToplevelSeen> seen;   // in list order, with the rule's memory
    std::vector<OutputPlace> places;  // the outputs as last worked out from
    int desktop_shown;
    // Set by the event handlers, cleared by plasma_windows_settle: many events in one pass cost
    // one run of the rule.
    int changed;
};

// Sizes are brought from mode pixels to the compositor's space, where window geometry is given: a
// 3840x2160 mode at scale 2 becomes 1920x1080. A scale below 1 counts as 1, which also keeps the
// division from zero.
static std::vector<OutputPlace> output_places(const WaylandClient *client)
{
    std::vector<OutputPlace> places;
    for (const WaylandOutput *o : client->outputs) {
        int scale = std::max(o->scale, 1);
        places.push_back({o->global_name, o->x, o->y, o->mode_width / scale,
                          o->mode_height / scale});
    }
    return places;
}

// Compares in order, so the same outputs listed in another order count as a change; that costs one
// more settling and no more.
static bool places_equal(const std::vector<OutputPlace> &a, const std::vector<OutputPlace> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].name != b[i].name || a[i].x != b[i].x || a[i].y != b[i].y ||
            a[i].width != b[i].width || a[i].height != b[i].height)
            return false;
    return true;
}

static PlasmaWindow *window_of(void *data)
{
    return static_cast<PlasmaWindow *>(data);
}

// A window's handlers are given its own record, not the list, so the mark goes through the global
// client.
static void note_change(void)
{
    if (wayland_client.plasma_windows)
        wayland_client.plasma_windows->changed = 1;
}

// Nothing here depends on titles, but the slot must be filled: libwayland aborts the process when
// an event arrives for a null handler. The other empty handlers stand for the same reason.
static void window_title(void *, org_kde_plasma_window *, const char *)
{
}

static void window_app_id(void *, org_kde_plasma_window *, const char *)
{
}

// The flags come as a whole set and replace the old ones; they are decoded only when the list is
// settled.
static void window_state(void *data, org_kde_plasma_window *, uint32_t flags)
{
    window_of(data)->state = flags;
    note_change();
}

static void window_desktop(void *, org_kde_plasma_window *, int32_t)
{
}

static void window_icon_name(void *, org_kde_plasma_window *, const char *)
{
}

// Frees the proxy and its record, and takes the entry out of both lists. Later windows move down
// by one index, so a caller walking the list must stop or go from the back.
static void window_forget(WaylandPlasmaWindows *all, size_t index)
{
    PlasmaWindow *w = all->list[index];
    // The destroy request exists only from that version of the interface; sending it on an older
    // object would be a protocol error, so there only the client's side is freed.
    if (org_kde_plasma_window_get_version(w->window) >= ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION)
        org_kde_plasma_window_destroy(w->window);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(w->window));
    delete w;
    all->list.erase(all->list.begin() + long(index));
    all->seen.erase(all->seen.begin() + long(index));
    all->changed = 1;
}

// The window is gone; its record goes with the event pass still holding
// it, which touches it no more after this.
static void window_unmapped(void *data, org_kde_plasma_window *)
{
    WaylandPlasmaWindows *all = wayland_client.plasma_windows;
    if (!all)
        return;
    // The record is looked up by address before it is freed, and the walk ends at once because the
    // erase has shifted the list under it.
    for (size_t i = 0; i < all->list.size(); i++)
        if (all->list[i] == data) {
            window_forget(all, i);
            return;
        }
}

static void window_initial_state(void *, org_kde_plasma_window *)
{
}

static void window_parent(void *, org_kde_plasma_window *, org_kde_plasma_window *)
{
}

static void window_geometry(void *data, org_kde_plasma_window *, int32_t x, int32_t y,
                            uint32_t width, uint32_t height)
{
    PlasmaWindow *w = window_of(data);
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    note_change();
}

static void window_icon(void *, org_kde_plasma_window *)
{
}

static void window_pid(void *data, org_kde_plasma_window *, uint32_t pid)
{
    // Our own surfaces hide nothing of ours.
    window_of(data)->ours = pid == uint32_t(getpid());
    note_change();
}

static void window_desktop_entered(void *, org_kde_plasma_window *, const char *)
{
}

static void window_desktop_left(void *, org_kde_plasma_window *, const char *)
{
}

static void window_menu(void *, org_kde_plasma_window *, const char *, const char *)
{
}

static void window_activity_entered(void *, org_kde_plasma_window *, const char *)
{
}

static void window_activity_left(void *, org_kde_plasma_window *, const char *)
{
}

static void window_resource_name(void *, org_kde_plasma_window *, const char *)
{
}

static const org_kde_plasma_window_listener window_listener = {
    .title_changed = window_title,
    .app_id_changed = window_app_id,
    .state_changed = window_state,
    .virtual_desktop_changed = window_desktop,
    .themed_icon_name_changed = window_icon_name,
    .unmapped = window_unmapped,
    .initial_state = window_initial_state,
    .parent_window = window_parent,
    .geometry = window_geometry,
    .icon_changed = window_icon,
    .pid_changed = window_pid,
    .virtual_desktop_entered = window_desktop_entered,
    .virtual_desktop_left = window_desktop_left,
    .application_menu = window_menu,
    .activity_entered = window_activity_entered,
    .activity_left = window_activity_left,
    .resource_name_changed = window_resource_name,
};

// Takes ownership of the proxy; window_forget frees both. The record starts zeroed, so until its
// events come the window has no state and no size.
static void window_add(WaylandPlasmaWindows *all, org_kde_plasma_window *window, uint32_t id)
{
    PlasmaWindow *w = new PlasmaWindow();
    w->window = window;
    w->id = id;
    org_kde_plasma_window_add_listener(window, &window_listener, w);
    all->list.push_back(w);
    all->seen.push_back({});
    all->changed = 1;
}

// An id of 0 matches nothing, so windows that come without one are each added rather than taken
// for duplicates.
static bool window_known(const WaylandPlasmaWindows *all, uint32_t id)
{
    for (const PlasmaWindow *w : all->list)
        if (id && w->id == id)
            return true;
    return false;
}

static void manager_show_desktop(void *data, org_kde_plasma_window_management *, uint32_t state)
{
    WaylandPlasmaWindows *all = static_cast<WaylandPlasmaWindows *>(data);
    all->desktop_shown = state == ORG_KDE_PLASMA_WINDOW_MANAGEMENT_SHOW_DESKTOP_ENABLED;
    all->changed = 1;
}

static void manager_window(void *data, org_kde_plasma_window_management *manager, uint32_t id)
{
    WaylandPlasmaWindows *all = static_cast<WaylandPlasmaWindows *>(data);
    // From version 13 the same window comes by its uuid.
    if (org_kde_plasma_window_management_get_version(manager) >=
            ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION ||
        window_known(all, id))
        return;
    window_add(all, org_kde_plasma_window_management_get_window(manager, id), id);
}

static void manager_stacking(void *, org_kde_plasma_window_management *, wl_array *)
{
}

static void manager_stacking_uuid(void *, org_kde_plasma_window_management *, const char *)
{
}

// The id serves only to spot a window already listed; the object itself is asked for by uuid.
static void manager_window_uuid(void *data, org_kde_plasma_window_management *manager,
                                uint32_t id, const char *uuid)
{
    WaylandPlasmaWindows *all = static_cast<WaylandPlasmaWindows *>(data);
    if (!uuid || window_known(all, id))
        return;
    window_add(all, org_kde_plasma_window_management_get_window_by_uuid(manager, uuid), id);
}

static const org_kde_plasma_window_management_listener manager_listener = {
    .show_desktop_changed = manager_show_desktop,
    .window = manager_window,
    .stacking_order_changed = manager_stacking,
    .stacking_order_uuid_changed = manager_stacking_uuid,
    .window_with_uuid = manager_window_uuid,
};

bool plasma_windows_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                           const char *interface, uint32_t version)
{
    if (strcmp(interface, org_kde_plasma_window_management_interface.name) != 0)
        return false;
    // As for the foreign-toplevel list: only what windows can hide needs it.
    if (client->plasma_windows || (client->layer != ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND &&
                                   client->layer != ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM))
        return true;
    WaylandPlasmaWindows *all = new WaylandPlasmaWindows();
    const wl_interface *list = &org_kde_plasma_window_management_interface;
    // Binds the lower of the two versions: a compositor offering 9 to code generated for 16 gets
    // 9. A higher one could send events the listener has no slot for.
    all->manager = static_cast<org_kde_plasma_window_management *>(
        wl_registry_bind(registry, name, list, std::min(version, uint32_t(list->version))));
    all->global_name = name;
    // The listener is in place before events are next dispatched, so the first windows announced
    // are not lost.
    org_kde_plasma_window_management_add_listener(all->manager, &manager_listener, all);
    client->plasma_windows = all;
    return true;
}

bool plasma_windows_global_remove(WaylandClient *client, uint32_t name)
{
    WaylandPlasmaWindows *all = client->plasma_windows;
    if (!all || all->global_name != name)
        return false;
    plasma_windows_release(client);
    return true;
}

// Handlers mark window changes, but nothing marks a moved or resized output, so the places are
// rebuilt on each call and compared with the last ones.
void plasma_windows_settle(WaylandClient *client)
{
    WaylandPlasmaWindows *all = client->plasma_windows;
    if (!all)
        return;
    std::vector<OutputPlace> places = output_places(client);
    if (!all->changed && places_equal(places, all->places))
        return;
    all->places = places;
    all->changed = 0;
    for (size_t i = 0; i < all->list.size(); i++) {
        const PlasmaWindow *w = all->list[i];
        // A reference, not a copy: the entry is updated in place and keeps its memory for the
        // rule.
        ToplevelSeen &seen = all->seen[i];
        plasma_state_read(w->state, &seen);
        // A window of this process gets an empty list, so it counts on no output whatever its
        // state.
        seen.outputs = w->ours ? std::vector<uint32_t>()
                               : plasma_window_outputs(w->x, w->y, w->width, w->height, places);
    }
    toplevels_settle(&all->seen);
}

// Answers from the last settling, except for the shown desktop, which takes effect as soon as its
// event is handled.
bool plasma_windows_cover(WaylandClient *client, const WaylandOutput *output)
{
    const WaylandPlasmaWindows *all = client->plasma_windows;
    if (!all || all->desktop_shown)
        return false;
    return toplevels_cover(all->seen, output->global_name);
}

// Windows go before the manager, and from the back so that no entry has to shift. The pointer is
// cleared last, which makes a second call do nothing.
void plasma_windows_release(WaylandClient *client)
{
    WaylandPlasmaWindows *all = client->plasma_windows;
    if (!all)
        return;
    while (!all->list.empty())
        window_forget(all, all->list.size() - 1);
    org_kde_plasma_window_management_destroy(all->manager);
    delete all;
    client->plasma_windows = nullptr;
}
