// resource_float_parse, the floating-point conversion of every setting
// (delta3d, the mode's float variables).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    double value = 0;
    if (!resource_float_parse(text.c_str(), &value))
        return 0;
    // An infinity is only ever written as one, never reached by overflow.
    std::string lower = text.c_str();
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (std::isinf(value) && lower.find("inf") == std::string::npos)
        abort();
    return 0;
}
