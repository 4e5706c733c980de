// resource_int_parse, the integer conversion of every setting (delay,
// windowID, ncolors, texFontCacheSize, the mode's integer variables).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    int value = 0;
    if (!resource_int_parse(text.c_str(), &value))
        return 0;
    // Whatever was accepted reads back as itself, in both forms.
    char decimal[32], hex[32];
    snprintf(decimal, sizeof decimal, "%d", value);
    snprintf(hex, sizeof hex, "0x%x", unsigned(value));
    int again = 0;
    if (!resource_int_parse(decimal, &again) || again != value)
        abort();
    if (value >= 0 && (!resource_int_parse(hex, &again) || again != value))
        abort();
    return 0;
}
