#include "common/report.h"

#include <cstdarg>
#include <string>

#include "common/harness.h"
#include "common/message.h"

void report(const char *format, ...)
{
    std::string line = program_name ? program_name : "engine";
    line += ": ";
    va_list args;
    va_start(args, format);
    line += message_vformat(format, args);
    va_end(args);
    message_write(line.data(), line.size());
}
