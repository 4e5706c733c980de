// The platform table in use.
#include "common/platform.h"

const Platform *platform;

void platform_install(const Platform *table)
{
    platform = table;
}
