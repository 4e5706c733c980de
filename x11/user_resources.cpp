/*
 * Tests the per-host resource file before the toolkit opens it and, if it is unusable, redirects
 * the toolkit through the environment, so the call must come before the toolkit starts.
 */
#include "x11/user_resources.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/resource_files.h"

void user_resources_guard(void)
{
    const char *environment = getenv("XENVIRONMENT");
    std::string path;
    if (environment && environment[0]) {
        path = environment;
    } else {
        const char *home = getenv("HOME");
        // Zero-filled and passed as one byte shorter, so even a host name that is cut off ends in
        // a null.
        char host[256] = "";
        if (!home || !home[0] || gethostname(host, sizeof host - 1) != 0)
            return;
        path = std::string(home) + "/.Xdefaults-" + host;
    }
    if (!resource_file_usable(path.c_str()))
        setenv("XENVIRONMENT", "/dev/null", 1);
}
