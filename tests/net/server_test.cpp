// test-labels: net threads
// Our server accepting raw loopback clients: filing, connection events before packages, the heartbeat,
// disconnects, failed accepts and their back-off, and the dispatching handler's time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>

#include "core/memory_manager.h"
#include "net/client.h"
#include "net/sample_handle.h"
#include "tests/net/net_fixture.h"

namespace {

using clib::ref_ptr;
using clib::server;
using clib::session;
using peer::bytes;

// Records events per session key.
class per_session : public clib::ihandle {
public:
    void connection(session* s) override { log[s->get_key()].push_back("connection"); }
    void close(session* s) override { log[s->get_key()].push_back("close"); }
    void receive(session* s, clib::npackage* p) override {
        log[s->get_key()].push_back("receive " + std::to_string(p->get_header()->message_id));
        if (reply) nettest::send(s, p->get_header()->message_id + 1000, {9});
    }
    void error(session* s, int bits) override {
        log[s->get_key()].push_back("error " + std::to_string(bits));
    }
    void time_out(session* s) override { log[s->get_key()].push_back("time_out"); }

    std::size_t count(const std::string& e) const {
        std::size_t n = 0;
        for (const auto& [key, events] : log)
            for (const auto& x : events) n += x == e;
        return n;
    }
    std::map<unsigned, std::vector<std::string>> log;
    bool reply = false;
};

class server_test : public nettest::manager_fixture {
protected:
    ref_ptr<server> listen(clib::ihandle* h) {
        auto s = ref_ptr<server>::adopt(manager->create_server("127.0.0.1", "0", h));
        EXPECT_TRUE(s);
        port = s->local_endpoint().port();
        return s;
    }
    unsigned short port = 0;
};

TEST_F(server_test, several_clients_are_filed_and_announced_before_their_packages) {
    per_session h;
    h.reply = true;
    auto s = listen(&h);
    std::vector<peer::connection> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(peer::connection::dial(port));
        ASSERT_TRUE(clients.back().valid());
        ASSERT_TRUE(clients.back().write_package(50 + std::uint32_t(i), {1, 2}));
    }
    ASSERT_TRUE(pump_until(
        [&] { return h.count("receive 50") + h.count("receive 51") + h.count("receive 52") == 3; }));
    EXPECT_EQ(s->client_count(), 3u);
    EXPECT_EQ(manager->server_count(), 1u);
    for (const auto& [key, events] : h.log) {
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0], "connection");
    }
    for (int i = 0; i < 3; ++i) {
        auto answer = clients[std::size_t(i)].read_package();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, 1050u + std::uint32_t(i));
    }
}

// Packages go out at once: Nagle's delay is off on both ends of our own connections.
TEST_F(server_test, connected_and_accepted_sockets_send_without_delay) {
    struct accepted : clib::ihandle {
        void connection(session* s) override {
            auto* c = dynamic_cast<clib::client*>(s);
            boost::asio::ip::tcp::no_delay option;
            boost::system::error_code ec;
            if (c) c->socket().get_option(option, ec);
            seen = c && !ec ? (option.value() ? 1 : 0) : -1;
        }
        void close(session*) override {}
        void receive(session*, clib::npackage*) override {}
        void error(session*, int) override {}
        void time_out(session*) override {}
        int seen = -2;
    } h;
    auto s = listen(&h);
    nettest::recorder r;
    auto c = ref_ptr<clib::client>::adopt(manager->create_client(&r));
    ASSERT_TRUE(c);
    c->asyc_connect("127.0.0.1", std::to_string(port).c_str());
    ASSERT_TRUE(pump_until([&] { return r.saw("connection") && h.seen != -2; }));
    boost::asio::ip::tcp::no_delay option;
    boost::system::error_code ec;
    c->socket().get_option(option, ec);
    EXPECT_FALSE(ec);
    EXPECT_TRUE(option.value()) << "the connected side";
    EXPECT_EQ(h.seen, 1) << "the accepted side";
    c->close();
}

TEST_F(server_test, pings_are_answered_and_disconnects_leave_the_table) {
    per_session h;
    auto s = listen(&h);
    peer::connection c = peer::connection::dial(port);
    ASSERT_TRUE(c.write_package(0, {}));
    auto pong = c.read_package();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->id, 1u);
    ASSERT_TRUE(pump_until([&] { return s->client_count() == 1; }));
    c.close();
    ASSERT_TRUE(pump_until([&] { return h.count("close") == 1; }));
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log.begin()->second, (std::vector<std::string>{"connection", "error 2", "close"}));
    ASSERT_TRUE(pump_until([&] { return s->client_count() == 0; }));
}

// A client that sends large packages to an echoing server and never reads: the server's queue for it
// stays bounded, and the session closes with error bit 1 once the bound is reached.
TEST_F(server_test, a_client_that_never_reads_is_closed_at_the_send_bound) {
    struct echoing : per_session {
        void receive(session* s, clib::npackage* p) override {
            per_session::receive(s, p);
            const unsigned char* d = p->get_data();
            nettest::send(s, p->get_header()->message_id, bytes(d, d + p->get_data_size()));
        }
    } h;
    auto s = listen(&h);
    peer::connection c = peer::connection::dial(port);
    const bytes big = peer::pattern(800000, 1);
    std::size_t sent = 0;
    while (sent < 100 && h.count("close") == 0 && c.write_package(150, big)) {
        ++sent;
        ASSERT_TRUE(pump_until([&] { return h.count("receive 150") == sent || h.count("close") == 1; }));
    }
    ASSERT_TRUE(pump_until([&] { return h.count("close") == 1; }));
    EXPECT_LT(sent, 100u);
    ASSERT_EQ(h.log.size(), 1u);
    const std::vector<std::string>& events = h.log.begin()->second;
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "connection");
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"error 1", "close"}));
    EXPECT_TRUE(c.wait_closed());
    ASSERT_TRUE(pump_until([&] { return s->client_count() == 0; }));
}

// Connections that send a header announcing the largest body and then nothing: the server holds room
// only for what arrived, and closes each session once its package deadline passes.
TEST_F(server_test, headers_without_their_bodies_hold_little_and_time_out) {
    struct deadline_handle : per_session {
        void connection(session* s) override {
            per_session::connection(s);
            static_cast<clib::client*>(s)->set_package_deadline(100);
        }
    } h;
    auto s = listen(&h);
    const int n = 20;
    std::vector<peer::connection> peers;
    for (int i = 0; i < n; ++i) peers.push_back(peer::connection::dial(port));
    ASSERT_TRUE(pump_until([&] { return h.count("connection") == std::size_t(n); }));
    const std::uint64_t before = clib::memory_manager::shared().get_all_malloc_memory();
    for (auto& c : peers) ASSERT_TRUE(c.write_all(peer::frame(150, {1, 2, 3}, clib::max_package_size)));
    ASSERT_TRUE(pump_until([&] { return h.count("close") == std::size_t(n); }));
    const std::uint64_t taken = clib::memory_manager::shared().get_all_malloc_memory() - before;
    // Far below one announced body per connection (819,192 bytes each): the room follows the 3 bytes sent.
    EXPECT_LT(taken, std::uint64_t(n) * 200000) << "bytes taken for " << n << " announced bodies";
    for (const auto& [key, events] : h.log)
        EXPECT_EQ(events, (std::vector<std::string>{"connection", "error 2", "close"}));
    for (auto& c : peers) EXPECT_TRUE(c.wait_closed());
    ASSERT_TRUE(pump_until([&] { return s->client_count() == 0; }));
}

// A body that arrives in small parts within its deadline is read whole.
TEST_F(server_test, a_body_in_many_small_parts_is_read_whole) {
    per_session h;
    auto s = listen(&h);
    peer::connection c = peer::connection::dial(port);
    const bytes body = peer::pattern(100000, 3);
    const bytes wire = peer::frame(150, body);
    for (std::size_t at = 0; at < wire.size(); at += 7000)
        ASSERT_TRUE(c.write_all(bytes(wire.begin() + at, wire.begin() + std::min(wire.size(), at + 7000))));
    ASSERT_TRUE(pump_until([&] { return h.count("receive 150") == 1; }));
    EXPECT_EQ(h.log.begin()->second, (std::vector<std::string>{"connection", "receive 150"}));
}

// Every accept fails: the first failure in a row accepts again at once, later ones wait 10 ms, doubling;
// once sessions can be made again the next accept takes the waiting client, and a failure after it
// starts the back-off anew.
TEST_F(server_test, failed_accepts_back_off_and_accepting_goes_on) {
    using clock = std::chrono::steady_clock;
    struct failing_accepts : clib::sample_factory {
        clib::client* create_client(clib::service_wrap* io, clib::iclient_manager* m, clib::ihandle* h,
                                    clib::ifactory* f) override {
            clib::client* c = sample_factory::create_client(io, m, h, f);
            std::lock_guard<std::mutex> lock(guard);
            asked.push_back(clock::now());
            if (failing && c) {
                boost::system::error_code ec;
                c->socket().open(boost::asio::ip::tcp::v4(), ec);
            }
            return c;
        }
        std::size_t count() {
            std::lock_guard<std::mutex> lock(guard);
            return asked.size();
        }
        std::vector<clock::time_point> times() {
            std::lock_guard<std::mutex> lock(guard);
            return asked;
        }
        void fail(bool on) {
            std::lock_guard<std::mutex> lock(guard);
            failing = on;
        }
        std::mutex guard;
        std::vector<clock::time_point> asked;
        bool failing = true;
    };
    auto f = ref_ptr<failing_accepts>::adopt(new failing_accepts);
    per_session h;
    auto s = ref_ptr<server>::adopt(manager->create_server("127.0.0.1", "0", &h, f.get()));
    ASSERT_TRUE(s);
    auto gap_ms = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
    };
    // Attempts 0 and 1 fail back to back; then waits of 10, 20, 40 and 80 ms at least.
    ASSERT_TRUE(pump_until([&] { return f->count() >= 6; }));
    std::vector<clock::time_point> t = f->times();
    const long waits[] = {10, 20, 40, 80};
    for (std::size_t i = 0; i < std::size(waits); ++i)
        EXPECT_GE(gap_ms(t[i + 1], t[i + 2]), waits[i]) << "before attempt " << i + 2;

    f->fail(false);
    peer::connection c = peer::connection::dial(s->local_endpoint().port());
    ASSERT_TRUE(c.valid());
    ASSERT_TRUE(c.write_package(150, {1}));
    ASSERT_TRUE(pump_until([&] { return h.count("receive 150") == 1; }));
    EXPECT_EQ(h.log.begin()->second, (std::vector<std::string>{"connection", "receive 150"}));

    // The success cleared the count: after the next accepted client, three failures take about 10 ms,
    // where the count kept from before would wait 640 ms and then 1 s.
    f->fail(true);
    const std::size_t before = f->count();
    const clock::time_point start = clock::now();
    peer::connection second = peer::connection::dial(s->local_endpoint().port());
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(pump_until([&] { return f->count() >= before + 3; }));
    EXPECT_LT(gap_ms(start, f->times()[before + 2]), 1200);
}

class echo_module : public clib::nmodule {
public:
    echo_module() : nmodule(100, 199) {}
    bool dispatch(session* s, clib::npackage* p) override {
        const unsigned char* d = p->get_data();
        return nettest::send(s, p->get_header()->message_id, bytes(d, d + p->get_data_size()));
    }
};

class timed_handle : public clib::sample_handle {
public:
    void connection(session* s) override { s->set_time_out(25); }
};

TEST_F(server_test, dispatching_handler_echoes_its_range_and_closes_a_silent_line) {
    timed_handle h;
    ASSERT_TRUE(h._add(new echo_module()));
    auto s = listen(&h);
    peer::connection c = peer::connection::dial(port);
    ASSERT_TRUE(c.write_package(150, {5, 6, 7}));
    ASSERT_TRUE(c.write_package(250, {8}));  // no module: dropped
    std::vector<peer::package> got;
    int pings = 0;
    auto echoed = [&](std::size_t n) {
        return nettest::pump(*manager, [&] {
            // Reads what has come so far without blocking the frame pump for long.
            if (auto p = c.read_package(std::chrono::milliseconds(1))) {
                if (p->id == 0) {
                    ++pings;
                } else {
                    got.push_back(*p);
                }
            }
            return got.size() == n;
        });
    };
    ASSERT_TRUE(echoed(1));
    // The time-out set at the connection event runs from the next completed read.
    ASSERT_TRUE(c.write_package(100, {}));
    ASSERT_TRUE(echoed(2));
    EXPECT_EQ(got[0].id, 150u);
    EXPECT_EQ(got[0].body, (bytes{5, 6, 7}));
    EXPECT_EQ(got[1].id, 100u);
    EXPECT_TRUE(got[1].body.empty());
    // Silent from now on: pings, then the handler closes the session on its time-out.
    ASSERT_TRUE(nettest::pump(*manager, [&] {
        auto p = c.read_package(std::chrono::milliseconds(1));
        if (p && p->id == 0) ++pings;
        return s->client_count() == 0;
    }));
    while (auto p = c.read_package(std::chrono::milliseconds(100))) pings += p->id == 0;
    // Three pings follow the last read (a slow frame between the echoes may have let one more go out
    // before it); the exact count of a silent line is the client test's.
    EXPECT_GE(pings, 3);
    EXPECT_TRUE(c.wait_closed());
}

}  // namespace
