// test-labels: net
// The update messages as the client decodes them, and the handler's rule that only its own session's
// events count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sio_list.h"
#include "net/supdate/net_update.h"
#include "tests/bindings/service_script.h"
#include "tests/net/net_fixture.h"

namespace {

// Each message is packed by hand as an id plus a list of values and put through dispatch, and the
// overriding handlers turn what they receive into short strings in one vector. A single comparison
// at the end then checks which handlers ran, in what order and with which arguments. The handlers
// all return true, so a false result comes from dispatch itself. The other tests pass an operation
// record through a memory stream, and feed events to the shared net_handler while a Lua function
// collects the states it reports.
class recording : public supdate::nupdate {
public:
    bool device_error(const char* a, const char* b) override {
        return note("error " + std::string(a) + "," + b);
    }
    bool op_version(unsigned first, unsigned count) override {
        return note("version " + std::to_string(first) + "," + std::to_string(count));
    }
    // Each operation becomes id:type:path:size, so an empty path shows as two colons in a row, and
    // a reply without operations is just "ops".
    bool op_return(const supdate::op_list& ops) override {
        std::string s = "ops";
        for (const auto& o : ops)
            s += " " + std::to_string(o.opid) + ":" + std::to_string(o.type) + ":" + o.path.c_str() + ":" +
                 std::to_string(o.size);
        return note(s);
    }
    bool file_start(const char* key, unsigned id, unsigned size) override {
        return note("start " + std::string(key) + " id " + std::to_string(id) + " size " +
                    std::to_string(size));
    }
    // The data pointer is left out of the note, so these tests check the numbers of a piece but
    // not its bytes.
    bool file_data(unsigned id, unsigned offset, unsigned length, const unsigned char*) override {
        return note("data " + std::to_string(id) + "," + std::to_string(offset) + "," +
                    std::to_string(length));
    }
    bool file_complete(const char* key, unsigned value, int failed) override {
        return note("complete " + std::string(key) + "," + std::to_string(value) + "," +
                    std::to_string(failed));
    }
    bool note(const std::string& s) {
        seen.push_back(s);
        return true;
    }
    std::vector<std::string> seen;
};

class idle_session : public clib::session {
public:
    clib::npackage_header* create_package_header() override { return new clib::npackage_header(); }
    clib::npackage* create_package() override { return new clib::npackage(); }
    bool send(clib::npackage*) override { return false; }
};

// The values are written in the given order with no check against what the id expects, which lets
// a test send too few or wrongly typed ones. Package, header and session are new for each call and
// released on return, so only the recording carries over.
bool deliver(recording& m, std::uint32_t id, const std::vector<clib::sio_data>& values) {
    auto p = clib::ref_ptr<clib::npackage>::adopt(new clib::npackage());
    auto h = clib::ref_ptr<clib::npackage_header>::adopt(new clib::npackage_header());
    h->message_id = id;
    p->set_header(h.get());
    for (const auto& v : values) v.serializ(p.get());
    auto s = clib::ref_ptr<idle_session>::adopt(new idle_session());
    return m.dispatch(s.get(), p.get());
}

TEST(update_protocol, messages_reach_their_handlers_with_their_values) {
    recording m;
    const unsigned char bytes[100] = {};
    // The payload order is key, size, id, while file_start takes key, id, size: 1000 and 7 come
    // out as "id 7 size 1000".
    EXPECT_TRUE(deliver(m, 976, {clib::sio_data("k"), clib::sio_data(1000u), clib::sio_data(7u)}));
    // A piece whose data holds fewer bytes than its length is dropped.
    EXPECT_FALSE(deliver(
        m, 977, {clib::sio_data(7u), clib::sio_data(0u), clib::sio_data(512u), clib::sio_data(bytes, 100)}));
    // 60 fits in the 100 bytes carried, so the piece passes, and the length handed on is the
    // stated 60, not 100.
    EXPECT_TRUE(deliver(
        m, 977, {clib::sio_data(7u), clib::sio_data(0u), clib::sio_data(60u), clib::sio_data(bytes, 100)}));
    // Numbers come from the payload whatever the type; missing values read as 0 and "".
    EXPECT_TRUE(deliver(m, 978, {clib::sio_data("k"), clib::sio_data(static_cast<unsigned char>(5))}));
    EXPECT_TRUE(deliver(m, 974, {clib::sio_data(3), clib::sio_data(2u)}));
    // The second value is a number where text is expected, so it reads as "" and the note ends at
    // the comma.
    EXPECT_TRUE(deliver(m, 973, {clib::sio_data("a"), clib::sio_data(4u)}));

    clib::sio_list* list = clib::sio_list::create();
    // An element that is not a map is not skipped: it yields an operation of default values, seen
    // as 0:0::0.
    list->push(clib::sio_data(9u));
    clib::sdata_map* map = clib::sdata_map::create();
    supdate::op_data op;
    op.opid = 4;
    op.type = 3;
    op.path = "x.txt";
    op.size = 12;
    ASSERT_TRUE(op.write(map));
    // A key the record does not use must not disturb the others; the operation still reads
    // 4:3:x.txt:12.
    map->write(clib::sio_data(8), clib::sio_data("ignored"));
    list->push(clib::sio_data(map));
    EXPECT_TRUE(deliver(m, 975, {clib::sio_data(list)}));
    clib::sdata_map::del(map);
    // A number in place of the list gives an empty list of operations, and the handler is still
    // called.
    EXPECT_TRUE(deliver(m, 975, {clib::sio_data(1u)}));
    // Object-typed values hold an address, never a number: they read as 0.
    clib::sio_list* hostile = clib::sio_list::create();
    clib::sdata_map* text_id = clib::sdata_map::create();
    // Text is not parsed as a number, so "17" reads as 0, as do "x" and the list under key 4. Only
    // the path survives, giving 0:0:y.txt:0.
    text_id->write(clib::sio_data(1), clib::sio_data("17"));
    text_id->write(clib::sio_data(2), clib::sio_data("x"));
    text_id->write(clib::sio_data(3), clib::sio_data("y.txt"));
    text_id->write(clib::sio_data(4), clib::sio_data(list));
    hostile->push(clib::sio_data(text_id));
    EXPECT_TRUE(deliver(m, 975, {clib::sio_data(hostile)}));
    EXPECT_TRUE(deliver(m, 974, {clib::sio_data("3"), clib::sio_data(hostile)}));
    EXPECT_TRUE(deliver(m, 976, {clib::sio_data("k"), clib::sio_data("1000"), clib::sio_data(text_id)}));
    clib::sdata_map::del(text_id);
    clib::sio_list::del(hostile);
    clib::sio_list::del(list);

    for (std::uint32_t id : {970u, 979u, 999u}) EXPECT_FALSE(deliver(m, id, {}));
    // One entry for each accepted message, in sending order. The refused piece and the three
    // unknown ids leave none.
    const std::vector<std::string> want = {
        "start k id 7 size 1000",  "data 7,0,60", "complete k,5,0",  "version 3,2", "error a,",
        "ops 0:0::0 4:3:x.txt:12", "ops",         "ops 0:0:y.txt:0", "version 0,0", "start k id 0 size 0",
    };
    EXPECT_EQ(m.seen, want);
}

TEST(update_protocol, operation_record_binary_form_round_trips) {
    supdate::op_data op, back;
    op.opid = 77;
    op.type = 2;
    op.path = "ui/a.sui";
    op.size = 99;
    clib::smem_stream s;
    ASSERT_TRUE(op.write(&s));
    // Reading follows writing with no rewind, so the stream has to start reading at the first byte
    // written.
    ASSERT_TRUE(back.read(&s));
    EXPECT_EQ(back.opid, 77u);
    EXPECT_EQ(back.type, 2);
    EXPECT_EQ(back.path, "ui/a.sui");
    EXPECT_EQ(back.size, 99u);
}

class update_handler : public nettest::manager_fixture, protected test_support::script_host {
protected:
    void SetUp() override {
        manager_fixture::SetUp();
        open({});
        // Each reported state is appended to one string, so both the number of calls and their
        // order can be checked.
        ASSERT_EQ(run("states = '' function on_state(s) states = states .. s end"), "");
    }
    void TearDown() override {
        // The handler is a single shared instance, so its session has to go before the Lua state
        // and the manager are taken down, or it would reach into the next test.
        supdate::net_handler::instance().disconnect();
        close();
        manager_fixture::TearDown();
    }
    std::string states() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "states");
        // The text belongs to Lua and is copied before the pop, after which the pointer may no
        // longer be valid.
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
};

TEST_F(update_handler, events_of_another_session_are_ignored) {
    peer::listener l;
    supdate::net_handler& h = supdate::net_handler::instance();
    h.net_state_fn = "on_state";
    h.asyc_connect(manager, "127.0.0.1", l.port_text().c_str());
    clib::session* own = h.get_session();
    ASSERT_NE(own, nullptr);
    // connect while a session exists does nothing.
    h.connect();
    EXPECT_EQ(h.get_session(), own);

    nettest::recorder other_handler;
    // This client comes from the same manager, so only its identity sets it apart from the
    // handler's own session.
    auto other = clib::ref_ptr<clib::client>::adopt(manager->create_client(&other_handler));
    h.error(other.get(), 4);
    h.close(other.get());
    h.connection(other.get());
    EXPECT_EQ(states(), "");
    EXPECT_EQ(h.get_session(), own);

    // Error 2 reports state 4 and keeps the session; error 4 below reports 3 and drops it, so the
    // string grows from "4" to "43". The pointer in own is not used after that.
    h.error(own, 2);
    EXPECT_EQ(states(), "4");
    EXPECT_EQ(h.get_session(), own);
    h.error(own, 4);
    EXPECT_EQ(states(), "43");
    EXPECT_EQ(h.get_session(), nullptr);
    other->close();
}

}  // namespace
