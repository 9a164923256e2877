// test-labels: net threads
// The net manager's pool, filing of sessions and servers, event delivery and host lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "platform/android/android_log.h"
#include "tests/net/net_fixture.h"

namespace {

using clib::net_manager;
using clib::ref_ptr;
using nettest::recorder;

// Adopts the reference that new starts with, so the manager is released when the ref_ptr goes out
// of scope. Unlike the fixture's manager, this one has not been through init or start_run.
ref_ptr<net_manager> fresh() {
    return ref_ptr<net_manager>::adopt(new net_manager());
}

TEST(net_manager, nothing_is_made_before_init_and_a_pool_needs_services) {
    auto m = fresh();
    recorder r;
    EXPECT_EQ(m->create_client(&r), nullptr);
    EXPECT_EQ(m->create_server("127.0.0.1", "0", &r), nullptr);
    EXPECT_FALSE(m->start_run());
    platform::scoped_log_capture log;
    // init reports the failure through its result and the log, and leaves no pool behind; the
    // pool's own constructor, checked below, throws instead.
    EXPECT_FALSE(m->init(0, 1));
    EXPECT_TRUE(log.contains("init exception=service_pool size is 0"));
    EXPECT_EQ(m->get_service_pool(), nullptr);
    EXPECT_THROW(clib::service_pool(0), std::runtime_error);
}

TEST(net_manager, pool_hands_out_services_in_turn_starting_with_the_second) {
    auto m = fresh();
    ASSERT_TRUE(m->init(2, 1));
    clib::service_pool* pool = m->get_service_pool();
    ASSERT_EQ(pool->size(), 2u);
    clib::service_wrap* second = pool->get_service();
    clib::service_wrap* first = pool->get_service();
    EXPECT_NE(first, second);
    // With two services the third call wraps round to the one handed out first.
    EXPECT_EQ(pool->get_service(), second);
    EXPECT_EQ(pool->get_service(), first);
    EXPECT_TRUE(m->start_run());
    EXPECT_FALSE(m->start_run());
    m->dispose();
    EXPECT_EQ(m->get_service_pool(), nullptr);
}

TEST(net_manager, an_exception_in_a_handler_is_logged_and_the_io_thread_goes_on) {
    auto m = fresh();
    ASSERT_TRUE(m->init(1, 1));
    ASSERT_TRUE(m->start_run());
    platform::scoped_log_capture log;
    std::atomic<bool> later{false};
    // The pool has a single service and a single io thread, so both handlers below run on that
    // thread in posting order. The flag can therefore only be set if the thread outlived the
    // exception.
    auto& io = m->get_service_pool()->get_service()->get_io_service();
    boost::asio::post(io, [] { throw std::runtime_error("boom"); });
    boost::asio::post(io, [&later] { later.store(true); });
    // The empty frame makes pump a plain bounded wait: the flag is set on the io thread, and no
    // update is needed.
    ASSERT_TRUE(nettest::pump([] {}, [&later] { return later.load(); }));
    EXPECT_TRUE(log.contains("service_run exception=boom"));
    m->dispose();
}

class net_manager_filing : public nettest::manager_fixture {};

TEST_F(net_manager_filing, sessions_are_filed_once_and_removals_apply_in_order) {
    recorder r;
    // create_client hands over a reference, which adopt takes without adding another. The client
    // is not in the table yet; that takes add_client and then an update.
    auto c = ref_ptr<clib::client>::adopt(manager->create_client(&r));
    ASSERT_TRUE(c);
    EXPECT_EQ(manager->client_count(), 0u);
    manager->add_client(c.get());
    manager->update(0);
    EXPECT_EQ(manager->client_count(), 1u);
    EXPECT_EQ(c->get_ref(), 2);  // ours and the table's

    // Removal goes by key and is only queued, so the count stays at 1 until the next update, which
    // also drops the table's reference.
    manager->remove_client(c->get_key());
    EXPECT_EQ(manager->client_count(), 1u);
    manager->update(12345);
    EXPECT_EQ(manager->client_count(), 0u);
    EXPECT_EQ(c->get_ref(), 1);

    // Filed and dropped within one frame: the later removal wins; dropped and filed again: filed.
    manager->add_client(c.get());
    manager->remove_client(c->get_key());
    manager->update(0);
    EXPECT_EQ(manager->client_count(), 0u);
    // The client is not filed at this point, so the removal finds nothing and the add queued after
    // it decides the result.
    manager->remove_client(c->get_key());
    manager->add_client(c.get());
    manager->update(0);
    EXPECT_EQ(manager->client_count(), 1u);
    manager->remove_client(999999);  // not filed: ignored
    manager->update(0);
    EXPECT_EQ(manager->client_count(), 1u);
}

// An event that logs its id on each delivery and, when again is set, registers itself once more
// from inside nupdate. It borrows the manager and the log, so both must outlive its last delivery.
struct probe : clib::nevent {
    probe(clib::net_manager* m, std::vector<int>* log, int id) : m(m), log(log), id(id) {}
    void nupdate() override {
        log->push_back(id);
        if (again) {
            // Cleared before registering again; otherwise every later update would deliver the
            // event and queue it anew.
            again = false;
            m->add_event(this);
        }
    }
    clib::net_manager* m;
    std::vector<int>* log;
    int id;
    bool again = false;
};

TEST_F(net_manager_filing, events_are_delivered_in_registration_order) {
    std::vector<int> log;
    auto a = ref_ptr<probe>::adopt(new probe(manager, &log, 1));
    auto b = ref_ptr<probe>::adopt(new probe(manager, &log, 2));
    EXPECT_FALSE(manager->add_event(nullptr));
    b->again = true;
    // b goes in first although it was created second and has the higher id, so the expected 2, 1
    // can only come from registration order.
    manager->add_event(b.get());
    manager->add_event(a.get());
    // The queue holds its own reference until the event is delivered, after which the count is
    // back to 1.
    EXPECT_EQ(a->get_ref(), 2);
    manager->update(0);
    // An event added during delivery waits for the next update; if it ran in the same one, the log
    // would already read 2, 1, 2.
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    EXPECT_EQ(a->get_ref(), 1);
    manager->update(0);  // b registered during its own delivery
    EXPECT_EQ(log, (std::vector<int>{2, 1, 2}));
    manager->update(0);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(net_manager_filing, servers_refuse_bad_ports_and_taken_endpoints) {
    recorder r;
    // The port text must be a whole number within the 16-bit range: null, empty, 70000 (above
    // 65535) and trailing letters all give a null server.
    EXPECT_EQ(manager->create_server(nullptr, nullptr, &r), nullptr);
    EXPECT_EQ(manager->create_server(nullptr, "", &r), nullptr);
    EXPECT_EQ(manager->create_server(nullptr, "70000", &r), nullptr);
    EXPECT_EQ(manager->create_server(nullptr, "12ab", &r), nullptr);
    // The port is fine here, so the refusal comes from the host: names under .invalid are reserved
    // and never resolve.
    EXPECT_EQ(manager->create_server("no.such.host.invalid", "0", &r), nullptr);
    // Holds its port until the end of the test, so the server cannot bind the same endpoint.
    peer::listener taken;
    platform::scoped_log_capture log;
    EXPECT_EQ(manager->create_server("127.0.0.1", taken.port_text().c_str(), &r), nullptr);
    EXPECT_TRUE(log.contains("[net_manager] create_server"));
    // Filing waits for an update, so a refused server that had been queued by mistake would only
    // show up in the count after this.
    manager->update(0);
    EXPECT_EQ(manager->server_count(), 0u);
}

TEST_F(net_manager_filing, stop_run_closes_every_session_and_server) {
    peer::listener l;
    recorder r;
    auto c = ref_ptr<clib::client>::adopt(manager->create_client(&r));
    ASSERT_TRUE(c->asyc_connect("127.0.0.1", l.port_text().c_str()));
    // The accepted end must stay open here, as it is what later observes the client's side being
    // closed.
    peer::connection conn = l.accept();
    auto s = ref_ptr<clib::server>::adopt(manager->create_server("127.0.0.1", "0", &r));
    ASSERT_TRUE(s);
    manager->update(0);
    EXPECT_EQ(manager->client_count(), 1u);
    EXPECT_EQ(manager->server_count(), 1u);
    // stop_run empties both tables itself; the counts below are checked without another update.
    ASSERT_TRUE(manager->stop_run());
    EXPECT_EQ(manager->client_count(), 0u);
    EXPECT_EQ(manager->server_count(), 0u);
    EXPECT_TRUE(conn.wait_closed());
    // The server stops accepting and its accept loop lets it go: ours is the last reference.
    ASSERT_TRUE(nettest::pump([] {}, [&s] { return s->get_ref() == 1; }));
}

TEST(net_manager, url_to_ip_gives_dotted_ipv4_text) {
    std::string out;
    EXPECT_TRUE(net_manager::url_to_ip("localhost", out));
    EXPECT_EQ(out, "127.0.0.1");
    EXPECT_TRUE(net_manager::url_to_ip("127.0.0.1", out));
    EXPECT_EQ(out, "127.0.0.1");
    // A marker value, to show that a failed lookup leaves the caller's string untouched, for an
    // unknown host as well as a null one.
    out = "kept";
    EXPECT_FALSE(net_manager::url_to_ip("no.such.host.invalid", out));
    EXPECT_FALSE(net_manager::url_to_ip(nullptr, out));
    EXPECT_EQ(out, "kept");
}

}  // namespace
