// The one message reporter, for both platforms and the mode: writes
// program_name, ": " and the formatted text to standard error through the
// writer that never blocks (common/message.h). The text carries its own
// newline.
#pragma once

void report(const char *format, ...) __attribute__((format(printf, 1, 2)));
