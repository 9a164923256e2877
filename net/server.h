// clib::server: listens on a TCP endpoint and turns every accepted connection into a clib::client that
// speaks the same framing and reports to the server's handler. The server is the manager of the
// sessions it accepts: it files them and delivers their events from its update.
//
// Threading: accepting runs on the strand of the acceptor's io service; add_client, remove_client and
// add_event may come from any thread; update, close_all_client and clear are the main thread's.
#pragma once

#include <atomic>

#include "net/asio.h"
#include "net/client.h"
#include "net/filing.h"
#include "net/service_pool.h"
#include "net/session.h"

namespace clib {

class server : public iclient_manager, public refobject {
public:
    // Opens the acceptor on the endpoint (address reuse on), binds it, listens and starts accepting. A
    // failing step is logged and leaves the server not listening (is_listening false); the factory then
    // drops it. Takes a reference on io, pool and factory; handle is not owned.
    server(service_wrap* io, const boost::asio::ip::tcp::endpoint& endpoint, service_pool* pool,
           ihandle* handle, ifactory* factory);
    ~server() override;
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    void add_client(session* s) override;
    void remove_client(unsigned key) override;
    bool add_event(nevent* e) override;

    // Files accepted sessions (each announced to the handler by connection), drops removed ones and
    // delivers the events of the sessions.
    void update();
    // Closes and drops every filed and pending session.
    void close_all_client();
    // For a server whose io threads have stopped for good: disposes and drops every session and gives
    // back the reference of the accept that will never complete.
    void clear();
    // Stops accepting and closes the acceptor (any thread); the pending accept ends and gives its
    // reference back.
    void stop_accept();

    unsigned get_id() const { return get_pid(); }
    bool is_listening() const { return listening_; }
    // The bound endpoint (its port when the server was asked for port 0).
    boost::asio::ip::tcp::endpoint local_endpoint() const { return endpoint_; }
    std::size_t client_count() const { return clients_.size(); }

private:
    void start_accept();
    void accept_handle(const boost::system::error_code& ec);
    void retry_accept(bool after_pause);

    ref_ptr<service_wrap> io_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer backoff_;
    boost::asio::ip::tcp::endpoint endpoint_;
    ref_ptr<service_pool> pool_;
    ihandle* handle_;
    ifactory* factory_;

    filing<session> clients_;
    event_list events_;

    // Strand-side accept state.
    client* accepting_session_ = nullptr;
    bool accepting_ = true;
    bool accept_pending_ = false;
    unsigned failures_ = 0;                 // consecutive failed accepts
    std::atomic<bool> accept_held_{false};  // the pending accept (or its pause) holds a reference
    bool listening_ = false;
};

// The same for a server that the net manager drops.
inline void give_back(ifactory* f, server* s) {
    if (f) {
        f->remove_server(s);
    } else {
        s->del_ref();
    }
}

}  // namespace clib
