// The quoting of outside text for messages: escapes for what a terminal
// would act on, and a cut between characters.
#include "common/quote.h"

#include <cstdio>
#include <cstring>


// The length of the well-formed UTF-8 sequence at s, or 0.
static size_t sequence_length(const unsigned char *s, size_t left)
{
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high)
        return 0;
    for (size_t i = 2; i < length; i++)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

static void bytes_escape(std::string *out, const unsigned char *s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", s[i]);
        *out += hex;
    }
}

std::string quote_text(const char *text, size_t length, size_t most)
{
    std::string out;
    if (!text)
        return out;
    if (most == 0)
        most = QUOTE_BYTES_MAX;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    std::string piece;
    for (size_t i = 0; i < length;) {
        size_t n = sequence_length(s + i, length - i);
        piece.clear();
        if (n == 0) {
            n = 1;
            bytes_escape(&piece, s + i, 1);
        } else if (n == 1 && s[i] == '\n') {
            piece = "\\n";
        } else if (n == 1 && s[i] == '\r') {
            piece = "\\r";
        } else if (n == 1 && s[i] == '\t') {
            piece = "\\t";
        } else if ((n == 1 && (s[i] < 0x20 || s[i] == 0x7F)) || (n == 2 && s[i] == 0xC2 && s[i + 1] < 0xA0)) {
            // NOTE: the C1 controls too: some terminals take U+009B as the
            // start of an escape sequence.
            bytes_escape(&piece, s + i, n);
        } else {
            piece.assign(text + i, n);
        }
        if (out.size() + piece.size() > most) {
            out += "...";
            break;
        }
        out += piece;
        i += n;
    }
    return out;
}

std::string quote_text(const char *text)
{
    return quote_text(text, text ? strlen(text) : 0, 0);
}

std::string quote_text(const std::string &text, size_t most)
{
    return quote_text(text.data(), text.size(), most);
}
