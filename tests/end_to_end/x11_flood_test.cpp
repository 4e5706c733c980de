// Another client floods the engine's window with client messages: the engine
// writes a line for an unknown type at most once a second, then the count of
// those it left out, asks the server for a type's name only once, and still
// serves the close request that comes after the flood. The requests the
// engine makes are watched through the server's RECORD extension. With a
// standard error that nobody reads, the lines are dropped and the engine
// draws on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <regex>

#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/record.h"
#include "support/run.h"
#include "support/xclient.h"
#include "x11/client_message.h"

namespace {

struct Message {
    const char *type;
    const char *protocol;   // with type WM_PROTOCOLS
};

void send_message(Display *dpy, Window window, Atom type, Atom protocol)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(protocol);
    XSendEvent(dpy, window, False, 0, &event);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The count a "... N more like it" line gives, or -1 for another line.
long owed_count(const std::string &line)
{
    unsigned long n;
    char tail[64];
    if (sscanf(line.c_str(), "engine: ... %lu more like it%63[^\n]", &n, tail) == 1)
        return long(n);
    return -1;
}

struct FloodCase {
    const char *name;
    std::vector<Message> kinds;   // sent in turn; a null type is a new bogus atom each time
    int messages;
};

void PrintTo(const FloodCase &c, std::ostream *out)
{
    *out << c.name;
}

class Flood : public testing::TestWithParam<FloodCase> {};

TEST_P(Flood, FewLinesEveryMessageCountedAndTheCloseRequestServed)
{
    const FloodCase &c = GetParam();
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-geometry", "320x240"})));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
    ASSERT_EQ(own.size(), 1u) << p.err_so_far();
    Window w = own[0];

    RequestCount lookups(w, X_GetAtomName);
    ASSERT_TRUE(lookups.started()) << "no RECORD extension";

    std::vector<Atom> types, protocols;
    std::vector<std::string> expected_names;
    for (const Message &m : c.kinds) {
        types.push_back(m.type ? XInternAtom(x.dpy, m.type, False) : None);
        protocols.push_back(m.protocol ? XInternAtom(x.dpy, m.protocol, False) : None);
        if (m.type && m.protocol)
            expected_names.push_back(std::string(m.type) + "[" + m.protocol + "]");
        else if (m.type)
            expected_names.push_back(m.type);
        else
            expected_names.push_back("(null)");
    }
    // Far above any atom the server has made.
    Atom bogus = 0x1ff00000;
    for (int i = 0; i < c.messages; i++) {
        size_t k = size_t(i) % c.kinds.size();
        send_message(x.dpy, w, types[k] ? types[k] : bogus++, protocols[k]);
    }
    send_close_request(x.dpy, w);

    RunResult r = p.wait(60);
    ASSERT_EQ(r.term_signal, 0) << r.err;
    ASSERT_EQ(r.exit_status, 0) << r.err;

    long shown = 0, owed = 0;
    for (const std::string &line : lines_of(r.err)) {
        long n = owed_count(line);
        if (n > 0) {
            owed += n;
            continue;
        }
        bool known = false;
        for (const std::string &name : expected_names)
            known = known || line == "engine: unknown ClientMessage " + name + " received!";
        EXPECT_TRUE(known) << line;
        shown++;
    }
    // Every message is either shown or counted; a line comes at most once a
    // second per type, so a flood that takes the engine a small part of a
    // second leaves a handful.
    EXPECT_EQ(shown + owed, c.messages) << r.err;
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 200) << r.err;

    // A name is asked for once; a bogus atom, which has none, once per line.
    std::set<Atom> named;
    bool any_bogus = false;
    for (size_t k = 0; k < c.kinds.size(); k++) {
        any_bogus = any_bogus || !types[k];
        for (Atom a : {types[k], protocols[k]})
            if (a)
                named.insert(a);
    }
    long asked = lookups.total();
    EXPECT_LE(asked, any_bogus ? shown : long(named.size())) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Flood,
    testing::Values(
        FloodCase{"oneType", {{"FLOOD_ONE", nullptr}}, 20000},
        FloodCase{"fourTypesInTurn",
                  {{"FLOOD_ONE", nullptr},
                   {"FLOOD_TWO", nullptr},
                   {"WM_PROTOCOLS", "FLOOD_PROTOCOL"},
                   {"FLOOD_THREE", nullptr}},
                  20000},
        // More types than the engine keeps apart: they share one line a second.
        FloodCase{"aBogusAtomEachTime", {{nullptr, nullptr}}, 20000}),
    [](const auto &info) { return std::string(info.param.name); });

bool wait_for_err(Process *p, const std::string &text, int count)
{
    for (int i = 0; i < 3000 && p->running(); i++) {
        std::string err = p->err_so_far();
        int n = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            n++;
        if (n >= count)
            return true;
        usleep(10000);
    }
    return false;
}

// Two bursts more than a second apart: each type gets a line per burst, the
// count of the first burst's others comes before its second line, and the
// counts still owed at the close come last, in the order the types came.
TEST(FloodRhythm, ALineASecondPerTypeAndTheCountOfTheRestBeforeTheNext)
{
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    Process p;
    ASSERT_TRUE(p.start(engine_command({"-geometry", "320x240"})));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
    ASSERT_EQ(own.size(), 1u) << p.err_so_far();
    Window w = own[0];
    Atom one = XInternAtom(x.dpy, "FLOOD_ONE", False);
    Atom two = XInternAtom(x.dpy, "FLOOD_TWO", False);

    const std::string line_one = "engine: unknown ClientMessage FLOOD_ONE received!\n";
    const std::string line_two = "engine: unknown ClientMessage FLOOD_TWO received!\n";
    for (int burst = 1; burst <= 2; burst++) {
        for (int i = 0; i < 50; i++) {
            send_message(x.dpy, w, one, None);
            send_message(x.dpy, w, two, None);
        }
        XSync(x.dpy, False);
        ASSERT_TRUE(wait_for_err(&p, line_two, burst)) << p.err_so_far();
        // Past the second that began with the burst's first line.
        usleep(1200000);
    }
    send_close_request(x.dpy, w);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string owed = "engine: ... 49 more like it\n";
    EXPECT_EQ(r.err, line_one + line_two + owed + line_one + owed + line_two + owed + owed);
}

// ---- A standard error nobody reads ----

// A pipe filled to the brim, as a daemon leaves one that stopped reading.
struct FullPipe {
    int reader = -1, writer = -1;
    FullPipe()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        reader = fds[0], writer = fds[1];
        fcntl(reader, F_SETFL, O_NONBLOCK);
        fcntl(writer, F_SETFL, O_NONBLOCK);
        std::string block(4096, 'f');
        while (write(writer, block.data(), block.size()) > 0)
            ;
        while (write(writer, "f", 1) == 1)
            ;
        fcntl(writer, F_SETFL, 0);
    }
    ~FullPipe()
    {
        close(reader);
        close(writer);
    }
    // What the engine wrote since the pipe was last emptied.
    std::string drain(double wait_seconds)
    {
        std::string text;
        pollfd p = {reader, POLLIN, 0};
        poll(&p, 1, int(wait_seconds * 1000));
        char buffer[65536];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        size_t own = text.find_first_not_of('f');
        return own == std::string::npos ? "" : text.substr(own);
    }
};

void send_key(Display *dpy, Window window, KeySym keysym)
{
    XEvent e = {};
    e.xkey.type = KeyPress;
    e.xkey.display = dpy;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(dpy);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(dpy, keysym);
    XSendEvent(dpy, window, False, KeyPressMask, &e);
    XFlush(dpy);
}

// The window's picture changes: the engine is drawing.
bool drawing(Display *dpy, Window window)
{
    Pixels before, after;
    for (int i = 0; i < 50; i++) {
        if (!grab_window(dpy, window, &before))
            return false;
        usleep(100000);
        if (!grab_window(dpy, window, &after))
            return false;
        if (before.rgb != after.rgb)
            return true;
    }
    return false;
}

struct UnreadCase {
    const char *name;
    std::vector<std::string> args;   // -bg nosuchcolor: lines at start-up
    int flood;                       // unknown client messages sent while it runs
};

void PrintTo(const UnreadCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnreadStderr : public testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadStderr, DrawsOnQuitsOnQAndCountsTheLostLines)
{
    const UnreadCase &c = GetParam();
    TolerantClient x;
    ASSERT_NE(x.dpy, nullptr);
    FullPipe full;
    ASSERT_GE(full.writer, 0);
    int flags = fcntl(full.writer, F_GETFL);
    RunOptions options;
    options.stderr_fd = full.writer;
    std::vector<std::string> args = {"-geometry", "320x240"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Process p;
    ASSERT_TRUE(p.start(engine_command(args), options));
    std::vector<Window> own = wait_for_windows_of_pid(x.dpy, p.pid(), 1, 30);
    ASSERT_EQ(own.size(), 1u) << "no window with standard error full";
    Window w = own[0];
    EXPECT_TRUE(drawing(x.dpy, w)) << "not drawing with standard error full";

    Atom types[2] = {XInternAtom(x.dpy, "FLOOD_ONE", False), XInternAtom(x.dpy, "FLOOD_TWO", False)};
    for (int i = 0; i < c.flood; i++)
        send_message(x.dpy, w, types[i % 2], None);
    XSync(x.dpy, False);
    if (c.flood) {
        EXPECT_TRUE(drawing(x.dpy, w)) << "not drawing after the flood";
    }
    EXPECT_EQ(full.drain(0), "") << "a line got into a full pipe";

    // Room again: the next line says how many were lost before it.
    send_message(x.dpy, w, XInternAtom(x.dpy, "AFTER_THE_FLOOD", False), None);
    XSync(x.dpy, False);
    std::string after;
    for (int i = 0; i < 100 && after.find('\n', after.find("AFTER")) == std::string::npos; i++)
        after += full.drain(0.1);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(after, m,
                                 std::regex("engine: ([0-9]+) lines lost: standard error was full\n"
                                            "engine: unknown ClientMessage AFTER_THE_FLOOD "
                                            "received!\n")))
        << after;
    if (!m.empty()) {
        EXPECT_GE(std::stol(m[1].str()), 1);
    }

    send_key(x.dpy, w, XK_q);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(fcntl(full.writer, F_GETFL), flags) << "the parent's description changed";
}

INSTANTIATE_TEST_SUITE_P(
    Stderr, UnreadStderr,
    testing::Values(
        // The toolkit's warning and the program's two lines at start-up.
        UnreadCase{"atStartUp", {"-bg", "nosuchcolor"}, 0},
        // A line a second for each of two types while the pipe stays full.
        UnreadCase{"midRunFlood", {}, 20000},
        UnreadCase{"atStartUpAndMidRun", {"-bg", "nosuchcolor"}, 20000}),
    [](const auto &info) { return std::string(info.param.name); });

// The limit on plain values: messages in order, each with its type, protocol
// and time, and whether it is shown and with what count owed before it.
TEST(FloodLimit, ALineASecondPerTypeWithTheCountOwed)
{
    struct Step {
        Atom type, protocol;
        double now;
        int shown;
        unsigned long owed;
    } steps[] = {
        {100, 0, 10.0, 1, 0},
        {100, 0, 10.1, 0, 0},
        {100, 0, 10.9, 0, 0},
        {200, 0, 10.9, 1, 0},        // another type has its own second
        {100, 7, 10.9, 1, 0},        // so has another protocol of a type
        {100, 0, 11.0, 1, 2},        // a second after its line: the two left out first
        {100, 0, 11.5, 0, 0},
        {100, 0, 13.0, 1, 1},
        {100, 0, 20.0, 1, 0},        // nothing left out: nothing owed
        {200, 0, 20.0, 1, 0},
    };
    ClientMessageLimits limits = {};
    for (const Step &s : steps) {
        unsigned long owed = 99;
        int shown = client_message_limit_take(&limits, s.type, s.protocol, s.now, &owed);
        EXPECT_EQ(shown, s.shown) << s.type << " " << s.protocol << " at " << s.now;
        if (shown) {
            EXPECT_EQ(owed, s.owed) << s.type << " " << s.protocol << " at " << s.now;
        }
    }
}

std::vector<unsigned long> settled(ClientMessageLimits *limits)
{
    std::vector<unsigned long> counts;
    client_message_limits_settle(
        limits,
        [](unsigned long count, void *arg) {
            static_cast<std::vector<unsigned long> *>(arg)->push_back(count);
        },
        &counts);
    return counts;
}

// More types within a second than there are slots: the rest share one, and
// a slot goes to a new type only once its own has been quiet for a second
// with nothing owed.
TEST(FloodLimit, TypesBeyondTheSlotsShareOneLineASecond)
{
    ClientMessageLimits limits = {};
    unsigned long owed = 0;
    const Atom first = 1000;
    for (Atom t = first; t < first + CLIENT_MESSAGE_LIMIT_SLOTS; t++)
        EXPECT_TRUE(client_message_limit_take(&limits, t, 0, 5.0, &owed)) << t;
    EXPECT_TRUE(client_message_limit_take(&limits, 1, 0, 5.0, &owed));
    for (Atom t = 2; t < 50; t++)
        EXPECT_FALSE(client_message_limit_take(&limits, t, 0, 5.5, &owed)) << t;
    // The first slot's type comes again within its second and owes one.
    EXPECT_FALSE(client_message_limit_take(&limits, first, 0, 5.9, &owed));

    // A second later every slot but the first is free for a new type.
    EXPECT_TRUE(client_message_limit_take(&limits, 60, 0, 6.0, &owed));
    EXPECT_EQ(owed, 0u);
    EXPECT_EQ(settled(&limits), (std::vector<unsigned long>{1, 48}));
    EXPECT_EQ(settled(&limits), std::vector<unsigned long>{});
}

}  // namespace
