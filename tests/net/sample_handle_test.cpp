// Message-id ranges and the dispatch of packages to the module that owns an id.
#include "net/sample_handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/npackage.h"

namespace {

using clib::nmodule;
using clib::npackage;
using clib::ref_ptr;
using clib::sample_handle;
using clib::section;

// Checks how sample_handle keeps modules by id range and passes a package to the module whose
// range holds its id. This module only records the ids it is given, read from the package header,
// so deliver has to attach a header first. Ranges are compared as sections, built with the upper
// bound first; two sections that overlap are neither less nor greater than each other.
class counting_module : public nmodule {
public:
    using nmodule::nmodule;
    bool dispatch(clib::session*, npackage* p) override {
        ids.push_back(p->get_header()->message_id);
        return true;
    }
    std::vector<std::uint32_t> ids;
};

// The returned pointer holds the only reference, so a count of 2 in the tests means that the
// handle has taken its own.
ref_ptr<counting_module> module(std::uint32_t a, std::uint32_t b) {
    return ref_ptr<counting_module>::adopt(new counting_module(a, b));
}

void deliver(sample_handle& h, std::uint32_t id) {
    auto p = ref_ptr<npackage>::adopt(new npackage());
    auto head = ref_ptr<clib::npackage_header>::adopt(new clib::npackage_header());
    head->message_id = id;
    p->set_header(head.get());
    h.receive(nullptr, p.get());
}

TEST(section, order_puts_disjoint_ranges_apart_and_overlaps_together) {
    EXPECT_TRUE(section(999, 970) < section(1999, 1000));
    EXPECT_FALSE(section(1999, 1000) < section(999, 970));
    // A single id inside a range is not less in either direction. An ordered lookup treats that as
    // equal, so an id can be used to look up its range.
    EXPECT_FALSE(section(999, 970) < section(975));
    EXPECT_FALSE(section(975) < section(999, 970));
    EXPECT_TRUE(section(969) < section(999, 970));
    EXPECT_TRUE(section(999, 970) < section(1000));
    // A malformed range (lower above upper) is never less than anything.
    EXPECT_FALSE(section(5, 9) < section(100));
}

TEST(sample_handle, ids_go_to_the_module_whose_range_holds_them) {
    sample_handle h;
    auto a = module(999, 970);  // bounds in either order
    auto b = module(1000, 1999);
    auto one = module(7, 7);
    ASSERT_TRUE(h.add(a.get()));
    ASSERT_TRUE(h.add(b.get()));
    ASSERT_TRUE(h.add(one.get()));
    EXPECT_EQ(a->get_lower(), 970u);
    EXPECT_EQ(a->get_ref(), 2);
    // 969, 2000, 6 and 8 lie one step outside a range and must reach no module.
    for (std::uint32_t id : {970u, 999u, 1000u, 1999u, 969u, 2000u, 7u, 6u, 8u}) deliver(h, id);
    EXPECT_EQ(a->ids, (std::vector<std::uint32_t>{970, 999}));
    EXPECT_EQ(b->ids, (std::vector<std::uint32_t>{1000, 1999}));
    EXPECT_EQ(one->ids, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(h.find(969), nullptr);
    EXPECT_EQ(h.find(985), a.get());
    h.clear();
    EXPECT_EQ(h.size(), 0u);
    EXPECT_EQ(a->get_ref(), 1);
    EXPECT_EQ(h.find(985), nullptr);
}

TEST(sample_handle, registering_replaces_one_overlap_and_refuses_several) {
    sample_handle h;
    auto first = module(970, 999);
    auto second = module(970, 999);
    auto high = module(1000, 1999);
    ASSERT_TRUE(h.add(first.get()));
    ASSERT_TRUE(h.add(second.get()));
    EXPECT_EQ(first->get_ref(), 1);  // replaced, reference released
    EXPECT_EQ(h.find(980), second.get());
    ASSERT_TRUE(h.add(high.get()));

    // 980 to 1010 overlaps both registered ranges. The refusal must leave both in place and take
    // no reference.
    auto across = module(980, 1010);
    EXPECT_FALSE(h.add(across.get()));
    EXPECT_EQ(across->get_ref(), 1);
    EXPECT_EQ(h.find(980), second.get());
    EXPECT_EQ(h.find(1005), high.get());
    EXPECT_EQ(h.size(), 2u);

    // _add takes over the caller's reference, also when it refuses.
    counting_module* adopted = new counting_module(500, 600);
    EXPECT_TRUE(h._add(adopted));
    // The handle holds the only reference, so the raw pointer is valid only while the module stays
    // registered.
    EXPECT_EQ(adopted->get_ref(), 1);
    EXPECT_FALSE(h._add(new counting_module(550, 1500)));
    EXPECT_FALSE(h.add(nullptr));
    EXPECT_FALSE(h._add(nullptr));
}

TEST(sample_handle, removal_by_id_range_and_module) {
    sample_handle h;
    auto a = module(970, 999);
    auto b = module(1000, 1999);
    h.add(a.get());
    h.add(b.get());
    EXPECT_TRUE(h.remove(975u));
    EXPECT_EQ(a->get_ref(), 1);
    EXPECT_FALSE(h.remove(5u));
    // The cast selects the overload that takes a module, as a bare nullptr does not name one.
    EXPECT_FALSE(h.remove(static_cast<nmodule*>(nullptr)));
    // Removal by module goes by its range: another module over the same ids removes b.
    auto stranger = module(1500, 1600);
    EXPECT_TRUE(h.remove(stranger.get()));
    EXPECT_EQ(b->get_ref(), 1);
    EXPECT_EQ(h.size(), 0u);
    // The range 0 to 2000 would cover both modules, but the handle is already empty.
    EXPECT_FALSE(h.remove(section(2000, 0)));
}

}  // namespace
