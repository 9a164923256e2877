// test-labels: gl
// Preloading animations from Lua over a texture factory double on the test clock: lists with one
// callback (empty, mixed with an unreadable file, all cached, image-less, re-entrant), single files,
// the argument forms scripts may pass, and the cache settings (eager release, a keep time that must not
// wrap).
#include <gtest/gtest.h>

#include <string>

#include "bindings/sui.h"
#include "sui/ani_cache_manager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/animation_fixture.h"

namespace {

using anim_test::factory_double;
using anim_test::solid_animation;

// Lists are requested from Lua, and the factory double holds back the textures until a test calls
// complete(), so the moment a file becomes ready is chosen by the test. The Lua table done records
// the ids in the order of the callbacks, which lets a test check both that a callback came and
// when.
class sani_mgr_binding_test : public anim_test::anim_files, protected test_support::script_host {
protected:
    factory_double factory;

    // The base fixture is set up first because put() writes into what it prepares.
    void SetUp() override {
        anim_files::SetUp();
        open({&swrap::luaopen_sui});
        put("ani/a.sad", solid_animation({250, 0, 0}, 8, 4));
        put("ani/b.sad", solid_animation({0, 250, 0}, 8, 4));
        // A readable animation with a state but no image: it leaves nothing for the factory to
        // complete, so a list holding it can finish inside the call.
        sad_writer::animation empty;
        empty.states = {{0, 50, {{}}}};
        put("ani/empty.sad", empty);
        ASSERT_EQ(run("done = {} function on_done(id) done[#done + 1] = id end"), "");
    }
    void TearDown() override {
        // complete() answers false when nothing is pending. Draining it here keeps a late
        // completion from reaching the script side after it is closed.
        while (factory.complete()) {
        }
        close();
        anim_files::TearDown();
    }
    // An empty list of ids gives "", which differs from the "?" used when there is no text at all.
    // The text is copied into a std::string before the pop, as Lua may free its own copy
    // afterwards.
    std::string done() {
        lua_State* L = engine->get_vm();
        luaL_loadstring(L, "return table.concat(done, ',')");
        lua_pcall(L, 0, 1, 0);
        std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
    sui::animated_resource_manager& cache() { return sui::animated_resource_manager::get_instance(); }
};

// In the mixed list the odd entries and the missing file must not hold up the callback, so a
// single complete() for ani/a.sad is enough to bring id 7. The request count of 0 afterwards shows
// that the finished list leaves nothing behind.
TEST_F(sani_mgr_binding_test, a_list_calls_back_once_when_every_file_is_done) {
    ASSERT_EQ(
        run("sani_mgr.cache_ani_lst(1, 'on_done', {}) sani_mgr.cache_ani_lst(2, 'on_done', 'ani/a.sad')"),
        "");
    EXPECT_EQ(done(), "") << "an empty list and a non-table call nothing";

    ASSERT_EQ(run("sani_mgr.cache_ani_lst(7, 'on_done', {'ani/a.sad', 12, {}, 'ani/missing.sad'})"), "");
    EXPECT_EQ(done(), "") << "waiting for the readable file";
    ASSERT_TRUE(factory.complete());
    EXPECT_EQ(done(), "7");
    EXPECT_EQ(sui::ani_cache_manager::get_instance().request_count(), 0u);

    // Cached already, or without images: the callback comes before the call returns.
    ASSERT_EQ(run("sani_mgr.cache_ani_lst(8, 'on_done', {'ani/a.sad'}) eq(done[2], 8, 'cached')"
                  "sani_mgr.cache_ani_lst(9, 'on_done', {'ani/empty.sad'}) eq(done[3], 9, 'no images')"),
              "");
}

// The second list is started from inside the first one's callback, while the manager is still
// reporting the first completion. By then ani/a.sad is cached, so list 2 waits for ani/b.sad alone
// and one more complete() ends it.
TEST_F(sani_mgr_binding_test, a_callback_may_start_another_list) {
    ASSERT_EQ(run(R"(
        function again(id)
            done[#done + 1] = id
            if id == 1 then sani_mgr.cache_ani_lst(2, 'again', {'ani/a.sad', 'ani/b.sad'}) end
        end
        sani_mgr.cache_ani_lst(1, 'again', {'ani/a.sad'})
    )"),
              "");
    ASSERT_TRUE(factory.complete());
    EXPECT_EQ(done(), "1");
    ASSERT_TRUE(factory.complete());
    EXPECT_EQ(done(), "1,2");
}

// The result of cache_ani_file tells whether the file could be read, not whether its textures are
// ready: it is true here although complete() has not been called, and true again for the file
// still pending. A nil name gives false instead of an argument error.
TEST_F(sani_mgr_binding_test, single_files_and_refused_arguments) {
    EXPECT_EQ(run(R"(
        eq(sani_mgr.cache_ani_file('ani/missing.sad'), false, 'unreadable')
        eq(sani_mgr.cache_ani_file(nil), false, 'nil')
        eq(sani_mgr.cache_ani_file('ani/b.sad'), true, 'readable')
        eq(sani_mgr.cache_ani_file('ani/b.sad'), true, 'asked twice')
        eq(err(sani_mgr.set_ani_lazy_destroy_time, -1), 'number must not be negative')
        eq(err(sani_mgr.set_lazy_release, 1), "Error in set_lazy_release (arg 1), expected 'bool' got 'number'")
        eq(err(sani_mgr.cache_ani_lst, 1, 'x'), 'Error in cache_ani_lst expected 3..3 args, got 2')
        eq(err(sani_mgr.cache_ani_lst, 'x', 'f', {}), "Error in cache_ani_lst (arg 1), expected 'int' got 'string'")
        eq(err(sani_mgr.cache_ani_lst, 1, {}, {}), "Error in cache_ani_lst (arg 2), expected 'string' got 'table'")
    )"),
              "");
}

// The keep time is the largest 32-bit value. Added to a time in 32 bits it would wrap, for example
// 100000 + 4294967295 to 99999, which already lies in the past, and the file would vanish at the
// first update.
TEST_F(sani_mgr_binding_test, release_settings) {
    // A keep time of 4294967295 never wraps into an instant release.
    ASSERT_EQ(run("sani_mgr.set_ani_lazy_destroy_time(4294967295) sani_mgr.cache_ani_file('ani/a.sad')"), "");
    ASSERT_TRUE(factory.complete());
    for (unsigned long long t : {100000ull, 200000ull, 5000000ull}) cache().update(t);
    EXPECT_NE(cache().find_cached("ani/a.sad"), nullptr);
    // An explicit request drops the unused file at once, however long the keep time is.
    ASSERT_EQ(run("sani_mgr.del_unused_res()"), "");
    EXPECT_EQ(cache().find_cached("ani/a.sad"), nullptr);

    // Eager release: gone at the next look.
    ASSERT_EQ(run("sani_mgr.set_lazy_release(false) sani_mgr.set_ani_lazy_destroy_time(500) "
                  "sani_mgr.cache_ani_file('ani/b.sad')"),
              "");
    ASSERT_TRUE(factory.complete());
    // Even with eager release the file stays until the next update() looks at it.
    EXPECT_NE(cache().find_cached("ani/b.sad"), nullptr);
    cache().update(6000000);
    EXPECT_EQ(cache().find_cached("ani/b.sad"), nullptr);
}

}  // namespace
