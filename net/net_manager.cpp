/*
 * Creates clients and servers through a factory, files them by key, and drives them from the main
 * thread while a pool of io services does the socket work. Additions and removals are only queued
 * here; update applies them, lets the filed servers update and then delivers the waiting events.
 * The tables hold references of their own, which go back through the factory or a plain del_ref.
 * init must come before start_run and before anything is created, since both need the pool.
 */
#include "net/net_manager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>
#include <exception>

#include "core/log.h"

namespace clib {

namespace asio = boost::asio;

// ---- sample_factory ----

server* sample_factory::create_server(service_wrap*, const asio::ip::tcp::endpoint& endpoint,
                                      service_pool* pool, ihandle* handle, ifactory* factory) {
    // The io service passed in is ignored: the server runs on one asked of the pool. A server that
    // could not listen is released here, so the caller sees null and never files it.
    if (!pool) return nullptr;
    service_wrap* io = pool->get_service();
    if (!io) return nullptr;
    server* s = new server(io, endpoint, pool, handle, factory);
    if (s && !s->is_listening()) {
        s->del_ref();
        return nullptr;
    }
    return s;
}

client* sample_factory::create_client(service_wrap* io, iclient_manager* manager, ihandle* handle,
                                      ifactory* factory) {
    if (!manager || !io) return nullptr;
    return new client(io, manager, handle, factory);
}

void sample_factory::remove_client(session* s) {
    if (s) s->del_ref();
}

void sample_factory::remove_server(server* s) {
    if (s) s->del_ref();
}

npackage_header* sample_factory::create_header(client*) {
    return new npackage_header();
}

npackage* sample_factory::create_package(client*) {
    return new npackage();
}

// ---- net_manager ----

net_manager::~net_manager() {
    dispose();
}

bool net_manager::init(unsigned services, unsigned threads) {
    // A factory set earlier is kept; the default one is made only when there is none.
    if (!factory_) factory_ = ref_ptr<ifactory>::adopt(new sample_factory());
    service_pool* fresh = nullptr;
    try {
        fresh = new service_pool(services);
    } catch (const std::exception& e) {
        log::print_error("%s exception=%s", "init", e.what());
        return false;
    }
    if (!fresh) {
        log::print_error("%s exception=%s", "init", "no memory for the service_pool");
        return false;
    }
    // The old pool is stopped only once the new one exists, so a failed init leaves the previous
    // pool in place.
    if (pool_) pool_->stop();
    pool_ = ref_ptr<service_pool>::adopt(fresh);
    threads_ = threads;
    return true;
}

bool net_manager::start_run() {
    if (!pool_ || running_) return false;
    running_ = true;
    run();
    return true;
}

void net_manager::run() {
    if (pool_) pool_->run(threads_);
}

void net_manager::set_factory(ifactory* f) {
    if (f) factory_ = ref_ptr<ifactory>(f);
}

client* net_manager::create_client(ihandle* h) {
    return create_client(h, nullptr);
}

client* net_manager::create_client(ihandle* h, ifactory* f) {
    if (!f) f = factory_.get();
    if (!pool_ || !f) return nullptr;
    client* c = f->create_client(pool_->get_service(), this, h, f);
    if (c) add_client(c);
    return c;
}

server* net_manager::create_server(const char* host, const char* port, ihandle* h) {
    return create_server(host, port, h, nullptr);
}

server* net_manager::create_server(const char* host, const char* port, ihandle* h, ifactory* f) {
    if (!f) f = factory_.get();
    if (!port || !*port || !pool_ || !f) return nullptr;
    service_wrap* io = pool_->get_service();
    asio::ip::tcp::endpoint endpoint;
    if (host && *host) {
        asio::ip::tcp::resolver::results_type found;
        if (!client::resolve(io->get_io_service(), host, port, found)) return nullptr;
        endpoint = found.begin()->endpoint();
    } else {
        char* end = nullptr;
        unsigned long number = std::strtoul(port, &end, 10);
        // Without a host the port must be a plain decimal number; service names work only through
        // the lookup above. "80x" leaves end at the x and 65536 is too large; the first-character
        // test refuses " 80", "+80" and "-1", which strtoul would accept.
        if (*end != '\0' || number > 65535 || *port < '0' || *port > '9') {
            log::print_error("[net_manager] create_server bad port:%s", port);
            return nullptr;
        }
        endpoint = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), static_cast<unsigned short>(number));
    }
    server* s = f->create_server(io, endpoint, pool_.get(), h, f);
    if (s) add_server(s);
    return s;
}

void net_manager::add_client(session* s) {
    if (s) clients_.add(s, s->get_key());
}

void net_manager::remove_client(unsigned key) {
    clients_.remove(key);
}

void net_manager::add_server(server* s) {
    if (s) servers_.add(s, s->get_id());
}

void net_manager::remove_server(unsigned id) {
    servers_.remove(id);
}

bool net_manager::add_event(nevent* e) {
    return events_.add(e);
}

// A dropped server stops accepting and closes its sessions before it is handed back, so that its accept
// loop lets it go.
void net_manager::drop_server(server* s) {
    s->stop_accept();
    s->close_all_client();
    give_back(factory_.get(), s);
}

// The order matters: a server queued since the last call is filed before the servers update, and
// an event registered during those updates is still delivered in this call. Removing a client only
// releases the table's reference and does not close it, whereas a removed server is shut down by
// drop_server.
bool net_manager::update(unsigned) {
    clients_.apply([](session* s) { s->del_ref(); }, [](session*) {});
    servers_.apply([this](server* s) { drop_server(s); }, [](server*) {});
    if (servers_.size())
        for (const ref_ptr<server>& s : servers_.snapshot()) s->update();
    events_.deliver();
    return true;
}

// Empties both tables, including additions still queued, but leaves the pool running so that the
// io threads can carry out the closes.
bool net_manager::stop_run() {
    clients_.take_all([this](session* s) {
        s->clear_receive_package();
        s->close();
        give_back(factory_.get(), s);
    });
    servers_.take_all([this](server* s) { drop_server(s); });
    return true;
}

void net_manager::dispose() {
    running_ = false;
    // The pool stops first because a session's dispose drops the references of unfinished
    // operations, which is valid only when no io thread will complete them. The factory is
    // released last, as give_back still needs it. A second call, such as the destructor's, finds
    // nothing left to release.
    if (pool_) pool_->stop();
    {
        std::lock_guard<std::mutex> lock(dispose_lock_);
        clients_.take_all([this](session* s) {
            s->dispose();
            give_back(factory_.get(), s);
        });
        servers_.take_all([this](server* s) {
            s->clear();
            give_back(factory_.get(), s);
        });
        events_.clear();
    }
    if (pool_) pool_->dispose();
    factory_.reset();
    pool_.reset();
}

// IPv4 only, first address found; out keeps its old value on failure.
bool net_manager::url_to_ip(const char* name, std::string& out) {
    if (!name) return false;
    try {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
        char text[INET_ADDRSTRLEN] = {};
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
        freeaddrinfo(found);
        if (ok) out = text;
        return ok;
    } catch (const std::exception& e) {
        log::print_error("%s exception=%s", "url_to_ip", e.what());
        return false;
    }
}

}  // namespace clib
