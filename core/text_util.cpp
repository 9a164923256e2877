/*
 * Scans and trims NUL-terminated text byte by byte, without regard to locale. The number parser
 * works on a range, and its whole-string form measures the text and hands it on, while trimming
 * builds on the leading-run skip. Returned pointers lead into the caller's text and last only as
 * long as it does.
 */
#include "core/text_util.h"

#include <cstring>

namespace clib {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int char_to_num(char c) {
    return is_digit(c) ? c - '0' : 0;
}

int string_to_num(const char* s) {
    if (!s) return 0;
    return string_to_num(s, s + std::strlen(s));
}

int string_to_num(const char* first, const char* last) {
    if (!first) return 0;
    // Unsigned arithmetic: a long run of digits wraps instead of overflowing a signed int.
    unsigned value = 0;
    for (const char* p = first; p < last; ++p) value = value * 10u + unsigned(char_to_num(*p));
    return static_cast<int>(value);
}

bool string_start(const char* s, const char* prefix) {
    if (!s || !prefix) return false;
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool string_start(const char* first, const char* last, const char* prefix) {
    if (!first || !last || !prefix || last < first) return false;
    std::size_t n = std::strlen(prefix);
    // The length test comes first, so memcmp stays inside the range, which needs no terminator.
    return std::size_t(last - first) >= n && std::memcmp(first, prefix, n) == 0;
}

bool string_from_end(const char* s, const char* suffix) {
    if (!s || !suffix || !*s || !*suffix) return false;
    std::size_t length = std::strlen(s);
    std::size_t n = std::strlen(suffix);
    return length >= n && std::memcmp(s + length - n, suffix, n) == 0;
}

const char* skip_to_num(const char* s) {
    if (!s) return nullptr;
    while (*s && !is_digit(*s)) ++s;
    return s;
}

const char* skip_to_num_end(const char* s) {
    if (!s) return nullptr;
    while (is_digit(*s)) ++s;
    return s;
}

const char* skip_char(const char* s, char c) {
    // With a NUL as c the loop below would match the terminator and run past the text.
    if (!s || c == '\0') return s;
    while (*s == c) ++s;
    return s;
}

const char* find_char(const char* s, char c) {
    if (!s) return nullptr;
    while (*s && *s != c) ++s;
    return s;
}

char* string_trim(char* s, char c) {
    if (!s) return nullptr;
    char* start = const_cast<char*>(skip_char(s, c));
    std::size_t length = std::strlen(start);
    // The terminator is written even when nothing is trimmed, so text longer than one character
    // must be writable.
    if (length > 1) {
        char* end = start + length;
        while (end - 1 > start && end[-1] == c) --end;
        *end = '\0';
    }
    return start;
}

}  // namespace clib
