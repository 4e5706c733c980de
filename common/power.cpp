// The power watch: one connection to the system bus through sd-bus, with a
// match on each service's PropertiesChanged and on its name changing owner,
// and one question (Properties.Get) to each when it starts or appears. The
// frame loop polls the connection beside its own and serves it with
// power_dispatch, a bounded number of messages at a time; nothing here ever
// waits on the bus.
#include "common/power.h"

#include <errno.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/quote.h"
#include "common/report.h"
#include "common/settings.h"
#include "common/utf8.h"

const PowerSettings power_settings_default = {
    .on_battery = POWER_SLOW,
    .on_power_saver = POWER_SLOW,
};

// ---- the rule ----------------------------------------------------------------

const char *const power_action_names[POWER_ACTION_COUNT] = {"run", "slow", "pause"};

int power_action_parse(const char *text, PowerAction *action)
{
    if (!text)
        return 0;
    while (isspace((unsigned char)*text))
        text++;
    size_t length = strlen(text);
    while (length > 0 && isspace((unsigned char)text[length - 1]))
        length--;
    for (int i = 0; i < POWER_ACTION_COUNT; i++)
        if (length == strlen(power_action_names[i]) &&
            strncasecmp(text, power_action_names[i], length) == 0) {
            *action = PowerAction(i);
            return 1;
        }
    return 0;
}

PowerRule power_rule_for(const PowerState &state, const PowerSettings &settings)
{
    PowerAction battery = state.on_battery ? settings.on_battery : POWER_RUN;
    PowerAction saver = state.power_saver ? settings.on_power_saver : POWER_RUN;
    PowerAction action = battery >= saver ? battery : saver;
    PowerRule rule = {.pause = 0, .slow_factor = 1, .reason = nullptr};
    if (action == POWER_RUN)
        return rule;
    rule.pause = action == POWER_PAUSE;
    rule.slow_factor = action == POWER_SLOW ? POWER_SLOW_FACTOR : 1;
    rule.reason = battery >= saver ? "on battery" : "power saver";
    return rule;
}

// ---- the settings ------------------------------------------------------------

static PowerSettings settings = power_settings_default;

static PowerAction action_read(Display *dpy, const char *name, const char *cls,
                               PowerAction fallback)
{
    char *text = resource_string(dpy, name, cls);
    PowerAction action = fallback;
    if (text && !power_action_parse(text, &action)) {
        // Quoted as the other getters quote.
        report("%s must be run, slow or pause, not %s.\n", name, quote_text(text).c_str());
        action = fallback;
    }
    free(text);
    return action;
}

void power_settings_read(Display *dpy)
{
    settings.on_battery =
        action_read(dpy, "onBattery", "OnBattery", power_settings_default.on_battery);
    settings.on_power_saver =
        action_read(dpy, "onPowerSaver", "OnPowerSaver", power_settings_default.on_power_saver);
}

const PowerSettings *power_settings(void)
{
    return &settings;
}

// ---- the system bus ----------------------------------------------------------

// One property of one service, and what was last heard of it.
struct Watched {
    const char *service;
    const char *path;
    const char *interface;
    const char *property;
    const char *type;          // its D-Bus signature
    int pending;               // a Get is out
    int wrong_type_said;       // one line for a service that answers with the wrong type
    int silence_said;          // one line for one that never answers
};

enum { UPOWER, PROFILES, WATCHED_COUNT };

// In the order of the enum above.
static Watched watched[WATCHED_COUNT] = {
    {.service = "org.freedesktop.UPower",
                .path = "/org/freedesktop/UPower",
                .interface = "org.freedesktop.UPower",
                .property = "OnBattery",
                .type = "b",
                .pending = 0,
                .wrong_type_said = 0,
                .silence_said = 0},
    {.service = "net.hadess.PowerProfiles",
                  .path = "/net/hadess/PowerProfiles",
                  .interface = "net.hadess.PowerProfiles",
                  .property = "ActiveProfile",
                  .type = "s",
                  .pending = 0,
                  .wrong_type_said = 0,
                  .silence_said = 0},
};

static sd_bus *bus;
static PowerState state;

static void value_set(int which, int value)
{
    int *field = which == UPOWER ? &state.on_battery : &state.power_saver;
    *field = value;
}

// Reads the variant m is at; anything but the property's type counts as
// absent, with one line the first time.
static void value_read(int which, sd_bus_message *m)
{
    Watched *w = &watched[which];
    char kind = 0;
    const char *contents = nullptr;
    if (sd_bus_message_peek_type(m, &kind, &contents) < 0 || kind != 'v' || !contents ||
        strcmp(contents, w->type) != 0) {
        if (!w->wrong_type_said) {
            // What came instead: a variant's contents, else the bare type.
            std::string shown = kind == 'v' && contents ? std::string(contents)
                                : kind ? std::string(1, kind)
                                       : std::string("nothing");
            report("%s gave %s as %s, not %s: ignored\n", w->service, w->property,
                   quote_text(shown).c_str(), w->type);
            w->wrong_type_said = 1;
        }
        if (kind == 'v')
            sd_bus_message_skip(m, "v");
        value_set(which, 0);
        return;
    }
    if (sd_bus_message_enter_container(m, 'v', w->type) < 0)
        return;
    if (which == UPOWER) {
        int on_battery = 0;
        if (sd_bus_message_read_basic(m, 'b', &on_battery) > 0)
            value_set(UPOWER, on_battery != 0);
    } else {
        const char *profile = nullptr;
        if (sd_bus_message_read_basic(m, 's', &profile) > 0)
            value_set(PROFILES, profile && strcmp(profile, "power-saver") == 0);
    }
    sd_bus_message_exit_container(m);
}

static int get_reply(sd_bus_message *m, void *data, sd_bus_error *)
{
    int which = int(intptr_t(data));
    Watched *w = &watched[which];
    w->pending = 0;
    if (sd_bus_message_is_method_error(m, nullptr)) {
        // Absent (not running, or no such property): as without it.
        if (sd_bus_message_get_errno(m) == ETIMEDOUT && !w->silence_said) {
            report("%s did not answer: taken as absent\n", w->service);
            w->silence_said = 1;
        }
        value_set(which, 0);
        return 0;
    }
    value_read(which, m);
    return 0;
}

// Asks the service for the property, unless a question is out already. A
// service that is not running is not started for it.
static void value_ask(int which)
{
    Watched *w = &watched[which];
    if (w->pending)
        return;
    sd_bus_message *m = nullptr;
    if (sd_bus_message_new_method_call(bus, &m, w->service, w->path,
                                       "org.freedesktop.DBus.Properties", "Get") < 0)
        return;
    if (sd_bus_message_append(m, "ss", w->interface, w->property) >= 0 &&
        sd_bus_message_set_auto_start(m, 0) >= 0 &&
        sd_bus_call_async(bus, nullptr, m, get_reply, (void *)intptr_t(which),
                          POWER_REPLY_USECS) >= 0)
        w->pending = 1;
    sd_bus_message_unref(m);
}

static int properties_changed(sd_bus_message *m, void *data, sd_bus_error *)
{
    int which = int(intptr_t(data));
    Watched *w = &watched[which];
    const char *interface = nullptr;
    if (!sd_bus_message_has_signature(m, "sa{sv}as") ||
        sd_bus_message_read_basic(m, 's', &interface) <= 0 || !interface ||
        strcmp(interface, w->interface) != 0)
        return 0;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0)
        return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char *name = nullptr;
        if (sd_bus_message_read_basic(m, 's', &name) <= 0)
            return 0;
        if (name && strcmp(name, w->property) == 0)
            value_read(which, m);
        else if (sd_bus_message_skip(m, "v") < 0)
            return 0;
        if (sd_bus_message_exit_container(m) < 0)
            return 0;
    }
    if (sd_bus_message_exit_container(m) < 0)
        return 0;
    // A property said to have changed without its value is asked for.
    if (sd_bus_message_enter_container(m, 'a', "s") <= 0)
        return 0;
    const char *name = nullptr;
    while (sd_bus_message_read_basic(m, 's', &name) > 0)
        if (name && strcmp(name, w->property) == 0)
            value_ask(which);
    return 0;
}

// The service left the bus, or a new one took its name.
static int owner_changed(sd_bus_message *m, void *data, sd_bus_error *)
{
    int which = int(intptr_t(data));
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0)
        return 0;
    if (!name || strcmp(name, watched[which].service) != 0)
        return 0;
    if (new_owner && new_owner[0])
        value_ask(which);
    else
        value_set(which, 0);
    return 0;
}

static int matches_add(void)
{
    for (int which = 0; which < WATCHED_COUNT; which++) {
        const Watched *w = &watched[which];
        std::string changes = std::string("type='signal',sender='") + w->service +
                              "',path='" + w->path +
                              "',interface='org.freedesktop.DBus.Properties',"
                              "member='PropertiesChanged',arg0='" +
                              w->interface + "'";
        std::string owner = std::string("type='signal',sender='org.freedesktop.DBus',"
                                        "path='/org/freedesktop/DBus',"
                                        "interface='org.freedesktop.DBus',"
                                        "member='NameOwnerChanged',arg0='") +
                            w->service + "'";
        void *data = (void *)intptr_t(which);
        if (sd_bus_add_match_async(bus, nullptr, changes.c_str(), properties_changed, nullptr,
                                   data) < 0 ||
            sd_bus_add_match_async(bus, nullptr, owner.c_str(), owner_changed, nullptr, data) < 0)
            return 0;
    }
    return 1;
}

static void watch_end(void)
{
    if (bus) {
        // NOTE: no flush: a bus that takes no more data must not hold up the
        // program's exit.
        sd_bus_close(bus);
        sd_bus_unref(bus);
        bus = nullptr;
    }
    for (Watched &w : watched)
        w.pending = 0;
    value_set(UPOWER, 0);
    value_set(PROFILES, 0);
}

int power_start(void)
{
    if (bus)
        return 1;
    sd_bus *opened = nullptr;
    if (sd_bus_open_system(&opened) < 0)
        return 0;
    bus = opened;
    // The matches go out first: a change between a question and its answer
    // is then heard after the answer, never lost before it.
    if (!matches_add()) {
        watch_end();
        return 0;
    }
    for (int which = 0; which < WATCHED_COUNT; which++)
        value_ask(which);
    return 1;
}

void power_stop(void)
{
    watch_end();
}

static long long monotonic_usecs(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

PowerWait power_wait(void)
{
    PowerWait wait = {.fd = -1, .events = 0, .timeout_usecs = -1};
    if (!bus)
        return wait;
    int fd = sd_bus_get_fd(bus);
    int events = sd_bus_get_events(bus);
    uint64_t until = UINT64_MAX;
    if (fd < 0 || events < 0 || sd_bus_get_timeout(bus, &until) < 0)
        return {.fd = -1, .events = 0, .timeout_usecs = 0};
    wait.fd = fd;
    wait.events = short(events);
    if (until != UINT64_MAX) {
        long long left = (long long)until - monotonic_usecs();
        wait.timeout_usecs = left > 0 ? left : 0;
    }
    return wait;
}

int power_dispatch(void)
{
    if (!bus)
        return 0;
    int served = 0;
    while (served < POWER_DISPATCH_MOST) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0 || sd_bus_is_open(bus) <= 0) {
            report("the system bus went away: battery and power profile no longer followed\n");
            watch_end();
            break;
        }
        if (r == 0)
            break;
        served++;
    }
    return served;
}

PowerState power_state(void)
{
    return state;
}

PowerRule power_rule(void)
{
    return power_rule_for(state, settings);
}
