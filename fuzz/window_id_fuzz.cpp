// window_id_parse, the id VELLUMBRA_WINDOW gives; "-window-id" is read by
// resource_int_parse (resource_int_fuzz).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x11/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    Window id = 12345;
    int ok = window_id_parse(text.c_str(), &id);
    if (!ok && id != 12345)
        abort();
    // Nothing the protocol would cut, no negative number wrapped around, no
    // sign at all, and no second 0x.
    if (ok && (id > 0xFFFFFFFFul || strchr(text.c_str(), '-') || strchr(text.c_str(), '+') ||
               strchr(text.c_str(), 'x') != strrchr(text.c_str(), 'x')))
        abort();
    return 0;
}
