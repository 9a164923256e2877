/*
 * Runs the accept loop of a listening socket and passes the resulting sessions to the main thread.
 * The loop goes round on the strand: start_accept makes a session and waits, accept_handle files
 * it or disposes of it, and retry_accept decides how soon the next round begins. Sessions cross to
 * the main thread through clients_ and their events through events_, and update drains both. The
 * loop lives on one counted reference marked by accept_held_; whoever swaps that flag from true to
 * false gives the reference back, so it is released once.
 */
#include "net/server.h"

#include <algorithm>
#include <chrono>

#include "core/log.h"

namespace clib {

namespace asio = boost::asio;

server::server(service_wrap* io, const asio::ip::tcp::endpoint& endpoint, service_pool* pool, ihandle* handle,
               ifactory* factory)
    : io_(io),
      strand_(asio::make_strand(io->get_io_service())),
      acceptor_(io->get_io_service()),
      backoff_(io->get_io_service()),
      pool_(pool),
      handle_(handle),
      factory_(factory) {
    if (factory_) factory_->add_ref();
    boost::system::error_code ec;
    // Each step runs only while ec is clear, so the logged message is that of the first step that
    // failed.
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) endpoint_ = acceptor_.local_endpoint(ec);
    if (ec) {
        log::print_error("[net_manager] create_server %s:%u failed:%s",
                         endpoint.address().to_string().c_str(), unsigned(endpoint.port()),
                         ec.message().c_str());
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        return;
    }
    listening_ = true;
    // The accept loop holds one reference on the server until it ends.
    accept_held_.store(true);
    // Taken before the post, because an io thread may run start_accept at once.
    add_ref();
    asio::post(strand_, [this] { start_accept(); });
}

server::~server() {
    if (factory_) factory_->del_ref();
    boost::system::error_code ec;
    acceptor_.close(ec);
}

void server::add_client(session* s) {
    if (s) clients_.add(s, s->get_key());
}

void server::remove_client(unsigned key) {
    clients_.remove(key);
}

bool server::add_event(nevent* e) {
    return events_.add(e);
}

void server::update() {
    // New sessions are collected first and announced after apply returns, so the handler is not
    // called from inside the filing. Announcing them before deliver lets a session filed in this
    // pass see connection ahead of its waiting events.
    vector<ref_ptr<session>> added;
    clients_.apply([this](session* s) { give_back(factory_, s); },
                   [&added](session* s) { added.emplace_back(s); });
    if (handle_)
        for (const ref_ptr<session>& s : added) handle_->connection(s.get());
    events_.deliver();
}

void server::close_all_client() {
    // The filing's reference comes with each session and is released here directly, not through
    // give_back and the factory.
    clients_.take_all([](session* s) {
        s->clear_receive_package();
        s->close();
        s->del_ref();
    });
}

void server::clear() {
    clients_.take_all([](session* s) {
        s->dispose();
        s->del_ref();
    });
    events_.clear();
    accepting_ = false;
    if (accepting_session_) {
        accepting_session_->dispose();
        accepting_session_->del_ref();
        accepting_session_ = nullptr;
    }
    // Last: the loop's reference may be the one that keeps the server alive.
    if (accept_held_.exchange(false)) del_ref();
}

void server::stop_accept() {
    // This reference covers the time until the posted work has run; it is separate from the
    // loop's. Closing aborts a pending accept and cancelling ends a pause, and either one leads to
    // start_accept, which finds accepting_ false and ends the loop.
    add_ref();
    asio::post(strand_, [this] {
        accepting_ = false;
        boost::system::error_code ec;
        acceptor_.close(ec);
        backoff_.cancel();
        del_ref();
    });
}

void server::start_accept() {
    if (accept_pending_) return;
    if (!accepting_) {
        if (accept_held_.exchange(false)) del_ref();
        return;
    }
    // The session runs on the pool's next service, not necessarily the acceptor's. Its creation
    // reference stays in accepting_session_ until accept_handle or clear takes it. Without a
    // factory or a session the round counts as a failure.
    client* c = factory_ ? factory_->create_client(pool_->get_service(), this, handle_, factory_) : nullptr;
    if (!c) {
        retry_accept(true);
        return;
    }
    accepting_session_ = c;
    accept_pending_ = true;
    acceptor_.async_accept(
        c->socket(),
        asio::bind_executor(strand_, [this](const boost::system::error_code& ec) { accept_handle(ec); }));
}

void server::accept_handle(const boost::system::error_code& ec) {
    accept_pending_ = false;
    client* c = accepting_session_;
    accepting_session_ = nullptr;
    if (!ec) {
        failures_ = 0;
        c->start_read();
        add_client(c);
        // Released only after add_client, which files the session with a reference of its own.
        c->del_ref();
        start_accept();
        return;
    }
    c->dispose();
    c->del_ref();
    // An aborted accept is not counted as a failure: start_accept runs at once and ends the loop
    // if accepting_ is false.
    retry_accept(accepting_ && ec != asio::error::operation_aborted);
}

// The first failure in a row accepts again at once; further ones wait 10 ms, doubling up to 1 s, so that
// a lasting error (no descriptors left) does not spin the io thread.
void server::retry_accept(bool failed) {
    if (!failed) {
        start_accept();
        return;
    }
    if (++failures_ == 1) {
        start_accept();
        return;
    }
    // The second failure gives shift 0 and 10 ms, the eighth 640 ms; from the ninth on, 10 << 7 =
    // 1280 is cut to 1000. Capping the shift at 7 keeps it in range however long the failures
    // last.
    unsigned shift = std::min(failures_ - 2, 7u);
    backoff_.expires_after(std::chrono::milliseconds(std::min(10u << shift, 1000u)));
    backoff_.async_wait(
        asio::bind_executor(strand_, [this](const boost::system::error_code&) { start_accept(); }));
}

}  // namespace clib
