// Mesa's software driver, looked for as Mesa's loader looks for it.
#include "gl/egl_driver.h"

#include <sys/stat.h>

#include <cstdlib>

#ifndef MESA_DRI_DIR
// Works out whether Mesa's software driver is installed and words the message for when it is not.
// The search path comes from the environment or this built-in directory and is split at colons.
// Each directory is then checked for the driver file, and the first one found makes the message
// empty.
#define MESA_DRI_DIR "/usr/lib/dri"
#endif

// swrast covers llvmpipe and softpipe alike; it is the driver EGL falls back
// to where no hardware one loads.
static const char software_driver[] = "swrast_dri.so";
static const char driver_package[] = "libgl1-mesa-dri";

std::vector<std::string> egl_driver_dirs(const char *drivers_path, const char *drivers_dir)
{
    // A variable set to an empty string counts as unset and falls through to the next choice.
    const char *path = drivers_path && drivers_path[0] ? drivers_path
                       : drivers_dir && drivers_dir[0] ? drivers_dir
                                                       : MESA_DRI_DIR;
    std::vector<std::string> dirs;
    std::string text = path;
    size_t start = 0;
    // Empty parts are dropped: "/a::/b" gives "/a" and "/b", and ":" alone gives no directory.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            dirs.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

std::string egl_driver_missing_text(const std::vector<std::string> &dirs)
{
    std::string searched;
    for (const std::string &dir : dirs) {
        struct stat st;
        std::string path = dir + "/" + software_driver;
        // stat follows symbolic links, so a link to a regular file counts as the driver.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return std::string();
        searched += (searched.empty() ? "" : ":") + dir;
    }
    return std::string("no EGL driver: Mesa's software driver (") + software_driver +
           ", llvmpipe) is not in " + (searched.empty() ? "any directory" : searched) +
           "; install the Debian package " + driver_package + "\n";
}

std::string egl_driver_missing_line(void)
{
    return egl_driver_missing_text(
        egl_driver_dirs(getenv("LIBGL_DRIVERS_PATH"), getenv("LIBGL_DRIVERS_DIR")));
}
