// Test programs' main: one private Xvfb for the whole program, named by
// DISPLAY, stopped when the tests end, whatever their outcome. The tests and
// every program they start see the project's own fonts, a fixed locale and
// no configuration file, never the machine's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/platform.h"
#include "support/sanitizer.h"
#include "support/xvfb.h"
#include "x11/platform.h"

static XvfbServer *the_server;

// The program's libraries run on the X11 platform unless a test installs
// another table; before any static initialiser, since the fixtures that a
// test re-executes itself as start from those.
__attribute__((constructor(101))) static void platform_for_tests(void)
{
    platform_install(&x11_platform);
}

XvfbServer &default_xvfb()
{
    return *the_server;
}

#if TEST_UNDER_ASAN
// NOTE: a death test's child ends in the middle of its test, still holding
// what the test made; the leak check at exit would report those blocks and
// replace the status the child chose. It ends with that status instead.
static void death_child_exit(int status, void *)
{
    if (testing::internal::InDeathTestChild()) {
        fflush(nullptr);
        _exit(status);
    }
}
#endif

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
#if TEST_UNDER_ASAN
    // Registered after the leak check's own handler, so it runs before it.
    on_exit(death_child_exit, nullptr);
#endif
    setenv("FONTCONFIG_FILE", TEST_FONTCONFIG_FILE, 1);
    unsetenv("FONTCONFIG_PATH");
    unsetenv("FONTCONFIG_SYSROOT");
    setenv("LC_ALL", "C", 1);
    // A folder that holds no engine/config: the user's own configuration
    // file is not the tests' business. Tests that want one give their own.
    setenv("XDG_CONFIG_HOME", TEST_CONFIG_HOME, 1);
    unsetenv("LANGUAGE");
    XvfbServer server;
    if (!server.start()) {
        fprintf(stderr, "test: cannot start Xvfb\n");
        return 1;
    }
    the_server = &server;
    setenv("DISPLAY", server.display().c_str(), 1);
    int status = RUN_ALL_TESTS();
    server.stop();
    return status;
}
