// test-labels: gl threads
// The animation cache on the test clock: synchronous and background loads from every source with one
// texture slot per image, ready signs, pending loads shared and raced by a synchronous load, the timed
// release and its keep times, deletion of stored copies only for format faults, and the hit masks parsed
// on the real task worker (delivered, absent, or discarded after disposal); a memory warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/file_cache_manager.h"
#include "platform/android/android_log.h"
#include "sui/animated_resource.h"
#include "sui/sui_frame.h"
#include "tests/sui/animation_fixture.h"

namespace {

using anim_test::anim_files;
using anim_test::chars;
using anim_test::factory_double;
using anim_test::solid_animation;
using sui::animated_resource_data;
using sui::animated_resource_manager;

// The manager is one shared object, so an entry outlives the block that loaded it. The loops that
// load a name again empty the cache between rounds; otherwise the second load would be answered
// from the cache without parsing anything.
animated_resource_manager& cache() {
    return animated_resource_manager::get_instance();
}

// Three pictures; the middle one broken as asked.
sad_writer::animation three_images(const std::function<void(sad_writer::image&)>& break_middle) {
    // solid_animation() supplies image 0 and the two pictures pushed below become slots 1 and 2,
    // so the broken one has a good neighbour on each side.
    sad_writer::animation a = solid_animation({250, 0, 0}, 8, 8);
    a.images.push_back(sad_writer::picture(0, anim_test::solid_png(0, 250, 0)));
    a.images.push_back(sad_writer::picture(0, anim_test::solid_png(0, 0, 250)));
    // Runs after both pushes, because the reference handed to the callback must not be followed by
    // growth of the list.
    break_middle(a.images[1]);
    return a;
}

class animation_cache : public anim_files {};

// Runs four kinds of damage from three sources, each loaded synchronously and in the background:
// 24 loads. A damaged picture must not fail the load or shift its neighbours, since a texture's
// index is the index of its image.
TEST_F(animation_cache, a_broken_middle_image_leaves_only_its_slot_null_from_every_source) {
    struct breakage {
        const char* what;
        std::function<void(sad_writer::image&)> apply;
        const char* line = nullptr;
    };
    std::vector<breakage> cases = {
        {"bad bytes", [](sad_writer::image& im) { im.data.assign(40, 0x11); }},
        {"inverted range", [](sad_writer::image& im) { im.first = 90, im.last = 20; }},
        {"range past the end", [](sad_writer::image& im) { im.first = 10, im.last = 0xfffffff0u; }},
        // A kind byte that names no picture kind is refused before it becomes one.
        {"kind 255", [](sad_writer::image& im) { im.kind = 255; }, "error unsupported format 255\n"},
    };
    // Only the first registered database is searched: one holds every case's file, each under a name
    // of its own.
    std::vector<std::pair<std::string, std::vector<char>>> entries;
    // The name takes the list's size before the push, so the cases become ani/db0.sad to
    // ani/db3.sad in the order of the cases.
    for (const breakage& b : cases)
        entries.push_back({"ani/db" + std::to_string(entries.size()) + ".sad",
                           chars(sad_writer::write(three_images(b.apply)))});
    register_db("anim_cases.db", entries);
    for (const breakage& b : cases) {
        // b refers to the element inside cases, so the pointer difference is its index and picks
        // the entry made from the same case. A loop over copies would break this.
        const auto& [in_db, file] = entries[std::size_t(&b - &cases[0])];
        put_copy("ani/copy.sad", file);
        put_asset("ani/asset.sad", file);
        // The copy and the asset keep the same names from case to case, so file contents held from
        // the previous case must go before the new ones are loaded.
        clib::file_cache_manager::get_instance().clear_all();
        for (const char* name : {"ani/copy.sad", "ani/asset.sad", in_db.c_str()}) {
            for (bool async : {false, true}) {
                SCOPED_TRACE(std::string(b.what) + " " + name + (async ? " async" : " sync"));
                // A fresh capture for each load, so the expected line can't come from an earlier
                // one.
                platform::scoped_log_capture log;
                int sign = 5;
                animated_resource_data* got = nullptr;
                // load() hands back the entry in both modes. In the background mode its textures
                // are not ready yet; the callback reports that, and it must receive the same
                // pointer.
                animated_resource_data* d = cache().load(
                    name, &sign, [&](animated_resource_data* e) { got = e; }, async, -1);
                ASSERT_NE(d, nullptr);
                if (async) {
                    ASSERT_TRUE(pump_factory());
                    EXPECT_EQ(got, d);
                }
                ASSERT_EQ(cache().find_cached(name), d);
                const auto& t = d->get_textures();
                // The size is asserted before the slots are indexed. The failed picture still
                // takes up a slot: three images give three entries, with null at index 1.
                ASSERT_EQ(t.size(), 3u);
                EXPECT_NE(t[0], nullptr);
                EXPECT_EQ(t[1], nullptr);
                EXPECT_NE(t[2], nullptr);
                EXPECT_EQ(t[2]->get_pixels_wide(), 8);
                if (b.line) {
                    EXPECT_TRUE(log.contains(b.line));
                }
                // Without this the background round would find the name cached by the synchronous
                // round and never reach the code under test.
                reset_cache();
            }
        }
    }
}

// The image table and the pictures it points into come from one source, the one the texture factory
// reads (stored copy, packaged asset, packed database): a name in two places never mixes a table of one
// with the picture bytes of another.
TEST_F(animation_cache, the_table_and_its_pictures_come_from_one_source) {
    // The picture's width marks the source it came from: 6 for the asset, 10 for the database, 12
    // for the stored copy.
    auto sized = [](int w) { return chars(sad_writer::write(solid_animation({250, 0, 0}, w, 4))); };
    put_asset("ani/both.sad", sized(6));
    put_asset("ani/all.sad", sized(6));
    register_db("anim_order.db", {{"ani/both.sad", sized(10)}, {"ani/all.sad", sized(10)}});
    put_copy("ani/all.sad", sized(12));
    for (bool async : {false, true}) {
        // both.sad is in the asset and the database, so 6 shows that the asset wins over the
        // database. all.sad is in all three, so 12 shows that the stored copy wins over both.
        for (auto [name, wide] : {std::pair{"ani/both.sad", 6}, std::pair{"ani/all.sad", 12}}) {
            SCOPED_TRACE(std::string(name) + (async ? " async" : " sync"));
            int sign = 3;
            animated_resource_data* d = cache().load(name, &sign, nullptr, async, -1);
            ASSERT_NE(d, nullptr);
            if (async) {
                ASSERT_TRUE(pump_factory());
            }
            ASSERT_EQ(d->get_textures().size(), 1u);
            ASSERT_NE(d->get_textures()[0], nullptr);
            EXPECT_EQ(d->get_textures()[0]->get_pixels_wide(), wide);
            reset_cache();
        }
    }
}

// Follows one entry through stamping, reuse and release. The first check that finds it unused
// stamps it, and a later check removes it once the keep time has passed since that stamp.
TEST_F(animation_cache, textures_are_counted_and_the_keep_time_releases_unused_entries) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 8, 4));
    int before = sui::g_ani_tex_count;
    long long size_before = sui::g_ani_tex_size;
    int sign = 1;
    animated_resource_data* d = cache().load("ani/a.sad", &sign, nullptr, false, -1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get_ref(), 0);
    // -2 is the stamp of an entry that no release check has seen yet.
    EXPECT_EQ(d->get_release_stamp(), -2);
    EXPECT_EQ(sui::g_ani_tex_count, before + 1);
    // Four bytes a pixel: 8 x 4 x 4 adds 128.
    EXPECT_EQ(sui::g_ani_tex_size, size_before + 8 * 4 * 4);
    // A cached name is answered at once, with the callback, without a new parse.
    int calls = 0;
    // The callback runs before load() returns, although the background mode is asked for, and it
    // counts only when given the same entry. The last argument also replaces the keep time of the
    // cached entry, here with 0.
    EXPECT_EQ(cache().load(
                  "ani/a.sad", &sign, [&](animated_resource_data* e) { calls += e == d; }, true, 0),
              d);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(d->get_keep_time(), 0);
    d->set_keep_time(10000);

    cache().update(100000);  // stamps it
    EXPECT_EQ(d->get_release_stamp(), 100000);
    cache().update(100400);  // within 500 ms of the last check: nothing
    // 9999 ms after the stamp, one short of the keep time.
    cache().update(109999);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), d);
    // Retained again before its time: in use, and it stays.
    d->retain();
    // 20000 ms after the stamp, but the reference held keeps the entry.
    cache().update(120000);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), d);
    d->release();
    // Unused again, so this check starts a new wait from 120500. Had the old stamp of 100000
    // counted, the check at 130499 would have removed the entry.
    cache().update(120500);
    cache().update(130499);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), d);
    // A check at 130500 would fall within 500 ms of the one before and do nothing, so the next one
    // that counts is at 131000, when 10500 ms have passed.
    cache().update(131000);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr);
    // Both counters return to their starting values, so releasing the entry took back exactly what
    // loading it had added.
    EXPECT_EQ(sui::g_ani_tex_count, before);
    EXPECT_EQ(sui::g_ani_tex_size, size_before);
}

TEST_F(animation_cache, a_memory_warning_drops_unused_entries_at_once_and_keeps_used_ones) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 8, 4));
    put("ani/b.sad", solid_animation({0, 250, 0}, 8, 4));
    int sign = 1;
    animated_resource_data* unused = cache().load("ani/a.sad", &sign, nullptr, false, -1);
    animated_resource_data* used = cache().load("ani/b.sad", &sign, nullptr, false, -1);
    ASSERT_TRUE(unused && used);
    // The reference is the sole difference between the two entries that matters here; neither has
    // been through a release check.
    used->retain();
    std::unique_ptr<application> app(application::create_detached());
    ASSERT_NE(app, nullptr);
    app->on_memory_warning();
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr) << "no keep time waited for";
    EXPECT_EQ(cache().find_cached("ani/b.sad"), used);
    // Gives back the reference taken above, so the entry does not stay in use after the test.
    used->release();
}

TEST_F(animation_cache, keep_time_zero_goes_at_the_second_check_and_eager_release_at_the_first) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    int sign = 1;
    ASSERT_NE(cache().load("ani/a.sad", &sign, nullptr, false, 0), nullptr);
    // This check just stamps the entry, even with a keep time of 0; the removal waits for the next
    // check that is not skipped, 500 ms later.
    cache().update(10000);
    EXPECT_NE(cache().find_cached("ani/a.sad"), nullptr);
    cache().update(10500);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr);

    ASSERT_NE(cache().load("ani/a.sad", &sign, nullptr, false, -1), nullptr);
    // The name is already cached, so this returns the entry made by the load above.
    animated_resource_data* kept = cache().load("ani/a.sad", &sign, nullptr, false, -1);
    kept->retain();
    // With lazy release off there is no stamping round: the first check after the last reference
    // goes removes the entry.
    cache().set_lazy_release(false);
    cache().update(11000);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), kept);  // in use
    kept->release();
    cache().update(11500);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr);
}

TEST_F(animation_cache, stamps_are_64_bit_ticks) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    int sign = 1;
    ASSERT_NE(cache().load("ani/a.sad", &sign, nullptr, false, -1), nullptr);
    // Cut to 32 bits, the clock would fall from 4294967196 at the first check to 600 at the
    // second.
    const unsigned long long wrap = 1ull << 32;
    cache().update(wrap - 100);  // stamped just below the 32-bit wrap
    cache().update(wrap + 600);
    // 9900 ms after the stamp the entry is still there, and at 10400 ms it is gone. The load
    // passed -1, so this also brackets the keep time an entry has when none is given.
    cache().update(wrap + 9800);
    EXPECT_NE(cache().find_cached("ani/a.sad"), nullptr);
    cache().update(wrap + 10300);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr);
}

TEST_F(animation_cache, the_ui_frame_runs_the_release_check_on_the_64_bit_tick) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    int sign = 1;
    ASSERT_NE(cache().load("ani/a.sad", &sign, nullptr, false, 0), nullptr);
    tick.set((1ull << 32) + 5000);  // the frame's 32-bit tick would read 5000
    // The argument and the clock disagree on purpose. The stamp expected below is the clock's
    // 4294972296, so the release check must read the clock and not the frame's argument.
    sui::update_ui_frame(5000, 16);
    EXPECT_EQ(cache().find_cached("ani/a.sad")->get_release_stamp(), (long long)((1ull << 32) + 5000));
    // 500 ms is the shortest step after which the check runs again, and with a keep time of 0 that
    // second check removes the entry.
    tick.advance(500);
    sui::update_ui_frame(5500, 16);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr);
}

TEST_F(animation_cache, pending_loads_share_one_parse_and_skip_silenced_clients) {
    // The double holds picture tasks until complete() is called, which keeps the load pending
    // while more clients join it.
    factory_double factory;
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    std::vector<std::string> order;
    // A client is known by the address of its sign and the value it had at the time of the call,
    // so the variables must live until the delivery.
    int a = 1, b = 2, c = 3, d = 4;
    auto record = [&](const char* who) {
        return [&order, who](animated_resource_data* e) {
            order.push_back(std::string(who) + ":" + e->get_name());
        };
    };
    animated_resource_data* first = cache().load("ani/a.sad", &a, record("a"), true, -1);
    ASSERT_NE(first, nullptr);
    // Joining a pending load returns the same entry and still applies a given keep time. The -1 in
    // the two calls after it leaves the 300 alone.
    EXPECT_EQ(cache().load("ani/a.sad", &b, record("b"), true, 300), first);
    EXPECT_EQ(cache().load("ani/a.sad", &c, record("c"), true, -1), first);
    EXPECT_EQ(cache().load("ani/a.sad", &d, record("d"), true, -1), first);
    EXPECT_EQ(first->get_keep_time(), 300);
    EXPECT_EQ(factory.tasks.size(), 1u);
    // A pending entry is not in the cache yet, although load() has already handed out its pointer.
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr);
    // The value no longer matches the 3 remembered at the call, so the delivery passes this client
    // over.
    c = 99;                       // changed its sign
    // Cancels by value, not by address: 4 is what d held when it asked.
    cache().clear_ready_sign(4);  // cancelled
    ASSERT_TRUE(factory.complete());
    // The remaining clients are called in the order they asked.
    EXPECT_EQ(order, (std::vector<std::string>{"a:ani/a.sad", "b:ani/a.sad"}));
    EXPECT_EQ(cache().find_cached("ani/a.sad"), first);
    EXPECT_FALSE(cache().is_pending("ani/a.sad"));
    // Delivery leaves no reference behind; a client that wants to keep the entry must retain it.
    EXPECT_EQ(first->get_ref(), 0);
}

TEST_F(animation_cache, a_sync_load_during_a_pending_one_wins_and_the_duplicate_goes) {
    factory_double factory;
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    int sign = 1;
    animated_resource_data* got = nullptr;
    animated_resource_data* pending = cache().load(
        "ani/a.sad", &sign, [&](animated_resource_data* e) { got = e; }, true, -1);
    // A synchronous load can't wait for the pending one, so it builds an entry of its own and
    // caches it at once.
    animated_resource_data* now = cache().load("ani/a.sad", &sign, nullptr, false, -1);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, pending);
    ASSERT_TRUE(factory.complete());
    // The waiting client gets the cached entry, not the one its own call returned. The pointer in
    // pending must not be used after this.
    EXPECT_EQ(got, now);
    EXPECT_EQ(cache().find_cached("ani/a.sad"), now);
    EXPECT_EQ(cache().cache_size(), 1u);
}

// With no picture to decode there is nothing to wait for, so a background load calls back before
// it returns. Callers must be ready for that.
TEST_F(animation_cache, a_file_without_images_completes_inside_load) {
    factory_double factory;
    sad_writer::animation a;
    a.states = {{0, 50, {{}}}};
    put("ani/empty.sad", a);
    sad_writer::animation named = solid_animation({1, 2, 3}, 4, 4);
    // In this mode the image carries a name in place of a picture, so the entry is complete with
    // an empty texture list.
    named.mode = 1;
    named.images[0].name = "x.png";
    put("ani/named.sad", named);
    for (const char* name : {"ani/empty.sad", "ani/named.sad"}) {
        SCOPED_TRACE(name);
        int sign = 1, calls = 0;
        animated_resource_data* d = cache().load(
            name, &sign, [&](animated_resource_data*) { ++calls; }, true, -1);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(cache().find_cached(name), d);
        EXPECT_TRUE(d->get_textures().empty());
    }
    EXPECT_TRUE(factory.tasks.empty());
}

// A stored copy is deleted when its contents are of a kind the loader refuses, but a file that
// merely ends too early stays on disk. Either way load() returns null and leaves nothing in the
// cache.
TEST_F(animation_cache, format_faults_delete_the_copy_and_other_failures_keep_it) {
    sad_writer::animation bad_mode = solid_animation({1, 2, 3}, 4, 4);
    bad_mode.mode = 3;
    put("ani/mode.sad", bad_mode);
    sad_writer::animation named = solid_animation({1, 2, 3}, 4, 4);
    named.mode = 1;
    // The same mode without this offset loads well in the test above, so the offset is what makes
    // the file faulty.
    named.raw_offset = 8;
    put("ani/named.sad", named);
    sad_writer::layout at;
    sad_writer::bytes full = sad_writer::write(solid_animation({1, 2, 3}, 4, 4), &at);
    // Ends the file three bytes into the state table. The length in the header is then patched, so
    // the load gets past the header and fails inside the table.
    sad_writer::bytes cut = sad_writer::cut(full, at.state_table + 3);
    sad_writer::patch32(cut, 4, std::uint32_t(cut.size() - 44));  // a header that matches the cut body
    put_copy("ani/cut.sad", chars(cut));
    sad_writer::animation wrong_type = solid_animation({1, 2, 3}, 4, 4);
    wrong_type.header_type = 2;
    put("ani/type.sad", wrong_type);

    struct fault {
        const char* name;
        bool deleted;
    };
    for (fault f : {fault{"ani/mode.sad", true},
                    {"ani/named.sad", true},
                    {"ani/type.sad", true},
                    {"ani/cut.sad", false}}) {
        SCOPED_TRACE(f.name);
        int sign = 1;
        EXPECT_EQ(cache().load(f.name, &sign, nullptr, false, -1), nullptr);
        EXPECT_EQ(std::filesystem::exists(copy_path(f.name)), !f.deleted);
        EXPECT_EQ(cache().cache_size(), 0u);
    }
    int sign = 1;
    // A missing file and a null name are refused at once, even in the background mode.
    EXPECT_EQ(cache().load("ani/missing.sad", &sign, nullptr, true, -1), nullptr);
    EXPECT_EQ(cache().load(nullptr, &sign, nullptr, true, -1), nullptr);
}

// Loading returns before the hit mask is there: the mask is parsed on the worker and reaches the
// entry while drain() runs. A file without a usable mask ends with has_mask 0.
TEST_F(animation_cache, hit_masks_arrive_from_the_worker) {
    sad_writer::animation with = solid_animation({250, 0, 0}, 4, 4);
    with.masks = sad_writer::hit_masks{};
    with.masks->compressed = true;
    with.masks->masks = {sad_writer::solid_mask(200, 200)};
    with.masks->placements = {{0, 0, 0}};
    with.masks->states = {{0, {{0}}}};
    put("ani/mask.sad", with);
    // Copied once the mask is complete, so the cleared flag is the one difference from
    // ani/mask.sad.
    sad_writer::animation flagless = with;
    flagless.masks->flag2 = 0;
    put("ani/flagless.sad", flagless);
    put("ani/plain.sad", solid_animation({250, 0, 0}, 4, 4));
    put_asset("ani/asset_mask.sad", chars(sad_writer::write(with)));

    int sign = 1;
    animated_resource_data* m = cache().load("ani/mask.sad", &sign, nullptr, false, -1);
    animated_resource_data* a = cache().load("ani/asset_mask.sad", &sign, nullptr, false, -1);
    animated_resource_data* f = cache().load("ani/flagless.sad", &sign, nullptr, false, -1);
    animated_resource_data* p = cache().load("ani/plain.sad", &sign, nullptr, false, -1);
    ASSERT_TRUE(m && a && f && p);
    ASSERT_TRUE(drain());
    for (animated_resource_data* d : {m, a}) {
        const sui::click_bitmap_data& mask = d->get_resource()->hit_mask;
        EXPECT_EQ(mask.has_mask, 1);
        // The mask is 200 x 200, so (199, 199) is its last pixel; a parse that stopped early or
        // mixed up the size would miss it.
        EXPECT_TRUE(sui::click_mask_contains(mask, &mask.frames.at(0), 0, 199, 199));
    }
    EXPECT_EQ(f->get_resource()->hit_mask.has_mask, 0);
    EXPECT_EQ(p->get_resource()->hit_mask.has_mask, 0);
}

TEST_F(animation_cache, disposal_before_the_mask_delivers_discards_the_result) {
    sad_writer::animation with = solid_animation({250, 0, 0}, 4, 4);
    with.masks = sad_writer::hit_masks{};
    with.masks->masks = {sad_writer::solid_mask(300, 300)};
    with.masks->placements = {{0, 0, 0}};
    with.masks->states = {{0, {{0}}}};
    put("ani/mask.sad", with);
    // Repeated because the worker may be at a different point each time the entry is deleted.
    for (int i = 0; i < 20; ++i) {
        int sign = 1;
        ASSERT_NE(cache().load("ani/mask.sad", &sign, nullptr, false, -1), nullptr);
        cache().del_unused_res();  // gone while its parse runs or waits
        // The deleted entry leaves the parse table at once, even if its task is still running, so
        // a late result finds no one to deliver to.
        EXPECT_EQ(cache().parse_table_size(), 0u);
    }
    // The tasks themselves finish later. Once they have, the cache must still be empty: a late
    // result must not bring an entry back.
    ASSERT_TRUE(wait([] { return cache().parse_tasks() == 0; }));
    EXPECT_EQ(cache().cache_size(), 0u);
}

}  // namespace
