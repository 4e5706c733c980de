// Mesa's software driver, looked for where Mesa's loader looks: the
// directories from the environment, and the line for a driver that none
// of them holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl/egl_driver.h"

TEST(EglDriver, DirectoriesFromTheEnvironment)
{
    using Dirs = std::vector<std::string>;
    struct Case {
        const char *path, *dir;
        Dirs dirs;
    } const cases[] = {
        {"/a", nullptr, {"/a"}},
        {"/a:/b", "/c", {"/a", "/b"}},
        {"::/a::/b:", nullptr, {"/a", "/b"}},
        {nullptr, "/c", {"/c"}},
        {"", "/c:/d", {"/c", "/d"}},
        {":", nullptr, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(egl_driver_dirs(c.path, c.dir), c.dirs) << (c.path ? c.path : "(null)");
    // Neither: Mesa's own directory, one of them.
    EXPECT_EQ(egl_driver_dirs(nullptr, nullptr).size(), 1u);
    EXPECT_EQ(egl_driver_dirs("", "").size(), 1u);
}

TEST(EglDriver, MissingDriverIsNamedWithItsPackage)
{
    char top[] = "/tmp/egl-driver-XXXXXX";
    ASSERT_NE(mkdtemp(top), nullptr);
    std::string empty = std::string(top) + "/empty", full = std::string(top) + "/full",
                odd = std::string(top) + "/odd";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    FILE *f = fopen((full + "/swrast_dri.so").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A directory of the driver's name is not the driver.
    ASSERT_EQ(mkdir((odd + "/swrast_dri.so").c_str(), 0700), 0);

    const std::string missing = "no EGL driver: Mesa's software driver (swrast_dri.so, llvmpipe) "
                                "is not in ";
    const std::string package = "; install the Debian package libgl1-mesa-dri\n";
    struct Case {
        std::vector<std::string> dirs;
        std::string text;
    } const cases[] = {
        {{full}, ""},
        {{empty, full}, ""},
        {{empty}, missing + empty + package},
        {{empty, odd, top + std::string("/gone")},
         missing + empty + ":" + odd + ":" + top + "/gone" + package},
        {{}, missing + "any directory" + package},
    };
    for (const Case &c : cases)
        EXPECT_EQ(egl_driver_missing_text(c.dirs), c.text);

    unlink((full + "/swrast_dri.so").c_str());
    rmdir((odd + "/swrast_dri.so").c_str());
    rmdir(full.c_str());
    rmdir(odd.c_str());
    rmdir(empty.c_str());
    rmdir(top);
}

// This machine draws with Mesa's software driver: where the loader looks by
// default, it is there.
TEST(EglDriver, ThisMachinesDriverIsFound)
{
    EXPECT_EQ(egl_driver_missing_text(egl_driver_dirs(nullptr, nullptr)), "");
}
