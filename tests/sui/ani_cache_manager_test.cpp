// test-labels: gl
// Preloading lists of animations: an empty list, lists already cached (the script runs inside the
// call), a missing file beside a loadable one, two lists sharing a file, the entries held while the
// request is open and let go after, and scripts that start another list or empty the cache.
#include "sui/ani_cache_manager.h"

#include <gtest/gtest.h>

#include "tests/bindings/service_script.h"
#include "tests/sui/animation_fixture.h"

namespace {

using anim_test::factory_double;
using anim_test::solid_animation;

sui::animated_resource_manager& cache() {
    return sui::animated_resource_manager::get_instance();
}

clib::list<clib::string> files(std::initializer_list<const char*> names) {
    clib::list<clib::string> out;
    for (const char* n : names) out.push_back(n);
    return out;
}

class preloading : public anim_test::anim_files, protected test_support::script_host {
protected:
    sui::ani_cache_manager& pre = sui::ani_cache_manager::get_instance();

    void SetUp() override {
        anim_files::SetUp();
        open({});
        ASSERT_EQ(run("log = {}\n"
                      "function done(n) log[#log + 1] = n; return true end\n"),
                  "");
        put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
        put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4));
    }
    void TearDown() override {
        close();
        anim_files::TearDown();
    }
    std::string script_log() { return anim_test::lua_text(engine, "return table.concat(log, ',')"); }
};

TEST_F(preloading, empty_and_cached_lists_and_a_missing_file) {
    pre.cache_ani_lst(7, "done", files({}));
    EXPECT_EQ(pre.request_count(), 0u);
    int sign = 1;
    cache().load("ani/a.sad", &sign, nullptr, false, -1);
    cache().load("ani/b.sad", &sign, nullptr, false, -1);
    pre.cache_ani_lst(8, "done", files({"ani/a.sad", "ani/b.sad"}));
    EXPECT_EQ(script_log(), "8");
    EXPECT_EQ(pre.request_count(), 0u);
    EXPECT_EQ(cache().find_cached("ani/a.sad")->get_ref(), 0);  // let go after the script
    pre.cache_ani_lst(9, "done", files({"ani/gone.sad", "ani/nothing.sad"}));
    EXPECT_EQ(script_log(), "8,9");  // every file failed: still called

    cache().clear();
    factory_double factory;
    pre.cache_ani_lst(10, "done", files({"ani/gone.sad", "ani/a.sad"}));
    EXPECT_EQ(script_log(), "8,9");
    ASSERT_TRUE(factory.complete());
    EXPECT_EQ(script_log(), "8,9,10");
}

TEST_F(preloading, two_lists_sharing_a_file_are_served_oldest_first) {
    factory_double factory;
    pre.cache_ani_lst(1, "done", files({"ani/a.sad"}));
    pre.cache_ani_lst(2, "done", files({"ani/a.sad", "ani/b.sad"}));
    ASSERT_EQ(factory.tasks.size(), 2u);  // a once (shared), b once
    ASSERT_TRUE(factory.complete());      // a: both waiting loads delivered
    EXPECT_EQ(script_log(), "1");
    // The second list holds a until it completes.
    EXPECT_EQ(cache().find_cached("ani/a.sad")->get_ref(), 1);
    ASSERT_TRUE(factory.complete());
    EXPECT_EQ(script_log(), "1,2");
    EXPECT_EQ(cache().find_cached("ani/a.sad")->get_ref(), 0);
    EXPECT_EQ(cache().find_cached("ani/b.sad")->get_ref(), 0);
    EXPECT_EQ(pre.request_count(), 0u);
}

TEST_F(preloading, a_script_may_start_another_list_or_empty_the_cache) {
    int sign = 1;
    cache().load("ani/a.sad", &sign, nullptr, false, -1);
    cache().load("ani/b.sad", &sign, nullptr, false, -1);
    static sui::ani_cache_manager* self = nullptr;
    self = &pre;
    lua_State* L = engine->get_vm();
    lua_pushcfunction(L, [](lua_State* s) -> int {
        clib::list<clib::string> more;
        more.push_back(lua_tostring(s, 2));
        self->cache_ani_lst(int(lua_tonumber(s, 1)), "done", more);
        return 0;
    });
    lua_setglobal(L, "preload");
    lua_pushcfunction(L, [](lua_State*) -> int {
        sui::animated_resource_manager::get_instance().del_unused_res();
        return 0;
    });
    lua_setglobal(L, "drop_unused");
    ASSERT_EQ(run("function chain(n) log[#log + 1] = n; if n == 1 then preload(2, 'ani/b.sad') end; "
                  "drop_unused(); return true end"),
              "");
    pre.cache_ani_lst(1, "chain", files({"ani/a.sad", "ani/b.sad"}));
    // 1 ran, started 2 (b cached: done at once), then emptied the cache while 1 still held a and b.
    EXPECT_EQ(script_log(), "1,2");
    EXPECT_EQ(pre.request_count(), 0u);
    ASSERT_NE(cache().find_cached("ani/a.sad"), nullptr);  // still held by list 1 during its script
    cache().del_unused_res();
    EXPECT_EQ(cache().cache_size(), 0u);
}

}  // namespace
