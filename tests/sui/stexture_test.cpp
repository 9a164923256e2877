// test-labels: gl
// UI textures: made at once or lazily, the lazy loader's order, budgets and listeners (also listeners
// that change the list), textures released while lazy, the last release through the deferred queue, and
// the counters.
#include "sui/stexture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/android/android_log.h"
#include "sui/stexture_manager.h"
#include "sui/sui_frame.h"
#include "sui/sui_release_manager.h"
#include "tests/sui/texture_fixture.h"
#include "tests/support/manual_tick.h"

namespace {

using sui::stexture;
using sui::stexture_manager;
using texture_test::png_bytes;

// Drives UI textures from request to destruction and checks what each stage leaves behind. The
// fixture packs four pictures into one file, and the tests ask the manager for textures over that
// pack, then run its update or a whole UI frame to load them. Results show in the engine texture
// behind each UI texture, in a log that listeners write, in the global counters and in the release
// queue. Destruction waits in that queue, so tests that compare counters or queue sizes empty it
// first. The manager and queue are singletons, so settings are restored after each test.
test_support::manual_tick* g_tick = nullptr;
// Every texture creation costs one millisecond of the hand-driven tick.
void one_ms() {
    // The pointer is used without a check, so the fixture sets it before installing this hook and
    // removes the hook before clearing it.
    g_tick->advance(1);
}

// Writes its log entry before running the optional callback, so a callback that releases the
// texture cannot change what was recorded. The default constructor leaves the log pointer null,
// which lets a vector of recorders be sized first; the pointer must be filled in before a
// delivery.
struct recorder : sui::stexture_load_listener {
    recorder() = default;
    recorder(std::vector<std::string>* l, const char* n) : log(l), name(n) {}
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void(stexture*)> then;
    void stexture_loaded(stexture* t) override {
        log->push_back(name + (t->get_prototype() ? ":loaded" : ":empty"));
        if (then) then(t);
    }
};

class stexture_gl : public texture_test::gl_files {
protected:
    test_support::manual_tick tick{5000};
    stexture_manager& manager = stexture_manager::get_instance();
    std::vector<char> pack;                   // "ui/pack.bin": four pictures back to back
    std::vector<std::pair<int, int>> places;  // offset, length of each

    void SetUp() override {
        gl_files::SetUp();
        g_tick = &tick;
        sui::bitmap_util::set_create_hook(&one_ms);
        manager.set_lazy(true);
        manager.set_lazy_budget(2);
        // The offset is the pack's size before the picture is appended, so picture 0 starts at 0
        // and picture 1 starts at the length of picture 0.
        for (int i = 0; i < 4; ++i) {
            std::vector<char> p = png_bytes(i);
            places.push_back({int(pack.size()), int(p.size())});
            pack.insert(pack.end(), p.begin(), p.end());
        }
        // The file gets the same bytes as the vector, so one offset and length pair fits both.
        put_copy("ui/pack.bin", pack);
    }
    void TearDown() override {
        // Queued textures are destroyed here, before the base fixture is torn down.
        sui::sui_release_manager::get_instance().clear();
        sui::bitmap_util::set_create_hook(nullptr);
        g_tick = nullptr;
        manager.set_lazy(true);
        manager.set_lazy_budget(2);
        gl_files::TearDown();
    }

    // Hands over the bytes in memory together with the file name and offset of the same picture.
    // The caller owns the returned reference and must release it.
    stexture* texture_at(int i) {
        return manager.load_texture_ex(pack.data() + places[i].first, unsigned(places[i].second),
                                       sui::stexture_type_png, "ui/pack.bin", places[i].first);
    }
};

TEST_F(stexture_gl, lazy_textures_load_in_library_order_within_the_budget) {
    struct row {
        int budget;
        std::vector<std::size_t> left_after_each_update;
    };
    // Four textures of 1 ms each: -1 loads all at once, 0 one per frame, 2 ms two per frame.
    const row rows[] = {{-1, {0}}, {0, {3, 2, 1, 0}}, {2, {2, 0}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.budget);
        manager.set_lazy_budget(r.budget);
        std::vector<std::string> log;
        // Sized up front because the manager is given the address of each element; growing the
        // vector later would move them.
        std::vector<recorder> listeners(4);
        std::vector<stexture*> textures;
        for (int i = 0; i < 4; ++i) {
            textures.push_back(texture_at(i));
            ASSERT_NE(textures.back(), nullptr);
            EXPECT_TRUE(textures.back()->is_lazy());
            EXPECT_EQ(textures.back()->get_prototype(), nullptr);
            listeners[i].log = &log;
            listeners[i].name = std::to_string(i);
            manager.add_lazy_loaded_listener(textures[i], &listeners[i]);
        }
        for (std::size_t left : r.left_after_each_update) {
            manager.update();
            EXPECT_EQ(manager.lazy_count(), left);
        }
        EXPECT_EQ(log, (std::vector<std::string>{"0:loaded", "1:loaded", "2:loaded", "3:loaded"}));
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(textures[i]->is_lazy());
            EXPECT_TRUE(shows_quadrants(textures[i]->get_prototype(), i));
            textures[i]->del_ref();
        }
    }
}

TEST_F(stexture_gl, listeners_hear_failures_in_order_and_may_change_the_list) {
    // Without a limit a single update walks the whole list, so one call is enough for every
    // delivery checked below.
    manager.set_lazy_budget(-1);
    std::vector<std::string> log;
    stexture* good = texture_at(0);
    // Its bytes would lie past the end of the file: a failed load, listeners still told.
    stexture* past = manager.load_texture_ex(pack.data(), 64, sui::stexture_type_png, "ui/pack.bin",
                                             int(pack.size()) - 10);
    // The manager is lazy here, so a name with no file still yields a texture, and the failure
    // shows up when the update tries to load it.
    stexture* gone = manager.load_texture("ui/no_such.png");
    stexture* later = nullptr;
    recorder a{&log, "a"}, b{&log, "b"}, c{&log, "c"}, d{&log, "d"};
    // a releases its texture and queues a new lazy one from inside the delivery; b then still hears it.
    a.then = [&](stexture* t) {
        // Gives back the test's own reference to good, which is why the clean-up loop at the end
        // leaves good out. The entry from b still reads loaded, so the engine texture outlasts
        // this release during the delivery.
        t->del_ref();
        later = texture_at(1);
    };
    manager.add_lazy_loaded_listener(good, &a);
    manager.add_lazy_loaded_listener(good, &b);
    manager.add_lazy_loaded_listener(past, &c);
    manager.add_lazy_loaded_listener(gone, &d);
    manager.add_lazy_loaded_listener(gone, &c);
    // Removal applies to one pair of texture and listener: c no longer hears about gone but still
    // hears about past, hence a single c entry in the log.
    manager.remove_lazy_loaded_listener(gone, &c);
    manager.update();
    EXPECT_EQ(log, (std::vector<std::string>{"a:loaded", "b:loaded", "c:empty", "d:empty"}));
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later->get_prototype(), nullptr) << "no limit: queued during the walk, loaded in it";
    for (stexture* t : {past, gone, later}) t->del_ref();
}

TEST_F(stexture_gl, a_texture_released_while_lazy_never_loads) {
    std::vector<std::string> log;
    recorder r{&log, "r"};
    stexture* t = texture_at(0);
    manager.add_lazy_loaded_listener(t, &r);
    // Compared again after the queue is emptied, so it covers both directions: nothing was
    // created, and destroying a texture that never loaded does not lower the counter.
    int made = g_sui_tex_count;
    // The last release takes the texture off the lazy list at once, before the queue has run.
    t->del_ref();
    EXPECT_EQ(manager.lazy_count(), 0u);
    manager.update();
    sui::sui_release_manager::get_instance().clear();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(g_sui_tex_count, made);
}

TEST_F(stexture_gl, the_last_release_goes_through_the_queue_with_its_engine_texture) {
    manager.set_lazy(false);
    auto& queue = sui::sui_release_manager::get_instance();
    queue.clear();
    // Read after the queue is emptied, since destroying leftovers would move the counters.
    const int count = g_sui_tex_count;
    const int size = g_sui_tex_size;
    stexture* t = texture_at(2);
    ASSERT_NE(t, nullptr);
    engine::texture2d* proto = t->get_prototype();
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(shows_quadrants(proto, 2));
    EXPECT_EQ(g_sui_tex_count, count + 1);
    EXPECT_EQ(g_sui_tex_size, size + 8 * 8 * 4);
    int w = 0, h = 0;
    t->get_size(w, h);
    // Folds both sides into one number: 8 * 100 + 8 is 808.
    EXPECT_EQ(w * 100 + h, 808);

    // Another holder of the engine texture: the counters stay when the UI texture lets go of it.
    t->add_ref();
    t->del_ref();
    EXPECT_EQ(t->get_ref(), 1);
    // Reaching zero queues the texture instead of destroying it, so its pointer and its engine
    // texture can still be used until the queue runs.
    t->del_ref();
    EXPECT_EQ(t->get_ref(), 0);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_TRUE(engine::texture2d::is_live(proto)) << "alive while queued";
    {
        platform::scoped_log_capture log;
        t->add_ref();  // a holder's fault: logged, and the texture is still destroyed once
        EXPECT_TRUE(log.contains("add_ref of a released texture"));
        // The count reaches zero a second time, yet the queue still holds one entry, so the
        // texture is not queued twice.
        t->del_ref();
        EXPECT_EQ(queue.size(), 1u);
    }
    // Read while the engine texture is still alive; after the queue runs the pointer may no longer
    // be followed.
    const unsigned pid = proto->get_pid();
    queue.update();
    EXPECT_EQ(queue.size(), 0u);
    // A new engine texture could take the same address, so a live address counts as the old one
    // only if the pid matches too. The liveness test comes first and keeps a dead pointer from
    // being followed.
    EXPECT_FALSE(engine::texture2d::is_live(proto) && proto->get_pid() == pid);
    EXPECT_EQ(g_sui_tex_count, count);
    EXPECT_EQ(g_sui_tex_size, size);
}

TEST_F(stexture_gl, counters_fall_only_with_the_last_engine_reference) {
    manager.set_lazy(false);
    const int count = g_sui_tex_count;
    stexture* t = manager.load_texture("ui/pack.bin");
    EXPECT_EQ(t, nullptr) << "the name has no image ending";
    std::vector<char> p = png_bytes(3);
    t = manager.load_texture(p.data(), unsigned(p.size()), sui::stexture_type_png);
    ASSERT_NE(t, nullptr);
    engine::texture2d* proto = t->get_prototype();
    EXPECT_EQ(proto->get_reload_record(), nullptr) << "bytes from memory name no file";
    // This second reference keeps the engine texture through the clear below, so the counter stays
    // at count + 1.
    proto->add_ref();
    t->clear();
    EXPECT_EQ(g_sui_tex_count, count + 1) << "another holder kept the engine texture";
    // Attaching the engine texture raises the counter again, to count + 2. The test's own
    // reference then goes, so the next clear drops the last one and the counter falls by one.
    t->set_prototype(proto);
    proto->del_ref();
    EXPECT_EQ(g_sui_tex_count, count + 2);
    t->clear();
    EXPECT_EQ(g_sui_tex_count, count + 1);
    t->del_ref();
    // Null bytes, a zero length, an empty name and a type value of 10 each give null instead of a
    // texture.
    EXPECT_EQ(manager.load_texture(nullptr, 4, sui::stexture_type_png), nullptr);
    EXPECT_EQ(manager.load_texture_ex(p.data(), 0, sui::stexture_type_png, "x", 0), nullptr);
    EXPECT_EQ(manager.load_texture(""), nullptr);
    EXPECT_EQ(manager.load_texture(p.data(), unsigned(p.size()), sui::stexture_type(10)), nullptr);
}

TEST_F(stexture_gl, the_ui_frame_loads_lazy_textures_before_the_release_queue_runs) {
    auto& queue = sui::sui_release_manager::get_instance();
    queue.clear();
    std::vector<std::string> log;
    recorder r{&log, "r"};
    engine::texture2d* proto = nullptr;
    unsigned pid = 0;
    // The only holder lets go as soon as the texture is in: the same frame's queue step destroys it.
    r.then = [&](stexture* t) {
        proto = t->get_prototype();
        pid = proto->get_pid();
        t->del_ref();
    };
    stexture* t = texture_at(1);
    manager.add_lazy_loaded_listener(t, &r);
    // One frame covers loading, delivery and destruction. If the queue ran before the loads, the
    // texture released by the listener would still be waiting in it afterwards.
    sui::update_ui_frame(0, 16);
    EXPECT_EQ(log, std::vector<std::string>{"r:loaded"});
    ASSERT_NE(proto, nullptr);
    EXPECT_FALSE(engine::texture2d::is_live(proto) && proto->get_pid() == pid);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(stexture_counters, estimated_bytes_by_pixel_format) {
    const int expect[][2] = {{0, 400}, {1, 300},  {2, 100},  {5, 200}, {8, 50},
                             {9, 25},  {15, 200}, {16, 100}, {40, 100}};
    // The area is 100 pixels, so the expected number is the bytes per pixel times 100: 400 means
    // four bytes, 25 a quarter of a byte.
    for (const auto& e : expect) EXPECT_EQ(sui::stexture_estimated_bytes(10, 10, e[0]), e[1]) << e[0];
    // Nine pixels at a quarter of a byte make 2.25, which becomes 2.
    EXPECT_EQ(sui::stexture_estimated_bytes(3, 3, 9), 2) << "cut to an integer";
}

}  // namespace
