// The frame loop through the real harness, driven with the fixture mode:
// the delay spent in slices with an event pass after each (seen through the
// frame-rate meter's slept time), routing of events to the mode, the bell,
// quit keys, window-manager messages and the orderly shut-down.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include "support/windows_fixture.h"
#include "support/windows_client.h"

using namespace client;

namespace {

// Runs the fixture as a separate process, sends it X events from the test's own connection and
// judges it by its log, the bells it rings and its exit status. A typical test waits for the first
// frame, finds the window in the log and focuses it, then sends input followed by a sentinel key.
// Once the sentinel is logged, earlier input counts as handled and the log can be checked. Most
// tests finish with this close request and expect status 0. The is_advance_key tests call that
// function directly, with events built by hand.
void close_request(Display *dpy, Window window)
{
    send_client_message(dpy, window, atom(dpy, "WM_PROTOCOLS"), long(atom(dpy, "WM_DELETE_WINDOW")));
}

// The slept totals the fixture's meter draw saw for the window, in order.
std::vector<unsigned long> meter_totals(const std::string &err, Window window)
{
    std::vector<unsigned long> totals;
    // The window id is part of the prefix, so with two windows the totals of one are not mixed
    // with those of the other.
    std::string prefix = "meter " + hex(window) + " slept ";
    for (const auto &line : log_lines(err))
        if (line.compare(0, prefix.size(), prefix) == 0)
            totals.push_back(strtoul(line.c_str() + prefix.size(), nullptr, 10));
    return totals;
}

// Collects the slept total logged with each sentinel, in log order. The totals stay text, to be
// compared with the allowed strings.
std::vector<std::string> sentinel_values(const std::string &err)
{
    std::vector<std::string> values;
    for (const auto &line : log_lines(err)) {
        int n;
        char value[32];
        // Both fields have to be read for the line to count. The width of 31 leaves room for the
        // closing null in the 32 bytes.
        if (sscanf(line.c_str(), "sentinel %d slept %31s", &n, value) == 2)
            values.push_back(value);
    }
    return values;
}

struct MeterCase {
    const char *delay;
    // The slept total expected at each meter draw after the first.
    unsigned long per_frame;
};

class SleptTime : public testing::TestWithParam<MeterCase> {};

// The total must be exact although the delay is cut into slices of at most 33333 microseconds. A
// delay of 100000 is slept as three full slices and a last one of 1, and the meter has to see
// 100000, neither 99999 nor 133332.
TEST_P(SleptTime, MeterCountsEverySliceOfTheDelay)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-fps"}, {std::string("FIXTURE_DELAY=") + GetParam().delay}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    Window w = fixture_windows(&p).at(0);
    // Each frame's meter line comes after its draw line, so the fifth draw means that at least
    // four meter lines are already in the log.
    ASSERT_TRUE(wait_for_count(&p, "draw " + hex(w), 5)) << p.err_so_far();
    auto totals = meter_totals(p.err_so_far(), w);
    ASSERT_GE(totals.size(), 4u);
    // The first frame follows one sync and one event pass, no sleep.
    EXPECT_EQ(totals[0], 0u);
    // Equality on every frame also shows that the count starts again from zero each time; a
    // running sum would give 200000 at the second delay of 100000.
    for (size_t i = 1; i < totals.size(); i++)
        EXPECT_EQ(totals[i], GetParam().per_frame) << "frame " << i;
    close_request(x.dpy, w);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// The values sit around the slice length: no delay, the shortest one, one just under a slice, one
// a microsecond over it, and one of several slices.
INSTANTIATE_TEST_SUITE_P(Delays, SleptTime,
                         testing::Values(MeterCase{"100000", 100000}, MeterCase{"30000", 30000},
                                         MeterCase{"0", 0}, MeterCase{"1", 1},
                                         MeterCase{"33334", 33334}));

struct PassCase {
    const char *name;
    const char *delay;
    std::vector<std::string> allowed;   // slept totals an event pass may see
    bool one_frame;                     // the delay never ends during the test
};

class EventPasses : public testing::TestWithParam<PassCase> {};

// Each sentinel logs how much had been slept when an event pass picked it up. With passes only at
// the ends of slices, a delay of 100000 can show 33333, 66666, 99999 or 100000 and nothing
// between.
TEST_P(EventPasses, ComeAfterEverySlice)
{
    const PassCase &c = GetParam();
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-fps"}, {std::string("FIXTURE_DELAY=") + c.delay}));
    // The event pass before the first frame has slept 0, which is not among the allowed totals.
    // Waiting for a meter line puts that pass behind us.
    ASSERT_TRUE(wait_for_log(&p, "meter ")) << p.err_so_far();
    Window w = fixture_windows(&p).at(0);
    Keyboard keys{x.dpy};
    keys.focus(w);
    int sentinels = 0;
    // Each sentinel is waited for before the next is sent, so the twelve are spread over different
    // passes.
    for (int i = 0; i < 12; i++)
        ASSERT_TRUE(keys.sentinel(&p, &sentinels)) << p.err_so_far();
    auto values = sentinel_values(p.err_so_far());
    ASSERT_EQ(values.size(), 12u);
    for (const auto &v : values) {
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), v), c.allowed.end())
            << "an event pass saw " << v << " microseconds slept";
    }
    // A single draw line after twelve sentinels shows that they were all handled inside one
    // unfinished delay.
    if (c.one_frame) {
        EXPECT_EQ(count_lines(log_lines(p.err_so_far()), "draw " + hex(w)), 1);
    }
    // With the endless delays the close request is itself handled between two slices; otherwise
    // the wait below would run out.
    close_request(x.dpy, w);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// The totals at the ends of the first slices. For 3000 slices that reaches 99999000 microseconds,
// about 100 seconds of sleep, which bounds how long the sentinels may take.
std::vector<std::string> multiples_of_slice(int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; i++)
        out.push_back(std::to_string(33333UL * i));
    return out;
}

// As 32-bit values -1 and 4294967295 are the same bits, so both cases expect the same totals.
INSTANTIATE_TEST_SUITE_P(
    Delays, EventPasses,
    testing::Values(PassCase{"tenthOfASecond", "100000", {"33333", "66666", "99999", "100000"}, false},
                    // -1 is a 32-bit count of microseconds: over an hour.
                    PassCase{"minusOne", "-1", multiples_of_slice(3000), true},
                    PassCase{"allOnes", "4294967295", multiples_of_slice(3000), true}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks the order of calls in a frame with two windows: both draws, then both meters. It also
// checks that each meter gets the full delay rather than a share of it.
TEST(PairedMeters, EachWindowHasItsOwnAndBothAreDrawnAfterBothFrames)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-fps", "-pair"}, {"FIXTURE_DELAY=100000"}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 2u);
    Window w1 = windows[0], w2 = windows[1];
    // The first frame's total is 0, so the third 100000 of the second window, whose meter is drawn
    // last, completes four frames.
    ASSERT_TRUE(wait_for_count(&p, "meter " + hex(w2) + " slept 100000", 3)) << p.err_so_far();

    std::vector<std::string> sequence;
    for (const auto &line : log_lines(p.err_so_far()))
        if (line.compare(0, 5, "draw ") == 0 || line.compare(0, 6, "meter ") == 0 ||
            line.compare(0, 6, "start ") == 0)
            sequence.push_back(line);
    std::vector<std::string> want = {"start " + hex(w1), "start " + hex(w2)};
    for (int frame = 0; frame < 4; frame++) {
        // No delay comes before the first frame.
        std::string slept = frame == 0 ? "0" : "100000";
        want.push_back("draw " + hex(w1));
        want.push_back("draw " + hex(w2));
        want.push_back("meter " + hex(w1) + " slept " + slept);
        want.push_back("meter " + hex(w2) + " slept " + slept);
    }
    // Checked before the resize, which would otherwise pad a short log with empty strings.
    ASSERT_GE(sequence.size(), want.size());
    // The fixture is still running and may have logged further frames; only the first four are
    // compared.
    sequence.resize(want.size());
    EXPECT_EQ(sequence, want);

    // Closing one window of the pair ends the whole program, and both windows are still freed.
    close_request(x.dpy, w1);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Meters go first, then the windows, each in window order.
    std::vector<std::string> ending;
    // The comparison is made at the start of the line, so "free " does not also match the
    // "meter-free " lines.
    for (const auto &line : log_lines(r.err))
        if (line.compare(0, 5, "free ") == 0 || line.compare(0, 11, "meter-free ") == 0 ||
            line.compare(0, 5, "exit ") == 0)
            ending.push_back(line);
    EXPECT_EQ(ending, (std::vector<std::string>{"meter-free " + hex(w1), "meter-free " + hex(w2),
                                                 "free " + hex(w1), "free " + hex(w2), "exit 0"}));
}

// The later -no-fps overrides -fps. The frames go on as before, but neither a meter draw nor a
// meter free may be logged.
TEST(NoMeter, WithoutDoFPSNoMeterCallRuns)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-fps", "-no-fps"}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    Window w = fixture_windows(&p).at(0);
    ASSERT_TRUE(wait_for_count(&p, "draw " + hex(w), 3));
    close_request(x.dpy, w);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Five letters without a space, so that "meter " and "meter-free " are both caught.
    for (const auto &line : log_lines(r.err))
        EXPECT_NE(line.compare(0, 5, "meter"), 0) << line;
    EXPECT_TRUE(has_line(log_lines(r.err), "free " + hex(w)));
}

// With a null state the process must die by SIGABRT and not by an exit status. The log shows how
// far it came: the start hook ran, but no first frame followed.
TEST(StartWindow, NullStateAbortsTheProcess)
{
    RunResult r;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {}, {"FIXTURE_NULL_STATE=1"}));
    r = p.wait(30);
    EXPECT_EQ(r.term_signal, SIGABRT) << r.err;
    bool started = false;
    for (const auto &line : log_lines(r.err))
        started |= line.compare(0, 6, "start ") == 0;
    EXPECT_TRUE(started);
    EXPECT_FALSE(has_line(log_lines(r.err), "first-frame"));
}

// ---- Keys and clicks ----

// The fixture running, consuming what `consume` names (when given), with its
// window focused and the bells rung so far taken.
struct FocusedFixture {
    // Members are built in the order they are declared. The bell watch and the keyboard take their
    // display from these connections, so the connections have to stay first.
    Connection x, watcher;
    BellWatch bells{watcher.dpy};
    Keyboard keys{x.dpy};
    Process p;
    Window w = 0;

    // The assertions return from this function only. Callers wrap it in ASSERT_NO_FATAL_FAILURE,
    // or they would go on with a fixture that never started.
    void start(const char *consume)
    {
        // Watching begins before the fixture starts, and what has rung by the end of the setup is
        // thrown away below, so a test counts its own bells only.
        ASSERT_TRUE(bells.begin());
        std::vector<std::string> env;
        // With a null consume the variable is not passed at all, and the mode leaves keys and
        // clicks to the loop.
        if (consume)
            env.push_back(std::string("FIXTURE_CONSUME=") + consume);
        ASSERT_TRUE(start_fixture(&p, {}, env));
        ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
        w = fixture_windows(&p).at(0);
        keys.focus(w);
        bells.take();
    }
};

struct KeyCase {
    const char *name;
    std::vector<std::vector<KeySym>> keys;   // each: the key last, modifiers before it
    const char *consume;
    // Compared only when the case does not quit; in the quitting cases the 0 is a filler.
    int bells;
    bool quits;
};

class Keys : public testing::TestWithParam<KeyCase> {};

// A key that the mode does not consume either quits, rings the bell once, or does nothing if it is
// a modifier. The mode is asked first, so a consumed Escape or q does not quit.
TEST_P(Keys, BellQuitOrNothing)
{
    const KeyCase &c = GetParam();
    FocusedFixture f;
    ASSERT_NO_FATAL_FAILURE(f.start(c.consume));

    for (const auto &combo : c.keys) {
        // A keysym missing from the server's keymap has keycode 0. Without this check a silent
        // case could pass because nothing was pressed.
        for (KeySym k : combo)
            ASSERT_NE(XKeysymToKeycode(f.x.dpy, k), 0) << XKeysymToString(k) << " has no key";
        // The last entry is the key itself and the rest are held down with it, so a combination
        // must not be empty.
        std::vector<KeySym> modifiers(combo.begin(), combo.end() - 1);
        f.keys.press(combo.back(), modifiers);
    }
    // No sentinel here: the program is on its way out and might never log it. The exit status and
    // the last log lines are the proof instead.
    if (c.quits) {
        RunResult r = f.p.wait(30);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_TRUE(has_line(log_lines(r.err), "free " + hex(f.w)));
        EXPECT_TRUE(has_line(log_lines(r.err), "exit 0"));
        EXPECT_EQ(messages(r.err), "");
    } else {
        int sentinels = 0;
        // The bells are counted only after the sentinel has come through, when the earlier keys
        // have been handled. The cases expecting 0 rely on the sentinel itself not ringing.
        ASSERT_TRUE(f.keys.sentinel(&f.p, &sentinels)) << f.p.err_so_far();
        EXPECT_EQ(f.bells.take(), c.bells);
        close_request(f.x.dpy, f.w);
        RunResult r = f.p.wait(30);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(messages(r.err), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    testing::Values(
        KeyCase{"letterRings", {{XK_x}}, nullptr, 1, false},
        KeyCase{"twoLettersRingTwice", {{XK_x}, {XK_y}}, nullptr, 2, false},
        KeyCase{"shiftedLetterRingsOnce", {{XK_Shift_L, XK_x}}, nullptr, 1, false},
        KeyCase{"controlLetterRings", {{XK_Control_L, XK_x}}, nullptr, 1, false},
        KeyCase{"functionKeyRings", {{XK_F1}}, nullptr, 1, false},
        KeyCase{"unconsumedReturnRings", {{XK_Return}}, nullptr, 1, false},
        KeyCase{"shiftAloneIsSilent", {{XK_Shift_L}}, nullptr, 0, false},
        KeyCase{"modifiersAreSilent",
                // Caps Lock twice, so it is left off for the next case.
                {{XK_Shift_R}, {XK_Control_L}, {XK_Control_R}, {XK_Caps_Lock}, {XK_Caps_Lock},
                 {XK_Alt_L}, {XK_Meta_L}, {XK_Super_L}},
                nullptr, 0, false},
        KeyCase{"consumedLetterIsSilent", {{XK_x}}, "x", 0, false},
        KeyCase{"consumedEscapeDoesNotQuit", {{XK_Escape}}, "Escape", 0, false},
        KeyCase{"consumedQDoesNotQuit", {{XK_q}}, "q", 0, false},
        KeyCase{"q", {{XK_q}}, nullptr, 0, true},
        KeyCase{"capitalQ", {{XK_Shift_L, XK_q}}, nullptr, 0, true},
        KeyCase{"escape", {{XK_Escape}}, nullptr, 0, true},
        KeyCase{"controlC", {{XK_Control_L, XK_c}}, nullptr, 0, true},
        KeyCase{"ringThenQuit", {{XK_x}, {XK_q}}, nullptr, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct ClickCase {
    const char *name;
    unsigned int button;
    // The word "button" makes the mode consume clicks; null leaves them to ring the bell.
    const char *consume;
    int bells;
};

class Clicks : public testing::TestWithParam<ClickCase> {};

// The log line shows that the mode was offered the click and what it answered, and the bell shows
// what the loop made of that answer. Wheel steps arrive as button presses, so they ring as well.
TEST_P(Clicks, UnconsumedClickRings)
{
    const ClickCase &c = GetParam();
    FocusedFixture f;
    ASSERT_NO_FATAL_FAILURE(f.start(c.consume));
    f.keys.click(f.w, c.button);
    int sentinels = 0;
    ASSERT_TRUE(f.keys.sentinel(&f.p, &sentinels)) << f.p.err_so_far();
    EXPECT_TRUE(has_line(log_lines(f.p.err_so_far()),
                         "button " + std::to_string(c.button) + " window " + hex(f.w) +
                             " consumed=" + (c.consume ? "1" : "0")));
    EXPECT_EQ(f.bells.take(), c.bells);
    close_request(f.x.dpy, f.w);
    EXPECT_EQ(f.p.wait(30).exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Clicks,
                         testing::Values(ClickCase{"left", 1, nullptr, 1},
                                         ClickCase{"right", 3, nullptr, 1},
                                         ClickCase{"wheel", 4, nullptr, 1},
                                         ClickCase{"consumed", 1, "button", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Both windows get the same input, and each must log it exactly once under its own id. If
// everything went to one window, the counts would be 2 and 0.
TEST(PairedEvents, KeysAndClicksReachTheWindowTheyHappenIn)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-pair"}, {"FIXTURE_CONSUME=x,button"}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    auto windows = fixture_windows(&p);
    ASSERT_EQ(windows.size(), 2u);
    Keyboard keys{x.dpy};
    int sentinels = 0;
    for (Window w : windows) {
        // The click goes to whichever window is on top at that place, so this one is raised in
        // case the other overlaps it.
        XRaiseWindow(x.dpy, w);
        keys.focus(w);
        keys.press(XK_x);
        keys.click(w, 1);
        ASSERT_TRUE(keys.sentinel(&p, &sentinels)) << p.err_so_far();
    }
    auto lines = log_lines(p.err_so_far());
    for (Window w : windows) {
        EXPECT_EQ(count_lines(lines, "key x window " + hex(w) + " advance=0 consumed=1"), 1);
        EXPECT_EQ(count_lines(lines, "button 1 window " + hex(w) + " consumed=1"), 1);
    }
    // The second window is closed this time, and that ends the program just as closing the first
    // does.
    close_request(x.dpy, windows[1]);
    EXPECT_EQ(p.wait(30).exit_status, 0);
}

struct AdvanceCase {
    KeySym keysym;
    unsigned int state;
    int advance;
};

// Each event is filled in by hand and given straight to the function, so no window or focus is
// needed. The function works from the keycode and modifier state, as it would for a real key
// press. Control keeps the low five bits of a letter: j is 0x6a and becomes 0x0a, the line feed.
TEST(IsAdvanceKey, TheKeysThatSwitchToAnotherScene)
{
    Connection x;
    const AdvanceCase cases[] = {
        {XK_Tab, 0, 1},         {XK_Return, 0, 1},      {XK_space, 0, 1},
        {XK_Left, 0, 1},        {XK_Up, 0, 1},          {XK_Right, 0, 1},
        {XK_Down, 0, 1},        {XK_Prior, 0, 1},       {XK_Next, 0, 1},
        {XK_KP_Enter, 0, 1},
        // Control with j, i and m types line feed, tab and return.
        {XK_j, ControlMask, 1}, {XK_i, ControlMask, 1}, {XK_m, ControlMask, 1},
        {XK_a, 0, 0},           {XK_z, ShiftMask, 0},   {XK_q, 0, 0},
        {XK_j, 0, 0},           {XK_Home, 0, 0},        {XK_End, 0, 0},
        {XK_Escape, 0, 0},      {XK_F1, 0, 0},          {XK_Shift_L, 0, 0},
        {XK_BackSpace, 0, 0},   {XK_Delete, 0, 0},      {XK_Insert, 0, 0},
    };
    for (const AdvanceCase &c : cases) {
        XEvent event = {};
        event.xkey.type = KeyPress;
        // Keycodes mean something only together with a server's keymap, so the event has to carry
        // a live display.
        event.xkey.display = x.dpy;
        event.xkey.window = DefaultRootWindow(x.dpy);
        event.xkey.keycode = XKeysymToKeycode(x.dpy, c.keysym);
        event.xkey.state = c.state;
        // A keysym with no key would leave keycode 0, and the cases expecting 0 would then pass
        // without testing their key.
        ASSERT_NE(event.xkey.keycode, 0u) << XKeysymToString(c.keysym);
        EXPECT_EQ(is_advance_key(&event), c.advance)
            << XKeysymToString(c.keysym) << " state " << c.state;
    }
}

TEST(IsAdvanceKey, LinefeedKeyWhenTheKeymapHasOne)
{
    Connection x;
    // The default keymap has no Linefeed key: give a free keycode one.
    int low, high;
    XDisplayKeycodes(x.dpy, &low, &high);
    int per = 0;
    // The keymap comes as one flat array with per entries for each keycode, starting at low. With
    // low 8 and per 7, keycode 10 has the entries 14 to 20.
    KeySym *map = XGetKeyboardMapping(x.dpy, KeyCode(low), high - low + 1, &per);
    ASSERT_NE(map, nullptr);
    int spare = 0;
    // Searches from the top for a keycode with no symbol at all, so that no key in use is
    // overwritten. Keycodes start at 8 or above, which leaves 0 free to mean "none found".
    for (int code = high; code >= low && !spare; code--) {
        bool empty = true;
        for (int i = 0; i < per; i++)
            empty &= map[(code - low) * per + i] == NoSymbol;
        if (empty)
            spare = code;
    }
    XFree(map);
    ASSERT_NE(spare, 0);
    KeySym linefeed = XK_Linefeed;
    // One keycode with one symbol, so only the unshifted level is set; the event below has state 0
    // and reads that one.
    XChangeKeyboardMapping(x.dpy, spare, 1, &linefeed, 1);
    // The change has to reach the server before the new connection below asks for the keymap.
    XSync(x.dpy, False);
    // A fresh connection reads the changed keymap.
    XCloseDisplay(x.dpy);
    x.dpy = XOpenDisplay(nullptr);
    XEvent event = {};
    event.xkey.type = KeyPress;
    event.xkey.display = x.dpy;
    event.xkey.keycode = unsigned(spare);
    EXPECT_EQ(is_advance_key(&event), 1);
    KeySym none = NoSymbol;
    // The keymap belongs to the server and not to this connection, so the key is emptied again for
    // the tests that follow.
    XChangeKeyboardMapping(x.dpy, spare, 1, &none, 1);
    XSync(x.dpy, False);
}

// The mode is told with each key whether it is an advance key. Both keys are consumed here, so the
// logged flag is all that differs between them.
TEST(KeysThroughTheLoop, ModeSeesAdvanceKeysAsSuch)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {}, {"FIXTURE_CONSUME=space,a"}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    Window w = fixture_windows(&p).at(0);
    Keyboard keys{x.dpy};
    keys.focus(w);
    keys.press(XK_space);
    keys.press(XK_a);
    int sentinels = 0;
    ASSERT_TRUE(keys.sentinel(&p, &sentinels));
    auto lines = log_lines(p.err_so_far());
    EXPECT_TRUE(has_line(lines, "key space window " + hex(w) + " advance=1 consumed=1"));
    EXPECT_TRUE(has_line(lines, "key a window " + hex(w) + " advance=0 consumed=1"));
    close_request(x.dpy, w);
    EXPECT_EQ(p.wait(30).exit_status, 0);
}

// ---- Client messages ----

struct MessageCase {
    const char *name;
    const char *type;   // atom name; null for None; "#n" for a raw atom number
    const char *data;   // likewise
    // The exact text expected from the fixture, including the line end.
    const char *message;
};

// Lets a table entry stand for no atom, a raw number or a name. The raw form reaches atoms that
// have no name on the server, which looking up a name could not produce.
Atom atom_of(Display *dpy, const char *text)
{
    if (!text)
        return None;
    // Base 0 lets the number be written in hexadecimal: "#0x1ffffff0" gives 536870896.
    if (text[0] == '#')
        return Atom(strtoul(text + 1, nullptr, 0));
    return atom(dpy, text);
}

class ClientMessages : public testing::TestWithParam<MessageCase> {};

// An unknown message must leave one line in the log and nothing else. Asking the server for the
// name of a bogus atom brings a BadAtom error; the program has to survive that and print (null),
// as it does for None. For WM_PROTOCOLS the protocol's name is added in brackets.
TEST_P(ClientMessages, UnknownOnesAreReportedAndIgnored)
{
    const MessageCase &c = GetParam();
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {}));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    Window w = fixture_windows(&p).at(0);
    send_client_message(x.dpy, w, atom_of(x.dpy, c.type), long(atom_of(x.dpy, c.data)));
    Keyboard keys{x.dpy};
    keys.focus(w);
    int sentinels = 0;
    // The sentinel shows two things: the loop is still running, and the message sent before it has
    // been dealt with.
    ASSERT_TRUE(keys.sentinel(&p, &sentinels)) << "still running: " << p.err_so_far();
    EXPECT_EQ(messages(p.err_so_far()), std::string(c.message));
    close_request(x.dpy, w);
    EXPECT_EQ(p.wait(30).exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientMessages,
    testing::Values(
        MessageCase{"otherType", "FIXTURE_OTHER_MESSAGE", "WM_DELETE_WINDOW",
                    "fixture: unknown ClientMessage FIXTURE_OTHER_MESSAGE received!\n"},
        MessageCase{"noType", nullptr, nullptr, "fixture: unknown ClientMessage (null) received!\n"},
        MessageCase{"bogusType", "#0x1ffffff0", nullptr,
                    "fixture: unknown ClientMessage (null) received!\n"},
        MessageCase{"otherProtocol", "WM_PROTOCOLS", "FIXTURE_OTHER_PROTOCOL",
                    "fixture: unknown ClientMessage WM_PROTOCOLS[FIXTURE_OTHER_PROTOCOL] received!\n"},
        MessageCase{"takeFocus", "WM_PROTOCOLS", "WM_TAKE_FOCUS",
                    "fixture: unknown ClientMessage WM_PROTOCOLS[WM_TAKE_FOCUS] received!\n"},
        MessageCase{"noProtocol", "WM_PROTOCOLS", nullptr,
                    "fixture: unknown ClientMessage WM_PROTOCOLS[(null)] received!\n"},
        MessageCase{"bogusProtocol", "WM_PROTOCOLS", "#0x1ffffff0",
                    "fixture: unknown ClientMessage WM_PROTOCOLS[(null)] received!\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct PingCase {
    const char *name;
    // True makes the test create a window of its own and name it to the fixture as the virtual
    // root.
    bool own_virtual_root;
};

class Ping : public testing::TestWithParam<PingCase> {};

// A ping has to come back once, to the virtual root, with its data unchanged. A second connection
// listens for it, so the answer is seen as a window manager would see it.
TEST_P(Ping, AnsweredToTheVirtualRoot)
{
    Connection x, listener;
    Window root = DefaultRootWindow(listener.dpy);
    Window vroot = root;
    std::vector<std::string> env = {"VELLUMBRA_WINDOW"};
    if (GetParam().own_virtual_root) {
        vroot = XCreateSimpleWindow(listener.dpy, root, 0, 0, 10, 10, 0, 0, 0);
        env = {"VELLUMBRA_WINDOW=" + hex(vroot)};
    }
    // An event sent with a mask goes to the clients that selected part of that mask on the window.
    // This selection is what lets the listener receive the answer.
    XSelectInput(listener.dpy, root, PropertyChangeMask);
    // The root stays watched in the virtual root case, so an answer sent there by mistake is
    // received and fails the window check.
    if (vroot != root)
        XSelectInput(listener.dpy, vroot, PropertyChangeMask);
    // The selections must be in force on the server before the fixture can answer.
    XSync(listener.dpy, False);

    Process p;
    ASSERT_TRUE(start_fixture(&p, {}, env));
    ASSERT_TRUE(wait_for_log(&p, "first-frame")) << p.err_so_far();
    Window w = fixture_windows(&p).at(0);
    Atom protocols = atom(x.dpy, "WM_PROTOCOLS");
    Atom ping = atom(x.dpy, "_NET_WM_PING");
    // 4242 takes the place of the timestamp. It is an arbitrary value, easily recognised when it
    // comes back.
    send_client_message(x.dpy, w, protocols, long(ping), 4242);
    Keyboard keys{x.dpy};
    keys.focus(w);
    int sentinels = 0;
    ASSERT_TRUE(keys.sentinel(&p, &sentinels)) << p.err_so_far();

    // The round trip brings in the events already sent to this connection, so the loop below can
    // stop as soon as nothing is pending.
    XSync(listener.dpy, False);
    int answers = 0;
    while (XPending(listener.dpy)) {
        XEvent event;
        XNextEvent(listener.dpy, &event);
        // The same selection also delivers ordinary property changes, which are of no interest
        // here.
        if (event.type != ClientMessage)
            continue;
        answers++;
        EXPECT_EQ(event.xclient.window, vroot);
        EXPECT_TRUE(event.xclient.send_event);
        EXPECT_EQ(event.xclient.message_type, protocols);
        EXPECT_EQ(Atom(event.xclient.data.l[0]), ping);
        EXPECT_EQ(event.xclient.data.l[1], 4242);
        // The third value names the pinged window, which is how the receiver can tell who answered
        // when the event itself is addressed to the root.
        EXPECT_EQ(Window(event.xclient.data.l[2]), w);
    }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(messages(p.err_so_far()), "");
    close_request(x.dpy, w);
    EXPECT_EQ(p.wait(30).exit_status, 0);
    if (vroot != root)
        XDestroyWindow(listener.dpy, vroot);
}

INSTANTIATE_TEST_SUITE_P(Roots, Ping,
                         testing::Values(PingCase{"root", false}, PingCase{"virtualRoot", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A close request does not cut the program short: the meter is freed first, then the window, and
// only then does it exit with 0.
TEST(CloseRequest, RunsTheFullShutDown)
{
    Connection x;
    Process p;
    ASSERT_TRUE(start_fixture(&p, {"-fps"}));
    // Makes sure that the meter has been in use, so that there is one to free.
    ASSERT_TRUE(wait_for_log(&p, "meter ")) << p.err_so_far();
    Window w = fixture_windows(&p).at(0);
    close_request(x.dpy, w);
    RunResult r = p.wait(30);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> ending;
    for (const auto &line : log_lines(r.err))
        if (line.compare(0, 5, "free ") == 0 || line.compare(0, 11, "meter-free ") == 0 ||
            line.compare(0, 5, "exit ") == 0)
            ending.push_back(line);
    EXPECT_EQ(ending, (std::vector<std::string>{"meter-free " + hex(w), "free " + hex(w), "exit 0"}));
    EXPECT_EQ(messages(r.err), "");
}

}  // namespace
