// test-labels: net gl
// A missing UI library fetched from the sample update server through the downloader that start-up
// installs: the read script gets the element and the placeholder in a container is swapped for it; a
// library the server does not have leaves the container's placeholder and calls no script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sui/scomponent.h"
#include "tests/sui/update_download_fixture.h"

namespace {

using namespace sui_writer;

// Fetches UI libraries over a loopback connection and checks what reaches scripts and containers.
// Set-up starts the server, defines the Lua callbacks, connects the updater to the server's port
// and pumps until the script has seen state 1. The tests then request a library both for a script
// and for a placeholder in a container, and pump until the download settles.
class download_net : public test_support::update_download_fixture {
protected:
    void SetUp() override {
        sui_fixture::SetUp();
        start({});
        ASSERT_EQ(
            run("reads = {}\n"
                "function on_read(e) reads[#reads + 1] = e.type .. ':' .. tostring(e.handle ~= nil) end\n"
                "function on_state(s) state = s end\n"),
            "");
        // Gives scripts the widget's pid as its handle, so on_read can tell a widget from nil.
        sui::set_push_sbase([](lua_State* L, sui::sbase* w) {
            lua_pushnumber(L, w->get_pid());
            return 1;
        });
        sui::smanager::get_instance().set_default_ui_path("ui/");
        um().create(manager, "127.0.0.1", std::to_string(server.port()).c_str(), "on_state");
        ASSERT_TRUE(pump([this] { return value("state") == "1"; }));
    }
};

TEST_F(download_net, a_missing_library_is_fetched_and_swapped_in) {
    sui_writer::library lib;
    lib.elem({{2, fields({{1, text("title")}, {2, i32(30)}})}, {2, fields({{1, text("body")}})}});
    server.add_file("ui/shop.sui", lib.file(), 0);

    // Null means the library is not here yet. With the default folder the path becomes
    // ui/shop.sui, the same file the container's placeholder waits for below.
    EXPECT_EQ(sui::smanager::get_instance().down_lib("shop:title", "on_read", nullptr), nullptr);
    clib::ref_ptr<sui::scomponent> box = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    sui::stemp* p = new sui::stemp();
    box->add(0, p);
    sui::sdown_manager::get_instance().start_down("ui/shop.sui", "shop", "body", p);
    // From here the container's references keep the placeholder alive.
    p->del_ref();
    ASSERT_TRUE(pump([this] { return value("#reads") == "1"; }));
    EXPECT_EQ(value("reads[1]"), "read:true");
    ASSERT_EQ(box->get_frame(0)->get_element_count(), 1u);
    EXPECT_EQ(box->get_frame(0)->get_child(0)->get_type(), sui::sui_type_label);
    EXPECT_STREQ(box->get_frame(0)->get_child(0)->get_name(), "body");
    EXPECT_EQ(sui::sdown_manager::get_instance().size(), 0u);
}

TEST_F(download_net, a_library_the_server_lacks_calls_no_script) {
    EXPECT_EQ(sui::smanager::get_instance().down_lib("none:title", "on_read", nullptr), nullptr);
    clib::ref_ptr<sui::scomponent> box = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    sui::stemp* p = new sui::stemp();
    box->add(0, p);
    sui::sdown_manager::get_instance().start_down("ui/none.sui", "none", "title", p);
    p->del_ref();
    // No script call marks a failure, so the wait is for the list of pending downloads to become
    // empty.
    ASSERT_TRUE(pump([] { return sui::sdown_manager::get_instance().size() == 0; }));
    EXPECT_EQ(value("#reads"), "0");
    ASSERT_EQ(box->get_frame(0)->get_element_count(), 1u);
    EXPECT_EQ(box->get_frame(0)->get_child(0), p);
}

}  // namespace
