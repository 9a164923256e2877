// clib::net_manager: owns the io services and their threads (clib::service_pool), the factory that makes
// sessions, servers, packages and headers, the table of live sessions and servers, and the event list on
// which sessions register from the io threads. Its per-frame update, on the main thread, files and drops
// sessions and servers, updates the servers and delivers every registered session's events, so that all
// handlers run on the main thread.
//
// clib::sample_factory is the default factory.
//
// Threading: init, start_run, create_client, create_server, update, stop_run and dispose are the main
// thread's; add_client, remove_client, add_server, remove_server and add_event may come from any thread.
// Sessions hold a reference on their manager, so the owner calls dispose (or stop_run) before its last
// release; dispose stops the threads first.
#pragma once

#include <mutex>
#include <string>

#include "core/process.h"
#include "net/client.h"
#include "net/filing.h"
#include "net/server.h"
#include "net/service_pool.h"
#include "net/session.h"

namespace clib {

class sample_factory : public ifactory {
public:
    server* create_server(service_wrap* io, const boost::asio::ip::tcp::endpoint& endpoint,
                          service_pool* pool, ihandle* handle, ifactory* factory) override;
    client* create_client(service_wrap* io, iclient_manager* manager, ihandle* handle,
                          ifactory* factory) override;
    void remove_client(session* s) override;
    void remove_server(server* s) override;
    npackage_header* create_header(client* c) override;
    npackage* create_package(client* c) override;
};

class net_manager : public iclient_manager, public process, public refobject {
public:
    net_manager() = default;
    ~net_manager() override;
    net_manager(const net_manager&) = delete;
    net_manager& operator=(const net_manager&) = delete;

    // Makes the default factory when there is none and replaces the pool with one of services io
    // services, to be run by threads threads each. False, with the log line "%s exception=%s", when the
    // pool cannot be made (0 services, or no memory for it); the previous pool is then kept.
    bool init(unsigned services, unsigned threads);
    // False without a pool or when running; otherwise starts the threads.
    bool start_run();
    void run();
    service_pool* get_service_pool() const { return pool_.get(); }
    // A non-null factory replaces the current one: the manager takes a reference of its own on f (the
    // caller keeps its own) and releases the old factory; sessions and servers made before keep theirs.
    // Null is ignored and the current factory stays.
    void set_factory(ifactory* f);

    // A new session filed at the next update; the caller owns the returned reference. Null before init.
    client* create_client(ihandle* h);
    client* create_client(ihandle* h, ifactory* f);
    // A new listening server filed at the next update; the caller owns the returned reference. With a
    // null or empty host it listens on every IPv4 address at the decimal port; null for a null, empty or
    // bad port, a host that does not resolve, an endpoint that cannot be bound, or before init.
    server* create_server(const char* host, const char* port, ihandle* h, ifactory* f);
    server* create_server(const char* host, const char* port, ihandle* h);

    void add_client(session* s) override;
    void remove_client(unsigned key) override;
    void add_server(server* s);
    void remove_server(unsigned id);
    bool add_event(nevent* e) override;

    // The frame pump; dt is not used. Always true.
    bool update(unsigned dt) override;
    // Closes and drops every session and server; the threads keep running.
    bool stop_run();
    // Stops the threads and drops everything; the manager cannot run afterwards.
    void dispose();

    // The first IPv4 address of name as dotted text; false when the lookup finds none.
    static bool url_to_ip(const char* name, std::string& out);

    std::size_t client_count() const { return clients_.size(); }
    std::size_t server_count() const { return servers_.size(); }

private:
    void drop_server(server* s);

    ref_ptr<service_pool> pool_;
    ref_ptr<ifactory> factory_;
    bool running_ = false;
    unsigned threads_ = 0;
    filing<session> clients_;
    filing<server> servers_;
    event_list events_;
    std::mutex dispose_lock_;
};

}  // namespace clib
