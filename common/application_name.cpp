/*
 * Settles the application's name from its command line and a resource name, passing over a -name
 * that ends the line without a value.
 */
#include "common/application_name.h"

#include <cstring>

std::string application_name(int argc, char **argv, const char *resource_name)
{
    for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], "-name") == 0)
            return argv[i + 1];
    if (resource_name && resource_name[0])
        return resource_name;
    const char *name = argc > 0 && argv[0] ? argv[0] : "";
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}
