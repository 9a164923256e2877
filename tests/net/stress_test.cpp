// test-labels: net threads
// Four of our sessions against our server, 10,000 packages of random sizes each way per session, every
// byte checked on arrival, with the sender keeping a bounded window of packages in flight.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/net/net_fixture.h"

namespace {

using clib::ref_ptr;
using clib::session;
using peer::bytes;

// Each session sends numbered packages, the server checks and answers each one, and each answer
// lets its client send another. Both ends work out the expected bytes from index, number and
// direction, so no body is kept for comparison.
constexpr int sessions = 4;
constexpr std::uint32_t per_session = 10000;
constexpr std::uint32_t window = 256;

// Body of package seq of stream (index, direction): index and seq in the first 8 bytes, then a
// pattern, so that a receiver can check every byte without knowing the sender's sizes.
bytes body_for(std::uint32_t index, std::uint32_t seq, bool to_server) {
    // Both ends must draw from the generator in the same order: first the size class, then the
    // size, then the pattern's seed. Package 3 of session 1 to the server seeds it with 7919 + 6 +
    // 1 = 7926.
    std::mt19937 rng(index * 7919u + seq * 2u + (to_server ? 1u : 0u));
    std::uint32_t r = rng() % 100;
    // Of 100 draws, 0 to 89 give under 600 bytes, 90 to 97 give 600 to 8599, and the last two give
    // 8200 to 20199. The 8 byte head comes on top.
    std::size_t size = r < 90 ? rng() % 600 : r < 98 ? 600 + rng() % 8000 : 8200 + rng() % 12000;
    bytes b = peer::pattern(size, rng());
    bytes head;
    peer::put_u32(head, index);
    peer::put_u32(head, seq);
    b.insert(b.begin(), head.begin(), head.end());
    return b;
}

bool check(const clib::npackage* p, bool to_server, std::uint32_t& index, std::uint32_t& seq) {
    auto* q = const_cast<clib::npackage*>(p);
    // A short package leaves index and seq as they were, so callers set them to zero first.
    if (q->get_data_size() < 8) return false;
    const unsigned char* d = q->get_data();
    index = peer::get_u32(d);
    seq = peer::get_u32(d + 4);
    if (q->get_header()->message_id != 2 + seq) return false;
    bytes want = body_for(index, seq, to_server);
    // The sizes are compared first because std::equal takes its length from want alone.
    return want.size() == q->get_data_size() && std::equal(want.begin(), want.end(), d);
}

// The server's side: checks the order and bytes of each session's stream and answers every package.
class server_side : public clib::ihandle {
public:
    void connection(session*) override {}
    void close(session*) override {}
    void receive(session* s, clib::npackage* p) override {
        std::uint32_t index = 0, seq = 0;
        if (!check(p, true, index, seq)) ++bad;
        // A session seen for the first time gets 0 here, the number its stream must start with.
        std::uint32_t& next = expected[s->get_key()];
        if (seq != next) ++bad;
        // Continuing from the number received counts a single gap once, and not again for each
        // later package.
        next = seq + 1;
        ++received;
        nettest::send(s, 2 + seq, body_for(index, seq, false));
    }
    void error(session*, int) override { ++bad; }
    void time_out(session*) override { ++bad; }

    std::map<unsigned, std::uint32_t> expected;
    std::uint64_t received = 0;
    int bad = 0;
};

class client_side : public clib::ihandle {
public:
    explicit client_side(std::uint32_t index) : index(index) {}
    void connection(session*) override { connected = true; }
    void close(session*) override { ++bad; }
    void receive(session*, clib::npackage* p) override {
        std::uint32_t i = 0, seq = 0;
        // received doubles as the next number expected, so answers must arrive in order.
        if (!check(p, false, i, seq) || i != index || seq != received) ++bad;
        // Counts bad answers too, so the window keeps moving and the run ends with a fault count.
        ++received;
    }
    void error(session*, int) override { ++bad; }
    void time_out(session*) override { ++bad; }

    std::uint32_t index;
    bool connected = false;
    std::uint32_t received = 0;
    std::uint32_t sent = 0;
    int bad = 0;
};

class stress_test : public nettest::manager_fixture {};

TEST_F(stress_test, four_sessions_ten_thousand_packages_each_way) {
    server_side server_handle;
    // Port "0" lets the system pick a free port, which is read back below for the clients.
    auto srv = ref_ptr<clib::server>::adopt(manager->create_server("127.0.0.1", "0", &server_handle));
    ASSERT_TRUE(srv);
    std::string port = std::to_string(srv->local_endpoint().port());
    std::vector<std::unique_ptr<client_side>> handles;
    std::vector<ref_ptr<clib::client>> clients;
    for (int i = 0; i < sessions; ++i) {
        // The manager is given raw pointers, so each handler sits in its own allocation and stays
        // put when the vector grows.
        handles.push_back(std::make_unique<client_side>(std::uint32_t(i)));
        clients.push_back(ref_ptr<clib::client>::adopt(manager->create_client(handles.back().get())));
        ASSERT_TRUE(clients.back()->asyc_connect("127.0.0.1", port.c_str()));
    }
    auto frame = [&] {
        for (int i = 0; i < sessions; ++i) {
            client_side& h = *handles[std::size_t(i)];
            // With 256 sent and none answered the loop stops; one answer allows one more package.
            while (h.connected && h.sent < per_session && h.sent - h.received < window) {
                ASSERT_TRUE(nettest::send(clients[std::size_t(i)].get(), 2 + h.sent,
                                          body_for(h.index, h.sent, true)));
                ++h.sent;
            }
        }
        manager->update(0);
    };
    // Both directions must finish: 10,000 answers per client and 40,000 packages at the server.
    auto done = [&] {
        for (const auto& h : handles)
            if (h->received < per_session) return false;
        return server_handle.received == std::uint64_t(sessions) * per_session;
    };
    ASSERT_TRUE(nettest::pump(frame, done, std::chrono::milliseconds(240000)));
    EXPECT_EQ(server_handle.bad, 0);
    EXPECT_EQ(server_handle.expected.size(), std::size_t(sessions));
    for (const auto& [key, next] : server_handle.expected) EXPECT_EQ(next, per_session);
    for (const auto& h : handles) {
        EXPECT_EQ(h->bad, 0);
        EXPECT_EQ(h->received, per_session);
    }
}

}  // namespace
