#include "net/client.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include "core/log.h"
#include "core/memory_manager.h"

namespace clib {

namespace asio = boost::asio;

client::client(service_wrap* io, iclient_manager* manager, ihandle* handle, ifactory* factory)
    : io_(io),
      strand_(asio::make_strand(io->get_io_service())),
      socket_(io->get_io_service()),
      timer_(io->get_io_service()),
      package_timer_(io->get_io_service()),
      handle_(handle),
      manager_(manager),
      manager_ref_(dynamic_cast<refobject*>(manager)),
      factory_(factory) {
    if (manager_ref_) manager_ref_->add_ref();
    if (factory_) factory_->add_ref();
    current_header_ = create_package_header();
    batch_ = static_cast<unsigned char*>(memory_manager::shared().get_memory(batch_size));
    timer_.expires_at(asio::steady_timer::time_point::max());
}

client::~client() {
    boost::system::error_code ec;
    socket_.close(ec);
    memory_manager::shared().release_memory(batch_);
    for (npackage* p : send_queue_) p->del_ref();
    for (npackage* p : receive_queue_) p->del_ref();
    for (npackage* p : delivery_) p->del_ref();
    if (alone_) alone_->del_ref();
    if (receiving_) receiving_->del_ref();
    if (current_header_) current_header_->del_ref();
    if (factory_) factory_->del_ref();
    if (manager_ref_) manager_ref_->del_ref();
}

void client::hold() {
    add_ref();
    pending_ops_.fetch_add(1);
}

void client::drop() {
    pending_ops_.fetch_sub(1);
    del_ref();
}

npackage_header* client::create_package_header() {
    return factory_ ? factory_->create_header(this) : new npackage_header();
}

npackage* client::create_package() {
    return factory_ ? factory_->create_package(this) : new npackage();
}

void client::set_handle(ihandle* h) {
    if (h) handle_.store(h);
}

bool client::live() {
    int state = state_.load();
    if (state == session_connecting || state == session_connected) return true;
    if (reading_.load() || writing_.load() || connect_pending_.load()) return true;
    std::lock_guard<std::mutex> lock(close_lock_);
    return close_posted_;
}

bool client::resolve(asio::io_context& io, const char* host, const char* port,
                     tcp::resolver::results_type& out) {
    try {
        tcp::resolver resolver(io);
        boost::system::error_code ec;
        out = resolver.resolve(host, port, tcp::resolver::address_configured, ec);
        if (ec) {
            log::print_error("[net_manager] resolve %s:%s exception=%s", host, port, ec.message().c_str());
            return false;
        }
        return !out.empty();
    } catch (const std::exception& e) {
        log::print_error("[net_manager] resolve %s:%s exception=%s", host, port, e.what());
        return false;
    }
}

void client::forget_manager_filing() {
    if (manager_) manager_->remove_client(get_key());
}

// ---- connecting and closing ----

bool client::asyc_connect(const char* host, const char* port) {
    if (live()) return false;
    closed_.store(false);
    close_pending_.store(false);
    time_out_pending_.store(false);
    if (host) host_ = host;
    if (port) port_ = port;
    if (host_.empty() || port_.empty()) return false;
    if (manager_) manager_->add_client(this);
    tcp::resolver::results_type endpoints;
    if (!resolve(io_->get_io_service(), host_.c_str(), port_.c_str(), endpoints)) {
        forget_manager_filing();
        return false;
    }
    state_.store(session_connecting);
    connect_pending_.store(true);
    hold();
    asio::post(strand_, [this, endpoints] { begin_connect(endpoints); });
    return true;
}

void client::begin_connect(tcp::resolver::results_type endpoints) {
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        reset_send_state();
    }
    {
        std::lock_guard<std::mutex> lock(receive_lock_);
        read_paused_ = false;
    }
    time_out_process();
    asio::async_connect(socket_, endpoints,
                        asio::bind_executor(strand_, [this](const boost::system::error_code& ec,
                                                            const tcp::endpoint&) { handle_connect(ec); }));
}

namespace {

// Packages are written whole, each in one gathered write: a small one goes out at once instead of
// waiting for the peer's acknowledgement of the one before.
void send_without_delay(boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

}  // namespace

void client::handle_connect(const boost::system::error_code& ec) {
    time_out_process();
    // A connect that succeeded just before a close reached the strand counts as aborted.
    if (!ec && !closed_.load()) {
        send_without_delay(socket_);
        state_.store(session_connected);
        connection_pending_.store(true);
        read_header();
        start_write();
    } else {
        cancel_time();
        error_bits_.fetch_or(session_error_connect);
        closed_.store(true);
        close_pending_.store(true);
        writing_.store(false);
        reading_.store(false);
        state_.store(session_idle);
    }
    // Cleared last: a close that waits for the connect is delivered after it.
    connect_pending_.store(false);
    register_event();
    drop();
}

bool client::connect(const char* host, const char* port) {
    if (live()) return false;
    closed_.store(false);
    if (!host || !port) return false;
    if (manager_) manager_->add_client(this);
    tcp::resolver::results_type endpoints;
    if (!resolve(io_->get_io_service(), host, port, endpoints)) {
        forget_manager_filing();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        reset_send_state();
    }
    boost::system::error_code ec;
    socket_.close(ec);
    socket_.connect(endpoints.begin()->endpoint(), ec);
    if (ec) {
        boost::system::error_code ignored;
        socket_.close(ignored);
        forget_manager_filing();
        return false;
    }
    send_without_delay(socket_);
    state_.store(session_connected);
    hold();
    asio::post(strand_, [this] {
        read_header();
        drop();
    });
    start_write();
    return true;
}

void client::start_read() {
    send_without_delay(socket_);
    state_.store(session_connected);
    hold();
    asio::post(strand_, [this] {
        read_header();
        drop();
    });
}

void client::close() {
    {
        std::lock_guard<std::mutex> lock(close_lock_);
        if (close_posted_ || state_.load() == session_closed) return;
        close_posted_ = true;
    }
    hold();
    asio::post(strand_, [this] {
        do_close();
        drop();
    });
}

void client::do_close() {
    cancel_time();
    cancel_package_deadline();
    {
        std::lock_guard<std::mutex> lock(close_lock_);
        if (state_.load() != session_closed && socket_.is_open()) {
            // Outstanding reads, writes and the connect end as aborted.
            boost::system::error_code ec;
            socket_.close(ec);
        }
    }
    state_.store(session_closed);
    closed_.store(true);
    close_pending_.store(true);
    register_event();
    std::lock_guard<std::mutex> lock(close_lock_);
    close_posted_ = false;
}

void client::dispose() {
    connect_pending_.store(false);
    writing_.store(false);
    reading_.store(false);
    timer_armed_.store(false);
    {
        std::lock_guard<std::mutex> lock(close_lock_);
        close_posted_ = false;
    }
    for (int n = pending_ops_.exchange(0); n > 0; --n) del_ref();
}

// ---- reading ----

void client::read_header() {
    if (reading_.load()) return;
    if (!current_header_) current_header_ = create_package_header();
    if (!current_header_) return;
    reading_.store(true);
    hold();
    read_next_header();
}

void client::read_next_header() {
    header_have_ = 0;
    read_header_part();
}

// The header is read in parts as it arrives: its first byte starts the package's deadline, so a peer
// that sends part of a header and stops is timed like one that stops inside a body.
void client::read_header_part() {
    socket_.async_read_some(
        asio::buffer(header_read_ + header_have_, package_header_size - header_have_),
        asio::bind_executor(strand_, [this](const boost::system::error_code& ec, std::size_t n) {
            handle_header_part(ec, n);
        }));
}

void client::handle_header_part(const boost::system::error_code& ec, std::size_t n) {
    if (!ec) {
        header_have_ += unsigned(n);
        if (header_have_ < package_header_size) {
            if (!package_timed_) start_package_deadline();
            read_header_part();
            return;
        }
    }
    handle_header(ec);
}

void client::handle_header(const boost::system::error_code& ec) {
    time_out_process();
    npackage_header* h = current_header_;
    if (ec || !h->serial(header_read_, package_header_size) || h->total_length > max_package_size ||
        h->total_length < package_header_size) {
        cancel_package_deadline();
        finish_read(false);
        return;
    }
    std::uint32_t body = h->total_length - package_header_size;
    if (body == 0) cancel_package_deadline();
    if (body == 0 && (h->message_id == heartbeat_ping || h->message_id == heartbeat_pong)) {
        if (h->message_id == heartbeat_ping) send_hurt_package(false);
        read_next_header();
        return;
    }
    npackage* p = create_package();
    if (!p) {
        cancel_package_deadline();
        finish_read(false);
        return;
    }
    p->set_header(h);
    if (body == 0) {
        after_package(p);
        return;
    }
    receiving_ = p;
    body_left_ = body;
    // A header that came in parts has its deadline running since its first byte.
    if (!package_timed_) start_package_deadline();
    read_body();
}

// Reads the next part of the body into room that grows with what has arrived: a header alone never
// makes the session hold the whole body it announces.
void client::read_body() {
    npackage* p = receiving_;
    const std::size_t have = p->get_data_size();
    const std::size_t free = p->get_capacity() - have;
    std::size_t room =
        std::min<std::size_t>(body_left_, free > 0 ? free : std::max<std::size_t>(body_step, have));
    if (room < body_left_) {
        // Bytes that have already arrived are held anyway: room for them all takes them in one read.
        boost::system::error_code ignored;
        const std::size_t arrived = socket_.available(ignored);
        if (arrived > room) room = std::min<std::size_t>(body_left_, arrived);
    }
    if (!p->check_size(room)) {
        receiving_ = nullptr;
        cancel_package_deadline();
        p->del_ref();
        finish_read(false);
        return;
    }
    socket_.async_read_some(asio::buffer(p->get_write_point(), room),
                            asio::bind_executor(strand_, [this](const boost::system::error_code& e,
                                                                std::size_t n) { handle_body(e, n); }));
}

void client::handle_body(const boost::system::error_code& ec, std::size_t n) {
    time_out_process();
    npackage* p = receiving_;
    if (ec) {
        receiving_ = nullptr;
        cancel_package_deadline();
        p->del_ref();
        finish_read(false);
        return;
    }
    p->skip_write(n);
    body_left_ -= std::uint32_t(std::min<std::size_t>(n, body_left_));
    if (body_left_ > 0) {
        read_body();
        return;
    }
    receiving_ = nullptr;
    cancel_package_deadline();
    // The header was set before any byte of the body arrived: its length is brought up to the body read.
    p->update_length();
    after_package(p);
}

// The deadline of the package being received: a header or body still incomplete when it passes ends
// the session as a broken stream.
void client::start_package_deadline() {
    const unsigned ms = package_deadline_.load();
    ++package_serial_;
    if (ms == 0) return;
    package_timed_ = true;
    hold();
    package_timer_.expires_after(std::chrono::milliseconds(ms));
    package_timer_.async_wait(asio::bind_executor(
        strand_, [this, ms, serial = package_serial_](const boost::system::error_code& ec) {
            package_deadline_passed(ec, ms, serial);
        }));
}

void client::package_deadline_passed(const boost::system::error_code& ec, unsigned ms, unsigned serial) {
    // A cancelled wait, or one whose package has ended meanwhile, only gives its reference back.
    if (!ec && serial == package_serial_) {
        package_timed_ = false;
        if (!closed_.load()) {
            if (receiving_) {
                log::print_error("[net] package %u incomplete after %u ms: session closed",
                                 receiving_->get_header() ? receiving_->get_header()->message_id : 0u, ms);
            } else {
                log::print_error(
                    "[net] package header incomplete after %u ms (%u of %u bytes): session closed", ms,
                    header_have_, unsigned(package_header_size));
            }
            error_bits_.fetch_or(session_error_read);
            close();
        }
    }
    drop();
}

void client::cancel_package_deadline() {
    if (!package_timed_) return;
    package_timed_ = false;
    ++package_serial_;
    package_timer_.cancel();
}

// Queues a complete package (the package keeps the header it was read with) and goes on reading, unless
// the queue has reached its bound.
void client::after_package(npackage* p) {
    current_header_->del_ref();
    current_header_ = create_package_header();
    bool over;
    {
        std::lock_guard<std::mutex> lock(receive_lock_);
        receive_queue_.push_back(p);
        receive_bytes_ += p->get_data_size() + package_header_size;
        over = receive_bytes_ > receive_limit_;
        if (over) read_paused_ = true;
    }
    register_event();
    if (!current_header_) {
        finish_read(false);
    } else if (over) {
        finish_read(true);
    } else {
        read_next_header();
    }
}

// Ends the read loop. A failure on a session that is not closed yet is a broken stream: bit 2 and a
// close. The in-flight mark is cleared last, and a close that waits for it gets its delivery.
void client::finish_read(bool ok) {
    if (!ok && !closed_.load()) {
        error_bits_.fetch_or(session_error_read);
        close();
    }
    bool owed = !ok || close_pending_.load();
    reading_.store(false);
    if (owed) register_event();
    drop();
}

void client::take_received(deque<npackage*>& out) {
    bool resume;
    {
        std::lock_guard<std::mutex> lock(receive_lock_);
        out.swap(receive_queue_);
        receive_bytes_ = 0;
        resume = read_paused_;
        read_paused_ = false;
    }
    if (!resume) return;
    hold();
    asio::post(strand_, [this] {
        resume_read();
        drop();
    });
}

void client::resume_read() {
    if (state_.load() == session_connected && !closed_.load()) read_header();
}

void client::clear_receive_package() {
    deque<npackage*> taken;
    take_received(taken);
    for (npackage* p : taken) p->del_ref();
}

std::uint64_t client::get_receive_bytes() {
    std::lock_guard<std::mutex> lock(receive_lock_);
    return receive_bytes_;
}

void client::set_receive_limit(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(receive_lock_);
    receive_limit_ = bytes;
}

void client::set_package_deadline(unsigned ms) {
    package_deadline_.store(ms);
}

std::uint64_t client::get_send_bytes() {
    std::lock_guard<std::mutex> lock(send_lock_);
    return send_bytes_;
}

void client::set_send_limit(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(send_lock_);
    send_limit_ = bytes;
}

bool client::is_read_paused() {
    std::lock_guard<std::mutex> lock(receive_lock_);
    return read_paused_;
}

// ---- writing ----

static std::uint64_t queued_size(npackage* p) {
    return std::uint64_t(p->get_data_size()) + package_header_size;
}

// Writes a package's header with the length of its body as it really is, so that a header changed by
// hand can never make the writer read past the body.
static void put_header(npackage* p, unsigned char* at) {
    npackage_header* h = p->get_header();
    h->total_length = std::uint32_t(p->get_data_size() + package_header_size);
    h->unserial(at, package_header_size);
}

bool client::send(npackage* p) {
    if (!p || !p->get_header()) return false;
    std::uint64_t total = queued_size(p);
    if (total > max_package_size) return false;
    bool post = false;
    bool over;
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        over = send_bytes_ + total > send_limit_;
        if (!over && !write_now(p)) {
            p->add_ref();
            send_queue_.push_back(p);
            send_bytes_ += total;
            if (p->get_header()->message_id == heartbeat_pong && total == package_header_size)
                pong_waiting_ = true;
            post = !writing_.load() && send_queue_.size() == 1;
        }
    }
    if (over) {
        // A peer that does not take what is sent: the session ends as a broken stream does.
        if (!closed_.load()) {
            error_bits_.fetch_or(session_error_write);
            close();
        }
        register_event();
        return false;
    }
    if (post) start_write();
    return true;
}

// With the writer idle and nothing queued, the package goes into the socket from the calling thread in
// one gathered, non-blocking write: a package waiting alone would be written by itself anyway, and this
// spares the hand-over to the io thread. What the socket does not take is left to the io thread as the
// package in flight. False when nothing was written (the package is then queued as usual, and a
// failing socket is met by the io thread's write). The close lock keeps the socket open meanwhile.
bool client::write_now(npackage* p) {
    if (writing_.load() || !send_queue_.empty() || batch_fill_ != 0 || state_.load() != session_connected)
        return false;
    const std::size_t body = p->get_data_size();
    const std::size_t total = package_header_size + body;
    ssize_t n;
    {
        std::lock_guard<std::mutex> lock(close_lock_);
        if (close_posted_ || closed_.load() || state_.load() != session_connected || !socket_.is_open())
            return false;
        put_header(p, header_write_);
        iovec parts[2] = {{header_write_, package_header_size},
                          {const_cast<unsigned char*>(p->get_data()), body}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = body ? 2 : 1;
        do {
            n = ::sendmsg(socket_.native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) return false;
    if (std::size_t(n) == total) {
        // Nothing is in flight: a session that waits for an empty queue hears of it as after a write.
        if (send_empty_wanted_.load() || close_pending_.load()) register_event();
        return true;
    }
    p->add_ref();
    alone_ = p;
    alone_sent_ = std::size_t(n);
    writing_.store(true);
    hold();
    asio::post(strand_, [this] {
        {
            std::lock_guard<std::mutex> lock(send_lock_);
            if (alone_ && writing_.load()) {
                write_alone(alone_, alone_sent_);
            } else {
                write_done();
            }
        }
        drop();
    });
    return true;
}

void client::send_hurt_package(bool ping) {
    if (!ping) {
        // One answer waiting in the queue answers every ping that came before it is written.
        std::lock_guard<std::mutex> lock(send_lock_);
        if (pong_waiting_) return;
    }
    npackage* p = create_package();
    npackage_header* h = create_package_header();
    if (p && h) {
        h->message_id = ping ? heartbeat_ping : heartbeat_pong;
        p->set_header(h);
        send(p);
    }
    if (h) h->del_ref();
    if (p) p->del_ref();
}

void client::clear_send_package() {
    deque<npackage*> taken;
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        taken.swap(send_queue_);
        send_bytes_ = 0;
        pong_waiting_ = false;
    }
    for (npackage* p : taken) p->del_ref();
}

void client::start_write() {
    hold();
    asio::post(strand_, [this] {
        do_write();
        drop();
    });
}

void client::do_write() {
    std::lock_guard<std::mutex> lock(send_lock_);
    if (state_.load() != session_connected || writing_.load()) return;
    while (!send_queue_.empty()) {
        npackage* p = send_queue_.front();
        send_queue_.pop_front();
        send_bytes_ -= queued_size(p);
        if (p->get_header()->message_id == heartbeat_pong) pong_waiting_ = false;
        std::size_t body = p->get_data_size();
        if (!batch_ || (send_queue_.empty() && batch_fill_ == 0)) {
            write_alone(p);
            return;
        }
        if (batch_fill_ + package_header_size + body > batch_size) {
            if (batch_fill_ == 0) {
                write_alone(p);
                return;
            }
            send_queue_.push_front(p);
            send_bytes_ += queued_size(p);
            break;
        }
        put_header(p, batch_ + batch_fill_);
        if (body) std::memcpy(batch_ + batch_fill_ + package_header_size, p->get_data(), body);
        batch_fill_ += unsigned(package_header_size + body);
        p->del_ref();
    }
    if (batch_fill_ == 0) return;
    writing_.store(true);
    hold();
    asio::async_write(socket_, asio::buffer(batch_, batch_fill_),
                      asio::bind_executor(strand_, [this](const boost::system::error_code& ec, std::size_t) {
                          handle_batch_written(ec);
                      }));
}

// One package by itself: its header and its body, gathered into one socket write, from byte sent on
// (bytes the sending thread has already written).
void client::write_alone(npackage* p, std::size_t sent) {
    alone_ = p;
    if (sent == 0) put_header(p, header_write_);
    writing_.store(true);
    hold();
    const std::size_t head = std::min<std::size_t>(sent, package_header_size);
    const std::size_t skip = sent - head;
    std::array<asio::const_buffer, 2> parts = {asio::buffer(header_write_ + head, package_header_size - head),
                                               asio::buffer(p->get_data() + skip, p->get_data_size() - skip)};
    asio::async_write(socket_, parts,
                      asio::bind_executor(strand_, [this](const boost::system::error_code& ec, std::size_t) {
                          handle_alone_written(ec);
                      }));
}

void client::handle_batch_written(const boost::system::error_code& ec) {
    if (ec) {
        write_failed();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        batch_fill_ = 0;
        write_done();
    }
    drop();
}

void client::handle_alone_written(const boost::system::error_code& ec) {
    if (ec) {
        write_failed();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        alone_->del_ref();
        alone_ = nullptr;
        alone_sent_ = 0;
        write_done();
    }
    drop();
}

// The continuation of a finished write; send_lock_ held.
void client::write_done() {
    writing_.store(false);
    if (!send_queue_.empty()) {
        start_write();
    } else if (send_empty_wanted_.load()) {
        register_event();
    }
    if (close_pending_.load()) register_event();
}

void client::write_failed() {
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        reset_send_state();
        if (!closed_.load()) {
            error_bits_.fetch_or(session_error_write);
            close();
        }
        writing_.store(false);
    }
    register_event();
    drop();
}

void client::reset_send_state() {
    batch_fill_ = 0;
    alone_sent_ = 0;
    if (alone_) {
        alone_->del_ref();
        alone_ = nullptr;
    }
}

// ---- time-out and heartbeat ----

void client::time_out_process() {
    if (time_out_.load() == 0) return;
    ping_count_ = 0;
    cancel_time();
    start_time();
}

void client::cancel_time() {
    if (!timer_armed_.load()) return;
    timer_.cancel();
    timer_armed_.store(false);
}

void client::start_time() {
    if (timer_armed_.load()) return;
    timer_armed_.store(true);
    hold();
    timer_.expires_after(std::chrono::milliseconds(time_out_.load()));
    timer_.async_wait(
        asio::bind_executor(strand_, [this](const boost::system::error_code& ec) { check_deadline(ec); }));
}

void client::check_deadline(const boost::system::error_code& ec) {
    // A cancelled wait, or one that had already fired when the timer was stopped or restarted, only
    // gives its reference back.
    if (ec == asio::error::operation_aborted || !timer_armed_.load() ||
        timer_.expiry() > asio::steady_timer::clock_type::now()) {
        drop();
        return;
    }
    timer_armed_.store(false);
    if (is_read_paused()) {
        // The line is not silent: its packages wait for the main thread.
        start_time();
    } else if (ping_count_ < 3 && state_.load() == session_connected) {
        send_hurt_package(true);
        ++ping_count_;
        start_time();
    } else {
        timer_.expires_at(asio::steady_timer::time_point::max());
        time_out_pending_.store(true);
        register_event();
    }
    drop();
}

// ---- delivery ----

void client::register_event() {
    if (!manager_) return;
    {
        std::lock_guard<std::mutex> lock(event_lock_);
        if (registered_) return;
        registered_ = 1;
    }
    manager_->add_event(this);
}

void client::set_empty_event(bool want) {
    if (!want || send_empty_wanted_.exchange(true)) return;
    bool empty;
    {
        std::lock_guard<std::mutex> lock(send_lock_);
        empty = send_queue_.empty();
    }
    if (empty) register_event();
}

void client::nupdate() {
    int bits;
    bool closing;
    {
        std::lock_guard<std::mutex> lock(event_lock_);
        registered_ = 0;
        // The close is judged before the packages and error bits are taken: whatever the session read or
        // failed before it closed is then taken too, so the handler sees it first and nothing after the
        // close. A close that comes later files the session again.
        closing = close_pending_.load() && !reading_.load() && !writing_.load() && !connect_pending_.load();
        take_received(delivery_);
        bits = error_bits_.exchange(0);
    }
    ihandle* h = handle_.load();
    if (h && connection_pending_.load() && state_.load() == session_connected) {
        connection_pending_.store(false);
        h->connection(this);
    }
    // Packages go out first, also on the way to an early end, so that none is held back or lost.
    for (npackage* p : delivery_) {
        if (h) h->receive(this, p);
        p->del_ref();
    }
    delivery_.clear();
    if (h) {
        if (state_.load() == session_idle) {
            if (bits) h->error(this, bits);
            forget_manager_filing();
            return;
        }
        if (bits) h->error(this, bits);
        if (closing && close_pending_.exchange(false)) {
            h->close(this);
        } else if (!bits && time_out_pending_.load() && state_.load() != session_closed) {
            time_out_pending_.store(false);
            h->time_out(this);
        }
        if (send_empty_wanted_.load() && !closed_.load() && !bits) {
            bool empty;
            {
                std::lock_guard<std::mutex> lock(send_lock_);
                empty = send_queue_.empty();
            }
            if (empty) h->send_empty(this);
        }
    }
    if (closed_.load() && state_.load() == session_closed && !writing_.load() && !reading_.load() &&
        !connect_pending_.load() && !timer_armed_.load())
        forget_manager_filing();
}

}  // namespace clib
