// clib::id_range_table: values kept by message-id range (clib::section), the one table of the two
// message-id registries (clib::sample_handle and clib::snet::nmodule_manager). Stored ranges never
// overlap; the map's order treats overlapping ranges as equal, so a range is looked up among the stored
// ones by overlap and an id by the range that holds it. What a registry does about an overlapping range
// (replace it, refuse, drop one or all) is the registry's own rule, written with overlapping().
//
// Threading: none; the owner's.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/memory_allocator.h"
#include "net/nmodule.h"

namespace clib {

template <class V>
class id_range_table {
public:
    using entry_map = std::map<section, V, std::less<section>, memory_allocator<std::pair<const section, V>>>;
    using iterator = typename entry_map::iterator;

    // The stored entries whose ranges overlap r, in ascending order; empty for a reversed r.
    std::pair<iterator, iterator> overlapping(const section& r) {
        if (r.lower > r.upper) return {entries_.end(), entries_.end()};
        auto first = entries_.lower_bound(r);
        auto last = first;
        while (last != entries_.end() && last->first.overlaps(r)) ++last;
        return {first, last};
    }
    // The value stored under the range that holds id, or null.
    const V* find(std::uint32_t id) const {
        auto it = entries_.find(section(id));
        return it == entries_.end() ? nullptr : &it->second;
    }
    // Stores v under r; false (nothing stored) when r is reversed or overlaps a stored range.
    bool insert(const section& r, V v) {
        auto [first, last] = overlapping(r);
        if (r.lower > r.upper || first != last) return false;
        entries_.emplace_hint(first, r, std::move(v));
        return true;
    }
    iterator erase(iterator it) { return entries_.erase(it); }
    iterator erase(iterator first, iterator last) { return entries_.erase(first, last); }
    void clear() { entries_.clear(); }
    void swap(id_range_table& other) { entries_.swap(other.entries_); }

    const entry_map& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    entry_map entries_;
};

}  // namespace clib
