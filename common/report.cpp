/*
 * Builds the name prefix apart from the caller's format, which passes on unchanged.
 */
#include "common/report.h"

#include <cstdarg>
#include <cstdio>

#include "common/message.h"

void report(const char *format, ...)
{
    char prefix[128];
    // At most 127 bytes of prefix are kept.
    snprintf(prefix, sizeof prefix, "%.*s: ", int(message_name_bytes()), message_name());
    va_list args;
    va_start(args, format);
    message_vprintf_after(prefix, format, args);
    va_end(args);
}
