// test-labels: net
// The gupdate module from a script: argument rules, group making, the reserved downloader tag, and a
// check of the operations through the sample update server.
#include <gtest/gtest.h>

#include "bindings/gupdate.h"
#include "net/supdate/update_manager.h"
#include "platform/android/android_log.h"
#include "tests/bindings/service_script.h"
#include "tests/net/net_fixture.h"
#include "tools/update_server.h"

namespace {

// Calls the gupdate functions from Lua and checks both what the script gets back and what the
// process-wide update manager then holds. The tests up to the last one work on queued groups
// without a connection; the last one connects to a sample server to see the request that goes out.
// Since the manager is a singleton that outlives a test, TearDown empties its groups and
// disconnects while the script state is still open.
class gupdate_module : public test_support::service_script {
protected:
    void SetUp() override { open({&luaopen_gupdate}); }
    void TearDown() override {
        um().remove_all();
        supdate::net_handler::instance().disconnect();
        service_script::TearDown();
    }
    static supdate::update_manager& um() { return supdate::update_manager::instance(); }
    // Callers have at most one group in the list, so the back is the one just made; null when the
    // list is empty.
    supdate::update_group* last_group() {
        return um().get_groups().empty() ? nullptr : um().get_groups().back();
    }
};

TEST_F(gupdate_module, add_down_cuts_the_level_and_refuses_negative_numbers) {
    EXPECT_EQ(run("gupdate.add_down('ui/a.sui', 300, 'p', 'c')"), "");
    ASSERT_NE(last_group(), nullptr);
    // The level keeps its low eight bits: 300 - 256 = 44. Too large a number is cut without an
    // error, while a negative one raises.
    EXPECT_EQ(last_group()->level, 44);
    EXPECT_EQ(last_group()->progress_fn, "p");
    EXPECT_EQ(run("eq(err(gupdate.add_down, 'ui/b.sui', -1, 'p', 'c'), 'number must not be negative')"), "");
    EXPECT_EQ(um().get_groups().size(), 1u);
    // A nil name makes nothing.
    EXPECT_EQ(run("gupdate.add_down(nil, 3, 'p', 'c')"), "");
    EXPECT_EQ(um().get_groups().size(), 1u);
}

TEST_F(gupdate_module, add_down_group_makes_one_group_in_array_order) {
    // The number 7 becomes the path "7", and the entry under the key skip is left out because it
    // is not in the array part.
    EXPECT_EQ(run("gupdate.add_down_group(5, 'p', 'c', {'a.txt', 'b.txt', 7, skip = 'x.txt'})"), "");
    ASSERT_NE(last_group(), nullptr);
    std::vector<std::string> paths;
    for (auto* r : last_group()->records) paths.push_back(r->path.c_str());
    EXPECT_EQ(paths, (std::vector<std::string>{"a.txt", "b.txt", "7"}));
    EXPECT_EQ(last_group()->level, 5);

    EXPECT_EQ(
        run("eq(err(gupdate.add_down_group, 5, 'p'), 'Error in add_down_group expected 3..4 args, got 2')"),
        "");
    EXPECT_EQ(run("eq(err(gupdate.add_down_group, 'x', 'p', 'c', {}), "
                  "\"Error in add_down_group (arg 1), expected 'unsigned char' got 'string'\")"),
              "");
    EXPECT_EQ(run("eq(err(gupdate.add_down_group, 1, {}, 'c', {}), "
                  "\"Error in add_down_group (arg 2), expected 'char const *' got 'table'\")"),
              "");
    // A negative level passes the type check and fails on its value, hence a message other than
    // the one for 'x'.
    EXPECT_EQ(run("eq(err(gupdate.add_down_group, -2, 'p', 'c', {}), 'number must not be negative')"), "");
    // No file list, or one that is not a table: nothing is made.
    platform::scoped_log_capture log;
    // Three arguments satisfy the 3..4 count, so this gets past the argument check and stops at
    // the missing list.
    EXPECT_EQ(run("gupdate.add_down_group(5, 'p', 'c')"), "");
    EXPECT_EQ(run("gupdate.add_down_group(5, 'p', 'c', 'a.txt')"), "");
    EXPECT_EQ(um().get_groups().size(), 1u);
    EXPECT_TRUE(log.contains("[gupdate] add_down_group: no file list"));
}

// An empty file list is a group of its own: when it becomes current it reports its completion at once
// (empty path, success, zero counts) and is gone; behind a higher group it waits for its turn.
TEST_F(gupdate_module, an_empty_group_completes_when_it_becomes_current) {
    // The count is checked in the same chunk that adds the group, so the callback has to run
    // inside add_down_group, before it returns.
    EXPECT_EQ(run(R"(
        done = {}
        function on_done(path, ok, value, count, total)
            done[#done + 1] = string.format('[%s] %s %d %d %d', path, tostring(ok), value, count, total)
        end
        gupdate.add_down_group(5, 'p', 'on_done', {})
        eq(#done, 1, 'reported at once')
        eq(done[1], '[] true 0 0 0', 'what it reports')
    )"),
              "");
    EXPECT_TRUE(um().get_groups().empty());
    // Without a connection the file of a level-9 group stays current; an empty level-5 group waits.
    EXPECT_EQ(
        run("gupdate.add_down('ui/a.sui', 9, 'p', 'on_done') gupdate.add_down_group(5, 'p', 'on_done', {})"),
        "");
    EXPECT_EQ(um().get_groups().size(), 2u);
    EXPECT_EQ(run("eq(#done, 1, 'the empty group waits behind the file')"), "");
    // The front group is the level-9 file; removing it makes the empty group current, and its
    // callback has run by the time the call returns.
    const unsigned first = um().get_groups().front()->group_id;
    EXPECT_EQ(run("eq(gupdate.remove_by_groupid(" + std::to_string(first) + "), true)"), "");
    EXPECT_EQ(run("eq(#done, 2, 'its turn came') eq(done[2], '[] true 0 0 0')"), "");
    EXPECT_TRUE(um().get_groups().empty());
}

TEST_F(gupdate_module, the_downloader_tag_is_refused_from_scripts) {
    platform::scoped_log_capture log;
    // The tag stands in the progress position here and in the completion position in the next
    // call; both are refused.
    EXPECT_EQ(run("gupdate.add_down('ui/a.sui', 1, '__sui__', 'c')"), "");
    EXPECT_EQ(run("gupdate.add_down_group(1, 'p', '__sui__', {'ui/b.sui'})"), "");
    EXPECT_TRUE(um().get_groups().empty());
    EXPECT_TRUE(log.contains("[gupdate] add_down: the name __sui__ is reserved"));
}

TEST_F(gupdate_module, results_and_functions_that_do_nothing) {
    EXPECT_EQ(run("gupdate.add_down('ui/a.sui', 1, 'p', 'c')"), "");
    const unsigned id = last_group()->group_id;
    // The answer is false although the level does change, so a script can't read it as a failure.
    EXPECT_EQ(run("eq(gupdate.change_level(" + std::to_string(id) + ", 3), false)"), "");
    EXPECT_EQ(last_group()->level, 3);
    EXPECT_EQ(run("eq(gupdate.remove_by_groupid(" + std::to_string(id + 1000) + "), false)"), "");
    EXPECT_EQ(run("eq(gupdate.remove_by_groupid(" + std::to_string(id) + "), true)"), "");
    EXPECT_EQ(run("eq(gupdate.start_auto_update(), true)"), "");
    EXPECT_EQ(run("eq(gupdate.get_speed(), 0)"), "");
    EXPECT_EQ(run("eq(err(gupdate.set_use_http, 1), \"Error in set_use_http (arg 1), expected 'bool' got "
                  "'number'\")"),
              "");
    // Counting with select tells a function that returns nothing from one that returns nil.
    EXPECT_EQ(run("eq(select('#', gupdate.set_use_http(true)), 0)"), "");
    EXPECT_EQ(run("eq(select('#', gupdate.http_add_group(1, 'a', 'b')), 0)"), "");
    EXPECT_EQ(run("gupdate.set_default_url('x'); gupdate.speed_statistics_data(5, 200); "
                  "gupdate.set_error_script(nil)"),
              "");
    EXPECT_EQ(supdate::update::v_info.sections().size(), 5u);
    // The meter is static and shared, so its 20 sections of 100 are put back for the tests that
    // follow.
    supdate::update::v_info.set_section_data(20, 100);
}

TEST_F(gupdate_module, check_op_asks_from_the_next_operation) {
    auto* manager = new clib::net_manager();
    ASSERT_TRUE(manager->init(1, 1));
    ASSERT_TRUE(manager->start_run());
    update_tool::update_server server;
    ASSERT_TRUE(server.listen(manager));
    um().init();
    // The module needs a manager before create can connect; the pointer is cleared again below,
    // before this test gives up its reference.
    gupdate_set_net_manager(manager);
    EXPECT_EQ(run("gupdate.create('127.0.0.1', '" + std::to_string(server.port()) + "', 'on_state')"), "");
    EXPECT_TRUE(um().is_connect());
    EXPECT_EQ(run("gupdate.set_device_id(9); gupdate.check_op(41, 'p', 'c', 'o')"), "");
    EXPECT_TRUE(nettest::pump(*manager, [&] { return !server.check_from.empty(); }));
    // The script names 41 as its last operation, and the request asks from 41 + 1 = 42.
    EXPECT_EQ(server.check_from, std::vector<unsigned>{42});
    EXPECT_EQ(run("gupdate.disconnect()"), "");
    EXPECT_FALSE(um().is_connect());
    gupdate_set_net_manager(nullptr);
    server.stop();
    manager->dispose();
    manager->del_ref();
}

}  // namespace
