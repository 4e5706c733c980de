#include "common/report.h"

#include <cstdarg>
#include <cstdio>

#include "common/harness.h"

void report(const char *format, ...)
{
    va_list args;
    fprintf(stderr, "%s: ", program_name ? program_name : "engine");
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}
