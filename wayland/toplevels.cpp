// Every client's windows through the foreign-toplevel list. Each window's
// events are kept aside until its done, then taken as one change; after an
// event pass the rule of toplevels_settle says which outputs are hidden,
// and the layer surfaces on them are not drawn.
#include "wayland/toplevels.h"

#include <algorithm>
#include <cstring>

#include "wayland/client.h"
#include "wayland/plasma_windows.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

// ---- the rule ----------------------------------------------------------------

static bool share_an_output(const ToplevelSeen &a, const ToplevelSeen &b)
{
    for (uint32_t output : a.outputs)
        if (std::find(b.outputs.begin(), b.outputs.end(), output) != b.outputs.end())
            return true;
    return false;
}

void toplevels_settle(std::vector<ToplevelSeen> *toplevels)
{
    bool any_activated = false;
    for (const ToplevelSeen &t : *toplevels)
        any_activated = any_activated || t.activated;
    for (ToplevelSeen &t : *toplevels) {
        if ((!t.fullscreen && !t.maximized) || t.minimized || t.outputs.empty()) {
            t.shown = 0;
        } else if (t.activated) {
            t.shown = 1;
        } else if (!any_activated) {
            t.shown = 0;
        } else {
            for (const ToplevelSeen &other : *toplevels)
                if (&other != &t && other.activated && share_an_output(t, other))
                    t.shown = 0;
        }
    }
}

bool toplevels_cover(const std::vector<ToplevelSeen> &toplevels, uint32_t output)
{
    for (const ToplevelSeen &t : toplevels)
        if (t.shown && std::find(t.outputs.begin(), t.outputs.end(), output) != t.outputs.end())
            return true;
    return false;
}

// ---- the list ----------------------------------------------------------------

struct Toplevel {
    zwlr_foreign_toplevel_handle_v1 *handle;
    ToplevelSeen pending;   // as its events since the last done say
};

struct WaylandToplevels {
    zwlr_foreign_toplevel_manager_v1 *manager;
    std::vector<Toplevel *> list;
    std::vector<ToplevelSeen> seen;   // at each window's last done, in list order
    int changed;
};

static WaylandToplevels *toplevels_of(WaylandClient *client)
{
    return client->toplevels;
}

static Toplevel *toplevel_find(WaylandToplevels *t, zwlr_foreign_toplevel_handle_v1 *handle,
                               size_t *index)
{
    for (size_t i = 0; i < t->list.size(); i++)
        if (t->list[i]->handle == handle) {
            *index = i;
            return t->list[i];
        }
    return nullptr;
}

// The global name of an output we have bound; 0 for one we have let go of
// (the library hands us a null for it) or never knew.
static uint32_t output_name_of(WaylandClient *client, wl_output *output)
{
    if (!output)
        return 0;
    for (WaylandOutput *o : client->outputs)
        if (o->output == output)
            return o->global_name;
    return 0;
}

static void handle_title(void *, zwlr_foreign_toplevel_handle_v1 *, const char *)
{
}

static void handle_app_id(void *, zwlr_foreign_toplevel_handle_v1 *, const char *)
{
}

static void handle_output_enter(void *data, zwlr_foreign_toplevel_handle_v1 *handle,
                                wl_output *output)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    size_t index;
    Toplevel *t = toplevel_find(toplevels_of(client), handle, &index);
    uint32_t name = output_name_of(client, output);
    if (!t || !name)
        return;
    std::vector<uint32_t> &outputs = t->pending.outputs;
    if (std::find(outputs.begin(), outputs.end(), name) == outputs.end())
        outputs.push_back(name);
}

static void handle_output_leave(void *data, zwlr_foreign_toplevel_handle_v1 *handle,
                                wl_output *output)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    size_t index;
    Toplevel *t = toplevel_find(toplevels_of(client), handle, &index);
    uint32_t name = output_name_of(client, output);
    if (!t || !name)
        return;
    std::vector<uint32_t> &outputs = t->pending.outputs;
    outputs.erase(std::remove(outputs.begin(), outputs.end(), name), outputs.end());
}

static void handle_state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, wl_array *state)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    size_t index;
    Toplevel *t = toplevel_find(toplevels_of(client), handle, &index);
    if (!t)
        return;
    t->pending.fullscreen = t->pending.activated = t->pending.minimized = 0;
    t->pending.maximized = 0;
    const uint32_t *values = static_cast<const uint32_t *>(state->data);
    for (size_t i = 0; values && i < state->size / sizeof(uint32_t); i++) {
        if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN)
            t->pending.fullscreen = 1;
        else if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
            t->pending.activated = 1;
        else if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED)
            t->pending.minimized = 1;
        else if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED)
            t->pending.maximized = 1;
    }
}

static void handle_done(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    WaylandToplevels *all = toplevels_of(client);
    size_t index;
    Toplevel *t = toplevel_find(all, handle, &index);
    if (!t)
        return;
    // What the rule remembers stays; the rest is as the compositor says.
    int shown = all->seen[index].shown;
    all->seen[index] = t->pending;
    all->seen[index].shown = shown;
    all->changed = 1;
}

static void toplevel_remove(WaylandToplevels *all, size_t index)
{
    zwlr_foreign_toplevel_handle_v1_destroy(all->list[index]->handle);
    delete all->list[index];
    all->list.erase(all->list.begin() + long(index));
    all->seen.erase(all->seen.begin() + long(index));
    all->changed = 1;
}

static void handle_closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
{
    WaylandToplevels *all = toplevels_of(static_cast<WaylandClient *>(data));
    size_t index;
    if (toplevel_find(all, handle, &index))
        toplevel_remove(all, index);
}

static void handle_parent(void *, zwlr_foreign_toplevel_handle_v1 *,
                          zwlr_foreign_toplevel_handle_v1 *)
{
}

static const zwlr_foreign_toplevel_handle_v1_listener handle_listener = {
    handle_title, handle_app_id, handle_output_enter, handle_output_leave,
    handle_state, handle_done,   handle_closed,       handle_parent,
};

static void manager_toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *,
                             zwlr_foreign_toplevel_handle_v1 *handle)
{
    WaylandClient *client = static_cast<WaylandClient *>(data);
    WaylandToplevels *all = toplevels_of(client);
    all->list.push_back(new Toplevel{handle, {}});
    all->seen.push_back({});
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handle_listener, client);
}

// The compositor has stopped the list: frame callbacks decide again.
static void manager_finished(void *data, zwlr_foreign_toplevel_manager_v1 *manager)
{
    WaylandToplevels *all = toplevels_of(static_cast<WaylandClient *>(data));
    while (!all->list.empty())
        toplevel_remove(all, all->list.size() - 1);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    all->manager = nullptr;
}

static const zwlr_foreign_toplevel_manager_v1_listener manager_listener = {
    manager_toplevel,
    manager_finished,
};

bool toplevels_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version)
{
    if (strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return false;
    // Fullscreen windows hide the background and bottom layers; windows of
    // the program's own, and the top and overlay layers, are above them.
    // Nothing else needs the list, whose every title change would wake us.
    if (client->toplevels || (client->layer != ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND &&
                              client->layer != ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM))
        return true;
    WaylandToplevels *all = new WaylandToplevels();
    all->manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
    zwlr_foreign_toplevel_manager_v1_add_listener(all->manager, &manager_listener, client);
    client->toplevels = all;
    return true;
}

void toplevels_output_gone(WaylandClient *client, WaylandOutput *output)
{
    WaylandToplevels *all = toplevels_of(client);
    if (!all)
        return;
    uint32_t name = output->global_name;
    auto forget = [name](std::vector<uint32_t> &outputs) {
        outputs.erase(std::remove(outputs.begin(), outputs.end(), name), outputs.end());
    };
    for (Toplevel *t : all->list)
        forget(t->pending.outputs);
    for (ToplevelSeen &seen : all->seen)
        forget(seen.outputs);
    all->changed = 1;
}

void toplevels_apply(WaylandClient *client)
{
    WaylandToplevels *all = toplevels_of(client);
    if (all && all->changed)
        toplevels_settle(&all->seen);
    if (all)
        all->changed = 0;
    plasma_windows_settle(client);
    for (WaylandSurface *s : client->surfaces) {
        if (!s->layer || !s->output)
            continue;
        // The frame loop notes a surface seen again, and starts its meter
        // afresh. Without a list (or once it is withdrawn) nothing covers.
        s->view.covered = (all && toplevels_cover(all->seen, s->output->global_name)) ||
                          plasma_windows_cover(client, s->output);
    }
}

void toplevels_release(WaylandClient *client)
{
    WaylandToplevels *all = toplevels_of(client);
    if (!all)
        return;
    while (!all->list.empty())
        toplevel_remove(all, all->list.size() - 1);
    // Its finished would find nothing to end: no event reaches it once it
    // is destroyed here.
    if (all->manager) {
        zwlr_foreign_toplevel_manager_v1_stop(all->manager);
        zwlr_foreign_toplevel_manager_v1_destroy(all->manager);
    }
    delete all;
    client->toplevels = nullptr;
}
