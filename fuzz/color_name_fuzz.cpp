// color_name_parse, what a "background" text means on Wayland. The numeric
// forms mean the same whatever the database; a name means nothing without
// one but for black and white.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/color_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(strlen(text.c_str()));
    ColorRgb with = {1, 2, 3}, without = {4, 5, 6};
    int found = color_name_parse(text.c_str(), nullptr, &with);
    int bare = color_name_parse(text.c_str(), "/nonexistent/rgb.txt", &without);
    int numeric = text[0] == '#' || strncasecmp(text.c_str(), "rgb:", 4) == 0;
    if (numeric && (found != bare || (found && memcmp(&with, &without, sizeof with) != 0)))
        abort();
    if (bare && !numeric && strcasecmp(text.c_str(), "black") != 0 &&
        strcasecmp(text.c_str(), "white") != 0)
        abort();
    if (found && text[0] == '#' && (text.size() - 1) % 3 != 0)
        abort();
    return 0;
}
