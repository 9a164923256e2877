// clib::service_pool: the io services of the network layer and the threads that run them.
//   clib::service_wrap  one io service (reference counted, so that sessions, servers and timers built on
//                       it can keep it alive after the pool lets it go); it holds a work guard, so its
//                       threads block in run until the pool stops them instead of polling;
//   clib::service_run   the body of one io thread: it runs its service until stopped, and an exception
//                       that leaves a completion handler is logged and the loop goes on.
//
// Threading: the pool is driven from the main thread (construction, run, stop, dispose); get_service
// may be called from any thread.
#pragma once

#include <atomic>
#include <thread>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "net/asio.h"

namespace clib {

class service_wrap : public refobject {
public:
    service_wrap();
    ~service_wrap() override;

    boost::asio::io_context& get_io_service() { return io_; }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
};

class service_pool;

struct service_run {
    service_run(service_wrap* service, service_pool* pool);
    ~service_run();
    service_run(const service_run&) = delete;
    service_run& operator=(const service_run&) = delete;

    // The io thread body.
    void run();
    void operator()() { run(); }

    service_wrap* service;  // one reference
    service_pool* pool;
    std::atomic<bool> stop{false};
};

class service_pool : public refobject {
public:
    // Makes count io services. Throws std::runtime_error "service_pool size is 0" for 0.
    explicit service_pool(unsigned count);
    ~service_pool() override;
    service_pool(const service_pool&) = delete;
    service_pool& operator=(const service_pool&) = delete;

    // The services in turn, starting with the second (always the one with a single service). The pool
    // keeps its reference; a holder that outlives the pool takes its own. Null after dispose.
    service_wrap* get_service();
    // When not running: starts threads_per_service threads for each service.
    void run(unsigned threads_per_service);
    // Stops every service and joins its threads; the pool can run again later.
    void stop();
    // Releases the services and the thread bodies (after stop).
    void dispose();

    unsigned size() const { return unsigned(services_.size()); }
    bool is_running() const { return running_; }

private:
    vector<service_wrap*> services_;
    vector<std::thread> threads_;
    vector<service_run*> bodies_;
    std::atomic<unsigned> next_{0};
    bool running_ = false;
};

}  // namespace clib
