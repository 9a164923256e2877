// The script remote-call bridge against a recording session and registries of its own: encoding of
// script values by declared parameter, decoding of received values, the "scene" call, missing script
// functions, script errors and the session events.
#include "net/netprocess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/memory_manager.h"
#include "core/script_engine.h"
#include "core/sdata_map.h"
#include "core/singleton.h"
#include "core/sio_list.h"
#include "net/npackage.h"
#include "net/snet/ndes_text.h"
#include "platform/android/android_log.h"
#include "tests/support/recording_session.h"
#include "tests/support/scalar_params.h"

namespace {

using test_support::recording_session;

// Drives the bridge in both directions through a real Lua state. Outgoing, a script calls tsend,
// which hands its Lua stack to send; the recording session keeps the package and sent_values
// decodes it. Incoming, receive packs plain values and passes them to process, the script function
// stores its arguments in globals, and global_text reads those back. The C callbacks find the
// running test through the static pointer current, so SetUp has to set it before a script runs.
const char description[] = R"(
struct item
    int id
    string name
    int[] slots
end
struct holder
    struct:item inner
    struct:holder next
end
module test 100 199
    function all 100
)" TEST_SUPPORT_SCALAR_PARAMS R"(        struct:item one
        int[] numbers
        struct:item[] items
    end
    function three 101
        int a
        string b
        int[] c
    end
    function nest 102
        struct:holder h
    end
    function flat 103
        int x
    end
end
module scene 200 299
    function get_scene_data_info 200
        int x
    end
end
module other 300 399
    function got 300
        int a
        int b
    end
end
)";

// The script engine belongs to a process-wide singleton, so each test opens it in SetUp and closes
// it in TearDown. The registries, the bridge and the session are members and start fresh for each
// test.
class netprocess_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The size is reduced by one to leave out the array's terminating zero, so the parser is
        // given the text alone.
        ASSERT_TRUE(
            clib::snet::parse_description_text(description, sizeof description - 1, structs, modules));
        bridge =
            clib::ref_ptr<clib::netprocess>::adopt(new clib::netprocess(&push_session, modules, structs));
        engine = clib::singleton<clib::script_engine_manager>::get_instance().get_engine(
            clib::app_script_engine_name);
        ASSERT_EQ(engine->init(), 1);
        L = engine->get_vm();
        current = this;
        lua_register(L, "tsend", &tsend);
        session = clib::ref_ptr<recording_session>::adopt(new recording_session);
    }
    void TearDown() override {
        engine->close();
        current = nullptr;
    }

    // Lua: tsend(id, args...) sends through the bridge with the arguments from stack index 3 on.
    static int tsend(lua_State* L) {
        // The nil moves the call's values up by one. For tsend(101, 5) the stack becomes nil, 101,
        // 5, which puts the id at index 2 and the first argument at index 3.
        lua_pushnil(L);
        lua_insert(L, 1);
        bool ok = current->bridge->send(current->session.get(), std::uint32_t(lua_tonumber(L, 2)), L);
        lua_pushboolean(L, ok);
        return 1;
    }
    // The reference count is the same before and after, so the light userdata the script receives
    // owns nothing and does not keep the session alive. The counter lets a test check how many
    // calls really pushed a session.
    static void push_session(lua_State* L, clib::session* s) {
        ++current->pushed;
        s->add_ref();
        lua_pushlightuserdata(L, s);
        s->del_ref();
    }

    // A failed ASSERT leaves this helper only, not the calling test, which goes on with the
    // failure recorded. The message is the Lua error left on top of the stack.
    void run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
    // Takes a whole Lua expression, not just a global's name. The tostring call turns nil and
    // booleans into text that can be compared, and the pop leaves the stack at its former height.
    std::string global_text(const char* expression) {
        std::string code = std::string("return tostring(") + expression + ")";
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        std::string out = lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }

    // The values of the last sent package's body, decoded as plain values.
    std::vector<clib::sio_data> sent_values() {
        // Decoding moves the package's read position, so a second call for the same package finds
        // nothing left. A value that cannot be decoded ends the loop, and the values before it are
        // still returned.
        std::vector<clib::sio_data> out;
        if (session->sent.empty()) return out;
        clib::npackage* p = session->sent.back().get();
        clib::sio_data v;
        while (p->avaible() > 0 && v.unserializ(p)) out.push_back(v);
        return out;
    }

    // A package for function f of module m with the given values; handed to the bridge.
    bool receive(const char* module, std::uint32_t id, const std::vector<clib::sio_data>& values) {
        // The values are written as given, without a look at the declaration, so a test can send
        // too few or of the wrong kind. The id alone selects module and function; the name is only
        // checked against what the id finds.
        auto p = clib::ref_ptr<clib::npackage>::adopt(new clib::npackage);
        for (const auto& v : values) v.serializ(p.get());
        clib::snet::nmodule* m = modules.find_module(id);
        EXPECT_NE(m, nullptr);
        EXPECT_EQ(m->get_name(), module);
        return bridge->process(session.get(), p.get(), id, m, m->get_function(id));
    }

public:
    // tsend and push_session are plain function pointers without an object, so this is their way
    // to the fixture's members.
    static netprocess_test* current;
    clib::snet::nstruct_manager structs;
    // Built from structs, which therefore has to be declared first: members are constructed in
    // declaration order.
    clib::snet::nmodule_manager modules{structs};
    clib::ref_ptr<clib::netprocess> bridge;
    clib::script_engine* engine = nullptr;
    lua_State* L = nullptr;
    clib::ref_ptr<recording_session> session;
    int pushed = 0;
};

netprocess_test* netprocess_test::current = nullptr;

TEST_F(netprocess_test, send_refuses_unknown_ids_and_null_sessions) {
    // Id 150 lies inside the range 100 to 199 of module test but has no function, and 999 lies in
    // no module. Id 100 is sent even without arguments.
    run("r1 = tsend(150) r2 = tsend(999) r3 = tsend(100)");
    EXPECT_EQ(global_text("r1"), "false");
    EXPECT_EQ(global_text("r2"), "false");
    EXPECT_EQ(global_text("r3"), "true");
    EXPECT_EQ(session->sent.size(), 1u);
    EXPECT_FALSE(bridge->send(nullptr, 100, L));
    // A session that turns the package down makes send return false, so the script learns of the
    // failure.
    session->refuse = true;
    run("r4 = tsend(100)");
    EXPECT_EQ(global_text("r4"), "false");
}

TEST_F(netprocess_test, sent_header_and_missing_arguments_as_empty_values) {
    // Function 101 declares int, string and int[]. The two arguments left out still go out with
    // their declared types, as an empty string and an empty list, so the body keeps three values.
    run("tsend(101, 5)");
    ASSERT_EQ(session->sent.size(), 1u);
    EXPECT_EQ(session->sent[0]->get_header()->message_id, 101u);
    auto v = sent_values();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], clib::sio_data(5));
    EXPECT_EQ(v[1].type, clib::SIO_STRING);
    EXPECT_STREQ(v[1].get_string(), "");
    ASSERT_EQ(v[2].type, clib::SIO_LIST);
    EXPECT_EQ(v[2].get_list()->get_size(), 0u);
}

TEST_F(netprocess_test, scalar_conversions_by_declared_type) {
    struct conversion {
        const char* arguments;  // the 11 scalar arguments of test.all
        std::vector<clib::sio_data> expected;
    };
    // The rows follow the parameter order bool, char, unsigned char, short, unsigned short, int,
    // unsigned, float, double, 64-bit integer, string. The narrow types drop the fraction and
    // wrap: 300 becomes 300 - 256 = 44, 70000.5 becomes 70000 - 65536 = 4464, and 40000 as a short
    // becomes -25536. int and unsigned stop at their limits, so 1e300 gives 2147483647 and
    // 4294967295. A negative number for an unsigned type gives 0, NaN gives 0 for the integers,
    // the number 1 is not taken as true, and a string ends at its first zero byte.
    const conversion cases[] = {
        {"1, '12', 300, -3.9, 70000.5, 3.9, -5, 1.5, 2.25, 2^40, 7",
         {false, char(12), (unsigned char)44, short(-3), (unsigned short)4464, 3, 0u, 1.5f, 2.25,
          (long long)(1ll << 40), "7"}},
        {"true, -1, -1, 40000, -1, 1e300, 1e300, 1e300, -0.5, -2^60, 'a\\0b'",
         {true, char(-1), (unsigned char)0, short(-25536), (unsigned short)0, 2147483647, 4294967295u,
          HUGE_VALF, -0.5, (long long)-(1ll << 60), "a"}},
        {"nil, 0/0, 'x', {}, nil, 0/0, 0/0, nil, 'z', 0/0, {}",
         {false, char(0), (unsigned char)0, short(0), (unsigned short)0, 0, 0u, 0.0f, 0.0, 0ll, ""}},
    };
    for (const auto& c : cases) {
        // Without this, a refused send would leave the previous case's package last in the list,
        // to be compared with the wrong expectations.
        session->sent.clear();
        run((std::string("tsend(100, ") + c.arguments + ")").c_str());
        auto v = sent_values();
        // The 11 scalars are followed by one, numbers and items, which are not passed here but are
        // still encoded.
        ASSERT_EQ(v.size(), 14u) << c.arguments;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(v[i], c.expected[i]) << c.arguments << " argument " << i + 1;
    }
}

TEST_F(netprocess_test, structs_and_lists) {
    // The nils fill the 11 scalar places. The keys extra and [1] are no declared fields of item,
    // so they must not show up in the encoded map.
    run("tsend(100, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil,"
        "  {id = 9, name = 'n', slots = {1, 2}, extra = 1, [1] = 5},"
        "  {4, 5, nil, 7},"
        "  {{id = 1}, 'not a table', {}})");
    auto v = sent_values();
    ASSERT_EQ(v.size(), 14u);
    ASSERT_EQ(v[11].type, clib::SIO_MAP);
    clib::sdata_map* one = v[11].get_map();
    // The map is keyed by field position counted from 1: id is 1, name is 2 and slots is 3.
    EXPECT_EQ(one->get_size(), 3u);
    clib::sio_data value;
    ASSERT_TRUE(one->read(clib::sio_data(1), value));
    EXPECT_EQ(value, clib::sio_data(9));
    ASSERT_TRUE(one->read(clib::sio_data(2), value));
    EXPECT_STREQ(value.get_string(), "n");
    ASSERT_TRUE(one->read(clib::sio_data(3), value));
    ASSERT_EQ(value.type, clib::SIO_LIST);
    EXPECT_EQ(value.get_list()->get_size(), 2u);

    // The Lua length of {4, 5, nil, 7} is 4 (or 2): the elements up to it, the hole as 0.
    ASSERT_EQ(v[12].type, clib::SIO_LIST);
    clib::sio_list* numbers = v[12].get_list();
    ASSERT_GE(numbers->get_size(), 2u);
    EXPECT_EQ(*numbers->begin(), clib::sio_data(4));

    ASSERT_EQ(v[13].type, clib::SIO_LIST);
    clib::sio_list* items = v[13].get_list();
    ASSERT_EQ(items->get_size(), 3u);
    // The string in second place also becomes a map, so the element after it keeps its position.
    for (const auto& item : *items) EXPECT_EQ(item.type, clib::SIO_MAP);
    // Only id was set in the first element. Fields absent from the table are left out of the map,
    // unlike missing arguments, which are sent as empty values.
    EXPECT_EQ(items->begin()->get_map()->get_size(), 1u);

    session->sent.clear();
    // A string given for an int[] parameter is sent as an empty list; the call is not refused.
    run("tsend(101, 1, 'b', 'not a table')");
    v = sent_values();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].get_list()->get_size(), 0u);
}

// The next field of a holder is itself a holder, so following h.next = h would never end. The send
// must fail without handing a package to the session.
TEST_F(netprocess_test, a_table_that_contains_itself_is_refused) {
    platform::scoped_log_capture log;
    run("local h = {} h.next = h r = tsend(102, h)"
        "local l = {} l[1] = {inner = {slots = l}} r2 = tsend(102, {next = {inner = {}}})");
    EXPECT_EQ(global_text("r"), "false");
    // The second call nests holders without a cycle, which shows that nesting alone is accepted.
    EXPECT_EQ(global_text("r2"), "true");
    EXPECT_EQ(session->sent.size(), 1u);
    EXPECT_TRUE(log.contains("a table contains itself"));
    // A chain deeper than the nesting bound is refused as well.
    run("local h = {} local top = h for i = 1, 100 do h.next = {} h = h.next end r3 = tsend(102, top)");
    EXPECT_EQ(global_text("r3"), "false");
    EXPECT_EQ(session->sent.size(), 1u);
}

// One item shared by a long list: the encoding stops at its budget instead of building every copy.
TEST_F(netprocess_test, shared_tables_past_the_encoding_budget_are_refused) {
    platform::scoped_log_capture log;
    // About 23000 table entries would expand to 3000 * 20000 = 60 million slot values. Sharing is
    // no cycle, so the check for a table containing itself does not stop this.
    run("local it = {id = 1, slots = {}} for i = 1, 20000 do it.slots[i] = i end"
        "  local items = {} for i = 1, 3000 do items[i] = it end"
        "  r = tsend(100, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, items)");
    EXPECT_EQ(global_text("r"), "false");
    EXPECT_TRUE(session->sent.empty());
    EXPECT_TRUE(log.contains("the encoding passes"));
}

TEST_F(netprocess_test, received_values_reach_the_script) {
    // select('#') counts trailing nils too, so n is the true number of arguments, which the length
    // of got need not be.
    run("test = {} function test.all(...) got = {...} n = select('#', ...) end");
    auto item = clib::ref_ptr<clib::sdata_map>::adopt(clib::sdata_map::create());
    item->write(clib::sio_data(1), clib::sio_data(9));
    item->write(clib::sio_data(2), clib::sio_data("nine"));
    // Key 77 matches no field position of item, so the script's table must not contain it.
    item->write(clib::sio_data(77), clib::sio_data(1));
    auto numbers = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
    numbers->push(clib::sio_data(3));
    numbers->push(clib::sio_data(4294967295u));
    const unsigned char bytes[] = {'a', 0, 'b'};
    // These are 13 values for 14 parameters. The ninth is a byte string although a double is
    // declared there, and it reaches the script as a string of 3 bytes with its inner zero kept.
    std::vector<clib::sio_data> values = {
        true,
        char(-2),
        (unsigned char)200,
        short(-300),
        (unsigned short)60000,
        -7,
        4294967295u,
        1.5f,
        clib::sio_data(bytes, 3),
        (unsigned long long)(1ull << 40),
        "text",
        clib::sio_data(item.get()),
        clib::sio_data(numbers.get()),
    };
    EXPECT_TRUE(receive("test", 100, values));
    EXPECT_EQ(global_text("n"), "14");
    EXPECT_EQ(global_text("got[1]"), "true");
    EXPECT_EQ(global_text("got[2]"), "-2");
    EXPECT_EQ(global_text("got[3]"), "200");
    EXPECT_EQ(global_text("got[4]"), "-300");
    EXPECT_EQ(global_text("got[5]"), "60000");
    EXPECT_EQ(global_text("got[6]"), "-7");
    EXPECT_EQ(global_text("got[7]"), "4294967295");
    EXPECT_EQ(global_text("got[8]"), "1.5");
    EXPECT_EQ(global_text("#got[9] .. got[9]:sub(3)"), "3b");
    EXPECT_EQ(global_text("got[10]"), "1099511627776");
    EXPECT_EQ(global_text("got[11]"), "text");
    EXPECT_EQ(global_text("got[12].id .. got[12].name .. tostring(got[12][77])"), "9ninenil");
    // The second number is above the int range but arrives unchanged, although the parameter is
    // declared int[].
    EXPECT_EQ(global_text("#got[13] .. ' ' .. got[13][2]"), "2 4294967295");
    // The items parameter received no value. It is passed as false and still counted in n.
    EXPECT_EQ(global_text("got[14]"), "false");
}

TEST_F(netprocess_test, received_shapes_follow_the_declaration_and_pointers_are_nil) {
    run("test = {} function test.three(...) got = {...} end");
    int marker = 0;
    auto list = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
    list->push(clib::sio_data(1));
    // The list stands where an int is declared and arrives as an empty table, without its element.
    // The pointer becomes nil so that no address reaches the script, and the missing third value
    // becomes false.
    EXPECT_TRUE(receive("test", 101, {clib::sio_data(list.get()), clib::sio_data(&marker)}));
    EXPECT_EQ(global_text("type(got[1]) .. #got[1]"), "table0");
    EXPECT_EQ(global_text("got[2]"), "nil");
    EXPECT_EQ(global_text("got[3]"), "false");
}

TEST_F(netprocess_test, deep_received_nesting_stays_bounded) {
    run("test = {} function test.three(a, b, c) depth = 0 local t = c while type(t) == 'table' do depth = "
        "depth + 1 t = t[1] end end");
    clib::sio_data value = clib::sio_data(1);
    for (int i = 0; i < 60; ++i) {
        // l gives up its reference at the end of each pass, so value has to hold one of its own by
        // then. After 60 passes the number 1 sits inside 60 lists, and the script counts them by
        // following t[1].
        auto l = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
        l->push(value);
        value = clib::sio_data(l.get());
    }
    EXPECT_TRUE(receive("test", 101, {1, "b", value}));
    EXPECT_EQ(global_text("depth"), "60");
}

TEST_F(netprocess_test, scene_data_missing_functions_and_script_errors) {
    platform::scoped_log_capture log;
    run("scene = {get_scene_data_info = function() called = true end}");
    // The bridge reports success for this call, yet the script function of the same name is not
    // run: called stays nil.
    EXPECT_TRUE(receive("scene", 200, {1}));
    EXPECT_EQ(global_text("called"), "nil");

    // Taken before the failing calls, to prove at the end that neither a failed lookup nor a
    // script error leaves values on the Lua stack.
    int height = lua_gettop(L);
    // The global table other does not exist yet, so the lookup itself fails. Once other.got is a
    // number, the lookup succeeds but finds nothing callable, which gives the second message.
    EXPECT_FALSE(receive("other", 300, {1, 2}));
    EXPECT_TRUE(log.contains("LUA FEILD, NOT FIND FUNCTION: other.got"));
    run("other = {got = 5}");
    EXPECT_FALSE(receive("other", 300, {1, 2}));
    EXPECT_TRUE(log.contains("[DAT ERROR]:other.got function is not exits"));
    run("function other.got(a, b) error('boom ' .. a + b) end");
    // A function that was found and then raised an error still counts as handled, so the result is
    // true and the error appears only in the log.
    EXPECT_TRUE(receive("other", 300, {1, 2}));
    EXPECT_TRUE(log.contains("[DAT ERROR]:CALL DAT M FUNCTION other.got error"));
    EXPECT_TRUE(log.contains("boom 3"));
    EXPECT_EQ(lua_gettop(L), height);
}

TEST_F(netprocess_test, session_events_call_the_named_functions) {
    // net.on returns a closure for each kind of event that appends the kind, the id, the type of
    // the session value and the bits to events, so one string shows both order and arguments.
    run("events = {} net = {} "
        "function net.on(kind) return function(id, s, bits) events[#events + 1] = kind .. ' ' .. "
        "  tostring(id) .. ' ' .. type(s) .. ' ' .. tostring(bits) end end "
        "net.c = net.on('c') net.x = net.on('x') net.e = net.on('e') net.t = net.on('t')");
    EXPECT_FALSE(bridge->connection(session.get()));
    bridge->set_event("net.c", "net.x", "net.e", "net.t");
    // A null name leaves the current one in place, while an empty name switches that event off.
    // That is why close returns false below.
    bridge->set_event(nullptr, "", nullptr, nullptr);
    EXPECT_EQ(bridge->connection_name(), "net.c");
    EXPECT_EQ(bridge->close_name(), "");
    EXPECT_EQ(bridge->time_out_name(), "net.t");
    EXPECT_TRUE(bridge->connection(session.get()));
    EXPECT_FALSE(bridge->close(session.get()));
    EXPECT_TRUE(bridge->error(session.get(), 4));
    EXPECT_TRUE(bridge->time_out(session.get()));
    EXPECT_FALSE(bridge->connection(nullptr));
    std::string id = std::to_string(session->get_key());
    // The id given to the script is the session's key. Only the error event carries bits, here the
    // 4 passed in; the others leave that argument nil.
    EXPECT_EQ(global_text("table.concat(events, ',')"),
              "c " + id + " userdata nil,e " + id + " userdata 4,t " + id + " userdata nil");
    // One push each for connection, error and time_out. The unnamed close event and the null
    // session must not reach the push callback.
    EXPECT_EQ(pushed, 3);
}

TEST_F(netprocess_test, an_event_function_may_rename_the_events_while_it_runs) {
    platform::scoped_log_capture log;
    lua_register(L, "trename", [](lua_State*) -> int {
        // The new 200-character name replaces the stored one while the function called by the old
        // name is still running. The bridge must not depend on the stored text after the call,
        // since the log has to show first_name.
        current->bridge->set_event(std::string(200, 'z').c_str(), nullptr, nullptr, nullptr);
        return 0;
    });
    run("function first_name() trename() error('after') end");
    bridge->set_event("first_name", nullptr, nullptr, nullptr);
    // For an event, a script error makes the result false, whereas process returns true after one.
    EXPECT_FALSE(bridge->connection(session.get()));
    EXPECT_TRUE(log.contains("[DAT ERROR]:CALL DAT M FUNCTION first_name error"));
    EXPECT_EQ(bridge->connection_name(), std::string(200, 'z'));
}

}  // namespace
