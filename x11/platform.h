// The X11 platform's table (common/platform.h).
#pragma once

#include "common/platform.h"

extern const Platform x11_platform;
