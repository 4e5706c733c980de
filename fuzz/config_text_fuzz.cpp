// config_text_parse, the configuration file's lines (the file's text as it
// was read, bounded, before it is parsed).
#include <X11/Xresource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/config_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // NOTE: the parse's lines for bad lines go nowhere, or they would fill
    // the log; the reports of libFuzzer and the sanitizers go to descriptor
    // 2 as before, not through this stream.
    FILE *quiet = fopen("/dev/null", "w");
    if (!quiet)
        abort();
    stderr = quiet;
    XrmInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > CONFIG_FILE_BYTES_MAX)
        return 0;
    const char *text = reinterpret_cast<const char *>(data);
    XrmDatabase database = nullptr;
    int taken = config_text_parse("fuzz", text, size, &database);
    // At most one resource a line, and a database exactly when one was taken.
    // A carriage return ends a line too, unless a newline follows it.
    size_t lines = 1;
    for (size_t i = 0; i < size; i++)
        lines += data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'));
    if (taken < 0 || size_t(taken) > lines || (taken > 0) != (database != nullptr))
        abort();
    if (database) {
        char *type = nullptr;
        XrmValue value;
        XrmGetResource(database, "engine.delay", "Engine.Usecs", &type, &value);
        XrmDestroyDatabase(database);
    }
    return 0;
}
