// Cutting outside text (titles, names, settings) without cutting a UTF-8
// character in half.
#pragma once

#include <cstddef>

// The bytes that the first `characters` characters of a UTF-8 text take; a
// byte that starts no well-formed sequence counts as one character.
size_t utf8_prefix_bytes(const char *text, size_t characters);
// The longest start of the first `length` bytes of text that is at most
// `bytes` long and ends between characters (as utf8_prefix_bytes counts
// them).
size_t utf8_fit_bytes(const char *text, size_t length, size_t bytes);
// The length of the well-formed UTF-8 sequence at s, within the left bytes
// there are (shortest form, no surrogates, at most U+10FFFF), or 0.
size_t utf8_valid_length(const unsigned char *s, size_t left);
