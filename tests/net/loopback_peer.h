// A tiny framing peer on raw POSIX sockets, independent of the network layer, so that tests check our
// sessions against bytes on the wire: a listener on 127.0.0.1 with an ephemeral port, and a connection
// that reads and writes whole packages (8-byte little-endian header: message id, total length).
// Every wait is bounded by a deadline, so a broken session fails a test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace peer {

using bytes = std::vector<unsigned char>;
using clock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds patience{10000};

struct package {
    std::uint32_t id = 0;
    bytes body;
};

inline void put_u32(bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline std::uint32_t get_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// One package as it travels: header, then body. total overrides the length field when given.
inline bytes frame(std::uint32_t id, const bytes& body, std::optional<std::uint32_t> total = {}) {
    bytes out;
    put_u32(out, id);
    put_u32(out, total ? *total : std::uint32_t(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A body whose bytes follow from its seed, so that a receiver can check every byte.
inline bytes pattern(std::size_t size, std::uint32_t seed) {
    bytes b(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

class connection {
public:
    connection() = default;
    explicit connection(int fd) : fd_(fd) {}
    connection(connection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    connection& operator=(connection&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~connection() { close(); }

    // Connects to 127.0.0.1:port (blocking).
    static connection dial(unsigned short port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return connection();
        }
        return connection(fd);
    }

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Sends a reset instead of an orderly close.
    void abort() {
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }

    bool write_all(const bytes& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    }
    bool write_package(std::uint32_t id, const bytes& body) { return write_all(frame(id, body)); }

    // Exactly n bytes, or nothing when the deadline passes or the stream ends first.
    std::optional<bytes> read_exact(std::size_t n, std::chrono::milliseconds wait = patience) {
        bytes out(n);
        std::size_t done = 0;
        auto deadline = clock::now() + wait;
        while (done < n) {
            if (!wait_readable(deadline)) return std::nullopt;
            ssize_t got = ::recv(fd_, out.data() + done, n - done, 0);
            if (got <= 0) return std::nullopt;
            done += std::size_t(got);
        }
        return out;
    }

    std::optional<package> read_package(std::chrono::milliseconds wait = patience) {
        auto head = read_exact(8, wait);
        if (!head) return std::nullopt;
        package p;
        p.id = get_u32(head->data());
        std::uint32_t total = get_u32(head->data() + 4);
        if (total < 8) return std::nullopt;
        auto body = read_exact(total - 8, wait);
        if (!body) return std::nullopt;
        p.body = std::move(*body);
        return p;
    }

    // True when the peer closed its side (end of stream or reset) before the deadline, discarding
    // whatever arrives before that.
    bool wait_closed(std::chrono::milliseconds wait = patience) {
        auto deadline = clock::now() + wait;
        unsigned char sink[4096];
        while (wait_readable(deadline)) {
            ssize_t got = ::recv(fd_, sink, sizeof sink, 0);
            if (got <= 0) return true;
        }
        return false;
    }

private:
    bool wait_readable(clock::time_point deadline) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() < 0) return false;
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, int(left.count()));
            if (r > 0) return true;
            if (r == 0) return false;
            if (errno != EINTR) return false;
        }
    }

    int fd_ = -1;
};

class listener {
public:
    // Listens on 127.0.0.1 with an ephemeral port. With a backlog of 0 the kernel queues one connection
    // that nobody accepts and leaves later ones hanging in their connect.
    explicit listener(int backlog = 64) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = 0;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, backlog);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~listener() { close(); }
    listener(const listener&) = delete;
    listener& operator=(const listener&) = delete;

    unsigned short port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // The next connection, or an invalid one when none comes before the deadline.
    connection accept(std::chrono::milliseconds wait = patience) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(wait.count())) <= 0) return connection();
        return connection(::accept(fd_, nullptr, nullptr));
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: bound (so no one else gets it) but never listening.
class closed_port {
public:
    closed_port() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~closed_port() { ::close(fd_); }
    std::string port_text() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

}  // namespace peer
