// Whether the server has the display off: the rule on plain readings, and
// the private Xvfb's screen saver switched by xset (its DPMS too, where the
// server offers it), asked at most once a second.
//
// NOTE: Debian 12's Xvfb has no DPMS extension, even with +extension DPMS:
// `xset dpms force off` says "server does not have extension for dpms
// option" and changes nothing. So here it is the case of a server without
// the extension (asked nothing, never off); on a server with it, the same
// test checks that force off and force on are followed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <string>
#include <vector>

#include "common/harness.h"
#include "support/run.h"
#include "support/xvfb.h"
#include "x11/display_power.h"

// This program drives no mode.
HarnessTable harness_table = {};

TEST(DisplayPowerRule, Readings)
{
    struct Case {
        const char *what;
        DisplayPowerReading reading;
        bool off;
    } cases[] = {
        {"nothing known", {0, 0, 0, 0, 0, 0}, false},
        {"dpms on", {1, 1, DPMSModeOn, 1, ScreenSaverOff, ScreenSaverBlanked}, false},
        {"dpms standby", {1, 1, DPMSModeStandby, 1, ScreenSaverOff, ScreenSaverBlanked}, true},
        {"dpms suspend", {1, 1, DPMSModeSuspend, 0, 0, 0}, true},
        {"dpms off", {1, 1, DPMSModeOff, 0, 0, 0}, true},
        {"dpms disabled", {1, 0, DPMSModeOff, 1, ScreenSaverOff, ScreenSaverBlanked}, false},
        {"no dpms answer", {0, 1, DPMSModeOff, 1, ScreenSaverOff, ScreenSaverBlanked}, false},
        {"saver blanking", {0, 0, 0, 1, ScreenSaverOn, ScreenSaverBlanked}, true},
        {"saver pattern", {1, 1, DPMSModeOn, 1, ScreenSaverOn, ScreenSaverInternal}, true},
        {"a client's saver window", {1, 1, DPMSModeOn, 1, ScreenSaverOn, ScreenSaverExternal},
         false},
        {"a client's saver, dpms off", {1, 1, DPMSModeOff, 1, ScreenSaverOn, ScreenSaverExternal},
         true},
        {"saver disabled", {0, 0, 0, 1, ScreenSaverDisabled, ScreenSaverBlanked}, false},
        {"no saver answer", {0, 0, 0, 0, ScreenSaverOn, ScreenSaverBlanked}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(display_power_reading_off(c.reading), c.off) << c.what;
}

class DisplayPowerX : public testing::Test {
protected:
    Display *dpy = nullptr;
    DisplayPower power = {};

    void SetUp() override
    {
        dpy = XOpenDisplay(default_xvfb().display().c_str());
        ASSERT_NE(dpy, nullptr);
        display_power_start(&power, dpy, DefaultScreen(dpy));
    }
    void TearDown() override
    {
        xset({"s", "reset"});
        display_power_stop(&power);
        if (dpy)
            XCloseDisplay(dpy);
    }
    static void xset(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {"xset", "-display", default_xvfb().display()};
        argv.insert(argv.end(), args.begin(), args.end());
        run_program(argv);
    }
};

// The screen saver's state is asked for once a second at most: a change is
// seen at the first question a second after the last, never in between.
TEST_F(DisplayPowerX, ScreenSaverActivatedAndReset)
{
    ASSERT_TRUE(power.has_saver);
    const long long second = DISPLAY_POWER_CHECK_USECS;
    long long now = 1000 * second;
    EXPECT_FALSE(display_power_off(&power, now));
    EXPECT_EQ(display_power_next_usecs(&power, now), second);
    xset({"s", "activate"});
    EXPECT_FALSE(display_power_off(&power, now + second / 2));
    EXPECT_EQ(display_power_next_usecs(&power, now + second / 2), second / 2);
    EXPECT_TRUE(display_power_off(&power, now + second));
    EXPECT_TRUE(display_power_off(&power, now + second + second / 2));
    xset({"s", "reset"});
    EXPECT_TRUE(display_power_off(&power, now + second + second / 2));
    EXPECT_FALSE(display_power_off(&power, now + 2 * second));
}

// A saver window of a client's own (a screen-saver daemon's) is what the
// screen shows while the saver is on: not "off".
TEST_F(DisplayPowerX, ClientsSaverWindowIsNotOff)
{
    Display *daemon = XOpenDisplay(default_xvfb().display().c_str());
    ASSERT_NE(daemon, nullptr);
    Window root = DefaultRootWindow(daemon);
    XScreenSaverSetAttributes(daemon, root, 0, 0, 64, 64, 0, CopyFromParent, CopyFromParent,
                              CopyFromParent, 0, nullptr);
    XSync(daemon, False);
    long long now = 1000LL * DISPLAY_POWER_CHECK_USECS;
    xset({"s", "activate"});
    EXPECT_FALSE(display_power_off(&power, now));
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    ASSERT_TRUE(XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info));
    EXPECT_EQ(info->state, ScreenSaverOn);
    EXPECT_EQ(info->kind, ScreenSaverExternal);
    XFree(info);
    xset({"s", "reset"});
    XScreenSaverUnsetAttributes(daemon, root);
    XCloseDisplay(daemon);
    // Without it, the server's own saver is off again.
    xset({"s", "activate"});
    EXPECT_TRUE(display_power_off(&power, now + DISPLAY_POWER_CHECK_USECS));
}

// DPMS: followed where the server has it; where it has not, asked nothing
// (no line from Xlib), and xset cannot turn it off.
TEST_F(DisplayPowerX, Dpms)
{
    long long now = 1000LL * DISPLAY_POWER_CHECK_USECS;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(display_power_off(&power, now));
    xset({"dpms", "force", "off"});
    bool off = display_power_off(&power, now + DISPLAY_POWER_CHECK_USECS);
    xset({"dpms", "force", "on"});
    bool on_again = !display_power_off(&power, now + 2 * DISPLAY_POWER_CHECK_USECS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    int event_base = 0, error_base = 0;
    bool server_has_dpms = DPMSQueryExtension(dpy, &event_base, &error_base) && DPMSCapable(dpy);
    EXPECT_EQ(bool(power.has_dpms), server_has_dpms);
    EXPECT_EQ(off, server_has_dpms);
    EXPECT_TRUE(on_again);
}

// Where the server has neither extension (as display_power_start leaves the
// record then), nothing is asked and the display is never off.
TEST(DisplayPowerNone, NeitherExtensionNeverOff)
{
    DisplayPower power = {};
    power.checked_usecs = -1;
    EXPECT_FALSE(display_power_off(&power, 0));
    EXPECT_EQ(display_power_next_usecs(&power, 0), -1);
}
