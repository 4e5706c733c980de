// Outside text (a name from the environment or from a peer, a value from a
// file or a resource) as a message quotes it: control characters shown as
// escapes, so that none can end the line early or reach the terminal, and
// the length bounded, so that a huge name gives an ordinary line. Ordinary
// text comes out as it went in.
#pragma once

#include <cstddef>
#include <string>

// What a message quotes of outside text by default, in bytes.
enum { QUOTE_BYTES_MAX = 200 };

// At most `most` bytes (QUOTE_BYTES_MAX when 0) of the text, cut between
// characters and followed by "..." when cut. \n, \r and \t are shown as
// such; other control characters (C0, DEL and the C1 ones) and bytes that
// are not UTF-8 as \xHH, one for each byte. Null gives "".
std::string quote_text(const char *text, size_t length, size_t most = 0);
std::string quote_text(const char *text);
std::string quote_text(const std::string &text, size_t most = 0);
