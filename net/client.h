// clib::client: the one implementation of clib::session, a TCP connection whose socket work runs on an
// io service of the net manager's pool and whose events reach its handler on the main thread.
//
// Framing: packages handed to send are written in queue order; small ones travel together in one
// 8196-byte batch, a package waiting alone or longer than the batch travels by itself. A package that
// finds the writer idle and nothing queued is written at once by the sending thread, without waiting
// for the io thread; what the socket does not take then is written from the io thread. The reader cuts
// the byte stream back into packages, answers pings and drops pongs. A time-out, when set, sends up to
// three pings into a silent line and then reports it.
//
// Threading: every socket, timer and framing step runs on the session's strand of its io service;
// send, close, set_time_out, register_event and the queue operations may be called from any thread;
// connect, asyc_connect and nupdate run on the main thread. Shared state is atomic or held under the
// session's locks; no handler is called while any of them is held. connect and asyc_connect refuse a
// session whose previous connection is still live or still has a read, write, connect or close in
// flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/memory_allocator.h"
#include "net/asio.h"
#include "net/npackage.h"
#include "net/service_pool.h"
#include "net/session.h"

namespace clib {

enum session_state { session_idle = 0, session_connecting = 1, session_connected = 2, session_closed = 3 };
enum session_error { session_error_write = 1, session_error_read = 2, session_error_connect = 4 };

class client : public session {
public:
    // Bytes of one batch of small packages.
    static constexpr unsigned batch_size = 8196;
    // Bytes of received packages the session holds for the main thread before it stops reading (the
    // reading goes on once a delivery has taken them).
    static constexpr std::uint64_t default_receive_limit = 8ull * max_package_size;
    // Bytes of packages queued for writing that the session holds at most; a send past it refuses the
    // package and closes the session with error bit 1, as a failed write does.
    static constexpr std::uint64_t default_send_limit = 4ull * max_package_size;
    // Milliseconds a package may take from its first byte (of the header) to the last byte of its body;
    // past it the session closes with error bit 2, as for a broken stream. 0 turns the deadline off.
    static constexpr unsigned default_package_deadline_ms = 30000;
    // Bytes by which the room for a body being received grows at least (it grows with what arrived).
    static constexpr std::size_t body_step = 16 * 1024;

    // The session takes a reference on io and factory, and on manager when the manager is reference
    // counted (so that an io completion never reaches a freed server). handle is not owned.
    client(service_wrap* io, iclient_manager* manager, ihandle* handle, ifactory* factory);
    ~client() override;
    client(const client&) = delete;
    client& operator=(const client&) = delete;

    void nupdate() override;
    npackage_header* create_package_header() override;
    npackage* create_package() override;
    // False for null, a total length above max_package_size, or a package that would take the queued
    // bytes past the send limit (the session then closes with error bit 1); otherwise queued whatever
    // the state.
    bool send(npackage* p) override;
    // Blocking connect to the first endpoint of the lookup; no connection event follows.
    bool connect(const char* host, const char* port) override;
    // Looks the host up on the calling thread and connects on the io thread; the outcome arrives as a
    // connection event or an error with bit 4. Null arguments reuse those of the previous call.
    bool asyc_connect(const char* host, const char* port) override;
    void close() override;
    // For a manager whose io threads have stopped for good: drops the references held by operations
    // that will never complete.
    void dispose() override;
    void set_time_out(unsigned ms) override { time_out_.store(ms); }
    unsigned get_time_out() override { return time_out_.load(); }
    void clear_send_package() override;
    void clear_receive_package() override;

    // The socket, for a server to accept into.
    boost::asio::ip::tcp::socket& socket() { return socket_; }
    // Starts reading an accepted connection (state 2).
    void start_read();
    void set_handle(ihandle* h);
    // Queues a ping (true) or a pong (false).
    void send_hurt_package(bool ping);
    // Files the session once on its manager's event list until the next delivery.
    void register_event();
    void set_empty_event(bool want);

    int get_state() const { return state_.load(); }
    // Bytes of received packages waiting for delivery, the bound on them, and whether reading is paused
    // because the bound is reached.
    std::uint64_t get_receive_bytes();
    void set_receive_limit(std::uint64_t bytes);
    bool is_read_paused();
    // The package deadline for packages whose first byte arrives from now on.
    void set_package_deadline(unsigned ms);
    // Bytes of packages queued for writing (not yet taken by the writer), and their bound.
    std::uint64_t get_send_bytes();
    void set_send_limit(std::uint64_t bytes);

    // Looks host and port (a number or a service name) up for TCP on the calling thread, asking only
    // for address families that the device has configured. False, logged, when the lookup fails or
    // finds nothing.
    static bool resolve(boost::asio::io_context& io, const char* host, const char* port,
                        boost::asio::ip::tcp::resolver::results_type& out);

private:
    using tcp = boost::asio::ip::tcp;

    bool live();
    void forget_manager_filing();
    void hold();
    void drop();

    void begin_connect(tcp::resolver::results_type endpoints);
    void handle_connect(const boost::system::error_code& ec);
    void do_close();

    void read_header();
    void handle_header(const boost::system::error_code& ec);
    void read_body();
    void handle_body(const boost::system::error_code& ec, std::size_t n);
    void start_package_deadline();
    void package_deadline_passed(const boost::system::error_code& ec, unsigned ms, unsigned serial);
    void cancel_package_deadline();
    void finish_read(bool ok);
    void read_next_header();
    void read_header_part();
    void handle_header_part(const boost::system::error_code& ec, std::size_t n);
    void after_package(npackage* p);
    void take_received(deque<npackage*>& out);
    void resume_read();

    void start_write();
    void do_write();
    void write_alone(npackage* p, std::size_t sent = 0);
    bool write_now(npackage* p);  // send_lock_ held
    void handle_batch_written(const boost::system::error_code& ec);
    void handle_alone_written(const boost::system::error_code& ec);
    void write_failed();
    void write_done();
    void reset_send_state();  // send_lock_ held

    void time_out_process();
    void cancel_time();
    void start_time();
    void check_deadline(const boost::system::error_code& ec);

    // Declared first so that the io service outlives the socket, the timer and the strand.
    ref_ptr<service_wrap> io_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    tcp::socket socket_;
    boost::asio::steady_timer timer_;
    boost::asio::steady_timer package_timer_;
    std::atomic<ihandle*> handle_;
    iclient_manager* manager_;
    refobject* manager_ref_ = nullptr;
    ifactory* factory_;

    std::atomic<int> state_{session_idle};
    std::atomic<int> error_bits_{0};
    std::atomic<bool> closed_{false};
    std::atomic<bool> connection_pending_{false};
    std::atomic<bool> writing_{false};
    std::atomic<bool> reading_{false};
    std::atomic<bool> connect_pending_{false};  // an asynchronous connect is in flight
    std::atomic<bool> close_pending_{false};
    std::atomic<bool> time_out_pending_{false};
    std::atomic<bool> send_empty_wanted_{false};
    std::atomic<bool> timer_armed_{false};
    std::atomic<unsigned> time_out_{0};
    // References held by outstanding io operations (posted writers, reads, writes, connects, closes,
    // timer waits); dispose drops them when the io threads will never run again.
    std::atomic<int> pending_ops_{0};

    // Send side, guarded by send_lock_.
    std::mutex send_lock_;
    deque<npackage*> send_queue_;
    std::uint64_t send_bytes_ = 0;
    std::uint64_t send_limit_ = default_send_limit;
    bool pong_waiting_ = false;  // an answer to a ping is queued and not yet taken by the writer
    unsigned char* batch_ = nullptr;
    unsigned batch_fill_ = 0;
    unsigned char header_write_[package_header_size];
    npackage* alone_ = nullptr;
    std::size_t alone_sent_ = 0;  // bytes of alone_ the sending thread wrote before the io thread took it

    // Read side, touched only on the strand.
    unsigned char header_read_[package_header_size];
    npackage_header* current_header_ = nullptr;
    npackage* receiving_ = nullptr;
    std::uint32_t body_left_ = 0;  // bytes of receiving_'s body still to come
    unsigned header_have_ = 0;     // bytes of the header being read that have arrived
    unsigned package_serial_ = 0;  // tells a deadline that fires late from the current one
    bool package_timed_ = false;   // the deadline of the package being read is running
    std::atomic<unsigned> package_deadline_{default_package_deadline_ms};
    unsigned char ping_count_ = 0;

    // Receive queue, guarded by receive_lock_; the delivery list is the main thread's.
    std::mutex receive_lock_;
    deque<npackage*> receive_queue_;
    std::uint64_t receive_bytes_ = 0;
    std::uint64_t receive_limit_ = default_receive_limit;
    bool read_paused_ = false;
    deque<npackage*> delivery_;

    // Guards close_posted_ and the state test of close.
    std::mutex close_lock_;
    bool close_posted_ = false;

    // Host and port of the last asyc_connect; main thread only.
    string host_;
    string port_;
};

}  // namespace clib
