// The pointer's image, through libwayland-cursor's theme loader. A theme
// that is missing gives the library's own built-in cursors; with no arrow
// at all the compositor's image stays.
#include "wayland/cursor.h"

#include <wayland-cursor.h>

#include <cstdlib>
#include <cstring>

#include "common/report.h"
#include "wayland/client.h"

enum { CURSOR_SIZE_DEFAULT = 24, CURSOR_SIZE_MAX = 512 };

struct WaylandCursor {
    wl_surface *surface;
    uint32_t serial;     // of the enter it was set for
    int shown_scale;     // the scale the arrow is shown at; 0 when hidden
    wl_cursor_theme *theme;
    int theme_scale;   // the scale the theme was loaded at
    int size;          // from XCURSOR_SIZE, read once
};

CursorKind cursor_kind(int layer, int fullscreen, int dismiss)
{
    if (dismiss || layer >= int(ZWLR_LAYER_SHELL_V1_LAYER_TOP))
        return CURSOR_HIDDEN;
    if (layer < 0 && fullscreen)
        return CURSOR_HIDDEN;
    return CURSOR_ARROW;
}

bool cursor_size_parse(const char *text, int *size)
{
    *size = CURSOR_SIZE_DEFAULT;
    if (!text || !text[0])
        return true;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > CURSOR_SIZE_MAX)
        return false;
    *size = int(value);
    return true;
}

static WaylandCursor *cursor_of(WaylandClient *client)
{
    if (!client->cursor) {
        WaylandCursor *cursor = new WaylandCursor();
        const char *text = getenv("XCURSOR_SIZE");
        if (!cursor_size_parse(text, &cursor->size))
            report("XCURSOR_SIZE must be a size from 1 to %d pixels, not %s; %d is used\n",
                   int(CURSOR_SIZE_MAX), text, int(CURSOR_SIZE_DEFAULT));
        client->cursor = cursor;
    }
    return client->cursor;
}

// The theme's arrow at a scale, loading the theme again for a new scale.
static wl_cursor *arrow_at(WaylandClient *client, WaylandCursor *cursor, int scale)
{
    if (!client->shm)
        return nullptr;
    if (cursor->theme && cursor->theme_scale != scale) {
        wl_cursor_theme_destroy(cursor->theme);
        cursor->theme = nullptr;
    }
    if (!cursor->theme) {
        const char *name = getenv("XCURSOR_THEME");
        cursor->theme = wl_cursor_theme_load(name && name[0] ? name : nullptr,
                                             cursor->size * scale, client->shm);
        cursor->theme_scale = scale;
    }
    if (!cursor->theme)
        return nullptr;
    wl_cursor *arrow = wl_cursor_theme_get_cursor(cursor->theme, "default");
    if (!arrow)
        arrow = wl_cursor_theme_get_cursor(cursor->theme, "left_ptr");
    return arrow && arrow->image_count > 0 ? arrow : nullptr;
}

void cursor_enter(WaylandClient *client, WaylandSurface *s, uint32_t serial)
{
    if (!client->pointer || !s)
        return;
    int fullscreen = s->fullscreen || (!s->layer && client->fullscreen);
    int layer = s->layer ? client->layer : -1;
    WaylandCursor *cursor = cursor_of(client);
    cursor->serial = serial;
    cursor->shown_scale = 0;
    if (cursor_kind(layer, fullscreen, client->dismiss.on) == CURSOR_HIDDEN) {
        wl_pointer_set_cursor(client->pointer, serial, nullptr, 0, 0);
        return;
    }
    // The buffer at the whole scale above the surface's, shown at it.
    int scale = (s->scale120 + 119) / 120;
    if (scale < 1)
        scale = 1;
    wl_cursor *arrow = arrow_at(client, cursor, scale);
    if (!arrow)
        return;
    wl_cursor_image *image = arrow->images[0];
    wl_buffer *buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    if (!cursor->surface)
        cursor->surface = wl_compositor_create_surface(client->compositor);
    // NOTE: a theme without the size asked for gives the nearest; a buffer
    // that is no whole multiple of its scale is a protocol error.
    if (image->width % unsigned(scale) || image->height % unsigned(scale))
        scale = 1;
    wl_surface_attach(cursor->surface, buffer, 0, 0);
    if (wl_surface_get_version(cursor->surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(cursor->surface, scale);
    wl_surface_damage(cursor->surface, 0, 0, int32_t(image->width), int32_t(image->height));
    wl_surface_commit(cursor->surface);
    wl_pointer_set_cursor(client->pointer, serial, cursor->surface,
                          int32_t(image->hotspot_x) / scale, int32_t(image->hotspot_y) / scale);
    cursor->shown_scale = (s->scale120 + 119) / 120;
}

// NOTE: the pointer may enter a new surface before the compositor has said
// which outputs it is on, and so at which scale it is drawn.
void cursor_rescale(WaylandClient *client, WaylandSurface *s)
{
    WaylandCursor *cursor = client->cursor;
    if (!cursor || client->pointer_focus != s || !cursor->shown_scale ||
        cursor->shown_scale == (s->scale120 + 119) / 120)
        return;
    cursor_enter(client, s, cursor->serial);
}

void cursor_release(WaylandClient *client)
{
    WaylandCursor *cursor = client->cursor;
    if (!cursor)
        return;
    if (cursor->surface)
        wl_surface_destroy(cursor->surface);
    if (cursor->theme)
        wl_cursor_theme_destroy(cursor->theme);
    delete cursor;
    client->cursor = nullptr;
}
