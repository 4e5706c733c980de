// The EGL side on a real server with Mesa: the display of a screen, the
// configuration choice as the settings steer it, the visual hook, the
// context attach with its clear colour and its second-attach behaviour, and
// the two GLX entry points.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "adapter/zorlmode.h"
#include "gl/gl_enable.h"
#include "support/egl_test_support.h"
#include "common/harness.h"
#include "gl/egl_context.h"
#include "support/run.h"
#include "support/xvfb.h"
#include "x11/egl_window.h"

// Drives the EGL layer against live X servers and checks what it returns, what it prints on stderr
// and what state it leaves in EGL and GL. Settings go in as resource lines through
// xt_open_display, and the display under test is fetched again with egl_display_for_screen, so a
// test can see whether EGL was initialised on that connection. The chooser needs an initialised
// display, while the visual hook and the context attach do that step themselves. Contexts live in
// a ModeContext, and tests that make one hand it to gl_context_release at the end. The globals
// current_gl_context, gl_enable and program_name outlive a single test.
static const char prefix_pattern[] = "engine: [0-9]{2}:[0-9]{2}:[0-9]{2}: ";

// A failed query is recorded as a failure but does not stop the test. The value then keeps its
// start of -12345, which also fails the size and equality checks made on the result.
static EGLint config_attrib(EGLDisplay display, EGLConfig config, EGLint attrib)
{
    EGLint value = -12345;
    EXPECT_TRUE(eglGetConfigAttrib(display, config, attrib, &value));
    return value;
}

// eglQueryString gives null for a display that was not initialised, and asking does not initialise
// it. That lets tests prove that a call left EGL alone.
static bool egl_initialized(EGLDisplay display)
{
    return eglQueryString(display, EGL_VENDOR) != nullptr;
}

// ---------------------------------------------------------------- display

TEST(EglDisplay, OneDisplayPerScreenOfAConnection)
{
    Display *dpy = xt_open_display({});
    ASSERT_NE(dpy, nullptr);
    EGLDisplay display = egl_display_for_screen(DefaultScreenOfDisplay(dpy));
    ASSERT_NE(display, EGL_NO_DISPLAY);
    // The same screen has to give the same handle again. The other tests depend on this when they
    // look up the display that the code under test has worked on.
    EXPECT_EQ(egl_display_for_screen(DefaultScreenOfDisplay(dpy)), display);
    EXPECT_TRUE(eglInitialize(display, nullptr, nullptr));
}

// ---------------------------------------------------------------- configuration

TEST(EglConfigChoose, UninitialisedDisplayMissesAndReportsAnyVisual)
{
    Display *dpy = xt_open_display({});
    ASSERT_NE(dpy, nullptr);
    Screen *screen = DefaultScreenOfDisplay(dpy);
    EGLDisplay display = egl_display_for_screen(screen);
    ASSERT_FALSE(egl_initialized(display));
    // A non-null start value, so that the null checked below can only come from the chooser
    // writing its result on a miss.
    EGLConfig config = reinterpret_cast<EGLConfig>(0x1);
    testing::internal::CaptureStderr();
    // The visual id -1 asks for any visual. In the message it appears as the unsigned 32-bit value
    // 0xffffffff.
    egl_config_choose(screen, display, -1, &config);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(config, nullptr);
    // The whole of stderr has to be this one line: the program name and a time of day such as
    // "engine: 12:34:56: ", then the screen number 0 and the text.
    EXPECT_TRUE(std::regex_match(
        err, std::regex(std::string("^") + prefix_pattern +
                        "0: no matching EGL config for X11 visual 0xffffffff\n$")))
        << err;
}

TEST(EglConfigChoose, ExplicitVisualIdShowsInTheMiss)
{
    Display *dpy = xt_open_display({});
    ASSERT_NE(dpy, nullptr);
    Screen *screen = DefaultScreenOfDisplay(dpy);
    EGLConfig config;
    testing::internal::CaptureStderr();
    // The display is not initialised here either, so the choice misses whatever the id is. Only
    // the id printed in the message is of interest.
    egl_config_choose(screen, egl_display_for_screen(screen), 0x21, &config);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(config, nullptr);
    EXPECT_TRUE(std::regex_search(err, std::regex("0: no matching EGL config for X11 visual 0x21\n$")))
        << err;
}

// One combination of settings and the properties the chosen configuration must have. The settings
// are full resource lines, handed to xt_open_display as they stand.
struct ChooseCase {
    std::vector<std::string> settings;
    bool multisampled;      // Mesa offers 4 samples: lists 0 and 1 find none
    // Set for the cases with prefersGLSL, whose configuration must be able to render OpenGL ES 3.
    bool needs_es3;
};

TEST(EglConfigChoose, SettingsSteerTheLists)
{
    // Multisampling is off unless asked for, and forceSingleSample wins over multiSample: with
    // both true the expected configuration has no sample buffers. prefersGLSL adds the ES 3 demand
    // without changing the sample result, so with multiSample it must give 4 samples and the ES 3
    // bit together.
    const ChooseCase cases[] = {
        {{}, false, false},
        {{"engine.multiSample: false"}, false, false},
        {{"engine.multiSample: false", "engine.forceSingleSample: true"}, false, false},
        {{"engine.multiSample: true"}, true, false},
        {{"engine.multiSample: true", "engine.forceSingleSample: false"}, true, false},
        {{"engine.multiSample: true", "engine.forceSingleSample: true"}, false, false},
        {{"engine.prefersGLSL: true"}, false, true},
        {{"engine.prefersGLSL: true", "engine.multiSample: true"}, true, true},
    };
    for (const ChooseCase &c : cases) {
        std::string name;
        for (const std::string &s : c.settings)
            name += s + "; ";
        // A new connection for each case, so that neither the settings nor the initialised EGL
        // display of the case before carry over.
        Display *dpy = xt_open_display(c.settings);
        ASSERT_NE(dpy, nullptr);
        Screen *screen = DefaultScreenOfDisplay(dpy);
        EGLDisplay display = egl_display_for_screen(screen);
        // The chooser does not initialise the display; without this call it would miss, as in the
        // first test of this group.
        ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
        EGLConfig config = nullptr;
        testing::internal::CaptureStderr();
        egl_config_choose(screen, display, -1, &config);
        // A successful choice prints nothing, even when the first lists it tried found no match.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        ASSERT_NE(config, nullptr) << name;

        EXPECT_TRUE(config_attrib(display, config, EGL_SURFACE_TYPE) & EGL_WINDOW_BIT) << name;
        EXPECT_EQ(config_attrib(display, config, EGL_COLOR_BUFFER_TYPE), EGL_RGB_BUFFER) << name;
        // The first list that can match on this server is 2 or 4: full colour,
        // alpha, depth and stencil.
        EXPECT_GE(config_attrib(display, config, EGL_RED_SIZE), 8) << name;
        EXPECT_GE(config_attrib(display, config, EGL_ALPHA_SIZE), 8) << name;
        EXPECT_GE(config_attrib(display, config, EGL_DEPTH_SIZE), 8) << name;
        EXPECT_GE(config_attrib(display, config, EGL_STENCIL_SIZE), 1) << name;
        if (c.multisampled) {
            EXPECT_EQ(config_attrib(display, config, EGL_SAMPLES), 4) << name;
        } else {
            // No sample buffers at all, which is stricter than checking that the sample count
            // differs from 4.
            EXPECT_EQ(config_attrib(display, config, EGL_SAMPLE_BUFFERS), 0) << name;
        }
        if (c.needs_es3) {
            EXPECT_TRUE(config_attrib(display, config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_ES3_BIT)
                << name;
        }
    }
}

TEST(EglConfigChoose, WindowVisualIdIsAccepted)
{
    Display *dpy = xt_open_display({});
    ASSERT_NE(dpy, nullptr);
    Screen *screen = DefaultScreenOfDisplay(dpy);
    EGLDisplay display = egl_display_for_screen(screen);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    EGLConfig config = nullptr;
    // The id of a real visual instead of -1. The cast to long is there because the parameter is
    // signed to make room for -1, while a VisualID is unsigned.
    egl_config_choose(screen, display, long(XVisualIDFromVisual(DefaultVisualOfScreen(screen))),
                      &config);
    EXPECT_NE(config, nullptr);
}

// ---------------------------------------------------------------- visual hook

struct PickCase {
    // Null leaves the resource out altogether, while "" sets it to an empty value. The hook has to
    // treat both as a generic request.
    const char *visual_setting;   // null: unset
    // True when the hook must initialise EGL and return a visual; false when it must return null
    // and leave EGL uninitialised.
    bool acts;
};

TEST(GlVisualPick, ActsOnlyForGenericRequests)
{
    // Generic requests are an unset or empty value and the words gl, best, color and default, in
    // any mix of case. The whole word has to match, so "gl2" is refused. Visual numbers, decimal
    // or hexadecimal, and class names such as TrueColor are explicit requests, which the hook
    // leaves to others.
    const PickCase cases[] = {
        {nullptr, true},   {"", true},         {"gl", true},        {"GL", true},
        {"Best", true},    {"color", true},    {"DEFAULT", true},   {"0x21", false},
        {"truecolor", false}, {"TrueColor", false}, {"mono", false}, {"33", false},
        {"gl2", false},
    };
    for (const PickCase &c : cases) {
        std::vector<std::string> settings;
        if (c.visual_setting)
            settings.push_back(std::string("engine.visualID: ") + c.visual_setting);
        Display *dpy = xt_open_display(settings);
        ASSERT_NE(dpy, nullptr);
        Screen *screen = DefaultScreenOfDisplay(dpy);
        const char *label = c.visual_setting ? c.visual_setting : "(unset)";

        testing::internal::CaptureStderr();
        Visual *visual = gl_visual_pick(screen);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << label;
        // Fetching the display does not initialise it, so the checks below still show what the
        // hook itself did.
        EGLDisplay display = egl_display_for_screen(screen);
        if (!c.acts) {
            EXPECT_EQ(visual, nullptr) << label;
            EXPECT_FALSE(egl_initialized(display)) << label << ": EGL was touched";
            continue;
        }
        ASSERT_NE(visual, nullptr) << label;
        ASSERT_TRUE(egl_initialized(display)) << label;
        // The visual is the one of the configuration the chooser prefers.
        EGLConfig config = nullptr;
        // This works without a call to eglInitialize because the hook has already initialised the
        // same display.
        egl_config_choose(screen, display, -1, &config);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(XVisualIDFromVisual(visual),
                  VisualID(config_attrib(display, config, EGL_NATIVE_VISUAL_ID)))
            << label;
    }
}

TEST(GlVisualPick, EachScreenGetsAVisualOfItsOwn)
{
    XvfbServer server;
    ASSERT_TRUE(server.start({"-screen", "0", "320x240x24", "-screen", "1", "320x240x24"}));
    Display *dpy = xt_open_display({}, server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    ASSERT_EQ(ScreenCount(dpy), 2);
    for (int i = 0; i < 2; i++) {
        Screen *screen = ScreenOfDisplay(dpy, i);
        Visual *visual = gl_visual_pick(screen);
        ASSERT_NE(visual, nullptr);
        // Only the two fields named in the mask are read by XGetVisualInfo, so the rest can stay
        // unset.
        XVisualInfo want;
        want.visualid = XVisualIDFromVisual(visual);
        want.screen = i;
        int count = 0;
        // The lookup needs both the id and the screen to match. A visual that belongs to screen 0
        // but was returned for screen 1 would therefore give null.
        XVisualInfo *vi = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &want, &count);
        EXPECT_NE(vi, nullptr) << "screen " << i;
        if (vi)
            XFree(vi);
    }
}

// The id a screen's visual of the given class and depth has, first in the
// server's list; 0 when there is none.
static VisualID first_visual_id(Display *dpy, int screen, int visual_class, int depth)
{
    XVisualInfo want;
    memset(&want, 0, sizeof want);
    want.screen = screen;
    want.c_class = visual_class;
    want.depth = depth;
    // A depth of 0 leaves the depth out of the search, so a visual of the class matches at any
    // depth.
    long mask = VisualScreenMask | VisualClassMask | (depth ? VisualDepthMask : 0);
    int count = 0;
    XVisualInfo *vi = XGetVisualInfo(dpy, mask, &want, &count);
    VisualID id = vi && count > 0 ? vi[0].visualid : 0;
    if (vi)
        XFree(vi);
    return id;
}

// One call of gl_visual_of_config_id: the screen it is asked for, the visual id it is given, the
// visual it must return and the line it must print.
struct ConfigVisualCase {
    int screen;
    // Need not exist on the screen, or on the server at all: 0x7777 stands for an id that no
    // screen has.
    VisualID config_id;
    VisualID expected;      // 0: the screen's root visual
    std::string message;    // after the prefix; "" for none
};

// A configuration's visual that this screen does not offer is looked for on
// the default screen and replaced by one of its kind here.
TEST(GlVisualPick, ConfigurationVisualFromAnotherScreen)
{
    XvfbServer server;
    // Screens 0 and 1 offer depth 24, which allows a replacement of the same class and depth.
    // Screen 2 has depth 8, so there only the class can match.
    ASSERT_TRUE(server.start({"-screen", "0", "320x240x24", "-screen", "1", "320x240x24",
                              "-screen", "2", "320x240x8"}));
    Display *dpy = xt_open_display({}, server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    ASSERT_EQ(ScreenCount(dpy), 3);
    // The expected lines begin with this name, as prefix_pattern demands.
    program_name = "engine";

    const VisualID true0 = first_visual_id(dpy, 0, TrueColor, 24);
    const VisualID direct0 = first_visual_id(dpy, 0, DirectColor, 24);
    const VisualID true1 = first_visual_id(dpy, 1, TrueColor, 24);
    const VisualID direct1 = first_visual_id(dpy, 1, DirectColor, 24);
    const VisualID true2 = first_visual_id(dpy, 2, TrueColor, 0);
    // If the ids were shared, true0 would be found on screen 1 directly and the swap cases would
    // test nothing.
    ASSERT_NE(true0, true1) << "the screens share visual ids";
    ASSERT_NE(true2, 0u);
    char hex[64];
    // The buffer is shared between calls, but the result is a string with its own copy, so several
    // calls can stand in one expression.
    auto h = [&hex](VisualID id) {
        snprintf(hex, sizeof hex, "0x%lx", (unsigned long)id);
        return std::string(hex);
    };

    // For example, screen 1 with true0: the id is not on screen 1, but the default screen 0 has it
    // as TrueColor of depth 24, so true1 is returned and the swap is printed. In the other
    // direction, true1 on screen 0 is not searched for on screen 1; it counts as unknown and gives
    // the root visual.
    const ConfigVisualCase cases[] = {
        {0, true0, true0, ""},
        {1, true1, true1, ""},
        {0, 0x7777, 0, "0: EGL: no X11 visual 0x7777\n"},
        {0, true1, 0, "0: EGL: no X11 visual " + h(true1) + "\n"},
        {1, 0x7777, 0, "1: EGL: no X11 visual 0x7777\n"},
        {1, true0, true1, "1: EGL: swapped visual 0:" + h(true0) + " to 1:" + h(true1) + "\n"},
        {1, direct0, direct1,
         "1: EGL: swapped visual 0:" + h(direct0) + " to 1:" + h(direct1) + "\n"},
        // No TrueColor of depth 24 there: the first TrueColor of any depth.
        {2, true0, true2, "2: EGL: swapped visual 0:" + h(true0) + " to 2:" + h(true2) + "\n"},
    };
    for (const ConfigVisualCase &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen) + " id " + h(c.config_id));
        Screen *screen = ScreenOfDisplay(dpy, c.screen);
        testing::internal::CaptureStderr();
        Visual *visual = gl_visual_of_config_id(screen, EGLint(c.config_id));
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(visual, nullptr);
        VisualID expected = c.expected ? c.expected : XVisualIDFromVisual(DefaultVisualOfScreen(screen));
        EXPECT_EQ(XVisualIDFromVisual(visual), expected);
        // The message becomes part of a regular expression, so a new case with special characters
        // in its text has to escape them.
        if (c.message.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_TRUE(std::regex_match(err, std::regex(std::string("^") + prefix_pattern +
                                                         c.message + "$")))
                << err;
    }
}

TEST(GlVisualPick, UnusableEglFallsBackToTheRootVisualSilently)
{
    // EGL cannot be initialised on a server whose only depth is 8 bits.
    XvfbServer server;
    ASSERT_TRUE(server.start({"-screen", "0", "320x240x8"}));
    Display *dpy = xt_open_display({}, server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    Screen *screen = DefaultScreenOfDisplay(dpy);
    testing::internal::CaptureStderr();
    Visual *visual = gl_visual_pick(screen);
    std::string err = testing::internal::GetCapturedStderr();
    // A null here would mean that the hook had stepped aside, as for an explicit visual. It did
    // act on this request, so it has to return a visual that can be used, even without EGL.
    EXPECT_EQ(visual, DefaultVisualOfScreen(screen));
    // Mesa may warn on its own; the program says nothing.
    EXPECT_EQ(err.find("engine"), std::string::npos) << err;
}

// ---------------------------------------------------------------- context attach

static void expect_clear_color(float r, float g, float b, const std::string &label)
{
    // Reads the state of whichever context is current, so the caller must have made one current.
    // The start of -1 lies outside the range of a colour, so a query that writes nothing cannot
    // pass.
    GLfloat value[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, value);
    EXPECT_NEAR(value[0], r, 1e-3) << label;
    EXPECT_NEAR(value[1], g, 1e-3) << label;
    EXPECT_NEAR(value[2], b, 1e-3) << label;
    EXPECT_NEAR(value[3], 1.0, 1e-3) << label;
}

// Reads from the back buffer of the current double-buffered context, with y counted from the
// bottom. The result is packed as 0xRRGGBB without alpha: full green gives 0x00ff00.
static unsigned pixel_at(int x, int y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return unsigned(rgba[0]) << 16 | unsigned(rgba[1]) << 8 | rgba[2];
}

TEST(GlContextAttach, CreatesACurrentDoubleBufferedContext)
{
    Display *dpy = xt_open_display({"engine.background: black"});
    ASSERT_NE(dpy, nullptr);
    ModeContext ctx;
    egl_test_window_context(dpy, &ctx);
    // Another test may have left a value here, so the check below compares with it instead of with
    // null.
    GlContext *before = current_gl_context;

    // The attach returns the address of the field in the ModeContext, not the context itself.
    GlContext **field = gl_context_attach(&ctx);
    EXPECT_EQ(field, &ctx.gl_context);
    ASSERT_NE(ctx.gl_context, nullptr);
    GlContext *gl = ctx.gl_context;
    EXPECT_EQ(gl->display, egl_display_for_screen(ctx.window_attributes.screen));
    EXPECT_NE(gl->surface, EGL_NO_SURFACE);
    EXPECT_NE(gl->context, EGL_NO_CONTEXT);
    EXPECT_NE(gl->config, nullptr);
    EXPECT_EQ(eglGetCurrentContext(), gl->context);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), gl->surface);
    EXPECT_EQ(eglGetCurrentSurface(EGL_READ), gl->surface);
    EXPECT_EQ(eglQueryAPI(), EGLenum(EGL_OPENGL_API));
    // The first make-current is not one of glXMakeCurrent's.
    EXPECT_EQ(current_gl_context, before);

    GLint draw_buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    EXPECT_EQ(draw_buffer, GL_BACK);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Desktop GL, not ES.
    std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(version.rfind("OpenGL ES", 0), std::string::npos) << version;
    gl_context_release(&ctx);
}

struct BackgroundCase {
    const char *setting;   // null: unset
    // Channels as fractions of the 16-bit X colour range: 0x8080 is 32896, and 32896 / 65535 is
    // about 0.502.
    float r, g, b;
    const char *message;
};

TEST(GlContextAttach, ClearsToTheBackgroundColour)
{
    const BackgroundCase cases[] = {
        {"red", 1, 0, 0, ""},
        // Short hexadecimal forms fill the high bits: #33 is 0x3300.
        {"#336699", 0x3300 / 65535.0f, 0x6600 / 65535.0f, 0x9900 / 65535.0f, ""},
        {"rgb:ffff/8080/0000", 1, 0x8080 / 65535.0f, 0, ""},
        {"white", 1, 1, 1, ""},
        {nullptr, 0, 0, 0, ""},
        {"nosuchcolour", 0, 0, 0, "engine: can't parse color nosuchcolour; using black.\n"},
    };
    for (const BackgroundCase &c : cases) {
        std::string label = c.setting ? c.setting : "(unset)";
        std::vector<std::string> settings;
        if (c.setting)
            settings.push_back(std::string("engine.background: ") + c.setting);
        Display *dpy = xt_open_display(settings);
        ASSERT_NE(dpy, nullptr);
        ModeContext ctx;
        egl_test_window_context(dpy, &ctx);
        testing::internal::CaptureStderr();
        gl_context_attach(&ctx);
        // Compared exactly: the colour message carries the program name but no time and no screen
        // number, unlike the configuration messages.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << label;
        ASSERT_NE(ctx.gl_context, nullptr) << label;
        expect_clear_color(c.r, c.g, c.b, label);
        // The buffer holds 8 bits a channel, rounded either way.
        unsigned pixel = pixel_at(10, 10);
        // For #336699 the red channel is 13056 / 65535 * 255, about 50.8, so both 50 and 51 pass.
        EXPECT_NEAR(double(pixel >> 16), c.r * 255, 1.0) << label;
        EXPECT_NEAR(double(pixel >> 8 & 0xff), c.g * 255, 1.0) << label;
        EXPECT_NEAR(double(pixel & 0xff), c.b * 255, 1.0) << label;
        gl_context_release(&ctx);
    }
}

TEST(GlContextAttach, ExplicitVisualWorksWithoutTheHook)
{
    // The hook steps aside for an explicit visual, so nothing has initialised
    // EGL on this connection when the context is made.
    Display *dpy = xt_open_display({"engine.visualID: 0x21", "engine.background: blue"});
    ASSERT_NE(dpy, nullptr);
    Screen *screen = DefaultScreenOfDisplay(dpy);
    ASSERT_EQ(gl_visual_pick(screen), nullptr);
    ASSERT_FALSE(egl_initialized(egl_display_for_screen(screen)));

    ModeContext ctx;
    egl_test_window_context(dpy, &ctx);
    testing::internal::CaptureStderr();
    // The attach has to initialise EGL itself on this path, and find a configuration without
    // printing a miss.
    gl_context_attach(&ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(ctx.gl_context, nullptr);
    EXPECT_EQ(eglGetCurrentContext(), ctx.gl_context->context);
    expect_clear_color(0, 0, 1, "blue");
    gl_context_release(&ctx);
}

TEST(GlContextAttach, ShaderPreferenceStillGivesADesktopContext)
{
    Display *dpy = xt_open_display({"engine.prefersGLSL: true"});
    ASSERT_NE(dpy, nullptr);
    ModeContext ctx;
    egl_test_window_context(dpy, &ctx);
    gl_context_attach(&ctx);
    ASSERT_NE(ctx.gl_context, nullptr);
    EXPECT_EQ(eglGetCurrentContext(), ctx.gl_context->context);
    // GL knows this query only from version 3.0 on. An older context would leave the 0 in place
    // and fail the check.
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 3);
    std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES", 0), std::string::npos) << version;
    gl_context_release(&ctx);
}

TEST(GlContextAttach, SecondAttachOnlyMakesCurrent)
{
    Display *dpy = xt_open_display({"engine.background: black"});
    ASSERT_NE(dpy, nullptr);
    ModeContext first, second;
    egl_test_window_context(dpy, &first);
    egl_test_window_context(dpy, &second);

    gl_context_attach(&first);
    GlContext *gl = first.gl_context;
    ASSERT_NE(gl, nullptr);
    // Green differs from the black background, so a repeated clear by the second attach would show
    // in the pixel and in the clear colour.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(pixel_at(5, 5), 0x00ff00u);

    gl_context_attach(&second);
    ASSERT_NE(second.gl_context, nullptr);
    ASSERT_NE(second.gl_context, gl);
    // Needed because a first attach makes its context current without setting current_gl_context.
    // After this call both EGL and the global name the second window, so the next attach has
    // something to change.
    glXMakeCurrent(dpy, second.window, second.gl_context);
    ASSERT_EQ(current_gl_context, second.gl_context);

    EXPECT_EQ(gl_context_attach(&first), &first.gl_context);
    EXPECT_EQ(first.gl_context, gl);
    // Unlike the first attach, a repeated one does update current_gl_context.
    EXPECT_EQ(current_gl_context, gl);
    EXPECT_EQ(eglGetCurrentContext(), gl->context);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), gl->surface);
    // Neither a new clear colour nor a clear.
    expect_clear_color(0, 1, 0, "second attach");
    // No swap has taken place in between, so the back buffer still has to hold the green drawn
    // earlier.
    EXPECT_EQ(pixel_at(5, 5), 0x00ff00u);
    gl_context_release(&second);
    gl_context_release(&first);
}

TEST(GlContextAttach, MesaKeepsThePlainEnableEntry)
{
    Display *dpy = xt_open_display({});
    ASSERT_NE(dpy, nullptr);
    ModeContext ctx;
    egl_test_window_context(dpy, &ctx);
    void (*before)(GLenum) = gl_enable;
    gl_context_attach(&ctx);
    ASSERT_NE(ctx.gl_context, nullptr);
    std::string vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
    // Broadcom is the vendor name that switches gl_enable to the filtered entry. With that vendor
    // the check below would not apply.
    ASSERT_NE(vendor, "Broadcom");
    EXPECT_EQ(gl_enable, before);
    gl_context_release(&ctx);
}

TEST(GlContextAttach, FilteredEntryIgnoresOnlyLineSmoothing)
{
    Display *dpy = xt_open_display({});
    ASSERT_NE(dpy, nullptr);
    ModeContext ctx;
    egl_test_window_context(dpy, &ctx);
    gl_context_attach(&ctx);
    ASSERT_NE(ctx.gl_context, nullptr);
    // gl_enable is a global pointer; it is put back at the end so that later tests call the plain
    // entry.
    void (*saved)(GLenum) = gl_enable;
    // The vendor name is passed by hand, since Mesa does not report it, which lets the filter run
    // on an ordinary context.
    gl_vendor_workaround("Broadcom");
    ASSERT_EQ(gl_enable, gl_enable_filtered);
    // Switched off first, so that the state read afterwards depends on the gl_enable call alone.
    glDisable(GL_LINE_SMOOTH);
    gl_enable(GL_LINE_SMOOTH);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    // Point and polygon smoothing are in the list to show that the filter drops line smoothing and
    // not smoothing in general.
    const GLenum others[] = {GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_POINT_SMOOTH,
                             GL_POLYGON_SMOOTH, GL_TEXTURE_2D};
    for (GLenum cap : others) {
        glDisable(cap);
        gl_enable(cap);
        EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
    }
    gl_enable = saved;
    gl_context_release(&ctx);
}

// ---------------------------------------------------------------- GLX entry points

TEST(GlxEntryPoints, MakeCurrentNamesTheContextAndSwapShowsTheFrame)
{
    Display *dpy = xt_open_display({"engine.background: black"});
    ASSERT_NE(dpy, nullptr);
    ModeContext a, b;
    egl_test_window_context(dpy, &a);
    egl_test_window_context(dpy, &b);
    gl_context_attach(&a);
    gl_context_attach(&b);

    // Windows of earlier tests lie at the same place.
    XRaiseWindow(dpy, a.window);
    // XRaiseWindow only queues its request. The sync has the server handle it before the frame is
    // shown, since a covered window would not give its own pixels to XGetImage.
    XSync(dpy, False);

    // Null display and window 0 are accepted: the context alone decides what becomes current. The
    // swap below likewise shows the surface of the current context.
    EXPECT_EQ(glXMakeCurrent(nullptr, 0, a.gl_context), True);
    EXPECT_EQ(current_gl_context, a.gl_context);
    EXPECT_EQ(eglGetCurrentContext(), a.gl_context->context);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    glXSwapBuffers(nullptr, 0);

    // Switching to the other window before reading the screen checks that the frame of the first
    // one stays visible.
    EXPECT_EQ(glXMakeCurrent(dpy, b.window, b.gl_context), True);
    EXPECT_EQ(current_gl_context, b.gl_context);
    EXPECT_EQ(eglGetCurrentContext(), b.gl_context->context);

    // The swapped frame of the first window is on the screen.
    XSync(dpy, False);
    XImage *image = XGetImage(dpy, a.window, 8, 8, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The mask drops any bits above the 24 of the colour.
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xffffff, 0xff0000u);
    XDestroyImage(image);
    gl_context_release(&b);
    gl_context_release(&a);
}

TEST(GlxEntryPointsDeath, SwapBeforeAnyMakeCurrentDoesNothing)
{
    // In this style the child process starts the test program afresh and runs only this test, so
    // contexts made current by earlier tests are not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells what went wrong: 2 means that a context was current before the test
    // began, 3 that a swap made one current, 0 that both swaps, with and without a display, did
    // nothing.
    EXPECT_EXIT(
        {
            if (current_gl_context)
                exit(2);
            glXSwapBuffers(nullptr, 0);
            glXSwapBuffers(XOpenDisplay(nullptr), 0);
            exit(current_gl_context ? 3 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GlxEntryPointsDeath, MakeCurrentWithoutAContextAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts whatever is on stderr; only the end by SIGABRT counts.
    EXPECT_EXIT(glXMakeCurrent(nullptr, 0, nullptr), testing::KilledBySignal(SIGABRT), "");
}

TEST(GlContextAttachDeath, NoConfigurationEndsWithStatusOne)
{
    // A server whose only depth is 8 bits offers EGL no configuration.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    XvfbServer server;
    ASSERT_TRUE(server.start({"-screen", "0", "320x240x8"}));
    // "default" is a generic request, so no explicit visual id plays a part in the failure.
    Display *dpy = xt_open_display({"engine.visualID: default"}, server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    ModeContext ctx;
    egl_test_window_context(dpy, &ctx);
    // The hook falls back to the root visual on such a server, but the attach cannot go on without
    // a configuration: it prints the miss and exits with status 1. The child runs the test from
    // its start, so it sets up a server and window of its own before it gets here.
    EXPECT_EXIT(gl_context_attach(&ctx), testing::ExitedWithCode(1),
                "0: no matching EGL config for X11 visual 0x[0-9a-f]+\n");
}
