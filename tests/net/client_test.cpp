// test-labels: net threads
// Our client session against the raw loopback peer: connecting, framing in both directions, the
// heartbeat, time-outs, the package deadline, failures and reconnecting.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/android/android_log.h"
#include "tests/net/net_fixture.h"

namespace {

using clib::client;
using clib::ref_ptr;
using nettest::recorder;
using peer::bytes;

class client_test : public nettest::manager_fixture {
protected:
    ref_ptr<client> make(recorder& r) { return ref_ptr<client>::adopt(manager->create_client(&r)); }

    // An asynchronous connect to the listener, accepted by the peer, with the connection event seen.
    peer::connection open(client* c, recorder& r, peer::listener& l) {
        EXPECT_TRUE(c->asyc_connect("127.0.0.1", l.port_text().c_str()));
        peer::connection conn = l.accept();
        EXPECT_TRUE(conn.valid());
        EXPECT_TRUE(pump_until([&] { return r.saw("connection"); }));
        return conn;
    }

    // The start of most tests: a listener, a recorder, a client of this manager connected to the
    // listener, and the peer's side of the connection.
    struct connected {
        explicit connected(client_test& t) : c(t.make(r)), conn(t.open(c.get(), r, l)) {}
        peer::listener l;
        recorder r;
        ref_ptr<client> c;
        peer::connection conn;
    };
};

TEST_F(client_test, packages_cross_both_ways_at_the_framing_edges) {
    connected k(*this);
    auto& [l, r, c, conn] = k;
    const std::vector<std::size_t> sizes = {0, 1, 8188, 8189, 8196, 819192};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        bytes body = peer::pattern(sizes[i], std::uint32_t(i));
        ASSERT_TRUE(nettest::send(c.get(), 100 + std::uint32_t(i), body));
        auto got = conn.read_package();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->id, 100 + i);
        EXPECT_EQ(got->body, body);

        ASSERT_TRUE(conn.write_package(200 + std::uint32_t(i), body));
        ASSERT_TRUE(pump_until([&] { return r.packages.size() == i + 1; }));
        EXPECT_EQ(r.packages.back().id, 200 + i);
        EXPECT_EQ(r.packages.back().body, body);
        EXPECT_EQ(r.packages.back().total_length, body.size() + 8);
    }
    EXPECT_EQ(c->get_state(), clib::session_connected);
}

TEST_F(client_test, packages_sent_before_the_connection_arrive_in_order) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    const int count = 600;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(nettest::send(c.get(), 7, peer::pattern(std::size_t(i % 97), i)));
    peer::connection conn = open(c.get(), r, l);
    for (int i = 0; i < count; ++i) {
        auto got = conn.read_package();
        ASSERT_TRUE(got) << i;
        ASSERT_EQ(got->body, peer::pattern(std::size_t(i % 97), i)) << i;
    }
}

TEST_F(client_test, blocking_connect_has_no_connection_event) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    ASSERT_TRUE(c->connect("127.0.0.1", l.port_text().c_str()));
    peer::connection conn = l.accept();
    ASSERT_TRUE(conn.valid());
    ASSERT_TRUE(conn.write_package(9, {1, 2, 3}));
    ASSERT_TRUE(pump_until([&] { return r.packages.size() == 1; }));
    EXPECT_EQ(r.events, std::vector<std::string>{"receive"});
    ASSERT_TRUE(nettest::send(c.get(), 10, {4}));
    auto got = conn.read_package();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, 10u);
}

TEST_F(client_test, oversized_packages_are_refused_on_both_sides) {
    recorder r;
    auto c = make(r);
    EXPECT_FALSE(nettest::send(c.get(), 1, bytes(clib::max_package_size - 7)));
    EXPECT_FALSE(c->send(nullptr));

    // A total length above the limit, and each one below the header size, breaks the stream.
    std::vector<std::uint32_t> totals = {clib::max_package_size + 1, 0, 1, 7};
    for (std::uint32_t total : totals) {
        SCOPED_TRACE(total);
        peer::listener l;
        recorder rr;
        auto s = make(rr);
        peer::connection conn = open(s.get(), rr, l);
        ASSERT_TRUE(conn.write_all(peer::frame(50, {}, total)));
        ASSERT_TRUE(pump_until([&] { return rr.saw("close"); }));
        EXPECT_EQ(rr.others(), (std::vector<std::string>{"connection", "error 2", "close"}));
        EXPECT_TRUE(conn.wait_closed());
    }
}

TEST_F(client_test, heartbeat_is_answered_and_never_delivered) {
    connected k(*this);
    auto& [l, r, c, conn] = k;
    bytes wire = peer::frame(0, {});
    for (auto& piece : {peer::frame(1, {}), peer::frame(5, {}), peer::frame(0, {42}), peer::frame(1, {43})})
        wire.insert(wire.end(), piece.begin(), piece.end());
    ASSERT_TRUE(conn.write_all(wire));
    auto pong = conn.read_package();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->id, 1u);
    EXPECT_TRUE(pong->body.empty());
    ASSERT_TRUE(pump_until([&] { return r.packages.size() == 3; }));
    EXPECT_EQ(r.packages[0].id, 5u);
    EXPECT_TRUE(r.packages[0].body.empty());
    EXPECT_EQ(r.packages[1].id, 0u);
    EXPECT_EQ(r.packages[1].body, bytes{42});
    EXPECT_EQ(r.packages[2].id, 1u);
}

TEST_F(client_test, silence_brings_three_pings_then_a_time_out) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    c->set_time_out(30);
    peer::connection conn = open(c.get(), r, l);
    for (int i = 0; i < 3; ++i) {
        auto ping = conn.read_package();
        ASSERT_TRUE(ping) << i;
        EXPECT_EQ(ping->id, 0u);
        EXPECT_TRUE(ping->body.empty());
    }
    ASSERT_TRUE(pump_until([&] { return r.saw("time_out"); }));
    EXPECT_EQ(c->get_state(), clib::session_connected);
    ASSERT_TRUE(conn.write_package(12, {1}));
    ASSERT_TRUE(pump_until([&] { return r.packages.size() == 1; }));
    EXPECT_EQ(r.others(), (std::vector<std::string>{"connection", "time_out"}));
}

TEST_F(client_test, a_hanging_connect_reports_its_time_out_and_fails_when_closed) {
    peer::listener l(0);
    peer::connection filler = peer::connection::dial(l.port());
    ASSERT_TRUE(filler.valid());
    recorder r;
    auto c = make(r);
    c->set_time_out(30);
    ASSERT_TRUE(c->asyc_connect("127.0.0.1", l.port_text().c_str()));
    ASSERT_TRUE(pump_until([&] { return r.saw("time_out"); }));
    EXPECT_EQ(c->get_state(), clib::session_connecting);
    c->close();
    ASSERT_TRUE(pump_until([&] { return r.saw("error 4") && manager->client_count() == 0; }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"time_out", "error 4"}));
    EXPECT_EQ(c->get_state(), clib::session_idle);
}

TEST_F(client_test, answered_pings_keep_the_line_alive) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    c->set_time_out(80);
    peer::connection conn = open(c.get(), r, l);
    // Without the reset by each pong, the fourth ping would never come: a time-out would follow the third.
    for (int i = 0; i < 6; ++i) {
        auto ping = conn.read_package();
        ASSERT_TRUE(ping) << i;
        ASSERT_EQ(ping->id, 0u);
        ASSERT_TRUE(conn.write_package(1, {}));
    }
    c->set_time_out(0);
    nettest::pump(*manager, [] { return true; });
    EXPECT_FALSE(r.saw("time_out"));
    EXPECT_TRUE(r.packages.empty());
}

TEST_F(client_test, peer_close_reports_error_then_close_and_leaves_the_manager) {
    connected k(*this);
    auto& [l, r, c, conn] = k;
    EXPECT_EQ(manager->client_count(), 1u);
    conn.close();
    ASSERT_TRUE(pump_until([&] { return r.saw("close"); }));
    EXPECT_EQ(r.others(), (std::vector<std::string>{"connection", "error 2", "close"}));
    ASSERT_TRUE(pump_until([&] { return manager->client_count() == 0; }));
    EXPECT_EQ(c->get_state(), clib::session_closed);
}

// The peer sends another package and closes while the handler is still taking the first: the handler
// sees both packages, then the error bits, then the close, and nothing after it.
TEST_F(client_test, a_close_during_a_delivery_comes_after_what_was_read_before_it) {
    peer::listener l;
    struct closing_recorder : recorder {
        std::function<void()> during_first;
        void receive(clib::session* s, clib::npackage* p) override {
            recorder::receive(s, p);
            if (during_first) std::exchange(during_first, nullptr)();
        }
    } r;
    auto c = make(r);
    peer::connection conn = open(c.get(), r, l);
    r.during_first = [&] {
        ASSERT_TRUE(conn.write_package(8, {8}));
        conn.close();
        ASSERT_TRUE(nettest::pump([] {}, [&] { return c->get_state() == clib::session_closed; }));
        // The io thread marks the close right after the state; give it that moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ASSERT_TRUE(conn.write_package(7, {7}));
    ASSERT_TRUE(pump_until([&] { return r.saw("close"); }));
    ASSERT_TRUE(pump_until([&] { return manager->client_count() == 0; }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connection", "receive", "receive", "error 2", "close"}));
    ASSERT_EQ(r.packages.size(), 2u);
    EXPECT_EQ(r.packages[0].id, 7u);
    EXPECT_EQ(r.packages[1].id, 8u);
}

TEST_F(client_test, connect_to_a_closed_port_fails_once_and_leaves_the_manager) {
    peer::closed_port port;
    recorder r;
    auto c = make(r);
    ASSERT_TRUE(c->asyc_connect("127.0.0.1", port.port_text().c_str()));
    ASSERT_TRUE(pump_until([&] { return !r.events.empty() && manager->client_count() == 0; }));
    EXPECT_EQ(r.events, std::vector<std::string>{"error 4"});
    EXPECT_EQ(c->get_state(), clib::session_idle);

    recorder rb;
    auto b = make(rb);
    EXPECT_FALSE(b->connect("127.0.0.1", port.port_text().c_str()));
    ASSERT_TRUE(pump_until([&] { return manager->client_count() == 0; }));
    EXPECT_TRUE(rb.events.empty());
}

TEST_F(client_test, bad_arguments_and_unknown_hosts_are_refused_without_filing) {
    recorder r;
    auto c = make(r);
    manager->update(0);
    ASSERT_EQ(manager->client_count(), 1u);
    EXPECT_FALSE(c->asyc_connect("", "7000"));
    EXPECT_FALSE(c->asyc_connect(nullptr, nullptr));
    EXPECT_FALSE(c->connect(nullptr, "7000"));
    EXPECT_FALSE(c->asyc_connect("no.such.host.invalid", "7000"));
    EXPECT_FALSE(c->connect("no.such.host.invalid", "7000"));
    manager->update(0);
    EXPECT_EQ(manager->client_count(), 0u);
    EXPECT_TRUE(r.events.empty());
}

TEST_F(client_test, reconnect_after_close_uses_stored_address_and_sends_nothing_stale) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    peer::connection first = open(c.get(), r, l);
    EXPECT_FALSE(c->asyc_connect(nullptr, nullptr));  // still live
    // The first peer reads nothing, so the writer has a batch or a large package in flight when the
    // session closes.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(nettest::send(c.get(), 3, peer::pattern(60000, i)));
    c->close();
    c->close();
    ASSERT_TRUE(pump_until([&] { return r.saw("close"); }));
    first.close();
    c->clear_send_package();
    ASSERT_TRUE(pump_until([&] { return manager->client_count() == 0; }));

    ASSERT_TRUE(c->asyc_connect(nullptr, nullptr));
    peer::connection second = l.accept();
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(nettest::send(c.get(), 77, {7, 7}));
    auto got = second.read_package();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, 77u);
    EXPECT_EQ(got->body, (bytes{7, 7}));
    ASSERT_TRUE(pump_until([&] { return r.events.back() == "connection"; }));
    EXPECT_EQ(r.others(), (std::vector<std::string>{"connection", "close", "connection"}));
    ASSERT_TRUE(pump_until([&] { return manager->client_count() == 1; }));
}

TEST_F(client_test, reading_pauses_at_the_receive_bound_and_loses_nothing) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    c->set_receive_limit(1000);
    peer::connection conn = open(c.get(), r, l);
    const std::size_t count = 50;
    bytes wire;
    for (std::size_t i = 0; i < count; ++i) {
        bytes one = peer::frame(std::uint32_t(i + 10), peer::pattern(492, std::uint32_t(i)));
        wire.insert(wire.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(conn.write_all(wire));
    ASSERT_TRUE(nettest::pump([] {}, [&] { return c->is_read_paused(); }));
    // Paused after the first package past the bound: three packages of 500 bytes.
    EXPECT_EQ(c->get_receive_bytes(), 1500u);
    ASSERT_TRUE(pump_until([&] { return r.packages.size() == count; }));
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(r.packages[i].id, i + 10);
        EXPECT_EQ(r.packages[i].body, peer::pattern(492, std::uint32_t(i)));
    }
}

// A peer that never reads: the queued bytes never pass the bound; the send that would pass it is
// refused, and the session closes with error bit 1.
TEST_F(client_test, the_send_queue_is_bounded_against_a_peer_that_never_reads) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    const std::uint64_t limit = 300000;
    c->set_send_limit(limit);
    peer::connection conn = open(c.get(), r, l);
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        refused = !nettest::send(c.get(), 5, peer::pattern(60000, std::uint32_t(i)));
        EXPECT_LE(c->get_send_bytes(), limit);
    }
    ASSERT_TRUE(refused);
    ASSERT_TRUE(pump_until([&] { return r.saw("close"); }));
    EXPECT_EQ(r.others(), (std::vector<std::string>{"connection", "error 1", "close"}));
    EXPECT_TRUE(conn.wait_closed());
}

// A flood of pings from a peer that never reads is answered by one queued answer at a time.
TEST_F(client_test, a_ping_flood_queues_one_answer_at_a_time) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    peer::connection conn = open(c.get(), r, l);
    // Small socket buffers, so that unanswered bytes pile up in the session instead of the kernel.
    int small = 4096;
    ::setsockopt(conn.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    c->socket().set_option(boost::asio::socket_base::send_buffer_size(16384));
    bytes pings;
    for (int i = 0; i < 20000; ++i) {
        bytes one = peer::frame(0, {});
        pings.insert(pings.end(), one.begin(), one.end());
    }
    std::uint64_t most = 0;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(conn.write_all(pings));
        ASSERT_TRUE(conn.write_package(99, {std::uint8_t(round)}));
        ASSERT_TRUE(pump_until([&] { return r.packages.size() == std::size_t(round + 1); }));
        most = std::max(most, c->get_send_bytes());
    }
    // 100,000 pings, all read: at most one answer waited in the queue each time.
    EXPECT_LE(most, 8u);
    EXPECT_EQ(c->get_state(), clib::session_connected);
    EXPECT_EQ(r.others(), std::vector<std::string>{"connection"});
}

TEST_F(client_test, send_empty_follows_deliveries_while_the_queue_is_empty) {
    connected k(*this);
    auto& [l, r, c, conn] = k;
    c->set_empty_event(true);
    ASSERT_TRUE(pump_until([&] { return r.empties == 1; }));
    ASSERT_TRUE(nettest::send(c.get(), 4, {1}));
    ASSERT_TRUE(conn.read_package());
    ASSERT_TRUE(pump_until([&] { return r.empties == 2; }));
    EXPECT_EQ(c->getsendcount(), 0);
}

// A package sent while the writer is idle goes into the socket at once; one the socket takes only in
// part is finished by the io thread before the packages queued behind it, and an empty queue is still
// told afterwards.
TEST_F(client_test, a_package_the_socket_takes_in_part_goes_out_whole_before_those_behind_it) {
    connected k(*this);
    auto& [l, r, c, conn] = k;
    c->set_empty_event(true);
    ASSERT_TRUE(pump_until([&] { return r.empties == 1; }));
    // The peer reads nothing yet and both buffers are small, so the largest package fills the socket and
    // the rest queue.
    c->socket().set_option(boost::asio::socket_base::send_buffer_size(16384));
    const int small = 65536;
    ASSERT_EQ(::setsockopt(conn.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    std::vector<std::pair<std::uint32_t, bytes>> sent;
    const std::size_t sizes[] = {clib::max_package_size - 8, 0, 3, 5000, 9000, 400000, 1, 100};
    std::uint32_t id = 10;
    for (std::size_t size : sizes) {
        sent.emplace_back(id, peer::pattern(size, id));
        ASSERT_TRUE(nettest::send(c.get(), id, sent.back().second));
        ++id;
    }
    for (const auto& [want_id, want_body] : sent) {
        auto got = conn.read_package();
        ASSERT_TRUE(got) << want_id;
        EXPECT_EQ(got->id, want_id);
        EXPECT_TRUE(got->body == want_body) << want_id;
    }
    ASSERT_TRUE(pump_until([&] { return r.empties >= 2 && c->get_send_bytes() == 0; }));
    // With the writer idle again, a small package goes out by itself and the empty queue is told.
    const int empties = r.empties;
    ASSERT_TRUE(nettest::send(c.get(), 99, {9, 9}));
    auto got = conn.read_package();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, 99u);
    EXPECT_EQ(got->body, (bytes{9, 9}));
    ASSERT_TRUE(pump_until([&] { return r.empties > empties; }));
    EXPECT_EQ(c->get_state(), clib::session_connected);
}

// A peer that sends part of a header and stops is closed once the package deadline, which runs from the
// first byte, has passed: it cannot hold the session forever.
TEST_F(client_test, part_of_a_header_then_silence_ends_the_session_at_the_deadline) {
    platform::scoped_log_capture log;
    for (std::size_t part : {1u, 4u, 7u}) {
        SCOPED_TRACE(part);
        peer::listener l;
        recorder r;
        auto c = make(r);
        c->set_package_deadline(100);
        peer::connection conn = open(c.get(), r, l);
        const bytes wire = peer::frame(50, {1, 2, 3});
        ASSERT_TRUE(conn.write_all(bytes(wire.begin(), wire.begin() + std::ptrdiff_t(part))));
        ASSERT_TRUE(pump_until([&] { return r.saw("close"); }));
        EXPECT_EQ(r.others(), (std::vector<std::string>{"connection", "error 2", "close"}));
        EXPECT_TRUE(r.packages.empty());
        EXPECT_TRUE(conn.wait_closed());
        EXPECT_TRUE(log.contains("[net] package header incomplete after 100 ms (" + std::to_string(part) +
                                 " of 8 bytes): session closed"));
    }
}

// Headers that arrive in parts within the deadline are read, a heartbeat among them; the deadline ends
// with each header or body, so a line that then stays silent stays open.
TEST_F(client_test, headers_in_parts_within_the_deadline_are_read_and_stop_their_deadline) {
    peer::listener l;
    recorder r;
    auto c = make(r);
    c->set_package_deadline(1000);
    peer::connection conn = open(c.get(), r, l);
    auto in_two = [&](const bytes& wire, std::size_t first) {
        ASSERT_TRUE(conn.write_all(bytes(wire.begin(), wire.begin() + std::ptrdiff_t(first))));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(conn.write_all(bytes(wire.begin() + std::ptrdiff_t(first), wire.end())));
    };
    in_two(peer::frame(0, {}), 4);
    auto pong = conn.read_package();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->id, 1u);
    in_two(peer::frame(60, {}), 3);
    in_two(peer::frame(61, {7, 8}), 7);
    in_two(peer::frame(62, {9}), 8);
    ASSERT_TRUE(pump_until([&] { return r.packages.size() == 3; }));
    EXPECT_EQ(r.packages[0].id, 60u);
    EXPECT_EQ(r.packages[1].body, (bytes{7, 8}));
    EXPECT_EQ(r.packages[2].body, bytes{9});
    // Past the deadline of every package above: nothing is left running.
    nettest::pump(
        *manager, [] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(r.others(), (std::vector<std::string>{"connection"}));
    EXPECT_EQ(c->get_state(), clib::session_connected);
}

// Files the session on the net manager, but can hold the io thread inside the next event registration
// that comes from it, until the test lets it go.
class holding_manager : public clib::iclient_manager {
public:
    explicit holding_manager(clib::net_manager* m) : m_(m) {}
    void add_client(clib::session* s) override { m_->add_client(s); }
    void remove_client(unsigned key) override { m_->remove_client(key); }
    bool add_event(clib::nevent* e) override {
        if (std::this_thread::get_id() != main_) {
            std::unique_lock<std::mutex> lock(lock_);
            if (armed_) {
                armed_ = false;
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return !held_; });
            }
        }
        return m_->add_event(e);
    }
    void arm() {
        std::lock_guard<std::mutex> lock(lock_);
        armed_ = true;
    }
    bool wait_held() {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, peer::patience, [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(lock_);
        held_ = false;
        changed_.notify_all();
    }

private:
    clib::net_manager* m_;
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex lock_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
};

// A read error on the io thread and a write error on the main thread (a package past the send bound),
// both before the close they cause has run: one error call with both bits, then the close.
TEST_F(client_test, a_read_error_and_a_write_error_between_two_frames_arrive_as_bits_3) {
    holding_manager holder(manager);
    recorder r;
    auto c =
        ref_ptr<client>::adopt(new client(manager->get_service_pool()->get_service(), &holder, &r, nullptr));
    c->set_send_limit(64);
    peer::listener l;
    peer::connection conn = open(c.get(), r, l);
    holder.arm();
    ASSERT_TRUE(conn.write_all(peer::frame(50, {}, 3)));  // a total length below the header's
    ASSERT_TRUE(holder.wait_held());
    EXPECT_FALSE(nettest::send(c.get(), 51, bytes(100)));
    holder.release();
    ASSERT_TRUE(pump_until([&] { return r.saw("close"); }));
    EXPECT_EQ(r.others(), (std::vector<std::string>{"connection", "error 3", "close"}));
    EXPECT_TRUE(conn.wait_closed());
    ASSERT_TRUE(pump_until([&] { return manager->client_count() == 0; }));
}

}  // namespace
