// test-labels: net gl
// The sample game's server list script (sample/logic/list.sdt) with its panel library built from
// sample/update/ui/servers.txt and served by the sample update server: the list is filled with one row
// per name whether the names or the panel arrive first, the rows keep the names' order and text, the
// login asks for the names only when it succeeds, and a library the server lacks leaves the list
// unfilled without a script error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bindings/guntil.h"
#include "bindings/gupdate.h"
#include "bindings/slist.h"
#include "bindings/sui.h"
#include "bindings/swrap.h"
#include "core/data.h"
#include "sui/sdown.h"
#include "sui/slabel.h"
#include "sui/slist.h"
#include "tests/sui/update_download_fixture.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string source_dir = CLIB_SOURCE_DIR;

// What the game has loaded before list.sdt: the login handler it wraps, and a stand-in for gnet that
// records what is sent.
const char game_side[] = R"(
    sent = {}
    gnet = { send = function(session, id) sent[#sent + 1] = id return true end }
    net = {}
    login = {}
    function login.login_result(ok, player, message) logged = tostring(ok) .. ' ' .. message end
)";

const char names[] =
    "names = { '\\233\\157\\146\\233\\190\\153\\230\\174\\191', 'Silver Coast', 'North Gate' }";

class server_list_test : public test_support::update_download_fixture {
protected:
    void SetUp() override {
        sui_fixture::SetUp();
        start({&swrap::luaopen_sui, &luaopen_gupdate, &luaopen_guntil});
        put_asset(
            "config/update.config",
            test_support::to_bytes("[update]\nhost=127.0.0.1\nport=" + std::to_string(server.port()) + "\n"));
        ASSERT_EQ(run(game_side), "");
        ASSERT_EQ(run(names), "");
    }
    void TearDown() override {
        run("server_list = nil servers = nil");
        update_download_fixture::TearDown();
    }

    // The panel library as demo.sh builds it, served under the name the script asks for.
    void serve_library() {
        const std::string out = temp_ + "servers.sui";
        const std::string command =
            std::string(SUI_TOOL) + " " + source_dir + "/sample/update/ui/servers.txt " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string bytes = read_text(out);
        ASSERT_FALSE(bytes.empty());
        server.add_file("ui/servers.sui", bytes, clib::scompress_type_zlib);
    }
    void start_script() {
        const std::string text = read_text(source_dir + "/sample/logic/list.sdt");
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(run(text), "");
    }
    // The panel's list: the row count, then each row's text and place after a layout, joined by "|";
    // "no list" when the panel has none.
    std::string rows() {
        lua_State* L = engine->get_vm();
        if (!run("list_seen = server_list.panel and sbase.find(server_list.panel, 'list')").empty())
            return "error";
        lua_getglobal(L, "list_seen");
        bool ok = true;
        auto* list = static_cast<sui::slist*>(swrap::to_object(L, -1, swrap::type_of<sui::slist>(), ok));
        lua_pop(L, 1);
        run("list_seen = nil");
        if (!ok || !list) return "no list";
        list->child_layout();
        std::string out = std::to_string(list->get_count());
        for (unsigned i = 0; i < list->get_count(); ++i) {
            sui::sbase* row = list->get_at(i);
            if (row->get_type() != sui::sui_type_label) return out + "|not a label";
            out += "|" + std::string(static_cast<sui::slabel*>(row)->get_text()) + "@" +
                   std::to_string(row->get_x()) + "," + std::to_string(row->get_y());
        }
        return out;
    }
};

const char filled[] = "3|\xe9\x9d\x92\xe9\xbe\x99\xe6\xae\xbf@0,0|Silver Coast@0,64|North Gate@0,128";

TEST_F(server_list_test, names_before_the_panel_fill_the_list_once_it_has_arrived) {
    serve_library();
    start_script();
    // The login handler of the game still runs; only a successful login asks for the list.
    ASSERT_EQ(run("net.session = {} login.login_result(false, 0, 'no') login.login_result(true, 7, 'hi')"),
              "");
    EXPECT_EQ(value("logged"), "true hi");
    EXPECT_EQ(value("table.concat(sent, ',')"), "1400");

    ASSERT_EQ(run("servers.names(names)"), "");
    EXPECT_EQ(value("server_list.filled"), "nil");
    ASSERT_TRUE(pump([this] { return value("server_list.filled") == "true"; }));
    EXPECT_EQ(rows(), filled);
    // The panel is placed on the right of the screen and shown by the UI manager.
    EXPECT_EQ(value("server_list.panel:get_x() .. ',' .. server_list.panel:get_y()"), "620,80");
    EXPECT_EQ(value("server_list.panel:is_show()"), "true");
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(server_list_test, a_panel_before_the_names_waits_for_them_and_fills_once) {
    serve_library();
    start_script();
    ASSERT_TRUE(pump([this] { return value("server_list.panel ~= nil") == "true"; }));
    EXPECT_EQ(rows(), "0");
    ASSERT_EQ(run("servers.names(names)"), "");
    EXPECT_EQ(rows(), filled);
    // A second answer (a second login) adds no rows.
    ASSERT_EQ(run("servers.names({ 'Other' })"), "");
    EXPECT_EQ(rows(), filled);
}

TEST_F(server_list_test, a_library_the_update_server_lacks_leaves_the_list_unfilled) {
    start_script();
    ASSERT_EQ(run("servers.names(names)"), "");
    ASSERT_TRUE(
        pump([this] { return !server.requests.empty() && !sui::sdown_manager::get_instance().size(); }));
    EXPECT_EQ(value("server_list.panel"), "nil");
    EXPECT_EQ(value("server_list.filled"), "nil");
    EXPECT_EQ(value("#server_list.names"), "3");
}

}  // namespace
