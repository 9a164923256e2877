// The interfaces through which a TCP session meets the rest of the system:
//   clib::nevent          something that waits on a manager's event list for its main-thread delivery;
//   clib::session         one TCP connection seen from the main thread (clib::client implements it);
//   clib::ihandle         the receiver of a session's events, always called on the main thread;
//   clib::iclient_manager the owner that files sessions and delivers their events (net manager, server);
//   clib::ifactory        the maker of sessions, servers, packages and headers.
//
// Threading: nupdate and every ihandle call run on the main thread; register_event and the manager's
// add_client, remove_client and add_event may be called from any thread.
#pragma once

#include <mutex>

#include "core/object.h"
#include "net/asio.h"

namespace clib {

class client;
class npackage;
class npackage_header;
class server;
class service_pool;
class service_wrap;

class nevent : public refobject {
public:
    // Delivers what happened since the last delivery; main thread, called by the manager.
    virtual void nupdate() = 0;

protected:
    std::mutex event_lock_;
    int registered_ = 0;  // 1 while waiting on the manager's event list; guarded by event_lock_
};

class session : public nevent {
public:
    void nupdate() override {}
    // A new header or package made by the session's factory; the caller owns the reference.
    virtual npackage_header* create_package_header() = 0;
    virtual npackage* create_package() = 0;
    // Queues a package for writing (the session takes its own reference).
    virtual bool send(npackage* p) = 0;
    virtual bool connect(const char*, const char*) { return false; }
    virtual bool asyc_connect(const char*, const char*) { return false; }
    virtual void close() {}
    virtual int getsendcount() { return 0; }
    virtual void clear_send_count() {}
    virtual void dispose() {}
    virtual void set_time_out(unsigned) {}
    virtual unsigned get_time_out() { return 0; }
    virtual void clear_send_package() {}
    virtual void clear_receive_package() {}

    // The key under which managers file the session and scripts see it: the object's process-unique
    // id, so it never repeats among live sessions.
    unsigned get_key() const { return get_pid(); }
};

class ihandle {
public:
    virtual ~ihandle() = default;
    virtual void connection(session* s) = 0;
    virtual void close(session* s) = 0;
    // p stays the session's; a handler that keeps it takes its own reference.
    virtual void receive(session* s, npackage* p) = 0;
    // bits: 1 a write failed, 2 a read failed or the stream broke, 4 a connect failed.
    virtual void error(session* s, int bits) = 0;
    virtual void send_empty(session*) {}
    virtual void time_out(session* s) = 0;
};

class iclient_manager {
public:
    virtual ~iclient_manager() = default;
    // Files the session at the manager's next update (the manager takes a reference).
    virtual void add_client(session* s) = 0;
    // Drops the session filed under key at the manager's next update.
    virtual void remove_client(unsigned key) = 0;
    // Puts e on the event list for the next update (the list takes a reference); false for null.
    virtual bool add_event(nevent* e) = 0;
};

class ifactory : public refobject {
public:
    // Each create_ operation hands the caller the new object's creation reference (or null).
    virtual server* create_server(service_wrap* io, const boost::asio::ip::tcp::endpoint& endpoint,
                                  service_pool* pool, ihandle* handle, ifactory* factory) = 0;
    virtual client* create_client(service_wrap* io, iclient_manager* manager, ihandle* handle,
                                  ifactory* factory) = 0;
    // Takes back a session or server that its manager drops, with the manager's reference.
    virtual void remove_client(session* s) = 0;
    virtual void remove_server(server* s) = 0;
    virtual npackage_header* create_header(client* c) = 0;
    virtual npackage* create_package(client* c) = 0;
};

// Hands a session that a manager drops to the factory, with the manager's reference (released directly
// without a factory).
inline void give_back(ifactory* f, session* s) {
    if (f) {
        f->remove_client(s);
    } else {
        s->del_ref();
    }
}

}  // namespace clib
