// Standard error that never holds the program up. Every line the program
// writes goes through here: a line that standard error cannot take at once
// (a pipe nobody reads, a stalled journal, a terminal stopped with ^S) is
// dropped and counted, and the next line that gets through is preceded by
// "N lines lost: standard error was full".
//
// The parent's file description keeps its flags. A pipe, FIFO or terminal
// is opened afresh through /proc/self/fd/2 as a description of the
// process's own, non-blocking, and put on descriptor 2, so the libraries'
// own writes to standard error cannot block either; a socket is written
// with MSG_DONTWAIT; a regular file or /dev/null is written as it is, since
// it never blocks and a description of its own would not share the
// parent's offset. Where /proc cannot give such a description, a line goes
// only when poll says there is room.
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes text, one or more lines, as it is.
void message_write(const char *text, size_t length);
void message_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The prefix, then the formatted text, written as one. Neither this nor
// message_write needs the heap for a text of up to a kilobyte, so a message
// that memory has run out still goes; a longer one that finds no memory is
// cut, between characters, and still ends its line.
void message_vprintf_after(const char *prefix, const char *format, va_list args)
    __attribute__((format(printf, 2, 0)));

// The program's name as a message begins with it: program_name, at most
// MESSAGE_NAME_MAX bytes of it, cut between characters.
enum { MESSAGE_NAME_MAX = 100 };
const char *message_name(void);
size_t message_name_bytes(void);

// Program name (at most 40 characters), ": " and the local time HH:MM:SS:
// what the EGL diagnostics begin with, before the screen number.
const char *timestamped_prefix(void);
// The prefix text for a given name and time of day, into buffer.
void timestamped_prefix_format(char *buffer, size_t size, const char *name,
                               int hour, int minute, int second);

// Puts a description of the process's own on descriptor 2 now, as the
// first message would (start-up calls it before the libraries can write).
void message_writer_start(void);

// The lines dropped since the last one that got through.
unsigned long message_lines_lost(void);
