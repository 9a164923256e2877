// Small helpers on NUL-terminated text: decimal digits, prefixes and suffixes, skipping and trimming.
// Every function accepts a null text and then gives 0, false or null as stated; none allocates.
//
// Threading: pure functions; any thread.
#pragma once

namespace clib {

// The digit's value for '0' to '9', else 0.
int char_to_num(char c);
// value = value * 10 + char_to_num for every character, so a non-digit counts as 0 ("1a2" gives 102).
// No sign; a value past the int range wraps around. 0 for a null text.
int string_to_num(const char* s);
// The same over [first, last); 0 for a null first or an empty range.
int string_to_num(const char* first, const char* last);

// Whether `prefix` begins `s` (an empty prefix always does); false when either is null.
bool string_start(const char* s, const char* prefix);
// The same for the text in [first, last); an empty range matches only an empty prefix.
bool string_start(const char* first, const char* last, const char* prefix);
// Whether `s` ends with `suffix`; false when either is null or empty.
bool string_from_end(const char* s, const char* suffix);

// The first digit of `s`, or its terminator.
const char* skip_to_num(const char* s);
// The first non-digit of `s`.
const char* skip_to_num_end(const char* s);
// Past the run of `c` at the start of `s` (`s` itself when it does not start with `c`).
const char* skip_char(const char* s, char c);
// The first `c` in `s`, or its terminator.
const char* find_char(const char* s, char c);
// Skips the leading `c` characters; when more than one character remains, overwrites the trailing `c`
// characters with the terminator, never the first remaining character. Returns the start of what is
// left (a pointer into `s`).
char* string_trim(char* s, char c);

}  // namespace clib
