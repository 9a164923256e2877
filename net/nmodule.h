// Dispatch of received packages by message id.
//   clib::section   a range of message ids (upper bound first, then lower bound, both inclusive) used
//                   as the key of dispatch maps; overlapping ranges compare equal, so a single id finds
//                   the range that holds it;
//   clib::nmodule   a package handler that owns one range of message ids.
//
// Threading: main thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/object.h"

namespace clib {

class npackage;
class session;

struct section {
    section() = default;
    section(std::uint32_t upper, std::uint32_t lower) : upper(upper), lower(lower) {}
    // The section of a single id.
    explicit section(std::uint32_t id) : upper(id), lower(id) {}

    bool holds(std::uint32_t id) const { return lower <= id && id <= upper; }
    bool overlaps(const section& o) const { return lower <= o.upper && o.lower <= upper; }

    std::uint32_t upper = 0;
    std::uint32_t lower = 0;
};

// A lies entirely below B. Among non-overlapping ranges this is a strict order; overlapping ranges are
// neither less nor greater than each other.
inline bool operator<(const section& a, const section& b) {
    return a.upper < b.lower && a.lower <= a.upper && b.lower <= b.upper;
}

class nmodule : public refobject {
public:
    // Owns the ids from min(a, b) to max(a, b).
    nmodule(std::uint32_t a, std::uint32_t b) : lower_(std::min(a, b)), upper_(std::max(a, b)) {}

    // Reads one received package; called on the main thread during the session's delivery. The package
    // stays the session's: a module that keeps it takes its own reference. The result is not used.
    virtual bool dispatch(session* s, npackage* p) = 0;

    std::uint32_t get_lower() const { return lower_; }
    std::uint32_t get_upper() const { return upper_; }
    section get_section() const { return section(upper_, lower_); }

private:
    std::uint32_t lower_;
    std::uint32_t upper_;
};

}  // namespace clib
