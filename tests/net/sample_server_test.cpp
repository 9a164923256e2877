// test-labels: net
// A Lua script talks through gnet to the sample server on loopback: login, an echo of every parameter
// type, a broadcast, the server's timed call, the server list, closing and a refused connect, each
// reaching its script function with the right arguments.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bindings/gnet.h"
#include "core/script_engine.h"
#include "core/singleton.h"
#include "net/snet/ndes_text.h"
#include "net/snet/nmodule_manager.h"
#include "tests/net/net_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs Lua scripts against the sample server, a child process reached over loopback. SetUp saves
// the parsed description to a file for the server, fills this process's own registries from the
// same text, starts the server and then opens the script engine with gnet. The scripts' handler
// functions store what they receive in the global table got. Replies arrive only while the manager
// is pumped, so a test sends, pumps until got holds the answer, and then checks it.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A loopback port where nothing listens: bound once, then closed.
unsigned closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the system choose a free one;
    // getsockname then tells which. A result of 0 means failure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

class sample_server_test : public nettest::manager_fixture {
protected:
    // The order matters: the description file must exist before the server starts, and the port
    // must be known before the script gets it.
    void SetUp() override {
        manager_fixture::SetUp();
        ASSERT_TRUE(temp.ok());
        folder = temp.path();
        std::string text = read_text(std::string(CLIB_SOURCE_DIR) + "/sample/net/netdes.txt");
        ASSERT_FALSE(text.empty());

        // The server reads the description file; this side fills the process-wide registry from the text.
        {
            clib::snet::nstruct_manager structs;
            clib::snet::nmodule_manager modules{structs};
            ASSERT_TRUE(clib::snet::parse_description_text(text.data(), text.size(), structs, modules));
            ASSERT_TRUE(modules.save((folder + "/netdes.snd").c_str(), false));
        }
        auto& registry = clib::snet::nmodule_manager::get_instance();
        // These registries are process-wide and outlive a test, so they are emptied before they
        // are filled again.
        registry.clear();
        clib::snet::nstruct_manager::get_instance().clear();
        ASSERT_TRUE(clib::snet::parse_description_text(
            text.data(), text.size(), clib::snet::nstruct_manager::get_instance(), registry));
        start_server();
        // A failed ASSERT inside start_server only leaves that function. The port is still 0 then,
        // and this line ends the setup.
        ASSERT_GT(port, 0u);

        gnet_install_net_process();
        gnet_set_net_manager(manager);
        engine = clib::singleton<clib::script_engine_manager>::get_instance().get_engine(
            clib::app_script_engine_name);
        // Registered before init, so that the gnet functions are there when the first script runs.
        engine->add_init(&luaopen_gnet);
        ASSERT_EQ(engine->init(), 1);
        L = engine->get_vm();
        run("PORT = '" + std::to_string(port) + "'");
    }

    // Also runs when SetUp stopped early, hence the checks on engine and server_pid. The script
    // side is closed and the global pointers are cleared before the base fixture is torn down.
    void TearDown() override {
        if (engine) engine->close();
        gnet_set_net_manager(nullptr);
        clib::snet::nmodule_manager::get_instance().set_process(nullptr);
        clib::snet::nmodule_manager::get_instance().clear();
        // The check is essential: kill with -1, the value for no child, would signal every process
        // this user may signal. waitpid then collects the child so that no zombie is left.
        if (server_pid > 0) {
            ::kill(server_pid, SIGTERM);
            int status = 0;
            ::waitpid(server_pid, &status, 0);
        }
        manager_fixture::TearDown();
    }

    // Starts the server on an ephemeral port and reads the port from its first line of output.
    void start_server() {
        // The child's standard output becomes the write end of this pipe, which is how the port
        // chosen by the server gets back here.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        std::string description = folder + "/netdes.snd";
        server_pid = ::fork();
        ASSERT_GE(server_pid, 0);
        // If execl fails, _exit ends the child at once, without running the exit handlers or
        // flushing the buffers copied from the test process.
        if (server_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(SAMPLE_SERVER, SAMPLE_SERVER, description.c_str(), "0", "20",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end by now. If the child ends without printing,
        // fgets therefore sees the end of the pipe instead of waiting forever, and port stays 0.
        std::FILE* from = ::fdopen(out[0], "r");
        ASSERT_NE(from, nullptr);
        char line[32] = {};
        if (std::fgets(line, sizeof line, from)) port = unsigned(std::strtoul(line, nullptr, 10));
        std::fclose(from);
    }

    void run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }

    // Like run, but returns the expression's value as text: nil gives "nil" and a boolean gives
    // "true" or "false".
    std::string eval(const std::string& expression) {
        std::string code = "return tostring(" + expression + ")";
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return out;
    }

    // The condition must evaluate to true itself, not just to something Lua treats as true. A
    // table would give other text, so conditions are written like got.login ~= nil.
    bool pump_script(const std::string& condition) {
        return pump_until([&] { return eval(condition) == "true"; });
    }

    test_support::temp_folder temp{"sample_server_test"};
    std::string folder;
    pid_t server_pid = -1;
    unsigned port = 0;
    clib::script_engine* engine = nullptr;
    lua_State* L = nullptr;
};

// The table and function names have to match the modules and functions of the description, as
// calls are delivered by name. net.closed stores both the id argument and the id read from the
// session object, which shows that the object can still be used during that event.
const char script[] = R"(
got = {}
net = {}
function net.connected(id, s) got.connected = id end
function net.failed(id, s, bits) got.failed = bits got.failed_id = id end
function net.closed(id, s) got.closed = id got.closed_object = s:get_id() end
login = {}
function login.login_result(ok, player, message) got.login = {ok, player, message} end
echo = {}
function echo.echo_back(...) got.echo = {...} got.echo_count = select('#', ...) end
chat = {}
function chat.said(from, text) got.said = {from, text} end
world = {}
function world.tick(count, note) got.tick = count got.note = note end
servers = {}
function servers.names(names, ...) got.names = names got.names_extra = select('#', ...) end
)";

TEST_F(sample_server_test, a_script_calls_the_server_and_hears_its_calls) {
    run(script);
    run("assert(gnet.set_net_event('net.connected', 'net.failed', 'net.closed'))"
        "s = gnet.connect('127.0.0.1', PORT) assert(s)"
        "sent_login = gnet.send(s, 1000, 'hero', 'secret')"
        "sent_echo = gnet.send(s, 1100, true, -5, 200, -300, 60000, -7, 4000000000, 1.5, 2.25, -2^40,"
        "  'text', {id = 9, name = 'nine', count = 3}, {1, 2, 3},"
        "  {owner = 'me', items = {{id = 1, name = 'a', count = 1}, {id = 2}}, slots = {4, 5}})"
        "sent_say = gnet.send(s, 1200, 'hello all')");
    EXPECT_EQ(eval("sent_login and sent_echo and sent_say"), "true");
    // Waits for all four results together, because their order of arrival is not fixed.
    ASSERT_TRUE(pump_script("got.login ~= nil and got.echo ~= nil and got.said ~= nil and got.tick ~= nil"));

    EXPECT_EQ(eval("got.login[1]"), "true");
    EXPECT_EQ(eval("got.login[3]"), "welcome hero");
    EXPECT_EQ(eval("got.echo_count"), "14");
    // In Lua the power binds tighter than the minus sign, so -2^40 is -(2^40) = -1099511627776.
    const char* expected[] = {"true",       "-5",  "200",  "-300",           "60000", "-7",
                              "4000000000", "1.5", "2.25", "-1099511627776", "text"};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(eval("got.echo[" + std::to_string(i + 1) + "]"), expected[i]) << i;
    EXPECT_EQ(eval("got.echo[12].id .. got.echo[12].name .. got.echo[12].count"), "9nine3");
    EXPECT_EQ(eval("table.concat(got.echo[13], ',')"), "1,2,3");
    // The pieces are the owner me, 2 items, the first item's name a, the second item's id 2 and
    // the slots 4,5, which join to me2a24,5.
    EXPECT_EQ(eval("got.echo[14].owner .. #got.echo[14].items .. got.echo[14].items[1].name .. "
                   "got.echo[14].items[2].id .. table.concat(got.echo[14].slots, ',')"),
              "me2a24,5");
    EXPECT_EQ(eval("got.said[2]"), "hello all");
    EXPECT_EQ(eval("got.note"), "tick");
    // The timed call may have come more than once before this check, so only a lower bound is
    // certain.
    EXPECT_EQ(eval("got.tick >= 1"), "true");
    // A blocking connect reports no connection event.
    EXPECT_EQ(eval("got.connected"), "nil");

    // The id is saved before closing, to be compared with what the event reports.
    run("closed_id = s:get_id() assert(gnet.close(s))");
    ASSERT_TRUE(pump_script("got.closed ~= nil"));
    EXPECT_EQ(eval("got.closed == closed_id and got.closed_object == closed_id"), "true");
}

TEST_F(sample_server_test, the_server_list_arrives_as_one_table_of_names_in_order) {
    run(script);
    run("s = gnet.connect('127.0.0.1', PORT) assert(s)"
        "assert(gnet.send(s, 1400))");
    ASSERT_TRUE(pump_script("got.names ~= nil"));
    EXPECT_EQ(eval("type(got.names)"), "table");
    // Zero extra arguments shows that the names came as one table and not as separate arguments.
    EXPECT_EQ(eval("got.names_extra"), "0");
    // The Chinese names keep their UTF-8 bytes; the table is a plain array of five.
    EXPECT_EQ(eval("table.concat(got.names, '|')"),
              "\xe9\x9d\x92\xe9\xbe\x99\xe6\xae\xbf|\xe7\x99\xbd\xe8\x99\x8e\xe5\xb2\xad|Silver Coast|"
              "\xe6\x9c\xb1\xe9\x9b\x80\xe5\x8f\xb0|North Gate");
    EXPECT_EQ(eval("#got.names"), "5");
    EXPECT_EQ(eval("got.names[6]"), "nil");

    // Asked again, the server answers again with the same list (nothing is consumed).
    run("got.names = nil assert(gnet.send(s, 1400))");
    // got.names was set to nil before the second request; otherwise this wait would end at once on
    // the first answer.
    ASSERT_TRUE(pump_script("got.names ~= nil"));
    EXPECT_EQ(eval("#got.names .. got.names[3]"), "5Silver Coast");
}

TEST_F(sample_server_test, asynchronous_connects_report_their_outcome) {
    run(script);
    run("gnet.set_net_event('net.connected', 'net.failed', 'net.closed')"
        "a = gnet.async_connect('127.0.0.1', PORT) assert(a)");
    ASSERT_TRUE(pump_script("got.connected ~= nil"));
    // Unlike the blocking connect, this one reports success through an event, which carries the id
    // of the session that async_connect returned.
    EXPECT_EQ(eval("got.connected == a:get_id()"), "true");

    unsigned refused = closed_port();
    ASSERT_GT(refused, 0u);
    run("b = gnet.async_connect('127.0.0.1', '" + std::to_string(refused) + "') assert(b)");
    ASSERT_TRUE(pump_script("got.failed ~= nil"));
    EXPECT_EQ(eval("got.failed"), "4");
    // Comparing with both sessions makes sure that the failure is reported for b and not for a,
    // which connected earlier.
    EXPECT_EQ(eval("got.failed_id == b:get_id() and b:get_id() ~= a:get_id()"), "true");
    // The blocking form reports the refusal directly, by returning nil.
    EXPECT_EQ(eval("gnet.connect('127.0.0.1', '" + std::to_string(refused) + "')"), "nil");
}

}  // namespace
