// resource_bool_parse, the boolean conversion of every setting.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A resource value ends at its first NUL, as resource_string copies it.
    std::string text(reinterpret_cast<const char *>(data), size);
    char shown[100];
    memset(shown, 'Z', sizeof shown);
    int value = -1;
    int ok = resource_bool_parse(text.c_str(), &value, shown, sizeof shown);
    if (!memchr(shown, 0, sizeof shown))
        abort();   // the quoted text must end inside its buffer
    if (ok && value != 0 && value != 1)
        abort();
    if (!ok && value != -1)
        abort();   // a refused text leaves the value alone
    return 0;
}
