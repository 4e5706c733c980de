// Windows that hide a root's monitors. The stacking list is read when the
// root says it changed; each listed window is read when it says it changed
// (its state, its place or size, its mapping), and all of them when the
// desktop shown changes, since a window manager may hide a desktop's windows
// by unmapping their frames alone. A listed id that named no window when
// read says nothing of its changes: it is read again with every change of
// the list or of the root's other properties, since a new client's window
// may have taken the id.
#include "x11/cover.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>

#include "x11/startup.h"

static bool holds(const MonitorRect &outer, const MonitorRect &area)
{
    return (long long)outer.x <= area.x && (long long)outer.y <= area.y &&
           (long long)outer.x + outer.width >= (long long)area.x + area.width &&
           (long long)outer.y + outer.height >= (long long)area.y + area.height;
}

bool cover_hides(const MonitorRect &area, const std::vector<CoverWindow> &windows)
{
    if (area.width <= 0 || area.height <= 0)
        return false;
    for (const CoverWindow &w : windows)
        if (holds(w.rect, area) || ((w.fullscreen || w.maximized) && holds(w.frame, area)))
            return true;
    return false;
}

bool cover_hides_all(const std::vector<MonitorRect> &areas,
                     const std::vector<CoverWindow> &windows)
{
    if (areas.empty())
        return false;
    for (const MonitorRect &area : areas)
        if (!cover_hides(area, windows))
            return false;
    return true;
}

CoverState cover_state_read(const uint32_t *atoms, size_t count, Atom fullscreen, Atom hidden)
{
    CoverState state = {0, 0};
    for (size_t i = 0; atoms && i < count; i++) {
        if (atoms[i] == None)
            continue;
        if (atoms[i] == fullscreen)
            state.fullscreen = 1;
        if (atoms[i] == hidden)
            state.hidden = 1;
    }
    return state;
}

int cover_maximized_read(const uint32_t *atoms, size_t count, Atom vertical, Atom horizontal)
{
    int vert = 0, horz = 0;
    for (size_t i = 0; atoms && i < count; i++) {
        if (atoms[i] == None)
            continue;
        vert = vert || atoms[i] == vertical;
        horz = horz || atoms[i] == horizontal;
    }
    return vert && horz;
}

bool cover_extents_frame(Atom type, int format, const uint32_t *values, size_t count,
                         const MonitorRect &rect, MonitorRect *frame)
{
    if (type != XA_CARDINAL || format != 32 || !values || count != 4)
        return false;
    for (size_t i = 0; i < 4; i++)
        if (values[i] > COVER_EXTENT_MAX)
            return false;
    *frame = {rect.name, rect.x - int(values[0]), rect.y - int(values[2]),
              rect.width + int(values[0] + values[1]), rect.height + int(values[2] + values[3])};
    return true;
}

// A request's reply, or null with its error dropped: an error must come
// back here, never through the event queue to the X error handler.
template <typename Reply, typename Cookie>
static Reply *reply_of(Reply *(*fetch)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
                       xcb_connection_t *connection, Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    Reply *reply = fetch(connection, cookie, &error);
    free(error);
    return reply;
}

static bool is_ours(const CoverWatch *watch, Window id)
{
    return (watch->own_desktop != None && id == watch->own_desktop) || std::find(watch->ours.begin(), watch->ours.end(), id) != watch->ours.end();
}

void cover_watch_start(Display *dpy, Window window, CoverWatch *watch)
{
    *watch = CoverWatch{};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes))
        return;
    watch->window = window;
    watch->root = attributes.root;
    // A daemon's window drawn in may sit in others, which may go.
    xcb_connection_t *connection = XGetXCBConnection(dpy);
    for (Window w = window; w != None && w != watch->root && watch->ours.size() < 16;) {
        watch->ours.push_back(w);
        xcb_query_tree_reply_t *tree = reply_of(xcb_query_tree_reply, connection,
                                                xcb_query_tree(connection, xcb_window_t(w)));
        if (!tree)
            break;
        w = tree->parent;
        free(tree);
    }
    watch->supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    watch->stacking = XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False);
    watch->state = XInternAtom(dpy, "_NET_WM_STATE", False);
    watch->fullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    watch->hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
    watch->desktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
    watch->maximized_vert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    watch->maximized_horz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    watch->frame_extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    watch->window_type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    watch->type_desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    // The root's property changes tell of a new list, a new desktop shown
    // or a window manager starting; what others select on it stays.
    XWindowAttributes root_attributes;
    if (!XGetWindowAttributes(dpy, watch->root, &root_attributes))
        return;
    XSelectInput(dpy, watch->root, root_attributes.your_event_mask | PropertyChangeMask);
    watch->active = 1;
    watch->list_stale = 1;
}

static CoverClient *client_find(CoverWatch *watch, Window id)
{
    for (CoverClient &c : watch->clients)
        if (c.id == id)
            return &c;
    return nullptr;
}

void cover_own_desktop(CoverWatch *watch, Window window)
{
    watch->own_desktop = window;
    watch->list_stale = 1;
}

int cover_type_desktop(const uint32_t *atoms, size_t count, Atom desktop)
{
    for (size_t i = 0; atoms && desktop != None && i < count; i++)
        if (atoms[i] == desktop)
            return 1;
    return 0;
}

bool cover_event(CoverWatch *watch, const XEvent *event)
{
    if (!watch->active)
        return false;
    // NOTE: with the root's property changes selected, the answer to a ping
    // sent to the root (sent there with PropertyChangeMask) comes back to us;
    // answered, it would go round for ever. Nobody pings a root.
    if (event->type == ClientMessage && event->xclient.window == watch->root &&
        event->xclient.message_type == wm_protocols_atom &&
        Atom(event->xclient.data.l[0]) == net_wm_ping_atom)
        return true;
    if (event->type == PropertyNotify && event->xproperty.window == watch->root) {
        Atom atom = event->xproperty.atom;
        if (atom == watch->stacking || atom == watch->supported) {
            watch->list_stale = 1;
        } else if (atom == watch->desktop) {
            for (CoverClient &c : watch->clients)
                c.stale = 1;
            watch->any_stale = 1;
        } else {
            // A window manager marks a window it takes on in the root's
            // other lists (the clients, the active one), which may be the
            // one that took a listed id nobody had.
            for (CoverClient &c : watch->clients)
                if (!c.followed) {
                    c.stale = 1;
                    watch->any_stale = 1;
                }
        }
        // Only the watch selects the root's property changes.
        return true;
    }
    CoverClient *client = client_find(watch, event->xany.window);
    if (!client)
        return false;
    switch (event->type) {
    case PropertyNotify:
        if (event->xproperty.atom != watch->state && event->xproperty.atom != watch->frame_extents &&
            event->xproperty.atom != watch->window_type)
            return true;
        break;
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case GravityNotify:
    case DestroyNotify:
        break;
    default:
        return true;
    }
    client->stale = 1;
    watch->any_stale = 1;
    return true;
}

// The list the window manager keeps, or none when it says it keeps none;
// the window drawn in and its parents are left out, each window once.
static std::vector<Window> list_read(xcb_connection_t *connection, const CoverWatch *watch)
{
    xcb_window_t root = xcb_window_t(watch->root);
    xcb_get_property_reply_t *supported =
        reply_of(xcb_get_property_reply, connection,
                 xcb_get_property(connection, 0, root, xcb_atom_t(watch->supported), XCB_ATOM_ATOM,
                                  0, 4096));
    xcb_get_property_reply_t *list =
        reply_of(xcb_get_property_reply, connection,
                 xcb_get_property(connection, 0, root, xcb_atom_t(watch->stacking), XCB_ATOM_WINDOW,
                                  0, uint32_t(COVER_CLIENTS_MAX)));
    bool keeps_list = false;
    if (supported && supported->format == 32) {
        const uint32_t *atoms = static_cast<const uint32_t *>(xcb_get_property_value(supported));
        int count = xcb_get_property_value_length(supported) / 4;
        for (int i = 0; i < count; i++)
            keeps_list = keeps_list || atoms[i] == watch->stacking;
    }
    std::vector<Window> windows;
    if (keeps_list && list && list->format == 32) {
        const uint32_t *ids = static_cast<const uint32_t *>(xcb_get_property_value(list));
        int count = xcb_get_property_value_length(list) / 4;
        // The list goes from the bottom up: what is under our own desktop
        // window hides nothing of it.
        int first = 0;
        for (int i = 0; watch->own_desktop != None && i < count; i++)
            if (Window(ids[i]) == watch->own_desktop)
                first = i + 1;
        for (int i = first; i < count; i++) {
            Window id = ids[i];
            if (id == None || id == watch->root || is_ours(watch, id) ||
                std::find(windows.begin(), windows.end(), id) != windows.end())
                continue;
            windows.push_back(id);
        }
    }
    free(supported);
    free(list);
    return windows;
}

struct PlaceRead {
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t place;
};

static PlaceRead place_ask(xcb_connection_t *connection, const CoverWatch *watch, xcb_window_t id)
{
    return {xcb_get_geometry(connection, id),
            xcb_translate_coordinates(connection, id, xcb_window_t(watch->window), 0, 0)};
}

// The window's rectangle, border included, in the window drawn in; false
// when it is gone or on another screen.
static bool place_take(xcb_connection_t *connection, const PlaceRead &read, MonitorRect *rect)
{
    xcb_get_geometry_reply_t *geometry =
        reply_of(xcb_get_geometry_reply, connection, read.geometry);
    xcb_translate_coordinates_reply_t *place =
        reply_of(xcb_translate_coordinates_reply, connection, read.place);
    bool known = geometry && place && place->same_screen;
    if (known) {
        int border = geometry->border_width;
        *rect = {0, place->dst_x - border, place->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border};
    }
    free(geometry);
    free(place);
    return known;
}

// The rectangle of the window's frame: its ancestor just below the root,
// or below the window drawn in. A window manager nests a client a level or
// two deep; a deeper one is taken as its own frame.
static MonitorRect frame_read(xcb_connection_t *connection, const CoverWatch *watch,
                              xcb_window_t id, const MonitorRect &own)
{
    xcb_window_t top = id;
    for (int depth = 0; depth < 4; depth++) {
        xcb_query_tree_reply_t *tree =
            reply_of(xcb_query_tree_reply, connection, xcb_query_tree(connection, top));
        if (!tree)
            return own;
        xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == XCB_NONE || parent == watch->root || is_ours(watch, parent))
            break;
        top = parent;
    }
    MonitorRect frame = own;
    if (top == id || !place_take(connection, place_ask(connection, watch, top), &frame))
        return own;
    return frame;
}

struct ClientRead {
    CoverClient *client;
    int selecting;   // its changes were selected just before the read
    xcb_void_cookie_t select;
    xcb_get_window_attributes_cookie_t attributes;
    PlaceRead place;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t extents;
    xcb_get_property_cookie_t type;
};

// Follows the list: ids new to it are to be read, those gone from it let
// go, and those that were no window when last read are read again. The
// cookies of the requests that let go are added to *releases.
static void list_follow(xcb_connection_t *connection, CoverWatch *watch,
                        std::vector<xcb_void_cookie_t> *releases)
{
    static const uint32_t no_events = 0;
    std::vector<Window> listed = list_read(connection, watch);
    std::vector<CoverClient> clients;
    for (Window id : listed) {
        CoverClient *known = client_find(watch, id);
        if (known) {
            clients.push_back(*known);
            if (!known->followed)
                clients.back().stale = 1;
            continue;
        }
        clients.push_back(CoverClient{id, 1, 0, 0, 0, {}});
    }
    for (const CoverClient &c : watch->clients)
        if (c.followed && std::find(listed.begin(), listed.end(), c.id) == listed.end())
            releases->push_back(xcb_change_window_attributes_checked(
                connection, xcb_window_t(c.id), XCB_CW_EVENT_MASK, &no_events));
    watch->clients.swap(clients);
}

bool cover_update(Display *dpy, CoverWatch *watch)
{
    if (!watch->active || (!watch->list_stale && !watch->any_stale))
        return false;
    xcb_connection_t *connection = XGetXCBConnection(dpy);
    std::vector<xcb_void_cookie_t> releases;
    if (watch->list_stale)
        list_follow(connection, watch, &releases);
    watch->list_stale = 0;
    watch->any_stale = 0;

    // All the windows to read are asked for at once, then the replies taken
    // in order: one round trip however many changed. A window not followed
    // yet is selected before it is read, so that no change after the read
    // goes unseen.
    static const uint32_t client_events =
        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::vector<ClientRead> reads;
    for (CoverClient &c : watch->clients) {
        if (!c.stale)
            continue;
        c.stale = 0;
        xcb_window_t id = xcb_window_t(c.id);
        ClientRead r = {&c, !c.followed, {}, {}, {}, {}, {}, {}};
        if (r.selecting)
            r.select = xcb_change_window_attributes_checked(connection, id, XCB_CW_EVENT_MASK,
                                                            &client_events);
        r.attributes = xcb_get_window_attributes(connection, id);
        r.place = place_ask(connection, watch, id);
        r.state = xcb_get_property(connection, 0, id, xcb_atom_t(watch->state), XCB_ATOM_ATOM, 0, 64);
        // Any type, and one value past four, so that a wrong one is seen.
        r.extents = xcb_get_property(connection, 0, id, xcb_atom_t(watch->frame_extents),
                                     XCB_GET_PROPERTY_TYPE_ANY, 0, 5);
        r.type = xcb_get_property(connection, 0, id, xcb_atom_t(watch->window_type), XCB_ATOM_ATOM,
                                  0, 16);
        reads.push_back(r);
    }
    for (ClientRead &r : reads) {
        xcb_get_window_attributes_reply_t *attributes =
            reply_of(xcb_get_window_attributes_reply, connection, r.attributes);
        MonitorRect rect = {};
        bool placed = place_take(connection, r.place, &rect);
        xcb_get_property_reply_t *state = reply_of(xcb_get_property_reply, connection, r.state);
        xcb_get_property_reply_t *extents = reply_of(xcb_get_property_reply, connection, r.extents);
        xcb_get_property_reply_t *type = reply_of(xcb_get_property_reply, connection, r.type);
        CoverState marks = {0, 0};
        int maximized = 0;
        if (state && state->format == 32) {
            const uint32_t *atoms = static_cast<const uint32_t *>(xcb_get_property_value(state));
            size_t count = size_t(xcb_get_property_value_length(state)) / 4;
            marks = cover_state_read(atoms, count, watch->fullscreen, watch->hidden);
            maximized = cover_maximized_read(atoms, count, watch->maximized_vert,
                                             watch->maximized_horz);
        }
        CoverClient *c = r.client;
        c->shown = attributes && placed && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                   attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !marks.hidden;
        c->rect = {rect, rect, marks.fullscreen, maximized};
        c->desktop = type && type->format == 32 &&
                     cover_type_desktop(static_cast<const uint32_t *>(xcb_get_property_value(type)),
                                        size_t(xcb_get_property_value_length(type)) / 4,
                                        watch->type_desktop);
        // A property of a wrong kind is taken as none: no frame beyond the
        // window's own rectangle.
        if (extents && extents->format == 32)
            cover_extents_frame(Atom(extents->type), extents->format,
                                static_cast<const uint32_t *>(xcb_get_property_value(extents)),
                                size_t(xcb_get_property_value_length(extents)) / 4, rect,
                                &c->rect.frame);
        // Followed while it is a window; a window gone takes its selection
        // with it.
        if (r.selecting) {
            xcb_generic_error_t *error = xcb_request_check(connection, r.select);
            c->followed = !error;
            free(error);
        }
        if (!attributes)
            c->followed = 0;
        free(attributes);
        free(state);
        free(extents);
        free(type);
    }
    for (xcb_void_cookie_t cookie : releases)
        free(xcb_request_check(connection, cookie));
    // A fullscreen window's frame is read from the tree too, for a window
    // manager that gives no extents; there are few of them.
    for (ClientRead &r : reads)
        if (r.client->shown && r.client->rect.fullscreen)
            r.client->rect.frame =
                frame_read(connection, watch, xcb_window_t(r.client->id), r.client->rect.frame);

    std::vector<CoverWindow> shown;
    for (const CoverClient &c : watch->clients)
        if (c.shown)
            shown.push_back(c.rect);
    if (shown == watch->shown)
        return false;
    watch->shown.swap(shown);
    return true;
}
