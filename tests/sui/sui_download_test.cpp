// test-labels: gl
// Widgets built from UI libraries by path, and libraries fetched on demand behind placeholders: paths,
// the base part of a widget's init from element and painter records, the load errors, down_lib with a
// recording downloader and real scripts, completion and failure, progress as the updater reports it,
// and read scripts that change what the completion walks.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "platform/android/android_log.h"
#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/shader_cache.h"
#include "sui/sbase_factory.h"
#include "sui/scomponent.h"
#include "sui/sdown.h"
#include "sui/smanager.h"
#include "sui/sui_down.h"
#include "sui/sui_script.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/recording_down.h"
#include "tests/sui/script_text.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/gl_context.h"
#include "tests/support/sui_fixture.h"

namespace {

using namespace sui_writer;
using clib::sio_data;
using script_text::log_texts;
using test_widgets::recording_down;

// Builds widgets from UI library files and follows libraries that are missing until a download
// completes or fails. A recording downloader stands in for the network: it notes the requested
// files, and the test itself writes the library and reports completion. Lua callbacks append to a
// table that the tests read back. Two C functions let those scripts drop this container or make a
// new request in the middle of a completion. The pointer owns one reference, given back either by
// the script or by the tear-down.
sui::scomponent* g_container = nullptr;

// Scripts reach the test through these: drop the container, ask for a library again.
int drop_container(lua_State*) {
    // Clearing the pointer after the release makes a second call, and the tear-down's own release,
    // do nothing.
    if (g_container) g_container->del_ref();
    g_container = nullptr;
    return 0;
}
int ask_again(lua_State* L) {
    // Null when the library still has to be fetched. A widget that comes back at once is released
    // straight away, because the read script has already been given its handle.
    sui::sbase* w = sui::smanager::get_instance().down_lib(lua_tostring(L, 1), lua_tostring(L, 2), nullptr);
    if (w) w->del_ref();
    return 0;
}
int push_pid(lua_State* L, sui::sbase* w) {
    // Pushes one value and returns 1, the number of values pushed. Tests compare this pid with the
    // widget they hold.
    lua_pushnumber(L, w->get_pid());
    return 1;
}

// A label element with every base field.
sio_data label_fields(const char* name) {
    // The first number of each pair is the field's id. The tests read field 1 back as the name, 2
    // and 3 as width 40 and height 12, 4 and 5 as the origin -3, -4, and 6 as the touch flag.
    return fields({{1, text(name)},
                   {2, i32(40)},
                   {3, i32(12)},
                   {4, i32(-3)},
                   {5, i32(-4)},
                   {6, u8(1)},
                   {8, text("on_begin")},
                   {11, text("on_end")},
                   {14, text("on_drop")}});
}

// Makes one label record, of kind 2, for each name and keeps their order.
sui_writer::library labels(const std::vector<std::string>& names) {
    std::vector<element> e;
    for (const std::string& n : names) e.emplace_back(2, label_fields(n.c_str()));
    sui_writer::library lib;
    lib.elem(e);
    return lib;
}

class download_test : public test_support::sui_fixture, protected test_support::script_host {
protected:
    test_support::gl_context ctx{16, 16};
    sui::smanager& ui = sui::smanager::get_instance();
    sui::sdown_manager& downs = sui::sdown_manager::get_instance();
    recording_down* down = nullptr;

    void SetUp() override {
        sui_fixture::SetUp();
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        // Each test makes a new context, so GL state remembered from an earlier one must be
        // dropped before the shaders are loaded.
        engine::gl_state::invalidate();
        ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
        open({});
        lua_register(engine->get_vm(), "drop_container", drop_container);
        lua_register(engine->get_vm(), "ask_again", ask_again);
        // A missing handle would be recorded as read:nil, which the tests look for. Progress keeps
        // just the latest event table.
        ASSERT_EQ(run("reads = {}\n"
                      "function on_read(e) reads[#reads + 1] = e.type .. ':' .. tostring(e.handle) end\n"
                      "function on_progress(e) last = e end\n"),
                  "");
        sui::set_push_sbase(push_pid);
        // The test keeps the creation reference and gives it back in the tear-down, after the
        // manager has been told to forget the downloader.
        down = new recording_down;
        downs.set_down(down);
        ui.set_default_ui_path("ui/");
    }
    void TearDown() override {
        // Pending requests go first, then the downloader is detached and released. The script
        // engine closes later, once the handle function and the container are gone.
        downs.clear();
        downs.set_down(nullptr);
        down->del_ref();
        sui::set_push_sbase(nullptr);
        if (g_container) g_container->del_ref();
        g_container = nullptr;
        ui.set_default_ui_path("");
        close();
        sui_fixture::TearDown();
    }
    std::string value(const std::string& expr) { return script_text::value(engine->get_vm(), expr); }
};

TEST_F(download_test, paths_split_into_file_library_and_element) {
    struct row {
        const char* path;
        const char* file;
        const char* lib;
        const char* element;
        bool has_dir;
    };
    // The ending is added unless it is already there in lower case, so x.SUI becomes x.SUI.sui.
    // The element starts after the last colon: ui/a:b:c gives the library a:b and the element c.
    for (const row& r :
         {row{"lib", "lib.sui", "lib", "", false}, row{"lib.sui", "lib.sui", "lib", "", false},
          row{"ui/lib:ok", "ui/lib.sui", "lib", "ok", true},
          row{"ui/lib.sui:ok", "ui/lib.sui", "lib", "ok", true},
          row{"a/b/lib.txt", "a/b/lib.txt.sui", "lib.txt", "", true},
          row{"ui/a:b:c", "ui/a:b.sui", "a:b", "c", true}, row{".sui", ".sui", "", "", false},
          row{"sui", "sui.sui", "sui", "", false}, row{"x.SUI", "x.SUI.sui", "x.SUI", "", false}}) {
        clib::string file, lib, element;
        // Starts as the opposite of the expected value, so the check passes only if the call
        // really writes it.
        bool has_dir = !r.has_dir;
        ASSERT_TRUE(sui::smanager::finish_path(r.path, file, lib, element, has_dir));
        EXPECT_EQ(file, r.file) << r.path;
        EXPECT_EQ(lib, r.lib) << r.path;
        EXPECT_EQ(element, r.element) << r.path;
        EXPECT_EQ(has_dir, r.has_dir) << r.path;
    }
    clib::string file, lib, element;
    bool has_dir = false;
    EXPECT_FALSE(sui::smanager::finish_path(nullptr, file, lib, element, has_dir));

    // Unlike finish_path, this splits at the first colon: lib:a:b gives lib and a:b. Without a
    // colon the element is left as it was, which is why a:b is still there after plain.
    clib::string s = "lib:a:b", l, e = "kept";
    sui::smanager::split_name(s, l, e);
    EXPECT_EQ(l, "lib");
    EXPECT_EQ(e, "a:b");
    s = "plain";
    sui::smanager::split_name(s, l, e);
    EXPECT_EQ(l, "plain");
    EXPECT_EQ(e, "a:b");
    // The name is what follows the last slash, less a final .sui. Other dots stay, so x/y.z.sui
    // gives y.z, and a dot in a folder name has no effect.
    for (auto [path, name] : std::vector<std::pair<const char*, const char*>>{
             {"ui/dir/login.sui", "login"}, {"login", "login"}, {"a.b/c", "c"}, {"x/y.z.sui", "y.z"}}) {
        clib::string p = path, n;
        sui::smanager::get_name_from_path(p, n);
        EXPECT_EQ(n, name) << path;
    }
}

TEST_F(download_test, a_widget_from_an_element_record_holds_its_library) {
    put("ui/t.sui", labels({"title"}));
    // The default folder is added to the path, so t:title is read from ui/t.sui.
    sui::sbase* w = ui.load_lib("t:title");
    ASSERT_NE(w, nullptr);
    sui::sdata_library* l = sui::sdata_manager::get_instance().get_library("t");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(w->get_type(), sui::sui_type_label);
    EXPECT_STREQ(w->get_name(), "title");
    EXPECT_EQ(w->get_width(), 40);
    EXPECT_EQ(w->get_height(), 12);
    EXPECT_EQ(w->get_origin_x(), -3);
    EXPECT_EQ(w->get_origin_y(), -4);
    EXPECT_TRUE(w->receive_touch_event());
    EXPECT_FALSE(w->receive_drag_event());
    EXPECT_EQ(w->get_library(), l);
    // One of the two references is the widget's, which is what holds the library through the
    // updates below.
    EXPECT_EQ(l->get_ref(), 2);
    // The library stays while the widget lives, and goes one update after it.
    for (int i = 0; i < 3; ++i) ui.update(16);
    EXPECT_TRUE(sui::sdata_manager::get_instance().contain("t"));
    w->del_ref();
    // With no widget left, this update removes the library, so the pointer l must not be used
    // afterwards.
    ui.update(16);
    EXPECT_FALSE(sui::sdata_manager::get_instance().contain("t"));

    // A record of another kind is refused; the library as written, without the default folder.
    put("t2.sui", labels({"x"}));
    clib::ref_ptr<sui::sbase> box = clib::ref_ptr<sui::sbase>::adopt(new test_widgets::box());
    sui::sbase* plain = ui.load_lib("t2", "x");
    ASSERT_NE(plain, nullptr);
    // A box refuses a label's record: init returns false.
    EXPECT_FALSE(box->init(sui::sdata_manager::get_instance().get_sdata("t2:x")));
    plain->del_ref();
    clib::string file, lib, element;
    // The library t was removed above, so this call reads the file again. It also reports the
    // completed file path, the library name and the element name through its arguments.
    sui::sbase* third = ui.load_lib("t:title", file, lib, element);
    EXPECT_EQ(file, "ui/t.sui");
    EXPECT_EQ(lib, "t");
    EXPECT_EQ(element, "title");
    ASSERT_NE(third, nullptr);
    third->del_ref();
}

TEST_F(download_test, a_widget_from_a_painter_takes_the_element_then_the_painter) {
    // Field 0 tells how the painter refers to its element: 0 means by the index in field 1, and 1
    // means by the name in field 2.
    sio_data by_index = fields({{0, u8(0)},
                                {1, u16(0)},
                                {5, text("placed")},
                                {6, i32(5)},
                                {7, i32(6)},
                                {8, f32(2)},
                                {12, u8(100)},
                                {15, text("p_began")},
                                {18, text("p_cancel")}});
    sio_data by_name = fields({{0, u8(1)}, {2, text("absent:title")}, {6, i32(9)}, {12, u8(7)}});
    sui_writer::library lib;
    // Element 0 is the label and element 1 a component whose single frame holds three painters.
    // The third repeats the first one's fields under kind 1, for the box further down.
    lib.elem({{2, label_fields("title")},
              {6, fields({{23, list({frame({{2, by_index}, {2, by_name}, {1, by_index}})})}})}});
    put("ui/p.sui", lib);
    sui::sdata_library* l = sui::sdata_manager::get_instance().load("ui/p.sui", "p");
    ASSERT_NE(l, nullptr);
    auto* c = dynamic_cast<sui::sdata_component*>(l->get_sdata(1u));
    ASSERT_NE(c, nullptr);
    // Refers to data owned by the library. No update runs in this test, since one could remove the
    // library while no widget holds it.
    const auto& painters = c->frames[0]->painters;

    sui::sbase* w = sui::sbase_factory::create_sbase(painters[0]);
    ASSERT_NE(w, nullptr);
    // The painter's own name replaces the element's name, title.
    EXPECT_STREQ(w->get_name(), "placed");
    // A label takes its box from its painter, which gives none here (the element's 40 is replaced).
    EXPECT_EQ(w->get_width(), 0);
    EXPECT_EQ(w->get_x(), 5);
    EXPECT_EQ(w->get_y(), 6);
    EXPECT_FLOAT_EQ(w->get_scale_x(), 2.0f);
    // The painter gives a horizontal scale of 2 and no vertical one, so the vertical scale stays
    // at 1.
    EXPECT_FLOAT_EQ(w->get_scale_y(), 1.0f);
    EXPECT_EQ(w->get_alpha(), 100);
    // The painter's touch flag (0) wins over the element's.
    EXPECT_FALSE(w->receive_touch_event());
    EXPECT_EQ(w->get_library(), l);
    w->del_ref();

    // A by-name reference to a library that is not loaded: the painter's values only.
    w = sui::sbase_factory::create_sbase(painters[1]);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->get_name(), "");
    EXPECT_EQ(w->get_width(), 0);
    EXPECT_EQ(w->get_x(), 9);
    EXPECT_EQ(w->get_alpha(), 7);
    // The reference could not be resolved, so there is no library for the widget to hold.
    EXPECT_EQ(w->get_library(), nullptr);
    w->del_ref();
    // A painter of another kind is refused.
    clib::ref_ptr<sui::sbase> image = clib::ref_ptr<sui::sbase>::adopt(new test_widgets::box());
    // The refused init leaves the box usable: the next line initialises the same object from the
    // painter of its own kind.
    EXPECT_FALSE(image->init(painters[0]));
    EXPECT_TRUE(image->init(painters[2]));
    EXPECT_STREQ(image->get_name(), "placed");
    // The cast picks the overload that takes an element record; a bare null would not say which
    // one is meant.
    EXPECT_EQ(sui::sbase_factory::create_sbase(static_cast<sui::sdata*>(nullptr)), nullptr);
}

TEST_F(download_test, load_errors_are_logged_exactly) {
    put("ui/e.sui", labels({"here"}));
    platform::scoped_log_capture log;
    EXPECT_EQ(ui.load_lib("missing:x"), nullptr);
    EXPECT_EQ(ui.load_lib("e:absent"), nullptr);
    EXPECT_EQ(ui.load_lib("e"), nullptr);
    EXPECT_EQ(ui.load_lib(":x"), nullptr);
    // Four calls give three lines: the path :x returns null without logging. The texts are
    // compared letter for letter, spaces included, so changing a message breaks this test.
    EXPECT_EQ(log_texts(log), (std::vector<std::string>{"[UI ERROR] load lib: missing error\n",
                                                        "[UI ERROR ]load lib e , element : absent error \n",
                                                        "[UI ERROR] load default lib :e error \n"}));
}

TEST_F(download_test, down_lib_of_a_library_that_is_here_calls_the_read_script_first) {
    put("ui/h.sui", labels({"ok"}));
    sui::sbase* w = ui.down_lib("h:ok", "on_read", "on_progress");
    ASSERT_NE(w, nullptr);
    // The script has run by the time down_lib returns, and it was given the same widget that the
    // caller receives.
    EXPECT_EQ(value("reads[1]"), "read:" + std::to_string(w->get_pid()));
    EXPECT_EQ(value("#reads"), "1");
    EXPECT_TRUE(down->files.empty());
    w->del_ref();
}

TEST_F(download_test, two_requests_for_a_missing_file_fetch_once_and_both_read_scripts_run) {
    EXPECT_EQ(ui.down_lib("m:one", "on_read", "on_progress"), nullptr);
    EXPECT_EQ(ui.down_lib("m:two", "on_read", nullptr), nullptr);
    // Without a read script there is nothing to call later, so this request adds no placeholder:
    // the entry holds two, not three.
    EXPECT_EQ(ui.down_lib("m:three", nullptr, nullptr), nullptr);
    EXPECT_EQ(down->files, (std::vector<std::string>{"ui/m.sui"}));
    ASSERT_NE(downs.get_lib("ui/m.sui"), nullptr);
    EXPECT_EQ(downs.get_lib("ui/m.sui")->size(), 2u);

    // 250 of 1000 bytes as the updater reports them: (path, received, size).
    sui::sui_down_manager& adapter = sui::sui_down_manager::get_instance();
    // Connects the adapter to the updater so that reports reach the pending list. The recording
    // downloader is put back right after, so requests still go to it and not to the adapter.
    adapter.install();
    downs.set_down(down);
    // The report gives received before size, and the script sees them as cursize 250 and allsize
    // 1000. The event names one because that request alone passed a progress script.
    supdate::report_progress(supdate::sui_tag, "ui/m.sui", 250, 1000);
    EXPECT_EQ(value("last.type .. ' ' .. last.name .. ' ' .. last.allsize .. ' ' .. last.cursize"),
              "prpcess one 1000 250");

    // The file must be in place before completion is reported, because the widgets are built from
    // it during that call.
    put("ui/m.sui", labels({"one", "two"}));
    supdate::report_complete(supdate::sui_tag, "ui/m.sui", 0, 0, 0, true);
    EXPECT_EQ(value("#reads"), "2");
    EXPECT_EQ(value("reads[1]:sub(1, 5)"), "read:");
    EXPECT_NE(value("reads[1]"), "read:nil");
    EXPECT_NE(value("reads[2]"), "read:nil");
    EXPECT_EQ(downs.size(), 0u);
    // Undoes install, so later updater reports no longer reach the adapter.
    supdate::set_ui_downloader(nullptr);
}

TEST_F(download_test, a_failed_download_calls_nothing_and_leaks_nothing) {
    g_container = new sui::scomponent();
    sui::stemp* in_container = new sui::stemp();
    g_container->add(0, in_container);
    downs.start_down("ui/f.sui", "f", "e", in_container);
    in_container->del_ref();
    // Joins the download already pending for ui/f.sui, so a single failure has to deal with both
    // kinds of placeholder: one in a container and one made for a script.
    EXPECT_EQ(ui.down_lib("f:e", "on_read", "on_progress"), nullptr);
    platform::scoped_log_capture log;
    downs.complete("ui/f.sui", sui::sui_file_down_fail);
    EXPECT_EQ(value("#reads"), "0");
    EXPECT_EQ(downs.size(), 0u);
    // The container keeps its placeholder; the one made for the read script is released, with a line.
    EXPECT_EQ(g_container->get_frame(0)->get_element_count(), 1u);
    EXPECT_EQ(g_container->get_frame(0)->get_child(0), in_container);
    EXPECT_EQ(log_texts(log),
              (std::vector<std::string>{"[UI ERROR] down lib: ui/f.sui failed, placeholder e released\n"}));
    // A completion for nothing pending changes nothing.
    downs.complete("ui/f.sui", sui::sui_file_down_ok);
}

TEST_F(download_test, arrival_swaps_placeholders_in_containers) {
    g_container = new sui::scomponent();
    sui::stemp* p = new sui::stemp();
    auto* stand_in = new test_widgets::box();
    p->set_replace(stand_in);
    EXPECT_EQ(stand_in->get_parent(), p);
    stand_in->del_ref();
    g_container->add(0, p);
    // Also stores the element name in the placeholder, which tells the completion which widget to
    // build: two, not the first in the file.
    downs.start_down("ui/s.sui", "s", "two", p);
    EXPECT_STREQ(p->get_element_name(), "two");
    p->del_ref();
    put("ui/s.sui", labels({"one", "two"}));
    downs.complete("ui/s.sui", sui::sui_file_down_ok);
    ASSERT_EQ(g_container->get_frame(0)->get_element_count(), 1u);
    sui::sbase* swapped = g_container->get_frame(0)->get_child(0);
    EXPECT_EQ(swapped->get_type(), sui::sui_type_label);
    EXPECT_STREQ(swapped->get_name(), "two");
    EXPECT_EQ(swapped->get_parent(), g_container);
    // The frame's and the show list's references only: the creation reference was released.
    EXPECT_EQ(swapped->get_ref(), 2);
    // The show list must change together with the frame; otherwise the container would go on
    // showing the old placeholder.
    ASSERT_EQ(g_container->get_show_list().size(), 1u);
    EXPECT_EQ(g_container->get_show_list()[0], swapped);
}

TEST_F(download_test, read_scripts_that_drop_a_later_container_or_ask_again) {
    ASSERT_EQ(run("function drop(e) reads[#reads + 1] = 'drop'; drop_container() end\n"
                  "function again(e) reads[#reads + 1] = 'again'; ask_again('ui/r:x', 'on_read') end\n"),
              "");
    // Three placeholders wait for one file, in this order: the one for drop, the one in the
    // container, the one for again. The first script therefore releases the container while the
    // completion has yet to reach its placeholder.
    EXPECT_EQ(ui.down_lib("ui/r:x", "drop", nullptr), nullptr);
    g_container = new sui::scomponent();
    sui::stemp* p = new sui::stemp();
    g_container->add(0, p);
    downs.start_down("ui/r.sui", "r", "x", p);
    p->del_ref();
    EXPECT_EQ(ui.down_lib("ui/r:x", "again", nullptr), nullptr);
    // Every request for ui/r.sui joined the same entry, so one file was asked for.
    EXPECT_EQ(down->files.size(), 1u);
    put("ui/r.sui", labels({"x"}));
    downs.complete("ui/r.sui", sui::sui_file_down_ok);
    EXPECT_EQ(g_container, nullptr);
    EXPECT_EQ(value("reads[1]"), "drop");
    EXPECT_EQ(value("reads[2]"), "again");
    // The library is here now: the script's own request was answered at once.
    EXPECT_EQ(value("reads[3]:sub(1, 5)"), "read:");
    // The repeated request found the library loaded and started no download.
    EXPECT_EQ(down->files.size(), 1u);

    // With the library still missing, the same request from a read script starts a new download.
    ASSERT_EQ(run("function again2(e) reads[#reads + 1] = 'again2'; ask_again('ui/q:x', 'on_read') end\n"),
              "");
    EXPECT_EQ(ui.down_lib("ui/q:x", "again2", nullptr), nullptr);
    // Success is reported although ui/q.sui was never written, so no widget can be built. The read
    // script still runs, and its request finds the library missing again.
    downs.complete("ui/q.sui", sui::sui_file_down_ok);
    EXPECT_EQ(down->files, (std::vector<std::string>{"ui/r.sui", "ui/q.sui", "ui/q.sui"}));
    // The entry left is the one the script started. It survives the completion that was running,
    // and the tear-down clears it.
    EXPECT_EQ(downs.size(), 1u);
}

TEST_F(download_test, the_updater_adapter_queues_and_routes_only_its_own_files) {
    sui::sui_down* adapter = sui::sui_down_manager::get_instance().get_down();
    EXPECT_EQ(adapter->start_down(nullptr), 0);
    EXPECT_FALSE(sui::sui_down_manager::get_instance().file_complete(nullptr, true));
    EXPECT_FALSE(sui::sui_down_manager::get_instance().file_process(nullptr, 1, 2));
    // A named file is accepted even when no download is pending for it; a null name is refused
    // above.
    EXPECT_TRUE(sui::sui_down_manager::get_instance().file_process("ui/none.sui", 1, 2));
}

}  // namespace
