// Loopback traffic through our sessions against plain blocking sockets, in the same run, both talking
// to the same raw echo peer: small-package round trips (one 32-byte package out, its echo back) and bulk
// round trips of 256 KiB packages (BENCH_NET_BULK_KIB) and of 1 MiB as two 512 KiB packages (one package
// is at most 800 KiB). Ours is a client session on the
// net manager's io thread with its events delivered by the frame pump on this thread; the baseline writes and
// reads the framing itself. Each "ratio" line is our time over the baseline's (above 1: slower than the
// baseline).
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/ratio.h"
#include "net/client.h"
#include "net/net_manager.h"
#include "tests/net/loopback_peer.h"

namespace {

using peer::bytes;

// Echoes every package of one connection until it closes.
class echo_peer {
public:
    echo_peer()
        : thread_([this] {
              peer::connection c = listener_.accept();
              while (auto p = c.read_package(std::chrono::milliseconds(60000)))
                  if (!c.write_package(p->id, p->body)) break;
          }) {}
    ~echo_peer() { thread_.join(); }
    std::string port() const { return listener_.port_text(); }
    unsigned short port_number() const { return listener_.port(); }

private:
    peer::listener listener_;
    std::thread thread_;
};

class counter : public clib::ihandle {
public:
    void connection(clib::session*) override { connected = true; }
    void close(clib::session*) override {}
    void receive(clib::session*, clib::npackage*) override { ++received; }
    void error(clib::session*, int) override {}
    void time_out(clib::session*) override {}
    bool connected = false;
    std::uint64_t received = 0;
};

// The frame pump: one update, then the thread gives way (the io thread needs a core to move bytes).
void pump(clib::net_manager* m) {
    m->update(0);
    std::this_thread::yield();
}

// Queues one package; false when the session refuses it.
bool send(clib::client* c, const bytes& body) {
    clib::npackage* p = c->create_package();
    clib::npackage_header* h = c->create_package_header();
    h->message_id = 42;
    p->set_header(h);
    p->write_bytes(body.data(), body.size());
    const bool sent = c->send(p);
    h->del_ref();
    p->del_ref();
    return sent;
}

// Each round trip sends count packages of size bytes and waits for all their echoes.
void ours(benchmark::State& state, std::size_t size, int count = 1) {
    echo_peer echo;
    auto* m = new clib::net_manager();
    m->init(1, 1);
    m->start_run();
    counter h;
    clib::client* c = m->create_client(&h);
    c->asyc_connect("127.0.0.1", echo.port().c_str());
    while (!h.connected) pump(m);
    bytes body = peer::pattern(size, 1);
    for (auto _ : state) {
        std::uint64_t want = h.received + std::uint64_t(count);
        bool sent = true;
        for (int i = 0; i < count && sent; ++i) sent = send(c, body);
        if (!sent) {
            state.SkipWithError("the session refused a package");
            break;
        }
        while (h.received < want) pump(m);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * 2 * count * (size + 8)));
    state.counters["round_trips"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    c->close();
    c->del_ref();
    m->dispose();
    m->del_ref();
}

void baseline(benchmark::State& state, std::size_t size, int count = 1) {
    echo_peer echo;
    peer::connection c = peer::connection::dial(echo.port_number());
    bytes body = peer::pattern(size, 1);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) c.write_package(42, body);
        for (int i = 0; i < count; ++i) {
            auto back = c.read_package();
            benchmark::DoNotOptimize(back);
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * 2 * count * (size + 8)));
    state.counters["round_trips"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void bm_small_ours(benchmark::State& state) {
    ours(state, 32);
}
void bm_small_blocking(benchmark::State& state) {
    baseline(state, 32);
}
const std::size_t bulk_size = bench::env_size("BENCH_NET_BULK_KIB", 256) * 1024;

void bm_bulk_ours(benchmark::State& state) {
    ours(state, bulk_size);
}
void bm_bulk_blocking(benchmark::State& state) {
    baseline(state, bulk_size);
}
void bm_mib_ours(benchmark::State& state) {
    ours(state, 512 * 1024, 2);
}
void bm_mib_blocking(benchmark::State& state) {
    baseline(state, 512 * 1024, 2);
}

BENCHMARK(bm_small_ours)->UseRealTime();
BENCHMARK(bm_small_blocking)->UseRealTime();
BENCHMARK(bm_bulk_ours)->UseRealTime();
BENCHMARK(bm_bulk_blocking)->UseRealTime();
BENCHMARK(bm_mib_ours)->UseRealTime();
BENCHMARK(bm_mib_blocking)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_small_ours/real_time", "bm_small_blocking/real_time"},
                                   {"bm_bulk_ours/real_time", "bm_bulk_blocking/real_time"},
                                   {"bm_mib_ours/real_time", "bm_mib_blocking/real_time"}});
}
