// test-labels: gl
// The UI manager from Lua: the layer order show_sui gives, widgets loaded from a written library and
// fetched behind placeholders by a recording downloader, the texture settings and the smooth reload,
// and the references the manager's getters hand to the script.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "bindings/sui.h"
#include "platform/android/android_log.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"
#include "sui/font_resources_manager.h"
#include "sui/reload_texture_manager.h"
#include "sui/sdown.h"
#include "sui/slabel.h"
#include "sui/smanager.h"
#include "sui/stexture_manager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/sui_fixture.h"

namespace {

using namespace sui_writer;

// Stands in for the downloader and fetches nothing: it only notes each path it is asked for. A
// test decides how a transfer goes by calling fprocess and complete on the download manager
// itself.
struct recording_down : sui::sdown {
    std::vector<std::string> files;
    int start_down(const char* path) override {
        files.push_back(path);
        return 1;
    }
};

// Builds a library with one element of kind 2 per name. Field 1 comes back as the widget's name
// and field 2 as its width, so labels({"title"}) loads as a label called title that is 40 wide.
sui_writer::library labels(const std::vector<std::string>& names) {
    std::vector<element> e;
    for (const std::string& n : names)
        e.emplace_back(2, fields({{1, text(n.c_str())}, {2, i32(40)}, {3, i32(12)}}));
    sui_writer::library lib;
    lib.elem(e);
    return lib;
}

class smanager_binding_test : public test_support::sui_fixture, protected test_support::script_host {
protected:
    // Constructed with the fixture, so the GL context exists before SetUp starts the scene and
    // outlives the scene.stop() in TearDown.
    test_support::gl_context ctx{32, 32};
    test_support::gl_scene scene;
    sui::smanager& ui = sui::smanager::get_instance();
    sui::sdown_manager& downs = sui::sdown_manager::get_instance();
    // Created in SetUp. The fixture keeps the reference that came with new and gives it up in
    // TearDown.
    recording_down* down = nullptr;

    void SetUp() override {
        sui_fixture::SetUp();
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(32, 32);
        open({&swrap::luaopen_sui});
        down = new recording_down;
        downs.set_down(down);
        // Globals shared by the scripts below. The default path lets 't:title' and
        // 'ui/t.sui:title' name the same element. on_read lists the class of each delivered
        // handle, or 'nil', and keeps the last one in read_widget; on_progress formats 250 of 1000
        // as '250/1000'.
        ASSERT_EQ(run("smanager.smanager_get_instance():set_default_ui_path('ui/')\n"
                      "reads = {}\n"
                      "function on_read(e) reads[#reads + 1] = e.handle and swrap_type(e.handle) or 'nil' "
                      "  read_widget = e.handle end\n"
                      "function on_progress(e) last = e.cursize .. '/' .. e.allsize end\n"),
                  "");
    }
    void TearDown() override {
        // Widgets held by script globals give their references back only when collected, so the
        // names are dropped and a collection forced while the managers and the Lua state are still
        // up.
        run("read_widget, m, a, b, c, d, w = nil");
        collect();
        downs.clear();
        // The manager must stop pointing at the recorder before del_ref gives up the fixture's
        // reference to it.
        downs.set_down(nullptr);
        down->del_ref();
        ui.clear();
        ui.set_default_ui_path("");
        close();
        scene.stop();
        sui_fixture::TearDown();
    }
    // Turns a layer into its widgets' names in layer order, so a failed comparison prints readable
    // lists.
    std::vector<std::string> names(const clib::vector<sui::sbase*>& layer) {
        std::vector<std::string> out;
        for (sui::sbase* w : layer) out.push_back(w->get_name());
        return out;
    }
};

TEST_F(smanager_binding_test, show_sui_places_by_index_and_the_last_request_of_a_frame_wins) {
    // A nil widget is answered with false, while a negative index or a missing argument raises an
    // error; err catches it and returns the message.
    ASSERT_EQ(run(R"(
        m = smanager.smanager_get_instance()
        local function named(n) local l = slabel.create_slabel() l:set_name(n) return l end
        a, b, c, d = named('a'), named('b'), named('c'), named('d')
        eq(m:show_sui(a), true, 'a') eq(m:show_sui(b), true, 'b')
        m:show_sui(c, 0) m:show_sui(d, 99)
        eq(m:show_sui(nil), false, 'nil')
        eq(err(m.show_sui, m, a, -1), 'number must not be negative')
        eq(err(m.show_sui, m),
           "Wrong arguments for overloaded function 'smanager_show_sui'\n  Possible C/C++ prototypes are:\n" ..
           "    sui::smanager::show_sui(sui::sbase *,unsigned int)\n    sui::smanager::show_sui(sui::sbase *)\n")
    )"),
              "");
    // The layer is compared only after a visit, because that is where the frame's show and hide
    // requests take effect.
    ui.visit();
    // a and b are appended, c goes in at 0 to give c, a, b, and d at 99 lies past the end and so
    // lands last.
    EXPECT_EQ(names(ui.get_normal_layer()), (std::vector<std::string>{"c", "a", "b", "d"}));
    // d is asked for at 1 and then at 0 in the same frame. Were the first request to win, the
    // result would be c, d, a; the expected d, c, a proves the later one counts.
    ASSERT_EQ(run("m:show_sui(d, 1) m:show_sui(d, 0) eq(m:hide_sui(nil), false, 'hide nil') m:hide_sui(b)"),
              "");
    ui.visit();
    EXPECT_EQ(names(ui.get_normal_layer()), (std::vector<std::string>{"d", "c", "a"}));
}

TEST_F(smanager_binding_test, load_lib_builds_a_new_widget_of_its_class_each_call) {
    put("ui/t.sui", labels({"title"}));
    // select('#', ...) counts the returned values, so 0 means that an absent element returns
    // nothing at all, not a nil. The differing pids show that a second load of the same element
    // does not hand out the first widget again.
    ASSERT_EQ(run(R"(
        local one, two = smanager.load_lib('t:title'), smanager.load_lib('ui/t.sui:title')
        eq(swrap_type(one), 'sui::slabel *', 'class')
        eq(one:get_name(), 'title', 'name') eq(one:get_width(), 40, 'width')
        assert(one:get_pid() ~= two:get_pid(), 'a new widget each call')
        eq(one:get_ref_count(), 1, 'held by the script alone')
        eq(select('#', smanager.load_lib('t:absent')), 0, 'missing element')
        eq(err(smanager.load_lib, 't', 'x'), 'Error in sui::smanager::load_lib expected 1..1 args, got 2')
    )"),
              "");
    platform::scoped_log_capture log;
    // A name without ':element' picks nothing from the library; unlike a wrong argument count it
    // raises no error and is only logged.
    EXPECT_EQ(run("eq(select('#', smanager.load_lib('t')), 0, 'no element')"), "");
    EXPECT_TRUE(log.contains("[UI ERROR] load default lib :t error \n"));
}

TEST_F(smanager_binding_test, down_lib_fetches_once_reports_progress_then_reads) {
    put("ui/h.sui", labels({"ok"}));
    // The library of h exists, so its widget is returned at once and on_read has already run by
    // then. That of m does not, so both calls return nothing and their callbacks wait for the
    // download.
    ASSERT_EQ(run(R"(
        local w = smanager.down_lib('h:ok', 'on_read')
        eq(swrap_type(w), 'sui::slabel *', 'at hand') eq(reads[1], 'sui::slabel *', 'read first')
        eq(err(smanager.down_lib, 'x'), 'Error in sui::smanager::down_lib expected 2..3 args, got 1')
        eq(err(smanager.down_lib, 'x', 'a', 'b', 'c'), 'Error in sui::smanager::down_lib expected 2..3 args, got 4')
        eq(select('#', smanager.down_lib('m:one', 'on_read', 'on_progress')), 0, 'missing')
        eq(select('#', smanager.down_lib('m:one', 'on_read')), 0, 'missing again')
        reads = {}
    )"),
              "");
    // Two requests for m:one start a single transfer, and h:ok, found on disk, starts none.
    EXPECT_EQ(down->files, (std::vector<std::string>{"ui/m.sui"}));
    // The total comes first and the amount received second, the reverse of how on_progress prints
    // them.
    downs.fprocess("ui/m.sui", 1000, 250);
    EXPECT_EQ(run("eq(last, '250/1000', 'progress') eq(#reads, 0, 'not yet')"), "");
    // The file has to be in place before complete reports success, since the waiting elements are
    // read from it at that point.
    put("ui/m.sui", labels({"one"}));
    downs.complete("ui/m.sui", sui::sui_file_down_ok);
    // Both waiting requests are answered, including the second one, which gave no progress
    // callback.
    EXPECT_EQ(run("eq(#reads, 2, 'both') eq(reads[1], 'sui::slabel *', 'as its class')"
                  "eq(read_widget:get_name(), 'one', 'the element')"),
              "");

    // A failed download calls no script and lets the placeholder go.
    ASSERT_EQ(run("reads = {} smanager.down_lib('f:e', 'on_read', 'on_progress')"), "");
    platform::scoped_log_capture log;
    downs.complete("ui/f.sui", sui::sui_file_down_fail);
    EXPECT_EQ(run("eq(#reads, 0, 'no read')"), "");
    EXPECT_TRUE(log.contains("placeholder e released"));
    // Neither the finished download of m nor the failed one of f leaves an entry behind.
    EXPECT_EQ(downs.size(), 0u);
}

TEST_F(smanager_binding_test, the_getters_references_are_given_back_on_collection) {
    // The new box starts with one reference, the test's own; pushing it into the global w adds a
    // second.
    auto* w = new test_widgets::box(nullptr, sui::sui_type_custom);
    ASSERT_EQ(swrap::lua_push_sbase(engine->get_vm(), w), 1);
    lua_setglobal(engine->get_vm(), "w");
    // SetUp's script left a temporary manager object behind. Collecting it first keeps it out of
    // the baseline count taken next.
    collect();
    int manager_refs = ui.get_ref();
    ASSERT_EQ(run(R"(
        m = smanager.smanager_get_instance()
        m:set_script_touch_only(w) m:set_draw_only(w)
        local t, d = m:get_script_touch_only(), m:get_draw_only()
        eq(swrap_type(t), 'sui::sabstract *', 'touch only') eq(swrap_type(d), 'sui::sbase *', 'draw only')
        eq(w:get_ref_count(), 6, 'test, w, stack, draw only, t, d')
    )"),
              "");
    collect();
    // The locals t and d are gone, so 6 drops to 4: the test, w, the touch-only stack and the
    // draw-only slot.
    EXPECT_EQ(w->get_ref(), 4);
    ASSERT_EQ(run("m:clear_script_touch_only(w) m:set_draw_only(nil) w = nil m = nil"), "");
    collect();
    EXPECT_EQ(w->get_ref(), 1);
    // Collecting m must also return the reference its manager object held, back to the baseline.
    EXPECT_EQ(ui.get_ref(), manager_refs);
    w->del_ref();
}

TEST_F(smanager_binding_test, texture_settings_and_the_smooth_reload_complete_for_every_budget) {
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    // The texture manager is shared by the whole process, so its lazy settings are saved here and
    // put back once the script has changed them.
    bool lazy = textures.get_lazy();
    int budget = textures.get_lazy_budget();
    EXPECT_EQ(run(R"(
        smanager.set_stexture_enable_lazy(false, 5)
        local on, ms = smanager.get_stexture_enable_lazy()
        eq(on, false, 'lazy') eq(ms, 5, 'budget')
        smanager.set_tex_factory_time(12) eq(smanager.get_tex_factory_time(), 12, 'factory')
        eq(smanager.smanager_get_cur_time(), smanager.smanager_get_cur_time(), 'one clock per frame')
    )"),
              "");
    textures.set_lazy(lazy);
    textures.set_lazy_budget(budget);

    // A drawn label gives the glyph cache an atlas to reload.
    test_support::fake_glyph_renderer glyphs;
    // Emptied first so that the atlas to be reloaded comes from the fake renderer's glyphs and not
    // from an earlier test.
    sui::font_resources_manager::get_instance().clear();
    ASSERT_EQ(run("w = slabel.create_slabel() w:set_text_utf8('ab') w:show() done = 0 "
                  "function on_done() done = done + 1 end"),
              "");
    ui.visit();
    // None of these budgets is positive, yet each reload must still run to its end and call
    // on_done once.
    for (int b : {-1, 0, -5}) {
        ASSERT_EQ(run("smanager.smooth_reload_all_textures(" + std::to_string(b) + ", '', 'on_done')"), "");
        for (int i = 0; i < 5; ++i) sui::reload_texture_manager::get_instance().update(0);
    }
    EXPECT_EQ(run("eq(done, 3, 'each reload completed')"), "");
    ui.clear();
    run("w = nil");
    collect();
    // The cache is emptied while the fake renderer, a local of this test, still exists.
    sui::font_resources_manager::get_instance().clear();
}

TEST_F(smanager_binding_test, sprint_ex_logs_the_gbk_form) {
    platform::scoped_log_capture log;
    // The escapes are the three UTF-8 bytes of one Chinese character, whose GBK form is the two
    // bytes D6 D0. Neither sprint nor a nil passed to sprint_ex adds a line, hence the single one
    // expected.
    EXPECT_EQ(run("smanager.sprint('quiet') smanager.sprint_ex('\\228\\184\\173') smanager.sprint_ex(nil)"),
              "");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "\xD6\xD0");
}

}  // namespace
