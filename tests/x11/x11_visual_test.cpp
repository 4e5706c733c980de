// Visual selection on real servers of different kinds: 24-, 16- and 30-bit
// TrueColor screens with and without the extra GL and alpha visuals, 8-bit
// screens whose default is PseudoColor or StaticGray, and a server with two
// screens. The expected visual is described by what it is (class, depth,
// first or last of its kind in the server's list), looked up independently.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/harness.h"
#include "support/xvfb.h"
#include "x11/visual.h"

// No GL hook here unless a test installs one.
HarnessTable harness_table = {};

namespace {

// One running X server with a toolkit context and a connection of its own. Tests that ask for the
// same arguments share it, so a resource that one of them sets is still in the display's database
// for the next.
struct Server {
    XvfbServer xvfb;
    XtAppContext app = nullptr;
    Display *dpy = nullptr;
};

// Each kind of server is started once for the whole program.
Server *server_of(const std::string &args)
{
    // The key is the argument string exactly as written. The slot is filled only once the server
    // runs and the display is open, so after a failure it stays null and the next call tries
    // again.
    static std::map<std::string, std::unique_ptr<Server>> servers;
    auto &slot = servers[args];
    if (slot)
        return slot.get();
    auto server = std::make_unique<Server>();
    std::vector<std::string> argv;
    size_t start = 0;
    // Cuts the string at its spaces: "-screen 0 640x480x24" becomes three arguments. The test for
    // end > start keeps doubled spaces from producing empty ones.
    while (start < args.size()) {
        size_t end = args.find(' ', start);
        if (end == std::string::npos)
            end = args.size();
        if (end > start)
            argv.push_back(args.substr(start, end - start));
        start = end + 1;
    }
    if (!server->xvfb.start(argv))
        return nullptr;
    // Xt must be initialised once in a process, however many servers are started, hence a flag
    // that outlives the call.
    static bool toolkit = false;
    if (!toolkit) {
        XtToolkitInitialize();
        toolkit = true;
    }
    server->app = XtCreateApplicationContext();
    // XtOpenDisplay may rewrite argc and argv, so both are local and writable. The name "engine"
    // given here is the prefix under which set_visual_id stores its resource.
    int argc = 1;
    char name[] = "engine";
    char *argvv[] = {name, nullptr};
    server->dpy = XtOpenDisplay(server->app, server->xvfb.display().c_str(), "engine", "Engine",
                                nullptr, 0, &argc, argvv);
    if (!server->dpy)
        return nullptr;
    slot = std::move(server);
    return slot.get();
}

const char *const S24 = "-screen 0 640x480x24";   // GL and alpha visuals too
// Without GLX and Composite the server lists one visual of each kind, so FIRST and LAST mean the
// same one.
const char *const S24_PLAIN = "-screen 0 640x480x24 -extension GLX -extension Composite";
const char *const S24_NO_ALPHA = "-screen 0 640x480x24 -extension Composite";
const char *const S16 = "-screen 0 640x480x16 -extension Composite";
const char *const S30 = "-screen 0 640x480x30";
// The number after -cc is the X class of the default visual: 3 is PseudoColor, 0 is StaticGray.
const char *const S8_PSEUDO = "-screen 0 640x480x8 -cc 3";
const char *const S8_GRAY = "-screen 0 640x480x8 -cc 0 -extension GLX -extension Composite";
// The two screens differ in depth, 8 and 24, so a visual taken from the wrong one is noticed.
const char *const S_TWO =
    "-screen 0 640x480x8 -cc 3 -screen 1 320x200x24 -extension GLX -extension Composite";

// FIRST and LAST settle which visual is meant when several share class and depth; DEFAULT takes
// the screen's default visual and ignores both.
enum Pick { FIRST, LAST, DEFAULT };

struct Want {
    int visual_class;   // ignored for DEFAULT
    int depth;
    Pick pick;
};

// Finds the id by asking Xlib for the visuals of that screen, class and depth, without calling the
// code under test. The result is 0 when the server lists none, which a caller has to tell apart
// from a real id.
VisualID expected_visual(Display *dpy, int screen, Want want)
{
    if (want.pick == DEFAULT)
        return XVisualIDFromVisual(DefaultVisual(dpy, screen));
    // Only the fields named in the mask are read, so the rest of the template can stay unset.
    XVisualInfo tmpl;
    tmpl.screen = screen;
    tmpl.c_class = want.visual_class;
    tmpl.depth = want.depth;
    int n = 0;
    XVisualInfo *list =
        XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask | VisualDepthMask, &tmpl, &n);
    // The id is copied out before the list it came from is freed.
    VisualID id = 0;
    if (list && n > 0)
        id = list[want.pick == FIRST ? 0 : n - 1].visualid;
    if (list)
        XFree(list);
    return id;
}

// Puts the setting into the display's own resource database, replacing any earlier value. It can't
// take the setting away again, so a test for an absent one needs another display.
void set_visual_id(Display *dpy, const char *value)
{
    // A database that exists is changed in place, so the local handle need not be stored back.
    XrmDatabase db = XtDatabase(dpy);
    XrmPutStringResource(&db, "engine.visualID", value);
}

// A row names its visual by kind and not by id. Null and "" are different inputs: with "" the
// setting is present but empty.
struct ChooseCase {
    const char *server;
    const char *value;   // null: leave the setting absent
    Want want;
    const char *message; // expected standard error, "" for none
};

class ChooseVisual : public testing::TestWithParam<ChooseCase> {};

// Sets the value, looks up the expected visual independently, then runs choose_visual with
// standard error captured. Both the visual and the exact message are compared, so an unexpected
// warning fails a row as surely as a wrong choice.
TEST_P(ChooseVisual, PicksTheVisualAndSaysWhy)
{
    const ChooseCase &c = GetParam();
    // The expected messages begin with this name.
    program_name = "engine";
    program_class = "Engine";
    Server *server = server_of(c.server);
    ASSERT_NE(server, nullptr);
    Display *dpy = server->dpy;

    // An absent setting needs a database that never had one.
    Display *use = dpy;
    XtAppContext app = nullptr;
    if (!c.value) {
        // Earlier rows may have left a value in the shared display's database. A second connection
        // to the same server, in a context of its own, starts with a fresh one.
        app = XtCreateApplicationContext();
        int argc = 1;
        char name[] = "engine";
        char *argv[] = {name, nullptr};
        use = XtOpenDisplay(app, server->xvfb.display().c_str(), "engine", "Engine", nullptr, 0,
                            &argc, argv);
        ASSERT_NE(use, nullptr);
    } else {
        // Every row with a value writes it anew, so what an earlier row left on this shared
        // display does not matter.
        set_visual_id(dpy, c.value);
    }

    // Stopping here when there is no such visual separates a server that lacks it from a wrong
    // choice by choose_visual.
    VisualID want = expected_visual(use, 0, c.want);
    ASSERT_NE(want, 0u) << "the server offers no such visual";

    // Only choose_visual runs while the capture is open. It is closed before the checks because
    // gtest allows one capture at a time and a failing ASSERT would return with it still open.
    testing::internal::CaptureStderr();
    Visual *visual = choose_visual(DefaultScreenOfDisplay(use));
    std::string err = testing::internal::GetCapturedStderr();

    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(XVisualIDFromVisual(visual), want) << "value " << (c.value ? c.value : "(absent)");
    EXPECT_EQ(err, c.message);
    // Destroying the context also closes the display opened in it, so there is no separate close.
    if (app)
        XtDestroyApplicationContext(app);
}

const Want TC32_LAST = {TrueColor, 32, LAST};
// The zeros are placeholders, as DEFAULT ignores class and depth.
const Want DEFAULT_VISUAL = {0, 0, DEFAULT};

// Names match in any case, and messages show them in lower case. A value that can't be met gives
// the default visual and one line of explanation. Ids are decimal or 0x hex: 33 and 0x21 are the
// same visual, and 99999 is reported as 0x1869f. 4294967329 is 2^32 + 33, so cutting it to 32 bits
// would wrongly give the valid id 33; it must be refused instead. The id rows rely on the server
// numbering its first TrueColor visual 0x21 and its first DirectColor one 0x22.
INSTANTIATE_TEST_SUITE_P(
    TrueColor24, ChooseVisual,
    testing::Values(
        ChooseCase{S24, "best", TC32_LAST, ""},
        ChooseCase{S24, "truecolor", TC32_LAST, ""},
        ChooseCase{S24, "TrueColor", TC32_LAST, ""},
        ChooseCase{S24, "TRUECOLOR", TC32_LAST, ""},
        ChooseCase{S24, "", TC32_LAST, ""},
        ChooseCase{S24, nullptr, TC32_LAST, ""},
        ChooseCase{S24, "default", DEFAULT_VISUAL, ""},
        ChooseCase{S24, "Default", DEFAULT_VISUAL, ""},
        ChooseCase{S24, "directcolor", {DirectColor, 24, LAST}, ""},
        ChooseCase{S24, "color", DEFAULT_VISUAL, ""},
        ChooseCase{S24, "gl", TC32_LAST, ""},
        ChooseCase{S24, "GL", TC32_LAST, ""},
        ChooseCase{S24, "pseudocolor", DEFAULT_VISUAL, "engine: no visual of class pseudocolor.\n"},
        ChooseCase{S24, "PseudoColor", DEFAULT_VISUAL, "engine: no visual of class pseudocolor.\n"},
        ChooseCase{S24, "staticgray", DEFAULT_VISUAL, "engine: no visual of class staticgray.\n"},
        ChooseCase{S24, "GreyScale", DEFAULT_VISUAL, "engine: no visual of class greyscale.\n"},
        ChooseCase{S24, "staticcolor", DEFAULT_VISUAL, "engine: no visual of class staticcolor.\n"},
        ChooseCase{S24, "gray", DEFAULT_VISUAL, "engine: no GrayScale or StaticGray visuals.\n"},
        ChooseCase{S24, "GREY", DEFAULT_VISUAL, "engine: no GrayScale or StaticGray visuals.\n"},
        ChooseCase{S24, "mono", DEFAULT_VISUAL, "engine: no monochrome visuals.\n"},
        ChooseCase{S24, "Monochrome", DEFAULT_VISUAL, "engine: no monochrome visuals.\n"},
        ChooseCase{S24, "33", {TrueColor, 24, FIRST}, ""},
        ChooseCase{S24, "0x21", {TrueColor, 24, FIRST}, ""},
        ChooseCase{S24, "0X21", {TrueColor, 24, FIRST}, ""},
        ChooseCase{S24, "  0x21  ", {TrueColor, 24, FIRST}, ""},
        ChooseCase{S24, "34", {DirectColor, 24, FIRST}, ""},
        ChooseCase{S24, "0x22", {DirectColor, 24, FIRST}, ""},
        ChooseCase{S24, "0x21x", DEFAULT_VISUAL, "engine: unrecognized visual \"0x21x\".\n"},
        ChooseCase{S24, "33 34", DEFAULT_VISUAL, "engine: unrecognized visual \"33 34\".\n"},
        ChooseCase{S24, "0x", DEFAULT_VISUAL, "engine: unrecognized visual \"0x\".\n"},
        ChooseCase{S24, "Frobnicate", DEFAULT_VISUAL, "engine: unrecognized visual \"frobnicate\".\n"},
        ChooseCase{S24, "   ", DEFAULT_VISUAL, "engine: unrecognized visual \"   \".\n"},
        ChooseCase{S24, "0x7777", DEFAULT_VISUAL, "engine: no visual with id 0x7777.\n"},
        ChooseCase{S24, "99999", DEFAULT_VISUAL, "engine: no visual with id 0x1869f.\n"},
        ChooseCase{S24, "0", DEFAULT_VISUAL, "engine: no visual with id 0x0.\n"},
        // Visual ids have 32 bits; a wider number, or one with a sign, is
        // no id at all.
        ChooseCase{S24, "4294967295", DEFAULT_VISUAL, "engine: no visual with id 0xffffffff.\n"},
        ChooseCase{S24, "0xffffffff", DEFAULT_VISUAL, "engine: no visual with id 0xffffffff.\n"},
        ChooseCase{S24, "4294967329", DEFAULT_VISUAL,
                   "engine: unrecognized visual \"4294967329\".\n"},
        ChooseCase{S24, "0x100000021", DEFAULT_VISUAL,
                   "engine: unrecognized visual \"0x100000021\".\n"},
        ChooseCase{S24, "99999999999999999999999", DEFAULT_VISUAL,
                   "engine: unrecognized visual \"99999999999999999999999\".\n"},
        ChooseCase{S24, "-33", DEFAULT_VISUAL, "engine: unrecognized visual \"-33\".\n"},
        ChooseCase{S24, "0x-21", DEFAULT_VISUAL, "engine: unrecognized visual \"0x-21\".\n"}));

// Where several visuals fit equally, the end of the list that wins depends on the setting: on the
// 16-bit screen "gl" expects the first TrueColor visual and "best" the last.
INSTANTIATE_TEST_SUITE_P(
    OtherTrueColor, ChooseVisual,
    testing::Values(
        // Only one visual of each kind.
        ChooseCase{S24_PLAIN, "best", {TrueColor, 24, FIRST}, ""},
        ChooseCase{S24_PLAIN, "gl", {TrueColor, 24, FIRST}, ""},
        ChooseCase{S24_PLAIN, "color", DEFAULT_VISUAL, ""},
        // Many depth-24 TrueColor visuals of equal colormap size: the last wins.
        ChooseCase{S24_NO_ALPHA, "best", {TrueColor, 24, LAST}, ""},
        ChooseCase{S24_NO_ALPHA, "truecolor", {TrueColor, 24, LAST}, ""},
        ChooseCase{S24_NO_ALPHA, "gl", {TrueColor, 24, LAST}, ""},
        // Half of the last listed depth (32) is 16, which this screen has.
        ChooseCase{S16, "gl", {TrueColor, 16, FIRST}, ""},
        ChooseCase{S16, "best", {TrueColor, 16, LAST}, ""},
        ChooseCase{S16, "directcolor", {DirectColor, 16, LAST}, ""},
        // Depth beats colormap size: the 32-bit visuals have 256 entries,
        // the 30-bit ones 1024.
        ChooseCase{S30, "best", TC32_LAST, ""},
        ChooseCase{S30, "gl", TC32_LAST, ""},
        ChooseCase{S30, "default", {TrueColor, 30, FIRST}, ""}));

// One screen with all six classes gives different answers to similar settings: "best" is
// PseudoColor while "gl" is TrueColor, and "gray" is StaticGray although a GrayScale visual exists
// too. Eight-bit gray does not count as monochrome, so "mono" still falls back to the default with
// a message.
INSTANTIATE_TEST_SUITE_P(
    EightBit, ChooseVisual,
    testing::Values(
        // TrueColor of depth 8 is too shallow to be best; PseudoColor comes next.
        ChooseCase{S8_PSEUDO, "best", {PseudoColor, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, nullptr, {PseudoColor, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "color", {PseudoColor, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "mono", DEFAULT_VISUAL, "engine: no monochrome visuals.\n"},
        ChooseCase{S8_PSEUDO, "gray", {StaticGray, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "grey", {StaticGray, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "grayscale", {GrayScale, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "greyscale", {GrayScale, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "staticgray", {StaticGray, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "staticcolor", {StaticColor, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "pseudocolor", {PseudoColor, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "truecolor", {TrueColor, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "DirectColor", {DirectColor, 8, FIRST}, ""},
        // Neither depth 16 nor depth 12 exists: the best TrueColor.
        ChooseCase{S8_PSEUDO, "gl", {TrueColor, 8, FIRST}, ""},
        ChooseCase{S8_PSEUDO, "default", {PseudoColor, 8, FIRST}, ""},
        // A StaticGray default is no colour visual.
        ChooseCase{S8_GRAY, "default", {StaticGray, 8, FIRST}, ""},
        ChooseCase{S8_GRAY, "color", {PseudoColor, 8, FIRST}, ""},
        ChooseCase{S8_GRAY, "best", {PseudoColor, 8, FIRST}, ""},
        ChooseCase{S8_GRAY, "gray", {StaticGray, 8, FIRST}, ""}));

TEST(ChooseVisualHook, HookVisualWinsOverTheSetting)
{
    program_name = "engine";
    program_class = "Engine";
    Server *server = server_of(S8_PSEUDO);
    ASSERT_NE(server, nullptr);
    // Static, so that the lambda below can read it without a capture; changing it later changes
    // what the installed hook answers.
    static Visual *hook_answer;
    hook_answer = nullptr;
    harness_table.visual_hook = [](Screen *) { return hook_answer; };

    // This server can't satisfy "mono" and the attempt prints a message. Silence in the first half
    // therefore shows that the hook's visual was taken without trying the setting, and the message
    // in the second half shows that the setting was tried.
    set_visual_id(server->dpy, "mono");
    Screen *screen = DefaultScreenOfDisplay(server->dpy);
    // DirectColor is neither this screen's default nor a result of the setting, so only the hook
    // can bring it about.
    VisualID direct = expected_visual(server->dpy, 0, {DirectColor, 8, FIRST});
    XVisualInfo tmpl;
    tmpl.visualid = direct;
    int n = 0;
    XVisualInfo *info = XGetVisualInfo(server->dpy, VisualIDMask, &tmpl, &n);
    ASSERT_TRUE(info && n == 1);
    // The Visual belongs to the display and not to the list, so the pointer stays good after
    // XFree.
    hook_answer = info[0].visual;
    XFree(info);

    testing::internal::CaptureStderr();
    Visual *chosen = choose_visual(screen);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(XVisualIDFromVisual(chosen), direct);

    // A hook that declines leaves the choice to the setting.
    hook_answer = nullptr;
    testing::internal::CaptureStderr();
    chosen = choose_visual(screen);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "engine: no monochrome visuals.\n");
    EXPECT_EQ(chosen, DefaultVisualOfScreen(screen));
    // The table is global, and a hook left in place would decide the visual in later tests too.
    harness_table.visual_hook = nullptr;
}

TEST(VisualQueries, DepthAndWritableCellsForEveryOfferedVisual)
{
    // Indexed by X class number, 0 to 5: StaticGray, GrayScale, StaticColor, PseudoColor,
    // TrueColor, DirectColor. The odd ones have colormap cells a client can write. The 8-bit
    // server offers all six, so each entry gets used.
    const int writable_by_class[] = {0, 1, 0, 1, 0, 1};
    for (const char *kind : {S8_PSEUDO, S24, S16}) {
        Server *server = server_of(kind);
        ASSERT_NE(server, nullptr);
        Screen *screen = DefaultScreenOfDisplay(server->dpy);
        XVisualInfo tmpl;
        tmpl.screen = 0;
        int n = 0;
        // Masking by screen alone returns every visual of screen 0, whatever its class or depth.
        XVisualInfo *list = XGetVisualInfo(server->dpy, VisualScreenMask, &tmpl, &n);
        ASSERT_GT(n, 0);
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(testing::Message() << kind << " visual 0x" << std::hex << list[i].visualid);
            EXPECT_EQ(visual_depth(screen, list[i].visual), list[i].depth);
            EXPECT_EQ(visual_cells_writable(screen, list[i].visual),
                      writable_by_class[list[i].c_class]);
            EXPECT_EQ(visual_is_offered(screen, "ignored", list[i].visual), 1);
        }
        XFree(list);
    }
}

// Asked for a class the screen lacks, best_visual_of_class answers null; it does not fall back to
// the default visual as choose_visual does.
TEST(VisualQueries, BestOfClassIsNullWhenTheScreenHasNone)
{
    Server *server = server_of(S24_PLAIN);
    ASSERT_NE(server, nullptr);
    Screen *screen = DefaultScreenOfDisplay(server->dpy);
    EXPECT_EQ(best_visual_of_class(screen, PseudoColor), nullptr);
    EXPECT_EQ(best_visual_of_class(screen, StaticGray), nullptr);
    EXPECT_EQ(best_visual_of_class(screen, GrayScale), nullptr);
    EXPECT_NE(best_visual_of_class(screen, TrueColor), nullptr);
    // Without gray visuals the plain best falls to the colour ones anyway.
    EXPECT_EQ(best_visual(screen, 0), best_visual_of_class(screen, TrueColor));
    // With neither gray nor PseudoColor visuals on this screen, both values of the second argument
    // end at the same TrueColor visual.
    EXPECT_EQ(best_visual(screen, 1), best_visual_of_class(screen, TrueColor));
}

TEST(VisualQueries, SecondScreenHasItsOwnIndexAndVisuals)
{
    program_name = "engine";
    program_class = "Engine";
    Server *server = server_of(S_TWO);
    ASSERT_NE(server, nullptr);
    Display *dpy = server->dpy;
    ASSERT_EQ(ScreenCount(dpy), 2);
    EXPECT_EQ(screen_index(ScreenOfDisplay(dpy, 0)), 0);
    EXPECT_EQ(screen_index(ScreenOfDisplay(dpy, 1)), 1);

    Screen *second = ScreenOfDisplay(dpy, 1);
    // One setting serves both screens here, and each must answer it from its own list: 24-bit
    // TrueColor on the second, 8-bit on the first.
    set_visual_id(dpy, "truecolor");
    Visual *chosen = choose_visual(second);
    XVisualInfo tmpl;
    tmpl.visualid = XVisualIDFromVisual(chosen);
    tmpl.screen = 1;
    int n = 0;
    XVisualInfo *info = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &tmpl, &n);
    // Has to stop the test on failure, because info is null when nothing matched and is read just
    // below.
    ASSERT_EQ(n, 1) << "the visual must come from the second screen";
    EXPECT_EQ(info[0].c_class, TrueColor);
    EXPECT_EQ(info[0].depth, 24);
    XFree(info);
    // The first screen's answer is its own 8-bit TrueColor.
    EXPECT_EQ(XVisualIDFromVisual(choose_visual(ScreenOfDisplay(dpy, 0))),
              expected_visual(dpy, 0, {TrueColor, 8, FIRST}));
}

using VisualQueriesDeathTest = testing::Test;

// EXPECT_DEATH runs its statement in a child process, so the test itself goes on to the next
// check. The empty pattern accepts any output; only the dying is checked. As the suite's name ends
// in DeathTest, gtest runs it ahead of the ordinary suites.
TEST_F(VisualQueriesDeathTest, VisualOrScreenFromElsewhereIsAnInternalError)
{
    Server *server = server_of(S24_PLAIN);
    ASSERT_NE(server, nullptr);
    Screen *screen = DefaultScreenOfDisplay(server->dpy);
    // A copy, so that giving it an id the screen does not list leaves the display's own visual as
    // it was.
    Visual stranger = *DefaultVisualOfScreen(screen);
    stranger.visualid = 0x7777;
    EXPECT_DEATH(visual_depth(screen, &stranger), "");
    EXPECT_DEATH(visual_cells_writable(screen, &stranger), "");
    EXPECT_DEATH(visual_is_offered(screen, "x", &stranger), "");
    // Equal to the real screen in every field and different only in address, so screen_index has
    // to find a screen by its pointer, not by its contents.
    Screen fake = *screen;
    EXPECT_DEATH(screen_index(&fake), "");
}

}  // namespace
