// test-labels: net threads
// The updater against the sample update server on loopback: auto update through the operation list,
// files queued by scripts, damaged files retried from byte 0, a dropped connection resumed, priorities,
// cancelling, and the UI library downloader's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/file_util.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/client.h"
#include "net/supdate/update_manager.h"
#include "platform/android/android_log.h"
#include "tests/bindings/service_script.h"
#include "tests/net/net_fixture.h"
#include "tests/support/file_root.h"
#include "tools/update_server.h"

namespace {

using update_tool::update_server;

// Runs the real update manager against a sample server in the same process, with Lua callbacks
// recording what scripts would be told. One net manager carries both ends, and nothing moves
// unless a test pumps frames, so a test queues work, pumps until an expected line shows up in the
// Lua log, and then compares stored copies, log lines and the requests the server noted. The text
// built here is repeatable from its size and seed, which lets a test rebuild the expected content
// instead of keeping it.
std::string text(std::size_t n, unsigned seed) {
    std::string s;
    while (s.size() < n)
        s += "line " + std::to_string(seed) + " of the file, number " + std::to_string(s.size()) + "\n";
    s.resize(n);
    return s;
}

// Built from an iterator range, so a zero byte in the pattern does not end the string.
std::string noise(std::size_t n, unsigned seed) {
    auto v = test_support::pattern_bytes(n, seed);
    return std::string(v.begin(), v.end());
}

// The setup order matters: the temporary root and the script state come first, then the running
// net manager, the listening server and last the update manager. TearDown cancels downloads before
// it stops the server. The net manager lives for one test, while the update manager is a singleton
// carried from test to test.
class update_loopback : public test_support::file_root, protected test_support::script_host {
protected:
    void SetUp() override {
        file_root::SetUp();
        open({});
        // Progress keeps just the latest value for a path, while the other callbacks append to one
        // log, so the log also shows the order between states, operations and completions.
        ASSERT_EQ(run(R"(
            log = {}
            progress = {}
            function on_state(s) log[#log + 1] = 'state ' .. s end
            function on_progress(p, r, s) progress[p] = r .. '/' .. s end
            function on_complete(p, ok, v, d, t)
                log[#log + 1] = string.format('complete %s %s %d %d %d', p, tostring(ok), v, d, t)
            end
            function on_op(a, b, c) log[#log + 1] = 'op ' .. a end
            function on_error(a, b) log[#log + 1] = 'error ' .. a .. ' ' .. b end
            function count(prefix)
                local n = 0
                for _, l in ipairs(log) do if string.sub(l, 1, #prefix) == prefix then n = n + 1 end end
                return n
            end
        )"),
                  "");
        manager = new clib::net_manager();
        ASSERT_TRUE(manager->init(1, 1));
        ASSERT_TRUE(manager->start_run());
        ASSERT_TRUE(server.listen(manager));
        um().init();
    }
    void TearDown() override {
        um().remove_all();
        um().stop();
        supdate::net_handler::instance().disconnect();
        server.stop();
        // Let queued checks finish so that no task outlives the temporary root.
        pump([] { return clib::singleton<clib::taskmanager>::get_instance().get_task_count() == 0; });
        // Released after the pump above, because frame() still calls update on it.
        manager->dispose();
        manager->del_ref();
        // The downloader test registers an object on its own stack, so the pointer must not carry
        // over into the next test.
        supdate::set_ui_downloader(nullptr);
        close();
        file_root::TearDown();
    }

    static supdate::update_manager& um() { return supdate::update_manager::instance(); }

    // One step of the main loop: network events first, then queued tasks, then the auto update. It
    // is started here once an auto group exists and no check is pending, so the tests that use
    // check_op never start it themselves.
    void frame() {
        manager->update(0);
        clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
        if (auto_start && um().get_auto_group() && !um().is_check_pending()) um().start_auto_update();
    }
    bool pump(const std::function<bool()>& done) {
        return nettest::pump([this] { frame(); }, done);
    }
    // Matches by prefix, so "complete x" counts successes and failures alike; tests look at the
    // whole line to tell them apart. If the call fails, the error message takes the place of the
    // result on the stack, so one pop balances it either way.
    int count(const std::string& prefix) {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "count");
        lua_pushstring(L, prefix.c_str());
        lua_pcall(L, 1, 1, 0);
        int n = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return n;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "log");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) break;
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        // The loop ends with the nil still on top of the table, hence two values to pop.
        lua_pop(L, 2);
        return out;
    }
    // An empty result means that no progress has been reported for the path yet.
    std::string progress_of(const std::string& path) {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "progress");
        lua_getfield(L, -1, path.c_str());
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 2);
        return out;
    }
    // The log is not cleared between calls, so a second connect() in one test would find the old
    // "state 1" line and not wait. Tests that reconnect wait for a completion instead.
    void connect() {
        um().create(manager, "127.0.0.1", std::to_string(server.port()).c_str(), "on_state");
        ASSERT_TRUE(pump([this] { return count("state 1") > 0; }));
    }
    std::string copy(const std::string& name) {
        auto v = test_support::read_file(copy_path(name.c_str()));
        return std::string(v.begin(), v.end());
    }

    clib::net_manager* manager = nullptr;
    update_server server;
    bool auto_start = true;
};

TEST_F(update_loopback, auto_update_stores_every_file_and_deletes_by_operation) {
    const std::string small = noise(100, 1), large = text(1500000, 2), zlib = text(40000, 3),
                      lzma = text(60000, 4);
    server.add_file("small.bin", small, 0);
    server.add_file("data/large.txt", large, clib::scompress_type_zlib);
    server.add_file("data/z.txt", zlib, clib::scompress_type_zlib);
    server.add_file("data/l.txt", lzma, clib::scompress_type_lzma);
    server.add_delete("old.txt");
    // One old copy is there to be deleted and the next to be replaced, so both effects show on
    // disk.
    put_copy("old.txt", {'x'});
    put_copy("data/z.txt", {'o', 'l', 'd'});
    clib::file_util::fsize("data/z.txt", false);  // cached before the update: must be forgotten after it
    connect();
    um().set_device_id(77);
    um().check_op(129, 0, "on_progress", "on_complete", "on_op");
    // Files complete in list order, so waiting for the last one covers the rest.
    ASSERT_TRUE(pump([this] { return count("complete data/l.txt") == 1; }));

    // A start of 0 is sent as it is; a later start goes out as the number after it, as the second
    // check below shows.
    ASSERT_EQ(server.check_from, std::vector<unsigned>{0});
    EXPECT_EQ(copy("small.bin"), small);
    EXPECT_EQ(copy("data/large.txt"), large);
    EXPECT_EQ(copy("data/z.txt"), zlib);
    EXPECT_EQ(copy("data/l.txt"), lzma);
    // A stale cached size would still be the 3 bytes of "old".
    EXPECT_EQ(clib::file_util::fsize("data/z.txt", false), int(zlib.size()));
    EXPECT_EQ(clib::file_util::fsize("old.txt", false), -1);
    EXPECT_EQ(um().get_last_opid(), 4u);
    EXPECT_EQ(um().record_count(), 0u);
    EXPECT_TRUE(um().get_groups().empty());

    // Progress counts the bytes of the packed container, not the 1500000 bytes of the unpacked
    // file.
    const std::string large_size = std::to_string(server.file("data/large.txt")->container.size());
    EXPECT_EQ(progress_of("data/large.txt"), large_size + "/" + large_size);
    // The summary line has a path of one space, which gives three spaces in a row before "true".
    // Its 5 counts four files and one deletion, while the totals in the file lines leave the
    // deletion out. The first number in a file line is the operation's id; files queued by hand
    // show 0 there.
    const std::vector<std::string> want = {
        "state 1",
        "op 1",
        "complete   true 0 0 5",
        "complete small.bin true 1 1 4",
        "complete data/large.txt true 2 2 4",
        "complete data/z.txt true 3 3 4",
        "complete data/l.txt true 4 4 4",
    };
    EXPECT_EQ(lines(), want);
    for (const auto& r : server.requests) EXPECT_EQ(r.second, 0u);

    // The next check goes on after the last applied operation.
    um().check_op(129, um().get_last_opid(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(pump([this] { return server.check_from.size() == 2; }));
    // The last applied id is 4, so the request asks from 5.
    EXPECT_EQ(server.check_from[1], 5u);
}

TEST_F(update_loopback, damaged_files_are_retried_from_zero_and_then_fail_keeping_the_old_copy) {
    const update_tool::fault faults[] = {update_tool::fault_crc, update_tool::fault_digest,
                                         update_tool::fault_short, update_tool::fault_oversize,
                                         update_tool::fault_piece};
    connect();
    // A refused file logs one line when its failure is told to the script, whatever the damage.
    platform::scoped_log_capture log;
    int n = 0;
    for (update_tool::fault f : faults) {
        const std::string name = "bad" + std::to_string(n++) + ".txt";
        // Small pieces, so that a damage in the middle arrives in a piece of its own.
        server.piece = f == update_tool::fault_piece ? 100 : 64 * 1024;
        server.add_file(name, text(3000, n), clib::scompress_type_zlib).spoil = f;
        // With -1 the server spoils every copy it sends, so no retry can succeed; the 1 used
        // further down spoils just the first.
        server.file(name)->spoil_count = -1;
        put_copy(name.c_str(), {'o', 'l', 'd'});
        // One server and one log serve all five faults, so both are emptied for each round to keep
        // the counts below exact.
        server.requests.clear();
        um().add(name.c_str(), 5, "on_progress", "on_complete");
        ASSERT_TRUE(pump([&] { return count("complete " + name) == 1; })) << name;
        // A failed file still counts as finished: one of one, with the flag false.
        EXPECT_EQ(lines().back(), "complete " + name + " false 0 1 1");
        // The first request and three retries. Each starts at 0, because bytes that failed a check
        // can't be built upon.
        EXPECT_EQ(server.requests.size(), 4u) << name;
        for (const auto& r : server.requests) EXPECT_EQ(r.second, 0u) << name;
        EXPECT_EQ(copy(name), "old") << name;
        std::vector<std::string> logged;
        for (const auto& l : log.lines()) logged.push_back(l.text);
        EXPECT_EQ(logged, std::vector<std::string>{"[DOWN] FILE DOWN ERROR:" + name + " sciprt:on_complete"});
        log.clear();
    }
    // Spoiled once: the second, whole copy is stored.
    server.add_file("once.txt", text(5000, 9), 0).spoil = update_tool::fault_crc;
    server.file("once.txt")->spoil_count = 1;
    um().add("once.txt", 5, "on_progress", "on_complete");
    ASSERT_TRUE(pump([&] { return count("complete once.txt") == 1; }));
    EXPECT_EQ(lines().back(), "complete once.txt true 0 1 1");
    EXPECT_EQ(copy("once.txt"), text(5000, 9));
    EXPECT_EQ(um().record_count(), 0u);
}

// A container larger than a session's send bound goes out in bursts as the queue drains.
TEST_F(update_loopback, a_file_larger_than_the_send_bound_is_delivered_whole) {
    connect();
    // One million bytes above the bound, so the container cannot sit in the send queue in one go.
    const std::string big = noise(std::size_t(clib::client::default_send_limit) + 1000000, 7);
    server.add_file("big.bin", big, 0);
    um().add("big.bin", 5, "on_progress", "on_complete");
    ASSERT_TRUE(pump([&] { return count("complete big.bin") == 1; }));
    EXPECT_EQ(lines().back(), "complete big.bin true 0 1 1");
    // A single request shows that a full queue only slowed the server down: nothing was lost and
    // asked for again.
    EXPECT_EQ(server.requests.size(), 1u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of content.
    EXPECT_TRUE(copy("big.bin") == big);
}

// An empty file is delivered once and stored as an empty copy over the old one.
TEST_F(update_loopback, an_empty_file_is_stored_as_an_empty_copy) {
    connect();
    server.add_file("empty.txt", "", 0);
    put_copy("empty.txt", {'o', 'l', 'd'});
    um().add("empty.txt", 5, "on_progress", "on_complete");
    ASSERT_TRUE(pump([&] { return count("complete empty.txt") == 1; }));
    EXPECT_EQ(lines().back(), "complete empty.txt true 0 1 1");
    // Zero bytes received is a complete delivery here, not a short one to be retried.
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(copy_path("empty.txt")));
    EXPECT_EQ(copy("empty.txt"), "");
    // A missing file gives -1, so 0 tells an empty copy from a deleted one.
    EXPECT_EQ(clib::file_util::fsize("empty.txt", false), 0);
}

TEST_F(update_loopback, a_connection_dropped_mid_file_resumes_from_the_received_count) {
    const std::string data = noise(400000, 5);
    server.add_file("big.bin", data, 0);
    // With pieces of 16384 bytes the 100000 mark falls inside the file: six pieces make 98304 and
    // seven make 114688, far from the 400000 bytes in total.
    server.piece = 16 * 1024;
    server.drop_after = 100000;
    connect();
    um().add("big.bin", 5, "on_progress", "on_complete");
    // The record must be looked up before it is read: find gives null while no record exists for
    // the path.
    ASSERT_TRUE(pump([this] { return um().find("big.bin") && um().find("big.bin")->received >= 100000; }));
    server.drop_clients();
    ASSERT_TRUE(pump([this] { return count("state 2") == 1; }));
    EXPECT_FALSE(um().is_connect());
    // The file is not queued again; its record and group outlive the lost connection, and the
    // received count with them.
    um().reconnect();
    ASSERT_TRUE(pump([this] { return count("complete big.bin") == 1; }));
    EXPECT_EQ(lines().back(), "complete big.bin true 0 1 1");
    EXPECT_EQ(copy("big.bin"), data);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].second, 0u);
    // Only checked to be above zero, since how much arrived before the drop depends on timing.
    EXPECT_GT(server.requests[1].second, 0u);
}

// A zlib file whose connection drops part-way: the copy unpacked so far is kept and goes on from the
// received count; at the end only the stored file is in its folder.
TEST_F(update_loopback, a_zlib_file_dropped_mid_transfer_goes_on_unpacking_where_it_stopped) {
    // The text has to be long enough for its packed form to pass 60000 bytes, or the file would
    // finish before the connection is dropped.
    const std::string data = text(3000000, 6);
    server.add_file("data/resumed.lua", data, clib::scompress_type_zlib);
    server.piece = 8 * 1024;
    server.drop_after = 60000;
    put_copy("data/resumed.lua", {'o', 'l', 'd'});
    connect();
    um().add("data/resumed.lua", 5, "on_progress", "on_complete");
    ASSERT_TRUE(pump([this] {
        return um().find("data/resumed.lua") && um().find("data/resumed.lua")->received >= 60000;
    }));
    // Kept as an address for comparison and not dereferenced. The same address after the reconnect
    // shows that the unpacker went on and was not rebuilt from the start.
    const supdate::payload_unpacker* unpacking = um().find("data/resumed.lua")->unpacking.get();
    EXPECT_NE(unpacking, nullptr);
    server.drop_clients();
    ASSERT_TRUE(pump([this] { return count("state 2") == 1; }));
    // The stored copy stays untouched until the whole new file has arrived.
    EXPECT_EQ(copy("data/resumed.lua"), "old");
    um().reconnect();
    ASSERT_TRUE(pump([this] { return um().find("data/resumed.lua")->received > 60000; }));
    EXPECT_EQ(um().find("data/resumed.lua")->unpacking.get(), unpacking);
    ASSERT_TRUE(pump([this] { return count("complete data/resumed.lua") == 1; }));
    EXPECT_EQ(lines().back(), "complete data/resumed.lua true 0 1 1");
    EXPECT_TRUE(copy("data/resumed.lua") == data);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_GT(server.requests[1].second, 0u);
    const auto folder = std::filesystem::path(copy_path("data/resumed.lua")).parent_path();
    // Only the stored file may remain: a leftover working file would make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(update_loopback, levels_order_the_groups_and_cancel_stops_them) {
    for (const char* name : {"l5", "l9a", "l9b", "l12"}) server.add_file(name, text(2000, 1), 0);
    // Queued while there is no session: nothing is asked for until the connection comes.
    um().add("l5", 5, "", "on_complete");
    um().add("l9a", 9, "", "on_complete");
    um().add("l9b", 9, "", "on_complete");
    const unsigned top = um().add("l12", 12, "", "on_complete");
    // The level-12 group was added last and is current at once, because the level decides and not
    // the time of adding.
    EXPECT_EQ(um().get_current_group()->group_id, top);
    EXPECT_TRUE(server.requests.empty());
    connect();
    // The lowest level goes last, so its completion means that the other three have been asked
    // for.
    ASSERT_TRUE(pump([this] { return count("complete l5") == 1; }));
    std::vector<std::string> order;
    for (const auto& r : server.requests) order.push_back(r.first);
    // Requests are noted by key, not by path. Higher levels go first, and of the two level-9
    // groups the one added later goes ahead.
    const std::vector<std::string> want = {update_server::key_of("l12"), update_server::key_of("l9b"),
                                           update_server::key_of("l9a"), update_server::key_of("l5")};
    EXPECT_EQ(order, want);

    // Cancelling a download that runs: no group, no record, and the rest of the file is dropped.
    server.add_file("slow.bin", noise(600000, 3), 0);
    server.piece = 8 * 1024;
    const unsigned id = um().add("slow.bin", 3, "on_progress", "on_complete");
    // Waits for the first progress report, so that the cancel hits a transfer under way and not
    // one still queued.
    ASSERT_TRUE(pump([this] { return !progress_of("slow.bin").empty(); }));
    EXPECT_FALSE(um().remove_by_groupid(id + 100));
    EXPECT_FALSE(um().change_level(id, 70000));
    // 70000 is held at 32767, the top of a signed 16-bit level. The call above answers false even
    // though the level changed, just as it does for an unknown result in the script module.
    EXPECT_EQ(um().get_current_group()->level, 32767);
    EXPECT_TRUE(um().remove_by_groupid(id));
    EXPECT_EQ(um().record_count(), 0u);
    EXPECT_TRUE(um().get_groups().empty());
    um().add("l5", 1, "", "on_complete");
    um().remove_all();
    EXPECT_EQ(um().record_count(), 0u);
    EXPECT_EQ(um().get_current_group(), nullptr);
    // A new file that completes gives leftover pieces of the cancelled one time to arrive, so the
    // two absence checks below mean something.
    server.add_file("after.txt", "after", 0);
    um().add("after.txt", 1, "", "on_complete");
    ASSERT_TRUE(pump([this] { return count("complete after.txt") == 1; }));
    EXPECT_EQ(count("complete slow.bin"), 0);
    EXPECT_EQ(clib::file_util::fsize("slow.bin", false), -1);
}

TEST_F(update_loopback, an_operation_the_server_cannot_send_is_asked_again_three_times_then_dropped) {
    server.add_missing("gone.txt");
    server.add_file("there.txt", "there", 0);
    connect();
    um().check_op(129, 0, "on_progress", "on_complete", "on_op");
    ASSERT_TRUE(pump([this] { return count("complete gone.txt") == 1; }));
    ASSERT_TRUE(pump([this] { return count("complete there.txt") == 1; }));
    // The first check and three repeats, all from 0 because operation 1 was never applied. After
    // that the missing file is reported, and operation 2 goes through.
    EXPECT_EQ(server.check_from, (std::vector<unsigned>{0, 0, 0, 0}));
    EXPECT_EQ(copy("there.txt"), "there");
    EXPECT_EQ(um().get_last_opid(), 2u);
}

// A long operation list arrives whole in several lists; one that cannot travel makes the check fail.
TEST_F(update_loopback, a_long_operation_list_arrives_whole_or_the_check_fails) {
    for (int i = 0; i < 25000; ++i) server.add_delete("gone/" + std::to_string(i) + ".txt");
    server.add_file("last.txt", "last", 0);
    // Local copies exist for the first and the last deletion, so a list that lost either end would
    // leave one of them behind.
    put_copy("gone/0.txt", {'x'});
    put_copy("gone/24999.txt", {'x'});
    connect();
    um().check_op(129, 0, "on_progress", "on_complete", "on_op");
    ASSERT_TRUE(pump([this] { return count("complete last.txt") == 1; }));
    // Index 2 follows the "state 1" and "op" lines. The total is 25000 deletions plus one file.
    EXPECT_EQ(lines()[2], "complete   true 0 0 25001");
    EXPECT_EQ(copy("last.txt"), "last");
    EXPECT_EQ(clib::file_util::fsize("gone/0.txt", false), -1);
    EXPECT_EQ(clib::file_util::fsize("gone/24999.txt", false), -1);

    // All in one list, too large for a package: nothing arrives, and the check reports failure.
    server.ops_per_message = 30000;
    put_copy("gone/5.txt", {'x'});
    // Null names leave the callbacks of the first check in place, which is why the summary of this
    // one still reaches on_complete.
    um().check_op(129, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pump([this] { return count("complete   ") == 2; }));
    // The total is still 25001 although the list itself did not arrive.
    EXPECT_EQ(lines().back(), "complete   false 0 0 25001");
    // A check that fails applies none of its deletions.
    EXPECT_TRUE(std::filesystem::exists(copy_path("gone/5.txt")));
}

TEST_F(update_loopback, ui_library_files_go_to_the_downloader) {
    struct downloader : supdate::ui_downloader {
        bool file_complete(const char* path, bool ok) override {
            completed.push_back(std::string(path) + (ok ? " ok" : " failed"));
            return true;
        }
        bool file_process(const char* path, unsigned received, unsigned size) override {
            last = std::string(path) + " " + std::to_string(received) + "/" + std::to_string(size);
            return true;
        }
        std::vector<std::string> completed;
        std::string last;
    } d;
    // Registered before the files are queued; from then on, downloads carrying the tag as callback
    // name report to this object instead of to Lua.
    supdate::set_ui_downloader(&d);
    server.add_file("ui/shop.sui", text(1000, 7), 0);
    connect();
    platform::scoped_log_capture log;
    um().add("ui/shop.sui", 100, supdate::sui_tag, supdate::sui_tag);
    // The server has no such file, so this one ends in the failed report.
    um().add("ui/none.sui", 100, supdate::sui_tag, supdate::sui_tag);
    ASSERT_TRUE(pump([&] { return d.completed.size() == 2; }));
    EXPECT_EQ(d.completed, (std::vector<std::string>{"ui/shop.sui ok", "ui/none.sui failed"}));
    const std::string size = std::to_string(server.file("ui/shop.sui")->container.size());
    EXPECT_EQ(d.last, "ui/shop.sui " + size + "/" + size);
    // The tag must not be looked up as a Lua function, which would log this text.
    EXPECT_FALSE(log.contains("LUA FEILD"));
    EXPECT_EQ(copy("ui/shop.sui"), text(1000, 7));
}

TEST_F(update_loopback, connection_states_reach_the_script) {
    connect();
    server.stop();
    // The client side is closed too, so is_connect is false at once, without pumping for the
    // server's close to be noticed.
    supdate::net_handler::instance().disconnect();
    EXPECT_FALSE(um().is_connect());
    // A port where nothing listens: a connect error, and the session is dropped.
    peer::closed_port closed;
    um().create(manager, "127.0.0.1", closed.port_text().c_str(), "on_state");
    ASSERT_TRUE(pump([this] { return count("state 3") == 1; }));
    EXPECT_FALSE(um().is_connect());
    // A host that does not resolve is a connect error too.
    platform::scoped_log_capture log;
    um().create(manager, "no-such-host.invalid", "1", "on_state");
    // No pump comes before this check: a name that does not resolve is reported from within
    // create, while the refused port above needs frames to be noticed.
    EXPECT_EQ(count("state 3"), 2);
    EXPECT_TRUE(log.contains("connect"));
    EXPECT_FALSE(um().is_connect());
}

}  // namespace
