// Project-wide bounds on what outside input (files, packages, scripts) may ask of the program.
#pragma once

#include <cstdint>

namespace clib {

// The largest single allocation that input may cause (a decompressed file, a stream's growth, a
// decoded string). Requests above it are refused with a failure result, never attempted.
inline constexpr std::uint32_t max_input_alloc = 256u * 1024u * 1024u;

// The deepest nesting of decoded containers (maps and lists inside maps and lists) accepted from input.
inline constexpr int max_decode_depth = 64;
// The most bytes one script call may make an encoder produce, nested containers counted each time they
// are copied into the one holding them (tables shared many times over grow the encoding without end).
inline constexpr std::uint64_t max_encode_budget = 16u * 1024u * 1024u;

}  // namespace clib
