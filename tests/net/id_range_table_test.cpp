// test-labels: unit
// The message-id range table: lookups by overlap and by id, and what it refuses to store.
#include "net/id_range_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using clib::section;

// Walks the half-open iterator pair from overlapping(), so values come out in table order and an
// empty pair gives an empty vector.
std::vector<int> values_over(clib::id_range_table<int>& t, section r) {
    std::vector<int> out;
    auto [first, last] = t.overlapping(r);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

TEST(id_range_table, overlap_and_id_lookups) {
    clib::id_range_table<int> t;
    // section takes the upper bound first and both bounds count: this one covers ids 100 to 199,
    // so it touches the next range, 200 to 299, without overlapping it.
    ASSERT_TRUE(t.insert(section(199, 100), 1));
    ASSERT_TRUE(t.insert(section(299, 200), 2));
    ASSERT_TRUE(t.insert(section(500), 3));
    struct row {
        section range;
        std::vector<int> want;
    };
    const row rows[] = {
        {section(99, 0), {}},          {section(100), {1}},     {section(250, 150), {1, 2}},
        {section(1000, 0), {1, 2, 3}}, {section(499, 300), {}}, {section(500), {3}},
        {section(150, 250), {}},  // reversed: overlaps nothing
    };
    for (const row& r : rows) {
        EXPECT_EQ(values_over(t, r.range), r.want) << r.range.lower << ".." << r.range.upper;
    }
    // A want of 0 means not found, which works because no stored value is 0.
    const std::pair<std::uint32_t, int> ids[] = {{99, 0},  {100, 1}, {199, 1}, {200, 2},
                                                 {299, 2}, {300, 0}, {500, 3}};
    for (const auto& [id, want] : ids) {
        const int* found = t.find(id);
        EXPECT_EQ(found ? *found : 0, want) << id;
    }
    EXPECT_FALSE(t.insert(section(210, 190), 9)) << "overlapping a stored range";
    EXPECT_FALSE(t.insert(section(600, 700), 9)) << "reversed";
    EXPECT_EQ(t.size(), 3u);
    // The query 150 to 250 cuts through the first two ranges, and erase removes both whole, so 100
    // to 299 is free again while 500 stays stored.
    auto [first, last] = t.overlapping(section(250, 150));
    t.erase(first, last);
    EXPECT_EQ(t.find(150), nullptr);
    EXPECT_TRUE(t.insert(section(299, 100), 4)) << "room again once both are gone";
    EXPECT_EQ(*t.find(250), 4);
}

}  // namespace
