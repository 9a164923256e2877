// test-labels: unit threads
// The gnet module without a network: argument checks and messages, the event-name variants, send
// through the bridge to a recording session, session objects and their references.
#include "bindings/gnet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/script_engine.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/netprocess.h"
#include "net/npackage.h"
#include "net/snet/ndes_text.h"
#include "net/snet/nmodule_manager.h"
#include "tests/support/recording_session.h"

namespace {

using test_support::recording_session;

// The ids give the tests three cases: 500 is a described call, 501 lies in the module's range but
// has no function, and 700 is outside the range. The types of a and b decide how send converts its
// Lua arguments.
const char description[] = R"(
module gtest 500 599
    function call 500
        int a
        string b
    end
end
)";

// A call starts as a Lua chunk, passes the gnet binding and, for send, the installed bridge and
// the description above, and ends in a recording session that keeps the packages. The registries,
// the bridge and the engine belong to process-wide singletons, so SetUp and TearDown have to bring
// them back to a known state around each test.
class gnet_test : public ::testing::Test {
protected:
    void SetUp() override {
        auto& modules = clib::snet::nmodule_manager::get_instance();
        // The registries are singletons and may still hold what an earlier test loaded, so both
        // are emptied before parsing.
        modules.clear();
        clib::snet::nstruct_manager::get_instance().clear();
        // sizeof counts the literal's closing zero, which is not part of the text, hence the - 1.
        ASSERT_TRUE(clib::snet::parse_description_text(description, sizeof description - 1,
                                                       clib::snet::nstruct_manager::get_instance(), modules));
        // Event names and sent calls go through this object; without it set_net_event and send
        // answer false.
        gnet_install_net_process();
        engine = clib::singleton<clib::script_engine_manager>::get_instance().get_engine(
            clib::app_script_engine_name);
        // The opener has to be added before init, which prepares the state that get_vm returns
        // below.
        engine->add_init(&luaopen_gnet);
        ASSERT_EQ(engine->init(), 1);
        L = engine->get_vm();
        // adopt takes over the reference a new session starts with. One reference too many would
        // keep the session alive after its last holder is gone, and the destroyed count would stay
        // at 0.
        session = clib::ref_ptr<recording_session>::adopt(new recording_session);
        // The script object gets a reference of its own, apart from the one held by the fixture.
        gnet_push_session(L, session.get());
        lua_setglobal(L, "s");
    }
    // The engine closes first, so the script objects give up their references while the fixture
    // still holds the session. The bridge is taken out of the registry before the modules are
    // cleared.
    void TearDown() override {
        engine->close();
        session.reset();
        clib::snet::nmodule_manager::get_instance().set_process(nullptr);
        clib::snet::nmodule_manager::get_instance().clear();
    }

    // The text of the chunk's first result, or "ERR:" and the error message.
    std::string run(const std::string& code) {
        std::string out;
        // If loading fails, || skips the call, so in both failing cases the message is on top of
        // the stack. Asking for one result makes a chunk that returns nothing yield nil.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            out = std::string("ERR:") + lua_tostring(L, -1);
        } else {
            // tostring is pushed above the result, then lua_insert moves it below, since lua_call
            // expects the function under its argument. Numbers, booleans and nil can then be
            // compared as text.
            lua_getglobal(L, "tostring");
            lua_insert(L, -2);
            lua_call(L, 1, 1);
            out = lua_tostring(L, -1);
        }
        // Either branch leaves exactly one value, the message or the converted text, so a single
        // pop restores the stack.
        lua_pop(L, 1);
        return out;
    }

    // Null when no process is installed or when it is of another type, so callers check the result
    // before using it.
    clib::netprocess* bridge() {
        return dynamic_cast<clib::netprocess*>(clib::snet::nmodule_manager::get_instance().get_process());
    }

    clib::script_engine* engine = nullptr;
    lua_State* L = nullptr;
    clib::ref_ptr<recording_session> session;
};

// Three outcomes are kept apart: wrong types or counts raise an error with an exact text, nil or
// empty values of an accepted type give nil or false, and well-formed calls that cannot be carried
// out give false.
TEST_F(gnet_test, calls_and_their_messages) {
    const char* overload_message =
        "ERR:Wrong arguments for overloaded function 'set_net_event'\n  Possible C/C++ prototypes are:\n"
        "    set_net_event(char const *,char const *,char const *,char const *)\n"
        "    set_net_event(char const *,char const *,char const *)\n";
    struct call {
        const char* code;
        std::string result;
    };
    const call calls[] = {
        {"return gnet.connect('', '80')", "nil"},
        {"return gnet.connect('127.0.0.1', nil)", "nil"},
        {"return gnet.async_connect(nil, '80')", "nil"},
        {"return gnet.connect('127.0.0.1')", "ERR:Error in connect expected 2..2 args, got 1"},
        {"return gnet.close(nil)", "false"},
        {"return gnet.close(s)", "true"},
        {"return gnet.close(5)", "ERR:Error in close (arg 1), expected 'clib::session *' got 'number'"},
        {"return gnet.set_net_event('a', 'b')", overload_message},
        {"return gnet.set_net_event('a', 'b', {}, 'd')", overload_message},
        {"return gnet.send(nil, 500, 1, 'x')", "false"},
        {"return gnet.send(s, -1)", "ERR:number must not be negative"},
        {"return gnet.send(s, 'x')", "ERR:Error in send (arg 2), expected 'unsigned int' got 'string'"},
        {"return gnet.send(5, 500)", "ERR:Error in send (arg 1), expected 'clib::session *' got 'number'"},
        {"return gnet.send(newproxy(), 500)",
         "ERR:Error in send (arg 1), expected 'clib::session *' got 'userdata (unknown type)'"},
        {"return gnet.send(s, 501, 1)", "false"},
        {"return gnet.send(s, 700)", "false"},
        {"return gnet.url_to_ip('localhost')", ""},
        {"return gnet.url_to_ip()", "ERR:Error in url_to_ip expected 1..1 args, got 0"},
        {"return gnet.load_des(nil, true)", "false"},
        {"return gnet.load_des('net/no_such.snd', true)", "false"},
        {"return gnet.asyc_load_des(nil, true)", "false"},
        {"return gnet.get_mac()", ""},
        {"return s:set_time_out(-5)", "ERR:number must not be negative"},
        {"return s.get_id(nil)",
         "ERR:Error in clib::session::get_id (arg 1), expected 'clib::session *' got 'nil'"},
        {"return s.__gc", "nil"},
    };
    // The entries share one session and run in order. The code is printed on failure because the
    // loop would otherwise not tell which entry went wrong.
    for (const auto& c : calls) EXPECT_EQ(run(c.code), c.result) << c.code;
    // close(s) is the single entry that reaches the session; close(nil) and close(5) are answered
    // before that.
    EXPECT_EQ(session->closes, 1);
}

// The description drives the conversion: the id 500.7 becomes 500, 3.9 becomes the int 3, and the
// number 7 becomes the text "7" because b is a string. The fourth value has no parameter to go to
// and is dropped.
TEST_F(gnet_test, send_hands_the_call_to_the_session) {
    EXPECT_EQ(run("return gnet.send(s, 500.7, 3.9, 7, 'ignored')"), "true");
    ASSERT_EQ(session->sent.size(), 1u);
    clib::npackage* p = session->sent[0].get();
    EXPECT_EQ(p->get_header()->message_id, 500u);
    clib::sio_data a, b;
    // The package is read in the order of the declaration, a before b; each read moves the
    // position on to the next value.
    ASSERT_TRUE(a.unserializ(p));
    ASSERT_TRUE(b.unserializ(p));
    EXPECT_EQ(a, clib::sio_data(3));
    EXPECT_STREQ(b.get_string(), "7");
    // Nothing is left to read, so 'ignored' was not sent along after the two declared values.
    EXPECT_EQ(p->avaible(), 0u);
}

TEST_F(gnet_test, event_names_in_the_script_order) {
    EXPECT_EQ(run("return gnet.set_net_event('A', 'B', 'C')"), "true");
    clib::netprocess* p = bridge();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->connection_name(), "A");
    EXPECT_EQ(p->error_name(), "B");
    EXPECT_EQ(p->close_name(), "C");
    EXPECT_EQ(p->time_out_name(), "");
    // nil leaves a name as it was, so the time-out name can be set alone and A and C survive.
    EXPECT_EQ(run("return gnet.set_net_event(nil, nil, nil, 'D')"), "true");
    EXPECT_EQ(p->connection_name(), "A");
    EXPECT_EQ(p->close_name(), "C");
    EXPECT_EQ(p->time_out_name(), "D");
    // An empty string, unlike nil, does replace the old name, and a number is taken as its text,
    // so 1 becomes "1".
    EXPECT_EQ(run("return gnet.set_net_event('', 1, nil, nil)"), "true");
    EXPECT_EQ(p->connection_name(), "");
    EXPECT_EQ(p->error_name(), "1");

    // With the bridge gone the same calls that worked before must answer false and not raise an
    // error.
    clib::snet::nmodule_manager::get_instance().set_process(nullptr);
    EXPECT_EQ(run("return gnet.set_net_event('A', 'B', 'C')"), "false");
    EXPECT_EQ(run("return gnet.send(s, 500)"), "false");
}

TEST_F(gnet_test, session_objects_hold_one_reference_each) {
    EXPECT_EQ(run("return s:get_id() == s:get_id() and s:get_id() == " + std::to_string(session->get_key())),
              "true");
    // The fraction is cut off, not rounded: 2500.9 would round to 2501.
    EXPECT_EQ(run("s:set_time_out(2500.9) return s:get_time_out()"), "2500");
    EXPECT_EQ(session->time_out, 2500u);

    // Each script object holds a reference of its own: with ours dropped the session lives on until the
    // last of them is collected, and __gc is no ordinary method.
    gnet_push_session(L, session.get());
    lua_setglobal(L, "s2");
    EXPECT_EQ(run("return rawequal(s, s2)"), "false");
    EXPECT_EQ(run("s:__gc()"), "ERR:[string \"s:__gc()\"]:1: attempt to call method '__gc' (a nil value)");
    // The counter is static and shared by the sessions of other tests, so it starts from 0 here.
    recording_session::destroyed = 0;
    // Read now, because the fixture's pointer is empty after the reset and the key is still needed
    // for the comparison.
    unsigned key = session->get_key();
    session.reset();
    // Two references are gone by now, the fixture's and that of s, and s2 alone must keep the
    // session usable.
    EXPECT_EQ(run("s = nil collectgarbage('collect') return s2:get_id()"), std::to_string(key));
    EXPECT_EQ(recording_session::destroyed, 0);
    run("s2 = nil collectgarbage('collect')");
    EXPECT_EQ(recording_session::destroyed, 1);
}

// The second request is refused because the first still counts as running. It stays so until
// onupdate is called from this thread, which makes the false answer independent of how fast the
// worker is.
TEST_F(gnet_test, an_asynchronous_load_answers_whether_it_started) {
    auto& registry = clib::snet::nmodule_manager::get_instance();
    EXPECT_EQ(run("return gnet.asyc_load_des('net/no_such_description.snd', true)"), "true");
    EXPECT_EQ(run("return gnet.asyc_load_des('net/no_such_description.snd', true)"), "false");
    // The failed load ends on the main thread and leaves the registry as it was.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The end of the load is delivered by onupdate, so waiting without pumping it would never
    // finish. The deadline of 10 seconds turns a load that hangs into a failed check.
    while (registry.is_loading() && std::chrono::steady_clock::now() < deadline) {
        clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
        std::this_thread::yield();
    }
    EXPECT_FALSE(registry.is_loading());
    // Module 500 comes from the description parsed in SetUp, so finding it shows that the failed
    // load did not clear what was there.
    EXPECT_NE(registry.find_module(500), nullptr);
}

}  // namespace
