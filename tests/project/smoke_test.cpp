// The rig itself: a private server is up and reachable.
// NOTE: gtest comes before any X header, whose macros (None, Bool) break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

TEST(Rig, PrivateServerAnswers)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    EXPECT_GT(DisplayWidth(dpy, DefaultScreen(dpy)), 0);
    XCloseDisplay(dpy);
}
