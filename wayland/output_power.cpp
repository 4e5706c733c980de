// The output power objects: one per output, made as soon as both the
// output and the manager are bound, whichever comes first, and destroyed
// with the output or when the compositor says it failed.
#include "wayland/output_power.h"

#include <cstring>

#include "wayland/client.h"
#include "wlr-output-power-management-unstable-v1-client-protocol.h"

static void power_mode(void *data, zwlr_output_power_v1 *, uint32_t mode)
{
    static_cast<WaylandOutput *>(data)->power_off = mode == ZWLR_OUTPUT_POWER_V1_MODE_OFF;
}

// The object is of no more use (its output is gone, or another client
// holds its power): the output counts as on from now.
static void power_failed(void *data, zwlr_output_power_v1 *)
{
    output_power_output_gone(static_cast<WaylandOutput *>(data));
}

static const zwlr_output_power_v1_listener power_listener = {
    .mode = power_mode,
    .failed = power_failed,
};

void output_power_output_added(WaylandClient *client, WaylandOutput *output)
{
    if (!client->output_power_manager || output->power)
        return;
    output->power =
        zwlr_output_power_manager_v1_get_output_power(client->output_power_manager, output->output);
    zwlr_output_power_v1_add_listener(output->power, &power_listener, output);
}

bool output_power_global(WaylandClient *client, wl_registry *registry, uint32_t name,
                         const char *interface, uint32_t)
{
    if (strcmp(interface, zwlr_output_power_manager_v1_interface.name) != 0)
        return false;
    if (client->output_power_manager)
        return true;
    client->output_power_manager = static_cast<zwlr_output_power_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1));
    for (WaylandOutput *output : client->outputs)
        output_power_output_added(client, output);
    return true;
}

void output_power_output_gone(WaylandOutput *output)
{
    if (output->power)
        zwlr_output_power_v1_destroy(output->power);
    output->power = nullptr;
    output->power_off = 0;
}

void output_power_release(WaylandClient *client)
{
    for (WaylandOutput *output : client->outputs)
        output_power_output_gone(output);
    if (client->output_power_manager)
        zwlr_output_power_manager_v1_destroy(client->output_power_manager);
    client->output_power_manager = nullptr;
}

bool output_power_is_off(const WaylandOutput *output)
{
    return output && output->power && output->power_off;
}

bool output_power_surface_off(const WaylandSurface *s)
{
    if (s->layer)
        return output_power_is_off(s->output);
    if (s->entered.empty())
        return false;
    for (const WaylandOutput *output : s->entered)
        if (!output_power_is_off(output))
            return false;
    return true;
}
