// test-labels: net
// Download records, groups and the speed meter on their own (no session: nothing is sent).
#include <gtest/gtest.h>

#include "net/supdate/update.h"
#include "net/supdate/update_manager.h"
#include "tests/support/manual_tick.h"

namespace {

using supdate::update;
using supdate::update_group;

clib::ref_ptr<update> record(const char* path, int op = update::op_download) {
    auto r = clib::ref_ptr<update>::adopt(new update(op));
    r->set_path(path);
    return r;
}

TEST(update_group, counts_progress_and_unlinks) {
    update_group g(5, "", "");
    auto a = record("a"), b = record("b"), c = record("c"), d = record("d", update::op_delete);
    for (auto* r : {a.get(), b.get(), c.get(), d.get()}) r->regist(&g);
    a->regist(&g);
    EXPECT_TRUE(g.add_update(a.get()));
    EXPECT_EQ(g.total, 4u);
    EXPECT_EQ(g.records.size(), 4u);
    EXPECT_EQ(a->get_ref(), 2);
    EXPECT_EQ(g.get_down_progress(), 0u);

    a->complete(true);
    EXPECT_EQ(g.done, 1u);
    EXPECT_EQ(g.get_down_progress(), 250u);
    EXPECT_TRUE(a->groups.empty());
    EXPECT_EQ(a->get_ref(), 1);

    // A deletion finishes without counting as done.
    d->complete(true);
    EXPECT_EQ(g.done, 1u);
    EXPECT_EQ(g.records.size(), 2u);

    // Removing unregisters the record from the group, so no later completion reaches a freed group.
    EXPECT_TRUE(g.remove_udpate(b.get()));
    EXPECT_FALSE(g.remove_udpate(b.get()));
    EXPECT_TRUE(b->groups.empty());
    EXPECT_EQ(g.total, 3u);

    c->complete(false);
    EXPECT_TRUE(g.complete_down());
    EXPECT_EQ(g.get_down_progress(), 1000u);
    EXPECT_EQ(g.get_next_down(), nullptr);
}

TEST(update_group, next_down_skips_records_under_verification_and_sizes_add_up) {
    update_group g(1, "", "");
    auto a = record("a"), b = record("b");
    a->regist(&g);
    b->regist(&g);
    a->size = 10;
    b->size = 32;
    EXPECT_EQ(g.get_total_size(), 42u);
    a->verifying = true;
    EXPECT_EQ(g.get_next_down(), b.get());
    // Without an update session a record cannot start; one under verification answers true at once.
    EXPECT_FALSE(b->start());
    EXPECT_TRUE(a->start());
    g.clear_all();
    EXPECT_TRUE(a->groups.empty());
    EXPECT_EQ(a->get_ref(), 1);
}

TEST(update_group, groups_count_their_ids_and_keys_are_the_name_digest) {
    update_group a(1, nullptr, nullptr), b(1, "p", "c");
    EXPECT_EQ(b.group_id, a.group_id + 1);
    EXPECT_EQ(record("ui/login.sui")->key.size(), 32u);
    EXPECT_NE(record("ui/login.sui")->key, record("ui/other.sui")->key);
}

TEST(update_record, data_grows_with_the_pieces) {
    auto r = record("x");
    r->onstart(4096, "");
    ASSERT_NE(r->data, nullptr);
    EXPECT_LT(r->data->get_capacity(), 4096u);
    unsigned char piece[512] = {};
    for (int i = 0; i < 5; ++i) r->ondata(512, piece, "");
    EXPECT_EQ(r->received, 2560u);
    EXPECT_EQ(r->data->get_data_size(), 2560u);
}

TEST(speed_statistics, rate_over_the_ring) {
    test_support::manual_tick tick(1000);
    supdate::speed_statistics m;
    EXPECT_EQ(m.calc_speed(), 0.0f);  // no time has passed
    m.add_bytes(5000);
    tick.advance(50);
    EXPECT_FLOAT_EQ(m.calc_speed(), 100000.0f);
    tick.advance(50);
    m.calc_speed();  // the first section is full: the meter moves on
    m.add_bytes(1000);
    tick.advance(100);
    EXPECT_FLOAT_EQ(m.calc_speed(), 30000.0f);

    m.set_section_data(0, 100);
    EXPECT_EQ(m.sections().size(), 20u);
    m.set_section_data(5, 200);
    EXPECT_EQ(m.sections().size(), 5u);
    EXPECT_EQ(m.section_length(), 200u);
    for (const auto& s : m.sections()) EXPECT_EQ(s.bytes, 0u);
}

}  // namespace
