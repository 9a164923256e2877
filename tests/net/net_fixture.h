// Test helpers for our own side of a connection: a handler that records every event it is given on
// the main thread, and a pump that runs the net manager's frame until a condition holds (bounded by a
// deadline, so a lost event fails the test instead of hanging it).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/client.h"
#include "net/net_manager.h"
#include "net/npackage.h"
#include "tests/net/loopback_peer.h"

namespace nettest {

struct received {
    std::uint32_t id;
    peer::bytes body;
    std::uint32_t total_length;  // as the delivered package's header states it
};

class recorder : public clib::ihandle {
public:
    void connection(clib::session*) override { events.push_back("connection"); }
    void close(clib::session*) override { events.push_back("close"); }
    void receive(clib::session*, clib::npackage* p) override {
        const unsigned char* data = p->get_data();
        packages.push_back({p->get_header()->message_id, peer::bytes(data, data + p->get_data_size()),
                            p->get_header()->total_length});
        events.push_back("receive");
    }
    void error(clib::session*, int bits) override { events.push_back("error " + std::to_string(bits)); }
    void send_empty(clib::session*) override { ++empties; }
    void time_out(clib::session*) override { events.push_back("time_out"); }

    bool saw(const std::string& e) const {
        for (const auto& x : events)
            if (x == e) return true;
        return false;
    }
    // The events other than receive, in order.
    std::vector<std::string> others() const {
        std::vector<std::string> out;
        for (const auto& x : events)
            if (x != "receive") out.push_back(x);
        return out;
    }

    std::vector<std::string> events;
    std::vector<received> packages;
    int empties = 0;
};

// Runs frames until done() holds; false when the deadline passes first.
inline bool pump(const std::function<void()>& frame, const std::function<bool()>& done,
                 std::chrono::milliseconds wait = peer::patience) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        frame();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

inline bool pump(clib::net_manager& m, const std::function<bool()>& done,
                 std::chrono::milliseconds wait = peer::patience) {
    return pump([&m] { m.update(0); }, done, wait);
}

// A package with message id and body, made through the session as the layers above make them.
inline bool send(clib::session* s, std::uint32_t id, const peer::bytes& body) {
    clib::npackage* p = s->create_package();
    clib::npackage_header* h = s->create_package_header();
    h->message_id = id;
    p->set_header(h);
    if (!body.empty()) p->write_bytes(body.data(), body.size());
    bool ok = s->send(p);
    h->del_ref();
    p->del_ref();
    return ok;
}

// A started net manager with one io service and one io thread, disposed at the end of the test.
class manager_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        manager = new clib::net_manager();
        ASSERT_TRUE(manager->init(1, 1));
        ASSERT_TRUE(manager->start_run());
    }
    void TearDown() override {
        manager->dispose();
        manager->del_ref();
    }
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds wait = peer::patience) {
        return pump(*manager, done, wait);
    }

    clib::net_manager* manager = nullptr;
};

}  // namespace nettest
