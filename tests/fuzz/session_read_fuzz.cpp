// Feeds arbitrary bytes to a session's read side through a socket pair: the session must cut them into
// packages that match their headers, answer pings, and end with a broken-stream error or the end of
// the stream, never crash or hang.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/client.h"
#include "net/net_manager.h"

namespace {

clib::net_manager& manager() {
    static clib::net_manager* m = [] {
        auto* made = new clib::net_manager();
        made->init(1, 1);
        made->start_run();
        return made;
    }();
    return *m;
}

class sink : public clib::ihandle {
public:
    void connection(clib::session*) override {}
    void close(clib::session*) override { closed = true; }
    void receive(clib::session*, clib::npackage* p) override {
        clib::npackage_header* h = p->get_header();
        if (!h || h->total_length != p->get_data_size() + 8 || h->total_length > clib::max_package_size)
            __builtin_trap();
    }
    void error(clib::session*, int bits) override {
        if (bits != clib::session_error_read) __builtin_trap();
    }
    void time_out(clib::session*) override {}
    bool closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    sink h;
    clib::client* c = manager().create_client(&h);
    boost::system::error_code ec;
    c->socket().assign(boost::asio::ip::tcp::v4(), fds[0], ec);
    if (ec) __builtin_trap();
    c->start_read();
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fds[1], data + done, size - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!h.closed) {
        manager().update(0);
        if (std::chrono::steady_clock::now() > deadline) __builtin_trap();
    }
    ::close(fds[1]);
    c->del_ref();
    manager().update(0);
    return 0;
}
