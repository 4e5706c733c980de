/*
 * Measures UTF-8 text in bytes, leniently for cutting and strictly for validation. Both cutting
 * functions step with one helper that advances at least one byte, so malformed text cannot stall
 * them. The validator shares nothing with it and also refuses overlong forms and surrogates, which
 * the helper accepts.
 */
#include "common/utf8.h"

// The length of a UTF-8 sequence that starts at s, within the n bytes
// there are, or 1 for a byte that starts none.
static size_t utf8_sequence_length(const unsigned char *s, size_t n)
{
    size_t length = s[0] >= 0xF0 && s[0] <= 0xF4   ? 4
                    : s[0] >= 0xE0 && s[0] <= 0xEF ? 3
                    : s[0] >= 0xC2 && s[0] <= 0xDF ? 2
                                                   : 1;
    // A sequence cut short by the end counts byte by byte: E2 82 with n = 2 gives 1.
    if (length > n)
        return 1;
    for (size_t i = 1; i < length; i++)
        if ((s[i] & 0xC0) != 0x80)
            return 1;
    return length;
}

size_t utf8_prefix_bytes(const char *text, size_t characters)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t bytes = 0;
    // The terminator ends a sequence as any byte that continues none does.
    for (size_t n = 0; n < characters && s[bytes]; n++)
        bytes += utf8_sequence_length(s + bytes, 4);
    return bytes;
}

size_t utf8_fit_bytes(const char *text, size_t length, size_t bytes)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t at = 0;
    while (at < length) {
        size_t next = at + utf8_sequence_length(s + at, length - at);
        // With bytes = 2, "a" then C3 A9 stops at 1, since the next step reaches 3.
        if (next > bytes)
            break;
        at = next;
    }
    return at;
}

// s[0] is read before left is checked, so left must be at least 1.
size_t utf8_valid_length(const unsigned char *s, size_t left)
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
        // Narrowing the second byte is enough: E0 9F would be overlong, ED A0 a surrogate.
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
    if (left < length)
        return 0;
    if (s[1] < low || s[1] > high)
        return 0;
    for (size_t i = 2; i < length; i++)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    return length;
}
