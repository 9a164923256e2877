// Saturating conversions of a script number (a double) to the native integer widths: truncation toward
// zero, NaN gives 0, values beyond the range give its nearest end, so no conversion is undefined
// behaviour. Used wherever a script number becomes an integer (the bindings and the remote-call bridge).
//
// Threading: plain functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace clib {

inline std::int32_t to_int32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

// Negative numbers (and NaN) give 0.
inline std::uint32_t to_uint32(double d) {
    if (!(d >= 0)) return 0;
    if (d >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(d);
}

inline std::int64_t to_int64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// A negative number wraps as the signed 64-bit value would.
inline std::uint64_t to_uint64(double d) {
    if (std::isnan(d)) return 0;
    if (d < 0) return static_cast<std::uint64_t>(to_int64(d));
    if (d >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
}

}  // namespace clib
