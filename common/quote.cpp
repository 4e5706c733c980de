// The quoting of outside text for messages: escapes for what a terminal
// would act on, and a cut between characters.
#include "common/quote.h"

#include <cstdio>
#include <cstring>

#include "common/utf8.h"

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
        size_t n = utf8_valid_length(s + i, length - i);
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
