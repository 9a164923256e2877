// test-labels: gl threads
// The texture factory on the real task worker: the creation budget per frame and the order of the
// textures, a slot for every image (missing, type 16), requests added while the worker is busy, clear
// while a request is being decoded and from inside a completion, the wait while more than 100 files are
// mapped, and the synchronous path.
#include "sui/texture_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "core/singleton.h"
#include "core/task.h"
#include "platform/android/android_log.h"
#include "tests/sui/texture_fixture.h"
#include "tests/support/manual_tick.h"

namespace {

using sui::texture_factory;
using sui::texture_parm;
using sui::tf_task;
using texture_test::png_bytes;

// Drives the factory from both of its sides: the task worker reads and decodes, and the test's own
// thread makes the textures and runs the completions in update(). Most tests add requests, pump
// the task manager through wait() until finished_count() shows them decoded, call update() and
// then look at the completion log. A fake clock and a decode hook that can be held take real time
// out of the budget and threading checks.
test_support::manual_tick* g_tick = nullptr;
// Runs for each texture created and moves the fake clock on by a millisecond, so the budget is
// used up by the number of textures and not by the machine's speed. The hook is a plain function,
// which is why the clock is reached through a global pointer.
void one_ms() {
    g_tick->advance(1);
}

// Both are atomic because the worker uses them while the test's thread sets or reads them.
std::atomic<bool> g_hold{false};
std::atomic<int> g_decodes{0};
// Holds every decode while g_hold is set.
void held_decode() {
    // Counted before the wait, so a test can tell that the worker is inside a decode while it is
    // being held there.
    g_decodes.fetch_add(1);
    while (g_hold.load()) std::this_thread::yield();
}

// Owns the textures that the completions were handed and releases them at the end. Slots of images
// that failed are null and are skipped.
struct completion_log {
    std::vector<int> ids;
    std::vector<clib::vector<engine::texture2d*>> textures;
    ~completion_log() {
        for (auto& v : textures)
            for (auto* t : v)
                if (t) t->del_ref();
    }
};

class factory_gl : public texture_test::gl_files {
protected:
    test_support::manual_tick tick{100};
    texture_factory factory;
    completion_log done;
    std::vector<std::pair<int, int>> places;  // of the five pictures in "anim/a.sad"

    void SetUp() override {
        gl_files::SetUp();
        g_tick = &tick;
        sui::bitmap_util::set_create_hook(&one_ms);
        // A file of the animation type: its common header, then five pictures back to back.
        std::vector<char> body;
        for (int i = 0; i < 5; ++i) {
            std::vector<char> p = png_bytes(i);
            // The offset counts from the start of the file, so the 44 bytes of header come first.
            // If the first picture took 200 bytes, it would be at 44 and the second at 244. It
            // must be noted before the picture is added to the body.
            places.push_back({44 + int(body.size()), int(p.size())});
            body.insert(body.end(), p.begin(), p.end());
        }
        put_copy("anim/a.sad", texture_test::with_header(body, clib::file_util::file_type_animation));
    }
    void TearDown() override {
        // The hold has to go first, or the worker would spin in its decode and never become idle.
        // The hooks are removed only after the worker has been waited for.
        g_hold = false;
        wait([&] { return !factory.is_busy(); });
        factory.clear();
        sui::bitmap_util::set_create_hook(nullptr);
        sui::bitmap_util::set_decode_hook(nullptr);
        gl_files::TearDown();
    }

    // Runs the GL thread's side of the task manager until cond holds (or twenty seconds pass).
    bool wait(const std::function<bool()>& cond) {
        for (int i = 0; i < 20000; ++i) {
            // The worker's task is retired in this call, so is_busy() would stay true without it
            // even when the work is done.
            clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return cond();
    }

    // Describes picture i, from 0 to 4, by its place in the file. Another path keeps the same
    // offset and length, which suits a file that is meant to be missing.
    texture_parm image(int i, const char* path = "anim/a.sad") {
        texture_parm p;
        p.path = path;
        p.offset = places[i].first;
        p.length = places[i].second;
        p.type = sui::bitmap_util::bitmap_type_png;
        p.file_type = clib::file_util::file_type_animation;
        return p;
    }
    tf_task* request(int id, std::vector<texture_parm> images) {
        auto* t = new tf_task;
        t->id = id;
        for (auto& i : images) t->images.push_back(i);
        // The lambda copies the list of textures into the log, which from then on holds their
        // references.
        t->complete = [this](int id, clib::vector<engine::texture2d*>& v) {
            done.ids.push_back(id);
            done.textures.push_back(v);
        };
        return t;
    }
};

TEST_F(factory_gl, budget_zero_makes_one_texture_a_frame_in_order) {
    // The first texture moves the clock past a budget of zero, yet one is still made in each
    // frame. Five images therefore need five updates, and the completion runs in the last of them,
    // once the whole list is there.
    factory.set_work_time(0);
    ASSERT_TRUE(factory.add_task(request(7, {image(0), image(1), image(2), image(3), image(4)})));
    ASSERT_TRUE(wait([&] { return factory.finished_count() == 1; }));
    for (int frame = 1; frame <= 4; ++frame) {
        factory.update();
        EXPECT_TRUE(done.ids.empty()) << "frame " << frame;
    }
    factory.update();
    ASSERT_EQ(done.ids, std::vector<int>{7});
    ASSERT_EQ(done.textures[0].size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(shows_quadrants(done.textures[0][i], i)) << i;
    const engine::reload_record* r = done.textures[0][3]->get_reload_record();
    ASSERT_NE(r, nullptr);
    // The reload record keeps the picture's offset in its file, not its index in the request.
    EXPECT_EQ(r->offset, places[3].first);
    EXPECT_EQ(factory.finished_count(), 0u);
}

TEST_F(factory_gl, without_a_limit_every_finished_request_completes_in_one_frame) {
    factory.set_work_time(-1);
    ASSERT_TRUE(factory.add_task(request(1, {image(0), image(1)})));
    ASSERT_TRUE(factory.add_task(request(2, {image(2)})));
    ASSERT_TRUE(wait([&] { return factory.finished_count() == 2; }));
    factory.update();
    EXPECT_EQ(done.ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(done.textures[0].size() + done.textures[1].size(), 3u);
}

TEST_F(factory_gl, the_worker_reads_copies_assets_and_database_entries) {
    factory.set_work_time(-1);
    std::vector<char> png = png_bytes(2);
    // The asset is a bare PNG without a header, so offset and file type keep their defaults.
    put_asset("anim/asset.sad", png);
    // A database entry that is a whole texture file: its header (type 3 here, naming no texture kind)
    // then the picture; asked for any type, the worker reads the header in front of the image.
    register_db("pack.db",
                {{"anim/db.sad", texture_test::with_header(png, clib::file_util::file_type_data)}});
    texture_parm asset;
    asset.path = "anim/asset.sad";
    asset.length = int(png.size());
    texture_parm db;
    db.path = "anim/db.sad";
    // The picture starts behind the entry's own header of 44 bytes.
    db.offset = 44;
    db.length = int(png.size());
    ASSERT_TRUE(factory.add_task(request(9, {asset, image(3), db})));
    ASSERT_TRUE(wait([&] { return factory.finished_count() == 1; }));
    factory.update();
    ASSERT_EQ(done.textures.size(), 1u);
    const auto& v = done.textures[0];
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(shows_quadrants(v[0], 2));
    EXPECT_TRUE(shows_quadrants(v[1], 3));
    EXPECT_TRUE(shows_quadrants(v[2], 2));
}

TEST_F(factory_gl, every_image_has_a_slot) {
    factory.set_work_time(-1);
    texture_parm missing = image(1, "anim/none.sad");
    texture_parm none = image(2);
    none.type = sui::bitmap_util::bitmap_type_none;
    texture_parm past = image(3);
    past.length += 1000;  // past the end of the file
    texture_parm wrong = image(4);
    wrong.file_type = clib::file_util::file_type_ui_library;  // the check deletes the file: last
    g_decodes = 0;
    // Nothing is held in this test; the hook serves to count the decodes.
    sui::bitmap_util::set_decode_hook(&held_decode);
    platform::scoped_log_capture log;
    ASSERT_TRUE(factory.add_task(request(3, {image(0), missing, none, past, image(1), wrong})));
    ASSERT_TRUE(wait([&] { return factory.finished_count() == 1; }));
    factory.update();
    ASSERT_EQ(done.textures.size(), 1u);
    const auto& v = done.textures[0];
    // A failed image leaves a null in its place, so the results keep the positions of the request.
    ASSERT_EQ(v.size(), 6u);
    EXPECT_TRUE(shows_quadrants(v[0], 0));
    EXPECT_EQ(v[1], nullptr);
    EXPECT_EQ(v[2], nullptr);
    EXPECT_EQ(v[3], nullptr);
    EXPECT_TRUE(shows_quadrants(v[4], 1));
    EXPECT_EQ(v[5], nullptr);
    EXPECT_EQ(g_decodes.load(), 2) << "nothing else reached a decoder";
    EXPECT_TRUE(log.contains("[texture_factory] warn_error file valid failed : "));
    EXPECT_FALSE(factory.add_task(new tf_task)) << "a request without images is refused";
    EXPECT_FALSE(factory.add_task(nullptr));
}

TEST_F(factory_gl, a_request_added_while_the_worker_is_busy_joins_its_task) {
    factory.set_work_time(-1);
    // Held before the first request is added, so the worker cannot finish it before the second one
    // arrives.
    g_hold = true;
    sui::bitmap_util::set_decode_hook(&held_decode);
    ASSERT_TRUE(factory.add_task(request(1, {image(0)})));
    ASSERT_TRUE(factory.is_busy());
    ASSERT_TRUE(factory.add_task(request(2, {image(1)})));
    g_hold = false;
    // Without the task manager's update the worker task cannot have been replaced: one task did both.
    for (int i = 0; i < 20000 && factory.finished_count() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(factory.finished_count(), 2u);
    // Both requests are finished, but the task stays until the task manager's update in wait()
    // retires it.
    EXPECT_TRUE(factory.is_busy());
    ASSERT_TRUE(wait([&] { return !factory.is_busy(); }));
    factory.update();
    EXPECT_EQ(done.ids, (std::vector<int>{1, 2}));
}

TEST_F(factory_gl, clear_while_decoding_completes_nothing_and_frees_everything) {
    factory.set_work_time(-1);
    g_decodes = 0;
    g_hold = true;
    sui::bitmap_util::set_decode_hook(&held_decode);
    ASSERT_TRUE(factory.add_task(request(1, {image(0), image(1)})));
    ASSERT_TRUE(factory.add_task(request(2, {image(2)})));
    for (int i = 0; i < 20000 && g_decodes.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g_decodes.load(), 1) << "the worker is inside the first decode";
    // The worker has only begun to decode and no update has run, so this count has no texture of
    // these requests in it.
    const unsigned live = engine::texture2d::live_count();
    // The clear comes while the worker is still held, so the decode ends after its request has
    // been dropped.
    factory.clear();
    g_hold = false;
    ASSERT_TRUE(wait([&] { return !factory.is_busy(); }));
    factory.update();
    EXPECT_TRUE(done.ids.empty());
    EXPECT_EQ(factory.finished_count(), 0u);
    EXPECT_EQ(engine::texture2d::live_count(), live);
    EXPECT_EQ(clib::file_util::gmap_object::get_count(), 0) << "the request's mappings are closed";
}

TEST_F(factory_gl, a_completion_may_clear_the_factory) {
    factory.set_work_time(-1);
    tf_task* first = request(1, {image(0)});
    first->complete = [this](int id, clib::vector<engine::texture2d*>& v) {
        done.ids.push_back(id);
        done.textures.push_back(v);
        // Runs inside the factory's own update(), which must not go on to the second finished
        // request once this returns. The textures were copied into the log beforehand.
        factory.clear();
    };
    ASSERT_TRUE(factory.add_task(first));
    ASSERT_TRUE(factory.add_task(request(2, {image(1)})));
    ASSERT_TRUE(wait([&] { return factory.finished_count() == 2; }));
    factory.update();
    EXPECT_EQ(done.ids, std::vector<int>{1}) << "the second request was dropped by the clear";
    ASSERT_EQ(done.textures[0].size(), 1u);
    EXPECT_TRUE(shows_quadrants(done.textures[0][0], 0)) << "the first's texture is its completion's own";
    EXPECT_EQ(factory.finished_count(), 0u);
    // After a clear, what the worker finishes is dropped.
    ASSERT_TRUE(wait([&] { return !factory.is_busy(); }));
    // The request is accepted and the worker becomes idle again, but its completion is never
    // called.
    ASSERT_TRUE(factory.add_task(request(3, {image(2)})));
    ASSERT_TRUE(wait([&] { return !factory.is_busy(); }));
    factory.update();
    EXPECT_EQ(done.ids, std::vector<int>{1});
}

TEST_F(factory_gl, the_worker_waits_while_more_than_100_files_are_mapped) {
    factory.set_work_time(-1);
    ASSERT_TRUE(factory.add_task(request(1, {image(0)})));
    ASSERT_TRUE(wait([&] { return factory.finished_count() == 1 && !factory.is_busy(); }));
    std::vector<clib::ref_ptr<clib::file_util::gfile_map>> maps;
    std::string path = copy_path("anim/a.sad");
    // Stops at 101 mappings, the first count above the limit. The first request is finished but
    // not yet completed at this point.
    while (clib::file_util::gmap_object::get_count() <= 100) {
        maps.push_back(
            clib::ref_ptr<clib::file_util::gfile_map>::adopt(new clib::file_util::gfile_map(path.c_str())));
        ASSERT_TRUE(maps.back()->load(nullptr));
    }
    const unsigned waits = factory.get_mapping_waits();
    ASSERT_TRUE(factory.add_task(request(2, {image(1)})));
    // Waiting for the counter to rise shows that the worker has met the limit, and not merely that
    // it has not started.
    for (int i = 0; i < 20000 && factory.get_mapping_waits() == waits; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(factory.get_mapping_waits(), waits);
    EXPECT_EQ(factory.finished_count(), 1u) << "the second request waits";
    // maps still holds all of its mappings, so it is completing the first request that lets the
    // worker go on.
    factory.update();  // completes the first; the worker goes on
    ASSERT_TRUE(wait([&] { return factory.finished_count() == 1; }));
    factory.update();
    EXPECT_EQ(done.ids, (std::vector<int>{1, 2}));
}

TEST_F(factory_gl, parse_texture_makes_a_list_at_once_from_every_source) {
    std::vector<char> png = png_bytes(2);
    put_asset("anim/asset.sad", png);
    register_db("pack.db", {{"anim/db.sad", texture_test::with_header(png, clib::file_util::file_type_etc)}});
    clib::vector<texture_parm> images;
    images.push_back(image(0));
    texture_parm asset;
    asset.path = "anim/asset.sad";
    asset.length = int(png.size());
    images.push_back(asset);
    texture_parm db;  // any type: the header names the kind (ETC here, so this png does not decode)
    // The same entry is asked for three times. With any type, the ETC header decides and the PNG
    // fails; with the file type and the PNG kind given, it decodes; at offset 10, a header of 44
    // bytes would have to start at -34, so the slot stays null.
    db.path = "anim/db.sad";
    db.offset = 44;
    db.length = int(png.size());
    images.push_back(db);
    db.file_type = clib::file_util::file_type_etc;
    db.type = sui::bitmap_util::bitmap_type_png;
    images.push_back(db);
    texture_parm before = db;
    before.file_type = clib::file_util::file_type_any;
    before.offset = 10;  // the header would start before the entry
    images.push_back(before);
    clib::vector<engine::texture2d*> out;
    // No worker, wait or update is involved: the list is full when the call returns, with null for
    // each image that failed.
    EXPECT_TRUE(factory.parse_texture(images, out));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(shows_quadrants(out[0], 0));
    EXPECT_TRUE(shows_quadrants(out[1], 2));
    EXPECT_EQ(out[2], nullptr);
    EXPECT_TRUE(shows_quadrants(out[3], 2));
    EXPECT_EQ(out[4], nullptr);
    // The caller owns these references and has to give them back.
    for (auto* t : out)
        if (t) t->del_ref();
}

}  // namespace
